#include "Ejecucion.h"

#include "Datos.h"
#include "Errores.h"
#include "Frente.h"
#include "Lanzador.h"
#include "Poblacion.h"
#include "Progreso.h"
#include "Reparto.h"
#include "Salida.h"
#include "Texto.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <utility>

std::vector<std::string> ArchivosValidos(const std::vector<std::string>& archivos, std::vector<std::string>& fallos)
{
    std::vector<std::string> validos;
    std::set<std::string> vistos;
    // One store for all: it is large, and loading a file is all it does here.
    auto poblacion = std::make_unique<TPoblacion>(0u);
    for (const std::string& archivo : archivos) {
        if (!vistos.insert(archivo).second)
            continue;
        if (const std::optional<std::string> problema = ProblemaDeDatos(*poblacion, archivo)) {
            std::fprintf(stderr, "error: %s\n", problema->c_str());
            fallos.push_back(*problema);
        } else {
            validos.push_back(archivo);
        }
    }
    return validos;
}

namespace {

using TClave = std::pair<std::string, uint32_t>;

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

}  // namespace

TFormato FormatoDeSalida(const TPedido& pedido)
{
    return pedido.Formato.value_or(FormatoDeNombre(pedido.Salida).value_or(TFormato::Csv));
}

bool NombresEscribibles(const TPedido& pedido)
{
    // JSON holds UTF-8 only: such a name would come back otherwise, and
    // --resume would never find its rows.
    if (FormatoDeSalida(pedido) == TFormato::JsonLines)
        for (const std::string& archivo : pedido.Archivos)
            if (!EsUtf8(archivo)) {
                std::fprintf(stderr, "error: %s: a file name that is not UTF-8 cannot be written to JSON Lines as "
                                     "it is: write CSV instead\n", archivo.c_str());
                return false;
            }
    return true;
}

std::optional<std::string> ConflictoConPrevia(const TPedido& pedido, const TFila& fila)
{
    if (fila.Poblacion != pedido.Poblacion)
        return pedido.Salida + " holds a search of " + fila.Archivo + " at population " +
               std::to_string(fila.Poblacion) + ", and this run's population is " +
               std::to_string(pedido.Poblacion) + ": give another --out";
    // A budget of cycles alone runs every search to its end: rows of
    // another budget would make one table of two.
    // A race stops seeds at its rungs: its rows are of cycles of its own.
    if (pedido.Ciclos && !pedido.Segundos && !pedido.Carrera && fila.Ciclos != *pedido.Ciclos)
        return pedido.Salida + " holds a search of " + fila.Archivo + " of " + std::to_string(fila.Ciclos) +
               " cycles, and this run's budget is " + std::to_string(*pedido.Ciclos) + " cycles: give another --out";
    return std::nullopt;
}

std::vector<std::pair<std::string, uint32_t>> ParesDeLaParte(const TPedido& pedido,
                                                             const std::vector<std::string>& cargados)
{
    std::vector<std::pair<std::string, uint32_t>> pares;
    std::set<std::string> vistos;
    size_t numeroDePar = 0;
    size_t numeroDeArchivo = 0;
    for (const std::string& archivo : pedido.Archivos) {
        if (!vistos.insert(archivo).second)
            continue;
        const bool cargado = std::find(cargados.begin(), cargados.end(), archivo) != cargados.end();
        for (const uint32_t semilla : pedido.Semillas) {
            const size_t numero = pedido.Carrera ? numeroDeArchivo : numeroDePar++;
            const bool mia = static_cast<int32_t>(numero % static_cast<size_t>(pedido.Partes)) == pedido.Parte - 1;
            if (mia && cargado)
                pares.emplace_back(archivo, semilla);
        }
        ++numeroDeArchivo;
    }
    return pares;
}

