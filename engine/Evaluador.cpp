/*
 * Picks the widest vector kernel that the running CPU can execute, and finds in a series the
 * points and the block that the kernels compute first. Both searches share one linear scan, run
 * once per measure, in which ties go to the lowest index. TodasLasPiezas gives the mask against
 * which the kernels check a task's pieces.
 */
#include "Evaluador.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace evaluador {

double EvaluaAvx512(const TTarea& t);
double EvaluaAvx2(const TTarea& t);

// These may run during static initialisation, before the CPU model has been
// read: hence the explicit __builtin_cpu_init. Every AVX-512 CPU has FMA, but
// both are checked: the kernels use SLEEF's FMA forms.
TNucleo NucleoAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma") ? EvaluaAvx512 : nullptr;
}

TNucleo NucleoAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? EvaluaAvx2 : nullptr;
}

TNucleo NucleoDisponible()
{
    if (TNucleo n = NucleoAvx512())
        return n;
    return NucleoAvx2();
}

namespace {

// The first of the points 0..puntos-1 where Medida(k) is least; 0 if none.
template <class FMedida>
int32_t PrimeroDondeMenor(int32_t puntos, FMedida Medida)
{
    // A NaN measure compares false: it never displaces the best point, but at point 0 it stays the
    // best.
    int32_t mejor = 0;
    for (int32_t k = 1; k < puntos; ++k)
        if (Medida(k) < Medida(mejor))
            mejor = k;
    return mejor;
}

}  // namespace

int32_t BloqueArriesgado(const double* x, const double* y, int32_t puntos)
{
    return PrimeroDondeMenor(puntos, [&](int32_t k) { return std::min(std::fabs(x[k]), std::fabs(y[k])); }) / BLOQUE;
}

TSonda SondaDe(const double* x, const double* y, int32_t puntos)
{
    TSonda sonda;
    if (puntos <= 0)
        return sonda;
    // The negated measures turn the search for the least into one for the largest magnitude.
    const int32_t candidatos[] = {
        PrimeroDondeMenor(puntos, [&](int32_t k) { return std::fabs(x[k]); }),
        PrimeroDondeMenor(puntos, [&](int32_t k) { return std::fabs(y[k]); }),
        PrimeroDondeMenor(puntos, [&](int32_t k) { return std::fabs(x[k] - y[k]); }),
        PrimeroDondeMenor(puntos, [&](int32_t k) { return std::fabs(x[k] + y[k]); }),
        PrimeroDondeMenor(puntos, [&](int32_t k) { return -std::fabs(x[k]); }),
        PrimeroDondeMenor(puntos, [&](int32_t k) { return -std::fabs(y[k]); }),
    };
    static_assert(std::size(candidatos) <= TSonda::MAXPUNTOS);
    for (const int32_t k : candidatos) {
        // One point may win several measures, as (0, 0) can the first four; it is kept once.
        bool repetido = false;
        for (int32_t n = 0; n < sonda.Puntos; ++n)
            repetido = repetido || (sonda.X[n] == x[k] && sonda.Y[n] == y[k]);
        if (repetido)
            continue;
        sonda.X[sonda.Puntos] = x[k];
        sonda.Y[sonda.Puntos] = y[k];
        ++sonda.Puntos;
    }
    // The kernel computes all eight lanes, so unset ones could report faults of no real point.
    for (int32_t n = sonda.Puntos; n < TSonda::MAXPUNTOS; ++n) {
        sonda.X[n] = sonda.X[0];
        sonda.Y[n] = sonda.Y[0];
    }
    return sonda;
}

uint32_t TodasLasPiezas(const TIndividuo& ind)
{
    // For NumPiezas = 3: (2 << 3) - 1 = 15, and without bits 0 and 1, which stand for x and y, 12.
    return ind.NumPiezas < 2 ? 0u : ((2u << ind.NumPiezas) - 1u) & ~3u;
}

}  // namespace evaluador
