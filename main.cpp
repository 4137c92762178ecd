#include "Argumentos.h"
#include "RegresionA.h"
#include "Textos.h"
#include "Texto.h"
#include "Traducciones.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication aplicacion(argc, argv);
    InstalaTraduccionesQt(QLocale::system());
    plataforma::FijaSeparadorDecimal(SeparadorDecimalDe(QLocale::system()));
    TfrmRegresion frmRegresion;
    frmRegresion.show();
    // Once the window is up, so that an error box has it to stand on.
    if (const auto archivo = ArchivoDeArgumentos(QCoreApplication::arguments()))
        QTimer::singleShot(0, &frmRegresion, [&frmRegresion, ruta = *archivo] {
            frmRegresion.AbreArchivo(ruta);
        });
    return aplicacion.exec();
}
