#pragma once

// The body of the batch evaluator, compiled once per instruction set: each
// source that includes it defines the traits R (vector type, width, SLEEF
// forms) and is built for its own target. Everything here has internal
// linkage, so that the linker never mixes code of two targets.

#include "Contrato.h"
#include "Evaluador.h"
#include "Pieza.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace {

template <class R>
inline typename R::V Carga(const double* p)
{
    typename R::V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class R>
inline void Guarda(double* p, typename R::V v)
{
    std::memcpy(p, &v, sizeof v);
}

template <class R>
inline typename R::V Abs(typename R::V v)
{
    using M = typename R::M;
    return (typename R::V)((M)v & (M{} + 0x7FFFFFFFFFFFFFFFLL));
}

// The operator of a piece over a block, each operand a column or a constant.
// Accumulates the faults: a division by ±0 and a result that is not finite,
// as CalculaPieza does at one point.
template <class R, int32_t Operador, bool ColumnaA, bool ColumnaB>
inline typename R::M Opera(const double* a, double ca, const double* b, double cb, double* r, int carriles)
{
    using V = typename R::V;
    using M = typename R::M;
    M falla{};
    for (int i = 0; i < carriles; i += R::W) {
        const V va = ColumnaA ? Carga<R>(a + i) : V{} + ca;
        const V vb = ColumnaB ? Carga<R>(b + i) : V{} + cb;
        V vr;
        if constexpr (Operador == operador::Suma)
            vr = va + vb;
        else if constexpr (Operador == operador::Resta)
            vr = va - vb;
        else if constexpr (Operador == operador::Producto)
            vr = va * vb;
        else {
            static_assert(Operador == operador::Division);
            falla |= (M)(vb == 0.0);
            vr = va / vb;
        }
        falla |= ~(M)(Abs<R>(vr) <= DBL_MAX);
        Guarda<R>(r + i, vr);
    }
    return falla;
}

// `columna[k]`: where slot k's values for this block lie.
template <class R, int32_t Operador>
inline typename R::M OperaSegunOperandos(const TPieza& p, const double* const* columna, double* r, int carriles)
{
    const double* a = p.EsVariableA ? columna[p.IndiceA] : nullptr;
    const double* b = p.EsVariableB ? columna[p.IndiceB] : nullptr;
    if (p.EsVariableA)
        return p.EsVariableB ? Opera<R, Operador, true, true>(a, 0, b, 0, r, carriles)
                             : Opera<R, Operador, true, false>(a, 0, b, p.ConstanteB, r, carriles);
    return p.EsVariableB ? Opera<R, Operador, false, true>(a, p.ConstanteA, b, 0, r, carriles)
                         : Opera<R, Operador, false, false>(a, p.ConstanteA, b, p.ConstanteB, r, carriles);
}

// The piece's function, in place over a block. Accumulates the faults: the
// tangent of |r| >= 2^63 and the logarithm of ±0, as CalculaPieza does.
template <class R, int32_t Funcion>
inline typename R::M Aplica(double* r, int carriles)
{
    using V = typename R::V;
    using M = typename R::M;
    M falla{};
    for (int i = 0; i < carriles; i += R::W) {
        const V v = Carga<R>(r + i);
        const V magnitud = Abs<R>(v);
        V f;
        if constexpr (Funcion == funcion::Seno)
            f = magnitud >= DosA63 ? V{} : R::Seno(v);
        else if constexpr (Funcion == funcion::Coseno)
            f = magnitud >= DosA63 ? V{} : R::Coseno(v);
        else if constexpr (Funcion == funcion::Tangente) {
            falla |= (M)(magnitud >= DosA63);
            f = R::Tangente(v);
        } else if constexpr (Funcion == funcion::Absoluto)
            f = magnitud;
        else if constexpr (Funcion == funcion::ArcoTangente)
            f = R::ArcoTangente(v);
        else if constexpr (Funcion == funcion::Logaritmo) {
            falla |= (M)(v == 0.0);
            f = R::Logaritmo(magnitud);
        } else {
            static_assert(Funcion == funcion::Raiz);
            f = R::Raiz(magnitud);
        }
        Guarda<R>(r + i, f);
    }
    return falla;
}

// Any function but funcion::Ninguna, which leaves the column as it is.
template <class R>
inline typename R::M AplicaFuncion(int32_t codigo, double* r, int carriles)
{
    switch (codigo) {
    case funcion::Seno: return Aplica<R, funcion::Seno>(r, carriles);
    case funcion::Coseno: return Aplica<R, funcion::Coseno>(r, carriles);
    case funcion::Tangente: return Aplica<R, funcion::Tangente>(r, carriles);
    case funcion::Absoluto: return Aplica<R, funcion::Absoluto>(r, carriles);
    case funcion::ArcoTangente: return Aplica<R, funcion::ArcoTangente>(r, carriles);
    case funcion::Logaritmo: return Aplica<R, funcion::Logaritmo>(r, carriles);
    case funcion::Raiz:
    default: return Aplica<R, funcion::Raiz>(r, carriles);
    }
}

template <class R>
inline bool HayFalla(typename R::M m)
{
    for (int k = 0; k < R::W; ++k)
        if (m[k])
            return true;
    return false;
}

// Copies a partial last block and fills its lanes past the last point, up to
// a whole vector, with the last point, which faults exactly when that point
// does; they are never summed.
inline void Rellena(double* destino, const double* origen, int32_t cuenta, int carriles)
{
    std::memcpy(destino, origen, sizeof(double) * cuenta);
    for (int i = cuenta; i < carriles; ++i)
        destino[i] = origen[cuenta - 1];
}

// Pieces whose operands are all constants (or such pieces) have one value at
// every point: they are computed once, with the scalar functions, which give
// the same bits as the vector ones. Returns the set of them, or false on a fault.
inline bool PiezasConstantes(const TIndividuo& ind, uint32_t piezas, uint32_t& constantes, double* valores)
{
    constantes = 0;
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        if (!(piezas >> j & 1u))
            continue;
        const TPieza& p = ind.Piezas[j];
        const bool a = !p.EsVariableA || (p.IndiceA >= 2 && (constantes >> p.IndiceA & 1u));
        const bool b = !p.EsVariableB || (p.IndiceB >= 2 && (constantes >> p.IndiceB & 1u));
        if (!(a && b))
            continue;
        if (!CalculaPieza(p, valores, valores[j]))
            return false;
        constantes |= 1u << j;
    }
    return true;
}

