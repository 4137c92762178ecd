#pragma once

#include "AdaptaHilos.h"
#include "Ayudantes.h"
#include "Evaluador.h"
#include "Individuo.h"
#include "MemoriaTareas.h"
#include "Mersenne.h"
#include "Resto.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The population store: individuals, data series, scratch slots and the
// record of the best individual of one search. One fixed-size object per data
// file, on the heap; the search itself allocates nothing. Individuals and data
// points count from 1 (index 0 unused), slots from 0.
//
// Not thread-safe: the window and the search worker hand it over, never share
// it. Its operations run in one thread at a time; the helper threads of a
// search (FijaHilos) are the store's own and touch nothing but the losers
// whose evaluation they work out ahead, each with scratch of its own.
class TPoblacion {
public:
    // A new, empty store; reseeds the process's generator from the clock.
    TPoblacion();
    // The same with an explicit seed for the generator, for repeatable runs.
    explicit TPoblacion(uint32_t Semilla);
    // Ends the helper threads first.
    ~TPoblacion();
    TPoblacion(const TPoblacion&) = delete;
    TPoblacion& operator=(const TPoblacion&) = delete;

    // The population sizes a search runs with: 2..MAXINDIVIDUOS.
    static bool TamanoValido(int32_t Tamano) { return Tamano >= 2 && Tamano <= MAXINDIVIDUOS; }
    // What the user is told of any other size.
    static std::string MensajeDeTamano();
    // Any other Tamano raises MensajeDeTamano() and changes nothing.
    void IniciaPoblacion(int32_t Tamano);
    // Reads a data series file; raises the platform's errors, or a limit error
    // past MAXDATOS lines, keeping the points read before.
    void CargaDatos(const std::string& Archivo);
    static double ExtraeCampo(std::string_view Linea, char Separador, int32_t Numero);

    void CreaIndividuo(int32_t Indice);
    // The value at one point; 0 with ErrorMatematico set on a fault.
    double CalculaValor(int32_t Indice, double X, double Y);
    // Sum of squared errors over the data series; -1 with ErrorMatematico set on a fault.
    double EvaluaIndividuo(int32_t Indice);
    // One tournament, with the copy and mutation of its loser.
    void Evoluciona();
    std::string TextoEcuacion(int32_t Indice);
    // The length of the whole text of that equation, also where TextoEcuacion
    // gives only a message because the text would be too long.
    uint64_t LongitudEcuacion(int32_t Indice) const;
    // The same equation as a plain expression in x and y that C's <math.h>
    // and Python's math module evaluate as written: full stops, constants of
    // 17 significant digits, sin cos tan atan fabs log sqrt, the logarithm
    // and the root of an absolute value written out. Empty where
    // TextoEcuacion gives only a message.
    std::string ExpresionInfija(int32_t Indice) const;

    // A program that need not be in the population, such as an individual's
    // pieces with other constants: its sum of squared errors over the data
    // series, as EvaluaIndividuo gives it for an individual of those pieces
    // (-1 on a fault), and its two texts. Changes no individual, no record
    // and no fault flag. Not while a helper's job is pending (EsperaTrabajos).
    double EvaluaPrograma(const TIndividuo& Programa);
    static std::string TextoDePrograma(const TIndividuo& Programa);
    static std::string ExpresionDePrograma(const TIndividuo& Programa);

