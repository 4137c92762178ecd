// Runs many seeded searches, over every CPU, and writes one row per data file
// and seed for scripts to read; `merge` puts together the results of separate
// runs, such as the tasks of a cluster's array job.

#include "Comprobacion.h"
#include "Ejecucion.h"
#include "Fusion.h"
#include "Opciones.h"
#include "Poblacion.h"
#include "Procesadores.h"
#include "Semillas.h"
#include "Separador.h"
#include "Texto.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <string>

namespace {

// Turns the command line into one request and hands it on: the options fill a TPedido, partly
// directly and partly through local variables that are read, checked against each other and copied
// once parsing has succeeded. From there control takes one of three ways, and the value that comes
// back is the exit status: Fusiona for the merge subcommand, Comprueba for a dry check, Ejecuta
// for a run. Checks on a single option sit beside its declaration and run inside the parser; those
// that involve several options come after it, and both kinds end with status 2. The order after
// parsing matters, because the race's defaults are worked out from the jobs, threads and cycles
// already stored. The text below is the footer of the help.
constexpr const char* Pie = R"(Each search is the engine's seeded search, the same as the window's and
tarvelio-bench's: the same file, population, seed and cycles give the same best
equation and error, bit for bit, whatever runs beside it and with any number of
threads. Each runs in a process of its own. A budget in --seconds depends on
the machine's speed and load, so its results do not repeat; --cycles do.

Results: one row per file and seed, written whole and flushed as each search
ends, in CSV with a header line or JSON Lines with the same keys:
  file        the data file as given on the command line
  population  the population size
  seed        the seed
  cycles      the cycles run
  error       the best individual's sum of squared errors (%.17g)
  r2          1 - error / (sum of squares of z about its mean); empty (null)
              where z does not vary
  rmse        sqrt(error / points)
  equation    the equation as the window shows it, with the decimal separator
  expression  the same equation as C's <math.h> and Python's math module
              evaluate it: x, y, numbers with a full stop and 17 significant
              digits, + - * /, parentheses, sin cos tan atan fabs log sqrt;
              the engine's logarithm and square root of an absolute value are
              written log(fabs(...)) and sqrt(fabs(...)). Evaluated at every
              point it gives back the error, except in the last bits (the
              engine's sin, cos, tan, atan and log are SLEEF's, within 1 ulp)
              and where the engine's own rules differ from the C library's:
              sin and cos of a value of magnitude 2^63 or more are 0 in the
              engine. Empty for an equation of more than 200000 characters,
              whose equation column holds the window's message instead.
  refined_error  the error of the best individual with its constants refined
              by least squares (Levenberg-Marquardt, each literal that the
              program repeats one constant), evaluated by the engine: the
              search's own error where refining did not lower it
  refined_r2  R² of refined_error
  refined_equation  the refined equation as the window shows it
  refined_expression  the same as an expression
  simplified  the refined expression folded, cancelled and collected by
              computer algebra, abs of terms whose sign the data fix taken
              off, constants snapped to small fractions and multiples of pi
              (written 4.0*atan(1.0)) where the error stays within the data's
              noise; it may also use pow. Kept where it gives the refined
              values at every point within 1e-9 relative and has no more
              nodes; otherwise the refined expression
  latex       the simplified form in LaTeX
error, r2, rmse, equation, expression and the refined columns are empty
(null) when no individual had an error below 9999999999999 (the search's
first best); the refined columns also with --no-refine and in the rows of
an earlier tarvelio-cli, whose results files resume with their own columns.

With --front FILE, each file's hall of fame as well (CSV or JSON Lines: file,
size, error, r2, simplified, latex, expression, seed, cycles): the equations
that no other beats in both size (nodes of the simplified form) and error,
from every search's best-so-far equations and final population, refined and
simplified; rewritten whole as each search ends, and taken up with --resume.

A data file that does not load, or that holds no points, gets no rows: its
error names the line and what is wrong there, and the other files go on.

