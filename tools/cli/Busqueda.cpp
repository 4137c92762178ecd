#include "Busqueda.h"

#include "Cronometro.h"
#include "Poblacion.h"
#include "Pulido.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

TMedidasDeAjuste MideAjuste(double error, const double* z, int32_t puntos)
{
    TMedidasDeAjuste medidas;
    if (puntos == 0)
        return medidas;
    double media = 0;
    for (int32_t k = 0; k < puntos; ++k)
        media += z[k];
    media /= puntos;
    double dispersion = 0;
    for (int32_t k = 0; k < puntos; ++k)
        dispersion += (z[k] - media) * (z[k] - media);
    medidas.Rmse = std::sqrt(error / puntos);
    // A series whose z never changes has no spread to explain.
    if (dispersion > 0 && std::isfinite(dispersion))
        medidas.R2 = 1 - error / dispersion;
    return medidas;
}

TFila Busca(const TEncargo& encargo, std::vector<TPuntoDelFrente>* frente)
{
    // The best individual each time it improves, for the front: read
    // between cycles, which helpers never write it in.
    std::vector<TIndividuo> mejoras;
    const bool conFrente = encargo.Frente && frente != nullptr;
    double ultimoAjuste = INFINITY;
    constexpr size_t MaxMejoras = 4000;
    auto poblacion = std::make_unique<TPoblacion>(encargo.Semilla);
    poblacion->CargaDatos(encargo.Archivo);
    poblacion->IniciaPoblacion(encargo.Poblacion);
    if (encargo.HilosAdaptables && encargo.Hilos > 1)
        poblacion->AdaptaHilos(encargo.Hilos);
    else
        poblacion->FijaHilos(encargo.Hilos);

    std::atomic<bool> continuar{true};
    poblacion->Continuar = &continuar;
    const int64_t limite = encargo.Ciclos.value_or(std::numeric_limits<int64_t>::max());
    int64_t ciclos = 0;
    {
        std::optional<TCronometro> cronometro;
        if (encargo.Segundos)
            cronometro.emplace(continuar, *encargo.Segundos);
        while (ciclos < limite && continuar.load(std::memory_order_relaxed)) {
            poblacion->Evoluciona();
            // A stop can cut a cycle short: only cycles known to be whole count.
            if (!continuar.load(std::memory_order_relaxed))
                break;
            ++ciclos;
            if (conFrente && poblacion->MejorAjuste < ultimoAjuste && poblacion->MejorIndividuo != -1 &&
                mejoras.size() < MaxMejoras) {
                ultimoAjuste = poblacion->MejorAjuste;
                mejoras.push_back(poblacion->Individuos[poblacion->MejorIndividuo]);
            }
        }
    }
    // From here on, reading the best individual must not meet a helper's job.
    poblacion->EsperaTrabajos();

    TFila fila;
    fila.Archivo = encargo.Archivo;
    fila.Poblacion = encargo.Poblacion;
    fila.Semilla = encargo.Semilla;
    fila.Ciclos = ciclos;
    const int32_t mejor = poblacion->MejorIndividuo;
    if (mejor != -1) {
        fila.Error = poblacion->MejorAjuste;
        const TMedidasDeAjuste medidas = MideAjuste(poblacion->MejorAjuste, &poblacion->DatoZ[1], poblacion->NumDatos);
        fila.R2 = medidas.R2;
        fila.Rmse = medidas.Rmse;
        fila.Ecuacion = poblacion->TextoEcuacion(mejor);
        fila.Expresion = poblacion->ExpresionInfija(mejor);
    }
    // After the search, in the search's own process: rows are refined side by side.
    if (encargo.Refinar)
        Pule(*poblacion, fila);
    if (conFrente)
        *frente = FrenteDeBusqueda(*poblacion, mejoras, fila);
    return fila;
}
