// CargaDatos on any bytes, with both decimal separators, against a model of
// the file rules: a line ends at LF, CR is dropped, byte 26 ends the file,
// fields split at ';', at most MAXDATOS points, fields past the first
// megabyte of a line refused, each field trimmed of bytes 0 to 32 and read as
// the number syntax and the C library say (Reales.h). The load must store
// exactly the points of the lines before the first bad one and raise the
// defined error for that line, quoting its trimmed field.

#include "Cita.h"
#include "Errores.h"
#include "Poblacion.h"
#include "Reales.h"
#include "Texto.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MaxLinea = size_t{1} << 20;

std::vector<std::string> Lineas(std::string_view bytes)
{
    std::vector<std::string> lineas;
    std::string linea;
    bool abierta = false;
    for (char c : bytes) {
        if (c == 26)
            break;
        if (c == '\n') {
            lineas.push_back(linea);
            linea.clear();
            abierta = false;
            continue;
        }
        abierta = true;
        if (c != '\r')
            linea += c;
    }
    if (abierta)
        lineas.push_back(linea);
    return lineas;
}

std::string Campo(const std::string& linea, int numero)
{
    size_t inicio = 0;
    for (int n = 1; n < numero; ++n) {
        const size_t fin = linea.find(';', inicio);
        if (fin == std::string::npos)
            break;
        inicio = fin + 1;
    }
    // When the line has fewer separators, `inicio` is just past the last one.
    const size_t fin = linea.find(';', inicio);
    return linea.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio);
}

std::string Recorta(const std::string& campo)
{
    const auto blanco = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t inicio = 0;
    size_t fin = campo.size();
    while (inicio < fin && blanco(campo[inicio]))
        ++inicio;
    while (fin > inicio && blanco(campo[fin - 1]))
        --fin;
    return campo.substr(inicio, fin - inicio);
}

struct TResultado {
    std::vector<double> puntos;  // x, y, z of each point in turn
    std::string mensaje;         // empty on success
};

[[noreturn]] void Falla(const char* que, char separador, const std::string& detalle = {});

TResultado Modelo(std::string_view bytes, char separador)
{
    TResultado r;
    for (const std::string& linea : Lineas(bytes)) {
        if (r.puntos.size() == 3 * MAXDATOS) {
            r.mensaje = "El archivo tiene más de 1000 líneas: se admiten como máximo 1000 puntos";
            return r;
        }
        // Only the first megabyte of a line is kept: a field that runs past
        // it cannot be read.
        const std::string guardada = linea.substr(0, MaxLinea);
        const auto completos = linea.size() > MaxLinea ? std::count(guardada.begin(), guardada.end(), ';') : 3;
        double xyz[3];
        for (int n = 0; n < 3; ++n) {
            if (n >= completos) {
                r.mensaje = "La línea " + std::to_string(r.puntos.size() / 3 + 1) +
                            " es demasiado larga: sus tres primeros campos pasan de 1048576 caracteres";
                return r;
            }
            const std::string campo = Recorta(Campo(guardada, n + 1));
            const modelo::TReal real = modelo::Real(campo, separador);
            if (real.Clase == modelo::TReal::NoEsNumero) {
                // A long field is quoted only in part, whole letters. Where
                // letters end is the platform's to say (the window's tests
                // hold it against Qt's); here, that its cut keeps whole
                // characters within 100 bytes, and something of the field.
                std::string cita = campo;
                if (campo.size() > 100) {
                    const size_t corte = plataforma::CorteEntreGrafemas(campo, 100);
                    if (corte == 0 || corte > modelo::Corte(campo, 100) || modelo::Corte(campo, corte) != corte)
                        Falla("quote cut inside a character", separador, std::to_string(corte));
                    cita = campo.substr(0, corte) + "...";
                }
                r.mensaje = modelo::Cita(cita) + " is not a valid floating point value";
                return r;
            }
            if (real.Clase == modelo::TReal::Desborda) {
                r.mensaje = "Floating point overflow";
                return r;
            }
            xyz[n] = real.Valor;
        }
        r.puntos.insert(r.puntos.end(), xyz, xyz + 3);
    }
    return r;
}

void Falla(const char* que, char separador, const std::string& detalle)
{
    std::fprintf(stderr, "%s (separator '%c') %s\n", que, separador, detalle.c_str());
    std::abort();
}

bool FormaDefinida(const std::string& m)
{
    // A conversion error quotes its field; the model checks the rest.
    return m == "Floating point overflow" ||
           m == "El archivo tiene más de 1000 líneas: se admiten como máximo 1000 puntos" ||
           (m.starts_with("La línea ") && m.ends_with(" es demasiado larga: sus tres primeros campos pasan de "
                                                       "1048576 caracteres")) ||
           m.starts_with('\'');
}

void Comprueba(TPoblacion& poblacion, const std::string& ruta, std::string_view bytes, char separador)
{
    plataforma::FijaSeparadorDecimal(separador);
    const TResultado esperado = Modelo(bytes, separador);
    std::string mensaje;
    try {
        poblacion.CargaDatos(ruta);
    } catch (const plataforma::ErrorEntradaSalida& e) {
        Falla("I/O error on a readable file", separador, e.what());
    } catch (const plataforma::Excepcion& e) {
        mensaje = e.what();
        if (mensaje.empty() || !FormaDefinida(mensaje))
            Falla("message of no defined form", separador, mensaje);
    }
    if (poblacion.NumDatos < 0 || poblacion.NumDatos > MAXDATOS)
        Falla("NumDatos out of range", separador, std::to_string(poblacion.NumDatos));
    if (mensaje != esperado.mensaje)
        Falla("wrong outcome", separador, "'" + mensaje + "' instead of '" + esperado.mensaje + "'");
    if (static_cast<size_t>(poblacion.NumDatos) * 3 != esperado.puntos.size())
        Falla("wrong number of points", separador, std::to_string(poblacion.NumDatos));
    for (int32_t k = 1; k <= poblacion.NumDatos; ++k) {
        const double leido[3] = {poblacion.DatoX[k], poblacion.DatoY[k], poblacion.DatoZ[k]};
        if (std::memcmp(leido, &esperado.puntos[3 * (k - 1)], sizeof leido) != 0)
            Falla("wrong point", separador, std::to_string(k));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano)
{
    // One store for the whole run: it is large, and a load must not depend on
    // what an earlier one left.
    static const std::unique_ptr<TPoblacion> poblacion = std::make_unique<TPoblacion>(1u);
    // The file lives in memory, so that the loader still opens it by its path.
    const int descriptor = ::memfd_create("datos.trio", MFD_CLOEXEC);
    if (descriptor < 0)
        std::abort();
    for (size_t escritos = 0; escritos < tamano;) {
        const ssize_t n = ::write(descriptor, datos + escritos, tamano - escritos);
        if (n <= 0)
            std::abort();
        escritos += static_cast<size_t>(n);
    }
    const std::string ruta = "/proc/self/fd/" + std::to_string(descriptor);
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tamano);
    Comprueba(*poblacion, ruta, bytes, '.');
    Comprueba(*poblacion, ruta, bytes, ',');
    ::close(descriptor);
    return 0;
}
