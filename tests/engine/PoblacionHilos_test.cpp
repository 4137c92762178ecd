// A search with helper threads is the same search: every draw, tie, error,
// best record and individual as with one thread, bit for bit.

#include "Ayudas.h"
#include "Errores.h"
#include "Evaluador.h"
#include "Mersenne.h"
#include "Poblacion.h"
#include "Sorteos.h"
#include "Texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Fewer cycles where every memory access is instrumented; enough still for
// every small population to wait for pending jobs many times over.
#if defined(__SANITIZE_THREAD__)
constexpr int64_t Ciclos = 2000;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int64_t Ciclos = 4000;
#else
constexpr int64_t Ciclos = 20000;
#endif

bool MismosBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// 1000 points of z = x sin(y) + ln(1 + x^2) with regions where many programs
// fault: y = 0 (divisions by y, logarithms of y), x = 1e150 (its cube and
// (z - x^2)^2 overflow) and x = y (x - y is 0). z keeps the value of the
// smooth series there, so that programs which avoid the fault still score.
void SerieConRegionesQueFallan(TPoblacion& p)
{
    p.NumDatos = MAXDATOS;
    for (int32_t k = 1; k <= MAXDATOS; ++k) {
        const double x = -3.0 + (k % 61) * 0.1;
        const double y = -2.0 + (k % 47) * 0.09;
        p.DatoX[k] = x;
        p.DatoY[k] = y;
        p.DatoZ[k] = x * std::sin(y) + std::log(1 + x * x);
        if (k > 200 && k <= 260)
            p.DatoY[k] = 0.0;
        else if (k > 500 && k <= 530)
            p.DatoX[k] = 1e150;
        else if (k > 800 && k <= 840)
            p.DatoY[k] = p.DatoX[k];
    }
}

struct TSerie {
    const char* Nombre;
    std::function<void(TPoblacion&)> Carga;
};

void PrintTo(const TSerie& serie, std::ostream* salida) { *salida << serie.Nombre; }

TSerie Ejemplo(const char* nombre)
{
    return {nombre, [nombre](TPoblacion& p) { p.CargaDatos(apoyo::Ejemplo(std::string(nombre) + ".trio")); }};
}

const TSerie Series[] = {Ejemplo("lineal"), Ejemplo("seno"), Ejemplo("cuadratica"),
                         {"con_fallos", SerieConRegionesQueFallan}};

// What a search leaves to compare.
struct TBusqueda {
    std::vector<std::pair<int32_t, double>> Trayectoria;  // after every 1000th cycle
    std::vector<TIndividuo> Individuos;
    int32_t SorteoSiguiente = 0;
    uint64_t Trabajo = 0;
    uint64_t Pendientes = 0;
    uint64_t Repartidas = 0;
    uint64_t Adelantadas = 0;
    uint64_t Relevos = 0;
    uint64_t Tempranas = 0;
};

using TModo = TMemoriaTareas::TModo;

// What the search of p left, once its jobs have ended, with its trajectory.
TBusqueda Recoge(TPoblacion& p, int32_t tamano, std::vector<std::pair<int32_t, double>> trayectoria)
{
    // Reading the individuals would be safe anyway (a job only reads them);
    // the work counter is complete only once every job has ended.
    p.EsperaTrabajos();
    TBusqueda b;
    b.Trayectoria = std::move(trayectoria);
    b.Individuos.assign(&p.Individuos[1], &p.Individuos[tamano + 1]);
    b.SorteoSiguiente = MTAleatorio();
    b.Trabajo = p.PiezasPorPuntoCalculadas();
    b.Pendientes = p.TorneosConPendiente;
    b.Repartidas = p.EvaluacionesRepartidas;
    b.Adelantadas = p.EvaluacionesAdelantadas;
    b.Relevos = p.TorneosConRelevo;
    b.Tempranas = p.CadenasTempranas;
    return b;
}

TBusqueda Busca(const TSerie& serie, int32_t tamano, int32_t hilos, TModo memoria = TModo::Automatico,
                int64_t plazoDeRelevo = TPoblacion::PlazoDeRelevoPorOmision)
{
    auto p = std::make_unique<TPoblacion>(20240917u);
    p->FijaHilos(hilos);
    p->PlazoDeRelevo = plazoDeRelevo;
    p->FijaMemoria(memoria);
    serie.Carga(*p);
    p->IniciaPoblacion(tamano);
    std::vector<std::pair<int32_t, double>> trayectoria;
    for (int64_t c = 1; c <= Ciclos; ++c) {
        p->Evoluciona();
        if (c % 1000 == 0)
            trayectoria.emplace_back(p->MejorIndividuo, p->MejorAjuste);
    }
    return Recoge(*p, tamano, std::move(trayectoria));
}

