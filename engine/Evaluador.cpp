#include "Evaluador.h"

#include <algorithm>
#include <cmath>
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

uint32_t TodasLasPiezas(const TIndividuo& ind)
{
    return ind.NumPiezas < 2 ? 0u : ((2u << ind.NumPiezas) - 1u) & ~3u;
}

}  // namespace evaluador
