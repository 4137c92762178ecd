#pragma once

#include "Individuo.h"

#include <cstdint>
#include <vector>

class TPoblacion;

namespace refina {

// Where a constant operand sits in a program: piece and operand (0 A, 1 B).
struct TSitio {
    int32_t Pieza;
    int32_t Operando;
};

// The constants that a program's value depends on, each literal once: the
// search copies pieces whole, so one value found in several pieces (bit for
// bit) is one constant copied, and it moves as one.
struct TParametros {
    std::vector<double> Valores;
    std::vector<std::vector<TSitio>> Sitios;
};
TParametros Parametros(const TIndividuo& programa);
// The program with parameter i set to valores[i] wherever it sits.
void FijaParametros(TIndividuo& programa, const TParametros& parametros, const double* valores);

// The program's value at one point by the engine's own rules; false on a fault.
bool Valor(const TIndividuo& programa, double x, double y, double& valor);

struct TRefinado {
    // The program with its constants refined, or the one given where
    // refining did not lower its error.
    TIndividuo Programa;
    // Its sum of squared errors, the engine's own evaluation of it.
    double Error = 0;
    bool Mejorado = false;
    int32_t Parametros = 0;
    int32_t Iteraciones = 0;
};

// Refines the constants of `programa`, whose error over the store's series
// is `error`, by Levenberg-Marquardt on the residuals of every point. The
// refined program is kept only where the store's evaluation of it (the same
// functions and faults as the search's) gives an error below `error`.
// The store must have no pending work (TPoblacion::EsperaTrabajos). At
// most `iteraciones` steps of the solver.
TRefinado Refina(TPoblacion& poblacion, const TIndividuo& programa, double error, int32_t iteraciones = 100);

}  // namespace refina