// The same search: trajectory, population and the generator's next draw.
void EsperaLaMismaBusqueda(const TBusqueda& referencia, const TBusqueda& b)
{
    ASSERT_EQ(referencia.Trayectoria.size(), b.Trayectoria.size());
    for (size_t n = 0; n < b.Trayectoria.size(); ++n) {
        SCOPED_TRACE("cycle " + std::to_string((n + 1) * 1000));
        ASSERT_EQ(referencia.Trayectoria[n].first, b.Trayectoria[n].first);
        ASSERT_TRUE(MismosBits(referencia.Trayectoria[n].second, b.Trayectoria[n].second));
    }
    ASSERT_EQ(referencia.Individuos.size(), b.Individuos.size());
    for (size_t i = 0; i < b.Individuos.size(); ++i)
        ASSERT_TRUE(ayudas::MismoIndividuo(referencia.Individuos[i], b.Individuos[i])) << "individual " << i + 1;
    EXPECT_EQ(referencia.SorteoSiguiente, b.SorteoSiguiente);
}

// The same search with the same work: every job ran exactly once, whoever
// ran it, and the memory of results spared the same ones.
void EsperaLaMisma(const TBusqueda& referencia, const TBusqueda& b)
{
    EsperaLaMismaBusqueda(referencia, b);
    EXPECT_EQ(referencia.Trabajo, b.Trabajo);
}

const char* NombreDe(TModo modo)
{
    return modo == TModo::Siempre ? "memory on" : modo == TModo::Nunca ? "memory off" : "memory auto";
}

class Poblacion_Hilos : public testing::TestWithParam<std::tuple<TSerie, int32_t>> {
protected:
    void SetUp() override { plataforma::FijaSeparadorDecimal('.'); }
};

TEST_P(Poblacion_Hilos, LaMismaBusquedaConCualquierNumeroDeHilos)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    const auto& [serie, tamano] = GetParam();
    // The memory of results, forced on or off or left to switch itself, only
    // spares work: the search is the one that one thread gives without it.
    const TBusqueda sinMemoria = Busca(serie, tamano, 1, TModo::Nunca);
    EXPECT_EQ(sinMemoria.Pendientes, 0u);
    EXPECT_NE(sinMemoria.Trayectoria.back().first, -1);
    for (const TModo memoria : {TModo::Nunca, TModo::Siempre, TModo::Automatico}) {
        SCOPED_TRACE(NombreDe(memoria));
        const TBusqueda referencia = memoria == TModo::Nunca ? sinMemoria : Busca(serie, tamano, 1, memoria);
        EsperaLaMismaBusqueda(sinMemoria, referencia);
        // Forced on and off with every count of threads; the switch, which
        // decides from the tasks alone, with a few.
        const std::vector<int32_t> cuentas =
            memoria == TModo::Automatico ? std::vector<int32_t>{2, 5, 8} : std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8};
        for (const int32_t hilos : cuentas) {
            SCOPED_TRACE(std::to_string(hilos) + " threads");
            const TBusqueda b = Busca(serie, tamano, hilos, memoria);
            EsperaLaMisma(referencia, b);
            // With 4 threads or more, new individuals over more than one
            // block of points are evaluated in parts, here with or without
            // faults among them.
            if (hilos >= 4 && (std::string(serie.Nombre) == "cuadratica" || std::string(serie.Nombre) == "con_fallos")) {
                EXPECT_GT(b.Repartidas, 0u);
            }
            // And the programs that the next creations would draw are
            // evaluated ahead: the second contender created right after the
            // first, or a replacement after a fault, takes its result.
            if (hilos >= 4) {
                EXPECT_GT(b.Adelantadas, 0u);
            }
            // Most of those chains are handed over a cycle early, by a cycle
            // that foresees the next one's draws; two or three individuals
            // draw this cycle's contenders again, which it cannot foresee.
            if (hilos >= 4 && tamano >= 100) {
                EXPECT_GT(b.Tempranas, 0u);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tabla, Poblacion_Hilos,
                         testing::Combine(testing::ValuesIn(Series), testing::Values(2, 3, 100, 2000, 10000)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Nombre) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// With two individuals the loser is drawn again in the very next cycle, while
// its job is still pending: the table above meets pending jobs (on a series
// where the search does not settle on one-piece programs, which need none).
TEST(Poblacion_HilosCambios, ConDosIndividuosCadaCicloEsperaAlPerdedor)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    plataforma::FijaSeparadorDecimal('.');
    for (int32_t hilos : {2, 8}) {
        const TBusqueda b = Busca(Series[2], 2, hilos);
        EXPECT_GT(b.Pendientes, 0u) << hilos << " threads";
    }
}

// The cycle that waits for a job a helper runs on its copy runs it itself at
// once, the helper's result then dropped: whoever publishes, the search and
// its work are those of one thread. (Which jobs the cycle takes over depends
// on timing; that every one gives the same bits does not.)
TEST(Poblacion_HilosCambios, LaMismaBusquedaSiElCicloHaceLosTrabajosQueEspera)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    plataforma::FijaSeparadorDecimal('.');
    uint64_t relevos = 0;
    for (const TSerie& serie : Series)
        for (const int32_t tamano : {2, 100, 2000}) {
            SCOPED_TRACE(std::string(serie.Nombre) + ", population " + std::to_string(tamano));
            const TBusqueda uno = Busca(serie, tamano, 1);
            for (const int32_t hilos : {2, 4, 8}) {
                SCOPED_TRACE(std::to_string(hilos) + " threads");
                const TBusqueda b = Busca(serie, tamano, hilos, TModo::Automatico, 0);
                EsperaLaMisma(uno, b);
                relevos += b.Relevos;
            }
        }
    // Informative only: how many waits the cycle ended by running the job.
    RecordProperty("relevos", static_cast<int>(relevos));
}

