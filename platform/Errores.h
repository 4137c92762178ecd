#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plataforma {

// Every error that the text, number and file services raise. The window shows
// `what()` to the user as it stands, so messages are complete sentences.
// A message may quote a data file's field, which must reach the user whole and
// as the file holds it: `what()` ends at the first byte 0, control characters
// draw as empty boxes, bidirectional controls reorder the rest of the line,
// line separators break it, zero-width and other format characters draw as
// nothing. So bytes below 32, byte 127 and each byte that is not part of a
// valid UTF-8 character are written as \xNN; the other controls, the format
// characters, the line and paragraph separators and the characters that
// Unicode lets a renderer draw as nothing (Default_Ignorable_Code_Point) as
// \uNNNN, or \UNNNNNNNN beyond U+FFFF; hex digits in lower case. Every other
// character stays as it is, a backslash too.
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
