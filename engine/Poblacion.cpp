#include "Poblacion.h"

#include "Azar.h"
#include "Contrato.h"
#include "Errores.h"
#include "Mersenne.h"
#include "Precarga.h"
#include "Procesadores.h"
#include "Resto.h"
#include "Sorteos.h"
#include "Tics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace {

uint32_t SemillaDelReloj()
{
    plataforma::Randomize();
    return static_cast<uint32_t>(plataforma::Random(100000000));
}

}  // namespace

TPoblacion::TPoblacion() : TPoblacion(SemillaDelReloj()) {}

TPoblacion::TPoblacion(uint32_t Semilla)
    : HilosFijados(std::min(plataforma::ProcesadoresDisponibles(), MAXHILOS)), HilosActivos(1)
{
    MTInicia(Semilla);
    AdaptaHilos(HilosFijados);
}

TPoblacion::~TPoblacion() = default;

std::string TPoblacion::MensajeDeTamano()
{
    return "El tamaño de la población debe estar entre 2 y " + std::to_string(MAXINDIVIDUOS) + ".";
}

void TPoblacion::IniciaPoblacion(int32_t Tamano)
{
    if (!TamanoValido(Tamano))
        throw plataforma::Excepcion(MensajeDeTamano());
    EsperaTrabajos();
    TamPoblacion = Tamano;
    ActualizaRangos();
    OlvidaAnticipados();
    for (int32_t i = 1; i <= MAXINDIVIDUOS; ++i) {
        Individuos[i].Creado = false;
        Individuos[i].Evaluado = false;
    }
}

void TPoblacion::CreaIndividuo(int32_t Indice)
{
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS);
    TIndividuo& ind = Individuos[Indice];
    if (Pendiente(Indice))
        EsperaTrabajos();
    TARVELIO_AFIRMA(!Pendiente(Indice));
    Anticipados[Indice].Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
    ind.Evaluado = false;
    ind.Creado = true;
    if (!TomaSorteado(ind))
        SorteaPrograma(ind, TDelGenerador{});
}

bool TPoblacion::DebeDetenerse() const
{
    return Continuar != nullptr && !Continuar->load(std::memory_order_relaxed);
}

// Makes a contender ready for its tournament: generated, and evaluated without
// a fault, replacing it by new random programs as long as they fault. False
// when a stop request came while it was being replaced or while its result
// was awaited.
bool TPoblacion::Prepara(int32_t Indice, TEspera& Espera)
{
    TIndividuo& ind = Individuos[Indice];
    if (!ind.Creado)
        CreaIndividuo(Indice);
    if (Pendiente(Indice)) {
        const uint64_t inicio = MidiendoCiclo ? Tics() : 0;
        const bool listo = EsperaResultado(Indice, Espera);
        if (MidiendoCiclo)
            TicsEspera += Tics() - inicio;
        if (!listo)
            return false;
    }
    while (!ind.Evaluado) {
        ind.Ajuste = EvaluaContendiente(Indice);
        if (ErrorMatematico) {
            CreaIndividuo(Indice);
            if (DebeDetenerse())
                return false;
        }
    }
    return true;
}

void TPoblacion::Evoluciona()
{
    if (Adaptador && ++CiclosSinMirar >= CiclosPorMirada)
        MiraHilos();
    // One cycle in 16 is measured: reading the clock costs too much to do it
    // in every one of the shortest cycles.
    if (!MideReparto || ++CiclosSinMedir < 16)
        return Torneo();
    CiclosSinMedir = 0;
    MidiendoCiclo = true;
    const uint64_t inicio = Tics();
    Torneo();
    TicsCiclos += Tics() - inicio;
    MidiendoCiclo = false;
}

// The next cycle's contenders are the generator's two numbers after this
// cycle's mutation, unless this cycle replaces a contender by new programs or
// the next draws the same individual twice: then these lines are fetched for
// nothing. Fetched a whole cycle ahead, the contenders' first lines, their
// error and their results, which a large population keeps beyond this core's
// own cache and a helper wrote last, are in by the time the next cycle reads
// them: 2-4% of a search with 2 threads at populations 100 to 10000, 4% on a
// 100-point series. Fetched at the end of the cycle before, they came too
// late to matter.
// The contender that SorteaContendientes draws from the word at Palabra, not
// yet drawn.
int32_t TPoblacion::ContendienteDeLaPalabra(int32_t Palabra) const
{
    return Sorteo([this, Palabra] { return MTTempla(MTEstado[Palabra]); }, RestoPoblacion) + 1;
}

void TPoblacion::PrecargaContendientesSiguientes() const
{
    const int32_t desde = MTIndice + PalabrasDeMutacion;
    // Past the generator's next regeneration they are not worth the work.
    if (desde + 1 >= static_cast<int32_t>(MTEstado.size()))
        return;
    const bool conAyudantes = CopiaConAyudantes();
    // The queue cell of this cycle's hand-over, whose turn a helper wrote
    // last: read first, and written, by the hand-over.
    if (conAyudantes)
        Ayudantes->PrecargaEncargo();
    for (int32_t k = desde; k <= desde + 1; ++k) {
        const int32_t i = ContendienteDeLaPalabra(k);
        PrecargaParaEscribir(&Anticipados[i]);
        // The rest of the loser's job, compared before it is written.
        if (conAyudantes)
            Precarga(reinterpret_cast<const char*>(&Anticipados[i]) + 64, sizeof(TAnticipado) - 64);
        __builtin_prefetch(&Individuos[i].Creado);
        __builtin_prefetch(&Individuos[i].Ajuste);
    }
}

