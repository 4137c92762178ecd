#include "Poblacion.h"

#include "Contrato.h"
#include "Errores.h"
#include "Tics.h"

#include <algorithm>
#include <bit>
#include <system_error>

namespace {

// Jobs that may wait in the queue, per helper: enough that a helper does not
// run dry while the cycle evaluates a new individual, tens of microseconds,
// and that the cycle's jobs do not find it full while the helper still
// works off the ones before. A cycle that draws a contender whose job still
// waits runs that job at once, so a deep queue costs no waiting, only more
// pending individuals. On 1000 points with 2 threads, 8 refused a third of
// the hand-overs, whose jobs then ran in the cycle's thread, while the helper
// sat idle an eighth of its time; 32 made those searches 1-6% faster, and
// 64, 128 and 256 no faster than 32.
constexpr size_t EnColaPorAyudante = 32;

// The count first starts from, in an adaptive search: most series gain from
// a few threads on any machine of more than two CPUs, and the first windows
// climb or come down from there.
constexpr int32_t HilosIniciales = 4;

}  // namespace

void TPoblacion::FijaHilos(int32_t Hilos)
{
    if (!HilosValidos(Hilos))
        throw plataforma::Excepcion("El número de hilos debe estar entre 1 y " + std::to_string(MAXHILOS) + ".");
    const bool adaptaba = Adaptador.has_value();
    Adaptador.reset();
    if (Hilos == HilosFijados) {
        // The helpers are already there: all of them work from now on.
        if (adaptaba)
            UsaHilos(Hilos);
        return;
    }
    TerminaAyudantes();
    HilosFijados = Hilos;
    HilosActivos = Hilos;
}

void TPoblacion::AdaptaHilos(int32_t Maximo)
{
    if (!HilosValidos(Maximo))
        throw plataforma::Excepcion("El número de hilos debe estar entre 1 y " + std::to_string(MAXHILOS) + ".");
    if (Maximo != HilosFijados) {
        TerminaAyudantes();
        HilosFijados = Maximo;
    }
    Adaptador.emplace(Maximo, std::min(Maximo, HilosIniciales));
    CiclosSinMirar = 0;
    CiclosMirados = 0;
    UsaHilos(Adaptador->Actual());
}

// Ends the helpers, once every job handed over has ended.
void TPoblacion::TerminaAyudantes()
{
    EsperaTrabajos();
    // The chain of programs drawn ahead belongs to the helpers about to end.
    OlvidaSiguientes();
    if (Ayudantes) {
        PiezasPorPuntoPropias += Ayudantes->PiezasPorPunto();
        Ayudantes.reset();
    }
}

// Between cycles: how many threads the cycles from here on use, by the
// adaptation's measurements or by DecideHilos.
void TPoblacion::MiraHilos()
{
    CiclosMirados += CiclosSinMirar;
    CiclosSinMirar = 0;
    int32_t hilos;
    if (DecideHilos) {
        hilos = std::clamp(DecideHilos(HilosActivos), 1, HilosFijados);
    } else {
        hilos = Adaptador->Mira(CiclosMirados, Nanosegundos());
    }
    UsaHilos(hilos);
}

