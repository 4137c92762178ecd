// The helper threads on their own, with kernels of the test's making: every
// job runs once and publishes its result, a stop reaches the owner while it
// waits for a job in progress, and idle helpers sleep.

#include "Ayudantes.h"

#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Counts each call in the pieces counter and gives the task's piece mask as
// the sum, or a fault for odd masks.
double Contador(const evaluador::TTarea& t)
{
    *t.PiezasPorPunto += 1;
    return t.Piezas % 2 ? -1.0 : static_cast<double>(t.Piezas);
}

std::atomic<bool> Suelta{false};
std::atomic<int> Empezados{0};

// Holds its thread until the test lets it go.
double Retenido(const evaluador::TTarea& t)
{
    Empezados.fetch_add(1);
    while (!Suelta.load())
        std::this_thread::sleep_for(1ms);
    *t.PiezasPorPunto += 1;
    return 5.0;
}

TTrabajo Trabajo(evaluador::TNucleo nucleo, uint32_t piezas, bool sumar)
{
    evaluador::TTarea tarea{};
    tarea.Piezas = piezas;
    tarea.Sumar = sumar;
    return {.AjusteGanador = 0.25, .Tarea = tarea, .Nucleo = nucleo};
}

// As the store hands a job over: queued, or run at once when the queue is
// full. True when it was queued.
bool Encarga(TAyudantes& ayudantes, TAnticipado& destino, const TTrabajo& trabajo,
             evaluador::TColumnas& columnas, uint64_t& contador)
{
    if (ayudantes.Encarga(destino, trabajo))
        return true;
    destino.Ejecuta(trabajo, columnas, contador);
    return false;
}

double SegundosDeCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST(Ayudantes, CadaTrabajoSeHaceUnaVezYPublicaSuResultado)
{
    constexpr uint32_t Trabajos = 20000;
    auto resultados = std::make_unique<TAnticipado[]>(Trabajos);
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    uint64_t enLinea = 0;
    {
        TAyudantes ayudantes(3, 4);
        for (uint32_t n = 0; n < Trabajos; ++n) {
            if (!Encarga(ayudantes, resultados[n], Trabajo(Contador, n, n % 3 != 0), *columnas, propios))
                ++enLinea;
            // Now and then the owner needs a result before a helper began it.
            if (n % 7 == 0)
                ayudantes.Adelanta(resultados[n / 2], *columnas, propios);
        }
        ASSERT_TRUE(ayudantes.Espera([&] { return !ayudantes.HayPendientes(); }, [] { return false; }, *columnas,
                                     propios));
        EXPECT_EQ(propios + ayudantes.PiezasPorPunto(), Trabajos);
        for (uint32_t n = 0; n < Trabajos; ++n) {
            const TAnticipado& r = resultados[n];
            if (n % 2) {
                ASSERT_EQ(r.Estado(), TAnticipado::Falla) << n;
            } else {
                ASSERT_EQ(r.Estado(), TAnticipado::Suma) << n;
                // Without the sum, the winner's error.
                ASSERT_EQ(r.Ajuste, n % 3 != 0 ? static_cast<double>(n) : 0.25) << n;
            }
        }
    }
    // Informative only: how often the queue was full.
    RecordProperty("en_linea", static_cast<int>(enLinea));
}

