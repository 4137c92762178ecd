#include "Carrera.h"

#include "Ejecucion.h"
#include "Lanzador.h"
#include "Reparto.h"
#include "Progreso.h"
#include "Salida.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

std::vector<int64_t> Peldanos(const TCarrera& carrera, int64_t ciclos)
{
    std::vector<int64_t> peldanos;
    int64_t peldano = carrera.Primero;
    while (peldano < ciclos) {
        peldanos.push_back(peldano);
        const double siguiente = static_cast<double>(peldano) / carrera.Parte;
        peldano = siguiente >= static_cast<double>(ciclos) ? ciclos : std::max<int64_t>(peldano + 1, std::llround(siguiente));
    }
    peldanos.push_back(ciclos);
    return peldanos;
}

int64_t Plazas(int64_t entran, double parte, int64_t minimo)
{
    // The margin keeps 10 x 0.3 at 3, not at 2.9999999999999996 rounded down.
    const auto plazas = static_cast<int64_t>(std::floor(static_cast<double>(entran) * parte + 1e-9));
    return std::max<int64_t>({1, plazas, std::min(entran, minimo)});
}

std::vector<std::pair<size_t, bool>> TPeldano::Llega(size_t numero, std::optional<double> error, uint32_t semilla)
{
    const TLlegada llegada{error, semilla, numero, false};
    const auto antes = [](const TLlegada& a, const TLlegada& b) {
        // A search without a best individual ranks after every one with it.
        if (a.Error.has_value() != b.Error.has_value())
            return a.Error.has_value();
        if (a.Error && *a.Error != *b.Error)
            return *a.Error < *b.Error;
        return a.Semilla < b.Semilla;
    };
    llegadas_.insert(std::upper_bound(llegadas_.begin(), llegadas_.end(), llegada, antes), llegada);
    return Decide();
}

std::vector<std::pair<size_t, bool>> TPeldano::Falta()
{
    ++faltan_;
    return Decide();
}

std::vector<std::pair<size_t, bool>> TPeldano::Decide()
{
    // Each seed still to come could rank before any that is here; a place is
    // sure when even all of them would leave it within the places, and lost
    // when those here already fill the places before it.
    const int64_t porLlegar = esperadas_ - static_cast<int64_t>(llegadas_.size()) - faltan_;
    std::vector<std::pair<size_t, bool>> decisiones;
    for (size_t puesto = 0; puesto < llegadas_.size(); ++puesto) {
        TLlegada& llegada = llegadas_[puesto];
        if (llegada.Decidida)
            continue;
        const auto p = static_cast<int64_t>(puesto);
        if (p >= plazas_ || p + porLlegar < plazas_) {
            llegada.Decidida = true;
            decisiones.emplace_back(llegada.Numero, p < plazas_);
        }
    }
    return decisiones;
}

namespace {

enum class TEstado { EnCola, Corre, EnPausa, Hecha, Fallida };

struct TCorredor {
    size_t Campo = 0;
    uint32_t Semilla = 0;
    TEstado Estado = TEstado::EnCola;
    // The rung it runs to, or where it waits or stopped.
    size_t Peldano = 0;
    // The cycles it had run when its stretch began.
    int64_t Desde = 0;
    // Its process is there, running or paused.
    bool Lanzado = false;
    // The threads of its stretch, while it runs.
    int32_t Hilos = 0;
};

// The race of one file, of the seeds still in it: a seed with a row of an
// earlier run took its place in the rungs up to that row's.
struct TCampo {
    std::string Archivo;
    std::vector<uint32_t> Semillas;
    std::vector<TPeldano> Peldanos;

