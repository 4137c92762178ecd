#include "Poblacion.h"

#include "Funciones.h"
#include "Pieza.h"

#include <cmath>

namespace {

constexpr double DosA63 = 9223372036854775808.0;

const evaluador::TNucleo NucleoVectorial = evaluador::NucleoDisponible();

}  // namespace

bool CalculaPieza(const TPieza& p, const double* valores, double& resultado)
{
    const double a = p.EsVariableA ? valores[p.IndiceA] : p.ConstanteA;
    const double b = p.EsVariableB ? valores[p.IndiceB] : p.ConstanteB;
    double r;
    switch (p.Operador) {
    case 0: r = a + b; break;
    case 1: r = a - b; break;
    case 2: r = a * b; break;
    default:
        if (b == 0.0)
            return false;
        r = a / b;
        break;
    }
    if (!std::isfinite(r))
        return false;
    switch (p.Funcion) {
    case 0: resultado = r; break;
    case 1: resultado = std::fabs(r) >= DosA63 ? 0.0 : funciones::Seno(r); break;
    case 2: resultado = std::fabs(r) >= DosA63 ? 0.0 : funciones::Coseno(r); break;
    case 3:
        if (std::fabs(r) >= DosA63)
            return false;
        resultado = funciones::Tangente(r);
        break;
    case 4: resultado = std::fabs(r); break;
    case 5: resultado = funciones::ArcoTangente(r); break;
    case 6:
        if (r == 0.0)
            return false;
        resultado = funciones::Logaritmo(std::fabs(r));
        break;
    default: resultado = std::sqrt(std::fabs(r)); break;
    }
    return true;
}

double TPoblacion::CalculaValor(int32_t Indice, double X, double Y)
{
    const TIndividuo& ind = Individuos[Indice];
    Valores[0] = X;
    Valores[1] = Y;
    ErrorMatematico = false;
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        if (!CalculaPieza(ind.Piezas[j], Valores, Valores[j])) {
            PiezasPorPuntoCalculadas += j - 1;
            ErrorMatematico = true;
            return 0.0;
        }
    }
    PiezasPorPuntoCalculadas += ind.NumPiezas - 1;
    return Valores[ind.NumPiezas];
}

double TPoblacion::EvaluaIndividuo(int32_t Indice)
{
    if (!PorPunto && NucleoVectorial != nullptr)
        return EvaluaPorBloques(Indice);
    Individuos[Indice].Evaluado = false;
    double suma = 0.0;
    for (int32_t k = 1; k <= NumDatos; ++k) {
        const double v = CalculaValor(Indice, DatoX[k], DatoY[k]);
        if (ErrorMatematico)
            return -1.0;
        const double d = DatoZ[k] - v;
        suma = suma + d * d;
        if (!std::isfinite(suma)) {
            ErrorMatematico = true;
            return -1.0;
        }
    }
    Individuos[Indice].Evaluado = true;
    return suma;
}

double TPoblacion::EvaluaPorBloques(int32_t Indice)
{
    TIndividuo& ind = Individuos[Indice];
    ind.Evaluado = false;
    const evaluador::TTarea tarea{&ind,     evaluador::TodasLasPiezas(ind), true,
                                 &DatoX[1], &DatoY[1], &DatoZ[1], NumDatos, &Columnas,
                                 &PiezasPorPuntoCalculadas};
    const double suma = NucleoVectorial(tarea);
    if (suma < 0) {
        ErrorMatematico = true;
        return -1.0;
    }
    // As after the last point of a point-by-point evaluation; with no points,
    // nothing was computed and the flag keeps its value.
    if (NumDatos > 0)
        ErrorMatematico = false;
    ind.Evaluado = true;
    return suma;
}
