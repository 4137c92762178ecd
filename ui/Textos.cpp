#include "Textos.h"

namespace {

// Length of the valid UTF-8 sequence starting at bytes[i], or 0.
size_t SecuenciaUtf8(std::string_view bytes, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = b(i);
    size_t largo;
    char32_t minimo;
    char32_t valor;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        largo = 2;
        minimo = 0x80;
        valor = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        largo = 3;
        minimo = 0x800;
        valor = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        largo = 4;
        minimo = 0x10000;
        valor = c & 0x07;
    } else {
        return 0;
    }
    if (i + largo > bytes.size())
        return 0;
    for (size_t k = 1; k < largo; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        valor = (valor << 6) | (b(i + k) & 0x3F);
    }
    if (valor < minimo || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF))
        return 0;
    return largo;
}

}  // namespace

QString ATexto(std::string_view bytes)
{
    QString texto;
    texto.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t largo = SecuenciaUtf8(bytes, i);
        if (largo <= 1) {
            // ASCII, or a byte that is no UTF-8: read as Latin-1 either way.
            texto += QChar(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            texto += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(largo));
            i += largo;
        }
    }
    return texto;
}

char SeparadorDecimalDe(const QLocale& local)
{
    const QString punto = local.decimalPoint();
    if (punto.size() == 1 && punto[0].unicode() > 32 && punto[0].unicode() < 127)
        return static_cast<char>(punto[0].unicode());
    return '.';
}

QString TextoDeError(const QString& mensaje)
{
    if (!mensaje.isEmpty() && mensaje.back() > QChar(u'.'))
        return mensaje + u'.';
    return mensaje;
}
