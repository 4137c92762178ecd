#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// What the tests of every area share: a scratch folder, the paths of the
// fixture and example files, and two ways of looking at texts and errors.
namespace apoyo {

// A fresh folder for the files of one test, removed with everything in it.
class CarpetaTemporal {
public:
    CarpetaTemporal();
    ~CarpetaTemporal();
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

    const std::filesystem::path& Ruta() const { return ruta_; }
    // The path of a file of that name in the folder.
    std::string Ruta(const std::string& nombre) const;
    // Writes the bytes into a file of that name, replacing it; its path.
    std::string Escribe(const std::string& nombre, const std::string& contenido) const;

private:
    std::filesystem::path ruta_;
};

// The shared fixture files (tests/fixtures) and the example series (examples/).
std::string Fixture(std::string_view nombre);
std::string Ejemplo(std::string_view nombre);

// A text written with `escrito` as its decimal separator, with `separador` instead.
std::string ConSeparador(std::string texto, char separador, char escrito = ',');

// The message of the platform error that `accion` raises, or "" when it
// raises none: loads and conversions compared with the text the user sees.
std::string MensajeDe(const std::function<void()>& accion);

}  // namespace apoyo
