// Runs the search engine without a window, for measuring its speed and
// checking that a seed and a data file always give the same search.

#include "Cronometro.h"
#include "Errores.h"
#include "Poblacion.h"
#include "Texto.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <string_view>

namespace {

// Printed to stderr for any command line that LeeOpciones refuses, before exit status 2. Options
// in brackets may be left out, the other four may not. LeeOpciones compares its own literals, so
// an option added or renamed there has to be changed here by hand.
constexpr const char* Uso =
    "usage: tarvelio-bench --data FILE --pop N --seed S --cycles C [--seconds T] "
    "[--decimal ,|.] [--threads N] [--spread-from N] [--memory auto|on|off] [--cycle-cpu N] [--trace] [--scalar] "
    "[--lengths]\n";

// What the command line asked for. The defaults of Datos, Poblacion, Semilla and Ciclos never
// reach main, because LeeOpciones returns nothing unless all four were given; the other defaults
// stand for an option left out.
struct TOpciones {
    std::string Datos;
    int32_t Poblacion = 0;
    uint32_t Semilla = 0;
    int64_t Ciclos = 0;
    // Empty means no time limit, which differs from a limit of 0 seconds; a plain double could not
    // tell the two apart.
    std::optional<double> Segundos;
    char Separador = '.';
    // Threads in all; the default is every CPU the process may run on.
    int32_t Hilos = 0;
    // From how many threads on new individuals are spread over the helpers;
    // 0 keeps the store's own choice.
    int32_t RepartirDesde = 0;
    // The CPU that the cycle's thread moves to once its helpers run (they
    // start with the first jobs and keep the whole mask): for steadier
    // comparisons where CPUs differ in speed. -1: none.
    int32_t CpuDelCiclo = -1;
    bool Traza = false;
    bool PorPunto = false;
    bool Longitudes = false;
    TMemoriaTareas::TModo Memoria = TMemoriaTareas::TModo::Automatico;
};

// Reads the whole text as a number or fails. from_chars stops at the first character it can't use,
// so "12x" leaves fin short of the end and is refused, as are an empty text, a leading space or
// plus sign, and a value out of T's range. It ignores the locale: --seconds takes a full stop
// whatever --decimal says.
template <typename T>
bool LeeNumero(std::string_view texto, T& valor)
{
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return error == std::errc() && fin == texto.data() + texto.size();
}

// Goes through the arguments once, left to right, and gives up at the first unknown option,
// missing value or value out of range. When an option that takes a value is repeated, the last one
// wins.
std::optional<TOpciones> LeeOpciones(int argc, char** argv)
{
    TOpciones o;
    // Whether each required option was seen is kept apart from its value, since 0 is a valid seed
    // and a valid number of cycles and so can't mean "not given".
    bool hayDatos = false, hayPoblacion = false, haySemilla = false, hayCiclos = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opcion = argv[i];
        if (opcion == "--trace") {
            o.Traza = true;
            continue;
        }
        if (opcion == "--scalar") {
            o.PorPunto = true;
            continue;
        }
        if (opcion == "--lengths") {
            o.Longitudes = true;
            continue;
        }
        // The options without a value have been dealt with above, so whatever is left must be
        // followed by one. The next argument is taken as it stands, even if it starts with dashes:
        // "--data --trace" names a file called --trace.
        if (i + 1 >= argc)
            return std::nullopt;
        const std::string_view valor = argv[++i];
        if (opcion == "--data") {
            o.Datos = valor;
            hayDatos = true;
        } else if (opcion == "--pop") {
            // The size is checked only after the number was read in full, as && stops at the first
            // failure.
            hayPoblacion = LeeNumero(valor, o.Poblacion) && TPoblacion::TamanoValido(o.Poblacion);
            if (!hayPoblacion)
                return std::nullopt;
        } else if (opcion == "--seed") {
            if (!(haySemilla = LeeNumero(valor, o.Semilla)))
                return std::nullopt;
        } else if (opcion == "--cycles") {
            // && binds tighter than =, so hayCiclos takes the result of both tests: "-5" is read
            // as a number but still leaves it false.
            if (!(hayCiclos = LeeNumero(valor, o.Ciclos) && o.Ciclos >= 0))
                return std::nullopt;
        } else if (opcion == "--seconds") {
            double s;
            // s has no value until LeeNumero succeeds, and || keeps it from being read before
            // that. Written as !(s >= 0) the test also refuses "nan", which from_chars accepts and
            // s < 0 would let through.
            if (!LeeNumero(valor, s) || !(s >= 0))
                return std::nullopt;
            o.Segundos = s;
        } else if (opcion == "--threads") {
            if (!LeeNumero(valor, o.Hilos) || !TPoblacion::HilosValidos(o.Hilos))
                return std::nullopt;
        } else if (opcion == "--spread-from") {
            if (!LeeNumero(valor, o.RepartirDesde) || !TPoblacion::HilosValidos(o.RepartirDesde))
                return std::nullopt;
        } else if (opcion == "--cycle-cpu") {
            // CPU_SETSIZE is the number of CPUs a cpu_set_t can hold, so a greater number would
            // not fit the set in FijaCpu. Whether the machine has that CPU shows only when the
            // thread is moved.
            if (!LeeNumero(valor, o.CpuDelCiclo) || o.CpuDelCiclo < 0 || o.CpuDelCiclo >= CPU_SETSIZE)
                return std::nullopt;
        } else if (opcion == "--memory") {
            if (valor == "auto")
                o.Memoria = TMemoriaTareas::TModo::Automatico;
            else if (valor == "on")
                o.Memoria = TMemoriaTareas::TModo::Siempre;
            else if (valor == "off")
                o.Memoria = TMemoriaTareas::TModo::Nunca;
            else
                return std::nullopt;
        } else if (opcion == "--decimal") {
            // Comparing the whole value makes sure that it is one character long before valor[0]
            // is taken.
            if (valor != "," && valor != ".")
                return std::nullopt;
            o.Separador = valor[0];
        } else {
            return std::nullopt;
        }
    }
    if (!(hayDatos && hayPoblacion && haySemilla && hayCiclos))
        return std::nullopt;
    return o;
}

