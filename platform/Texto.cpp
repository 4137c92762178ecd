/*
 * Turns text into numbers and back under one decimal separator shared by the whole process, and
 * also trims text and decodes single UTF-8 characters. Reading a real first checks its syntax and
 * rewrites it with a full stop, then hands it to std::from_chars; a result out of range is sorted
 * into an overflow error or a signed zero. Writing a real rounds its decimal expansion to 15
 * significant digits and lays them out in plain or exponent form. The separator is read at each
 * conversion, so a change affects only later ones.
 */
#include "Texto.h"

#include "Errores.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plataforma {
namespace {

// Atomic so that one thread may set it while others convert. Relaxed order is enough, since no
// other data is published through it.
std::atomic<char> separadorDecimal{'.'};

bool EsDigito(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void NoEsReal(std::string_view texto)
{
    throw ErrorConversion("'" + std::string(texto) + "' is not a valid floating point value");
}

[[noreturn]] void NoEsEntero(std::string_view texto)
{
    throw ErrorConversion("'" + std::string(texto) + "' is not a valid integer value");
}

// Checks the syntax and rewrites the number with a full stop, the only form
// that the standard conversion reads regardless of the C locale.
std::string NormalizaReal(std::string_view texto, char separador)
{
    std::string normal;
    normal.reserve(texto.size());
    size_t i = 0;
    // A leading plus is dropped because std::from_chars refuses one; after the exponent mark it
    // accepts one, so there the sign is copied.
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) {
        if (texto[i] == '-')
            normal += '-';
        ++i;
    }
    bool hayDigitos = false;
    bool haySeparador = false;
    for (; i < texto.size(); ++i) {
        const char c = texto[i];
        if (EsDigito(c)) {
            hayDigitos = true;
            normal += c;
        } else if (c == separador && !haySeparador) {
            haySeparador = true;
            normal += '.';
        } else {
            break;
        }
    }
    // One digit on either side of the separator is enough: ".5" and "5." pass, "." alone does not.
    if (!hayDigitos)
        NoEsReal(texto);
    if (i < texto.size() && (texto[i] == 'E' || texto[i] == 'e')) {
        normal += 'e';
        ++i;
        if (i < texto.size() && (texto[i] == '+' || texto[i] == '-'))
            normal += texto[i++];
        const size_t inicioExponente = i;
        for (; i < texto.size() && EsDigito(texto[i]); ++i)
            normal += texto[i];
        if (i == inicioExponente)
            NoEsReal(texto);
    }
    // Whatever stopped the scan, such as a second separator or a blank, is still unread here and
    // makes the text invalid.
    if (i != texto.size())
        NoEsReal(texto);
    return normal;
}

// Tells overflow from underflow when a valid number is out of range: the
// decimal order of its first significant digit decides.
bool EsDemasiadoGrande(const std::string& normal)
{
    const size_t marcaExponente = normal.find('e');
    const std::string_view mantisa(normal.data(), std::min(marcaExponente, normal.size()));
    const size_t punto = std::min(mantisa.find('.'), mantisa.size());
    const size_t primero = mantisa.find_first_of("123456789");
    // Counts the digits before the point from the first significant one; past the point it is zero
    // or negative. "123.4" gives 3 - 0 = 3; "0.001" gives 1 - 4 = -3, and the step below takes out
    // the point itself, leaving -2. With e400 that sums to 398, an overflow.
    long orden = static_cast<long>(punto) - static_cast<long>(primero);
    if (primero > punto)
        ++orden;
    long exponente = 0;
    if (marcaExponente != std::string::npos) {
        // Exponents far beyond any double saturate: only their sign matters then.
        const std::string_view digitos(normal.data() + marcaExponente + 1,
                                       normal.size() - marcaExponente - 1);
        for (char c : digitos)
            if (EsDigito(c))
                exponente = std::min(exponente * 10 + (c - '0'), 100000000L);
        if (!digitos.empty() && digitos[0] == '-')
            exponente = -exponente;
    }
    return orden + exponente > 0;
}

}  // namespace

char SeparadorDecimal() { return separadorDecimal.load(std::memory_order_relaxed); }

void FijaSeparadorDecimal(char separador) { separadorDecimal.store(separador, std::memory_order_relaxed); }

std::string Trim(std::string_view texto)
{
    size_t inicio = 0;
    size_t fin = texto.size();
    // Without the unsigned cast, bytes from 0x80 on would be negative where char is signed, and
    // letters outside ASCII would be trimmed too.
    while (inicio < fin && static_cast<unsigned char>(texto[inicio]) <= 32)
        ++inicio;
    while (fin > inicio && static_cast<unsigned char>(texto[fin - 1]) <= 32)
        --fin;
    return std::string(texto.substr(inicio, fin - inicio));
}

