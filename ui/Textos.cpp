/*
 * Converts texts between the program's bytes and Qt's strings, and settles the punctuation of
 * numbers and error messages.
 */
#include "Textos.h"

#include "Texto.h"

QString ATexto(std::string_view bytes)
{
    QString texto;
    texto.reserve(static_cast<qsizetype>(bytes.size()));
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t largo = plataforma::CaracterUtf8(bytes, i).Largo;
        // A length of 0 still advances one byte, so the loop ends on malformed input.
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
    // "Fila 5" gains a period, as 5 sorts after it; "Fin!" and an empty message stay unchanged.
    if (!mensaje.isEmpty() && mensaje.back() > QChar(u'.'))
        return mensaje + u'.';
    return mensaje;
}