// Only who computes changes: helpers let go end the job they run and sleep;
// jobs still queued are run by those that work, or by this thread when it
// needs them.
void TPoblacion::UsaHilos(int32_t Hilos)
{
    if (Hilos == HilosActivos)
        return;
    // The chain's depth, and whether there is one, follow the count.
    OlvidaSiguientes();
    HilosActivos = Hilos;
    if (Ayudantes)
        Ayudantes->FijaActivos(Hilos - 1);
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

// A cycle that draws a contender whose evaluation is pending runs it itself,
// unless a helper has begun it: then it waits for that helper. A stop request
// ends the wait; the result stays pending, to be collected later.
bool TPoblacion::EsperaResultado(int32_t Indice, TEspera& Espera)
{
    TARVELIO_AFIRMA(Ayudantes != nullptr);
    TAnticipado& anticipado = Anticipados[Indice];
    Espera.Pendiente = true;
    if (Ayudantes->Adelanta(anticipado, Columnas, PiezasPorPuntoPropias) || !anticipado.EsPendiente())
        return true;
    Espera.EnCurso = true;
    // A helper runs it: most often it ends within microseconds. One that the
    // system holds back would keep the cycle waiting for milliseconds, so
    // past the term the cycle runs the job itself, on its own scratch.
    const int64_t desde = PlazoDeRelevo > 0 ? Nanosegundos() : 0;
    return Ayudantes->Espera(
        [&] {
            const uint8_t estado = anticipado.Estado();
            if (!TAnticipado::EsPendiente(estado))
                return true;
            if (estado != TAnticipado::EnCopia || (PlazoDeRelevo > 0 && Nanosegundos() - desde < PlazoDeRelevo))
                return false;
            if (!Ayudantes->Releva(anticipado, Columnas, PiezasPorPuntoPropias))
                return !anticipado.EsPendiente();
            ++TorneosConRelevo;
            return true;
        },
        [this] { return DebeDetenerse(); }, Columnas, PiezasPorPuntoPropias);
}

// The helpers, started with the first job there is for them. False with one
// thread.
bool TPoblacion::ArrancaAyudantes()
{
    if (HilosActivos <= 1)
        return false;
    if (!Ayudantes) {
        const auto ayudantes = static_cast<size_t>(HilosFijados - 1);
        try {
            Ayudantes = std::make_unique<TAyudantes>(HilosFijados - 1, std::bit_ceil(EnColaPorAyudante * ayudantes));
            Ayudantes->FijaActivos(HilosActivos - 1);
        } catch (const std::system_error&) {
            // No threads to be had: the search goes on in this one.
            Adaptador.reset();
            HilosFijados = 1;
            HilosActivos = 1;
        }
    }
    return Ayudantes != nullptr;
}

// Hands a job to the helpers, started with the first one. With one thread,
// when the queue is full, or for a job too short to be worth handing over
// (EnLinea), the job runs here and now. Run at once, it is not stored in
// Destino first: nobody else would read it there, and storing it wrote the
// record's further lines, out of the cache by then, in every cycle. Not
// storing it made a search 2-3% faster where most jobs run here: with one
// thread on 1000 points, and with 2 threads on 100.
void TPoblacion::Encarga(TAnticipado& Destino, const TTrabajo& Trabajo, bool EnLinea)
{
    TARVELIO_AFIRMA(!Destino.EsPendiente() && Trabajo.Antes == nullptr);
    if (EnLinea || !ArrancaAyudantes() || !Ayudantes->Encarga(Destino, Trabajo))
        EjecutaAqui(Destino, Trabajo);
}

// Runs a job in the cycle's thread, outside any wait, its result into
// Destino: its time is a job's, not the cycle's own.
void TPoblacion::EjecutaAqui(TAnticipado& Destino, const TTrabajo& Orden)
{
    Destino.Ejecuta(Orden, Columnas, PiezasPorPuntoPropias);
    TicsTrabajosPropios += Destino.TicsDeEjecucion;
}

TPoblacion::TReparto TPoblacion::Reparto() const
{
    // The owner's jobs inside a wait are part of TicsEspera; all jobs, wherever
    // they ran, count as jobs once collected.
    TReparto r;
    r.Serie = TicsCiclos - std::min(TicsCiclos, TicsEspera + TicsTrabajosPropios);
    r.Paralelo = TicsCobrados;
    r.Nuevos = TicsNuevos;
    return r;
}

double TPoblacion::TReparto::ParteSerie() const
{
    const uint64_t total = Serie + Paralelo;
    return total == 0 ? 1.0 : static_cast<double>(Serie) / static_cast<double>(total);
}

double TPoblacion::TReparto::AceleracionPosible(int32_t Nucleos) const
{
    const double s = ParteSerie();
    return 1.0 / (s + (1.0 - s) / Nucleos);
}