// Largo 0 reports that no valid character starts at `i`. The caller must pass an `i` inside the
// text, since the first byte is read unchecked.
TCaracterUtf8 CaracterUtf8(std::string_view texto, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(texto[k]); };
    const unsigned char primero = byte(i);
    size_t largo;
    char32_t minimo;
    char32_t codigo;
    if (primero < 0x80)
        return {primero, 1};
    if (primero >= 0xC2 && primero <= 0xDF) {
        largo = 2;
        minimo = 0x80;
        codigo = primero & 0x1F;
    } else if (primero >= 0xE0 && primero <= 0xEF) {
        largo = 3;
        minimo = 0x800;
        codigo = primero & 0x0F;
    } else if (primero >= 0xF0 && primero <= 0xF4) {
        largo = 4;
        minimo = 0x10000;
        codigo = primero & 0x07;
    } else {
        return {0, 0};
    }
    if (i + largo > texto.size())
        return {0, 0};
    for (size_t k = 1; k < largo; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        codigo = (codigo << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates and codes
    // past 10FFFF, such as F4 90 80 80, are refused as well.
    if (codigo < minimo || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF))
        return {0, 0};
    return {codigo, largo};
}

double StrToFloat(std::string_view texto)
{
    const std::string normal = NormalizaReal(texto, SeparadorDecimal());
    double valor = 0.0;
    const auto [fin, error] = std::from_chars(normal.data(), normal.data() + normal.size(), valor);
    if (error == std::errc::result_out_of_range) {
        if (EsDemasiadoGrande(normal))
            throw ErrorDesbordamiento();
        // Too small for a double: the result is zero with the sign kept.
        return normal[0] == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc() || fin != normal.data() + normal.size())
        NoEsReal(texto);
    return valor;
}

int32_t StrToInt(std::string_view texto)
{
    size_t i = 0;
    while (i < texto.size() && (texto[i] == ' ' || texto[i] == '\t'))
        ++i;
    const bool negativo = i < texto.size() && texto[i] == '-';
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-'))
        ++i;
    if (i == texto.size())
        NoEsEntero(texto);
    int64_t magnitud = 0;
    for (; i < texto.size(); ++i) {
        if (!EsDigito(texto[i]))
            NoEsEntero(texto);
        magnitud = magnitud * 10 + (texto[i] - '0');
        // Checked at every digit, so the 64-bit sum cannot overflow however long the text is. The
        // extra 1 lets -2147483648 through; the check after the loop refuses the same magnitude
        // without a minus.
        if (magnitud > int64_t{INT32_MAX} + 1)
            NoEsEntero(texto);
    }
    const int64_t valor = negativo ? -magnitud : magnitud;
    if (valor > INT32_MAX)
        NoEsEntero(texto);
    return static_cast<int32_t>(valor);
}

std::string FloatToStr(double valor)
{
    if (std::isnan(valor))
        return "NAN";
    if (std::isinf(valor))
        return valor < 0 ? "-INF" : "INF";
    if (valor == 0)
        return "0";
    if (valor < 0)
        return "-" + FloatToStr(-valor);

    // The exact decimal expansion (a double never needs more than 767
    // significant digits), so that rounding half up looks at the true value.
    char exacto[800];
    // One digit, the point and 780 decimals: index 0 and indexes 2 to 15 hold the 15 digits kept,
    // and index 16 the one that decides the rounding.
    std::snprintf(exacto, sizeof exacto, "%.780e", valor);
    std::string digitos(1, exacto[0]);
    digitos.append(exacto + 2, 14);
    // From here the value is 0.digitos times ten to `exponente`: 123.4 prints as 1.234e+02 and
    // gives 3.
    int exponente = std::atoi(std::strchr(exacto, 'e') + 1) + 1;
    if (exacto[16] >= '5') {
        int k = 14;
        while (k >= 0 && digitos[k] == '9')
            digitos[k--] = '0';
        // All 15 digits were nines: 999999999999999.9 becomes a 1 followed by zeros, `exponente`
        // goes from 15 to 16, and the text is "1E15".
        if (k < 0) {
            digitos.insert(digitos.begin(), '1');
            ++exponente;
        } else {
            ++digitos[k];
        }
    }
    digitos.erase(digitos.find_last_not_of('0') + 1);

    const int n = static_cast<int>(digitos.size());
    const char separador = SeparadorDecimal();
    std::string texto;
    // Plain form runs from 0.0001 up to 15 integer digits: 0.0001234 has `exponente` -3 and gets
    // three zeros after the separator, while 0.00001234 becomes "1.234E-5".
    if (exponente >= -3 && exponente <= 15) {
        if (exponente > 0) {
            texto = digitos.substr(0, std::min(n, exponente));
            // Puts back integer zeros stripped above: 1200 has digits "12" and `exponente` 4.
            texto.append(std::max(0, exponente - n), '0');
            if (n > exponente)
                texto += separador + digitos.substr(exponente);
        } else {
            texto = std::string("0") + separador + std::string(-exponente, '0') + digitos;
        }
    } else {
        texto = digitos.substr(0, 1);
        if (n > 1)
            texto += separador + digitos.substr(1);
        texto += "E" + std::to_string(exponente - 1);
    }
    return texto;
}

std::string IntToStr(int64_t valor) { return std::to_string(valor); }

}  // namespace plataforma
