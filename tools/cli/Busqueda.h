#pragma once

#include "Fila.h"
#include "Frente.h"

#include <cstdint>
#include <optional>
#include <string>

// One seeded search as tarvelio-bench and the window's engine run it: the
// same file, population, seed and cycles give the same best individual.
struct TEncargo {
    std::string Archivo;
    int32_t Poblacion = 2000;
    uint32_t Semilla = 1;
    // Stops at whichever budget comes first; at least one is set.
    std::optional<int64_t> Ciclos;
    std::optional<double> Segundos;
    int32_t Hilos = 1;
    // Whether the row gets its refined and simplified columns (Pulido.h).
    bool Refinar = true;
    // Whether the search's front is wanted (Frente.h).
    bool Frente = false;
    // Whether the search chooses how many of those Hilos it uses, by what
    // they gain (TPoblacion::AdaptaHilos), instead of using them all.
    bool HilosAdaptables = false;
};

// Runs the search in this process, with the process's decimal separator;
// raises plataforma::Excepcion where the file cannot be loaded.
// With encargo.Frente, the search's front goes to `frente`.
TFila Busca(const TEncargo& encargo, std::vector<TPuntoDelFrente>* frente = nullptr);

// R² and RMSE of an error over the series of `z` values.
struct TMedidasDeAjuste {
    std::optional<double> R2;
    std::optional<double> Rmse;
};
TMedidasDeAjuste MideAjuste(double error, const double* z, int32_t puntos);
