#include "Dialogos.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// A message's lines may be joined by LF CR, which a Qt label would draw as
// two line breaks.
QString UnSaltoPorLinea(QString texto)
{
    texto.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return texto;
}

}  // namespace

std::optional<QString> TDialogosReales::PideArchivo(QWidget* padre, const QString& carpeta,
                                                    const QString& filtro)
{
    QFileDialog dialogo(padre);
    dialogo.setDirectory(carpeta);
    dialogo.setNameFilter(filtro);
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty())
        return std::nullopt;
    return dialogo.selectedFiles().constFirst();
}

void TDialogosReales::ShowMessage(QWidget* padre, const QString& texto)
{
    QMessageBox caja(QMessageBox::NoIcon, TituloAplicacion, UnSaltoPorLinea(texto), QMessageBox::Ok,
                     padre);
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}

void TDialogosReales::MuestraError(QWidget* padre, const QString& texto)
{
    QMessageBox caja(QMessageBox::Critical, TituloAplicacion, UnSaltoPorLinea(texto),
                     QMessageBox::Ok, padre);
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}
