#pragma once

#include "Individuo.h"

// One piece at one point, reading its slot operands from `valores`.
// False on a fault: a division by ±0, an operator result beyond the range of
// doubles, the logarithm of ±0 or the tangent of |r| >= 2^63.
bool CalculaPieza(const TPieza& p, const double* valores, double& resultado);
