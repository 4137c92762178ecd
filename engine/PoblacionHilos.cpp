#include "Poblacion.h"

#include "Contrato.h"
#include "Errores.h"

#include <bit>
#include <system_error>

namespace {

// Jobs that may wait in the queue, per helper: enough that a helper finds the
// next one as it ends one, few enough that a cycle seldom draws a contender
// whose job is still waiting.
constexpr size_t EnColaPorAyudante = 2;

}  // namespace

void TPoblacion::FijaHilos(int32_t Hilos)
{
    if (Hilos < 1 || Hilos > MAXHILOS)
        throw plataforma::Excepcion("El número de hilos debe estar entre 1 y " + std::to_string(MAXHILOS) + ".");
    if (Hilos == HilosFijados)
        return;
    EsperaTrabajos();
    if (Ayudantes) {
        PiezasPorPuntoPropias += Ayudantes->PiezasPorPunto();
        Ayudantes.reset();
    }
    HilosFijados = Hilos;
}

void TPoblacion::EsperaTrabajos()
{
    if (Ayudantes)
        Ayudantes->Espera([this] { return !Ayudantes->HayPendientes(); }, [] { return false; }, Columnas,
                          PiezasPorPuntoPropias);
}

uint64_t TPoblacion::PiezasPorPuntoCalculadas() const
{
    return PiezasPorPuntoPropias + (Ayudantes ? Ayudantes->PiezasPorPunto() : 0);
}

bool TPoblacion::Pendiente(int32_t Indice) const { return Anticipados[Indice].EsPendiente(); }

// The wait of a cycle for a contender's result. A stop request ends it: the
// result stays pending, to be collected by whoever uses the store next.
bool TPoblacion::EsperaResultado(int32_t Indice)
{
    return Ayudantes->Espera([this, Indice] { return !Pendiente(Indice); }, [this] { return DebeDetenerse(); },
                             Columnas, PiezasPorPuntoPropias);
}

// Hands a job to the helpers, started with the first one. With one thread, or
// when the queue is full, the job runs here and now.
void TPoblacion::Encarga(const TTrabajo& Trabajo)
{
    if (HilosFijados > 1 && !Ayudantes) {
        const auto ayudantes = static_cast<size_t>(HilosFijados - 1);
        try {
            Ayudantes = std::make_unique<TAyudantes>(HilosFijados - 1, std::bit_ceil(EnColaPorAyudante * ayudantes));
        } catch (const std::system_error&) {
            // No threads to be had: the search goes on in this one.
            HilosFijados = 1;
        }
    }
    if (Ayudantes) {
        TARVELIO_AFIRMA(!Trabajo.Destino->EsPendiente());
        // Before the hand-over: the helper may publish the result at once.
        Trabajo.Destino->Estado.store(TAnticipado::Pendiente, std::memory_order_relaxed);
        if (Ayudantes->Encarga(Trabajo))
            return;
    }
    Ejecuta(Trabajo, Columnas, PiezasPorPuntoPropias);
}
