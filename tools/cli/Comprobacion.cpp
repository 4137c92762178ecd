/*
 * Turns a request into a printed plan, or into an error code, without starting a search. Comprueba
 * first settles the names and the data files, then has SalidaValida and FrenteValido look at the
 * two output paths; SalidaValida also hands back the rows of an earlier run. Those rows, keyed by
 * file and seed, are taken from the pairs of this share, and the count left over scales the budget
 * totals. The plan grows in one string written at the end, so it is printed only once the checks
 * have passed.
 */
#include "Comprobacion.h"

#include "EntradaSalida.h"
#include "Fila.h"
#include "Frente.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using TClave = std::pair<std::string, uint32_t>;

std::string Cuenta(size_t n, const char* singular, const char* plural)
{
    return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

// a × b in full, or to four digits where it does not fit in 64 bits.
std::string Producto(uint64_t a, uint64_t b)
{
    uint64_t producto;
    // The builtin returns true on overflow, when `producto` holds a wrapped value that must not be
    // printed.
    if (!__builtin_mul_overflow(a, b, &producto))
        return std::to_string(producto);
    char texto[32];
    // Widened before multiplying, so the product cannot wrap: 2^32 × 2^32 gives 1.845e+19.
    std::snprintf(texto, sizeof texto, "%.4Lg", static_cast<long double>(a) * static_cast<long double>(b));
    return texto;
}

// The rows that --out holds, as a resumed run would read them; false, having
// said why, where the run would refuse it.
bool LeePrevias(const TPedido& pedido, std::vector<TFila>& filas)
{
    const std::string& nombre = pedido.Salida;
    try {
        const std::optional<std::string> contenido = LeeArchivoRegular(nombre);
        if (!contenido) {
            // SalidaValida comes here after stat has found the file, so this covers one that
            // vanished in between: a resumed run then has no earlier rows.
            if (pedido.Reanudar)
                return true;
            throw TErrorDeResultados("cannot read " + nombre + ": " + std::strerror(ENOENT));
        }
        filas = LeeResultados(*contenido, FormatoDeSalida(pedido), nombre).Filas;
        return true;
    } catch (const TErrorDeResultados& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return false;
    }
}

// Whether --out can be taken as the run would take it.
bool SalidaValida(const TPedido& pedido, std::vector<TFila>& previas)
{
    if (pedido.Salida.empty())
        return true;
    struct stat datos;
    if (stat(pedido.Salida.c_str(), &datos) == 0) {
        if (!pedido.Reanudar) {
            std::fprintf(stderr, "error: %s already exists: add --resume to go on with the searches it lacks, or "
                                 "give another --out\n", pedido.Salida.c_str());
            return false;
        }
        return LeePrevias(pedido, previas);
    }
    // A file that is not there yet: its folder must take it.
    const size_t barra = pedido.Salida.rfind('/');
    // The slash is kept, so that "/a.csv" gives "/" and not an empty path; "a.csv" alone gives
    // ".".
    const std::string carpeta = barra == std::string::npos ? "." : pedido.Salida.substr(0, barra + 1);
    // Creating a file in a folder takes both write and search permission on it.
    if (access(carpeta.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", pedido.Salida.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Whether --front can be taken as the run would take it: a front that is
// there only with --resume, and one that reads; otherwise a folder that
// takes it.
bool FrenteValido(const TPedido& pedido)
{
    const std::string& nombre = pedido.Frente;
    if (nombre.empty())
        return true;
    try {
        const std::optional<std::string> contenido = LeeArchivoRegular(nombre);
        if (!contenido) {
            const size_t barra = nombre.rfind('/');
            const std::string carpeta = barra == std::string::npos ? "." : nombre.substr(0, barra + 1);
            if (access(carpeta.c_str(), W_OK | X_OK) != 0)
                throw TErrorDeResultados("cannot write " + nombre + ": " + std::strerror(errno));
            return true;
        }
        if (!pedido.Reanudar)
            throw TErrorDeResultados(nombre + " already exists: add --resume to add this run's fronts to it, or "
                                              "give another --front");
        // An empty front passes unparsed. Otherwise the call is made for its exception alone, and
        // its result is dropped.
        if (!contenido->empty())
            LeeFrente(*contenido, FormatoDeNombre(nombre).value_or(TFormato::Csv), nombre);
        return true;
    } catch (const TErrorDeResultados& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return false;
    }
}

}  // namespace

int Comprueba(const TPedido& pedido)
{
    if (!NombresEscribibles(pedido))
        return 2;
    std::vector<std::string> fallos;
    const std::vector<std::string> archivos = ArchivosValidos(pedido.Archivos, fallos);
    bool fallo = !fallos.empty();
    std::vector<TFila> previas;
    // The call stands left of || so that it runs even after a failure; the other way round, its
    // errors would go unreported.
    fallo = !SalidaValida(pedido, previas) || fallo;
    fallo = !FrenteValido(pedido) || fallo;

    std::set<TClave> hechas;
    std::set<std::string> conflictos;
    for (const TFila& fila : previas) {
        // Rows of files outside this request neither raise conflicts nor count as done.
        if (std::find(archivos.begin(), archivos.end(), fila.Archivo) == archivos.end())
            continue;
        const auto conflicto = ConflictoConPrevia(pedido, fila);
        // The message is its own key: many rows with the same conflict print it once, and that
        // first time already sets `fallo`.
        if (conflicto && conflictos.insert(*conflicto).second) {
            std::fprintf(stderr, "error: %s\n", conflicto->c_str());
            fallo = true;
        }
        hechas.insert({fila.Archivo, fila.Semilla});
    }
    // Tested only after the loop, so that one check reports the conflicts along with the earlier
    // failures.
    if (fallo)
        return 1;

    // A race deals whole files to each share, as a run of it does.
    const auto pares = ParesDeLaParte(pedido, archivos);
    size_t porCorrer = 0;
    for (const TClave& par : pares)
        porCorrer += hechas.count(par) == 0 ? 1 : 0;

    // With 2 files, 5 seeds and 3 rows done, this starts "7 searches to run: 2 files × 5 seeds"; a
    // count of 1 reads "1 search to run".
    std::string plan = Cuenta(porCorrer, "search", "searches") + " to run: " +
                       Cuenta(archivos.size(), "file", "files") + " × " +
                       Cuenta(pedido.Semillas.size(), "seed", "seeds");
    if (pedido.Partes > 1)
        plan += ", share " + std::to_string(pedido.Parte) + "/" + std::to_string(pedido.Partes) + " of " +
                std::to_string(archivos.size() * pedido.Semillas.size());
    // Cannot wrap below zero: `porCorrer` counts some of `pares`.
    if (porCorrer != pares.size())
        plan += ", less " + std::to_string(pares.size() - porCorrer) + " already in " + pedido.Salida;
    plan += "\nbudget: ";
    if (pedido.Ciclos)
        plan += Cuenta(static_cast<size_t>(*pedido.Ciclos), "cycle", "cycles");
    if (pedido.Segundos) {
        char segundos[64];
        std::snprintf(segundos, sizeof segundos, "%s%g s", pedido.Ciclos ? " or " : "", *pedido.Segundos);
        plan += segundos;
    }
    plan += " per search, population " + std::to_string(pedido.Poblacion);
    // In a race this is an upper bound, since seeds dropped at a rung stop short of the full
    // cycles.
    if (pedido.Ciclos)
        plan += std::string("; ") + (pedido.Carrera ? "at most " : "") +
                Producto(static_cast<uint64_t>(*pedido.Ciclos), porCorrer) + " cycles in all";
    if (pedido.Segundos) {
        char segundos[96];
        // Rounded up before printing: 5 searches of 0.25 s show 2, where %.0f alone would turn
        // 1.25 into 1. With a cycle budget too, a search may end sooner, hence "at most".
        std::snprintf(segundos, sizeof segundos, "%s%.0f s of search in all", pedido.Ciclos ? ", at most " : "; ",
                      std::ceil(*pedido.Segundos * static_cast<double>(porCorrer)));
        plan += segundos;
    }
    plan += "\n";
    if (pedido.Carrera && pedido.Ciclos) {
        // The rungs, as the race will run them: a wrong --race-first shows here.
        plan += "race: rungs at";
        const std::vector<int64_t> peldanos = Peldanos(*pedido.Carrera, *pedido.Ciclos);
        for (size_t r = 0; r < peldanos.size(); ++r)
            plan += (r == 0 ? " " : ", ") + std::to_string(peldanos[r]);
        char parte[128];
        std::snprintf(parte, sizeof parte, " cycles, a share of %g going on at each, %lld at least\n",
                      pedido.Carrera->Parte, static_cast<long long>(pedido.Carrera->Minimo));
        plan += parte;
    }
    for (const std::string& archivo : archivos)
        plan += "  " + archivo + "\n";
    std::fputs(plan.c_str(), stdout);
    return 0;
}
