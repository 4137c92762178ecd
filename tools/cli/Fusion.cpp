/*
 * Merges the results files and front files of several runs into one results file and, if asked,
 * one front file. Fusiona reads every input before it writes anything: front points are gathered
 * in a list, and rows in a map where the same search from two inputs must agree. EscribeNuevo then
 * creates the outputs, the front before the results, and refuses a name already taken. Failures
 * are told on stderr and give 1 as the result.
 */
#include "Fusion.h"

#include "EntradaSalida.h"
#include "Frente.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string LeeArchivo(const std::string& nombre)
{
    // Here an absent file is an error, not the empty answer that LeeArchivoRegular gives; its
    // reason is named outright rather than taken from errno.
    if (std::optional<std::string> contenido = LeeArchivoRegular(nombre))
        return std::move(*contenido);
    throw TErrorDeResultados("cannot read " + nombre + ": " + std::strerror(ENOENT));
}

// A file's format by its name, or by its first byte where the name says none.
TFormato FormatoDeEntrada(const std::string& nombre, const std::string& contenido)
{
    // A known extension wins over the content. By content, an empty file counts as CSV.
    if (const auto formato = FormatoDeNombre(nombre))
        return *formato;
    return !contenido.empty() && contenido[0] == '{' ? TFormato::JsonLines : TFormato::Csv;
}

// A front file, by its first line: its header, or a row's first two keys.
bool EsFrente(const std::string& contenido)
{
    const std::string encabezado = EncabezadoDelFrente();
    // In JSON Lines, a population key in the first line rules a front out. In
    // {"file":"a","size":5} with its line end, the size key is found at 11, before the line end,
    // and population nowhere, so find gives npos, which is greater, and the text is a front.
    return contenido.compare(0, encabezado.size(), encabezado) == 0 ||
           (contenido.rfind("{\"file\":", 0) == 0 && contenido.find(",\"size\":") < contenido.find('\n') &&
            contenido.find(",\"population\":") > contenido.find('\n'));
}

// Writes `texto` aside and links it into place: the file appears whole or
// not at all, and never replaces one that exists. False, said, on failure.
bool EscribeNuevo(const std::string& nombre, const std::string& texto, const char* opcion)
{
    const std::string temporal = nombre + ".tmp" + std::to_string(getpid());
    // O_EXCL refuses a temporary name already in use. The file lies beside the target because a
    // hard link cannot cross file systems.
    const int fd = open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", temporal.c_str(), std::strerror(errno));
        return false;
    }
    const bool escrito = EscribeTodo(fd, texto) && fsync(fd) == 0;
    // Saved before close() and remove(), which may change errno.
    const int errorEscritura = errno;
    close(fd);
    if (!escrito) {
        std::remove(temporal.c_str());
        std::fprintf(stderr, "error: cannot write %s: %s\n", nombre.c_str(), std::strerror(errorEscritura));
        return false;
    }
    // link() fails where the name is taken, unlike rename().
    if (link(temporal.c_str(), nombre.c_str()) != 0) {
        const int error = errno;
        std::remove(temporal.c_str());
        if (error == EEXIST)
            std::fprintf(stderr, "error: %s already exists: give another %s\n", nombre.c_str(), opcion);
        else
            std::fprintf(stderr, "error: cannot write %s: %s\n", nombre.c_str(), std::strerror(error));
        return false;
    }
    // Both names are the same file by now; removing this one leaves the other.
    std::remove(temporal.c_str());
    return true;
}

// The fields of a row as its CSV line writes them, unquoted.
std::vector<std::string> CamposDe(const TFila& fila)
{
    // The values are taken from the written line, so that they match the names in Columnas by
    // position and read as they do in a file.
    const std::string texto = TextoDeFila(fila, TFormato::Csv);
    std::vector<std::string> campos(1);
    bool citado = false;
    for (size_t i = 0; i + 1 < texto.size(); ++i) {
        const char c = texto[i];
        // Within quotes, two quotes stand for one: "a""b" gives a"b. A lone quote only opens or
        // closes the quoted part, where commas do not split. The loop stops short of the row's
        // line end.
        if (c == '"' && citado && i + 1 < texto.size() && texto[i + 1] == '"')
            campos.back() += texto[++i];
        else if (c == '"')
            citado = !citado;
        else if (c == ',' && !citado)
            campos.emplace_back();
        else
            campos.back() += c;
    }
    return campos;
}

