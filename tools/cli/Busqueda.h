#pragma once

#include "Fila.h"
#include "Frente.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TPoblacion;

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

// The same search, run in stretches: one that stops at a number of cycles
// and then goes on reaches the state that one run to the later number
// reaches, so its row there is the same.
class TBusqueda {
public:
    // Loads the file and sizes the population; raises as Busca does.
    explicit TBusqueda(const TEncargo& encargo);
    ~TBusqueda();
    TBusqueda(const TBusqueda&) = delete;
    TBusqueda& operator=(const TBusqueda&) = delete;

    // Runs cycles until `ciclos` in all, or until `segundos` from now. A
    // stretch stopped by its seconds may have cut its last cycle short:
    // after it the search does not go on.
    void Avanza(int64_t ciclos, const std::optional<double>& segundos = std::nullopt);
    // Threads from the next cycle on; the search's result does not change.
    void FijaHilos(int32_t hilos);
    int64_t Ciclos() const { return ciclos_; }
    // Renders the best equation, in the store's text slots, refined where
    // asked; with encargo.Frente, the search's front so far goes to `frente`.
    TFila Fila(std::vector<TPuntoDelFrente>* frente = nullptr);

private:
    TEncargo encargo_;
    std::unique_ptr<TPoblacion> poblacion_;
    std::atomic<bool> continuar_{true};
    int64_t ciclos_ = 0;
    // The best individual each time it improves, for the front: read
    // between cycles, which helpers never write it in.
    static constexpr size_t MaxMejoras = 4000;
    std::vector<TIndividuo> mejoras_;
    double ultimoAjuste_ = INFINITY;
};

// R² and RMSE of an error over the series of `z` values.
struct TMedidasDeAjuste {
    std::optional<double> R2;
    std::optional<double> Rmse;
};
TMedidasDeAjuste MideAjuste(double error, const double* z, int32_t puntos);
