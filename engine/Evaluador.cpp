#include "Evaluador.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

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

int32_t BloqueArriesgado(const double* x, const double* y, int32_t puntos)
{
    int32_t arriesgado = 0;
    double menor = std::numeric_limits<double>::infinity();
    for (int32_t k = 0; k < puntos; ++k) {
        const double magnitud = std::min(std::fabs(x[k]), std::fabs(y[k]));
        if (magnitud < menor) {
            menor = magnitud;
            arriesgado = k;
        }
    }
    return arriesgado / BLOQUE;
}

TSonda SondaDe(const double* x, const double* y, int32_t puntos)
{
    TSonda sonda;
    if (puntos <= 0)
        return sonda;
    // Each candidate is the first point where its measure is least.
    const auto donde = [&](auto medida) {
        int32_t mejor = 0;
        for (int32_t k = 1; k < puntos; ++k)
            if (medida(k) < medida(mejor))
                mejor = k;
        return mejor;
    };
    const int32_t candidatos[] = {
        donde([&](int32_t k) { return std::fabs(x[k]); }),
        donde([&](int32_t k) { return std::fabs(y[k]); }),
        donde([&](int32_t k) { return std::fabs(x[k] - y[k]); }),
        donde([&](int32_t k) { return std::fabs(x[k] + y[k]); }),
        donde([&](int32_t k) { return -std::fabs(x[k]); }),
        donde([&](int32_t k) { return -std::fabs(y[k]); }),
    };
    static_assert(std::size(candidatos) <= TSonda::MAXPUNTOS);
    for (const int32_t k : candidatos) {
        bool repetido = false;
        for (int32_t n = 0; n < sonda.Puntos; ++n)
            repetido = repetido || (sonda.X[n] == x[k] && sonda.Y[n] == y[k]);
        if (repetido)
            continue;
        sonda.X[sonda.Puntos] = x[k];
        sonda.Y[sonda.Puntos] = y[k];
        ++sonda.Puntos;
    }
    for (int32_t n = sonda.Puntos; n < TSonda::MAXPUNTOS; ++n) {
        sonda.X[n] = sonda.X[0];
        sonda.Y[n] = sonda.Y[0];
    }
    return sonda;
}

uint32_t TodasLasPiezas(const TIndividuo& ind)
{
    return ind.NumPiezas < 2 ? 0u : ((2u << ind.NumPiezas) - 1u) & ~3u;
}

}  // namespace evaluador
