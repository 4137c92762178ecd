#include "Poblacion.h"

#include "Contrato.h"
#include "Texto.h"

#include <cstdint>

namespace {

const char* const Signos[4] = {"+", "-", "*", "/"};
const char* const Aperturas[8] = {"(", "seno(", "cos(", "tan(", "abs(", "atan(", "ln(abs(", "raiz(abs("};
const char* const Cierres[8] = {")", ")", ")", ")", ")", ")", "))", "))"};
// Opening, sign and closing of each function.
constexpr uint64_t Envoltura[8] = {3, 7, 6, 6, 6, 7, 10, 12};

// Searches give texts of a few hundred characters; this is far beyond them and
// still renders in milliseconds.
constexpr uint64_t MaxLongitudEcuacion = 200000;

}  // namespace

std::string TPoblacion::TextoEcuacion(int32_t Indice)
{
    // The progress step renders the best individual, which is never pending.
    TARVELIO_AFIRMA(!Pendiente(Indice));
    const TIndividuo& ind = Individuos[Indice];
    // A piece whose operands both name the piece before it doubles the text:
    // 30 such pieces would make gigabytes. The lengths come first, from the
    // slots, so that such a text is never built.
    std::string constantes[MAXPIEZAS + 1][2];
    uint64_t longitud[MAXVALORES + 1] = {1, 1};
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        const TPieza& p = ind.Piezas[j];
        if (!p.EsVariableA)
            constantes[j][0] = plataforma::FloatToStr(p.ConstanteA);
        if (!p.EsVariableB)
            constantes[j][1] = plataforma::FloatToStr(p.ConstanteB);
        const uint64_t a = p.EsVariableA ? longitud[p.IndiceA] : constantes[j][0].size();
        const uint64_t b = p.EsVariableB ? longitud[p.IndiceB] : constantes[j][1].size();
        longitud[j] = a + b + Envoltura[p.Funcion];
    }

    Textos[0] = "x";
    Textos[1] = "y";
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        std::string& texto = Textos[j];
        texto.clear();
        // Only pieces beyond the limit are left out, and they can only be
        // used by pieces longer still.
        if (longitud[j] > MaxLongitudEcuacion) {
            texto.shrink_to_fit();
            continue;
        }
        const TPieza& p = ind.Piezas[j];
        texto.reserve(longitud[j]);
        texto.append(Aperturas[p.Funcion])
            .append(p.EsVariableA ? Textos[p.IndiceA] : constantes[j][0])
            .append(Signos[p.Operador])
            .append(p.EsVariableB ? Textos[p.IndiceB] : constantes[j][1])
            .append(Cierres[p.Funcion]);
    }
    if (longitud[ind.NumPiezas] > MaxLongitudEcuacion)
        return "(ecuación demasiado larga para mostrarla: " + std::to_string(longitud[ind.NumPiezas]) +
               " caracteres)";
    return Textos[ind.NumPiezas];
}
