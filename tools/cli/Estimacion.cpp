/*
 * Predicts a run's remaining time from a record per search number, filled in by Prevee, then
 * Empieza, then Termina. Termina turns an ended search into a cost per cycle under its file, and
 * Restante applies that cost through CosteDeCiclo to the searches still open. Times come in as
 * `ahora`, in seconds on the caller's clock, so the calls must share one clock.
 */
#include "Estimacion.h"

#include <algorithm>

TEstimacion::TEstimacion(int32_t cpus) : cpus_(std::max(1, cpus)) {}

void TEstimacion::Prevee(size_t numero, const std::string& archivo, std::optional<int64_t> ciclos,
                         std::optional<double> segundos)
{
    TBusqueda& busqueda = busquedas_[numero];
    busqueda.Archivo = archivo;
    busqueda.Ciclos = ciclos;
    busqueda.Segundos = segundos;
}

void TEstimacion::Empieza(size_t numero, int32_t hilos, double ahora)
{
    TBusqueda& busqueda = busquedas_[numero];
    busqueda.Hilos = std::max(1, hilos);
    busqueda.Inicio = ahora;
    ultimosHilos_ = busqueda.Hilos;
}

// A search without a start or a row is marked ended, so Restante skips it, but it leaves no
// duration or cost.
void TEstimacion::Termina(size_t numero, std::optional<int64_t> ciclos, double ahora)
{
    TBusqueda& busqueda = busquedas_[numero];
    busqueda.Terminada = true;
    if (!busqueda.Inicio || !ciclos)
        return;
    const double segundos = std::max(0.0, ahora - *busqueda.Inicio);
    duraciones_[busqueda.Archivo].push_back(segundos);
    if (*ciclos > 0) {
        TCoste& coste = costes_[busqueda.Archivo];
        coste.SegundosDeHilo += segundos * busqueda.Hilos;
        coste.Ciclos += static_cast<double>(*ciclos);
    }
}

// Totals are divided, not averaged per search: 20 thread-seconds over 100 cycles give 0.2. No
// value before some cycles are measured.
std::optional<double> TEstimacion::CosteDeCiclo(const std::string& archivo) const
{
    const auto propio = costes_.find(archivo);
    if (propio != costes_.end() && propio->second.Ciclos > 0)
        return propio->second.SegundosDeHilo / propio->second.Ciclos;
    TCoste todos;
    for (const auto& [nombre, coste] : costes_) {
        todos.SegundosDeHilo += coste.SegundosDeHilo;
        todos.Ciclos += coste.Ciclos;
    }
    if (todos.Ciclos > 0)
        return todos.SegundosDeHilo / todos.Ciclos;
    return std::nullopt;
}

std::optional<double> TEstimacion::Restante(double ahora) const
{
    double trabajo = 0;  // thread-seconds
    double masLarga = 0;
    bool quedan = false;
    for (const auto& [numero, busqueda] : busquedas_) {
        if (busqueda.Terminada)
            continue;
        quedan = true;
        const int32_t hilos = busqueda.Inicio ? busqueda.Hilos : ultimosHilos_;
        // Its whole wall time, at its threads: the cycles at the measured
        // cost, or the seconds budget, whichever comes first.
        std::optional<double> total;
        // 1000 cycles at 0.02 thread-seconds on 2 threads take 10 s; a budget of 6 s lowers that
        // to 6.
        if (busqueda.Ciclos)
            if (const auto coste = CosteDeCiclo(busqueda.Archivo))
                total = static_cast<double>(*busqueda.Ciclos) * *coste / hilos;
        if (busqueda.Segundos)
            total = std::min(total.value_or(*busqueda.Segundos), *busqueda.Segundos);
        // One search that cannot be estimated leaves the whole sum unknown.
        if (!total)
            return std::nullopt;
        const double hecho = busqueda.Inicio ? std::max(0.0, ahora - *busqueda.Inicio) : 0.0;
        const double falta = std::max(0.0, *total - hecho);
        trabajo += falta * hilos;
        masLarga = std::max(masLarga, falta);
    }
    if (!quedan)
        return 0.0;
    // Two searches lacking 10 s on one thread each, with 4 CPUs: 20 / 4 is 5, but the longest
    // makes it 10.
    return std::max(masLarga, trabajo / cpus_);
}
