// The choice of a search's thread count, on machines of the test's making:
// rates per count that peak, that stay flat, and that fall when other
// programs take the CPUs, each measured with a little noise.

#include "AdaptaHilos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Cycles per second with Hilos threads, Segundos into the search.
using TMaquina = std::function<double(int32_t Hilos, double Segundos)>;

struct TRecorrido {
    int32_t Final = 0;
    // Cycles run with each count, in each second of the search.
    std::vector<std::vector<int64_t>> PorSegundo;
};

// Runs a search of Segundos on the machine, looking every 64 cycles as the
// search does, with rates that move by up to 2% from one look to the next.
TRecorrido Recorre(TAdaptaHilos& adapta, const TMaquina& maquina, int32_t Segundos)
{
    TRecorrido r;
    r.PorSegundo.assign(static_cast<size_t>(Segundos), std::vector<int64_t>(adapta.Maximo() + 1, 0));
    uint32_t azar = 7;
    int64_t ciclos = 0;
    double nanos = 1e9;
    int32_t hilos = adapta.Mira(ciclos, static_cast<int64_t>(nanos));
    for (;;) {
        const auto segundo = static_cast<size_t>(nanos * 1e-9 - 1);
        if (segundo >= r.PorSegundo.size())
            break;
        azar = azar * 1103515245u + 12345u;
        const double ruido = 1 + 0.02 * (static_cast<double>(azar >> 16 & 0x7FFF) / 16383.5 - 1);
        const double ritmo = maquina(hilos, nanos * 1e-9 - 1) * ruido;
        ciclos += 64;
        nanos += 64 * 1e9 / ritmo;
        r.PorSegundo[segundo][static_cast<size_t>(hilos)] += 64;
        hilos = adapta.Mira(ciclos, static_cast<int64_t>(nanos));
        EXPECT_GE(hilos, 1);
        EXPECT_LE(hilos, adapta.Maximo());
    }
    r.Final = hilos;
    return r;
}

// The share of the cycles run in seconds Desde to Hasta - 1 at counts Minimo
// to Maximo.
double Parte(const TRecorrido& r, int32_t Desde, int32_t Hasta, int32_t Minimo, int32_t Maximo)
{
    int64_t dentro = 0, todos = 0;
    for (int32_t s = Desde; s < Hasta; ++s)
        for (size_t n = 1; n < r.PorSegundo[s].size(); ++n) {
            todos += r.PorSegundo[s][n];
            if (static_cast<int32_t>(n) >= Minimo && static_cast<int32_t>(n) <= Maximo)
                dentro += r.PorSegundo[s][n];
        }
    return static_cast<double>(dentro) / static_cast<double>(todos);
}

// Gains up to 6 threads, each a little less, and loses past them.
double Pico6(int32_t n, double)
{
    const double hasta = std::pow(std::min(n, 6), 0.8);
    return 1e6 * hasta * (n > 6 ? 1 - 0.06 * (n - 6) : 1.0);
}

TEST(AdaptaHilos, SubeHastaDondeGanaYSeQuedaAlli)
{
    TAdaptaHilos adapta(15, 4);
    const TRecorrido r = Recorre(adapta, Pico6, 10);
    EXPECT_EQ(r.Final, 6);
    // Past the first climb, most cycles run at the peak, the rest in tries.
    EXPECT_GT(Parte(r, 1, 10, 6, 6), 0.9);
    // Each count, the start's included, was counted.
    int64_t todos = 0;
    for (const int64_t c : adapta.CiclosCon())
        todos += c;
    EXPECT_GT(todos, 0);
    EXPECT_GT(adapta.CiclosCon()[4], 0);
    EXPECT_GT(adapta.Cambios(), 1);
}

// Flat from 3 threads to 4, faster again past them: a try one step up from
// 3 finds nothing, one that skips a step finds the gain.
TEST(AdaptaHilos, UnEscalonLlanoNoLaDetiene)
{
    const auto maquina = [](int32_t n, double) {
        const double r = n <= 3 ? n : n == 4 ? 3.0 : 3 + 0.2 * (std::min(n, 9) - 4) - 0.05 * std::max(n - 9, 0);
        return 1e6 * r;
    };
    TAdaptaHilos adapta(15, 3);
    const TRecorrido r = Recorre(adapta, maquina, 10);
    EXPECT_GE(r.Final, 6);
    EXPECT_GT(Parte(r, 3, 10, 6, 13), 0.8);
}

// A series where helpers gain nothing: down to one thread, which spares the
// CPUs.
TEST(AdaptaHilos, DondeNadaGanaBajaAUno)
{
    TAdaptaHilos adapta(15, 4);
    const TRecorrido r = Recorre(adapta, [](int32_t, double) { return 2e6; }, 10);
    EXPECT_EQ(r.Final, 1);
    EXPECT_GT(Parte(r, 1, 10, 1, 1), 0.9);
}

