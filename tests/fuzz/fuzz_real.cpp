// StrToFloat against the number syntax and the C library's own conversion:
// an accepted text gives the correctly rounded double, a valid number beyond
// the range of doubles the overflow error, anything else the conversion error
// quoting the text.

#include "Cita.h"
#include "Errores.h"
#include "Reales.h"
#include "Texto.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Ends in abort(), which libFuzzer reports as a crash with its input, and throws nothing, so the
// catch clauses around its callers never see it. %s stops at the first zero byte; the size shows
// when the text goes on.
[[noreturn]] void Falla(const char* que, const std::string& texto, char separador)
{
    std::fprintf(stderr, "%s (separator '%c', %zu bytes): '%s'\n", que, separador, texto.size(), texto.c_str());
    std::abort();
}

// The separator is set first because StrToFloat takes no separator argument. Each outcome, a value
// or either exception, must match the class the model gives.
void Comprueba(const std::string& texto, char separador)
{
    plataforma::FijaSeparadorDecimal(separador);
    const modelo::TReal real = modelo::Real(texto, separador);
    const bool valida = real.Clase != modelo::TReal::NoEsNumero;
    const bool desborda = real.Clase == modelo::TReal::Desborda;
    // Real also puts 0 here for an invalid or overflowing text, so it is compared only once both
    // flags are known false.
    const double esperado = real.Valor;
    try {
        const double valor = plataforma::StrToFloat(texto);
        if (!valida)
            Falla("accepted an invalid number", texto, separador);
        if (desborda)
            Falla("no overflow error", texto, separador);
        if (!std::isfinite(valor))
            Falla("not finite", texto, separador);
        // Bits are compared, not values: for "-0" a result of +0 would pass ==, yet it lost the
        // sign.
        if (std::memcmp(&valor, &esperado, sizeof valor) != 0) {
            std::fprintf(stderr, "got %.17g, expected %.17g\n", valor, esperado);
            Falla("wrong value", texto, separador);
        }
    } catch (const plataforma::ErrorDesbordamiento& e) {
        if (!desborda)
            Falla("unexpected overflow error", texto, separador);
        if (std::strcmp(e.what(), "Floating point overflow") != 0)
            Falla("wrong overflow message", texto, separador);
    } catch (const plataforma::ErrorConversion& e) {
        if (valida)
            Falla("refused a valid number", texto, separador);
        if (e.what() != modelo::Cita(texto) + " is not a valid floating point value")
            Falla("wrong conversion message", texto, separador);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano)
{
    const std::string texto(reinterpret_cast<const char*>(datos), tamano);
    // Both separators run on the same bytes: "1,5" must be refused here and read as 1.5 below.
    Comprueba(texto, '.');
    Comprueba(texto, ',');
    return 0;
}