// Once helpers run on a series of more than one block, where most jobs are
// theirs, the copy of the winner over the loser writes lines that a helper's
// job read last, and each store waited for the other core to let go of its
// line (the copy was 9% of the cycle's thread at population 2000). On 100
// points, whose jobs the cycle mostly runs itself, fetching those lines ahead
// made the search 13% slower (11% with one thread).
bool TPoblacion::CopiaConAyudantes() const
{
    return HilosActivos > 1 && Ayudantes != nullptr && NumDatos > evaluador::BLOQUE;
}

// The error that a contender drawn next would bring, when it is known by
// now; NaN when it is not: never created, not yet evaluated, its job pending
// or faulting.
double TPoblacion::AjusteConocido(int32_t Indice) const
{
    const TIndividuo& ind = Individuos[Indice];
    if (ind.Creado && ind.Evaluado)
        return ind.Ajuste;
    const TAnticipado& anticipado = Anticipados[Indice];
    if (ind.Creado && anticipado.Estado() == TAnticipado::Suma)
        return anticipado.Ajuste;
    return std::numeric_limits<double>::quiet_NaN();
}

// After this cycle's mutation the next contenders are the generator's next
// two numbers, and their first lines were fetched at the start of the cycle:
// most often both errors are known, and so is which one will lose. Then only
// the loser's lines that the copy writes (as many pieces as the winner has)
// are fetched to be written, and the winner's to be read; otherwise both
// records whole, to be written. Fetching both whole a cycle ahead made
// searches with 2 threads 3-7% faster on a CPU with many lines in flight,
// and on one with fewer it made the copy's stalls the fetches' own; fetching
// the loser's lines alone lowered the serial share there from 20-21% to
// 18-19% (x*sin(y)+ln(1+x^2), population 2000, new individuals spread;
// medians of 8 and 10 alternating runs), and left the default as it was.
void TPoblacion::PrecargaPerdedorSiguiente(int32_t Perdedor) const
{
    const int32_t desde = MTIndice;
    if (!CopiaConAyudantes() || desde + 1 >= static_cast<int32_t>(MTEstado.size()))
        return;
    int32_t contendientes[2];
    double ajustes[2];
    for (int32_t k = 0; k < 2; ++k) {
        const int32_t i = ContendienteDeLaPalabra(desde + k);
        contendientes[k] = i;
        // This cycle's loser is about to get a job of its own.
        ajustes[k] = i == Perdedor ? std::numeric_limits<double>::quiet_NaN() : AjusteConocido(i);
    }
    if (std::isnan(ajustes[0]) || std::isnan(ajustes[1]) || contendientes[0] == contendientes[1]) {
        for (const int32_t i : contendientes)
            PrecargaParaEscribir(&Individuos[i], sizeof(TIndividuo));
        return;
    }
    const bool ganaPrimero = ajustes[0] < ajustes[1];
    const TIndividuo& ganador = Individuos[contendientes[ganaPrimero ? 0 : 1]];
    const TIndividuo& perdedor = Individuos[contendientes[ganaPrimero ? 1 : 0]];
    const size_t copiados = offsetof(TIndividuo, Piezas) + sizeof(TPieza) * (ganador.NumPiezas + 1);
    PrecargaParaEscribir(&perdedor, copiados);
    PrecargaParaEscribir(&perdedor.NumPiezas);
    Precarga(&ganador, copiados);
}

void TPoblacion::Torneo()
{
    // A store whose size was never set would draw `% 0`, or loop for ever
    // looking for a second contender.
    TARVELIO_AFIRMA(TamanoValido(TamPoblacion));
    if (RestoPoblacion.Divisor() != static_cast<uint32_t>(TamPoblacion))
        RestoPoblacion = TResto(TamPoblacion);
    const TDelGenerador azar;
    const auto [d, c] = SorteaContendientes(azar, RestoPoblacion);
    PrecargaContendientesSiguientes();
    AdelantaCicloSiguiente(d, c);

    TEspera espera;
    if (!Prepara(d, espera))
        return;
    const double a = Individuos[d].Ajuste;
    if (!Prepara(c, espera))
        return;
    const double b = Individuos[c].Ajuste;
    TorneosConPendiente += espera.Pendiente;
    TorneosConEspera += espera.EnCurso;

    // On a tie the second contender wins, unless the first is the recorded best.
    const bool ganaPrimero = a < b || (a == b && d == MejorIndividuo);
    const int32_t w = ganaPrimero ? d : c;
    const int32_t l = ganaPrimero ? c : d;
    TIndividuo& ganador = Individuos[w];
    TIndividuo& perdedor = Individuos[l];

    if (ganador.Ajuste < MejorAjuste) {
        MejorAjuste = ganador.Ajuste;
        MejorIndividuo = w;
    }

    TARVELIO_AFIRMA(!Pendiente(l));
    std::memcpy(&perdedor.Piezas[1], &ganador.Piezas[1], sizeof(TPieza) * ganador.NumPiezas);
    perdedor.NumPiezas = ganador.NumPiezas;

    const int32_t g = Sorteo(azar, RestoPorPiezas[perdedor.NumPiezas]) + 1;
    TPieza& p = perdedor.Piezas[g];
    p.Funcion = MTAleatorio() % 8;
    p.IndiceA = Sorteo(azar, RestoPorPiezas[g]);
    p.ConstanteA = Cociente(azar);
    p.Operador = MTAleatorio() % 4;
    p.IndiceB = Sorteo(azar, RestoPorPiezas[g]);
    p.ConstanteB = Cociente(azar);
    perdedor.Evaluado = false;
    PrecargaPerdedorSiguiente(l);
    if (ConAtajos())
        AnticipaPerdedor(l, ganador, g);
    AdelantaProximoCiclo();
}
