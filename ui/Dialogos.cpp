#include "Dialogos.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTextBoundaryFinder>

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
    // \x00\x01...): a long word may break after any of its letters, never
    // inside one (a surrogate pair, a base and its marks, joined emoji).
    constexpr qsizetype Largo = 40;
    constexpr QChar Corte(0x200B);  // zero-width space
    const QString lineas = UnSaltoPorLinea(texto);
    QTextBoundaryFinder letras(QTextBoundaryFinder::Grapheme, lineas);
    QList<qsizetype> fronteras;
    QString caja;
    for (qsizetype i = 0; i < lineas.size();) {
        if (lineas[i].isSpace()) {
            caja += lineas[i++];
            continue;
        }
        // The word's letters, each from its start up to the next boundary.
        fronteras.clear();
        letras.setPosition(i);
        qsizetype fin = i;
        while (fin < lineas.size() && !lineas[fin].isSpace()) {
            fin = letras.toNextBoundary();
            fronteras << fin;
        }
        const bool partir = fronteras.size() >= Largo;
        qsizetype desde = i;
        for (qsizetype frontera : fronteras) {
            caja += QStringView(lineas).mid(desde, frontera - desde);
            if (partir && frontera < fin)
                caja += Corte;
            desde = frontera;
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
