#pragma once

#include "Dialogos.h"

#include <cstdio>
#include <optional>

// Answers the window's file dialog with one fixed file and prints its boxes,
// so that the window can run a search with nobody at it.
class TDialogosFijos : public TDialogos {
public:
    explicit TDialogosFijos(QString archivo) : archivo_(std::move(archivo)) {}
    std::optional<QString> PideArchivo(QWidget*, const QString&, const QString&) override { return archivo_; }
    void ShowMessage(QWidget*, const QString& texto) override { std::fprintf(stderr, "%s\n", qPrintable(texto)); }
    void MuestraError(QWidget*, const QString& texto) override { std::fprintf(stderr, "%s\n", qPrintable(texto)); }

private:
    QString archivo_;
};
