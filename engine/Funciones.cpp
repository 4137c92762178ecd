#include "Funciones.h"

#include <cmath>

// Only declarations are wanted from SLEEF, and its FMA forms are declared only
// for FMA targets; this file itself must not be built for one, since it runs
// before the CPU has been checked.
#define FP_FAST_FMA
#include <sleef.h>
#undef FP_FAST_FMA
#undef CONST
#undef IMPORT

namespace funciones {
namespace {

using TFuncion = decltype(&Sleef_sind1_u10purec);

struct TTabla {
    TFuncion Seno, Coseno, Tangente, ArcoTangente, Logaritmo;
};

constexpr TTabla ConFmaTabla{Sleef_sind1_u10purecfma, Sleef_cosd1_u10purecfma,
                             Sleef_tand1_u10purecfma, Sleef_atand1_u10purecfma,
                             Sleef_logd1_u10purecfma};
constexpr TTabla SinFmaTabla{Sleef_sind1_u10purec, Sleef_cosd1_u10purec, Sleef_tand1_u10purec,
                             Sleef_atand1_u10purec, Sleef_logd1_u10purec};

bool SoportaFma()
{
    __builtin_cpu_init();  // may run before the CPU model has been read
    return __builtin_cpu_supports("fma");
}

const bool hayFma = SoportaFma();
const TTabla tabla = hayFma ? ConFmaTabla : SinFmaTabla;

}  // namespace

double Seno(double r) { return tabla.Seno(r); }
double Coseno(double r) { return tabla.Coseno(r); }
double Tangente(double r) { return tabla.Tangente(r); }
double ArcoTangente(double r) { return tabla.ArcoTangente(r); }
double Logaritmo(double r) { return tabla.Logaritmo(r); }

}  // namespace funciones
