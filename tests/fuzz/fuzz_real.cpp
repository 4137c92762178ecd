// StrToFloat against the number syntax and the C library's own conversion:
// an accepted text gives the correctly rounded double, a valid number beyond
// the range of doubles the overflow error, anything else the conversion error
// quoting the text.

#include "Errores.h"
#include "Texto.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool EsDigito(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with at most one separator (at least one digit), then
// optionally E or e, a sign and at least one digit.
bool SintaxisValida(const std::string& t, char separador)
{
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    bool digitos = false, separadores = false;
    for (; i < t.size(); ++i) {
        if (EsDigito(t[i]))
            digitos = true;
        else if (t[i] == separador && !separadores)
            separadores = true;
        else
            break;
    }
    if (!digitos)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        const size_t inicio = i;
        while (i < t.size() && EsDigito(t[i]))
            ++i;
        if (i == inicio)
            return false;
    }
    return i == t.size();
}

[[noreturn]] void Falla(const char* que, const std::string& texto, char separador)
{
    std::fprintf(stderr, "%s (separator '%c', %zu bytes): '%s'\n", que, separador, texto.size(), texto.c_str());
    std::abort();
}

void Comprueba(const std::string& texto, char separador)
{
    plataforma::FijaSeparadorDecimal(separador);
    const bool valida = SintaxisValida(texto, separador);
    double esperado = 0;
    bool desborda = false;
    if (valida) {
        std::string conPunto = texto;
        for (char& c : conPunto)
            if (c == separador)
                c = '.';
        errno = 0;
        esperado = std::strtod(conPunto.c_str(), nullptr);
        desborda = errno == ERANGE && std::isinf(esperado);
    }
    try {
        const double valor = plataforma::StrToFloat(texto);
        if (!valida)
            Falla("accepted an invalid number", texto, separador);
        if (desborda)
            Falla("no overflow error", texto, separador);
        if (!std::isfinite(valor))
            Falla("not finite", texto, separador);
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
        // what() is a C string: a byte 0 in the text cuts the message there.
        if (e.what() != std::string(("'" + texto + "' is not a valid floating point value").c_str()))
            Falla("wrong conversion message", texto, separador);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano)
{
    const std::string texto(reinterpret_cast<const char*>(datos), tamano);
    Comprueba(texto, '.');
    Comprueba(texto, ',');
    return 0;
}