// 1000 points of z = x + y with traps: y = 0 at point 450 (block 3, the
// riskiest, which one evaluation computes first), x = 1e300 at point 100
// (x * x overflows there), x = -1 at point 900 (the logarithm of x + 1
// faults there): all three among the probe's points. And two that are not:
// x = 3.15 at point 400 (block 3) and x = 3.05 at point 700 (block 5), where
// 1 / (x - 3.15) and 1 / (x - 3.05) fault.
void SerieConTrampasArriesgadas(TPoblacion& p)
{
    p.NumDatos = MAXDATOS;
    for (int32_t k = 1; k <= MAXDATOS; ++k) {
        p.DatoX[k] = 2.0 + (k % 37) * 0.1;
        p.DatoY[k] = 1.0 + (k % 53) * 0.1;
        p.DatoZ[k] = p.DatoX[k] + p.DatoY[k];
    }
    p.DatoY[451] = 0.0;
    p.DatoX[101] = 1e300;
    p.DatoX[901] = -1.0;
    p.DatoX[401] = 3.15;
    p.DatoX[701] = 3.05;
}

// A new individual evaluated in parts counts the work of one evaluation,
// which computes the probe's points first, then the riskiest block, then
// the rest in order, and the search goes on as with one thread.
TEST(Poblacion_HilosCambios, PorPartesCuentaElTrabajoDeUnaEvaluacion)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    using ayudas::Pieza;
    const TPieza masUno = Pieza(0, true, 1, 0, operador::Suma, false, 0, 1.0);      // y + 1
    const TPieza porDos = Pieza(0, true, 1, 0, operador::Producto, false, 0, 2.0);  // y * 2
    const TPieza inversa = Pieza(0, false, 0, 1.0, operador::Division, true, 2, 0); // 1 / slot 2
    const auto menos = [](double c) { return Pieza(0, true, 0, 0, operador::Resta, false, 0, c); };  // x - c
    struct TCaso {
        const char* Nombre;
        TPieza Segunda;  // piece 2
        TPieza Tercera;  // piece 3; piece 4 is piece 3 + y
    };
    const TCaso casos[] = {
        {"fault at a probe point", Pieza(0, false, 0, 1.0, operador::Division, true, 1, 0), masUno},
        {"at a probe point, in the first block", Pieza(0, true, 0, 0, operador::Producto, true, 0, 0), masUno},
        {"at a probe point, in the last block", Pieza(funcion::Logaritmo, true, 0, 0, operador::Suma, false, 0, 1.0),
         masUno},
        {"in the riskiest block only", menos(3.15), inversa},
        {"in a later block only", menos(3.05), inversa},
        {"no fault", porDos, masUno},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        const auto busca = [&](int32_t hilos) {
            auto p = std::make_unique<TPoblacion>(4242u);
            p->FijaHilos(hilos);
            p->RepartirDesdeHilos = 2;
            SerieConTrampasArriesgadas(*p);
            p->IniciaPoblacion(2);
            for (int32_t i = 1; i <= 2; ++i) {
                TIndividuo& ind = p->Individuos[i];
                ind.Creado = true;
                ind.NumPiezas = 4;
                ind.Piezas[2] = i == 1 ? caso.Segunda : porDos;
                ind.Piezas[3] = i == 1 ? caso.Tercera : masUno;
                // Not x itself: at x = 1e300 the sum would overflow in the first block.
                ind.Piezas[4] = Pieza(0, true, 3, 0, operador::Suma, true, 1, 0);
            }
            std::vector<std::pair<int32_t, double>> trayectoria;
            for (int c = 0; c < 3; ++c) {
                p->Evoluciona();
                trayectoria.emplace_back(p->MejorIndividuo, p->MejorAjuste);
            }
            return Recoge(*p, 2, std::move(trayectoria));
        };
        const TBusqueda uno = busca(1);
        const TBusqueda porPartes = busca(2);
        EXPECT_GT(porPartes.Repartidas, 0u);
        EsperaLaMisma(uno, porPartes);
    }
}

