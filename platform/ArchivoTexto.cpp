#include "ArchivoTexto.h"

#include "Errores.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plataforma {
namespace {

constexpr char FinDeTexto = 26;

// A directory opens on this system but cannot be read: refused as such, so
// that the caller sees an opening failure and keeps what it had loaded.
void CompruebaTipo(const struct stat& datos)
{
    if (S_ISDIR(datos.st_mode))
        throw ErrorEntradaSalida(EISDIR);
    if (!S_ISREG(datos.st_mode))
        throw ErrorEntradaSalida(ErrorEntradaSalida::NoEsArchivoRegular);
}

}  // namespace

TArchivoTexto::TArchivoTexto(const std::string& ruta)
{
    // Only a regular file has an end that comes by itself: opening a pipe
    // waits for a writer, and a device or socket may never end. They are
    // refused before opening, and again on what was opened, without waiting
    // on it, in case the name was replaced in between.
    struct stat datos;
    if (::stat(ruta.c_str(), &datos) != 0)
        throw ErrorEntradaSalida(errno);
    CompruebaTipo(datos);
    do
        descriptor_ = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (descriptor_ < 0 && errno == EINTR);
    if (descriptor_ < 0)
        throw ErrorEntradaSalida(errno);
    try {
        if (::fstat(descriptor_, &datos) != 0)
            throw ErrorEntradaSalida(errno);
        CompruebaTipo(datos);
        // Not waiting matters only for the opening; reads block as ever.
        const int estado = ::fcntl(descriptor_, F_GETFL);
        if (estado < 0 || ::fcntl(descriptor_, F_SETFL, estado & ~O_NONBLOCK) < 0)
            throw ErrorEntradaSalida(errno);
    } catch (...) {
        ::close(descriptor_);
        throw;
    }
}

TArchivoTexto::~TArchivoTexto() { ::close(descriptor_); }

// True when a byte of the file waits at `posicion_`, reading the next block
// when needed. A byte 26 ends the file for good.
bool TArchivoTexto::HayByte()
{
    if (terminado_)
        return false;
    if (posicion_ == cargados_) {
        ssize_t leidos;
        do
            leidos = ::read(descriptor_, bloque_, sizeof bloque_);
        while (leidos < 0 && errno == EINTR);
        if (leidos < 0)
            throw ErrorEntradaSalida(errno);
        posicion_ = 0;
        cargados_ = static_cast<size_t>(leidos);
        if (leidos == 0)
            terminado_ = true;
    }
    if (!terminado_ && bloque_[posicion_] == FinDeTexto)
        terminado_ = true;
    return !terminado_;
}

bool TArchivoTexto::FinDeArchivo() { return !HayByte(); }

std::string TArchivoTexto::LeeLinea()
{
    bool cortada;
    return LeeLinea(std::string::npos, cortada);
}

// How many bytes of the current line the block holds from `posicion_`: up to
// its line feed, a byte 26 or the end of the block. `conFin`: the line feed
// comes right after them.
size_t TArchivoTexto::Tramo(bool& conFin) const
{
    const char* inicio = bloque_ + posicion_;
    const void* finLinea = std::memchr(inicio, '\n', cargados_ - posicion_);
    size_t tramo = finLinea ? static_cast<const char*>(finLinea) - inicio : cargados_ - posicion_;
    if (const void* fin = std::memchr(inicio, FinDeTexto, tramo))
        tramo = static_cast<const char*>(fin) - inicio;
    conFin = finLinea == inicio + tramo;
    return tramo;
}

std::string TArchivoTexto::LeeLinea(size_t maximo, bool& cortada)
{
    std::string linea;
    cortada = false;
    // Whole runs of the block at a time: a line can be gigabytes long.
    while (HayByte()) {
        bool conFin;
        const char* inicio = bloque_ + posicion_;
        const size_t tramo = Tramo(conFin);
        for (size_t i = 0; i < tramo; ++i) {
            if (inicio[i] == '\r')
                continue;
            if (linea.size() == maximo) {
                cortada = true;
                posicion_ += i;
                return linea;
            }
            linea += inicio[i];
        }
        posicion_ += tramo;
        if (conFin) {
            ++posicion_;
            break;
        }
    }
    return linea;
}

void TArchivoTexto::SaltaLinea()
{
    while (HayByte()) {
        bool conFin;
        posicion_ += Tramo(conFin);
        if (conFin) {
            ++posicion_;
            return;
        }
    }
}

}  // namespace plataforma
