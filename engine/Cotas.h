#pragma once

#include "Individuo.h"

#include <cstdint>

// Sound bounds on the values of a program's pieces over a whole data series,
// from the series' ranges of x and y. They prove pieces free of faults: such a
// piece need not be computed when the result does not read it, since it can
// neither change the sum nor fault the individual.
namespace cotas {

// Both ends included; an end may be infinite where nothing better is known.
// Its values also have a magnitude of MagnitudMinima or more, which may keep
// 0 out of an interval that spans it: a series' x that is never 0, and what
// it is multiplied or divided by.
struct TIntervalo {
    double Min;
    double Max;
    double MagnitudMinima = 0.0;
    bool operator==(const TIntervalo&) const = default;
};

// The ranges of x and y over the points of a series. Acotada is false when
// nothing may be pruned: a series without points or with a value that is
// not finite.
struct TRangos {
    bool Acotada = false;
    TIntervalo X{0, 0};
    TIntervalo Y{0, 0};
    bool operator==(const TRangos&) const = default;
};

TRangos RangosDe(const double* x, const double* y, int32_t puntos);

// What is known of one piece at every point of the series where the pieces
// it reads do not fault: its value lies in Valor, and when SinFalla holds it
// does not fault either.
struct TCota {
    TIntervalo Valor;
    bool SinFalla;
};

// `slots` holds the bounds of the slots that the piece reads: 0 x, 1 y, k >= 2
// piece k.
TCota CotaDePieza(const TPieza& p, const TIntervalo* slots);

// Of `piezas` (bit j: piece j), those that must still be computed: the last
// piece and what it reads when the sum is wanted, and every piece not proven
// fault-free with what it reads. Every piece read by one of `piezas` must be
// among them.
uint32_t PiezasPorCalcular(const TIndividuo& ind, uint32_t piezas, bool sumar, const TRangos& rangos);

}  // namespace cotas
