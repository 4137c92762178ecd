#include "Argumentos.h"

std::optional<QString> ArchivoDeArgumentos(const QStringList& argumentos)
{
    if (argumentos.size() != 2)
        return std::nullopt;
    const QString& archivo = argumentos[1];
    // The desktop passes full paths; a leading dash is an option we do not have.
    if (archivo.isEmpty() || archivo.startsWith(u'-'))
        return std::nullopt;
    return archivo;
}
