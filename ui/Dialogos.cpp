#include "Dialogos.h"

#include <QFileDialog>
#include <QMessageBox>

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
    QMessageBox caja(QMessageBox::NoIcon, TituloAplicacion, texto, QMessageBox::Ok, padre);
    caja.exec();
}

void TDialogosReales::MuestraError(QWidget* padre, const QString& texto)
{
    QMessageBox caja(QMessageBox::Critical, TituloAplicacion, texto, QMessageBox::Ok, padre);
    caja.exec();
}
