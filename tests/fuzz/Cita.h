#pragma once

// How an error message quotes a text, worked out without the platform layer.
// The text is read as UTF-8 by Unicode's table of well-formed byte sequences;
// a byte that starts none stands alone. Written as \xNN (two lowercase hex
// digits): such a byte, bytes below 32 and byte 127. Written as \uNNNN: the
// C1 controls, the bidirectional marks and controls and the zero-width
// characters. Every other character as it is.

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
        const std::string_view caracter = texto.substr(i, largo);
        i += largo;
        // The UTF-8 forms of U+0080..U+009F, U+061C, U+200B..U+200F,
        // U+202A..U+202E, U+2060, U+2066..U+2069 and U+FEFF.
        const auto u = [&](size_t k) { return static_cast<unsigned char>(caracter[k]); };
        unsigned codigo = 0;
        if (largo == 2 && u(0) == 0xC2 && u(1) <= 0x9F)
            codigo = u(1);
        else if (caracter == "\xD8\x9C")
            codigo = 0x061C;
        else if (largo == 3 && u(0) == 0xE2 && u(1) == 0x80 &&
                 ((u(2) >= 0x8B && u(2) <= 0x8F) || (u(2) >= 0xAA && u(2) <= 0xAE)))
            codigo = 0x2000 + (u(2) & 0x3F);
        else if (largo == 3 && u(0) == 0xE2 && u(1) == 0x81 && (u(2) == 0xA0 || (u(2) >= 0xA6 && u(2) <= 0xA9)))
            codigo = 0x2040 + (u(2) & 0x3F);
        else if (caracter == "\xEF\xBB\xBF")
            codigo = 0xFEFF;
        if (codigo == 0) {
            cita += caracter;
            continue;
        }
        char escape[7];
        std::snprintf(escape, sizeof escape, "\\u%04x", codigo);
        cita += escape;
    }
    return cita + "'";
}

}  // namespace modelo