    // Threads that run the search, the calling one included, from the next
    // cycle on; 1..MAXHILOS, otherwise it raises and changes nothing. With
    // more than 1, each tournament's loser is evaluated by helper threads
    // while the cycles go on, and a cycle that draws it before its result is
    // in waits for it: every draw, tie, error and best record stays the one
    // that 1 thread gives. Helpers start with the first cycle that has work
    // for them; a change of count ends the old ones first. Fixed: the search
    // uses that many, and no other.
    void FijaHilos(int32_t Hilos);
    // Threads chosen by the search itself, from 1 to Maximo (as FijaHilos
    // takes, or it raises and changes nothing), from what each count gives:
    // more while they run more cycles per second, fewer while fewer run as
    // many, or when other programs take the CPUs (TAdaptaHilos). Only who
    // computes changes, never what: every count gives the same search. The
    // Maximo - 1 helpers start with the first job for them; those not
    // needed sleep. Default: up to the CPUs that the process may run on.
    void AdaptaHilos(int32_t Maximo);
    static bool HilosValidos(int32_t Hilos) { return Hilos >= 1 && Hilos <= MAXHILOS; }
    // The threads the search may use: the count fixed, or the adaptation's
    // maximum; and those it uses now, the same where fixed.
    int32_t Hilos() const { return HilosFijados; }
    int32_t HilosEnUso() const { return HilosActivos; }
    bool HilosAdaptables() const { return Adaptador.has_value(); }
    // What the adaptation chose so far; null where the count is fixed.
    const TAdaptaHilos* Adaptacion() const { return Adaptador ? &*Adaptador : nullptr; }
    // Where it is set, it decides the count instead of the measurements,
    // from the count in use, every CiclosPorMirada cycles of an adaptive
    // search: for tests that change it in ways no machine would.
    std::function<int32_t(int32_t EnUso)> DecideHilos;
    static constexpr int32_t CiclosPorMirada = 64;
    // Helpers asleep now, and the times they woke, all together: while no
    // search runs, every helper sleeps and none wakes.
    int32_t AyudantesDormidos() const { return Ayudantes ? Ayudantes->Dormidos() : 0; }
    int32_t AyudantesArrancados() const { return Ayudantes ? Ayudantes->Cuantos() : 0; }
    uint64_t DespertaresDeAyudantes() const { return Ayudantes ? Ayudantes->Despertares() : 0; }
    // Takes the ranges of x and y that the evaluation bounds its pieces with
    // from the data series, and forgets the task results kept over the old
    // one. CargaDatos and IniciaPoblacion do it; data written by hand need it
    // before the next evaluation.
    void ActualizaRangos();
    // Waits until no evaluation is pending in a helper: from then until the
    // next cycle, no other thread reads the store. Individuals or data
    // written by hand between cycles need this first.
    void EsperaTrabajos();
    // The kernel task for some pieces of an individual over this store's data
    // series, with the scratch and work counter of the thread that will run it.
    evaluador::TTarea Tarea(const TIndividuo& Individuo, uint32_t Piezas, bool Sumar,
                            evaluador::TColumnas* Columnas, uint64_t* Contador) const;

    TIndividuo Individuos[MAXINDIVIDUOS + 1] = {};
    double Valores[MAXVALORES + 1] = {};
    std::string Textos[MAXVALORES + 1];
    bool ErrorMatematico = false;
    // On a cache line of its own: helper threads read the series in every
    // job, while the cycle writes the fault flag before it in every tournament.
    alignas(64) double DatoX[MAXDATOS + 1] = {};
    double DatoY[MAXDATOS + 1] = {};
    double DatoZ[MAXDATOS + 1] = {};
    int32_t NumDatos = 0;
    int32_t TamPoblacion = 0;
    int32_t MejorIndividuo = -1;
    double MejorAjuste = 9999999999999.0;

    // Stop request: while it points to a flag, a cycle whose contenders keep
    // faulting gives up as soon as the flag is false, before its tournament,
    // leaving the store consistent. Owned by whoever runs the search.
    const std::atomic<bool>* Continuar = nullptr;

    // Pieces computed times points, over the life of the store, by every
    // thread: the measure of the evaluator's work. Jobs still pending add
    // theirs when they end.
    uint64_t PiezasPorPuntoCalculadas() const;
    // Tournaments in which a contender's evaluation was still pending when it
    // was drawn; the cycle then ran it itself, unless a helper had begun it:
    // then it waited for that helper (TorneosConEspera).
    uint64_t TorneosConPendiente = 0;
    uint64_t TorneosConEspera = 0;
    // Of those, the waits that the cycle ended by running the job itself:
    // its helper held it past PlazoDeRelevo (other programs on its CPU).
    uint64_t TorneosConRelevo = 0;
    // How long, in nanoseconds, the cycle waits for a job that a helper runs
    // on its copy before it runs the job itself, the helper's result then
    // dropped. Either way the result has the same bits; 0 takes over at
    // once, for tests.
    int64_t PlazoDeRelevo = PlazoDeRelevoPorOmision;
    static constexpr int64_t PlazoDeRelevoPorOmision = 50'000;
    // New individuals evaluated in parts that helpers may compute.
    uint64_t EvaluacionesRepartidas = 0;
    // New individuals whose result a helper had worked out ahead.
    uint64_t EvaluacionesAdelantadas = 0;
    // New individuals evaluated, all of them: the share of those worked out
    // ahead or in parts is what spreading them spared the cycle's thread.
    uint64_t EvaluacionesNuevas = 0;
    // Chains of programs ahead handed over before the end of the cycle
    // before the one that created them (a cycle that creates nothing
    // foresees the next one's draws), and kept for it.
    uint64_t CadenasTempranas = 0;

