/*
 * Asks Qt for the system locale's decimal sign and falls back to a full stop unless it is a single
 * printable ASCII character.
 */
#include "Separador.h"

#include <QLocale>
#include <QString>

char SeparadorDelSistema()
{
    const QString punto = QLocale::system().decimalPoint();
    if (punto.size() == 1 && punto[0].unicode() > 32 && punto[0].unicode() < 127)
        return static_cast<char>(punto[0].unicode());
    return '.';
}