TEST(Ayudantes, UnaParadaLlegaAlDuenoMientrasEsperaUnTrabajoEnCurso)
{
    Suelta = false;
    Empezados = 0;
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    TAnticipado destino;
    TAyudantes ayudantes(1, 2);
    ASSERT_TRUE(Encarga(ayudantes, destino, Trabajo(Retenido, 2, true), *columnas, propios));
    while (Empezados.load() == 0)
        std::this_thread::sleep_for(1ms);
    // Begun by the helper: not the owner's to run any more.
    EXPECT_FALSE(ayudantes.Adelanta(destino, *columnas, propios));

    std::atomic<bool> continuar{true};
    std::thread parada([&] {
        std::this_thread::sleep_for(20ms);
        continuar = false;
    });
    const bool listo = ayudantes.Espera([&] { return !destino.EsPendiente(); }, [&] { return !continuar.load(); },
                                        *columnas, propios);
    parada.join();
    EXPECT_FALSE(listo);
    // The job is still held: the wait ended by the stop alone.
    EXPECT_TRUE(destino.EsPendiente());
    EXPECT_TRUE(ayudantes.HayPendientes());

    Suelta = true;
    ASSERT_TRUE(ayudantes.Espera([&] { return !ayudantes.HayPendientes(); }, [] { return false; }, *columnas,
                                 propios));
    EXPECT_EQ(destino.Estado(), TAnticipado::Suma);
    EXPECT_EQ(destino.Ajuste, 5.0);
}

TEST(Ayudantes, LosAyudantesOciososDuermen)
{
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    std::vector<TAnticipado> resultados(64);
    TAyudantes ayudantes(3, 4);
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        for (TAnticipado& r : resultados)
            Encarga(ayudantes, r, Trabajo(Contador, 2, true), *columnas, propios);
        ASSERT_TRUE(ayudantes.Espera([&] { return !ayudantes.HayPendientes(); }, [] { return false; }, *columnas,
                                     propios));
        // Three helpers spinning would burn three cores' worth of time; asleep
        // they burn next to none.
        std::this_thread::sleep_for(50ms);
        const double cpu = SegundosDeCpu();
        const auto inicio = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(300ms);
        const double pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        EXPECT_LT(SegundosDeCpu() - cpu, 0.25 * pared) << "round " << vuelta;
    }
    // And they wake for the next jobs: the rounds above all ended.
    EXPECT_EQ(propios + ayudantes.PiezasPorPunto(), 3 * resultados.size());
}

// The owner never runs the job here: only a helper that woke can end it.
TEST(Ayudantes, UnAyudanteDormidoDespiertaConElSiguienteTrabajo)
{
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    TAyudantes ayudantes(1, 4);
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        // Long enough to be asleep, and past its longest nap.
        std::this_thread::sleep_for(300ms);
        TAnticipado destino;
        ASSERT_TRUE(Encarga(ayudantes, destino, Trabajo(Contador, 2, true), *columnas, propios));
        const auto limite = std::chrono::steady_clock::now() + 20s;
        while (destino.EsPendiente() && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(destino.Estado(), TAnticipado::Suma) << "round " << vuelta;
    }
    EXPECT_EQ(propios, 0u);
    EXPECT_EQ(ayudantes.PiezasPorPunto(), 3u);
}

TEST(Ayudantes, AlDestruirseTerminanLosTrabajosEnCola)
{
    Suelta = false;
    Empezados = 0;
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    std::vector<TAnticipado> resultados(3);
    std::thread suelta;
    {
        TAyudantes ayudantes(1, 4);
        for (TAnticipado& r : resultados)
            ASSERT_TRUE(Encarga(ayudantes, r, Trabajo(Retenido, 2, true), *columnas, propios));
        while (Empezados.load() == 0)
            std::this_thread::sleep_for(1ms);
        suelta = std::thread([] {
            std::this_thread::sleep_for(20ms);
            Suelta = true;
        });
    }
    suelta.join();
    // The destructor joined the helper once it had run what it was given:
    // nothing writes a result after the helpers are gone.
    for (const TAnticipado& r : resultados)
        EXPECT_EQ(r.Estado(), TAnticipado::Suma);
}

std::atomic<int> Llamadas[4];

// Counts its calls per piece mask.
double PorMascara(const evaluador::TTarea& t)
{
    Llamadas[t.Piezas].fetch_add(1);
    return 10.0 * t.Piezas;
}

