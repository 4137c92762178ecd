#include "Ejecucion.h"

#include "Errores.h"
#include "Lanzador.h"
#include "Poblacion.h"
#include "Procesadores.h"
#include "Progreso.h"
#include "Salida.h"
#include "Texto.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>

namespace {

using TClave = std::pair<std::string, uint32_t>;

// The files that load, each once, in the order given; the others are
// reported with the loader's own message and left out.
std::vector<std::string> ArchivosValidos(const std::vector<std::string>& archivos, bool& fallo)
{
    std::vector<std::string> validos;
    std::set<std::string> vistos;
    // One store for all: it is large, and loading a file is all it does here.
    auto poblacion = std::make_unique<TPoblacion>(0u);
    for (const std::string& archivo : archivos) {
        if (!vistos.insert(archivo).second)
            continue;
        try {
            poblacion->CargaDatos(archivo);
            validos.push_back(archivo);
        } catch (const plataforma::Excepcion& e) {
            std::fprintf(stderr, "error: %s: %s\n", archivo.c_str(), e.what());
            fallo = true;
        }
    }
    return validos;
}

bool EsUtf8(std::string_view texto)
{
    for (size_t i = 0; i < texto.size();) {
        const size_t largo = plataforma::CaracterUtf8(texto, i).Largo;
        if (largo == 0)
            return false;
        i += largo;
    }
    return true;
}

// Threads for each search when the user gave none: the CPUs shared among the
// searches that are left, one at least.
int32_t HilosPorBusqueda(int32_t trabajos, size_t restantes)
{
    const auto aLaVez = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(trabajos), restantes));
    return std::max(1, plataforma::ProcesadoresDisponibles() / std::max(1, aLaVez));
}

}  // namespace

int Ejecuta(const TPedido& pedido)
{
    const TFormato formato =
        pedido.Formato.value_or(FormatoDeNombre(pedido.Salida).value_or(TFormato::Csv));
    // JSON holds UTF-8 only: such a name would come back otherwise, and
    // --resume would never find its rows.
    if (formato == TFormato::JsonLines)
        for (const std::string& archivo : pedido.Archivos)
            if (!EsUtf8(archivo)) {
                std::fprintf(stderr, "error: %s: a file name that is not UTF-8 cannot be written to JSON Lines as "
                                     "it is: write CSV instead\n", archivo.c_str());
                return 2;
            }
    std::unique_ptr<TSalida> salida;
    try {
        salida = std::make_unique<TSalida>(pedido.Salida, formato, pedido.Reanudar);
    } catch (const TErrorDeResultados& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!salida->Aviso().empty())
        std::fprintf(stderr, "note: %s\n", salida->Aviso().c_str());

    bool fallo = false;
    const std::vector<std::string> archivos = ArchivosValidos(pedido.Archivos, fallo);

    // The rows already there: their searches are not run again, and those of
    // this run's files count in its summary.
    std::set<TClave> hechas;
    std::vector<TFila> filas;
    for (const TFila& fila : salida->Previas()) {
        const bool deEsteRun = std::find(archivos.begin(), archivos.end(), fila.Archivo) != archivos.end();
        if (deEsteRun && fila.Poblacion != pedido.Poblacion) {
            std::fprintf(stderr,
                         "error: %s holds a search of %s at population %d, and this run's population is %d: "
                         "give another --out\n",
                         pedido.Salida.c_str(), fila.Archivo.c_str(), fila.Poblacion, pedido.Poblacion);
            return 1;
        }
        // A budget of cycles alone runs every search to its end: rows of
        // another budget would make one table of two.
        if (deEsteRun && pedido.Ciclos && !pedido.Segundos && !pedido.Carrera && fila.Ciclos != *pedido.Ciclos) {
            std::fprintf(stderr,
                         "error: %s holds a search of %s of %lld cycles, and this run's budget is %lld cycles: "
                         "give another --out\n",
                         pedido.Salida.c_str(), fila.Archivo.c_str(), static_cast<long long>(fila.Ciclos),
                         static_cast<long long>(*pedido.Ciclos));
            return 1;
        }
        hechas.insert({fila.Archivo, fila.Semilla});
        if (deEsteRun)
            filas.push_back(fila);
    }

    // A race stops seeds at its rungs: its rows are of cycles of its own.
    if (pedido.Carrera)
        return Corre(pedido, archivos, std::move(filas), *salida, fallo);

    std::vector<TEncargo> encargos;
    size_t numero = 0;
    for (const std::string& archivo : archivos)
        for (const uint32_t semilla : pedido.Semillas) {
            const bool mia = static_cast<int32_t>(numero++ % static_cast<size_t>(pedido.Partes)) == pedido.Parte - 1;
            if (!mia || hechas.count({archivo, semilla}) != 0)
                continue;
            TEncargo encargo;
            encargo.Archivo = archivo;
            encargo.Poblacion = pedido.Poblacion;
            encargo.Semilla = semilla;
            encargo.Ciclos = pedido.Ciclos;
            encargo.Segundos = pedido.Segundos;
            encargos.push_back(std::move(encargo));
        }
    if (!hechas.empty())
        std::fprintf(stderr, "%zu searches already in %s, %zu to run\n", hechas.size(), pedido.Salida.c_str(),
                     encargos.size());

    TProgreso progreso(static_cast<int64_t>(encargos.size()), archivos);
    TLanzador lanzador;
    size_t siguiente = 0;
    size_t terminadas = 0;
    while (terminadas < encargos.size()) {
        while (siguiente < encargos.size() && lanzador.EnCurso() < pedido.Trabajos) {
            TEncargo& encargo = encargos[siguiente];
            encargo.Hilos = pedido.Hilos.value_or(HilosPorBusqueda(pedido.Trabajos, encargos.size() - terminadas));
            try {
                lanzador.Lanza(siguiente, encargo);
            } catch (const std::exception& e) {
                progreso.Borra();
                std::fprintf(stderr, "error: %s\n", e.what());
                return 1;
            }
            ++siguiente;
        }
        progreso.Muestra();
        for (TLanzador::TFin& fin : lanzador.Espera(1000)) {
            ++terminadas;
            const TEncargo& encargo = encargos[fin.Numero];
            if (!fin.Fila) {
                progreso.Borra();
                std::fprintf(stderr, "error: %s, seed %u: %s\n", encargo.Archivo.c_str(), encargo.Semilla,
                             fin.Fallo.c_str());
                fallo = true;
                continue;
            }
            // Rows on standard output may share the progress line's terminal:
            // each must start on a line of its own, not after the progress.
            if (pedido.Salida.empty())
                progreso.Borra();
            try {
                salida->Escribe(*fin.Fila);
            } catch (const TErrorDeResultados& e) {
                progreso.Borra();
                std::fprintf(stderr, "error: %s\n", e.what());
                return 1;
            }
            progreso.Anota(*fin.Fila);
            filas.push_back(std::move(*fin.Fila));
        }
        if (const int senal = lanzador.Senal(); senal != 0) {
            lanzador.DetenTodo();
            progreso.Borra();
            std::fprintf(stderr, "stopped by signal %d: %zu of %zu searches done and kept%s\n", senal, terminadas,
                         encargos.size(),
                         pedido.Salida.empty() ? "" : "; the same command with --resume runs the rest");
            return 128 + senal;
        }
    }
    progreso.Borra();
    const std::string resumen = Resumen(archivos, filas);
    // With the rows on standard output, the summary goes aside.
    std::fputs(resumen.c_str(), pedido.Salida.empty() ? stderr : stdout);
    return fallo ? 1 : 0;
}