    // The next rung at which seeds are decided, from `desde` on: a rung
    // that keeps every seed reaching it is not stopped at.
    size_t Destino(size_t desde) const
    {
        while (desde + 1 < Peldanos.size() && Peldanos[desde].Esperadas() <= Peldanos[desde].Plazas())
            ++desde;
        return desde;
    }
};

struct TErrorDeCarrera : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The race of one file's seeds after the rows of an earlier run.
TCampo Campo(const std::string& archivo, std::vector<uint32_t> semillas, const std::vector<int64_t>& peldanos,
             const TCarrera& carrera, const std::map<uint32_t, int64_t>& hechas)
{
    const size_t ultimo = peldanos.size() - 1;
    // Per rung: rows that went past it, rows that stopped at it.
    std::vector<int64_t> siguieron(peldanos.size(), 0);
    std::vector<int64_t> pararon(peldanos.size(), 0);
    int64_t faltan = 0;
    for (const uint32_t semilla : semillas) {
        const auto hecha = hechas.find(semilla);
        if (hecha == hechas.end()) {
            ++faltan;
            continue;
        }
        const auto peldano = std::find(peldanos.begin(), peldanos.end(), hecha->second);
        if (peldano == peldanos.end())
            throw TErrorDeCarrera("seed " + std::to_string(semilla) + " has a row of " +
                                  std::to_string(hecha->second) + " cycles, which is no rung of this race");
        const auto j = static_cast<size_t>(peldano - peldanos.begin());
        for (size_t r = 0; r < j; ++r)
            ++siguieron[r];
        ++pararon[j];
    }
    TCampo campo;
    campo.Archivo = archivo;
    campo.Semillas = std::move(semillas);
    int64_t entran = static_cast<int64_t>(campo.Semillas.size());
    int64_t esperadas = faltan;
    for (size_t r = 0; r < peldanos.size(); ++r) {
        // Those that reach a rung are those with rows at it or past it and
        // those still to run; rows of another race do not add up.
        const int64_t plazas =
            r == ultimo ? esperadas : Plazas(entran, carrera.Parte, carrera.Minimo) - siguieron[r];
        if (siguieron[r] + pararon[r] + esperadas != entran || plazas < 0)
            throw TErrorDeCarrera("its rows do not add up to this race at " + std::to_string(peldanos[r]) +
                                  " cycles");
        campo.Peldanos.emplace_back(esperadas, plazas);
        entran = Plazas(entran, carrera.Parte, carrera.Minimo);
        esperadas = std::min(esperadas, plazas);
    }
    return campo;
}

// "500000 cycles 32 seeds, 1000000 16, ...": how many of a file's seeds
// reached each rung, from their rows.
std::string Llegadas(const std::string& archivo, const std::vector<uint32_t>& semillas,
                     const std::vector<int64_t>& peldanos, const std::vector<TFila>& filas)
{
    std::map<uint32_t, int64_t> ciclos;
    for (const TFila& fila : filas)
        if (fila.Archivo == archivo)
            ciclos[fila.Semilla] = fila.Ciclos;
    std::string texto;
    for (const int64_t peldano : peldanos) {
        int64_t llegaron = 0;
        for (const uint32_t semilla : semillas) {
            const auto fila = ciclos.find(semilla);
            llegaron += fila != ciclos.end() && fila->second >= peldano ? 1 : 0;
        }
        texto += (texto.empty() ? "" : ", ") + std::to_string(llegaron) + " at " + std::to_string(peldano);
    }
    return texto + " cycles";
}

}  // namespace

