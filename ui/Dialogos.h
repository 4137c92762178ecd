#pragma once

#include <QString>

#include <optional>

class QWidget;

// The window's modal conversations with the user. The program uses
// TDialogosReales; tests put in their own so that nothing blocks.
class TDialogos {
public:
    virtual ~TDialogos() = default;
    // Asks for an existing file; the full path name, or nothing on cancel.
    virtual std::optional<QString> PideArchivo(QWidget* padre, const QString& carpeta,
                                               const QString& filtro) = 0;
    virtual void ShowMessage(QWidget* padre, const QString& texto) = 0;
    // The box for an exception that escaped a command; texto is already final.
    virtual void MuestraError(QWidget* padre, const QString& texto) = 0;
};

// A message as a box shows it: one line break per line, and a word too long
// for the box allowed to break anywhere (zero-width spaces), so none is clipped.
QString TextoDeCaja(const QString& texto);

// Title of every message box.
inline const QString TituloAplicacion = QStringLiteral("Tarvelio");

class TDialogosReales : public TDialogos {
public:
    std::optional<QString> PideArchivo(QWidget* padre, const QString& carpeta,
                                       const QString& filtro) override;
    void ShowMessage(QWidget* padre, const QString& texto) override;
    void MuestraError(QWidget* padre, const QString& texto) override;
};
