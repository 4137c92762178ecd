// StrToInt against its syntax: blanks and tabs, an optional sign and decimal
// digits whose value fits in 32 bits; anything else raises the conversion
// error quoting the text.

#include "Errores.h"
#include "Texto.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<int32_t> Esperado(const std::string& t)
{
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    bool negativo = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negativo = t[i++] == '-';
    if (i == t.size())
        return std::nullopt;
    int64_t magnitud = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        // Saturates: any magnitude past 2^31 is out of range anyway.
        magnitud = std::min<int64_t>(magnitud * 10 + (t[i] - '0'), int64_t{1} << 40);
    }
    const int64_t valor = negativo ? -magnitud : magnitud;
    if (valor < INT32_MIN || valor > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(valor);
}

[[noreturn]] void Falla(const char* que, const std::string& texto)
{
    std::fprintf(stderr, "%s (%zu bytes): '%s'\n", que, texto.size(), texto.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano)
{
    const std::string texto(reinterpret_cast<const char*>(datos), tamano);
    const std::optional<int32_t> esperado = Esperado(texto);
    try {
        const int32_t valor = plataforma::StrToInt(texto);
        if (!esperado)
            Falla("accepted an invalid integer", texto);
        if (valor != *esperado)
            Falla("wrong value", texto);
    } catch (const plataforma::ErrorConversion& e) {
        if (esperado)
            Falla("refused a valid integer", texto);
        // what() is a C string: a byte 0 in the text cuts the message there.
        if (e.what() != std::string(("'" + texto + "' is not a valid integer value").c_str()))
            Falla("wrong message", texto);
    }
    return 0;
}