int Corre(const TPedido& pedido, const std::vector<std::string>& archivos, std::vector<TFila> previas,
          TSalida& salida, std::vector<std::string>& fallos)
{
    const TCarrera& carrera = *pedido.Carrera;
    const std::vector<int64_t> peldanos = Peldanos(carrera, *pedido.Ciclos);
    const size_t ultimo = peldanos.size() - 1;

    std::vector<TCampo> campos;
    std::vector<TCorredor> corredores;
    size_t yaHechas = 0;
    for (size_t f = 0; f < archivos.size(); ++f) {
        const std::string& archivo = archivos[f];
        const std::vector<uint32_t>& semillas = pedido.Semillas;
        std::map<uint32_t, int64_t> hechas;
        for (const TFila& fila : previas)
            if (fila.Archivo == archivo)
                hechas[fila.Semilla] = fila.Ciclos;
        try {
            campos.push_back(Campo(archivo, semillas, peldanos, carrera, hechas));
        } catch (const TErrorDeCarrera& e) {
            std::fprintf(stderr, "error: %s holds rows of %s that are not of this race: %s; give another --out\n",
                         pedido.Salida.c_str(), archivo.c_str(), e.what());
            return 1;
        }
        const TCampo& campo = campos.back();
        for (const uint32_t semilla : campo.Semillas) {
            if (hechas.count(semilla) != 0) {
                ++yaHechas;
                continue;
            }
            TCorredor corredor;
            corredor.Campo = campos.size() - 1;
            corredor.Semilla = semilla;
            corredor.Peldano = campo.Destino(0);
            corredores.push_back(corredor);
        }
    }
    // The rows are taken as this race's: a race that kept fewer or more
    // seeds (another --jobs without --race-min) would have stopped others.
    if (yaHechas > 0)
        std::fprintf(stderr,
                     "%zu searches already in %s, %zu to run from their start (rungs keeping %lld seeds at least)\n",
                     yaHechas, pedido.Salida.c_str(), corredores.size(), static_cast<long long>(carrera.Minimo));

    // The work as cycles to run, for the time left: every seed that is to
    // reach a rung runs the cycles from the rung before.
    // In doubles: seeds times cycles may pass what 64 bits hold.
    double trabajo = 0;
    for (const TCampo& campo : campos)
        for (size_t r = 0; r < peldanos.size(); ++r)
            trabajo += static_cast<double>(campo.Peldanos[r].Esperadas()) *
                       static_cast<double>(peldanos[r] - (r == 0 ? 0 : peldanos[r - 1]));
    double hecho = 0;

    // One search per seed to race, to its last rung at most: the time left
    // comes from the race's own work (Trabajo), where it is known.
    std::vector<TEncargo> previstos;
    for (const TCorredor& corredor : corredores) {
        TEncargo encargo;
        encargo.Archivo = campos[corredor.Campo].Archivo;
        encargo.Ciclos = peldanos[ultimo];
        previstos.push_back(std::move(encargo));
    }
    TProgreso progreso(previstos, archivos, pedido.Trabajos);
    TLanzador lanzador;
    size_t pendientes = corredores.size();

    // A seed's row is final: it goes out and its search ends.
    const auto termina = [&](size_t n) {
        TCorredor& corredor = corredores[n];
        if (corredor.Lanzado)
            lanzador.Suelta(n);
        corredor.Lanzado = false;
        corredor.Estado = TEstado::Hecha;
        --pendientes;
    };
    std::vector<TFila> filas = std::move(previas);
    std::map<size_t, TFila> enPausa;
    const auto escribe = [&](size_t n) {
        TFila fila = std::move(enPausa.at(n));
        enPausa.erase(n);
        termina(n);
        if (pedido.Salida.empty())
            progreso.Borra();
        salida.Escribe(fila);
        progreso.Termina(n, &fila);
        filas.push_back(std::move(fila));
    };
    const auto aplica = [&](const std::vector<std::pair<size_t, bool>>& decisiones) {
        for (const auto& [n, sigue] : decisiones) {
            TCorredor& corredor = corredores[n];
            if (!sigue) {
                escribe(n);
                continue;
            }
            corredor.Peldano = campos[corredor.Campo].Destino(corredor.Peldano + 1);
            corredor.Estado = TEstado::EnCola;
        }
    };
    // The next search to run: the first file's first, a seed going on
    // before one starting, so that files end in order and the paused
    // searches held in memory stay few.
    const auto siguiente = [&]() -> std::optional<size_t> {
        std::optional<size_t> elegido;
        for (size_t n = 0; n < corredores.size(); ++n) {
            const TCorredor& c = corredores[n];
            if (c.Estado != TEstado::EnCola)
                continue;
            if (!elegido || c.Campo < corredores[*elegido].Campo ||
                (c.Campo == corredores[*elegido].Campo && c.Peldano > corredores[*elegido].Peldano))
                elegido = n;
        }
        return elegido;
    };
    // Paused searches keep their memory (about 25 MB each): past this many,
    // the worst of those waiting for their rung's ranking is let go, its row
    // kept, and run again from its seed should it go on after all.
    const size_t maxEnPausa = std::max<size_t>(8, 4 * static_cast<size_t>(pedido.Trabajos));
    const auto sueltaDeMas = [&]() {
        size_t enMemoria = static_cast<size_t>(std::count_if(corredores.begin(), corredores.end(),
            [](const TCorredor& c) { return c.Lanzado && c.Estado != TEstado::Corre; }));
        while (enMemoria > maxEnPausa) {
            std::optional<size_t> peor;
            for (size_t n = 0; n < corredores.size(); ++n) {
                const TCorredor& c = corredores[n];
                if (!c.Lanzado || c.Estado != TEstado::EnPausa)
                    continue;
                const std::optional<double>& error = enPausa.at(n).Error;
                if (!peor) {
                    peor = n;
                    continue;
                }
                const std::optional<double>& delPeor = enPausa.at(*peor).Error;
                if (delPeor && (!error || *error > *delPeor || (*error == *delPeor && c.Semilla > corredores[*peor].Semilla)))
                    peor = n;
                else if (!delPeor && !error && c.Semilla > corredores[*peor].Semilla)
                    peor = n;
            }
            if (!peor)
                return;
            lanzador.Suelta(*peor);
            corredores[*peor].Lanzado = false;
            corredores[*peor].Desde = 0;
            --enMemoria;
        }
    };
    // The rungs of the first file still racing: a rung's last seeds may
    // still run while the first ones it kept have gone on to the next.
    const auto detalle = [&]() {
        const auto enCarrera = [](const TCorredor& c) {
            return c.Estado != TEstado::Hecha && c.Estado != TEstado::Fallida;
        };
        std::optional<size_t> campo;
        for (const TCorredor& c : corredores)
            if (enCarrera(c) && (!campo || c.Campo < *campo))
                campo = c.Campo;
        if (!campo)
            return std::string();
        size_t menor = ultimo;
        size_t mayor = 0;
        for (const TCorredor& c : corredores)
            if (enCarrera(c) && c.Campo == *campo) {
                menor = std::min(menor, c.Peldano);
                mayor = std::max(mayor, c.Peldano);
            }
        const std::string de = " of " + std::to_string(peldanos.size()) + " (";
        if (menor == mayor)
            return "rung " + std::to_string(menor + 1) + de + std::to_string(peldanos[menor]) + " cycles)";
        return "rungs " + std::to_string(menor + 1) + "-" + std::to_string(mayor + 1) + de +
               std::to_string(peldanos[menor]) + "-" + std::to_string(peldanos[mayor]) + " cycles)";
    };

    int32_t hilosEnCurso = 0;
    try {
        while (pendientes > 0) {
            while (lanzador.EnCurso() < pedido.Trabajos) {
                const std::optional<size_t> n = siguiente();
                if (!n)
                    break;
                TCorredor& corredor = corredores[*n];
                // --jobs as CPUs: the threads of the searches that run (not
                // those paused) add up to no more than it; shared among the
                // searches that run now or wait to.
                const auto listas = std::count_if(corredores.begin(), corredores.end(), [](const TCorredor& c) {
                    return c.Estado == TEstado::EnCola || c.Estado == TEstado::Corre;
                });
                const int32_t hilos =
                    HilosDeBusqueda(pedido.Trabajos, pedido.Hilos, static_cast<size_t>(listas));
                if (!CabeOtra(pedido.Trabajos, hilosEnCurso, hilos))
                    break;
                if (corredor.Lanzado) {
                    lanzador.Sigue(*n, peldanos[corredor.Peldano], hilos);
                } else {
                    TEncargo encargo;
                    encargo.Archivo = campos[corredor.Campo].Archivo;
                    encargo.Poblacion = pedido.Poblacion;
                    encargo.Semilla = corredor.Semilla;
                    encargo.Ciclos = peldanos[corredor.Peldano];
                    encargo.Hilos = hilos;
                    encargo.Refinar = pedido.Refinar;
                    // Given more than one, the search uses as many of them as pay.
                    encargo.HilosAdaptables = !pedido.Hilos;
                    try {
                        lanzador.LanzaPorTramos(*n, encargo);
                        progreso.Empieza(*n, hilos);
                    } catch (const std::exception& e) {
                        progreso.Borra();
                        std::fprintf(stderr, "error: %s\n", e.what());
                        return 1;
                    }
                    corredor.Lanzado = true;
                }
                corredor.Estado = TEstado::Corre;
                corredor.Hilos = hilos;
                hilosEnCurso += hilos;
            }
            progreso.Detalle(detalle());
            progreso.Trabajo(hecho, trabajo);
            progreso.Muestra();
            for (TLanzador::TFin& fin : lanzador.Espera(1000)) {
                TCorredor& corredor = corredores[fin.Numero];
                TCampo& campo = campos[corredor.Campo];
                hilosEnCurso -= corredor.Hilos;
                corredor.Hilos = 0;
                if (!fin.Fila) {
                    progreso.Termina(fin.Numero, nullptr);
                    progreso.Borra();
                    fallos.push_back(campo.Archivo + ", seed " + std::to_string(corredor.Semilla) + ": " + fin.Fallo);
                    std::fprintf(stderr, "error: %s\n", fallos.back().c_str());
                    corredor.Estado = TEstado::Fallida;
                    --pendientes;
                    aplica(campo.Peldanos[corredor.Peldano].Falta());
                    continue;
                }
                hecho += static_cast<double>(fin.Fila->Ciclos - corredor.Desde);
                corredor.Desde = fin.Fila->Ciclos;
                corredor.Estado = TEstado::EnPausa;
                const std::optional<double> error = fin.Fila->Error;
                enPausa[fin.Numero] = std::move(*fin.Fila);
                if (corredor.Peldano == ultimo)
                    escribe(fin.Numero);
                else
                    aplica(campo.Peldanos[corredor.Peldano].Llega(fin.Numero, error, corredor.Semilla));
            }
            sueltaDeMas();
            if (const int senal = lanzador.Senal(); senal != 0) {
                lanzador.DetenTodo();
                progreso.Borra();
                std::fprintf(stderr, "stopped by signal %d: %zu of %zu searches done and kept%s\n", senal,
                             corredores.size() - pendientes, corredores.size(),
                             pedido.Salida.empty() ? ""
                                                   : "; the same command with --resume runs the rest, the seeds "
                                                     "still in the race again from their start");
                return 128 + senal;
            }
        }
    } catch (const TErrorDeResultados& e) {
        progreso.Borra();
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    progreso.Borra();
    std::string resumen = Resumen(archivos, filas, progreso.Duraciones());
    for (const TCampo& campo : campos)
        if (!campo.Semillas.empty())
            resumen += campo.Archivo + ": seeds at each rung: " +
                       Llegadas(campo.Archivo, campo.Semillas, peldanos, filas) + '\n';
    resumen += ListaDeFallos(fallos);
    std::fputs(resumen.c_str(), pedido.Salida.empty() ? stderr : stdout);
    return fallos.empty() ? 0 : 1;
}