// What the kernel relies on: a well-formed program, pieces only among
// 2..NumPiezas, every slot that a computed piece reads computed too (or x or
// y), the last one too when the errors are summed, and the buffers present.
// Otherwise it would read columns out of bounds or left over from another
// individual.
inline bool TareaValida(const evaluador::TTarea& t)
{
    if (t.Individuo == nullptr || t.Columnas == nullptr || t.PiezasPorPunto == nullptr || t.Puntos < 0 ||
        (t.Puntos > 0 && (t.X == nullptr || t.Y == nullptr || t.Z == nullptr)))
        return false;
    const TIndividuo& ind = *t.Individuo;
    if (!ProgramaValido(ind) || (t.Piezas & ~evaluador::TodasLasPiezas(ind)) != 0)
        return false;
    if (t.Sumar && ind.NumPiezas >= 2 && !(t.Piezas >> ind.NumPiezas & 1u))
        return false;
    const auto leida = [&t](bool esVariable, int32_t indice) {
        return !esVariable || indice < 2 || (t.Piezas >> indice & 1u);
    };
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        const TPieza& p = ind.Piezas[j];
        if ((t.Piezas >> j & 1u) && !(leida(p.EsVariableA, p.IndiceA) && leida(p.EsVariableB, p.IndiceB)))
            return false;
    }
    return true;
}

// The pieces of one block, over its first `carriles` lanes; the faults met.
template <class R>
inline typename R::M CalculaBloque(const TIndividuo& ind, uint32_t variables, const double* const* columna,
                                   evaluador::TColumnas& c, int carriles)
{
    typename R::M falla{};
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        if (!(variables >> j & 1u))
            continue;
        const TPieza& p = ind.Piezas[j];
        double* r = c.Slot[j];
        switch (p.Operador) {
        case operador::Suma: falla |= OperaSegunOperandos<R, operador::Suma>(p, columna, r, carriles); break;
        case operador::Resta: falla |= OperaSegunOperandos<R, operador::Resta>(p, columna, r, carriles); break;
        case operador::Producto: falla |= OperaSegunOperandos<R, operador::Producto>(p, columna, r, carriles); break;
        case operador::Division:
        default: falla |= OperaSegunOperandos<R, operador::Division>(p, columna, r, carriles); break;
        }
        if (p.Funcion != funcion::Ninguna)
            falla |= AplicaFuncion<R>(p.Funcion, r, carriles);
    }
    return falla;
}

// Each point's squared error, z minus the value, into `cuadrados`.
inline void Cuadrados(const double* z, const double* valor, int32_t cuenta, double* cuadrados)
{
    for (int32_t i = 0; i < cuenta; ++i) {
        const double d = z[i] - valor[i];
        cuadrados[i] = d * d;
    }
}

