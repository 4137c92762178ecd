#include "Texto.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace plataforma {
namespace {

// Grapheme_Cluster_Break classes, with Extended_Pictographic as one more
// (no code point has both).
enum class TClaseGrafema : uint8_t {
    Otra,
    CR,
    LF,
    Control,
    Extiende,
    Ensamble,  // ZERO WIDTH JOINER
    Espaciadora,
    Prefijo,
    Regional,
    L,
    V,
    T,
    LV,
    LVT,
    Pictografica,
};

struct TTramoGrafema {
    char32_t Desde, Hasta;
    TClaseGrafema Clase;
};

constexpr TTramoGrafema TablaGrafemas[] = {
#include "TablaGrafemas.inc"
};

TClaseGrafema Clase(char32_t codigo)
{
    constexpr char32_t PrimeraSilaba = 0xAC00, UltimaSilaba = 0xD7A3, FinalesPorVocal = 28;
    if (codigo >= PrimeraSilaba && codigo <= UltimaSilaba)
        return (codigo - PrimeraSilaba) % FinalesPorVocal == 0 ? TClaseGrafema::LV
                                                               : TClaseGrafema::LVT;
    const auto tramo =
        std::upper_bound(std::begin(TablaGrafemas), std::end(TablaGrafemas), codigo,
                         [](char32_t c, const TTramoGrafema& t) { return c < t.Desde; });
    if (tramo == std::begin(TablaGrafemas))
        return TClaseGrafema::Otra;
    const TTramoGrafema& anterior = *std::prev(tramo);
    return codigo <= anterior.Hasta ? anterior.Clase : TClaseGrafema::Otra;
}

bool EsControl(TClaseGrafema c)
{
    return c == TClaseGrafema::Control || c == TClaseGrafema::CR || c == TClaseGrafema::LF;
}

// Whether two characters belong to one letter, by the rules of Unicode's
// extended grapheme clusters (UAX #29), in their order. The state that the
// rules look back on: whether `antes` is a joiner after an emoji and its
// marks, and whether it ends an odd run of regional indicators.
bool Unidos(TClaseGrafema antes, TClaseGrafema despues, bool ensambleTrasEmoji,
            bool regionalImpar)
{
    using C = TClaseGrafema;
    if (antes == C::CR && despues == C::LF)
        return true;
    if (EsControl(antes) || EsControl(despues))
        return false;
    if (antes == C::L &&
        (despues == C::L || despues == C::V || despues == C::LV || despues == C::LVT))
        return true;
    if ((antes == C::LV || antes == C::V) && (despues == C::V || despues == C::T))
        return true;
    if ((antes == C::LVT || antes == C::T) && despues == C::T)
        return true;
    if (despues == C::Extiende || despues == C::Ensamble || despues == C::Espaciadora ||
        antes == C::Prefijo)
        return true;
    if (ensambleTrasEmoji && despues == C::Pictografica)
        return true;
    return antes == C::Regional && despues == C::Regional && regionalImpar;
}

}  // namespace

size_t FinDeGrafema(std::string_view texto, size_t i)
{
    using C = TClaseGrafema;
    if (i >= texto.size())
        return texto.size();
    const auto siguiente = [&](size_t k, C& clase) {
        const TCaracterUtf8 c = CaracterUtf8(texto, k);
        clase = c.Largo == 0 ? C::Control : Clase(c.Codigo);
        return k + std::max<size_t>(c.Largo, 1);
    };
    C antes;
    size_t fin = siguiente(i, antes);
    // Regional indicators pair up from the start of their run.
    size_t regionales = antes == C::Regional ? 1 : 0;
    // An emoji followed by its marks only, and by a joiner after them.
    bool emoji = antes == C::Pictografica;
    bool ensambleTrasEmoji = false;
    while (fin < texto.size()) {
        C despues;
        const size_t masAlla = siguiente(fin, despues);
        if (!Unidos(antes, despues, ensambleTrasEmoji, regionales % 2 == 1))
            break;
        regionales = despues == C::Regional ? regionales + 1 : 0;
        ensambleTrasEmoji = emoji && despues == C::Ensamble;
        emoji = despues == C::Pictografica || (emoji && despues == C::Extiende);
        antes = despues;
        fin = masAlla;
    }
    return fin;
}

size_t CorteEntreGrafemas(std::string_view texto, size_t maximo)
{
    size_t fin = 0;
    while (fin < texto.size()) {
        const size_t masAlla = FinDeGrafema(texto, fin);
        if (masAlla > maximo)
            break;
        fin = masAlla;
    }
    if (fin > 0)
        return fin;
    while (fin < texto.size()) {
        // A byte that starts no character stands alone.
        const size_t largo = std::max<size_t>(CaracterUtf8(texto, fin).Largo, 1);
        if (fin + largo > maximo)
            break;
        fin += largo;
    }
    return fin;
}

}  // namespace plataforma