// The counts cleared and the one helper held in a job of its own, so that
// nothing leaves the queue until the test lets it go (Suelta).
void RetieneAlAyudante(TAyudantes& ayudantes, TAnticipado& retenido, evaluador::TColumnas& columnas,
                       uint64_t& propios)
{
    Suelta = false;
    Empezados = 0;
    for (auto& n : Llamadas)
        n = 0;
    ASSERT_TRUE(Encarga(ayudantes, retenido, Trabajo(Retenido, 0, true), columnas, propios));
    while (Empezados.load() == 0)
        std::this_thread::sleep_for(1ms);
}

// The owner runs a job ahead of the helpers and hands the same destination a
// new job while the old one's entry is still queued: the helper must skip
// that entry, and run the new job once, with its own data.
TEST(Ayudantes, UnaEntradaYaHechaSeSalta)
{
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    TAnticipado retenido;
    TAnticipado destino;
    TAyudantes ayudantes(1, 4);
    ASSERT_NO_FATAL_FAILURE(RetieneAlAyudante(ayudantes, retenido, *columnas, propios));

    ASSERT_TRUE(Encarga(ayudantes, destino, Trabajo(PorMascara, 1, true), *columnas, propios));
    ASSERT_TRUE(ayudantes.Adelanta(destino, *columnas, propios));
    EXPECT_EQ(destino.Estado(), TAnticipado::Suma);
    EXPECT_EQ(destino.Ajuste, 10.0);
    EXPECT_FALSE(ayudantes.Adelanta(destino, *columnas, propios));
    ASSERT_TRUE(Encarga(ayudantes, destino, Trabajo(PorMascara, 2, true), *columnas, propios));

    Suelta = true;
    ASSERT_TRUE(ayudantes.Espera([&] { return !ayudantes.HayPendientes(); }, [] { return false; }, *columnas,
                                 propios));
    EXPECT_EQ(destino.Estado(), TAnticipado::Suma);
    EXPECT_EQ(destino.Ajuste, 20.0);
    EXPECT_EQ(Llamadas[1].load(), 1);
    EXPECT_EQ(Llamadas[2].load(), 1);
}

// With the one helper held, an ordinary job and then two urgent ones are
// queued: the owner takes one urgent job back unrun, and a wait on urgent
// jobs only runs the other but not the ordinary one, which the helper runs
// once let go. Every job is accounted for, so nothing stays pending.
TEST(Ayudantes, LosUrgentesPrimeroYUnoSeDescarta)
{
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    TAnticipado retenido, ordinario, urgente, descartado;
    TAyudantes ayudantes(1, 4);
    ASSERT_NO_FATAL_FAILURE(RetieneAlAyudante(ayudantes, retenido, *columnas, propios));
    ASSERT_TRUE(ayudantes.Encarga(ordinario, Trabajo(PorMascara, 1, true)));
    ASSERT_TRUE(ayudantes.Encarga(urgente, Trabajo(PorMascara, 2, true), true));
    ASSERT_TRUE(ayudantes.Encarga(descartado, Trabajo(PorMascara, 3, true), true));
    ASSERT_TRUE(ayudantes.Descarta(descartado));
    EXPECT_EQ(descartado.Estado(), TAnticipado::Ninguno);
    EXPECT_FALSE(ayudantes.Descarta(descartado));

    // Waiting on urgent jobs only, the owner runs the urgent one itself, and
    // leaves the ordinary one to the helper.
    ASSERT_TRUE(ayudantes.Espera([&] { return !urgente.EsPendiente(); }, [] { return false; }, *columnas, propios,
                                 TAyudantes::TEnLaEspera::SoloUrgentes));
    EXPECT_EQ(urgente.Ajuste, 20.0);
    EXPECT_TRUE(ordinario.EsPendiente());
    Suelta = true;
    ASSERT_TRUE(ayudantes.Espera([&] { return !ayudantes.HayPendientes(); }, [] { return false; }, *columnas,
                                 propios));
    EXPECT_EQ(ordinario.Ajuste, 10.0);
    EXPECT_EQ(Llamadas[1].load(), 1);
    EXPECT_EQ(Llamadas[2].load(), 1);
    EXPECT_EQ(Llamadas[3].load(), 0);
}

