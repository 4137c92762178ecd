#pragma once

#include "Individuo.h"

#include <cstdint>
#include <string>

namespace refina {

// A data series, points counted from 0.
struct TSerie {
    const double* X;
    const double* Y;
    const double* Z;
    int32_t Puntos;
};

// A program's equation as people read it.
struct TFormas {
    // In the syntax of the expression column (C's <math.h> and Python's math
    // evaluate it): x, y, numbers with a full stop, + - * /, parentheses,
    // sin cos tan atan fabs log sqrt pow; pi is written 4.0*atan(1.0).
    std::string Simplificada;
    std::string Latex;
    // Nodes of the form: each variable, operator, function and constant one
    // (4*pi is one constant, as 12.566370614359172 is).
    int32_t Nodos = 0;
    // Whether the algebra gave a form other than the program's own text.
    bool Simplificado = false;
    // Whether constants were snapped to fractions or multiples of pi.
    bool Exacto = false;
};

// Values of a form may differ from the program's by this much, relative to
// the larger of the value's magnitude and the series' root mean square z:
// rounding, not algebra.
constexpr double ToleranciaDeValores = 1e-9;

// The program folded, cancelled and collected by computer algebra, the
// absolute values of terms whose sign the series fixes taken off, and its
// constants snapped to small fractions and multiples of pi wherever the
// snapped form's error over the series is not worse than `error` (the
// program's own sum of squared errors) beyond what the series' noise
// explains. A form is kept only where it gives the program's values at
// every point (within ToleranciaDeValores) and has no more nodes than the
// program; otherwise the program's expression stands.
// Nodes of the program's tree, as its expression writes it out.
double NodosDelPrograma(const TIndividuo& programa);

TFormas Simplifica(const TIndividuo& programa, double error, const TSerie& serie);

}  // namespace refina
