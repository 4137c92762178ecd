#include "Poblacion.h"

#include "Contrato.h"
#include "Texto.h"

#include <cstdint>
#include <string_view>

namespace {

std::string_view Signo(int32_t codigo)
{
    switch (codigo) {
    case operador::Suma: return "+";
    case operador::Resta: return "-";
    case operador::Producto: return "*";
    case operador::Division:
    default: return "/";
    }
}

// What a function puts around "A sign B".
struct TEnvoltura {
    std::string_view Apertura;
    std::string_view Cierre;
};

TEnvoltura Envoltura(int32_t codigo)
{
    switch (codigo) {
    case funcion::Ninguna: return {"(", ")"};
    case funcion::Seno: return {"seno(", ")"};
    case funcion::Coseno: return {"cos(", ")"};
    case funcion::Tangente: return {"tan(", ")"};
    case funcion::Absoluto: return {"abs(", ")"};
    case funcion::ArcoTangente: return {"atan(", ")"};
    case funcion::Logaritmo: return {"ln(abs(", "))"};
    case funcion::Raiz:
    default: return {"raiz(abs(", "))"};
    }
}

// Searches give texts of a few hundred characters; this is far beyond them and
// still renders in milliseconds.
constexpr uint64_t MaxLongitudEcuacion = 200000;

// The texts of the constant operands, and the length of the text of every
// slot up to the individual's last piece, worked out from its operands'.
struct TMedidas {
    std::string Constantes[MAXPIEZAS + 1][2];
    uint64_t Longitud[MAXVALORES + 1] = {1, 1};
};

void Mide(const TIndividuo& ind, TMedidas& m)
{
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        const TPieza& p = ind.Piezas[j];
        if (!p.EsVariableA)
            m.Constantes[j][0] = plataforma::FloatToStr(p.ConstanteA);
        if (!p.EsVariableB)
            m.Constantes[j][1] = plataforma::FloatToStr(p.ConstanteB);
        const uint64_t a = p.EsVariableA ? m.Longitud[p.IndiceA] : m.Constantes[j][0].size();
        const uint64_t b = p.EsVariableB ? m.Longitud[p.IndiceB] : m.Constantes[j][1].size();
        const TEnvoltura envoltura = Envoltura(p.Funcion);
        m.Longitud[j] = envoltura.Apertura.size() + a + Signo(p.Operador).size() + b + envoltura.Cierre.size();
    }
}

}  // namespace

uint64_t TPoblacion::LongitudEcuacion(int32_t Indice) const
{
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS && ProgramaValido(Individuos[Indice]));
    const TIndividuo& ind = Individuos[Indice];
    TMedidas medidas;
    Mide(ind, medidas);
    return medidas.Longitud[ind.NumPiezas];
}

std::string TPoblacion::TextoEcuacion(int32_t Indice)
{
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS && ProgramaValido(Individuos[Indice]));
    // The progress step renders the best individual, which is never pending.
    TARVELIO_AFIRMA(!Pendiente(Indice));
    const TIndividuo& ind = Individuos[Indice];
    // A piece whose operands both name the piece before it doubles the text:
    // 30 such pieces would make gigabytes. The lengths come first, from the
    // slots, so that such a text is never built.
    TMedidas medidas;
    Mide(ind, medidas);

    Textos[0] = "x";
    Textos[1] = "y";
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        std::string& texto = Textos[j];
        texto.clear();
        // Only pieces beyond the limit are left out, and they can only be
        // used by pieces longer still.
        if (medidas.Longitud[j] > MaxLongitudEcuacion) {
            texto.shrink_to_fit();
            continue;
        }
        const TPieza& p = ind.Piezas[j];
        const TEnvoltura envoltura = Envoltura(p.Funcion);
        texto.reserve(medidas.Longitud[j]);
        texto.append(envoltura.Apertura)
            .append(p.EsVariableA ? Textos[p.IndiceA] : medidas.Constantes[j][0])
            .append(Signo(p.Operador))
            .append(p.EsVariableB ? Textos[p.IndiceB] : medidas.Constantes[j][1])
            .append(envoltura.Cierre);
    }
    const uint64_t longitud = medidas.Longitud[ind.NumPiezas];
    if (longitud > MaxLongitudEcuacion)
        return "(ecuación demasiado larga para mostrarla: " + std::to_string(longitud) + " caracteres)";
    return Textos[ind.NumPiezas];
}
