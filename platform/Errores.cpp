/*
 * Builds the messages of the platform exceptions so that nothing in them is lost or hidden when
 * they are shown. Excepcion passes its text through Visible before std::runtime_error stores it,
 * and the classes derived from it inherit that step. An ErrorEntradaSalida first turns its number
 * into words with MensajeEntradaSalida and then takes the same path.
 */
#include "Errores.h"

#include "Texto.h"

#include <cerrno>
#include <cstdio>

namespace plataforma {
namespace {

// The characters of general category Cc, Cf, Zl or Zp, or with the property
// Default_Ignorable_Code_Point, in Unicode 14, past ASCII: a message box
// draws them as nothing, as an empty box, by breaking or reordering the line,
// or by joining them to their neighbours.
struct TTramo {
    char32_t Desde, Hasta;
};
constexpr TTramo Invisibles[] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

bool EsInvisible(char32_t codigo)
{
    // Both ends of a range belong to it, so a single character is listed with equal ends.
    for (const TTramo& tramo : Invisibles)
        if (codigo >= tramo.Desde && codigo <= tramo.Hasta)
            return true;
    return false;
}

std::string Visible(std::string_view mensaje)
{
    std::string visible;
    visible.reserve(mensaje.size());
    for (size_t i = 0; i < mensaje.size();) {
        const TCaracterUtf8 caracter = CaracterUtf8(mensaje, i);
        const bool control = caracter.Largo == 1 && (caracter.Codigo < 32 || caracter.Codigo == 127);
        // The longest escape is a backslash, a U and eight digits: ten characters and the closing
        // zero.
        char escape[11];
        if (caracter.Largo == 0 || control) {
            // Without the cast, a byte such as 0xE9 would be sign-extended where char is signed
            // and print as ffffffe9.
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(mensaje[i]));
            visible += escape;
            // Only one byte is consumed, so decoding starts afresh at the next one and a valid
            // character after a stray byte survives.
            ++i;
        } else if (EsInvisible(caracter.Codigo)) {
            const auto codigo = static_cast<unsigned>(caracter.Codigo);
            if (codigo > 0xFFFF)
                std::snprintf(escape, sizeof escape, "\\U%08x", codigo);
            else
                std::snprintf(escape, sizeof escape, "\\u%04x", codigo);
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
