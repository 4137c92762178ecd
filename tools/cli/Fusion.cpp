#include "Fusion.h"

#include "EntradaSalida.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string LeeArchivo(const std::string& nombre)
{
    // Not blocking: a FIFO given as a results file must be refused, not waited on.
    const int fd = open(nombre.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw TErrorDeResultados("cannot read " + nombre + ": " + std::strerror(errno));
    struct stat datos;
    std::string contenido;
    const bool regular = fstat(fd, &datos) == 0 && S_ISREG(datos.st_mode);
    const bool leido = regular && LeeTodo(fd, contenido);
    const int error = errno;
    close(fd);
    if (!regular)
        throw TErrorDeResultados(nombre + " is not a regular file");
    if (!leido)
        throw TErrorDeResultados("cannot read " + nombre + ": " + std::strerror(error));
    return contenido;
}

// A file's format by its name, or by its first byte where the name says none.
TFormato FormatoDeEntrada(const std::string& nombre, const std::string& contenido)
{
    if (const auto formato = FormatoDeNombre(nombre))
        return *formato;
    return !contenido.empty() && contenido[0] == '{' ? TFormato::JsonLines : TFormato::Csv;
}

}  // namespace

int Fusiona(const std::vector<std::string>& entradas, const std::string& salida, std::optional<TFormato> formato)
{
    const TFormato formatoSalida = formato.value_or(FormatoDeNombre(salida).value_or(TFormato::Csv));
    std::map<std::pair<std::string, uint32_t>, std::pair<TFila, std::string>> filas;
    try {
        for (const std::string& entrada : entradas) {
            const std::string contenido = LeeArchivo(entrada);
            const TLectura lectura = LeeResultados(contenido, FormatoDeEntrada(entrada, contenido), entrada);
            if (lectura.UltimaIncompleta)
                throw TErrorDeResultados(entrada + ": its last row is unfinished (an interrupted run was writing "
                                                   "it): run that part again with --resume first");
            for (const TFila& fila : lectura.Filas) {
                const auto [sitio, nueva] =
                    filas.try_emplace({fila.Archivo, fila.Semilla}, std::make_pair(fila, entrada));
                if (!nueva && !MismaBusqueda(sitio->second.first, fila))
                    throw TErrorDeResultados("the search of " + fila.Archivo + " with seed " +
                                             std::to_string(fila.Semilla) + " has different results in " +
                                             sitio->second.second + " and in " + entrada);
                // A row of an earlier tarvelio-cli gives way to the same search's with its refined columns.
                if (!nueva && !TieneRefinado(sitio->second.first) && TieneRefinado(fila))
                    sitio->second = std::make_pair(fila, entrada);
            }
        }
    } catch (const TErrorDeResultados& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }

    std::string texto = formatoSalida == TFormato::Csv ? EncabezadoCsv() : std::string();
    for (const auto& [clave, fila] : filas)
        texto += TextoDeFila(fila.first, formatoSalida);
    // Written aside and moved into place: the merged file appears whole or
    // not at all, and never replaces one that exists.
    const std::string temporal = salida + ".tmp" + std::to_string(getpid());
    const int fd = open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", temporal.c_str(), std::strerror(errno));
        return 1;
    }
    const bool escrito = EscribeTodo(fd, texto) && fsync(fd) == 0;
    const int errorEscritura = errno;
    close(fd);
    if (!escrito) {
        std::remove(temporal.c_str());
        std::fprintf(stderr, "error: cannot write %s: %s\n", salida.c_str(), std::strerror(errorEscritura));
        return 1;
    }
    // link() fails where the name is taken, unlike rename().
    if (link(temporal.c_str(), salida.c_str()) != 0) {
        const int error = errno;
        std::remove(temporal.c_str());
        if (error == EEXIST)
            std::fprintf(stderr, "error: %s already exists: give another --out\n", salida.c_str());
        else
            std::fprintf(stderr, "error: cannot write %s: %s\n", salida.c_str(), std::strerror(error));
        return 1;
    }
    std::remove(temporal.c_str());
    std::fprintf(stderr, "%zu searches from %zu files merged into %s\n", filas.size(), entradas.size(),
                 salida.c_str());
    return 0;
}