// Other programs take the CPUs halfway: every extra thread then costs
// cycles, and the count comes down; when they leave, it climbs again.
TEST(AdaptaHilos, BajaCuandoOtrosTomanLosProcesadoresYSubeCuandoSeVan)
{
    const auto maquina = [](int32_t n, double segundos) {
        if (segundos >= 5 && segundos < 15)
            return 1e6 / (1 + 0.3 * (n - 1));
        return 1e6 * std::min(n, 8);
    };
    TAdaptaHilos adapta(15, 4);
    const TRecorrido r = Recorre(adapta, maquina, 25);
    EXPECT_GT(Parte(r, 1, 5, 8, 15), 0.8);
    EXPECT_GT(Parte(r, 7, 15, 1, 2), 0.8);
    EXPECT_GT(Parte(r, 18, 25, 8, 15), 0.8);
}

// A search that runs faster and faster by itself, as a young population
// does, whatever the count: that is no gain of more threads.
TEST(AdaptaHilos, UnRitmoQueCreceSinMasHilosNoLaHaceSubir)
{
    TAdaptaHilos adapta(15, 4);
    const TRecorrido r = Recorre(adapta, [](int32_t, double segundos) { return 1e6 * (1 + segundos); }, 10);
    EXPECT_LE(r.Final, 2);
    EXPECT_GT(Parte(r, 2, 10, 1, 2), 0.8);
}

// Other programs take the CPUs by turns: every 10 ms the search runs at a
// share of its speed drawn anew, from 60% to 140%, so that single windows
// differ by more than any count gains. Two threads run 15% faster than one,
// more run slower. The noise must not carry the count away from 2.
TEST(AdaptaHilos, ElRuidoDeOtrosProgramasNoLaHaceSubir)
{
    const auto maquina = [](int32_t n, double segundos) {
        auto tramo = static_cast<uint32_t>(segundos / 0.01);
        tramo = (tramo ^ 61u) ^ (tramo >> 16);
        tramo *= 9u;
        tramo ^= tramo >> 4;
        tramo *= 0x27d4eb2du;
        tramo ^= tramo >> 15;
        const double parte = 0.6 + 0.8 * static_cast<double>(tramo % 1000) / 999.0;
        const double hilos[] = {0, 1.0, 1.15, 1.1, 1.0, 0.9, 0.85};
        return 1e6 * parte * hilos[std::min(n, 6)] * (n > 6 ? 0.8 : 1.0);
    };
    TAdaptaHilos adapta(15, 4);
    const TRecorrido r = Recorre(adapta, maquina, 20);
    EXPECT_GT(adapta.Ruido(), 0.05);
    EXPECT_GT(Parte(r, 2, 20, 1, 3), 0.9);
    // Judged as if the rate were steady, the noise kept it at 2 half the
    // time, and changed the count every other window (20 s of windows of
    // 20 ms: a thousand).
    EXPECT_GT(Parte(r, 2, 20, 2, 2), 0.6);
    EXPECT_LT(adapta.Cambios(), 350);
}

// A young search's rate falls by a third within a window, whatever the
// count, as x·sin(y)+ln(1+x²) on [-10, 10]² does at population 1000 in its
// first tenth of a second. Two threads run fastest there, four to fifteen
// a quarter slower. Wherever the fall lands, against a try or not, it must
// not carry the count up.
TEST(AdaptaHilos, UnaCaidaDelRitmoDuranteUnaPruebaNoLaHaceSubir)
{
    for (int32_t ms = 20; ms <= 200; ms += 4) {
        SCOPED_TRACE(ms);
        const double caida = ms * 1e-3;
        const auto maquina = [caida](int32_t n, double segundos) {
            const double hilos[] = {0, 0.72, 1.0, 0.96, 0.74};
            return 1e6 * (segundos < caida ? 1.5 : 1.0) * hilos[std::min(n, 4)];
        };
        TAdaptaHilos adapta(15, 4);
        const TRecorrido r = Recorre(adapta, maquina, 3);
        // Tries up cost about 1% of the cycles; a fall judged as a gain of
        // the count tried, which it is not, 6%.
        EXPECT_LT(Parte(r, 0, 3, 5, 15), 0.03);
    }
}

TEST(AdaptaHilos, ConUnoSoloNoCambia)
{
    TAdaptaHilos adapta(1, 4);
    EXPECT_EQ(adapta.Actual(), 1);
    const TRecorrido r = Recorre(adapta, Pico6, 2);
    EXPECT_EQ(r.Final, 1);
    EXPECT_EQ(adapta.Cambios(), 0);
}

TEST(AdaptaHilos, LaEscalera)
{
    EXPECT_EQ(TAdaptaHilos::Mas(1, 15), 2);
    EXPECT_EQ(TAdaptaHilos::Mas(4, 15), 6);
    EXPECT_EQ(TAdaptaHilos::Mas(13, 15), 15);
    EXPECT_EQ(TAdaptaHilos::Mas(15, 15), 15);
    EXPECT_EQ(TAdaptaHilos::Menos(1), 1);
    EXPECT_EQ(TAdaptaHilos::Menos(2), 1);
    EXPECT_EQ(TAdaptaHilos::Menos(6), 4);
    EXPECT_EQ(TAdaptaHilos::Menos(15), 10);
}

}  // namespace
