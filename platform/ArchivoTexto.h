#pragma once

#include <cstddef>
#include <string>

namespace plataforma {

// A text file read line by line. A line ends at a line feed; carriage returns
// are dropped wherever they stand, so LF and CR LF files read alike. The file
// ends at its physical end or at the first byte 26 (Ctrl-Z), whichever comes
// first. Failures raise ErrorEntradaSalida; the file is closed on destruction.
class TArchivoTexto {
public:
    explicit TArchivoTexto(const std::string& ruta);
    ~TArchivoTexto();
    TArchivoTexto(const TArchivoTexto&) = delete;
    TArchivoTexto& operator=(const TArchivoTexto&) = delete;

    bool FinDeArchivo();
    // The next line without its line end; moves past the line end.
    std::string LeeLinea();
    // The same, keeping at most `maximo` bytes of the line. When the line is
    // longer, `cortada` is set and the rest of it stays unread, so that an
    // endless line never has to be read to its end: SaltaLinea skips it.
    std::string LeeLinea(size_t maximo, bool& cortada);
    void SaltaLinea();

private:
    bool HayByte();
    size_t Tramo(bool& conFin) const;

    int descriptor_ = -1;
    bool terminado_ = false;
    size_t posicion_ = 0;
    size_t cargados_ = 0;
    char bloque_[64 * 1024];
};

}  // namespace plataforma