// The hand-overs between cycles: a change of thread count, a new population
// size and a new data series, each with jobs pending, change nothing,
// against one thread and against the plain evaluation without shortcuts.
TEST(Poblacion_HilosCambios, LaMismaBusquedaAtravesDeCadaCambio)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    plataforma::FijaSeparadorDecimal('.');
    const auto busca = [](const std::vector<int32_t>& hilos, bool porPunto = false) {
        auto p = std::make_unique<TPoblacion>(99u);
        p->PorPunto = porPunto;
        p->CargaDatos(apoyo::Ejemplo("cuadratica.trio"));
        p->IniciaPoblacion(40);
        std::vector<std::pair<int32_t, double>> traza;
        for (size_t etapa = 0; etapa < hilos.size(); ++etapa) {
            p->FijaHilos(hilos[etapa]);
            if (etapa == 2)
                p->IniciaPoblacion(30);
            if (etapa == 3)
                p->CargaDatos(apoyo::Ejemplo("seno.trio"));
            for (int c = 1; c <= 1500; ++c) {
                p->Evoluciona();
                traza.emplace_back(p->MejorIndividuo, p->MejorAjuste);
            }
        }
        p->EsperaTrabajos();
        return std::make_pair(traza, p->PiezasPorPuntoCalculadas());
    };
    const auto llana = busca({1, 1, 1, 1, 1}, true);
    const auto uno = busca({1, 1, 1, 1, 1});
    const auto varios = busca({4, 2, 8, 3, 1});
    ASSERT_EQ(llana.first.size(), varios.first.size());
    ASSERT_EQ(uno.first.size(), varios.first.size());
    for (size_t n = 0; n < uno.first.size(); ++n) {
        ASSERT_EQ(llana.first[n].first, uno.first[n].first) << "cycle " << n + 1;
        ASSERT_TRUE(MismosBits(llana.first[n].second, uno.first[n].second)) << "cycle " << n + 1;
        ASSERT_EQ(uno.first[n].first, varios.first[n].first) << "cycle " << n + 1;
        ASSERT_TRUE(MismosBits(uno.first[n].second, varios.first[n].second)) << "cycle " << n + 1;
    }
    EXPECT_EQ(uno.second, varios.second);
}

