#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The data file that the desktop passes when the user opens one with the
// program: the one argument after the program's name, once Qt has taken out
// its own options. Any other command line names no file.
std::optional<QString> ArchivoDeArgumentos(const QStringList& argumentos);
