// A new individual's evaluation in parts: its first draws and the
// replacements of faulting ones are evaluated while the cycle waits, so
// helpers with time to spare (no ordinary job waiting for them) compute its
// blocks of points at the same time, as urgent jobs. The cycle sums their
// squared errors in point order, as one evaluation does, and counts the work
// of the blocks that one evaluation would have computed: up to the first
// that faults. It takes the cycle's thread more work than one evaluation (the
// hand-overs, and the squared errors crossing between cores), which only
// several idle helpers repay: on two cores it made the search 13-25% slower.

#include "Poblacion.h"

#include "Contrato.h"
#include "Cotas.h"
#include "Tics.h"

#include <algorithm>
#include <bit>
#include <cfloat>

double TPoblacion::EvaluaNuevo(int32_t Indice)
{
    ++EvaluacionesNuevas;
    if (!Reparte())
        return EvaluaIndividuo(Indice);
    double ajuste;
    if (TomaSiguiente(Indice, ajuste))
        return ajuste;
    const TIndividuo& ind = Individuos[Indice];
    const uint32_t piezas = evaluador::TodasLasPiezas(ind);
    const int32_t tramos = (NumDatos + evaluador::BLOQUE - 1) / evaluador::BLOQUE;
    if (tramos < 2 || std::popcount(piezas) * static_cast<int64_t>(NumDatos) < PiezasPorPuntoParaRepartir ||
        !ArrancaAyudantes() || !Ayudantes->SinCola())
        return EvaluaIndividuo(Indice);
    TARVELIO_AFIRMA(ProgramaValido(ind) && !Pendiente(Indice));
    TARVELIO_AFIRMA(Rangos == cotas::RangosDe(&DatoX[1], &DatoY[1], NumDatos));
    ++EvaluacionesRepartidas;
    // The pieces left out are the same in every part, and in the probe:
    // worked out once here.
    const uint32_t calcular = cotas::PiezasPorCalcular(ind, piezas, true, Rangos);
    // The probe first, here, as one evaluation computes it.
    evaluador::TTarea sonda = Nueva(Tarea(ind, calcular, true, &Columnas, &PiezasPorPuntoPropias));
    sonda.Rangos = nullptr;
    sonda.SoloSonda = true;
    if (NucleoVectorial(sonda) < 0)
        return TerminaEvaluacion(Indice, -1.0);

    // The riskiest is the cycle's own, and the first it collects, as one
    // evaluation computes it first; the rest wait in the urgent queue.
    const int32_t primero = evaluador::PrimerBloque(BloqueArriesgado, NumDatos);
    for (int32_t k = 0; k < tramos; ++k) {
        const int32_t base = k * evaluador::BLOQUE;
        evaluador::TTarea tarea = Tarea(ind, calcular, true, nullptr, nullptr);
        tarea.Rangos = nullptr;
        tarea.X += base;
        tarea.Y += base;
        tarea.Z += base;
        tarea.Puntos = std::min(evaluador::BLOQUE, NumDatos - base);
        tarea.Cuadrados = &Cuadrados[base];
        const TTrabajo trabajo{.AjusteGanador = 0,
                               .Medido = MidiendoCiclo,
                               .CuentaAlCobrar = true,
                               .Tarea = tarea,
                               .Nucleo = NucleoVectorial};
        TramoEncargado[k] = k != primero && Ayudantes->Encarga(Tramos[k], trabajo, true);
        if (!TramoEncargado[k]) {
            Tramos[k].FijaTrabajo(trabajo);
            Tramos[k].Encarga(0);
        }
    }
    return TerminaEvaluacion(Indice, SumaTramos(tramos));
}

// The sum of the squared errors in point order, or -1 at the first part
// whose pieces fault or after which the sum overflows, the riskiest part
// looked at first: the work counted is that of one evaluation.
double TPoblacion::SumaTramos(int32_t Cuantos)
{
    // The part that one evaluation computes first.
    const int32_t primero = evaluador::PrimerBloque(BloqueArriesgado, NumDatos);
    CobraTramo(primero);
    if (Tramos[primero].Estado() == TAnticipado::Falla) {
        DescartaTramos(0, Cuantos);
        return -1.0;
    }
    double suma = 0.0;
    for (int32_t k = 0; k < Cuantos; ++k) {
        if (k != primero)
            CobraTramo(k);
        bool falla = Tramos[k].Estado() == TAnticipado::Falla;
        if (!falla) {
            const int32_t base = k * evaluador::BLOQUE;
            const int32_t fin = std::min(base + evaluador::BLOQUE, NumDatos);
            for (int32_t i = base; i < fin; ++i)
                suma = suma + Cuadrados[i];
            falla = !(suma <= DBL_MAX);
        }
        Tramos[k].Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
        if (falla) {
            DescartaTramos(k + 1, Cuantos);
            return -1.0;
        }
    }
    return suma;
}

// Part k's result, once in, with its work and its ticks.
void TPoblacion::CobraTramo(int32_t k)
{
    EsperaTramo(k);
    PiezasPorPuntoPropias += Tramos[k].PiezasPorPuntoHechas;
    TicsCobrados += Tramos[k].TicsDeEjecucion;
}

// Until part k's result is in: it runs here unless a helper has begun it, in
// which case the wait runs the other urgent parts meanwhile.
void TPoblacion::EsperaTramo(int32_t k)
{
    TAnticipado& tramo = Tramos[k];
    if (TramoEncargado[k])
        EsperaUrgente(tramo, TAyudantes::TEnLaEspera::SoloUrgentes);
    else
        EjecutaAqui(tramo, tramo.Trabajo);
}

// Until an urgent job's result is in: it runs here unless a helper has begun
// it, in which case the wait runs meanwhile the jobs that Corre lets it. All
// of it counts as waiting; a job's running time is counted as a job's.
void TPoblacion::EsperaUrgente(TAnticipado& Trabajo, TAyudantes::TEnLaEspera Corre)
{
    const uint64_t inicio = MidiendoCiclo ? Tics() : 0;
    if (!Ayudantes->Adelanta(Trabajo, Columnas, PiezasPorPuntoPropias))
        Ayudantes->Espera([&Trabajo] { return !Trabajo.EsPendiente(); }, [] { return false; }, Columnas,
                          PiezasPorPuntoPropias, Corre);
    if (MidiendoCiclo)
        TicsEspera += Tics() - inicio;
}

// The parts after a fault are not needed: those that no helper has begun are
// taken back unrun; those in progress are awaited, since they write into the
// scratch of the next evaluation.
void TPoblacion::DescartaTramos(int32_t Desde, int32_t Cuantos)
{
    for (int32_t k = Desde; k < Cuantos; ++k) {
        TAnticipado& tramo = Tramos[k];
        if (TramoEncargado[k] && !Ayudantes->Descarta(tramo))
            while (tramo.EsPendiente())
                TAyudantes::Pausa();
        tramo.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
    }
}
