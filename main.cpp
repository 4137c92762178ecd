#include "RegresionA.h"
#include "Textos.h"
#include "Texto.h"
#include "Traducciones.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[])
{
    QApplication aplicacion(argc, argv);
    InstalaTraduccionesQt(QLocale::system());
    plataforma::FijaSeparadorDecimal(SeparadorDecimalDe(QLocale::system()));
    TfrmRegresion frmRegresion;
    frmRegresion.show();
    return aplicacion.exec();
}
