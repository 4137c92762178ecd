#include "Poblacion.h"

#include "Contrato.h"
#include "Texto.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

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

// How an equation is written: the window's text, in the user's words and
// numbers, or a plain expression that C's <math.h> and Python's math module
// evaluate as written, with the engine's logarithm and root of |r| spelled
// out and constants that read back bit for bit.
struct TEstilo {
    TEnvoltura (*Envoltura)(int32_t Funcion);
    std::string (*Constante)(double Valor);
};

TEnvoltura EnvolturaDelTexto(int32_t codigo)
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

TEnvoltura EnvolturaInfija(int32_t codigo)
{
    switch (codigo) {
    case funcion::Ninguna: return {"(", ")"};
    case funcion::Seno: return {"sin(", ")"};
    case funcion::Coseno: return {"cos(", ")"};
    case funcion::Tangente: return {"tan(", ")"};
    case funcion::Absoluto: return {"fabs(", ")"};
    case funcion::ArcoTangente: return {"atan(", ")"};
    case funcion::Logaritmo: return {"log(fabs(", "))"};
    case funcion::Raiz:
    default: return {"sqrt(fabs(", "))"};
    }
}

// 17 significant digits give the double back; a whole number keeps a ".0",
// or C would divide 7/2 as integers.
std::string ConstanteInfija(double valor)
{
    char texto[40];
    std::snprintf(texto, sizeof texto, "%.17g", valor);
    std::string constante = texto;
    if (constante.find_first_of(".en") == std::string::npos)
        constante += ".0";
    return constante;
}

constexpr TEstilo EstiloDelTexto{EnvolturaDelTexto, plataforma::FloatToStr};
constexpr TEstilo EstiloInfijo{EnvolturaInfija, ConstanteInfija};

// Searches give texts of a few hundred characters; this is far beyond them and
// still renders in milliseconds.
constexpr uint64_t MaxLongitudEcuacion = 200000;

// The texts of the constant operands, and the length of the text of every
// slot up to the individual's last piece, worked out from its operands'.
struct TMedidas {
    std::string Constantes[MAXPIEZAS + 1][2];
    uint64_t Longitud[MAXVALORES + 1] = {1, 1};
};

void Mide(const TIndividuo& ind, const TEstilo& estilo, TMedidas& m)
{
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        const TPieza& p = ind.Piezas[j];
        if (!p.EsVariableA)
            m.Constantes[j][0] = estilo.Constante(p.ConstanteA);
        if (!p.EsVariableB)
            m.Constantes[j][1] = estilo.Constante(p.ConstanteB);
        const uint64_t a = p.EsVariableA ? m.Longitud[p.IndiceA] : m.Constantes[j][0].size();
        const uint64_t b = p.EsVariableB ? m.Longitud[p.IndiceB] : m.Constantes[j][1].size();
        const TEnvoltura envoltura = estilo.Envoltura(p.Funcion);
        m.Longitud[j] = envoltura.Apertura.size() + a + Signo(p.Operador).size() + b + envoltura.Cierre.size();
    }
}

// Writes the text of every piece into its slot, slots 0 and 1 being x and y,
// and gives the length of the whole. A piece whose operands both name the
// piece before it doubles the text: 30 such pieces would make gigabytes. The
// lengths come first, from the slots, so that such a text is never built;
// only pieces beyond the limit are left out, and they can only be used by
// pieces longer still.
uint64_t Compone(const TIndividuo& ind, const TEstilo& estilo, std::string* textos)
{
    TMedidas medidas;
    Mide(ind, estilo, medidas);
    textos[0] = "x";
    textos[1] = "y";
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        std::string& texto = textos[j];
        texto.clear();
        if (medidas.Longitud[j] > MaxLongitudEcuacion) {
            texto.shrink_to_fit();
            continue;
        }
        const TPieza& p = ind.Piezas[j];
        const TEnvoltura envoltura = estilo.Envoltura(p.Funcion);
        texto.reserve(medidas.Longitud[j]);
        texto.append(envoltura.Apertura)
            .append(p.EsVariableA ? textos[p.IndiceA] : medidas.Constantes[j][0])
            .append(Signo(p.Operador))
            .append(p.EsVariableB ? textos[p.IndiceB] : medidas.Constantes[j][1])
            .append(envoltura.Cierre);
    }
    return medidas.Longitud[ind.NumPiezas];
}

// The window's text of a program, composed in `textos`; a message where it
// is too long to show.
std::string TextoCompuesto(const TIndividuo& programa, std::string* textos)
{
    const uint64_t longitud = Compone(programa, EstiloDelTexto, textos);
    if (longitud > MaxLongitudEcuacion)
        return "(ecuación demasiado larga para mostrarla: " + std::to_string(longitud) + " caracteres)";
    return textos[programa.NumPiezas];
}

}  // namespace

uint64_t TPoblacion::LongitudEcuacion(int32_t Indice) const
{
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS && ProgramaValido(Individuos[Indice]));
    const TIndividuo& ind = Individuos[Indice];
    TMedidas medidas;
    Mide(ind, EstiloDelTexto, medidas);
    return medidas.Longitud[ind.NumPiezas];
}

std::string TPoblacion::TextoEcuacion(int32_t Indice)
{
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS && ProgramaValido(Individuos[Indice]));
    // The progress step renders the best individual, which is never pending.
    TARVELIO_AFIRMA(!Pendiente(Indice));
    return TextoCompuesto(Individuos[Indice], Textos);
}

std::string TPoblacion::ExpresionInfija(int32_t Indice) const
{
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS && ProgramaValido(Individuos[Indice]));
    TARVELIO_AFIRMA(!Pendiente(Indice));
    return ExpresionDePrograma(Individuos[Indice]);
}

std::string TPoblacion::TextoDePrograma(const TIndividuo& Programa)
{
    TARVELIO_AFIRMA(ProgramaValido(Programa));
    std::string textos[MAXVALORES + 1];
    return TextoCompuesto(Programa, textos);
}

std::string TPoblacion::ExpresionDePrograma(const TIndividuo& Programa)
{
    TARVELIO_AFIRMA(ProgramaValido(Programa));
    std::string textos[MAXVALORES + 1];
    if (Compone(Programa, EstiloInfijo, textos) > MaxLongitudEcuacion)
        return {};
    return std::move(textos[Programa.NumPiezas]);
}
