// Built with -mavx512f -mfma; runs only once the CPU has been checked.
#include "EvaluadorNucleo.h"

#include <immintrin.h>
#include <sleef.h>
#undef CONST
#undef IMPORT

namespace {

// The kernel template reaches the instruction set only through these members, so their names and
// signatures must match those of the other traits type.
struct TAvx512 {
    typedef double V __attribute__((vector_size(64)));
    typedef long long M __attribute__((vector_size(64)));
    // Eight lanes: the probe takes exactly one vector, and a last block of 2 points is still
    // computed over 8 lanes.
    static constexpr int W = 8;
    static V Seno(V v) { return (V)Sleef_sind8_u10avx512f((__m512d)v); }
    static V Coseno(V v) { return (V)Sleef_cosd8_u10avx512f((__m512d)v); }
    static V Tangente(V v) { return (V)Sleef_tand8_u10avx512f((__m512d)v); }
    static V ArcoTangente(V v) { return (V)Sleef_atand8_u10avx512f((__m512d)v); }
    static V Logaritmo(V v) { return (V)Sleef_logd8_u10avx512f((__m512d)v); }
    static V Raiz(V v) { return (V)_mm512_sqrt_pd((__m512d)v); }
};

}  // namespace

namespace evaluador {

double EvaluaAvx512(const TTarea& t) { return EvaluaBloques<TAvx512>(t); }

}  // namespace evaluador