// With 4 threads or more a creation may take a program that a helper drew
// ahead, and move the generator past its words, without drawing: only when
// the generator's words are the very ones it was drawn from. Here, between
// cycles, the two draws of the next contenders are made, so that a creation
// meets the program drawn ahead for them: half the times once the helpers
// have finished, half the times at once, when its job may not have drawn it
// yet and the creation runs or awaits that job. Every other time words are
// changed first, which no search does: those ahead, or those already drawn,
// which only a program drawn past a regeneration depends on. Each creation
// must give what the generator's words give.
TEST(Poblacion_HilosCambios, UnaCreacionTomaElProgramaSorteadoSoloConLasMismasPalabras)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    plataforma::FijaSeparadorDecimal('.');
    auto p = std::make_unique<TPoblacion>(31u);
    p->FijaHilos(4);
    SerieConRegionesQueFallan(*p);
    p->IniciaPoblacion(20);
    for (int vez = 0; vez < 400; ++vez) {
        SCOPED_TRACE(vez);
        for (int c = 0; c < 7; ++c)
            p->Evoluciona();
        MTAleatorio();
        MTAleatorio();
        if (vez % 4 < 2)
            p->EsperaTrabajos();
        if (vez % 2 == 1) {
            const bool yaSorteadas = vez % 8 >= 4;
            const int32_t desde = yaSorteadas ? 0 : MTIndice;
            const int32_t hasta = yaSorteadas ? MTIndice : 624;
            for (int32_t k = desde; k < hasta; ++k)
                MTEstado[k] ^= 0x00010000u;
        }
        TIndividuo esperado{};
        TMTAdelanto adelanto;
        SorteaPrograma(esperado, TDelAdelanto{adelanto});
        const int32_t siguiente = adelanto.Aleatorio();
        const int32_t i = vez % 20 + 1;
        p->CreaIndividuo(i);
        ASSERT_TRUE(MismoPrograma(p->Individuos[i], esperado));
        ASSERT_EQ(MTAleatorio(), siguiente);
    }
    EXPECT_GT(p->EvaluacionesAdelantadas, 0u);
}