    // Where the search's time goes, measured in one cycle of 16 (and in the
    // jobs of those cycles) while MideReparto is set: the
    // work that only the cycle's thread can do (draws, comparisons, copies,
    // mutations, hand-overs, new individuals), and the jobs that any thread
    // can run. Time spent waiting for a helper is neither. In ticks (Tics.h).
    struct TReparto {
        uint64_t Serie = 0;
        uint64_t Paralelo = 0;
        // Of Serie: the evaluation of new individuals.
        uint64_t Nuevos = 0;
        // The serial share of a cycle's work.
        double ParteSerie() const;
        // The speed-up over one thread that the serial share allows on
        // `Nucleos` cores, were every job spread evenly over them.
        double AceleracionPosible(int32_t Nucleos) const;
    };
    bool MideReparto = false;
    TReparto Reparto() const;

    // The memory of task results, which spares the evaluation of a loser
    // whose changed pieces were computed before over the same series; by
    // default it switches itself on and off by what it saves.
    void FijaMemoria(TMemoriaTareas::TModo Modo) { Memoria.FijaModo(Modo); }
    const TMemoriaTareas& MemoriaDeTareas() const { return Memoria; }

    // From this many threads on, new individuals are spread over the
    // helpers: evaluated in parts, and the programs that the next creations
    // would draw evaluated ahead. With fewer, the helpers have too little
    // time to spare (on 2 cores either way slowed the search down).
    // tarvelio-bench lowers it to measure that way's serial share on fewer
    // cores.
    int32_t RepartirDesdeHilos = 4;

    // Evaluates point by point, as written, without vector kernels or
    // shortcuts: the reference that the fast path must match bit for bit.
    bool PorPunto = false;

    static constexpr int32_t MAXHILOS = 1024;

private:
    // The vector kernel for this CPU; null where evaluation goes point by point.
    static const evaluador::TNucleo NucleoVectorial;

    double EvaluaPorBloques(int32_t Indice);
    evaluador::TTarea Nueva(evaluador::TTarea Tarea) const;
    double TerminaEvaluacion(int32_t Indice, double Suma);
    double EvaluaContendiente(int32_t Indice);
    double EvaluaNuevo(int32_t Indice);
    double SumaTramos(int32_t Cuantos);
    void CobraTramo(int32_t k);
    void EsperaTramo(int32_t Tramo);
    void EsperaUrgente(TAnticipado& Trabajo, TAyudantes::TEnLaEspera Corre);
    void DescartaTramos(int32_t Desde, int32_t Cuantos);
    bool ArrancaAyudantes();
    bool TomaSiguiente(int32_t Indice, double& Ajuste);
    void AdelantaSiguientes(const TMTAdelanto& Desde);
    static void SorteaSiguiente(void* Siguiente);
    bool TomaSorteado(TIndividuo& Ind);
    void AdelantaProximoCiclo();
    void AdelantaCicloSiguiente(int32_t Primero, int32_t Segundo);
    bool NecesitaPrograma(int32_t Indice) const;
    int32_t SiguienteLibre();
    void OlvidaSiguientes();
    void Torneo();
    int32_t ContendienteDeLaPalabra(int32_t Palabra) const;
    void PrecargaContendientesSiguientes() const;
    bool CopiaConAyudantes() const;
    double AjusteConocido(int32_t Indice) const;
    void PrecargaPerdedorSiguiente(int32_t Perdedor) const;
    void AnticipaPerdedor(int32_t Perdedor, const TIndividuo& Ganador, int32_t Mutada);
    // What a tournament met of its contenders' pending evaluations.
    struct TEspera {
        bool Pendiente = false;
        bool EnCurso = false;
    };