int Ejecuta(const TPedido& pedido)
{
    const TFormato formato = FormatoDeSalida(pedido);
    if (!NombresEscribibles(pedido))
        return 2;
    std::unique_ptr<TSalida> salida;
    try {
        salida = std::make_unique<TSalida>(pedido.Salida, formato, pedido.Reanudar);
    } catch (const TErrorDeResultados& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!salida->Aviso().empty())
        std::fprintf(stderr, "note: %s\n", salida->Aviso().c_str());

    std::optional<TFrentes> frentes;
    if (!pedido.Frente.empty()) {
        try {
            frentes.emplace(pedido.Frente, FormatoDeNombre(pedido.Frente), pedido.Reanudar);
        } catch (const TErrorDeResultados& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            return 1;
        }
    }

    // Every failure, for the summary: the first ones have long scrolled away by the end.
    std::vector<std::string> fallos;
    const std::vector<std::string> archivos = ArchivosValidos(pedido.Archivos, fallos);

    const std::vector<TClave> pares = ParesDeLaParte(pedido, archivos);
    const std::set<TClave> propias(pares.begin(), pares.end());

    // The rows already there of this run's pairs: their searches are not run
    // again, and they count in its summary; other rows are only kept.
    std::set<TClave> hechas;
    std::vector<TFila> filas;
    for (const TFila& fila : salida->Previas()) {
        const bool deEsteRun = std::find(archivos.begin(), archivos.end(), fila.Archivo) != archivos.end();
        if (deEsteRun)
            if (const auto conflicto = ConflictoConPrevia(pedido, fila)) {
                std::fprintf(stderr, "error: %s\n", conflicto->c_str());
                return 1;
            }
        if (propias.count({fila.Archivo, fila.Semilla}) != 0 && hechas.insert({fila.Archivo, fila.Semilla}).second)
            filas.push_back(fila);
    }

    // A race stops seeds at its rungs: its rows are of cycles of its own.
    if (pedido.Carrera) {
        std::vector<std::string> deLaCarrera;
        for (const auto& [archivo, semilla] : pares)
            if (deLaCarrera.empty() || deLaCarrera.back() != archivo)
                deLaCarrera.push_back(archivo);
        return Corre(pedido, deLaCarrera, std::move(filas), *salida, fallos);
    }

    std::vector<TEncargo> encargos;
    for (const auto& [archivo, semilla] : pares) {
        if (hechas.count({archivo, semilla}) != 0)
            continue;
        TEncargo encargo;
        encargo.Archivo = archivo;
        encargo.Poblacion = pedido.Poblacion;
        encargo.Semilla = semilla;
        encargo.Ciclos = pedido.Ciclos;
        encargo.Segundos = pedido.Segundos;
        encargo.Refinar = pedido.Refinar;
        encargo.Frente = frentes.has_value();
        encargos.push_back(std::move(encargo));
    }
    if (!hechas.empty())
        std::fprintf(stderr, "%zu %s already in %s, %zu to run\n", hechas.size(),
                     hechas.size() == 1 ? "search" : "searches", pedido.Salida.c_str(), encargos.size());

    TProgreso progreso(encargos, archivos, pedido.Trabajos);
    TLanzador lanzador;
    size_t siguiente = 0;
    size_t terminadas = 0;
    int32_t hilosEnCurso = 0;
    while (terminadas < encargos.size()) {
        while (siguiente < encargos.size()) {
            TEncargo& encargo = encargos[siguiente];
            encargo.Hilos = HilosDeBusqueda(pedido.Trabajos, pedido.Hilos, encargos.size() - terminadas);
            if (!CabeOtra(pedido.Trabajos, hilosEnCurso, encargo.Hilos))
                break;
            // Given more than one, the search uses as many of them as pay.
            encargo.HilosAdaptables = !pedido.Hilos;
            hilosEnCurso += encargo.Hilos;
            try {
                lanzador.Lanza(siguiente, encargo);
                progreso.Empieza(siguiente, encargo.Hilos);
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
            hilosEnCurso -= encargo.Hilos;
            progreso.Termina(fin.Numero, fin.Fila ? &*fin.Fila : nullptr);
            if (!fin.Fila) {
                progreso.Borra();
                fallos.push_back(encargo.Archivo + ", seed " + std::to_string(encargo.Semilla) + ": " + fin.Fallo);
                std::fprintf(stderr, "error: %s\n", fallos.back().c_str());
                continue;
            }
            // Rows on standard output may share the progress line's terminal:
            // each must start on a line of its own, not after the progress.
            if (pedido.Salida.empty())
                progreso.Borra();
            // The front first: a run stopped between the two runs the search
            // again on resuming, and its equations are already there once.
            if (frentes) {
                try {
                    frentes->Anota(fin.Frente);
                    frentes->Escribe();
                } catch (const TErrorDeResultados& e) {
                    progreso.Borra();
                    std::fprintf(stderr, "error: %s\n", e.what());
                    return 1;
                }
            }
            try {
                salida->Escribe(*fin.Fila);
            } catch (const TErrorDeResultados& e) {
                progreso.Borra();
                std::fprintf(stderr, "error: %s\n", e.what());
                return 1;
            }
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
    std::string resumen = Resumen(archivos, filas, progreso.Duraciones());
    if (frentes)
        resumen += frentes->Tabla(archivos);
    resumen += ListaDeFallos(fallos);
    // With the rows on standard output, the summary goes aside.
    std::fputs(resumen.c_str(), pedido.Salida.empty() ? stderr : stdout);
    return fallos.empty() ? 0 : 1;
}
