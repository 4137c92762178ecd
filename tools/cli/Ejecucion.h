#pragma once

#include "Carrera.h"
#include "Fila.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one run of tarvelio-cli is asked to do, checked by its caller.
struct TPedido {
    std::vector<std::string> Archivos;
    int32_t Poblacion = 2000;
    std::vector<uint32_t> Semillas;
    std::optional<int64_t> Ciclos;
    std::optional<double> Segundos;
    int32_t Trabajos = 1;
    // Threads per search; by default as many as the CPUs left to each.
    std::optional<int32_t> Hilos;
    std::string Salida;  // empty: standard output
    std::optional<TFormato> Formato;
    bool Reanudar = false;
    // The share of the (file, seed) pairs to run, K of N.
    int32_t Parte = 1;
    int32_t Partes = 1;
    // A race of each file's seeds instead of every seed to the whole budget.
    std::optional<TCarrera> Carrera;
};

// Runs the searches, writing each row as it ends; gives the exit code: 0,
// 1 where a file or a search failed, 128 + the signal that stopped it.
int Ejecuta(const TPedido& pedido);
