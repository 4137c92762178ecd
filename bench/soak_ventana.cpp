// A search left running in the window: every 10 s the resident memory, the
// cycle count that the label shows and the rows of the progress grid; at the
// end, how long the stop command takes.
//   soak_ventana [DATA] [SECONDS]

#include "DialogosFijos.h"
#include "RegresionA.h"
#include "Rejilla.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Resident memory in kB, or -1 when the status file can't be opened or has no VmRSS line. From
// "VmRSS:   51200 kB", cutting six characters and trimming leaves "51200 kB", whose first word
// gives 51200.
long ResidenteKb()
{
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report size 0, so the loop ends on an empty read; a blank line would still
    // hold its newline.
    for (QByteArray linea = estado.readLine(); !linea.isEmpty(); linea = estado.readLine())
        if (linea.startsWith("VmRSS:"))
            return linea.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication aplicacion(argc, argv);
    const QString archivo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("examples/cuadratica.trio");
    // Text that is not a number gives 0, which ends the run at the first sample.
    const int segundos = argc > 2 ? std::atoi(argv[2]) : 900;

    TfrmRegresion ventana(std::make_unique<TDialogosFijos>(archivo));
    ventana.show();
    ventana.findChild<QPushButton*>("btnCargaLista")->click();
    ventana.findChild<QComboBox*>("cboTamPoblacion")->setEditText(QStringLiteral("2000"));
    ventana.findChild<QPushButton*>("btnProceso")->click();

    auto* etiqueta = ventana.findChild<QLabel*>("lblProgreso");
    auto* progreso = ventana.findChild<TRejilla*>("griProgreso");
    std::printf("seconds  VmRSS(kB)  label  grid_rows\n");
    int transcurridos = 0;
    QTimer muestra;
    QObject::connect(&muestra, &QTimer::timeout, [&] {
        // Counts timer ticks, not measured time: with 25 seconds asked for, the run ends at the
        // third sample, 30.
        transcurridos += 10;
        std::printf("%7d  %9ld  %s  %d\n", transcurridos, ResidenteKb(), qPrintable(etiqueta->text()),
                    progreso->RowCount());
        // Keeps the rows already sampled if the output is redirected and the run is killed.
        std::fflush(stdout);
        if (transcurridos < segundos)
            return;
        muestra.stop();
        QElapsedTimer reloj;
        reloj.start();
        // click() runs directly connected slots before it returns, so the clock covers their work.
        ventana.findChild<QPushButton*>("btnDetener")->click();
        std::printf("stop took %.3f ms; load enabled again: %s\n", reloj.nsecsElapsed() / 1e6,
                    ventana.findChild<QPushButton*>("btnCargaLista")->isEnabled() ? "yes" : "no");
        QApplication::exit(0);
    });
    muestra.start(10000);
    return QApplication::exec();
}
