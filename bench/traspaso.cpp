// What the window costs the search: the same search (same seed, data and
// population) run through the window's worker, with its progress step after
// every 1000th cycle, and by the engine alone. Prints both rates and the
// share of the time that the progress steps and hand-overs take.
//   traspaso [DATA] [CYCLES]

#include "DialogosFijos.h"
#include "Mersenne.h"
#include "Poblacion.h"
#include "RegresionA.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr uint32_t Semilla = 12345;
constexpr int32_t Tamano = 2000;

// Runs the window's search until its label reports `ciclos`; the cycles run
// and the seconds taken.
std::pair<int64_t, double> PorLaVentana(const QString& archivo, int64_t ciclos)
{
    TfrmRegresion ventana(std::make_unique<TDialogosFijos>(archivo));
    ventana.show();
    ventana.findChild<QPushButton*>("btnCargaLista")->click();
    MTInicia(Semilla);  // the store was seeded from the clock: make the search repeatable
    ventana.findChild<QComboBox*>("cboTamPoblacion")->setEditText(QString::number(Tamano));

    auto* etiqueta = ventana.findChild<QLabel*>("lblProgreso");
    QElapsedTimer reloj;
    QTimer sondeo;
    double segundos = 0;
    int64_t hechos = 0;
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
        const QString texto = etiqueta->text();
        if (!texto.startsWith("Ciclo: ") || texto.mid(7).toLongLong() < ciclos)
            return;
        ventana.findChild<QPushButton*>("btnDetener")->click();
        segundos = reloj.nsecsElapsed() / 1e9;
        hechos = ventana.Trabajador()->Ciclo - 1;  // the worker has ended
        sondeo.stop();
        QApplication::exit(0);
    });
    reloj.start();
    ventana.findChild<QPushButton*>("btnProceso")->click();
    sondeo.start(5);
    QApplication::exec();
    return {hechos, segundos};
}

double SoloElMotor(const std::string& archivo, int64_t ciclos)
{
    auto poblacion = std::make_unique<TPoblacion>(Semilla);
    poblacion->CargaDatos(archivo);
    poblacion->IniciaPoblacion(Tamano);
    const auto inicio = std::chrono::steady_clock::now();
    for (int64_t c = 0; c < ciclos; ++c)
        poblacion->Evoluciona();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacion(argc, argv);
    const std::string archivo = argc > 1 ? argv[1] : "examples/cuadratica.trio";
    const int64_t ciclos = argc > 2 ? std::atoll(argv[2]) : 1000000;

    const auto [hechos, ventana] = PorLaVentana(QString::fromStdString(archivo), ciclos);
    const double motor = SoloElMotor(archivo, hechos);
    std::printf("cycles: %lld\n", static_cast<long long>(hechos));
    std::printf("window: %.3f s, %.0f cycles/s\n", ventana, hechos / ventana);
    std::printf("engine alone: %.3f s, %.0f cycles/s\n", motor, hechos / motor);
    std::printf("progress steps and hand-overs: %.2f%% of the search's time\n",
                100.0 * (ventana - motor) / ventana);
    return 0;
}
