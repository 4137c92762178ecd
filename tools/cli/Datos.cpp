#include "Datos.h"

#include "ArchivoTexto.h"
#include "Errores.h"
#include "Poblacion.h"
#include "Texto.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// As the loader keeps lines: a field past this cannot be read.
constexpr size_t MaxLinea = size_t{1} << 20;

// As the loader quotes a field: its start only, where it is long.
constexpr size_t MaxCita = 100;

constexpr const char* NombresDeCampo[] = {"x", "y", "z"};

std::string MensajeDeSistema(const plataforma::ErrorEntradaSalida& e)
{
    if (e.Codigo() == EISDIR)
        return "is a directory";
    // The loader's "I/O error N" alone leaves the user to look the code up.
    const std::string mensaje = e.what();
    if (mensaje.starts_with("I/O error "))
        return mensaje + " (" + std::strerror(e.Codigo()) + ")";
    return mensaje;
}

// Line `numero` of the file, as the loader keeps it (`cortada` where it
// holds only the line's start); nothing where it cannot be read again.
std::optional<std::string> Linea(const std::string& archivo, int32_t numero, bool& cortada)
{
    try {
        plataforma::TArchivoTexto texto(archivo);
        for (int32_t n = 1; !texto.FinDeArchivo(); ++n) {
            std::string linea = texto.LeeLinea(MaxLinea, cortada);
            if (n == numero)
                return linea;
            if (cortada)
                texto.SaltaLinea();
        }
    } catch (const plataforma::Excepcion&) {
    }
    return std::nullopt;
}

// Field `numero` (from 1) as the loader takes it out of a line, trimmed.
std::string Campo(std::string_view linea, int32_t numero)
{
    size_t inicio = 0;
    size_t fin = linea.size();
    int32_t cuenta = 0;
    for (size_t i = 0; i < linea.size(); ++i) {
        if (linea[i] != ';')
            continue;
        if (++cuenta == numero) {
            fin = i;
            break;
        }
        inicio = i + 1;
    }
    return plataforma::Trim(linea.substr(inicio, fin - inicio));
}

// The field read with the other decimal separator, where that reads it.
std::optional<double> ConElOtroSeparador(const std::string& campo, char separador, char otro)
{
    if (campo.find(otro) == std::string::npos || campo.find(separador) != std::string::npos)
        return std::nullopt;
    std::string cambiado = campo;
    for (char& c : cambiado)
        if (c == otro)
            c = separador;
    try {
        return plataforma::StrToFloat(cambiado);
    } catch (const plataforma::Excepcion&) {
        return std::nullopt;
    }
}

std::string Corto(double valor)
{
    char texto[40];
    const auto [fin, error] = std::to_chars(texto, texto + sizeof texto, valor);
    return error == std::errc() ? std::string(texto, fin) : std::string();
}

// Where the loader stopped, and why, in words that name the line.
std::string EnLinea(const std::string& archivo, int32_t numero, const std::string& mensaje)
{
    const std::string donde = archivo + ", line " + std::to_string(numero);
    bool cortada = false;
    const std::optional<std::string> linea = Linea(archivo, numero, cortada);
    if (!linea)
        return donde + ": " + mensaje;
    if (plataforma::Trim(*linea).empty())
        return donde + ": the line is " + (linea->empty() ? "empty" : "blank") +
               ", and every line must hold a point, the last one too: delete it";
    const char separador = plataforma::SeparadorDecimal();
    const char otro = separador == '.' ? ',' : '.';
    // As the loader reads a line cut short: the fields that end before the cut.
    const auto completos = cortada ? std::count(linea->begin(), linea->end(), ';') : 3;
    for (int32_t n = 1; n <= 3; ++n) {
        if (n > completos)
            break;
        const std::string campo = Campo(*linea, n);
        std::string razon;
        try {
            TPoblacion::ExtraeCampo(*linea, ';', n);
            continue;
        } catch (const plataforma::ErrorDesbordamiento& e) {
            const std::string cita = campo.size() <= MaxCita
                                         ? campo
                                         : campo.substr(0, plataforma::CorteEntreGrafemas(campo, MaxCita)) + "...";
            return donde + ": " + NombresDeCampo[n - 1] + " " + plataforma::Excepcion("'" + cita + "'").what() +
                   " is too large for a double (" + e.what() + ")";
        } catch (const plataforma::Excepcion& e) {
            razon = e.what();
        }
        if (campo.empty())
            return donde + ": " + razon + " (" + NombresDeCampo[n - 1] + " is empty)";
        if (const auto valor = ConElOtroSeparador(campo, separador, otro))
            return donde + ": " + razon + " (with --decimal " + otro + " it reads as " + Corto(*valor) + ")";
        return donde + ": " + razon;
    }
    // The loader stopped at a line too long to keep.
    return donde + ": the line is too long: its first three fields run past " + std::to_string(MaxLinea) +
           " characters";
}

}  // namespace

std::optional<std::string> ProblemaDeDatos(TPoblacion& poblacion, const std::string& archivo)
{
    try {
        poblacion.CargaDatos(archivo);
    } catch (const plataforma::ErrorEntradaSalida& e) {
        return archivo + ": " + MensajeDeSistema(e);
    } catch (const plataforma::Excepcion& e) {
        if (poblacion.NumDatos == MAXDATOS)
            return archivo + ": more than " + std::to_string(MAXDATOS) + " lines: a data file holds at most " +
                   std::to_string(MAXDATOS) + " points";
        return EnLinea(archivo, poblacion.NumDatos + 1, e.what());
    }
    if (poblacion.NumDatos == 0)
        return archivo + ": no points";
    return std::nullopt;
}
