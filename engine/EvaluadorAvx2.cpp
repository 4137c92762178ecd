// Built with -mavx2 -mfma; runs only once the CPU has been checked.
#include "EvaluadorNucleo.h"

#include <immintrin.h>
#include <sleef.h>
#undef CONST
#undef IMPORT

namespace {

// V and M have the same size, so a cast between them keeps the bits: a comparison of V lanes
// becomes an all-ones or all-zeros mask in M.
struct TAvx2 {
    typedef double V __attribute__((vector_size(32)));
    typedef long long M __attribute__((vector_size(32)));
    // Four doubles fill 32 bytes; BLOQUE and TSonda::MAXPUNTOS must stay multiples of this.
    static constexpr int W = 4;
    static V Seno(V v) { return (V)Sleef_sind4_u10avx2((__m256d)v); }
    static V Coseno(V v) { return (V)Sleef_cosd4_u10avx2((__m256d)v); }
    static V Tangente(V v) { return (V)Sleef_tand4_u10avx2((__m256d)v); }
    static V ArcoTangente(V v) { return (V)Sleef_atand4_u10avx2((__m256d)v); }
    static V Logaritmo(V v) { return (V)Sleef_logd4_u10avx2((__m256d)v); }
    static V Raiz(V v) { return (V)_mm256_sqrt_pd((__m256d)v); }
};

}  // namespace

namespace evaluador {

double EvaluaAvx2(const TTarea& t) { return EvaluaBloques<TAvx2>(t); }

}  // namespace evaluador