template <class R>
double EvaluaBloques(const evaluador::TTarea& t)
{
    TARVELIO_AFIRMA(TareaValida(t));
    if (t.Puntos == 0)
        return 0.0;
    const TIndividuo& ind = *t.Individuo;
    const uint32_t piezas =
        t.Rangos == nullptr ? t.Piezas : cotas::PiezasPorCalcular(ind, t.Piezas, t.Sumar, *t.Rangos);
    if (piezas == 0 && !t.Sumar)
        return 0.0;
    evaluador::TColumnas& c = *t.Columnas;
    double constante[MAXPIEZAS + 1];
    uint32_t constantes;
    if (!PiezasConstantes(ind, piezas, constantes, constante))
        return -1.0;
    const uint32_t variables = piezas & ~constantes;
    uint64_t computadas = 0;
    const double* columna[MAXPIEZAS + 1];
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        computadas += (variables >> j) & 1u;
        columna[j] = c.Slot[j];
        // Only piece j writes its column: the same in every block.
        if (constantes >> j & 1u)
            for (int i = 0; i < evaluador::BLOQUE; i += R::W)
                Guarda<R>(c.Slot[j] + i, typename R::V{} + constante[j]);
    }

    // `carriles` lanes from x and y, counted as `puntos` points: whether
    // they faulted. Their values are then in `columna`. One copy of the
    // block's code, out of line, for the probe and every block alike.
    const auto calcula = [&](const double* x, const double* y, int carriles, int32_t puntos)
                             __attribute__((noinline)) {
                                 columna[0] = x;
                                 columna[1] = y;
                                 const typename R::M falla = CalculaBloque<R>(ind, variables, columna, c, carriles);
                                 *t.PiezasPorPunto += computadas * puntos;
                                 return HayFalla<R>(falla);
                             };
    // The block from `base`. A whole block reads x and y where they lie;
    // only the last, partial one is copied, and computed up to a whole
    // vector.
    const auto calculaBloque = [&](int32_t base, int32_t cuenta) {
        if (cuenta == evaluador::BLOQUE)
            return calcula(t.X + base, t.Y + base, evaluador::BLOQUE, cuenta);
        const int carriles = (cuenta + R::W - 1) / R::W * R::W;
        Rellena(c.Slot[0], t.X + base, cuenta, carriles);
        Rellena(c.Slot[1], t.Y + base, cuenta, carriles);
        return calcula(c.Slot[0], c.Slot[1], carriles, cuenta);
    };

    // The probe's points first, for their faults only.
    if (t.Sonda != nullptr && t.Sonda->Puntos > 0 &&
        calcula(t.Sonda->X, t.Sonda->Y, evaluador::TSonda::MAXPUNTOS, t.Sonda->Puntos))
        return -1.0;
    if (t.SoloSonda)
        return 0.0;

    const auto cuentaDe = [&t](int32_t base) { return std::min(t.Puntos - base, evaluador::BLOQUE); };

    // The block where a fault is likeliest goes first: a task that faults
    // there ends after one block. Its squared errors wait for their turn in
    // the sum.
    const int32_t bloques = (t.Puntos + evaluador::BLOQUE - 1) / evaluador::BLOQUE;
    const int32_t primero = evaluador::PrimerBloque(t.PrimerBloque, t.Puntos);
    double cuadradosDelPrimero[evaluador::BLOQUE];
    if (primero > 0) {
        const int32_t base = primero * evaluador::BLOQUE;
        const int32_t cuenta = cuentaDe(base);
        if (calculaBloque(base, cuenta))
            return -1.0;
        if (t.Sumar)
            Cuadrados(t.Z + base, columna[ind.NumPiezas], cuenta,
                      t.Cuadrados != nullptr ? t.Cuadrados + base : cuadradosDelPrimero);
    }

    double suma = 0.0;
    for (int32_t bloque = 0; bloque < bloques; ++bloque) {
        const int32_t base = bloque * evaluador::BLOQUE;
        const int32_t cuenta = cuentaDe(base);
        const bool yaCalculado = bloque == primero && primero > 0;
        if (!yaCalculado && calculaBloque(base, cuenta))
            return -1.0;
        if (!t.Sumar)
            continue;
        if (t.Cuadrados != nullptr) {
            if (!yaCalculado)
                Cuadrados(t.Z + base, columna[ind.NumPiezas], cuenta, t.Cuadrados + base);
            continue;
        }
        // In point order, rounded after each point, as the point-by-point sum.
        if (yaCalculado) {
            for (int32_t i = 0; i < cuenta; ++i)
                suma = suma + cuadradosDelPrimero[i];
        } else {
            const double* valor = columna[ind.NumPiezas];
            const double* z = t.Z + base;
            for (int32_t i = 0; i < cuenta; ++i) {
                const double d = z[i] - valor[i];
                suma = suma + d * d;
            }
        }
        if (!(suma <= DBL_MAX))
            return -1.0;
    }
    return suma;
}

}  // namespace