    void Encarga(TAnticipado& Destino, const TTrabajo& Trabajo, bool EnLinea);
    void EjecutaAqui(TAnticipado& Destino, const TTrabajo& Orden);
    bool EsperaResultado(int32_t Indice, TEspera& Espera);
    bool Pendiente(int32_t Indice) const;
    void OlvidaAnticipados();
    bool Prepara(int32_t Indice, TEspera& Espera);
    bool DebeDetenerse() const;
    bool ConAtajos() const;
    // Whether new individuals are spread over the helpers (RepartirDesdeHilos).
    // Every cycle asks: the thread count first, which on fewer cores is all
    // it looks at.
    bool Reparte() const { return HilosActivos >= RepartirDesdeHilos && ConAtajos(); }
    void MiraHilos();
    void UsaHilos(int32_t Hilos);
    void TerminaAyudantes();

    // The generator's words that a tournament's mutation draws: the piece, its
    // function, its operator, two operand slots and two constants of two words.
    static constexpr int32_t PalabrasDeMutacion = 9;

    // For the draws of the contenders, by the population size.
    TResto RestoPoblacion;
    // Those of DatoX and DatoY over the points: every task points here.
    alignas(64) cotas::TRangos Rangos;
    // The block of the series where a task is likeliest to fault, which
    // every task computes first (evaluador::BloqueArriesgado).
    int32_t BloqueArriesgado = 0;
    // The points where a new program is computed first (evaluador::TSonda);
    // none on a series of one block, where they would be a larger share of
    // every evaluation that does not fault.
    evaluador::TSonda Sonda;
    // Scratch and work counter of the thread that runs the operations: the
    // search's own, or the main thread's in a progress step while the search
    // waits for it. Helpers never use them.
    evaluador::TColumnas Columnas;
    uint64_t PiezasPorPuntoPropias = 0;
    // The cycle thread's ticks in the cycles measured: in cycles, waiting
    // for or running pending jobs, running jobs the helpers could not take,
    // and evaluating new individuals; and the ticks of the jobs handed over
    // in those cycles whose results were collected, wherever they ran.
    int32_t CiclosSinMedir = 0;
    bool MidiendoCiclo = false;
    uint64_t TicsCiclos = 0;
    uint64_t TicsEspera = 0;
    uint64_t TicsTrabajosPropios = 0;
    uint64_t TicsNuevos = 0;
    uint64_t TicsCobrados = 0;
    // What the next evaluation of each individual will give, when known
    // ahead. Valid only while individuals and data change through the
    // operations above: writing their fields by hand between cycles needs
    // EsperaTrabajos and then a fresh IniciaPoblacion or CreaIndividuo of the
    // individuals touched.
    TAnticipado Anticipados[MAXINDIVIDUOS + 1];
    TMemoriaTareas Memoria;
    // Where each loser's result, once collected, is to be kept in Memoria:
    // the cycle's own, apart from what helpers read.
    TMemoriaTareas::TReserva ReservasDeMemoria[MAXINDIVIDUOS + 1];

