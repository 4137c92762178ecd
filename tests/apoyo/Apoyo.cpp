/*
 * Gives tests a scratch folder that lives as long as its object, paths under two directories set
 * at compile time, and helpers for separators and error messages.
 */
#include "Apoyo.h"

#include "Errores.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace apoyo {

CarpetaTemporal::CarpetaTemporal()
{
    std::string plantilla = (std::filesystem::temp_directory_path() / "tarvelio-XXXXXX").string();
    // mkdtemp replaces the six X in place, so `plantilla` then holds the real path.
    if (::mkdtemp(plantilla.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + plantilla);
    ruta_ = plantilla;
}

CarpetaTemporal::~CarpetaTemporal()
{
    // With an error code remove_all does not throw on a file system error, which would end the
    // program from a destructor.
    std::error_code ignorado;
    std::filesystem::remove_all(ruta_, ignorado);
}

std::string CarpetaTemporal::Ruta(const std::string& nombre) const { return (ruta_ / nombre).string(); }

std::string CarpetaTemporal::Escribe(const std::string& nombre, const std::string& contenido) const
{
    const std::string ruta = Ruta(nombre);
    // The temporary stream closes at the end of this statement, before the path is returned.
    std::ofstream(ruta, std::ios::binary) << contenido;
    return ruta;
}

std::string Fixture(std::string_view nombre) { return std::string(TARVELIO_FIXTURES "/").append(nombre); }

std::string Ejemplo(std::string_view nombre) { return std::string(TARVELIO_EJEMPLOS "/").append(nombre); }

std::string ConSeparador(std::string texto, char separador, char escrito)
{
    for (char& c : texto)
        if (c == escrito)
            c = separador;
    return texto;
}

std::string MensajeDe(const std::function<void()>& accion)
{
    // Exceptions of other types pass through to the caller.
    try {
        accion();
    } catch (const plataforma::Excepcion& e) {
        return e.what();
    }
    return "";
}

}  // namespace apoyo