// Cycles after which the helpers of a search over a series run: they start
// with the first loser's job that is worth handing over.
constexpr int64_t CiclosAntesDeFijarCpu = 1000;

// Moves the calling thread, and it alone, to one CPU.
void FijaCpu(int32_t Cpu)
{
    cpu_set_t conjunto;
    CPU_ZERO(&conjunto);
    CPU_SET(Cpu, &conjunto);
    // The call returns its error number and does not set errno. A failure only costs steadiness,
    // so the run goes on with a warning.
    if (pthread_setaffinity_np(pthread_self(), sizeof conjunto, &conjunto) != 0)
        std::fprintf(stderr, "warning: the cycle's thread could not move to CPU %d\n", Cpu);
}

// What the window would have rendered: the best equation whenever the best
// individual changed, looked at after every 1000th cycle.
struct TLongitudes {
    // Index of the individual last rendered; -1, as in MejorIndividuo, is none.
    int32_t mostrado = -1;
    uint64_t mayorMostrada = 0;
    double mayorSegundos = 0;

    void Mira(TPoblacion& poblacion)
    {
        if (poblacion.MejorIndividuo == -1 || poblacion.MejorIndividuo == mostrado)
            return;
        mostrado = poblacion.MejorIndividuo;
        // Only the rendering is timed, with a clock that never goes back.
        const auto inicio = std::chrono::steady_clock::now();
        const size_t longitud = poblacion.TextoEcuacion(mostrado).size();
        const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        // The two maxima are kept apart: the longest text and the slowest rendering may belong to
        // different equations.
        mayorMostrada = std::max<uint64_t>(mayorMostrada, longitud);
        mayorSegundos = std::max(mayorSegundos, segundos);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<TOpciones> opciones = LeeOpciones(argc, argv);
    if (!opciones) {
        std::fputs(Uso, stderr);
        return 2;
    }
    // Set before the data file is loaded and before FloatToStr writes the error, so that one
    // separator holds for the whole run.
    plataforma::FijaSeparadorDecimal(opciones->Separador);

    auto poblacion = std::make_unique<TPoblacion>(opciones->Semilla);
    try {
        poblacion->CargaDatos(opciones->Datos);
    } catch (const plataforma::Excepcion& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    std::printf("points: %d\n", poblacion->NumDatos);
    poblacion->IniciaPoblacion(opciones->Poblacion);
    poblacion->PorPunto = opciones->PorPunto;
    poblacion->MideReparto = true;
    poblacion->FijaMemoria(opciones->Memoria);
    // Without --threads the search chooses its threads, up to every CPU.
    if (opciones->Hilos > 0)
        poblacion->FijaHilos(opciones->Hilos);
    if (opciones->RepartirDesde > 0)
        poblacion->RepartirDesdeHilos = opciones->RepartirDesde;

    // The loop below and the store look at the same flag, and the timer gets it by reference.
    // Without --seconds nothing in main clears it, and the run ends by its count of cycles.
    std::atomic<bool> continuar{true};
    poblacion->Continuar = &continuar;
    // Started once the data are loaded and the population set up, so neither counts in the speed
    // figures.
    const auto inicio = std::chrono::steady_clock::now();
    int64_t ciclos = 0;
    TLongitudes longitudes;
    {
        // Built in place, and only when a limit was given. The inner block ends its life before
        // the elapsed time is read.
        std::optional<TCronometro> cronometro;
        if (opciones->Segundos)
            cronometro.emplace(continuar, *opciones->Segundos);
        // Relaxed order is enough: the flag says only "stop", and the loop reads no other data on
        // the strength of it.
        while (ciclos < opciones->Ciclos && continuar.load(std::memory_order_relaxed)) {
            poblacion->Evoluciona();
            // A stop can cut a cycle short: only cycles known to be whole count.
            if (!continuar.load(std::memory_order_relaxed))
                break;
            ++ciclos;
            // Equality makes the move happen once, after cycle 1000; a shorter run never moves the
            // thread.
            if (ciclos == CiclosAntesDeFijarCpu && opciones->CpuDelCiclo >= 0)
                FijaCpu(opciones->CpuDelCiclo);
            // The rendering falls inside the measured time, so --lengths lowers the cycles per
            // second reported, as the printing of --trace does.
            if (opciones->Longitudes && ciclos % 1000 == 0)
                longitudes.Mira(*poblacion);
            // 17 significant digits identify a double exactly, so the traces of two runs differ as
            // soon as their best errors do, even in the last bit.
            if (opciones->Traza && ciclos % 1000 == 0)
                std::printf("%lld %d %.17g\n", static_cast<long long>(ciclos), poblacion->MejorIndividuo,
                            poblacion->MejorAjuste);
        }
    }
    // Time and evaluations are both taken before EsperaTrabajos, so that waiting for the helpers
    // at the end doesn't count as search time.
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    const uint64_t evaluaciones = poblacion->PiezasPorPuntoCalculadas();
    // From here on, reading every individual must not meet a helper's job.
    poblacion->EsperaTrabajos();

    std::printf("best: %d\n", poblacion->MejorIndividuo);
    std::printf("error: %s\n", plataforma::FloatToStr(poblacion->MejorAjuste).c_str());
    // -1 is no individual's index and must not reach TextoEcuacion.
    const std::string ecuacion =
        poblacion->MejorIndividuo == -1 ? "none" : poblacion->TextoEcuacion(poblacion->MejorIndividuo);
    std::printf("equation: %s\n", ecuacion.c_str());
    if (opciones->Longitudes) {
        // Individuals are numbered from 1 to TamPoblacion, both included, and those not created
        // are passed over.
        uint64_t mayor = 0;
        for (int32_t i = 1; i <= poblacion->TamPoblacion; ++i)
            if (poblacion->Individuos[i].Creado)
                mayor = std::max(mayor, poblacion->LongitudEcuacion(i));
        std::printf("equation_length: %zu\n", ecuacion.size());
        std::printf("longest_best_equation: %llu (rendered in %.6f s at most)\n",
                    static_cast<unsigned long long>(longitudes.mayorMostrada), longitudes.mayorSegundos);
        std::printf("longest_equation_in_population: %llu\n", static_cast<unsigned long long>(mayor));
    }
    // The search is the same whatever the threads; these lines, like the
    // speed figures, are not.
    // Adaptive: the counts used, each with the cycles run with it.
    if (const TAdaptaHilos* adaptacion = poblacion->Adaptacion()) {
        std::printf("threads: %d adaptive, %d at the end, %lld changes, noise %.1f%%; cycles with", poblacion->Hilos(),
                    poblacion->HilosEnUso(), static_cast<long long>(adaptacion->Cambios()), 100 * adaptacion->Ruido());
        const char* separador = " ";
        // The index is the number of threads, hence the start at 1; counts that no cycle ran with
        // are left out. NanosCon holds nanoseconds, printed as seconds.
        for (size_t n = 1; n < adaptacion->CiclosCon().size(); ++n)
            if (adaptacion->CiclosCon()[n] > 0) {
                std::printf("%s%zu: %lld in %.3f s", separador, n, static_cast<long long>(adaptacion->CiclosCon()[n]),
                            1e-9 * static_cast<double>(adaptacion->NanosCon()[n]));
                separador = ", ";
            }
        std::printf("\n");
    } else {
        std::printf("threads: %d\n", poblacion->Hilos());
    }
    // Percentage of the whole cycles, each taken as one tournament: 5 of 2000 gives 0.25. With no
    // cycle run it gives 0 instead of dividing by zero.
    const auto parte = [ciclos](uint64_t torneos) {
        return ciclos > 0 ? 100.0 * static_cast<double>(torneos) / static_cast<double>(ciclos) : 0.0;
    };
    std::printf("pending: %llu of %lld tournaments drew a contender whose evaluation was pending (%.3f%%)\n",
                static_cast<unsigned long long>(poblacion->TorneosConPendiente), static_cast<long long>(ciclos),
                parte(poblacion->TorneosConPendiente));
    // PlazoDeRelevo is in nanoseconds, so 1000 turns it into the microseconds printed.
    std::printf("waited: %llu of %lld tournaments waited for a helper to finish it (%.3f%%), %llu ran it "
                "themselves past %lld us\n",
                static_cast<unsigned long long>(poblacion->TorneosConEspera), static_cast<long long>(ciclos),
                parte(poblacion->TorneosConEspera), static_cast<unsigned long long>(poblacion->TorneosConRelevo),
                static_cast<long long>(poblacion->PlazoDeRelevo / 1000));
    std::printf("new: %llu new individuals evaluated, %llu worked out ahead, %llu in parts; %llu chains of programs "
                "ahead handed over a cycle early\n",
                static_cast<unsigned long long>(poblacion->EvaluacionesNuevas),
                static_cast<unsigned long long>(poblacion->EvaluacionesAdelantadas),
                static_cast<unsigned long long>(poblacion->EvaluacionesRepartidas),
                static_cast<unsigned long long>(poblacion->CadenasTempranas));
    const TMemoriaTareas& memoria = poblacion->MemoriaDeTareas();
    std::printf("memory: %llu of %llu lookups of a task's result hit\n",
                static_cast<unsigned long long>(memoria.Aciertos()),
                static_cast<unsigned long long>(memoria.Consultas()));
    const TPoblacion::TReparto reparto = poblacion->Reparto();
    // Serial and parallel work together are the base for the share of new individuals, which is
    // printed as 0 when no work was measured.
    const double total = static_cast<double>(reparto.Serie + reparto.Paralelo);
    std::printf("serial_share: %.1f%% of the work runs on the cycle thread alone (new individuals: %.1f%%)\n",
                100.0 * reparto.ParteSerie(), total > 0 ? 100.0 * static_cast<double>(reparto.Nuevos) / total : 0.0);
    std::printf("speedup_allowed:");
    for (const int32_t nucleos : {4, 8, 16, 64})
        std::printf(" %d cores %.2fx,", nucleos, reparto.AceleracionPosible(nucleos));
    // With unlimited cores only the serial part is left, so the bound is its inverse: a serial
    // share of 0.2 allows 5x at most.
    std::printf(" any number %.2fx\n", 1.0 / reparto.ParteSerie());
    // Whole cycles over the loop's time: 2500 in 0.5 s print 5000.0. A clock that saw no time pass
    // gives 0.
    std::printf("cycles_per_second: %.1f\n", segundos > 0 ? ciclos / segundos : 0.0);
    std::printf("piece_point_evals_per_second: %.1f\n", segundos > 0 ? evaluaciones / segundos : 0.0);
    return 0;
}
