/*
 * Refines the best individual first and takes all the rest, from the R² to the simplified forms,
 * from that refined program, so the columns agree with each other.
 */
#include "Pulido.h"

#include "Algebra.h"
#include "Busqueda.h"
#include "Poblacion.h"
#include "Refina.h"

void Pule(TPoblacion& poblacion, TFila& fila)
{
    const int32_t mejor = poblacion.MejorIndividuo;
    if (mejor == -1)
        return;
    const refina::TRefinado refinado = refina::Refina(poblacion, poblacion.Individuos[mejor], poblacion.MejorAjuste);
    fila.ErrorRefinado = refinado.Error;
    fila.R2Refinado = MideAjuste(refinado.Error, &poblacion.DatoZ[1], poblacion.NumDatos).R2;
    fila.EcuacionRefinada = TPoblacion::TextoDePrograma(refinado.Programa);
    fila.ExpresionRefinada = TPoblacion::ExpresionDePrograma(refinado.Programa);
    // The data pointers start at element 1, like &DatoZ[1] above, and NumDatos counts from there.
    const refina::TFormas formas = refina::Simplifica(
        refinado.Programa, refinado.Error,
        {&poblacion.DatoX[1], &poblacion.DatoY[1], &poblacion.DatoZ[1], poblacion.NumDatos});
    fila.Simplificada = formas.Simplificada;
    fila.Latex = formas.Latex;
}
