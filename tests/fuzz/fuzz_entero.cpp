// StrToInt against std::from_chars and the blank rule: after any blanks and
// tabs, an optional plus sign (which from_chars does not take), then exactly
// what from_chars reads as a 32-bit integer, to the end of the text. Anything
// else raises the conversion error quoting the text.

#include "Cita.h"
#include "Errores.h"
#include "Texto.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::optional<int32_t> Esperado(std::string_view t)
{
    const size_t inicio = t.find_first_not_of(" \t");
    if (inicio == std::string_view::npos)
        return std::nullopt;
    t.remove_prefix(inicio);
    if (t.starts_with('+')) {
        t.remove_prefix(1);
        // One sign only.
        if (t.starts_with('-'))
            return std::nullopt;
    }
    int32_t valor;
    const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), valor);
    if (error != std::errc() || fin != t.data() + t.size())
        return std::nullopt;
    return valor;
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
        if (e.what() != modelo::Cita(texto) + " is not a valid integer value")
            Falla("wrong message", texto);
    }
    return 0;
}
