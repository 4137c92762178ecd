#include "Refina.h"

#include "Pieza.h"
#include "Poblacion.h"

#include <ceres/ceres.h>

#include <bit>
#include <cmath>
#include <map>

namespace refina {

TParametros Parametros(const TIndividuo& programa)
{
    TParametros parametros;
    // Constants of pieces that the value does not read change nothing.
    const uint32_t leidas = ConLoQueLeen(programa, programa.NumPiezas >= 2 ? 1u << programa.NumPiezas : 0u);
    std::map<uint64_t, size_t> vistos;
    const auto anota = [&](double valor, int32_t pieza, int32_t operando) {
        const auto [sitio, nuevo] = vistos.try_emplace(std::bit_cast<uint64_t>(valor), parametros.Valores.size());
        if (nuevo) {
            parametros.Valores.push_back(valor);
            parametros.Sitios.emplace_back();
        }
        parametros.Sitios[sitio->second].push_back({pieza, operando});
    };
    for (int32_t j = 2; j <= programa.NumPiezas; ++j) {
        if (!(leidas >> j & 1u))
            continue;
        const TPieza& p = programa.Piezas[j];
        if (!p.EsVariableA)
            anota(p.ConstanteA, j, 0);
        if (!p.EsVariableB)
            anota(p.ConstanteB, j, 1);
    }
    return parametros;
}

void FijaParametros(TIndividuo& programa, const TParametros& parametros, const double* valores)
{
    for (size_t i = 0; i < parametros.Sitios.size(); ++i)
        for (const TSitio& sitio : parametros.Sitios[i]) {
            TPieza& p = programa.Piezas[sitio.Pieza];
            (sitio.Operando == 0 ? p.ConstanteA : p.ConstanteB) = valores[i];
        }
}

bool Valor(const TIndividuo& programa, double x, double y, double& valor)
{
    double valores[MAXVALORES + 1];
    valores[0] = x;
    valores[1] = y;
    // Every piece, as the engine computes them: a fault anywhere is the program's.
    for (int32_t j = 2; j <= programa.NumPiezas; ++j)
        if (!CalculaPieza(programa.Piezas[j], valores, valores[j]))
            return false;
    valor = valores[programa.NumPiezas];
    return true;
}

namespace {

// z - f(x, y) at every point for the parameters tried; a fault anywhere makes
// the step one that the solver must not take.
struct TResiduos {
    const TIndividuo* Base;
    const TParametros* Parametros;
    const TPoblacion* Poblacion;

    bool operator()(double const* const* valores, double* residuos) const
    {
        TIndividuo programa = *Base;
        FijaParametros(programa, *Parametros, valores[0]);
        const TPoblacion& p = *Poblacion;
        for (int32_t k = 1; k <= p.NumDatos; ++k) {
            double v;
            if (!Valor(programa, p.DatoX[k], p.DatoY[k], v))
                return false;
            residuos[k - 1] = p.DatoZ[k] - v;
            if (!std::isfinite(residuos[k - 1]))
                return false;
        }
        return true;
    }
};

}  // namespace

TRefinado Refina(TPoblacion& poblacion, const TIndividuo& programa, double error, int32_t iteraciones)
{
    TRefinado refinado;
    refinado.Programa = programa;
    refinado.Error = error;
    const TParametros parametros = Parametros(programa);
    refinado.Parametros = static_cast<int32_t>(parametros.Valores.size());
    if (parametros.Valores.empty() || poblacion.NumDatos == 0 || !std::isfinite(error))
        return refinado;

    std::vector<double> valores = parametros.Valores;
    // One problem per fit, every residual in one cost function over one
    // block of all the constants. Central differences: the programs hold
    // abs, atan and roots, and a forward step loses half the digits.
    auto* costo = new ceres::DynamicNumericDiffCostFunction<TResiduos, ceres::CENTRAL>(
        new TResiduos{&programa, &parametros, &poblacion});
    costo->AddParameterBlock(static_cast<int>(valores.size()));
    costo->SetNumResiduals(poblacion.NumDatos);
    ceres::Problem problema;
    problema.AddResidualBlock(costo, nullptr, valores.data());

    ceres::Solver::Options opciones;
    opciones.minimizer_type = ceres::TRUST_REGION;
    opciones.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    opciones.linear_solver_type = ceres::DENSE_QR;
    opciones.max_num_iterations = iteraciones;
    // The constants of a right form are wanted to the last digits the data
    // hold, not to Ceres's default of 1e-6 in the cost.
    opciones.function_tolerance = 1e-15;
    opciones.parameter_tolerance = 1e-14;
    opciones.gradient_tolerance = 1e-30;
    opciones.num_threads = 1;
    opciones.logging_type = ceres::SILENT;
    opciones.minimizer_progress_to_stdout = false;
    ceres::Solver::Summary resumen;
    ceres::Solve(opciones, &problema, &resumen);
    refinado.Iteraciones = static_cast<int32_t>(resumen.iterations.size());

    TIndividuo candidato = programa;
    FijaParametros(candidato, parametros, valores.data());
    // The engine's word on it, not the solver's: the same evaluation as the search's.
    const double nuevo = poblacion.EvaluaPrograma(candidato);
    if (nuevo >= 0 && nuevo < error) {
        refinado.Programa = candidato;
        refinado.Error = nuevo;
        refinado.Mejorado = true;
    }
    return refinado;
}

}  // namespace refina
