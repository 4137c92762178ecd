#pragma once

#include "Carrera.h"
#include "Fila.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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
    // Whether rows get their refined and simplified columns.
    bool Refinar = true;
    // The hall of fame's file (.csv or .jsonl); empty: none.
    std::string Frente;
    // The share of the (file, seed) pairs to run, K of N.
    int32_t Parte = 1;
    int32_t Partes = 1;
    // A race of each file's seeds instead of every seed to the whole budget.
    std::optional<TCarrera> Carrera;
};

// Runs the searches, writing each row as it ends; gives the exit code: 0,
// 1 where a file or a search failed, 128 + the signal that stopped it.
int Ejecuta(const TPedido& pedido);

// The data files that load with points, each once, in the order given; each
// of the others is reported on standard error, with where and why, and its
// message added to `fallos`.
std::vector<std::string> ArchivosValidos(const std::vector<std::string>& archivos, std::vector<std::string>& fallos);

// The (file, seed) pairs of the run's share, of the files in `cargados`. Pair
// i of every file given (each once) times every seed belongs to share
// i mod N + 1, loaded or not: a file that fails on one task of an array
// leaves the other tasks' shares as they were. A race ranks all the seeds of
// a file together, so its shares are of whole files: file i's pairs belong
// to share i mod N + 1.
std::vector<std::pair<std::string, uint32_t>> ParesDeLaParte(const TPedido& pedido,
                                                             const std::vector<std::string>& cargados);

TFormato FormatoDeSalida(const TPedido& pedido);
// False, having said why, where a data file's name cannot be written in the
// results' format.
bool NombresEscribibles(const TPedido& pedido);
// Why a row already in --out cannot be part of this run's table, if it cannot.
std::optional<std::string> ConflictoConPrevia(const TPedido& pedido, const TFila& fila);
