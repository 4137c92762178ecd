#pragma once

// What StrToFloat must make of a text, worked out without it: the number
// syntax checked by hand, the value from the C library's own conversion.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace modelo {

struct TReal {
    enum { Numero, NoEsNumero, Desborda } Clase;
    double Valor;  // for Numero
};

inline bool EsDigito(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with at most one separator (at least one digit), then
// optionally E or e, a sign and at least one digit.
inline bool SintaxisValida(const std::string& t, char separador)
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

// A valid number beyond the range of doubles overflows; one too small for a
// double reads as what strtod rounds it to.
inline TReal Real(const std::string& texto, char separador)
{
    if (!SintaxisValida(texto, separador))
        return {TReal::NoEsNumero, 0};
    std::string conPunto = texto;
    for (char& c : conPunto)
        if (c == separador)
            c = '.';
    errno = 0;
    const double valor = std::strtod(conPunto.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(valor))
        return {TReal::Desborda, 0};
    return {TReal::Numero, valor};
}

}  // namespace modelo