// What tells two rows of one search apart: the first column that differs,
// with its value in each file.
std::string Diferencia(const TFila& a, const std::string& deA, const TFila& b, const std::string& deB)
{
    const std::vector<std::string> camposA = CamposDe(a);
    const std::vector<std::string> camposB = CamposDe(b);
    for (size_t i = 0; i < camposA.size() && i < camposB.size() && i < Columnas.size(); ++i)
        if (camposA[i] != camposB[i]) {
            const auto valor = [](const std::string& v) { return v.empty() ? std::string("empty") : v; };
            return std::string(Columnas[i]) + " " + valor(camposA[i]) + " in " + deA + ", " + valor(camposB[i]) +
                   " in " + deB;
        }
    // Reached where no column's written values differ.
    return "different rows in " + deA + " and in " + deB;
}

std::string Cuenta(size_t n, const char* una, const char* varias)
{
    return std::to_string(n) + " " + (n == 1 ? una : varias);
}

}  // namespace

int Fusiona(const std::vector<std::string>& entradas, const std::string& salida, std::optional<TFormato> formato,
            const std::string& frente)
{
    std::vector<TPuntoDelFrente> puntos;
    size_t frentes = 0;
    const TFormato formatoSalida = formato.value_or(FormatoDeNombre(salida).value_or(TFormato::Csv));
    // Ordered by file and then seed, whatever the order of the inputs. Each row keeps the name of
    // its input for the message about a clash.
    std::map<std::pair<std::string, uint32_t>, std::pair<TFila, std::string>> filas;
    try {
        for (const std::string& entrada : entradas) {
            const std::string contenido = LeeArchivo(entrada);
            if (EsFrente(contenido)) {
                if (frente.empty())
                    throw TErrorDeResultados(entrada + " is a front file: give --front to merge it");
                const std::vector<TPuntoDelFrente> suyos =
                    LeeFrente(contenido, FormatoDeNombre(entrada).value_or(contenido[0] == '{' ? TFormato::JsonLines
                                                                                               : TFormato::Csv),
                              entrada);
                puntos.insert(puntos.end(), suyos.begin(), suyos.end());
                ++frentes;
                continue;
            }
            const TLectura lectura = LeeResultados(contenido, FormatoDeEntrada(entrada, contenido), entrada);
            // Going on would leave that search out of the merged file without a word.
            if (lectura.UltimaIncompleta)
                throw TErrorDeResultados(entrada + ": its last row is unfinished (an interrupted run was writing "
                                                   "it): run that part again with --resume first");
            for (const TFila& fila : lectura.Filas) {
                // try_emplace leaves an entry already there as it is, and `nueva` tells which
                // happened. A search found in two inputs is thus written once.
                const auto [sitio, nueva] =
                    filas.try_emplace({fila.Archivo, fila.Semilla}, std::make_pair(fila, entrada));
                if (!nueva && !MismaBusqueda(sitio->second.first, fila))
                    throw TErrorDeResultados("the search of " + fila.Archivo + " with seed " +
                                             std::to_string(fila.Semilla) + " differs: " +
                                             Diferencia(sitio->second.first, sitio->second.second, fila, entrada));
                // A row of an earlier tarvelio-cli gives way to the same search's with its refined columns.
                if (!nueva && !TieneRefinado(sitio->second.first) && TieneRefinado(fila))
                    sitio->second = std::make_pair(fila, entrada);
            }
        }
    } catch (const TErrorDeResultados& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }

    // Header and rows take the current columns by default, also for rows read from a file with the
    // earlier ones.
    std::string texto = formatoSalida == TFormato::Csv ? EncabezadoCsv() : std::string();
    for (const auto& [clave, fila] : filas)
        texto += TextoDeFila(fila.first, formatoSalida);
    if (!frente.empty()) {
        // `formato` applies to the results alone; the front goes by its own name.
        const TFormato formatoFrente = FormatoDeNombre(frente).value_or(TFormato::Csv);
        std::string textoFrente = formatoFrente == TFormato::Csv ? EncabezadoDelFrente() : std::string();
        // The points of all inputs are filtered together, since one run's equation may be beaten
        // by another's. Without front files among the inputs, the front is still written, with no
        // points.
        for (const TPuntoDelFrente& p : NoDominados(std::move(puntos)))
            textoFrente += TextoDelPunto(p, formatoFrente);
        // The front first: a merge that fails leaves no results file to
        // take for the whole.
        if (!EscribeNuevo(frente, textoFrente, "--front"))
            return 1;
    }
    if (!EscribeNuevo(salida, texto, "--out")) {
        // The front is this call's own, as EscribeNuevo does not replace a file, so removing it
        // loses nothing that was there before.
        if (!frente.empty())
            std::remove(frente.c_str());
        return 1;
    }
    if (!frente.empty())
        std::fprintf(stderr, "%s merged into %s\n", Cuenta(frentes, "front file", "front files").c_str(),
                     frente.c_str());
    std::fprintf(stderr, "%s from %s merged into %s\n", Cuenta(filas.size(), "search", "searches").c_str(),
                 Cuenta(entradas.size() - frentes, "file", "files").c_str(), salida.c_str());
    return 0;
}
