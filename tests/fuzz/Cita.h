#pragma once

// How an error message quotes a text, worked out without the platform layer.
// The text is read as UTF-8 by Unicode's table of well-formed byte sequences;
// a byte that starts none stands alone. Written as \xNN (two lowercase hex
// digits): such a byte, bytes below 32 and byte 127. Written as \uNNNN, or
// \UNNNNNNNN beyond U+FFFF: the other controls, the format characters, the
// line and paragraph separators and the default ignorable characters of
// Unicode 14. Every other character as it is.

#include <cstdio>
#include <string>
#include <string_view>

namespace modelo {

// Length of the well-formed sequence at texto[i], or 0.
inline size_t Secuencia(std::string_view texto, size_t i)
{
    struct TFila {
        unsigned char primero, ultimo;        // the lead byte's range
        unsigned char segundo, hastaSegundo;  // the second byte's range
        size_t largo;
    };
    static constexpr TFila Filas[] = {
        {0x00, 0x7F, 0, 0, 1},          {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3},    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4},    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(texto[k]); };
    for (const TFila& f : Filas) {
        if (byte(i) < f.primero || byte(i) > f.ultimo)
            continue;
        if (f.largo == 1)
            return 1;
        if (i + f.largo > texto.size() || byte(i + 1) < f.segundo || byte(i + 1) > f.hastaSegundo)
            return 0;
        for (size_t k = 2; k < f.largo; ++k)
            if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
                return 0;
        return f.largo;
    }
    return 0;
}

// Where a text longer than `maximo` bytes is cut: at `maximo`, or before the
// well-formed sequence that runs across it (of at most 4 bytes).
inline size_t Corte(std::string_view texto, size_t maximo)
{
    for (size_t atras = 1; atras <= 3 && atras <= maximo; ++atras)
        if (Secuencia(texto, maximo - atras) > atras)
            return maximo - atras;
    return maximo;
}

// Unicode 14's lists, each as the standard gives it.
inline bool Invisible(char32_t c)
{
    struct TTramo {
        char32_t desde, hasta;
    };
    static constexpr TTramo Tramos[] = {
        // Cc past ASCII, Zl and Zp.
        {0x80, 0x9F}, {0x2028, 0x2029},
        // Cf.
        {0xAD, 0xAD}, {0x600, 0x605}, {0x61C, 0x61C}, {0x6DD, 0x6DD}, {0x70F, 0x70F}, {0x890, 0x891},
        {0x8E2, 0x8E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064},
        {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
        {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
        // Other_Default_Ignorable_Code_Point.
        {0x34F, 0x34F}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x2065, 0x2065}, {0x3164, 0x3164},
        {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0xE0000, 0xE0000}, {0xE0002, 0xE001F}, {0xE0080, 0xE00FF},
        {0xE01F0, 0xE0FFF},
        // Variation selectors.
        {0x180B, 0x180D}, {0x180F, 0x180F}, {0xFE00, 0xFE0F}, {0xE0100, 0xE01EF},
    };
    for (const TTramo& t : Tramos)
        if (c >= t.desde && c <= t.hasta)
            return true;
    return false;
}

inline std::string Cita(std::string_view texto)
{
    constexpr char Hex[] = "0123456789abcdef";
    std::string cita = "'";
    for (size_t i = 0; i < texto.size();) {
        const size_t largo = Secuencia(texto, i);
        const auto b = static_cast<unsigned char>(texto[i]);
        if (largo == 0 || b < 32 || b == 127) {
            cita += {'\\', 'x', Hex[b >> 4], Hex[b & 15]};
            ++i;
            continue;
        }
        // The lead byte's payload bits, then six from each byte after it.
        char32_t codigo = largo == 1 ? b : b & (0x7F >> largo);
        for (size_t k = 1; k < largo; ++k)
            codigo = (codigo << 6) | (static_cast<unsigned char>(texto[i + k]) & 0x3F);
        if (!Invisible(codigo)) {
            cita += texto.substr(i, largo);
        } else {
            char escape[11];
            std::snprintf(escape, sizeof escape, codigo > 0xFFFF ? "\\U%08x" : "\\u%04x",
                          static_cast<unsigned>(codigo));
            cita += escape;
        }
        i += largo;
    }
    return cita + "'";
}

}  // namespace modelo
