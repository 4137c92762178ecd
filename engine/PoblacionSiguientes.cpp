// New programs evaluated ahead. A contender that faults is replaced by a new
// random program, and so is each replacement that faults in turn; the cycle
// has to wait for every one of those evaluations, since what it draws next
// depends on their outcome. Which programs they are does not: the
// generator's next numbers make them, one after the other. So, while the
// cycle evaluates a new program, helpers draw the ones that the next
// creations would draw, from a copy of the generator's state, and evaluate
// them. A creation that meets the words a program was drawn from takes the
// program without drawing it, and one that draws the same program takes its
// result: the same program gives the same result and the same work, wherever
// it is computed. Those that nobody draws are dropped, their work not
// counted.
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
    TMTAdelanto desdeAqui;
    if (LargoCadena == 0) {
        AdelantaSiguientes(desdeAqui);
        return false;
    }
    const int32_t tomado = Cadena[0];
    std::copy(Cadena + 1, Cadena + LargoCadena, Cadena);
    --LargoCadena;
    // What follows this program, if it is the one drawn.
    AdelantaSiguientes(desdeAqui);

    TARVELIO_AFIRMA(Ayudantes != nullptr);
    TSiguiente& siguiente = Siguientes[tomado];
    EsperaUrgente(siguiente.Resultado);
    const bool mismo = MismoPrograma(siguiente.Programa, Individuos[Indice]);
    const bool falla = siguiente.Resultado.Estado() == TAnticipado::Falla;
    const uint32_t trabajo = siguiente.Resultado.PiezasPorPuntoHechas;
    siguiente.Resultado.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
    siguiente.Ocupado = false;
    if (!mismo) {
        // The chain was drawn from elsewhere: all of it.
        OlvidaSiguientes();
        AdelantaSiguientes(desdeAqui);
        return false;
    }
    PiezasPorPuntoPropias += trabajo;
    TicsCobrados += siguiente.Resultado.TicsDeEjecucion;
    ++EvaluacionesAdelantadas;
    Ajuste = TerminaEvaluacion(Indice, falla ? -1.0 : siguiente.Resultado.Ajuste);
    return true;
}

// As many programs ahead as there are helpers, up to MAXSIGUIENTES, from
// where Desde stands: past the ones already in the chain. The helper that
// runs a job draws its program too, from a copy of the generator's state:
// drawing costs about as much as handing over a short job.
void TPoblacion::AdelantaSiguientes(const TMTAdelanto& Desde)
{
    const int32_t profundidad = std::min(HilosActivos - 1, MAXSIGUIENTES);
    if (LargoCadena >= profundidad || !ArrancaAyudantes())
        return;
    while (LargoCadena < profundidad) {
        const int32_t libre = SiguienteLibre();
        if (libre < 0)
            return;
        TSiguiente& siguiente = Siguientes[libre];
        siguiente.Estado = Desde.Palabras();
        siguiente.Indice = Desde.Indice();
        siguiente.Saltar = LargoCadena;
        siguiente.Sorteado.store(false, std::memory_order_relaxed);
        // Its pieces are known once drawn.
        const TTrabajo trabajo{.AjusteGanador = 0,
                               .Medido = MidiendoCiclo,
                               .CuentaAlCobrar = true,
                               .Tarea = Nueva(Tarea(siguiente.Programa, 0, true, nullptr, nullptr)),
                               .Nucleo = NucleoVectorial,
                               .Antes = &TPoblacion::SorteaSiguiente,
                               .Contexto = &siguiente};
        // The urgent queue is full: nothing more ahead this time.
        if (!Ayudantes->Encarga(siguiente.Resultado, trabajo, true))
            return;
        siguiente.Ocupado = true;
        Cadena[LargoCadena++] = libre;
    }
}

// The start of a job of the chain, in whichever thread runs it: the programs
// before its own are drawn and dropped, its own is drawn, and the task gets
// its pieces.
void TPoblacion::SorteaSiguiente(void* Siguiente)
{
    TSiguiente& siguiente = *static_cast<TSiguiente*>(Siguiente);
    TMTAdelanto copia(siguiente.Estado, siguiente.Indice);
    for (int32_t k = 0; k < siguiente.Saltar; ++k)
        SorteaPrograma(siguiente.Programa, TDelAdelanto{copia});
    // Its own program leaves Estado as it stands: past its end, the creation
    // that takes the program checks the whole of it.
    const int32_t desde = copia.Indice();
    TMTAdelanto propia(TMTAdelanto::SinEscribir, siguiente.Estado, desde);
    SorteaPrograma(siguiente.Programa, TDelAdelanto{propia});
    siguiente.Desde = desde;
    siguiente.Hasta = propia.Indice();
    siguiente.Regenero = &propia.Palabras() != &siguiente.Estado;
    siguiente.Sorteado.store(true, std::memory_order_release);
    siguiente.Resultado.Trabajo.Tarea.Piezas = evaluador::TodasLasPiezas(siguiente.Programa);
}

// A creation whose draws would meet the very words that the first program
// of the chain was drawn from takes that program once a helper has drawn it,
// and moves the generator past those words: the same program, and the same
// generator after it, without drawing it twice.
bool TPoblacion::TomaSorteado(TIndividuo& Ind)
{
    if (LargoCadena == 0)
        return false;
    TSiguiente& siguiente = Siguientes[Cadena[0]];
    // Not drawn yet: its job, run or awaited here, draws it, and evaluates
    // it for TomaSiguiente. Drawing it here as well would draw it twice.
    if (!siguiente.Sorteado.load(std::memory_order_acquire))
        EsperaUrgente(siguiente.Resultado);
    if (!siguiente.Sorteado.load(std::memory_order_acquire) || siguiente.Desde != MTIndice)
        return false;
    if (!siguiente.Regenero) {
        const auto palabras = siguiente.Estado.begin();
        if (!std::equal(palabras + siguiente.Desde, palabras + siguiente.Hasta, MTEstado.begin() + MTIndice))
            return false;
    } else {
        // The words it drew past the end of the state are those regenerated
        // from all of it: the same only if every word is.
        if (siguiente.Estado != MTEstado)
            return false;
        MTRegenera();
    }
    MTIndice = static_cast<uint16_t>(siguiente.Hasta);
    const TIndividuo& programa = siguiente.Programa;
    Ind.NumPiezas = programa.NumPiezas;
    std::copy(&programa.Piezas[2], &programa.Piezas[programa.NumPiezas + 1], &Ind.Piezas[2]);
    return true;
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
    if (!Reparte())
        return;
    TMTAdelanto adelanto;
    const auto [d, c] = SorteaContendientes(TDelAdelanto{adelanto}, RestoPoblacion);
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
