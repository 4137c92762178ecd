/*
 * Checks option values while they are still text, so that a message can quote what the user typed.
 * EnteroEntre wraps CompruebaEntero as a CLI11 validator and rewrites a good value in plain form.
 */
#include "Opciones.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::string Citado(const std::string& texto)
{
    return "'" + texto + "'";
}

}  // namespace

std::string CompruebaEntero(const std::string& texto, int64_t minimo, int64_t maximo)
{
    const std::string rango = "from " + std::to_string(minimo) + " to " + std::to_string(maximo);
    int64_t valor = 0;
    const char* fin = texto.data() + texto.size();
    const auto [resto, error] = std::from_chars(texto.data(), fin, valor);
    // from_chars stops at the first character it cannot use: 12x gives 12 and 1-2 gives 1, with
    // `resto` short of the end, so both fall through to the message below.
    const bool digitos = !texto.empty() && texto.find_first_not_of("-0123456789") == std::string::npos;
    if (digitos && resto == fin && error == std::errc())
        return valor >= minimo && valor <= maximo ? std::string() : texto + " is out of range: give a number " + rango;
    if (digitos && error == std::errc::result_out_of_range)
        return texto + " is out of range: give a number " + rango;
    std::string mensaje = Citado(texto) + " is not a whole number: give one in digits, " + rango;
    // 1e6 or 2.5e3 mean a whole number that the user may just write out.
    size_t usados = 0;
    // stod throws where there is no number, and the message then goes without the hint. For 1e6 it
    // adds "(1e6 is 1000000)"; the bound of 1e18 keeps the cast within int64_t.
    try {
        const double real = std::stod(texto, &usados);
        if (usados == texto.size() && std::isfinite(real) && real == std::floor(real) && std::fabs(real) < 1e18)
            mensaje += " (" + texto + " is " + std::to_string(static_cast<int64_t>(real)) + ")";
    } catch (const std::exception&) {
    }
    return mensaje;
}

CLI::Validator EnteroEntre(int64_t minimo, int64_t maximo)
{
    return CLI::Validator(
        [minimo, maximo](std::string& texto) {
            std::string mensaje = CompruebaEntero(texto, minimo, maximo);
            // CLI11 would read a leading 0 as octal: 010 is ten, as written.
            if (mensaje.empty())
                texto = std::to_string(std::stoll(texto));
            return mensaje;
        },
        std::to_string(minimo) + ".." + std::to_string(maximo));
}

std::string CompruebaDecimal(const std::string& texto)
{
    if (texto == "," || texto == ".")
        return {};
    return Citado(texto) + " is not a decimal separator: give --decimal , (comma) or --decimal . (full stop)";
}
