#include "Cotas.h"

#include "Pieza.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace cotas {
namespace {

constexpr double Infinito = std::numeric_limits<double>::infinity();
constexpr TIntervalo Todo{-Infinito, Infinito};

// Within this the tangent is monotonic and far from its poles at ±π/2.
constexpr double LimiteTangente = 1.5;

// The smallest magnitude in the interval, or more when it is known so.
double Hueco(TIntervalo r)
{
    const double distancia = r.Min > 0.0 ? r.Min : (r.Max < 0.0 ? -r.Max : 0.0);
    return std::max(distancia, r.MagnitudMinima);
}

double MayorMagnitud(TIntervalo r) { return std::max(std::fabs(r.Min), std::fabs(r.Max)); }

// The kernel rounds every operator result to nearest, which is monotonic:
// the extremes of the rounded corners bound every rounded result in between.
// A NaN corner (0 times infinity) bounds nothing.
TIntervalo Esquinas(double a, double b, double c, double d)
{
    if (std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d))
        return Todo;
    return {std::min({a, b, c, d}), std::max({a, b, c, d})};
}

// |a × b| and |a ÷ b| are the rounded products and quotients of the
// magnitudes, monotonic in each of them too.
TIntervalo Producto(TIntervalo a, TIntervalo b)
{
    TIntervalo r = Esquinas(a.Min * b.Min, a.Min * b.Max, a.Max * b.Min, a.Max * b.Max);
    const double hueco = Hueco(a) * Hueco(b);
    r.MagnitudMinima = std::isnan(hueco) ? 0.0 : hueco;
    return r;
}

TIntervalo Cociente(TIntervalo a, TIntervalo b)
{
    const double huecoB = Hueco(b);
    // A divisor that may be ±0 faults, and near it the quotient is unbounded.
    if (huecoB == 0.0)
        return Todo;
    TIntervalo r;
    if (b.Min > 0.0 || b.Max < 0.0)
        r = Esquinas(a.Min / b.Min, a.Min / b.Max, a.Max / b.Min, a.Max / b.Max);
    else {
        // A divisor on both sides of 0, but never nearer than huecoB.
        const double mayor = MayorMagnitud(a) / huecoB;
        r = std::isnan(mayor) ? Todo : TIntervalo{-mayor, mayor};
    }
    const double hueco = Hueco(a) / MayorMagnitud(b);
    r.MagnitudMinima = std::isnan(hueco) ? 0.0 : hueco;
    return r;
}

TIntervalo Opera(int32_t codigo, TIntervalo a, TIntervalo b)
{
    switch (codigo) {
    case operador::Suma: return {a.Min + b.Min, a.Max + b.Max};
    case operador::Resta: return {a.Min - b.Max, a.Max - b.Min};
    case operador::Producto: return Producto(a, b);
    case operador::Division:
    default: return Cociente(a, b);
    }
}

// Both ends finite: no operator result in between overflows. False for NaN.
bool Finito(TIntervalo r) { return r.Min >= -DBL_MAX && r.Max <= DBL_MAX; }

// Where the operator does not fault, its result is finite.
TIntervalo SoloFinito(TIntervalo r)
{
    return {r.Min >= -DBL_MAX ? r.Min : -DBL_MAX, r.Max <= DBL_MAX ? r.Max : DBL_MAX, r.MagnitudMinima};
}

TIntervalo Magnitud(TIntervalo r)
{
    return {Hueco(r), MayorMagnitud(r)};
}

// The library functions are accurate to an ulp or so, but neither SLEEF's nor
// these need be monotonic or correctly rounded: their bounds are widened far
// beyond any such error.
double Margen(double v) { return std::fabs(v) * 1e-12 + 1e-300; }

TIntervalo Ensancha(double min, double max) { return {min - Margen(min), max + Margen(max)}; }

