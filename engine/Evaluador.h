#pragma once

#include "Cotas.h"
#include "Individuo.h"

#include <cstdint>

// The batch evaluation of an individual: each piece is computed as a column
// over a block of points, vectorised with the widest instruction set that the
// CPU offers. Its result, fault report and rounding are those of the
// point-by-point evaluation, bit for bit.
namespace evaluador {

constexpr int BLOQUE = 128;  // points per block: the live columns stay in L1

struct alignas(64) TColumnas {
    double Slot[MAXPIEZAS + 1][BLOQUE];
};

// A few of the series' points where random programs fault most often: x or
// y nearest 0, x nearest y and -y, and the largest magnitudes. A new
// program is computed there first, so that most programs that fault stop
// after a handful of points instead of a block.
struct TSonda {
    static constexpr int MAXPUNTOS = 8;  // a whole number of vectors
    // Lanes past Puntos repeat the first point.
    alignas(64) double X[MAXPUNTOS];
    alignas(64) double Y[MAXPUNTOS];
    int32_t Puntos = 0;
};

// The probe of a series: its distinct riskiest points, in the order above.
TSonda SondaDe(const double* x, const double* y, int32_t puntos);

struct TTarea {
    const TIndividuo* Individuo;
    // Bit j set: piece j is computed. A piece left out must be known not to
    // fault, and no computed piece may read it.
    uint32_t Piezas;
    // False when only the faults matter: a fault-free result is then 0.
    bool Sumar;
    // Only the probe (Sonda) is computed: -1 if it faults there, else 0.
    bool SoloSonda = false;
    const double* X;  // points 0..Puntos-1
    const double* Y;
    const double* Z;
    int32_t Puntos;
    // The block of points computed first (BloqueArriesgado): where the task
    // is likeliest to fault. The sum is in point order all the same.
    int32_t PrimerBloque = 0;
    TColumnas* Columnas;            // scratch, owned by the caller
    uint64_t* PiezasPorPunto;       // work counter, incremented
    // The ranges of X and Y over the points, which prove pieces fault-free:
    // those that the result does not read are then left out. Null: none is.
    const cotas::TRangos* Rangos;
    // When given, with Sumar: each point's squared error is written here
    // (points 0..Puntos-1) instead of summed, and a fault-free result is 0.
    // The caller sums them in point order, for a series split into parts.
    double* Cuadrados = nullptr;
    // Points computed before any block, for their faults only; they count as
    // work. Null: none.
    const TSonda* Sonda = nullptr;
};

// The sum of squared errors, or -1 when a fault arose at any point.
// Pieces whose operands are all constants are computed once, point-free.
using TNucleo = double (*)(const TTarea&);

// The kernel for this CPU, or null when it has no vector unit with FMA;
// the caller then evaluates point by point.
TNucleo NucleoDisponible();

// The block (of BLOQUE points) that holds the point where |x| or |y| is
// smallest, the first such point: where a division by x or y, or the
// logarithm of either, faults if anywhere. Random programs fault there far
// more often than elsewhere; computed first, it ends most faulting tasks
// after one block.
int32_t BloqueArriesgado(const double* x, const double* y, int32_t puntos);

// The block that a task over `puntos` points computes first, given the
// riskiest block of its series: that one, or the first when the task has no
// such block (a part of a series, or data changed since).
inline int32_t PrimerBloque(int32_t Arriesgado, int32_t Puntos)
{
    return Arriesgado < (Puntos + BLOQUE - 1) / BLOQUE ? Arriesgado : 0;
}

// Bits 2..NumPiezas: every piece of the individual.
uint32_t TodasLasPiezas(const TIndividuo& ind);

// Each kernel, for tests and benchmarks; null when the CPU can't run it.
TNucleo NucleoAvx512();
TNucleo NucleoAvx2();

}  // namespace evaluador
