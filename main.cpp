#include "RegresionA.h"
#include "Textos.h"
#include "Texto.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication aplicacion(argc, argv);
    plataforma::FijaSeparadorDecimal(SeparadorDecimalDe(QLocale::system()));
    TfrmRegresion frmRegresion;
    frmRegresion.show();
    return aplicacion.exec();
}
