// New programs evaluated ahead. A contender that faults is replaced by a new
// random program, and so is each replacement that faults in turn; the cycle
// has to wait for every one of those evaluations, since what it draws next
// depends on their outcome. Which programs they are does not: the
// generator's next numbers make them, one after the other. So, while the
// cycle evaluates a new program, the ones that the next creations would draw
// are drawn ahead, without moving the generator, and helpers evaluate them.
// A creation that draws the same program takes its result: the same program
// gives the same result and the same work, wherever it is computed. Those
// that nobody draws are dropped, their work not counted.
// The first program of a cycle's creations is drawn ahead too, at the end of
// the cycle before: the next contenders are the generator's next draws.
// Like the parts (PoblacionTramos.cpp), only with RepartirDesdeHilos threads
// or more: on two cores the one helper has little time to spare, and drawing
// ahead and handing over cost the cycle's thread more than it was spared. It
// made the search 2-11% slower there, even when it only drew ahead while no
// ordinary job waited.

#include "Poblacion.h"

#include "Contrato.h"
#include "Sorteos.h"

#include <algorithm>

// The program just created at Indice, when it is the first of those drawn
// ahead: its result, with the effects of EvaluaIndividuo. The chain is
// topped up first, so that helpers have the next ones while this waits.
bool TPoblacion::TomaSiguiente(int32_t Indice, double& Ajuste)
{
    int32_t tomado = -1;
    if (LargoCadena > 0 && MismoPrograma(Siguientes[Cadena[0]].Programa, Individuos[Indice])) {
        tomado = Cadena[0];
        std::copy(Cadena + 1, Cadena + LargoCadena, Cadena);
        --LargoCadena;
    } else
        OlvidaSiguientes();
    TMTAdelanto desdeAqui;
    AdelantaSiguientes(desdeAqui);
    if (tomado < 0)
        return false;

    TARVELIO_AFIRMA(Ayudantes != nullptr);
    TAnticipado& resultado = Siguientes[tomado].Resultado;
    EsperaUrgente(resultado);
    PiezasPorPuntoPropias += Siguientes[tomado].PiezasPorPunto;
    if (MidiendoCiclo)
        TicsAdelantados += Siguientes[tomado].Tics;
    const bool falla = resultado.Estado() == TAnticipado::Falla;
    resultado.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
    Siguientes[tomado].Ocupado = false;
    ++EvaluacionesAdelantadas;
    Ajuste = TerminaEvaluacion(Indice, falla ? -1.0 : resultado.Ajuste);
    return true;
}

// As many programs ahead as there are helpers, up to MAXSIGUIENTES, from
// where Desde stands: past the ones already in the chain.
void TPoblacion::AdelantaSiguientes(TMTAdelanto& Desde)
{
    const int32_t profundidad = std::min(HilosFijados - 1, MAXSIGUIENTES);
    if (LargoCadena >= profundidad || !ArrancaAyudantes())
        return;
    const TAdelantado azar{Desde};
    for (int32_t k = 0; k < LargoCadena; ++k)
        SorteaPrograma(ProgramaSaltado, azar);
    while (LargoCadena < profundidad) {
        const int32_t libre = SiguienteLibre();
        if (libre < 0)
            return;
        TSiguiente& siguiente = Siguientes[libre];
        SorteaPrograma(siguiente.Programa, azar);
        siguiente.Programa.Creado = true;
        siguiente.Programa.Evaluado = false;
        siguiente.PiezasPorPunto = 0;
        siguiente.Tics = 0;
        // Its time counts as the search's work only if a measured cycle
        // takes its result: wasted work is no part of the serial share.
        const TTrabajo trabajo{.Nucleo = NucleoVectorial,
                               .Tarea = Tarea(siguiente.Programa, evaluador::TodasLasPiezas(siguiente.Programa), true,
                                              nullptr, &siguiente.PiezasPorPunto),
                               .AjusteGanador = 0,
                               .Medido = MideReparto,
                               .TicsMedidos = &siguiente.Tics};
        if (!Ayudantes->Encarga(siguiente.Resultado, trabajo, true)) {
            // The urgent queue is full: nothing more ahead this time.
            siguiente.Resultado.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
            return;
        }
        siguiente.Ocupado = true;
        Cadena[LargoCadena++] = libre;
    }
}

// A record neither in the chain nor being collected, whose job no helper
// still runs; -1 if none.
int32_t TPoblacion::SiguienteLibre() const
{
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(Siguientes)); ++k)
        if (!Siguientes[k].Ocupado && !Siguientes[k].Resultado.EsPendiente())
            return k;
    return -1;
}

// The chain is dropped: jobs that no helper has begun are taken back, and
// those in progress keep their records until they end.
void TPoblacion::OlvidaSiguientes()
{
    for (int32_t k = 0; k < LargoCadena; ++k) {
        TSiguiente& siguiente = Siguientes[Cadena[k]];
        if (Ayudantes)
            Ayudantes->Descarta(siguiente.Resultado);
        siguiente.Ocupado = false;
    }
    LargoCadena = 0;
}

// The next cycle draws its contenders first: when either will need a new
// program (it was never created, or its job as a loser found a fault), the
// chain starts from what the generator will stand at after those draws.
// Whatever chain there was belonged to this cycle's creations.
void TPoblacion::AdelantaProximoCiclo()
{
    if (HilosFijados < RepartirDesdeHilos || !ConAtajos())
        return;
    TMTAdelanto adelanto;
    const TAdelantado azar{adelanto};
    const int32_t d = Sorteo(azar, RestoPoblacion) + 1;
    int32_t c;
    do
        c = Sorteo(azar, RestoPoblacion) + 1;
    while (c == d);
    OlvidaSiguientes();
    if (NecesitaPrograma(d) || NecesitaPrograma(c))
        AdelantaSiguientes(adelanto);
}

// Whether a contender drawn now would be replaced by a new program. A job
// still pending may yet find a fault: then no.
bool TPoblacion::NecesitaPrograma(int32_t Indice) const
{
    return !Individuos[Indice].Creado || Anticipados[Indice].Estado() == TAnticipado::Falla;
}