// The function of a piece over a finite operator result in r; clears
// sinFalla where it may fault.
TIntervalo Aplica(int32_t codigo, TIntervalo r, bool& sinFalla)
{
    switch (codigo) {
    case funcion::Ninguna: return r;
    case funcion::Seno:
    case funcion::Coseno: return Ensancha(-1.0, 1.0);
    case funcion::Tangente:
        sinFalla = sinFalla && r.Min > -DosA63 && r.Max < DosA63;
        if (r.Min >= -LimiteTangente && r.Max <= LimiteTangente)
            return Ensancha(std::tan(r.Min), std::tan(r.Max));
        return Todo;
    case funcion::Absoluto: return Magnitud(r);
    case funcion::ArcoTangente: return Ensancha(std::atan(r.Min), std::atan(r.Max));
    case funcion::Logaritmo: {
        TIntervalo m = Magnitud(r);
        if (m.Min == 0.0) {
            sinFalla = false;
            // Where it does not fault, |r| is at least the smallest denormal.
            m.Min = std::numeric_limits<double>::denorm_min();
            m.Max = std::max(m.Max, m.Min);
        }
        return Ensancha(std::log(m.Min), std::log(m.Max));
    }
    case funcion::Raiz:
    default: {
        const TIntervalo m = Magnitud(r);
        return Ensancha(std::sqrt(m.Min), std::sqrt(m.Max));
    }
    }
}

TIntervalo Punto(double v) { return {v, v, std::fabs(v)}; }

inline TCota Cota(const TPieza& p, const TIntervalo* slots)
{
    const TIntervalo a = p.EsVariableA ? slots[p.IndiceA] : Punto(p.ConstanteA);
    const TIntervalo b = p.EsVariableB ? slots[p.IndiceB] : Punto(p.ConstanteB);
    const TIntervalo r = Opera(p.Operador, a, b);
    bool sinFalla = Finito(r);
    const TIntervalo valor = Aplica(p.Funcion, SoloFinito(r), sinFalla);
    return {valor, sinFalla};
}

}  // namespace

TRangos RangosDe(const double* x, const double* y, int32_t puntos)
{
    TRangos rangos;
    if (puntos <= 0)
        return rangos;
    rangos.X = Punto(x[0]);
    rangos.Y = Punto(y[0]);
    const auto amplia = [](TIntervalo& rango, double v) {
        rango = {std::min(rango.Min, v), std::max(rango.Max, v), std::min(rango.MagnitudMinima, std::fabs(v))};
    };
    for (int32_t k = 0; k < puntos; ++k) {
        if (!std::isfinite(x[k]) || !std::isfinite(y[k]))
            return TRangos{};
        amplia(rangos.X, x[k]);
        amplia(rangos.Y, y[k]);
    }
    rangos.Acotada = true;
    return rangos;
}

TCota CotaDePieza(const TPieza& p, const TIntervalo* slots) { return Cota(p, slots); }

// A piece proven fault-free is proven so given only that the pieces it reads
// do not fault; those that may fault are computed, and where one does, the
// whole individual faults anyway.
uint32_t PiezasPorCalcular(const TIndividuo& ind, uint32_t piezas, bool sumar, const TRangos& rangos)
{
    if (!rangos.Acotada)
        return piezas;
    uint32_t calcular = sumar && ind.NumPiezas >= 2 ? ConLoQueLeen(ind, 1u << ind.NumPiezas) & piezas : 0u;
    // Nothing that the result does not read: nothing to leave out.
    if (calcular == piezas)
        return piezas;
    TIntervalo slots[MAXPIEZAS + 1];
    slots[0] = rangos.X;
    slots[1] = rangos.Y;
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        if (!(piezas >> j & 1u))
            continue;
        const TCota cota = Cota(ind.Piezas[j], slots);
        slots[j] = cota.Valor;
        if (!cota.SinFalla)
            calcular |= 1u << j;
    }
    return ConLoQueLeen(ind, calcular) & piezas;
}

}  // namespace cotas
