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
#include <cmath>

// The program just created at Indice, when it is the first of those drawn
// ahead: its result, with the effects of EvaluaIndividuo. The chain is
// topped up once this one is known to fault, when the next creation draws
// after it; one that does not fault needs nothing after it but what the
// chain holds for the other contender. Topping up before the wait handed
// over a program ahead, drawn and dropped, at every creation.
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

    TARVELIO_AFIRMA(Ayudantes != nullptr);
    TSiguiente& siguiente = Siguientes[tomado];
    // Awaited without running other jobs: the rest of the chain is needed
    // only if this program faults, and a helper takes it at once.
    EsperaUrgente(siguiente.Resultado, TAyudantes::TEnLaEspera::Ninguno);
    const bool mismo = MismoPrograma(siguiente.Programa, Individuos[Indice]);
    const bool falla = siguiente.Resultado.Estado() == TAnticipado::Falla;
    const uint32_t trabajo = siguiente.Resultado.PiezasPorPuntoHechas;
    siguiente.Resultado.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
    Tenencia[tomado] = Libre;
    if (!mismo) {
        // The chain was drawn from elsewhere: all of it.
        OlvidaSiguientes();
        AdelantaSiguientes(desdeAqui);
        return false;
    }
    PiezasPorPuntoPropias += trabajo;
    TicsCobrados += siguiente.Resultado.TicsDeEjecucion;
    ++EvaluacionesAdelantadas;
    // What follows this program, now that it faults: the next creation
    // draws there. One that does not fault needs none; the rest of the
    // chain serves the other contender.
    if (falla)
        AdelantaSiguientes(desdeAqui);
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
    // The job, but for its program and record, built once and before any
    // record is written: built in the loop, its copy waited for the stores
    // of the record before (lines that helpers wrote last) to complete, and
    // that wait was most of the hand-overs' time. Its pieces are known once
    // drawn.
    TTrabajo trabajo{.AjusteGanador = 0,
                     .Medido = MidiendoCiclo,
                     .CuentaAlCobrar = true,
                     .Tarea = Nueva(Tarea(Siguientes[0].Programa, 0, true, nullptr, nullptr)),
                     .Nucleo = NucleoVectorial,
                     .Antes = &TPoblacion::SorteaSiguiente,
                     .Contexto = nullptr};
    int32_t copia = -1;
    while (LargoCadena < profundidad) {
        const int32_t libre = SiguienteLibre();
        if (libre < 0)
            return;
        if (copia < 0)
            copia = CopiaDe(Desde);
        TSiguiente& siguiente = Siguientes[libre];
        trabajo.Tarea.Individuo = &siguiente.Programa;
        trabajo.Contexto = &siguiente;
        siguiente.Inicio = &Copias[copia].Palabras;
        siguiente.Indice = Desde.Indice();
        siguiente.Saltar = LargoCadena;
        siguiente.Vez = ++VecesSiguientes;
        // The urgent queue is full: nothing more ahead this time.
        if (!Ayudantes->Encarga(siguiente.Resultado, trabajo, true))
            return;
        CopiaDeSiguiente[libre] = copia;
        Tenencia[libre] = EnCadena;
        Cadena[LargoCadena++] = libre;
    }
}

// The start of a job of the chain, in whichever thread runs it: the programs
// before its own are drawn and dropped, its own is drawn, and the task gets
// its pieces.
void TPoblacion::SorteaSiguiente(void* Siguiente)
{
    TSiguiente& siguiente = *static_cast<TSiguiente*>(Siguiente);
    // The chain's copy is shared: read, never written.
    const std::array<uint32_t, 624>& inicio = *siguiente.Inicio;
    TMTAdelanto antes(TMTAdelanto::SinEscribir, inicio, siguiente.Indice);
    for (int32_t k = 0; k < siguiente.Saltar; ++k)
        SorteaPrograma(siguiente.Programa, TDelAdelanto{antes});
    // Its own program leaves its base as it stands: past its end, the
    // creation that takes the program checks the whole of it.
    const std::array<uint32_t, 624>* base = &inicio;
    if (&antes.Palabras() != &inicio) {
        siguiente.Estado = antes.Palabras();
        base = &siguiente.Estado;
    }
    const int32_t desde = antes.Indice();
    TMTAdelanto propia(TMTAdelanto::SinEscribir, *base, desde);
    SorteaPrograma(siguiente.Programa, TDelAdelanto{propia});
    siguiente.Base = base;
    siguiente.Desde = desde;
    siguiente.Hasta = propia.Indice();
    siguiente.Regenero = &propia.Palabras() != base;
    siguiente.Sorteado.store(siguiente.Vez, std::memory_order_release);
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
    if (siguiente.Sorteado.load(std::memory_order_acquire) != siguiente.Vez)
        EsperaUrgente(siguiente.Resultado, TAyudantes::TEnLaEspera::Ninguno);
    if (siguiente.Sorteado.load(std::memory_order_acquire) != siguiente.Vez || siguiente.Desde != MTIndice)
        return false;
    if (!siguiente.Regenero) {
        const auto palabras = siguiente.Base->begin();
        if (!std::equal(palabras + siguiente.Desde, palabras + siguiente.Hasta, MTEstado.begin() + MTIndice))
            return false;
    } else {
        // The words it drew past the end of the state are those regenerated
        // from all of it: the same only if every word is.
        if (*siguiente.Base != MTEstado)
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
// still runs; -1 if none. Those collected or taken back are known free here;
// only those dropped while a helper ran them are looked at, on the lines
// that helpers write.
int32_t TPoblacion::SiguienteLibre()
{
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(Siguientes)); ++k)
        if (Tenencia[k] == Libre)
            return k;
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(Siguientes)); ++k)
        if (Suelto(k))
            return k;
    return -1;
}

