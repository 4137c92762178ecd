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

QString TextoDeCaja(const QString& texto)
{
    // A message box clips a word wider than itself (a binary field quoted as
    // \x00\x01...): a long word may break after any of its characters.
    constexpr qsizetype Largo = 40;
    constexpr QChar Corte(0x200B);  // zero-width space
    const QString lineas = UnSaltoPorLinea(texto);
    QString caja;
    for (qsizetype i = 0; i < lineas.size();) {
        qsizetype fin = i;
        while (fin < lineas.size() && !lineas[fin].isSpace())
            ++fin;
        if (fin == i) {
            caja += lineas[i++];
            continue;
        }
        for (qsizetype k = i; k < fin; ++k) {
            caja += lineas[k];
            if (fin - i >= Largo && k + 1 < fin)
                caja += Corte;
        }
        i = fin;
    }
    return caja;
}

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
    QMessageBox caja(QMessageBox::NoIcon, TituloAplicacion, TextoDeCaja(texto), QMessageBox::Ok,
                     padre);
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}

void TDialogosReales::MuestraError(QWidget* padre, const QString& texto)
{
    QMessageBox caja(QMessageBox::Critical, TituloAplicacion, TextoDeCaja(texto),
                     QMessageBox::Ok, padre);
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}