    // Jobs of fewer pieces x points than this run in the cycle's thread:
    // handing them over (the cache lines of the queue and of the result
    // crossing between cores) costs the cycle more than computing them.
    // Since the memory of results spares the repeated jobs, those left on
    // 100 points are so short that 1000 ran a search there 10% faster than
    // 200 did, and 3000 no faster; one piece over 1000 points is still
    // handed over (3000 made such a search 7% slower).
    static constexpr int64_t PiezasPorPuntoParaEncargar = 1000;
    // A new individual of at least this many pieces x points, over more than
    // one block of points, is evaluated in parts (tramos), one block each,
    // that helpers may compute while the cycle sums their squared errors in
    // point order; with at least RepartirDesdeHilos threads in all.
    static constexpr int64_t PiezasPorPuntoParaRepartir = 3000;
    static constexpr int32_t MAXTRAMOS = (MAXDATOS + evaluador::BLOQUE - 1) / evaluador::BLOQUE;
    TAnticipado Tramos[MAXTRAMOS];
    bool TramoEncargado[MAXTRAMOS] = {};
    alignas(64) double Cuadrados[MAXDATOS] = {};
    // The new programs that the next creations would draw, one after the
    // other, should each fault: evaluated ahead by helpers, in the order of
    // Cadena (PoblacionSiguientes.cpp). A record is taken while in the chain
    // or being collected, and while its job runs, even once dropped.
    struct TSiguiente {
        TIndividuo Programa;
        TAnticipado Resultado;
        // Where the generator stood at the head of the chain: the words of
        // a copy (Copias), at Indice; how many programs come before this
        // one: the job draws them all; and the hand-over's number. Written
        // by the cycle's thread, on a line apart from what the job writes.
        alignas(64) const std::array<uint32_t, 624>* Inicio = nullptr;
        int32_t Indice = 0;
        int32_t Saltar = 0;
        uint64_t Vez = 0;
        // Set by the job once its program is drawn (Sorteado: the Vez of its
        // hand-over, so that nobody writes it back) from the words
        // Base[Desde, Hasta), left as they were, or, when Regenero, from
        // Base[Desde, 624) and on to Hasta in the state regenerated from it.
        // Base is the chain's copy, or Estado when the programs before this
        // one went past its end.
        alignas(64) std::atomic<uint64_t> Sorteado{0};
        const std::array<uint32_t, 624>* Base = nullptr;
        int32_t Desde = 0;
        int32_t Hasta = 0;
        bool Regenero = false;
        std::array<uint32_t, 624> Estado;
    };
    static constexpr int32_t MAXSIGUIENTES = 4;
    TSiguiente Siguientes[2 * MAXSIGUIENTES + 1];
    // Whose each record is, kept by the cycle's thread apart from the lines
    // that helpers write: free, in the chain (or being collected), or
    // dropped while a helper may still run its job.
    enum : uint8_t { Libre, EnCadena, Soltado };
    uint8_t Tenencia[2 * MAXSIGUIENTES + 1] = {};
    // The copy each record's job reads, and the hand-overs so far.
    int32_t CopiaDeSiguiente[2 * MAXSIGUIENTES + 1] = {};
    uint64_t VecesSiguientes = 0;
    bool Suelto(int32_t k);
    // The generator's state as the chain's jobs read it: one copy for all the
    // programs drawn ahead from it, while the generator does not regenerate,
    // rather than one per program (whose 2.5 KB the cycle's thread wrote and
    // a helper fetched for every program ahead). A copy is rewritten only
    // once no record that reads it is taken: one more than the records and the copy kept.
    struct TCopiaEstado {
        std::array<uint32_t, 624> Palabras;
        uint64_t Generacion = 0;
    };
    static constexpr int32_t NUMCOPIAS = 2 * MAXSIGUIENTES + 3;
    TCopiaEstado Copias[NUMCOPIAS];
    // The copy of the generator's state at Copias[CopiaVigente].Generacion;
    // -1 if none.
    int32_t CopiaVigente = -1;
    int32_t CopiaDe(const TMTAdelanto& Desde);
    int32_t Cadena[MAXSIGUIENTES] = {};
    int32_t LargoCadena = 0;
    // Where the generator will stand when the next cycle draws its
    // contenders, for a chain made before this cycle's end for that cycle's
    // creations (AdelantaCicloSiguiente): its generation and index; Indice -1
    // with no such chain.
    struct TInicioCadena {
        uint64_t Generacion = 0;
        int32_t Indice = -1;
    };
    TInicioCadena CadenaDelSiguiente;
    int32_t HilosFijados;
    int32_t HilosActivos;
    std::optional<TAdaptaHilos> Adaptador;
    int32_t CiclosSinMirar = 0;
    int64_t CiclosMirados = 0;
    // Last member: destroyed first, so that no helper outlives what it reads.
    std::unique_ptr<TAyudantes> Ayudantes;
};
