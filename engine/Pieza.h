#pragma once

#include "Individuo.h"

// From this magnitude on, the sine and the cosine of an operator result are 0
// and its tangent is a fault: 2^63.
constexpr double DosA63 = 9223372036854775808.0;

// One piece at one point, reading its slot operands from `valores`.
// False on a fault: a division by ±0, an operator result beyond the range of
// doubles, the logarithm of ±0 or the tangent of |r| >= 2^63.
bool CalculaPieza(const TPieza& p, const double* valores, double& resultado);