Without --out the rows go to standard output. An --out that exists is never
overwritten: with --resume the run skips the file-seed pairs already in it and
appends the rest (a last row left unfinished by a killed run is dropped first);
its rows must be of the same population, and of the same cycles where the
budget is --cycles alone. A results file saved by a spreadsheet, with CR LF
line ends, reads as well. A new --out is made with its first row: a run that
writes none (every file failed, or it was stopped early) leaves none behind.
Ctrl-C, SIGTERM or SIGHUP stop the running searches at once and keep every
finished row; the same command with --resume goes on. Ctrl-Z stops the run and
its searches, fg resumes them (the time stopped counts in a --seconds budget).
Progress is shown only when standard error is a terminal. At the end, for each
file: the best row (on a tie, the lowest seed), R² across its seeds, and the
seconds per search (median and longest, to size a cluster's time limit);
then every file or search that failed, with why.

--race runs a race of each file's seeds instead (successive halving): every
seed runs to --race-first cycles (default --cycles / 128); at each rung the
share --race-keep of the seeds that reached it, those of lowest error (on a
tie, the lower seed), goes on with cycles grown by 1/share (twice, by
default), and the rest stop; the last rung is --cycles. A rung keeps at least
--race-min seeds, by default as many as --jobs runs at once, so that the CPUs
run whole searches at one thread each to the end rather than a few seeds on
many threads, which gain far less; the table then depends on --jobs unless
--race-min is given. Give it about 8 seeds per CPU. A seed that goes on
continues its own search: every row is still the seeded search of its seed for
the cycles in its row, the same as tarvelio-bench --cycles gives; a row of
fewer cycles than --cycles is a seed that stopped at that rung. The race's
budget is cycles: --seconds is refused with it. A seed waiting for its rung to
be ranked is paused and takes no CPU, and --jobs counts the threads of the
running ones only; at most 4 x --jobs (8 at least) stay paused, about 25 MB
each: past that the worst of them is let go with its row, and run again from
its seed should it go on after all. With --part, a race deals out whole files
(file j of those given, loaded or not, belongs to share j mod N + 1), so that
each task of an array job races all the seeds of its files. On --resume the
rows of seeds that stopped are final, and the seeds that were still in the
race are run again from their start: what a resume costs is the cycles those
seeds had run. A race writes no --front.

Exit status:
  0      done
  1      a file or a search failed (the others went on), or the output could
         not be written
  2      bad arguments
  128+N  stopped by signal N

Examples:
  $ tarvelio-cli --seeds 1-64 --cycles 4000000 --out r.csv examples/*.trio
      64 searches of each file over every CPU, one row each in r.csv
  $ tarvelio-cli --seeds 1-64 --cycles 4000000 --out r.csv --resume examples/*.trio
      after a Ctrl-C: the searches that r.csv lacks
  $ tarvelio-cli --jobs 4 --seeds 1-8 --seconds 60 --out r.jsonl serie.trio
      on 4 CPUs of a shared machine, a minute per search, in JSON Lines
  $ tarvelio-cli --race --jobs 16 --seeds 1-128 --cycles 16000000 --out r.csv examples/seno.trio
      a race of 128 seeds on 16 CPUs: the better half going on at each rung,
      then the best 16 on to 16000000 cycles
  $ tarvelio-cli merge --out all.csv part-*.csv
      the parts of an array job, in one table sorted by file and seed)";

// "K/N" with 1 <= K <= N.
bool LeeParte(const std::string& texto, int32_t& parte, int32_t& partes)
{
    // Splits at the first slash. A second one ends up in the right half, where stoi stops at it
    // and the length test refuses the text: "1/2/3" gives n = 2 with one character used out of
    // three.
    const size_t barra = texto.find('/');
    if (barra == std::string::npos)
        return false;
    // std::stoi throws when it finds no digits ("/4", "2/") and when the number does not fit an
    // int. Both exceptions derive from std::exception, so the handler below turns them into a
    // plain false.
    try {
        size_t usados = 0;
        const int k = std::stoi(texto.substr(0, barra), &usados);
        // stoi stops quietly at the first character that is no digit, so the count of characters
        // used must reach the slash. "2x/8" reads 2 with one character used while the slash is at
        // 2, and is refused.
        if (usados != barra)
            return false;
        const std::string resto = texto.substr(barra + 1);
        const int n = std::stoi(resto, &usados);
        // stoi skips leading blanks and counts them as used, so the length test alone would let "
        // 1/4" through; the isspace test on the first character refuses it. texto[0] exists, since
        // a slash was found. "2/8" passes, "0/4" fails on k < 1 and "3/2" on k > n.
        if (usados != resto.size() || k < 1 || n < 1 || k > n || std::isspace(static_cast<unsigned char>(texto[0])))
            return false;
        // The two results are written only here, after every test has passed, so a caller's
        // variables keep their values when the answer is false.
        parte = k;
        partes = n;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Declares the options, parses, then checks combinations and completes the request before passing
// it on. The parser keeps references to the local variables and to the fields of pedido, and
// writes to them during app.parse; their values mean nothing final before that call.
int main(int argc, char** argv)
{
    // A standard stream that the caller closed would lend its number to the
    // results file, and the summary or the messages would go into the rows.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);

    // POSIX open returns the lowest free descriptor. As the loop above goes upwards from 0, each
    // one it opens gets exactly the number found closed, with the lower ones already taken.
    CLI::App app{"Runs seeded searches for an equation z = f(x, y) of each data file (*.trio), many at once.",
                 "tarvelio-cli"};
    app.footer(Pie);
    app.set_version_flag("--version", "tarvelio-cli (Tarvelio) " TARVELIO_VERSION);
    // Zero or one subcommand: with none the command line is a run, with merge it is a merge. That
    // is why the run's own obligations, such as having data files, are tested after the parse and
    // not declared as required here, where they would also apply to merge.
    app.require_subcommand(0, 1);

    // Options whose value can go straight into the request are bound to its fields. The strings
    // and hilos below hold what still has to be converted, or where "not given" must be told from
    // a value.
    TPedido pedido;
    std::string semillas = "1";
    std::string parte;
    std::string decimal;
    std::string formato;
    // 0 stands for "not given". It is copied to pedido.Hilos only when above 0, so that otherwise
    // the field stays unset and the number of threads is decided later.
    int32_t hilos = 0;
    // Must come before --jobs is declared: capture_default_str copies the value of that moment
    // into the help, and the same value stays in force when the option is absent.
    pedido.Trabajos = plataforma::ProcesadoresDisponibles();

    app.add_option("files", pedido.Archivos, "Data files (*.trio): one point per line, x;y;z")->type_name("FILE");
    app.add_option("--pop", pedido.Poblacion, "Population size")
        ->transform(EnteroEntre(2, MAXINDIVIDUOS))
        ->capture_default_str();
    // The list stays as text here and is only tried out; after the parse LeeSemillas reads it
    // again to fill the request. The default "1" goes through that second reading too, so without
    // the option a single seed, 1, is run.
    app.add_option("--seeds", semillas, "Seeds: numbers from 0 to 4294967295 and ranges, such as 1-64,100")
        ->check([](const std::string& lista) {
            // A CLI11 check accepts with an empty string and refuses with a message. The
            // exception's text is passed on as that message, so the user sees what LeeSemillas
            // objected to.
            try {
                LeeSemillas(lista);
                return std::string();
            } catch (const std::invalid_argument& e) {
                return std::string(e.what());
            }
        })
        ->type_name("LIST")
        ->capture_default_str();
    // Bound to no variable: the pointer is kept so that count() tells whether the option was given
    // and as<>() reads the value. An absent budget can thus stay unset in the request instead of
    // being some special number.
    auto* ciclos = app.add_option("--cycles", "Cycles per search (repeatable results)")
                       ->transform(EnteroEntre(1, std::numeric_limits<int64_t>::max()))
                       ->type_name("C");
    auto* segundos =
        app.add_option("--seconds", "Seconds per search, wall time (depends on speed: results do not repeat)")
            ->check([](const std::string& texto) {
                try {
                    size_t usados = 0;
                    // stod also reads "inf" and "nan", and stops at the first character it cannot
                    // use. Hence isfinite and the length test: "60s" gives 60 with two characters
                    // used out of three and is refused.
                    const double s = std::stod(texto, &usados);
                    if (usados == texto.size() && std::isfinite(s) && s > 0 && s <= 1e9)
                        return std::string();
                } catch (const std::exception&) {
                }
                // Reached both when a test fails and when stod throws, on text without a number or
                // on one out of range, so all bad values get the same message.
                return "seconds must be a number above 0, at most 1e9: " + texto;
            })
            ->type_name("T");
    app.add_option("--jobs", pedido.Trabajos,
                   "CPUs to use: the threads of the searches running at once add up to at most N, as make -j "
                   "counts jobs (default: the CPUs this process may use)")
        ->transform(EnteroEntre(1, 1024))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--threads", hilos,
                   "Threads per search, at most --jobs (default: --jobs shared among the searches running, 1 "
                   "while searches outnumber CPUs)")
        ->transform(EnteroEntre(1, TPoblacion::MAXHILOS))
        ->type_name("N");
    app.add_option("--decimal", decimal,
                   "Decimal separator of the data files and the equation (default: the locale's, as the "
                   "window)")
        ->check(CompruebaDecimal)
        ->type_name(",|.");
    app.add_option("--out", pedido.Salida, "Results file, .csv or .jsonl (default: CSV on standard output)")
        ->type_name("FILE");
    app.add_option("--format", formato, "Results format, where --out's extension does not say it")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->type_name("csv|jsonl");
    // Decides only the last step of main. Every check of the options before it is the same for a
    // dry check and for a run.
    bool comprobar = false;
    app.add_flag("--check", comprobar,
                 "Check the options, --out and every data file as a run would, print the searches it would run, "
                 "and run none (exit status 1 where any check fails)");
    app.add_flag("--resume", pedido.Reanudar, "Go on with --out: skip the file-seed pairs it has, append the rest");
    app.add_option("--front", pedido.Frente,
                   "Hall of fame, .csv or .jsonl: each file's equations that no other beats in both size and "
                   "error, refined and simplified, from every search's best-so-far and final population; "
                   "its table ends the summary")
        ->type_name("FILE");
    bool sinRefinar = false;
    app.add_flag("--no-refine", sinRefinar, "Leave the refined and simplified columns empty");
    app.add_option("--part", parte,
                   "Run only share K of N of the file-seed pairs (pair i of the files given, loaded or not, "
                   "belongs to share i mod N + 1; with --race, of the files), for the tasks of an array job")
        ->check([](const std::string& texto) {
            // Scratch variables, needed only for the call. The check judges the text, and the
            // numbers are read again into the request after the parse.
            int32_t k, n;
            return LeeParte(texto, k, n) ? std::string() : "'" + texto + "' is not K/N with 1 <= K <= N";
        })
        ->type_name("K/N");

    bool correr = false;
    auto* carrera = app.add_flag("--race", correr, "Race the seeds of each file: at each rung the better share goes on, the "
                                           "rest stop (see below); needs --cycles, refuses --seconds");
    // The race's settings are gathered apart and copied into pedido.Carrera only if --race was
    // given, so an unset pedido.Carrera means an ordinary run. needs(carrera) makes the parser
    // refuse any of these settings without --race.
    TCarrera opcionesDeCarrera;
    // The pointer is kept to learn later whether the user gave a value: the default depends on
    // --cycles, which is not known until everything has been parsed.
    auto* primeroDeCarrera =
        app.add_option("--race-first", opcionesDeCarrera.Primero,
                       "Cycles of a race's first rung (default: --cycles / 128, so that the rungs before the "
                       "fewest kept cost little beside the last)")
            ->check(CLI::Range(int64_t{1}, std::numeric_limits<int64_t>::max()))
            ->needs(carrera)
            ->type_name("C");
    app.add_option("--race-keep", opcionesDeCarrera.Parte,
                   "Share of a rung's seeds that goes on, above 0 and below 1; the cycles grow by its inverse")
        ->check([](const std::string& texto) {
            try {
                size_t usados = 0;
                // This local hides the outer parte, the text of --part. Comparing with both bounds
                // also refuses "nan", for which either comparison is false, and "inf". A share of
                // 0.25 lets a quarter of the seeds go on, and the cycles grow fourfold at each
                // rung.
                const double parte = std::stod(texto, &usados);
                if (usados == texto.size() && parte > 0 && parte < 1)
                    return std::string();
            } catch (const std::exception&) {
            }
            return "--race-keep takes a share above 0 and below 1: " + texto;
        })
        ->needs(carrera)
        ->type_name("SHARE")
        ->capture_default_str();
    // Kept, like primeroDeCarrera, to tell a given value from an absent one; the default is worked
    // out after the parse from the jobs and the threads.
    auto* minimoDeCarrera =
        app.add_option("--race-min", opcionesDeCarrera.Minimo,
                       "Fewest seeds a rung keeps (all, if fewer reach it), so that the CPUs run whole searches "
                       "to the end (default: the searches --jobs runs at once, --jobs / --threads)")
            ->check(CLI::Range(int64_t{1}, std::numeric_limits<int64_t>::max()))
            ->needs(carrera)
            ->type_name("M");

    // The subcommand has its own --out, --format and --front, bound to separate variables, so a
    // merge never touches the request of a run. Its required() options are demanded only when
    // merge is on the command line.
    auto* fusion = app.add_subcommand("merge", "Merge results files into one, sorted by file and seed");
    fusion->footer("Each file and seed comes out once. A search is deterministic in its cycles, so the same file\n"
                   "and seed with different rows is an error, as is a row that does not read or a last row\n"
                   "left unfinished; then nothing is written. The merged file appears whole or not at all.\n\n"
                   "Exit status: 0 merged; 1 an input is wrong or the output cannot be written; 2 bad arguments.");
    std::vector<std::string> entradas;
    std::string salidaFusion;
    std::string formatoFusion;
    fusion->add_option("--out", salidaFusion, "The merged file, .csv or .jsonl; it must not exist")
        ->required()
        ->type_name("FILE");
    fusion->add_option("--format", formatoFusion, "Its format, where the extension does not say it")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->type_name("csv|jsonl");
    std::string frenteFusion;
    fusion->add_option("--front", frenteFusion,
                       "The merged front, .csv or .jsonl, of the front files among the inputs; it must not exist")
        ->type_name("FILE");
    fusion->add_option("inputs", entradas, "Results files, CSV or JSON Lines, and with --front, front files")
        ->required()
        ->type_name("IN");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also leaves parse with an exception for --help and --version. exit prints the
        // right text and returns 0 for those; its various error codes are all brought down to 2,
        // the status the help promises for bad arguments.
        const int codigo = app.exit(e);
        return codigo == 0 ? 0 : 2;
    }
    // Prints the message and returns the exit status, so that a failed check can be written as a
    // single return from main.
    const auto usoMalo = [](const std::string& mensaje) {
        std::fprintf(stderr, "%s\nRun with --help for more information.\n", mensaje.c_str());
        return 2;
    };
    const auto formatoPedido = [](const std::string& nombre) -> std::optional<TFormato> {
        if (nombre.empty())
            return std::nullopt;
        // Whatever is not "csv" counts as JSON Lines. This relies on the IsMember check of both
        // --format options, which lets only the two names through; a third format would have to be
        // added here as well.
        return nombre == "csv" ? TFormato::Csv : TFormato::JsonLines;
    };
    // Returns 0 to go on or the exit status 2. With r.txt a --format is needed, as the name does
    // not settle it; r.csv with --format jsonl is refused as a contradiction; r.csv with --format
    // csv, or with none, passes. An empty output name needs no format.
    const auto formatoValido = [&](const std::string& salida, const std::string& nombre) {
        const auto porNombre = FormatoDeNombre(salida);
        if (!salida.empty() && !porNombre && nombre.empty())
            return usoMalo("--out takes a .csv or .jsonl file, or give --format: " + salida);
        if (porNombre && !nombre.empty() && *porNombre != formatoPedido(nombre))
            return usoMalo("--format " + nombre + " does not match the extension of " + salida);
        return 0;
    };

    // Handled before the checks of a run, which would otherwise refuse a merge for lacking data
    // files and a budget.
    if (fusion->parsed()) {
        // Whatever stands before `merge` belongs to a run: it would be
        // ignored, and the user would think it had been taken.
        for (const CLI::Option* opcion : app.get_options())
            if (opcion->count() > 0 && opcion->get_name() != "--help")
                return usoMalo("merge takes only --out, --format, --front and results files, not " +
                               (opcion->get_name() == "files" ? "data files: " + pedido.Archivos.front()
                                                              : opcion->get_name()));
        // The declaration inside the if keeps the status for the return; any value other than 0
        // ends main.
        if (const int codigo = formatoValido(salidaFusion, formatoFusion))
            return codigo;
        // The front has no format option of its own, so its extension has to settle the format.
        if (!frenteFusion.empty() && (!FormatoDeNombre(frenteFusion) || frenteFusion == salidaFusion))
            return usoMalo("--front takes a .csv or .jsonl file other than --out: " + frenteFusion);
        return Fusiona(entradas, salidaFusion, formatoPedido(formatoFusion), frenteFusion);
    }

    if (pedido.Archivos.empty())
        return usoMalo("give one or more data files");
    // Either budget is enough, and both may be given together in an ordinary run. Past this point
    // at least one of them is present.
    if (ciclos->count() == 0 && segundos->count() == 0)
        return usoMalo("give a budget per search: --cycles, --seconds or both");
    // A race that gets through this block has --cycles and no --seconds. The default of the first
    // rung further down relies on it when it dereferences pedido.Ciclos.
    if (carrera->count() > 0) {
        if (segundos->count() > 0)
            return usoMalo("--race takes its budget in cycles: give --cycles, not --seconds");
        if (ciclos->count() == 0)
            return usoMalo("--race needs --cycles, the cycles of its last rung");
        // Its seeds stop at their rungs, paused in between: no front is gathered.
        if (!pedido.Frente.empty())
            return usoMalo("--race writes no --front: leave one of them out");
        pedido.Carrera = opcionesDeCarrera;
    }
    // Set only when given, as with the seconds below, so the request can tell which budget
    // applies.
    if (ciclos->count() > 0)
        pedido.Ciclos = ciclos->as<int64_t>();
    if (segundos->count() > 0)
        pedido.Segundos = segundos->as<double>();
    if (pedido.Reanudar && pedido.Salida.empty())
        return usoMalo("--resume goes on with a results file: give it with --out");
    if (const int codigo = formatoValido(pedido.Salida, formato))
        return codigo;
    // Stays unset without --format, and then the format is left to the extension or, on standard
    // output, to the default CSV.
    pedido.Formato = formatoPedido(formato);
    pedido.Semillas = LeeSemillas(semillas);
    // The result needs no test, because the option's check has already accepted this same text.
    // Without --part the request keeps its initial share.
    if (!parte.empty())
        LeeParte(parte, pedido.Parte, pedido.Partes);
    if (hilos > 0)
        pedido.Hilos = hilos;
    // One search on many threads gains far less than as many seeds: by
    // default a rung keeps at least the seeds that fill the CPUs one thread each.
    if (pedido.Carrera && minimoDeCarrera->count() == 0)
        pedido.Carrera->Minimo = pedido.Trabajos / std::clamp(pedido.Hilos.value_or(1), 1, pedido.Trabajos);
    // The division drops the remainder, and below 128 cycles it would give a first rung of 0; the
    // max raises that to 1. For --cycles 16000000 the first rung is 125000, and with the cycles
    // doubling it takes seven steps to reach the last.
    if (pedido.Carrera && primeroDeCarrera->count() == 0)
        pedido.Carrera->Primero = std::max<int64_t>(1, *pedido.Ciclos / 128);
    pedido.Refinar = !sinRefinar;
    if (!pedido.Frente.empty() && !FormatoDeNombre(pedido.Frente))
        return usoMalo("--front takes a .csv or .jsonl file: " + pedido.Frente);
    // Each file has its own columns and its own way of being written: results are appended row by
    // row, while the front is rewritten whole, which would wipe the rows if both had one name.
    if (!pedido.Frente.empty() && pedido.Frente == pedido.Salida)
        return usoMalo("--front and --out must be different files");
    // Set before either call below, since the separator governs both how the data files are read
    // and how equations are shown. Without --decimal the system's is taken; otherwise only the
    // first character of the option's text counts.
    plataforma::FijaSeparadorDecimal(decimal.empty() ? SeparadorDelSistema() : decimal[0]);
    // Both take the same finished request, and what they return becomes the exit status.
    return comprobar ? Comprueba(pedido) : Ejecuta(pedido);
}
