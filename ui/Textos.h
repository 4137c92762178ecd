#pragma once

#include <QLocale>
#include <QString>

#include <string>
#include <string_view>

// Our own texts are UTF-8, and an error message quoting a data file's field
// has its bytes that are no UTF-8 written out already. Valid UTF-8 sequences
// are read as such; any other byte as Latin-1, so that nothing turns into a
// replacement character.
QString ATexto(std::string_view bytes);

// The decimal separator of a locale as the platform layer takes it: a single
// ASCII character, or the full stop when the locale's is anything else.
char SeparadorDecimalDe(const QLocale& local);

// The text of the error box: the message, with a period added when its last
// character sorts after the period.
QString TextoDeError(const QString& mensaje);
