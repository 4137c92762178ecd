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
    // Without points both measures stay empty, and the divisions below are not reached.
    if (puntos == 0)
        return medidas;
    double media = 0;
    for (int32_t k = 0; k < puntos; ++k)
        media += z[k];
    media /= puntos;
    double dispersion = 0;
    for (int32_t k = 0; k < puntos; ++k)
        dispersion += (z[k] - media) * (z[k] - media);
    // With z of 1 and 5 the mean is 3 and the spread 8, so an error of 2 gives Rmse 1 and R2 0.75.
    medidas.Rmse = std::sqrt(error / puntos);
    // A series whose z never changes has no spread to explain.
    if (dispersion > 0 && std::isfinite(dispersion))
        medidas.R2 = 1 - error / dispersion;
    return medidas;
}

TBusqueda::TBusqueda(const TEncargo& encargo)
    : encargo_(encargo), poblacion_(std::make_unique<TPoblacion>(encargo.Semilla))
{
    poblacion_->CargaDatos(encargo.Archivo);
    poblacion_->IniciaPoblacion(encargo.Poblacion);
    FijaHilos(encargo.Hilos);
    poblacion_->Continuar = &continuar_;
}

TBusqueda::~TBusqueda() = default;

void TBusqueda::Avanza(int64_t ciclos, const std::optional<double>& segundos)
{
    {
        std::optional<TCronometro> cronometro;
        if (segundos)
            cronometro.emplace(continuar_, *segundos);
        while (ciclos_ < ciclos && continuar_.load(std::memory_order_relaxed)) {
            poblacion_->Evoluciona();
            // A stop can cut a cycle short: only cycles known to be whole count.
            if (!continuar_.load(std::memory_order_relaxed))
                break;
            ++ciclos_;
            if (encargo_.Frente && poblacion_->MejorAjuste < ultimoAjuste_ && poblacion_->MejorIndividuo != -1 &&
                mejoras_.size() < MaxMejoras) {
                ultimoAjuste_ = poblacion_->MejorAjuste;
                mejoras_.push_back(poblacion_->Individuos[poblacion_->MejorIndividuo]);
            }
        }
    }
    // From here on, reading the best individual must not meet a helper's job.
    poblacion_->EsperaTrabajos();
}

void TBusqueda::FijaHilos(int32_t hilos)
{
    // Given more than one CPU without a fixed count, the search chooses within them.
    if (encargo_.HilosAdaptables && hilos > 1)
        poblacion_->AdaptaHilos(hilos);
    else
        poblacion_->FijaHilos(hilos);
}

TFila TBusqueda::Fila(std::vector<TPuntoDelFrente>* frente)
{
    TPoblacion& poblacion = *poblacion_;
    TFila fila;
    fila.Archivo = encargo_.Archivo;
    fila.Poblacion = encargo_.Poblacion;
    fila.Semilla = encargo_.Semilla;
    fila.Ciclos = ciclos_;
    const int32_t mejor = poblacion.MejorIndividuo;
    if (mejor != -1) {
        fila.Error = poblacion.MejorAjuste;
        const TMedidasDeAjuste medidas = MideAjuste(poblacion.MejorAjuste, &poblacion.DatoZ[1], poblacion.NumDatos);
        fila.R2 = medidas.R2;
        fila.Rmse = medidas.Rmse;
        fila.Ecuacion = poblacion.TextoEcuacion(mejor);
        fila.Expresion = poblacion.ExpresionInfija(mejor);
    }
    // After the search, in the search's own process: rows are refined side by side.
    if (encargo_.Refinar)
        Pule(poblacion, fila);
    if (encargo_.Frente && frente != nullptr)
        *frente = FrenteDeBusqueda(poblacion, mejoras_, fila);
    return fila;
}

TFila Busca(const TEncargo& encargo, std::vector<TPuntoDelFrente>* frente)
{
    TBusqueda busqueda(encargo);
    busqueda.Avanza(encargo.Ciclos.value_or(std::numeric_limits<int64_t>::max()), encargo.Segundos);
    return busqueda.Fila(frente);
}
