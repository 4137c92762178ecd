#pragma once

// How an error message quotes a text, worked out without the platform layer:
// bytes below 32 and byte 127 written as \xNN with two lowercase hex digits,
// every other byte as it is.

#include <string>
#include <string_view>

namespace modelo {

inline std::string Cita(std::string_view texto)
{
    constexpr char Hex[] = "0123456789abcdef";
    std::string cita = "'";
    for (const char c : texto) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127)
            cita += {'\\', 'x', Hex[b >> 4], Hex[b & 15]};
        else
            cita += c;
    }
    return cita + "'";
}

}  // namespace modelo
