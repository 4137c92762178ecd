#include "Poblacion.h"

#include "Texto.h"

namespace {

const char* const Signos[4] = {"+", "-", "*", "/"};
const char* const Aperturas[8] = {"(", "seno(", "cos(", "tan(", "abs(", "atan(", "ln(abs(", "raiz(abs("};
const char* const Cierres[8] = {")", ")", ")", ")", ")", ")", "))", "))"};

}  // namespace

std::string TPoblacion::TextoEcuacion(int32_t Indice)
{
    const TIndividuo& ind = Individuos[Indice];
    Textos[0] = "x";
    Textos[1] = "y";
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        const TPieza& p = ind.Piezas[j];
        const std::string a = p.EsVariableA ? Textos[p.IndiceA] : plataforma::FloatToStr(p.ConstanteA);
        const std::string b = p.EsVariableB ? Textos[p.IndiceB] : plataforma::FloatToStr(p.ConstanteB);
        std::string& texto = Textos[j];
        texto.clear();
        texto.reserve(a.size() + b.size() + 12);
        texto.append(Aperturas[p.Funcion]).append(a).append(Signos[p.Operador]).append(b).append(Cierres[p.Funcion]);
    }
    return Textos[ind.NumPiezas];
}