// Whether record k was dropped while its job ran, and has ended since: it is
// then free.
bool TPoblacion::Suelto(int32_t k)
{
    if (Tenencia[k] != Soltado || Siguientes[k].Resultado.EsPendiente())
        return false;
    Tenencia[k] = Libre;
    return true;
}

// The copy of the state that Desde draws from, for the chain's jobs: the one
// taken before while the generator has not moved on, else a new one in a
// copy that no taken record reads.
int32_t TPoblacion::CopiaDe(const TMTAdelanto& Desde)
{
    const bool delGenerador = &Desde.Palabras() == &MTEstado;
    if (delGenerador && CopiaVigente >= 0 && Copias[CopiaVigente].Generacion == MTGeneracion)
        return CopiaVigente;
    bool leida[NUMCOPIAS] = {};
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(Siguientes)); ++k)
        if (Tenencia[k] == EnCadena || (Tenencia[k] == Soltado && !Suelto(k)))
            leida[CopiaDeSiguiente[k]] = true;
    // The generator's copy is kept while it may serve again.
    if (!delGenerador && CopiaVigente >= 0)
        leida[CopiaVigente] = true;
    int32_t libre = 0;
    while (libre < NUMCOPIAS && leida[libre])
        ++libre;
    TARVELIO_AFIRMA(libre < NUMCOPIAS);
    Copias[libre].Palabras = Desde.Palabras();
    Copias[libre].Generacion = MTGeneracion;
    if (delGenerador)
        CopiaVigente = libre;
    return libre;
}

// The chain is dropped: jobs that no helper has begun are taken back, and
// those in progress keep their records until they end.
void TPoblacion::OlvidaSiguientes()
{
    for (int32_t k = 0; k < LargoCadena; ++k) {
        TSiguiente& siguiente = Siguientes[Cadena[k]];
        const bool retirado = Ayudantes && Ayudantes->Descarta(siguiente.Resultado);
        Tenencia[Cadena[k]] = retirado ? Libre : Soltado;
    }
    LargoCadena = 0;
    CadenaDelSiguiente = {};
}

// The next cycle draws its contenders first: when either will need a new
// program (it was never created, or its job as a loser found a fault), the
// chain starts from what the generator will stand at after those draws.
// Whatever chain there was belonged to this cycle's creations.
void TPoblacion::AdelantaProximoCiclo()
{
    if (!Reparte())
        return;
    // Made earlier in this cycle for these very creations: the generator
    // stands where it was foreseen to, so the draws are those made then.
    if (LargoCadena > 0 && CadenaDelSiguiente.Indice == MTIndice && CadenaDelSiguiente.Generacion == MTGeneracion) {
        ++CadenasTempranas;
        CadenaDelSiguiente = {};
        return;
    }
    TMTAdelanto adelanto;
    const auto [d, c] = SorteaContendientes(TDelAdelanto{adelanto}, RestoPoblacion);
    OlvidaSiguientes();
    if (NecesitaPrograma(d) || NecesitaPrograma(c))
        AdelantaSiguientes(adelanto);
}

// Where this cycle creates nothing (both contenders' errors are known), the
// next cycle's contenders are the words after this cycle's mutation, and the
// chain for its creations can be handed over now rather than at its end:
// helpers then have this cycle's time to draw and evaluate it, and the next
// cycle seldom meets a program that no helper has begun. A cycle that does
// not go as foreseen (a contender pending, the loser drawn next) only drops
// the chain at its end.
void TPoblacion::AdelantaCicloSiguiente(int32_t Primero, int32_t Segundo)
{
    if (!Reparte() || LargoCadena > 0)
        return;
    if (std::isnan(AjusteConocido(Primero)) || std::isnan(AjusteConocido(Segundo)))
        return;
    const int32_t desde = MTIndice + PalabrasDeMutacion;
    // Past the generator's next regeneration, left to the cycle's end.
    if (desde + 2 > static_cast<int32_t>(MTEstado.size()))
        return;
    TMTAdelanto adelanto(TMTAdelanto::SinEscribir, MTEstado, desde);
    const auto [d, c] = SorteaContendientes(TDelAdelanto{adelanto}, RestoPoblacion);
    if (&adelanto.Palabras() != &MTEstado || d == Primero || d == Segundo || c == Primero || c == Segundo)
        return;
    if (!NecesitaPrograma(d) && !NecesitaPrograma(c))
        return;
    AdelantaSiguientes(adelanto);
    if (LargoCadena > 0)
        CadenaDelSiguiente = {MTGeneracion, desde};
}

// Whether a contender drawn now would be replaced by a new program. A job
// still pending may yet find a fault: then no.
bool TPoblacion::NecesitaPrograma(int32_t Indice) const
{
    return !Individuos[Indice].Creado || Anticipados[Indice].Estado() == TAnticipado::Falla;
}
