#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plataforma {

// Every error that the text, number and file services raise. The window shows
// `what()` to the user as it stands, so messages are complete sentences.
// `what()` ends at the first byte 0, and a control byte would draw as an empty
// box: bytes below 32 and byte 127 (a binary file's field, quoted) are written
// as \xNN, so that the whole message always reaches the user.
class Excepcion : public std::runtime_error {
public:
    explicit Excepcion(std::string_view mensaje);
};

// A file could not be opened or read. `Codigo` is the operating system's error
// number; NoEsArchivoRegular for a pipe, socket or device, which is refused.
class ErrorEntradaSalida : public Excepcion {
public:
    // What opening a socket or a device without a driver gives: the code
    // that stands for every file that is not a regular one.
    static constexpr int NoEsArchivoRegular = ENXIO;

    explicit ErrorEntradaSalida(int codigo);
    int Codigo() const { return codigo_; }

private:
    int codigo_;
};

// A text that is not a number in the expected syntax.
class ErrorConversion : public Excepcion {
public:
    using Excepcion::Excepcion;
};

// A number too large for a double.
class ErrorDesbordamiento : public Excepcion {
public:
    ErrorDesbordamiento() : Excepcion("Floating point overflow") {}
};

}  // namespace plataforma
