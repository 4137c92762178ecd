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
    // Regional indicators pair up from the start of their run. An emoji
    // followed by its marks only (enEmoji), and then by a joiner
    // (trasEnsamble), holds on to the next emoji.
    size_t regionales = antes == C::Regional ? 1 : 0;
    bool enEmoji = antes == C::Pictografica;
    bool trasEnsamble = false;
    while (fin < texto.size()) {
        C despues;
        const size_t masAlla = siguiente(fin, despues);
        bool junto;
        if (antes == C::CR && despues == C::LF)
            junto = true;
        else if (EsControl(antes) || EsControl(despues))
            junto = false;
        else if (antes == C::L)
            junto = despues == C::L || despues == C::V || despues == C::LV || despues == C::LVT;
        else if ((antes == C::LV || antes == C::V) && (despues == C::V || despues == C::T))
            junto = true;
        else if ((antes == C::LVT || antes == C::T) && despues == C::T)
            junto = true;
        else
            junto = false;
        if (!junto && !EsControl(antes) && !EsControl(despues))
            junto = despues == C::Extiende || despues == C::Ensamble || despues == C::Espaciadora ||
                    antes == C::Prefijo ||
                    (trasEnsamble && despues == C::Pictografica) ||
                    (antes == C::Regional && despues == C::Regional && regionales % 2 == 1);
        if (!junto)
            break;
        regionales = despues == C::Regional ? regionales + 1 : 0;
        trasEnsamble = enEmoji && despues == C::Ensamble;
        enEmoji = despues == C::Pictografica || (enEmoji && despues == C::Extiende);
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