// Polls until Listo holds, for up to 20 s: what a helper does once idle takes
// no time to speak of, but a loaded machine may hold it back a while.
template <class F>
bool Llega(F Listo)
{
    const auto limite = std::chrono::steady_clock::now() + 20s;
    while (!Listo()) {
        if (std::chrono::steady_clock::now() > limite)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Every helper asleep, and none woken over a tenth of a second, within 20 s:
// helpers woken by the last hand-overs may still be on their way back.
bool Quietos(const TAyudantes& ayudantes)
{
    for (int vez = 0; vez < 200; ++vez) {
        if (ayudantes.Dormidos() == ayudantes.Cuantos()) {
            const uint64_t despertares = ayudantes.Despertares();
            std::this_thread::sleep_for(100ms);
            if (ayudantes.Dormidos() == ayudantes.Cuantos() && ayudantes.Despertares() == despertares)
                return true;
        } else {
            std::this_thread::sleep_for(100ms);
        }
    }
    return false;
}

// Idle helpers fall asleep and stay asleep: none wakes while nothing is
// handed over, and the next job wakes one, which runs it.
TEST(Ayudantes, SinTrabajoTodosDuermenYNingunoDespierta)
{
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    std::vector<TAnticipado> resultados(64);
    TAyudantes ayudantes(3, 64);
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        SCOPED_TRACE(vuelta);
        for (TAnticipado& r : resultados)
            Encarga(ayudantes, r, Trabajo(Contador, 2, true), *columnas, propios);
        ASSERT_TRUE(ayudantes.Espera([&] { return !ayudantes.HayPendientes(); }, [] { return false; }, *columnas,
                                     propios));
        ASSERT_TRUE(Quietos(ayudantes));
    }
    TAnticipado ultimo;
    const uint64_t antes = propios;
    ASSERT_TRUE(ayudantes.Encarga(ultimo, Trabajo(Contador, 2, true)));
    ASSERT_TRUE(Llega([&] { return !ultimo.EsPendiente(); }));
    EXPECT_EQ(ultimo.Estado(), TAnticipado::Suma);
    EXPECT_EQ(propios, antes);
}

std::atomic<int> EnMarcha{0};
std::atomic<int> MasEnMarcha{0};

// Holds its thread a little and records how many such jobs ran at once.
double Solapado(const evaluador::TTarea& t)
{
    const int ahora = EnMarcha.fetch_add(1) + 1;
    for (int previo = MasEnMarcha.load(); ahora > previo && !MasEnMarcha.compare_exchange_weak(previo, ahora);) {
    }
    std::this_thread::sleep_for(2ms);
    EnMarcha.fetch_sub(1);
    *t.PiezasPorPunto += 1;
    return 1.0;
}

// Helpers let go take no job, and sleep; with none working, nothing is handed
// over; let work again, they all take jobs. The ordinary queue takes only
// the working helpers' share.
TEST(Ayudantes, SoloTrabajanLosQueSeDejan)
{
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    std::vector<TAnticipado> resultados(16);
    TAyudantes ayudantes(3, 64);
    const auto ronda = [&] {
        EnMarcha = 0;
        MasEnMarcha = 0;
        for (TAnticipado& r : resultados)
            EXPECT_TRUE(ayudantes.Encarga(r, Trabajo(Solapado, 2, true)));
        // The owner runs none: only helpers end them.
        EXPECT_TRUE(Llega([&] { return !ayudantes.HayPendientes(); }));
        return MasEnMarcha.load();
    };
    ayudantes.FijaActivos(1);
    EXPECT_EQ(ayudantes.Activos(), 1);
    EXPECT_EQ(ronda(), 1);
    EXPECT_TRUE(Quietos(ayudantes));

    ayudantes.FijaActivos(0);
    TAnticipado ninguno;
    EXPECT_FALSE(ayudantes.Encarga(ninguno, Trabajo(Contador, 2, true)));
    EXPECT_FALSE(ayudantes.Encarga(ninguno, Trabajo(Contador, 2, true), true));
    EXPECT_EQ(ninguno.Estado(), TAnticipado::Ninguno);

    ayudantes.FijaActivos(3);
    // Three at once at some point, unless the machine is too loaded to
    // overlap three 2 ms jobs out of 16; never more than three.
    const int juntos = ronda();
    EXPECT_GE(juntos, 2);
    EXPECT_LE(juntos, 3);
    EXPECT_EQ(propios, 0u);
    EXPECT_EQ(ayudantes.PiezasPorPunto(), 2 * resultados.size());

    // One of two helpers at work, held: a queue of 8 takes 4 more.
    TAyudantes dos(2, 8);
    dos.FijaActivos(1);
    TAnticipado retenido;
    ASSERT_NO_FATAL_FAILURE(RetieneAlAyudante(dos, retenido, *columnas, propios));
    std::vector<TAnticipado> cola(5);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(dos.Encarga(cola[k], Trabajo(PorMascara, 2, true))) << k;
    EXPECT_FALSE(dos.Encarga(cola[4], Trabajo(PorMascara, 2, true)));
    Suelta = true;
    ASSERT_TRUE(dos.Espera([&] { return !dos.HayPendientes(); }, [] { return false; }, *columnas, propios));
    EXPECT_EQ(Llamadas[2].load(), 4);
}

// A destruction with every helper let go still ends the jobs queued.
TEST(Ayudantes, AlDestruirseTerminanLosTrabajosAunqueNadieTrabaje)
{
    std::vector<TAnticipado> resultados(8);
    {
        TAyudantes ayudantes(2, 16);
        for (TAnticipado& r : resultados)
            ASSERT_TRUE(ayudantes.Encarga(r, Trabajo(Contador, 2, true)));
        ayudantes.FijaActivos(0);
    }
    for (const TAnticipado& r : resultados)
        EXPECT_EQ(r.Estado(), TAnticipado::Suma);
}

// The thread that runs the owner's side in the tests below.
std::thread::id Dueno;
// What the helper's run computed, from the program it was given.
std::atomic<double> VistoPorAyudante{0};
std::atomic<bool> SumaDelAyudanteEscrita{false};

// The sum of the constants of the program's pieces; in a helper, held until
// the test lets it go, plus 1000, so that the test tells whose result was
// published. A job is a pure function: only this test's kernel tells threads apart.
double QuienLoHizo(const evaluador::TTarea& t)
{
    double suma = 0;
    for (int32_t j = 2; j <= t.Individuo->NumPiezas; ++j)
        suma += t.Individuo->Piezas[j].ConstanteA;
    *t.PiezasPorPunto += 1;
    if (std::this_thread::get_id() == Dueno)
        return suma;
    Empezados.fetch_add(1);
    while (!Suelta.load())
        std::this_thread::sleep_for(1ms);
    VistoPorAyudante = suma;
    if (t.Cuadrados != nullptr) {
        t.Cuadrados[0] = suma;
        SumaDelAyudanteEscrita = true;
    }
    return suma + 1000;
}

void Nada(void*) {}

struct TRelevo {
    const char* Nombre;
    // What the job does besides its result: draw first, or write squared errors.
    bool ConAntes;
    bool ConCuadrados;
    // Whether the owner may run it while the helper holds it.
    bool Relevable;
};

void PrintTo(const TRelevo& caso, std::ostream* salida) { *salida << caso.Nombre; }

class Ayudantes_Relevo : public testing::TestWithParam<TRelevo> {};

// A helper held in a job: where the job writes nothing but its result, the
// helper runs it on copies of the job and the program, so the owner may run
// it too and publish first, then write the program again while the helper
// still computes; the helper's late result and work are dropped, and the job
// stays pending in the helpers' count until the helper ends it. A job that
// draws first or writes squared errors stays the helper's alone.
TEST_P(Ayudantes_Relevo, ElDuenoHaceElTrabajoQueRetieneUnAyudante)
{
    const TRelevo& caso = GetParam();
    Dueno = std::this_thread::get_id();
    Suelta = false;
    Empezados = 0;
    VistoPorAyudante = 0;
    SumaDelAyudanteEscrita = false;
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t propios = 0;
    TIndividuo programa{};
    programa.NumPiezas = 3;
    programa.Piezas[2].ConstanteA = 1.5;
    programa.Piezas[3].ConstanteA = 2.5;
    double cuadrados[1] = {0};
    TAnticipado destino;
    TAyudantes ayudantes(1, 2);
    TTrabajo trabajo = Trabajo(QuienLoHizo, 12, true);
    trabajo.Tarea.Individuo = &programa;
    if (caso.ConAntes)
        trabajo.Antes = Nada;
    if (caso.ConCuadrados)
        trabajo.Tarea.Cuadrados = cuadrados;
    EXPECT_EQ(TAnticipado::Copiable(trabajo), caso.Relevable);
    ASSERT_TRUE(ayudantes.Encarga(destino, trabajo));
    while (Empezados.load() == 0)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(destino.Estado(), caso.Relevable ? TAnticipado::EnCopia : TAnticipado::EnCurso);
    EXPECT_FALSE(ayudantes.Adelanta(destino, *columnas, propios));

    if (caso.Relevable) {
        ASSERT_TRUE(ayudantes.Releva(destino, *columnas, propios));
        EXPECT_EQ(destino.Estado(), TAnticipado::Suma);
        EXPECT_EQ(destino.Ajuste, 4.0);
        EXPECT_EQ(propios, 1u);
        EXPECT_EQ(ayudantes.Relevados(), 1u);
        // Published once: nobody runs it again.
        EXPECT_FALSE(ayudantes.Releva(destino, *columnas, propios));
        // The helper still runs it: the job counts as pending until it ends.
        EXPECT_TRUE(ayudantes.HayPendientes());
        // The owner may write the program now: the helper reads its copy.
        programa.Piezas[2].ConstanteA = 100;
    } else {
        EXPECT_FALSE(ayudantes.Releva(destino, *columnas, propios));
        EXPECT_TRUE(destino.EsPendiente());
        EXPECT_EQ(ayudantes.Relevados(), 0u);
    }
    Suelta = true;
    ASSERT_TRUE(ayudantes.Espera([&] { return !ayudantes.HayPendientes(); }, [] { return false; }, *columnas,
                                 propios));
    EXPECT_EQ(destino.Estado(), TAnticipado::Suma);
    EXPECT_EQ(VistoPorAyudante.load(), 4.0);
    if (caso.Relevable) {
        // The owner's result, and its work alone.
        EXPECT_EQ(destino.Ajuste, 4.0);
        EXPECT_EQ(propios, 1u);
        EXPECT_EQ(ayudantes.PiezasPorPunto(), 0u);
    } else {
        EXPECT_EQ(destino.Ajuste, 1004.0);
        EXPECT_EQ(propios, 0u);
        EXPECT_EQ(ayudantes.PiezasPorPunto(), 1u);
        EXPECT_EQ(SumaDelAyudanteEscrita.load(), caso.ConCuadrados);
    }
}

INSTANTIATE_TEST_SUITE_P(Tabla, Ayudantes_Relevo,
                         testing::Values(TRelevo{"solo_su_resultado", false, false, true},
                                         TRelevo{"sortea_antes", true, false, false},
                                         TRelevo{"escribe_cuadrados", false, true, false}),
                         [](const auto& info) { return std::string(info.param.Nombre); });

}  // namespace
