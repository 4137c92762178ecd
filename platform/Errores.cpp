#include "Errores.h"

#include "Texto.h"

#include <cerrno>
#include <cstdio>

namespace plataforma {
namespace {

// Characters that a message box draws as nothing, as an empty box, or by
// reordering the text around them.
bool SeCambiaAlDibujar(char32_t codigo)
{
    return (codigo >= 0x80 && codigo <= 0x9F) || codigo == 0x061C || (codigo >= 0x200B && codigo <= 0x200F) ||
           (codigo >= 0x202A && codigo <= 0x202E) || codigo == 0x2060 || (codigo >= 0x2066 && codigo <= 0x2069) ||
           codigo == 0xFEFF;
}

std::string Visible(std::string_view mensaje)
{
    std::string visible;
    visible.reserve(mensaje.size());
    for (size_t i = 0; i < mensaje.size();) {
        const TCaracterUtf8 caracter = CaracterUtf8(mensaje, i);
        const bool control = caracter.Largo == 1 && (caracter.Codigo < 32 || caracter.Codigo == 127);
        char escape[7];
        if (caracter.Largo == 0 || control) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(mensaje[i]));
            visible += escape;
            ++i;
        } else if (SeCambiaAlDibujar(caracter.Codigo)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(caracter.Codigo));
            visible += escape;
            i += caracter.Largo;
        } else {
            visible.append(mensaje.substr(i, caracter.Largo));
            i += caracter.Largo;
        }
    }
    return visible;
}

std::string MensajeEntradaSalida(int codigo)
{
    switch (codigo) {
    case ENOENT: return "File not found";
    case EACCES: return "File access denied";
    case ErrorEntradaSalida::NoEsArchivoRegular: return "Not a regular file";
    default: return "I/O error " + std::to_string(codigo);
    }
}

}  // namespace

Excepcion::Excepcion(std::string_view mensaje) : std::runtime_error(Visible(mensaje)) {}

ErrorEntradaSalida::ErrorEntradaSalida(int codigo)
    : Excepcion(MensajeEntradaSalida(codigo)), codigo_(codigo)
{
}

}  // namespace plataforma
