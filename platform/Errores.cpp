#include "Errores.h"

#include <cerrno>

namespace plataforma {
namespace {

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

ErrorEntradaSalida::ErrorEntradaSalida(int codigo)
    : Excepcion(MensajeEntradaSalida(codigo)), codigo_(codigo)
{
}

}  // namespace plataforma