int32_t HilosDelProceso()
{
    int32_t n = 0;
    for ([[maybe_unused]] const auto& tarea : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(Poblacion_HilosCambios, LosAyudantesVivenLoQueSuBusqueda)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    plataforma::FijaSeparadorDecimal('.');
    // ThreadSanitizer starts a thread of its own with the first thread.
    std::thread([] {}).join();
    const int32_t antes = HilosDelProceso();
    auto p = ayudas::NuevaPoblacion();
    p->FijaHilos(4);
    p->CargaDatos(apoyo::Ejemplo("seno.trio"));
    p->IniciaPoblacion(100);
    // Nothing starts before the first cycle with work for helpers.
    EXPECT_EQ(HilosDelProceso(), antes);
    for (int c = 0; c < 200; ++c)
        p->Evoluciona();
    EXPECT_EQ(HilosDelProceso(), antes + 3);
    p->FijaHilos(2);
    EXPECT_EQ(HilosDelProceso(), antes);
    for (int c = 0; c < 200; ++c)
        p->Evoluciona();
    EXPECT_EQ(HilosDelProceso(), antes + 1);
    p.reset();
    EXPECT_EQ(HilosDelProceso(), antes);

    // One thread, or the point-by-point reference, start no helper at all.
    for (const bool porPunto : {false, true}) {
        auto q = ayudas::NuevaPoblacion();
        q->FijaHilos(porPunto ? 4 : 1);
        q->PorPunto = porPunto;
        q->CargaDatos(apoyo::Ejemplo("seno.trio"));
        q->IniciaPoblacion(100);
        for (int c = 0; c < 200; ++c)
            q->Evoluciona();
        EXPECT_EQ(HilosDelProceso(), antes) << (porPunto ? "point by point" : "1 thread");
    }
}

TEST(Poblacion_HilosCambios, PorOmisionCadaProcesadorDelProceso)
{
    cpu_set_t mascara;
    CPU_ZERO(&mascara);
    ASSERT_EQ(sched_getaffinity(0, sizeof mascara, &mascara), 0);
    EXPECT_EQ(ayudas::NuevaPoblacion()->Hilos(), CPU_COUNT(&mascara));
}

TEST(Poblacion_HilosCambios, FueraDeRangoNoCambiaNada)
{
    auto p = ayudas::NuevaPoblacion();
    p->FijaHilos(3);
    for (int32_t hilos : {0, -1, 1025, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(hilos);
        EXPECT_THAT([&] { p->FijaHilos(hilos); },
                    ThrowsMessage<plataforma::Excepcion>(StrEq("El número de hilos debe estar entre 1 y 1024.")));
        EXPECT_EQ(p->Hilos(), 3);
    }
    p->FijaHilos(1024);
    EXPECT_EQ(p->Hilos(), 1024);
}

// How an adaptive search's count is decided, for the table below: by the
// measurements (no hook), or by a hook that changes it in ways no
// measurement would.
struct TDecisor {
    const char* Nombre;
    std::function<std::function<int32_t(int32_t)>()> Nuevo;
};

void PrintTo(const TDecisor& decisor, std::ostream* salida) { *salida << decisor.Nombre; }

const TDecisor Decisores[] = {
    {"medido", [] { return std::function<int32_t(int32_t)>(); }},
    {"alterna_1_y_8", [] { return std::function<int32_t(int32_t)>([](int32_t n) { return n == 1 ? 8 : 1; }); }},
    {"sube_y_baja",
     [] {
         return std::function<int32_t(int32_t)>([paso = 0](int32_t) mutable {
             paso = (paso + 1) % 14;
             return paso < 8 ? paso + 1 : 15 - paso;
         });
     }},
    {"al_azar",
     [] {
         return std::function<int32_t(int32_t)>([x = 12345u](int32_t) mutable {
             x = x * 1103515245u + 12345u;
             return static_cast<int32_t>(x >> 16) % 8 + 1;
         });
     }},
    // Out of range both ways: the search keeps to 1 and its maximum.
    {"fuera_de_rango", [] { return std::function<int32_t(int32_t)>([](int32_t n) { return n > 1 ? -5 : 99; }); }},
};

class Poblacion_HilosAdaptables : public testing::TestWithParam<std::tuple<TDecisor, TSerie, int32_t>> {
protected:
    void SetUp() override { plataforma::FijaSeparadorDecimal('.'); }
};

TBusqueda BuscaAdaptando(const TSerie& serie, int32_t tamano, const TDecisor& decisor, TModo memoria,
                         std::vector<int32_t>* usados = nullptr)
{
    auto p = std::make_unique<TPoblacion>(20240917u);
    p->AdaptaHilos(8);
    p->DecideHilos = decisor.Nuevo();
    p->FijaMemoria(memoria);
    serie.Carga(*p);
    p->IniciaPoblacion(tamano);
    std::vector<std::pair<int32_t, double>> trayectoria;
    for (int64_t c = 1; c <= Ciclos; ++c) {
        p->Evoluciona();
        if (usados != nullptr && (usados->empty() || usados->back() != p->HilosEnUso()))
            usados->push_back(p->HilosEnUso());
        if (c % 1000 == 0)
            trayectoria.emplace_back(p->MejorIndividuo, p->MejorAjuste);
    }
    EXPECT_TRUE(p->HilosAdaptables());
    EXPECT_EQ(p->Hilos(), 8);
    return Recoge(*p, tamano, std::move(trayectoria));
}

// Whatever the adaptation decides, and whenever, the search is the one that
// one thread gives, with the same work, with the memory of results on, off
// or switching itself.
TEST_P(Poblacion_HilosAdaptables, LaMismaBusquedaDecidaLoQueDecida)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    const auto& [decisor, serie, tamano] = GetParam();
    for (const TModo memoria : {TModo::Automatico, TModo::Siempre, TModo::Nunca}) {
        SCOPED_TRACE(NombreDe(memoria));
        const TBusqueda referencia = Busca(serie, tamano, 1, memoria);
        std::vector<int32_t> usados;
        const TBusqueda b = BuscaAdaptando(serie, tamano, decisor, memoria, &usados);
        EsperaLaMisma(referencia, b);
        for (const int32_t n : usados) {
            EXPECT_GE(n, 1);
            EXPECT_LE(n, 8);
        }
        // The hooks change the count many times in a search.
        if (std::string(decisor.Nombre) != "medido") {
            EXPECT_GT(usados.size(), 10u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tabla, Poblacion_HilosAdaptables,
                         testing::Combine(testing::ValuesIn(Decisores),
                                          testing::Values(Series[2], Series[3]), testing::Values(3, 100, 2000)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Nombre) + "_" +
                                    std::get<1>(info.param).Nombre + "_" + std::to_string(std::get<2>(info.param));
                         });

// Between two searches, once a search has stopped or before one starts, no
// helper runs: each sleeps, whether it worked last or was let go, and none
// wakes until there is work again.
TEST(Poblacion_HilosAdaptacion, AlPararseLosAyudantesDuermen)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    plataforma::FijaSeparadorDecimal('.');
    const auto quietos = [](const TPoblacion& p) {
        for (int vez = 0; vez < 200; ++vez) {
            if (p.AyudantesDormidos() == p.AyudantesArrancados()) {
                const uint64_t despertares = p.DespertaresDeAyudantes();
                std::this_thread::sleep_for(100ms);
                if (p.AyudantesDormidos() == p.AyudantesArrancados() && p.DespertaresDeAyudantes() == despertares)
                    return true;
            } else {
                std::this_thread::sleep_for(100ms);
            }
        }
        return false;
    };
    for (const bool adaptable : {false, true}) {
        SCOPED_TRACE(adaptable ? "adaptive" : "fixed");
        auto p = ayudas::NuevaPoblacion();
        if (adaptable) {
            p->AdaptaHilos(6);
            p->DecideHilos = [](int32_t n) { return n == 6 ? 2 : 6; };
        } else {
            p->FijaHilos(6);
        }
        p->CargaDatos(apoyo::Ejemplo("cuadratica.trio"));
        p->IniciaPoblacion(200);
        for (int vuelta = 0; vuelta < 3; ++vuelta) {
            SCOPED_TRACE(vuelta);
            for (int c = 0; c < 1000 + 37 * vuelta; ++c)
                p->Evoluciona();
            ASSERT_EQ(p->AyudantesArrancados(), 5);
            EXPECT_TRUE(quietos(*p));
        }
    }
}

// By default a search adapts its count, up to every CPU of the process;
// FijaHilos fixes it, AdaptaHilos with another maximum adapts again, and a
// maximum out of range changes nothing.
TEST(Poblacion_HilosAdaptacion, PorOmisionSeAdaptaHastaCadaProcesador)
{
    cpu_set_t mascara;
    CPU_ZERO(&mascara);
    ASSERT_EQ(sched_getaffinity(0, sizeof mascara, &mascara), 0);
    auto p = ayudas::NuevaPoblacion();
    EXPECT_TRUE(p->HilosAdaptables());
    EXPECT_EQ(p->Hilos(), CPU_COUNT(&mascara));
    EXPECT_GE(p->HilosEnUso(), 1);
    EXPECT_LE(p->HilosEnUso(), p->Hilos());
    p->FijaHilos(p->Hilos());
    EXPECT_FALSE(p->HilosAdaptables());
    EXPECT_EQ(p->HilosEnUso(), p->Hilos());
    EXPECT_EQ(p->Adaptacion(), nullptr);
    p->AdaptaHilos(3);
    EXPECT_TRUE(p->HilosAdaptables());
    EXPECT_EQ(p->Hilos(), 3);
    for (int32_t hilos : {0, -1, 1025}) {
        EXPECT_THAT([&] { p->AdaptaHilos(hilos); },
                    ThrowsMessage<plataforma::Excepcion>(StrEq("El número de hilos debe estar entre 1 y 1024.")));
        EXPECT_EQ(p->Hilos(), 3);
        EXPECT_TRUE(p->HilosAdaptables());
    }
    p->FijaHilos(5);
    EXPECT_EQ(p->Hilos(), 5);
    EXPECT_EQ(p->HilosEnUso(), 5);
    EXPECT_FALSE(p->HilosAdaptables());
}

// An adaptive search starts its maximum's helpers once, with the first job
// for them, whatever count it uses; they end with the store.
TEST(Poblacion_HilosAdaptacion, LosAyudantesSonLosDelMaximo)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel: no evaluation is worked out ahead";
    plataforma::FijaSeparadorDecimal('.');
    std::thread([] {}).join();
    const int32_t antes = HilosDelProceso();
    auto p = ayudas::NuevaPoblacion();
    p->AdaptaHilos(5);
    p->DecideHilos = [](int32_t n) { return n % 5 + 1; };
    p->CargaDatos(apoyo::Ejemplo("seno.trio"));
    p->IniciaPoblacion(100);
    EXPECT_EQ(HilosDelProceso(), antes);
    for (int c = 0; c < 2000; ++c) {
        p->Evoluciona();
        const int32_t hilos = HilosDelProceso();
        ASSERT_TRUE(hilos == antes || hilos == antes + 4) << "cycle " << c;
    }
    EXPECT_EQ(HilosDelProceso(), antes + 4);
    p.reset();
    EXPECT_EQ(HilosDelProceso(), antes);
}

}  // namespace
