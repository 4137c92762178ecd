#include "Errores.h"

#include <cerrno>
#include <cstdio>

namespace plataforma {
namespace {

std::string Visible(std::string_view mensaje)
{
    std::string visible;
    visible.reserve(mensaje.size());
    for (const char c : mensaje) {
        const auto codigo = static_cast<unsigned char>(c);
        if (codigo >= 32 && codigo != 127) {
            visible += c;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", codigo);
        visible += escape;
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
