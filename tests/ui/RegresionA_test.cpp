/*
 * Drives the main window with simulated clicks, keys and drags and compares what its labels, grids
 * and buttons then show. A bench builds the window with a file dialog and message boxes that
 * record instead of opening; a load queues a path and clicks the load button, and a start writes
 * the population size and clicks the start button. The search runs in a worker thread that blocks
 * while the main thread serves its steps, so tests that read or alter its store first wait for a
 * pending step, then serve it through CheckSynchronize() or the stop button. Other tests call free
 * functions for window placement, arguments, texts and separators directly. The decimal separator
 * is global state, and init() puts it back before each test.
 */
#include "Apoyo.h"
#include "Argumentos.h"
#include "Colocacion.h"
#include "Dialogos.h"
#include "Hilo.h"
#include "HiloPruebas.h"
#include "Mersenne.h"
#include "RegresionA.h"
#include "Rejilla.h"
#include "Textos.h"
#include "Texto.h"
#include "Traducciones.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The window's own fixtures; the shared ones and the examples come from apoyo.
const QString Fixtures = QStringLiteral(TARVELIO_FIXTURES_UI);

QString Ejemplo(std::string_view nombre) { return QString::fromStdString(apoyo::Ejemplo(nombre)); }

// Answers the file dialog from a queue (an empty queue or an empty name is a
// cancel) and records every box instead of showing it.
struct TDialogosFalsos : TDialogos {
    // Taken from the front, one per dialog opened. A path whose click never opened the dialog,
    // because the button was disabled, stays here and would answer the next click.
    QStringList archivos;
    // Neither this list nor the errors list is cleared by the bench, so a test sees the boxes of
    // its window's whole life: cancelar() expects 2 messages after its second cancel.
    QStringList mensajes;
    QStringList errores;

    std::optional<QString> PideArchivo(QWidget*, const QString&, const QString&) override
    {
        const QString archivo = archivos.isEmpty() ? QString() : archivos.takeFirst();
        if (archivo.isEmpty())
            return std::nullopt;
        return archivo;
    }
    void ShowMessage(QWidget*, const QString& texto) override { mensajes << texto; }
    void MuestraError(QWidget*, const QString& texto) override { errores << texto; }
};

// The window with its controls found by object name, as a user sees them.
struct TBanco {
    // Borrowed pointer: the unique_ptr that owned the object is handed to the window, so this one
    // may be used only while the window object exists. Closing the window does not destroy it;
    // cerrarDuranteBusqueda() reads the lists after close().
    TDialogosFalsos* dialogos;
    std::unique_ptr<TfrmRegresion> ventana;

    TBanco()
    {
        auto falsos = std::make_unique<TDialogosFalsos>();
        // The raw pointer has to be taken before the move on the next line, which leaves the local
        // unique_ptr null.
        dialogos = falsos.get();
        ventana = std::make_unique<TfrmRegresion>(std::move(falsos));
    }

    template <typename T>
    T* control(const char* nombre) const
    {
        T* c = ventana->findChild<T*>(QString::fromLatin1(nombre));
        // qFatal() ends the program, so callers use the result without a null check. findChild()
        // matches class and name together: a control that has the right name but another type ends
        // the run here as well.
        if (c == nullptr)
            qFatal("no control %s", nombre);
        return c;
    }
    QPushButton* boton(const char* nombre) const { return control<QPushButton>(nombre); }
    TRejilla* griAproxima() const { return control<TRejilla>("griAproxima"); }
    TRejilla* griProgreso() const { return control<TRejilla>("griProgreso"); }
    QString texto(const char* nombre) const
    {
        // Labels are tried first. A name that is no QLabel is looked up as a QLineEdit, and
        // control() ends the run when it is neither.
        if (auto* l = ventana->findChild<QLabel*>(QString::fromLatin1(nombre)))
            return l->text();
        return control<QLineEdit>(nombre)->text();
    }

    void carga(const QString& ruta)
    {
        // The path must be queued before the click: the click handler asks for the file while
        // mouseClick() is still running, and an empty queue would count as a cancel.
        dialogos->archivos.push_back(ruta);
        QTest::mouseClick(boton("btnCargaLista"), Qt::LeftButton);
    }
    void inicia(const QString& tamano = QStringLiteral("200"))
    {
        // setEditText() writes the text without any key press, so the box's completion plays no
        // part here; tamanoTecleado() is the test that types it.
        control<QComboBox>("cboTamPoblacion")->setEditText(tamano);
        QTest::mouseClick(boton("btnProceso"), Qt::LeftButton);
    }
    // Load, start, stop.
    QString botones() const
    {
        QString s;
        // One digit per button in the order of this list, 1 when enabled. "1101" therefore means
        // that load, start and the about button are enabled and stop is not. The constants below
        // depend on this order.
        for (const char* b : {"btnCargaLista", "btnProceso", "btnDetener", "btnAcercade"})
            s += boton(b)->isEnabled() ? u'1' : u'0';
        return s;
    }
};

// The same digits as Detenido: the buttons cannot tell a window without data from one whose search
// was stopped. Tests that need the difference also look at the worker, for example with
// Terminado().
const QString SinDatos = QStringLiteral("1001");
const QString Cargado = QStringLiteral("1101");
const QString Corriendo = QStringLiteral("0011");
const QString Detenido = QStringLiteral("1001");

// A thread that records whether its body ran and what its synchronized step threw. Tests use it to
// check THilo by itself, without a window or a search. Set paso before Resume(), because Execute()
// reads it from the other thread with no lock.
class TEspia : public THilo {
public:
    explicit TEspia(std::atomic<bool>& ejecutado) : ejecutado(ejecutado) {}
    // The wait belongs in this destructor and not just in a base class: once it returns, paso and
    // error are destroyed and the override of Execute() is gone, while a running thread would
    // still use them. It must also return for a thread that was never resumed, as
    // hiloSinIniciarNoEjecuta() checks.
    ~TEspia() override { WaitFor(); }
    // A reference to a flag that the test owns, so that it can still be read after the thread
    // object has been destroyed.
    std::atomic<bool>& ejecutado;
    std::function<void()> paso;
    // Written by the thread and read by the test after WaitFor(), when the thread can no longer be
    // writing it.
    QString error;

protected:
    void Execute() override
    {
        // Set before paso is looked at, so that a thread without a step also shows that its body
        // ran.
        ejecutado = true;
        if (!paso)
            return;
        try {
            // Blocks this thread until the main thread has run the step. An exception thrown by
            // the step is expected to come out of this call, in this thread and not in the main
            // one.
            Synchronize(paso);
        } catch (const std::exception& e) {
            // The text is kept for the test and the exception then goes on out of Execute(), where
            // the test expects ExcepcionFinal() to report it. Without the rethrow the thread would
            // seem to have ended normally.
            error = QString::fromUtf8(e.what());
            throw;
        }
    }
};

// The control of the window that holds the focus: the focus itself may be on a
// part of it (the combo box's text, the page control's tab bar).
QString ControlConFoco(const TfrmRegresion& ventana)
{
    static const QStringList controles = {
        "btnProceso",  "btnCargaLista", "txtEcuacion",     "txtAproximacion", "pgcDatos",
        "griAproxima", "griProgreso",   "cboTamPoblacion", "btnAcercade",     "btnDetener"};
    // Climbs from the focused widget towards the window and stops at the first name in the list.
    // With the focus in the combo box's line edit, the edit's own name is not listed but its
    // parent's is, so the result is "cboTamPoblacion". A focus outside the list, or none, gives
    // "(none)".
    for (const QWidget* w = QApplication::focusWidget(); w != nullptr && w != &ventana;
         w = w->parentWidget())
        if (controles.contains(w->objectName()))
            return w->objectName();
    return QStringLiteral("(none)");
}

// The controls that Tab (or Shift+Tab) reaches from the focused one, one press
// at a time, until the focus comes back where it started.
QStringList Recorre(const TfrmRegresion& ventana, Qt::Key tecla)
{
    const QString inicio = ControlConFoco(ventana);
    QStringList recorrido;
    // The limit ends the walk when the focus never comes back to its start. Twenty presses are
    // twice the ten controls that ControlConFoco() knows, so a full loop fits.
    for (int i = 0; i < 20; ++i) {
        // The focused widget is asked for again on each press, because the previous press has
        // moved the focus.
        QTest::keyClick(QApplication::focusWidget(), tecla);
        recorrido << ControlConFoco(ventana);
        // The check follows the append, so the start closes the list: a loop from S through A and
        // B is returned as A, B, S. The expected lists in tabulacion_data() end with the starting
        // control for that reason.
        if (recorrido.constLast() == inicio)
            break;
    }
    return recorrido;
}

// A move with the left button held, as a drag sends it.
void Arrastra(QWidget* zona, const QPoint& punto)
{
    // A move has no button of its own, hence NoButton, and the held button goes in the next
    // argument. A header view that sees no held button takes the drag as ended, and
    // columnasFijas() would then pass without having dragged anything.
    QMouseEvent movimiento(QEvent::MouseMove, punto, zona->mapToGlobal(punto), Qt::NoButton,
                           Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zona, &movimiento);
}

// Dark pixels inside a rectangle of an image rendered on a light background.
struct TTinta {
    // The starting values are beyond any pixel, so the first dark one replaces them through min
    // and max. derecha stays at -1 when nothing was found, which is what hay() tests; the other
    // two mean nothing in that case.
    int izquierda = INT_MAX, derecha = -1, arriba = INT_MAX;
    bool hay() const { return derecha >= 0; }
};

TTinta BuscaTinta(const QImage& imagen, const QRect& zona)
{
    TTinta t;
    // The bounds are inclusive because QRect::bottom() and right() name the last row and column
    // inside the rectangle. The zone must lie within the image. It is read in image pixels while
    // the callers pass widget coordinates, which agree at a device pixel ratio of 1.
    for (int y = zona.top(); y <= zona.bottom(); ++y)
        for (int x = zona.left(); x <= zona.right(); ++x)
            if (qGray(imagen.pixel(x, y)) < 110) {
                t.izquierda = std::min(t.izquierda, x);
                t.derecha = std::max(t.derecha, x);
                t.arriba = std::min(t.arriba, y);
            }
    return t;
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot whose name ends in _data first, to fill
// the rows for the slot of the same name. A failing QCOMPARE or QVERIFY returns from the slot at
// once: objects on the stack are still destroyed, but lines after the failure do not run, so
// cleaning up must not depend on them.
class TPruebasVentana : public QObject {
    Q_OBJECT

private slots:
    // Called by Qt Test before each test and each data row. Without it the ',' that one row of
    // cargar() sets would still be in force in the tests after it, which load files written with a
    // point.
    void init() { plataforma::FijaSeparadorDecimal('.'); }

    void alAbrir()
    {
        TBanco b;
        QCOMPARE(b.ventana->objectName(), QStringLiteral("frmRegresion"));
        QCOMPARE(b.botones(), SinDatos);
        QCOMPARE(b.ventana->size(), QSize(989, 613));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(b.ventana->minimumSize(), b.ventana->maximumSize());
        QVERIFY(!(b.ventana->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(b.ventana->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(b.ventana->font().pixelSize(), 13);
        QCOMPARE(b.control<QTabWidget>("pgcDatos")->currentWidget()->objectName(),
                 QStringLiteral("tabProgreso"));
        // The opening caption ends in two spaces, unlike the "Progreso:" that a load leaves, so
        // the two texts are not interchangeable in these checks.
        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Progreso:  "));

        auto* tamano = b.control<QComboBox>("cboTamPoblacion");
        QCOMPARE(tamano->currentText(), QStringLiteral("2000"));
        QCOMPARE(tamano->count(), 10);
        QCOMPARE(tamano->itemText(0), QStringLiteral("1000"));
        QCOMPARE(tamano->itemText(9), QStringLiteral("10000"));

        for (TRejilla* g : {b.griAproxima(), b.griProgreso()}) {
            // The header counts as row 0, so 2 means the header and one blank row. Cells() takes
            // the column first and the row second: Cells(2, 0) is the heading of the third column.
            QCOMPARE(g->RowCount(), 2);
            QCOMPARE(g->columnCount(), 3);
            QCOMPARE(g->editTriggers(), QAbstractItemView::NoEditTriggers);
        }
        QCOMPARE(b.griAproxima()->Cells(2, 0), QStringLiteral("Valor Z"));
        QCOMPARE(b.griProgreso()->Cells(1, 0), QStringLiteral("Mejor ecuación"));
        QCOMPARE(b.griProgreso()->ColWidths(0), 70);
        QCOMPARE(b.griProgreso()->ColWidths(1), 700);
        QCOMPARE(b.griProgreso()->ColWidths(2), 156);
        QCOMPARE(b.griAproxima()->ColWidths(1), 242);
    }

    void cancelar()
    {
        TBanco b;
        QTest::mouseClick(b.boton("btnCargaLista"), Qt::LeftButton);
        QCOMPARE(b.dialogos->mensajes, QStringList{QStringLiteral("Cancelado")});
        QCOMPARE(b.botones(), SinDatos);
        QVERIFY(b.ventana->Trabajador() == nullptr);

        b.carga(Fixtures + "/tres.trio");
        TGenetico* trabajador = b.ventana->Trabajador();
        // The queue is empty again, since the load above used its path, so this click is a second
        // cancel. This time there is something to lose: the worker, the grid's three points and
        // the enabled start button must all stay as they were.
        QTest::mouseClick(b.boton("btnCargaLista"), Qt::LeftButton);
        QCOMPARE(b.dialogos->mensajes.size(), 2);
        QCOMPARE(b.botones(), Cargado);
        QCOMPARE(b.ventana->Trabajador(), trabajador);
        QCOMPARE(b.griAproxima()->RowCount(), 4);
    }

    void cargar_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<char>("separador");
        QTest::addColumn<QStringList>("filas");
        const QStringList punto = {"1.5|2|-3", "4|5.25|6", "-7|8|9.125"};
        const QStringList coma = {"1,5|2|-3", "4|5,25|6", "-7|8|9,125"};
        QTest::newRow("punto") << Fixtures + "/tres.trio" << '.' << punto;
        QTest::newRow("coma") << Fixtures + "/tres-coma.trio" << ',' << coma;
        // An empty file is a valid load: it raises no error box and enables the start button like
        // the others, with no points to show.
        QTest::newRow("vacío") << QString::fromStdString(apoyo::Fixture("vacio.trio")) << '.' << QStringList{};
    }
    void cargar()
    {
        QFETCH(QString, archivo);
        QFETCH(char, separador);
        QFETCH(QStringList, filas);
        // Must precede the load: the "coma" row expects its numbers read and shown with the
        // separator set here.
        plataforma::FijaSeparadorDecimal(separador);
        TBanco b;
        b.carga(archivo);

        QVERIFY(b.dialogos->errores.isEmpty());
        QCOMPARE(b.botones(), Cargado);
        // One row more than the points because of the header: 4 for the files with three points,
        // and 1 for the empty file, where not even a blank row is left.
        QCOMPARE(b.griAproxima()->RowCount(), filas.size() + 1);
        for (int k = 1; k <= filas.size(); ++k) {
            const QStringList valores = filas[k - 1].split(u'|');
            for (int c = 0; c < 3; ++c)
                QCOMPARE(b.griAproxima()->Cells(c, k), valores[c]);
        }
        QCOMPARE(b.griAproxima()->Cells(0, 0), QStringLiteral("Valor X"));
        QCOMPARE(b.griProgreso()->RowCount(), 2);
        // The progress grid keeps one blank row under its header after a load, as when the window
        // opens.
        QCOMPARE(b.griProgreso()->Cells(1, 1), QString());
        QCOMPARE(b.texto("txtEcuacion"), QString());
        QCOMPARE(b.texto("txtAproximacion"), QString());
        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Progreso:"));
    }

    void cargaFallida_data()
    {
        // The expected texts end in a full stop that the error's own message lacks. The window
        // adds it before showing the box, by the rule that textoDeError() checks.
        QTest::addColumn<QString>("archivo");
        QTest::addColumn<QString>("error");
        QTest::newRow("línea mala") << Fixtures + "/linea-mala.trio"
                                    << "'x5' is not a valid floating point value.";
        // What a quoted field holds shows as it is, or written out where the
        // box would draw it as nothing, as an empty box, as some other letter
        // (a byte that is no UTF-8 read as Latin-1), or turn the line round.
        QTest::newRow("byte latin-1") << Fixtures + "/latin1.trio"
                                      << "'\\xf1' is not a valid floating point value.";
        QTest::newRow("control C1") << Fixtures + "/control-c1.trio"
                                    << "'5\\u0085' is not a valid floating point value.";
        QTest::newRow("de derecha a izquierda") << Fixtures + "/bidi.trio"
                                                << "'6\\u202e7.5 -> ok' is not a valid floating point value.";
        QTest::newRow("anchura nula") << Fixtures + "/anchura-nula.trio"
                                      << "'\\u20664\\u2069\\u200b0\\ufeff' is not a valid floating point value.";
        QTest::newRow("salto de línea y otros invisibles")
            << Fixtures + "/invisibles.trio"
            << "'1\\u20282\\u00ad3\\U000e0041' is not a valid floating point value.";
        QTest::newRow("UTF-8 inválido") << Fixtures + "/utf8-invalido.trio"
                                        << "'\\xff\\xc0\\xaf5\\xe2\\x80' is not a valid floating point value.";
        // Cut at 99 bytes, where a character ends.
        QTest::newRow("campo largo en CJK")
            << Fixtures + "/cjk-largo.trio"
            << QString::fromUtf8("'") + QString::fromUtf8("数").repeated(33) +
                   QString::fromUtf8("...' is not a valid floating point value.");
        // Cut between letters as the user sees them: never inside a character
        // beyond U+FFFF, never between a base and its marks or an emoji and its
        // modifier; a joiner between emoji is written out.
        const auto fallo = [](const QString& cita) {
            return "'" + cita + "...' is not a valid floating point value.";
        };
        // The quote keeps whole letters up to 100 bytes. Here x takes 1 byte and 24 characters of
        // 4 bytes take 96, 97 in all; one more character would make 101.
        QTest::newRow("campo largo en CJK B")
            << Fixtures + "/cjk-b-largo.trio"
            << fallo("x" + QString::fromUtf8("\U00020000\U0002A6D6").repeated(12));
        // A thumb and its skin tone take 4 bytes each and count as one letter of 8. Twelve of them
        // are 96 bytes, and the thumb of the thirteenth would fit in 100 without its tone, which
        // is the cut this row rules out.
        QTest::newRow("campo largo de emoji con tono")
            << Fixtures + "/emoji-largo.trio"
            << fallo(QString::fromUtf8("\U0001F44D\U0001F3FD").repeated(12));
        // Two x and 32 letters of 3 bytes, an e and its accent, make 98 bytes. The next e alone
        // would fit, but its accent would end at byte 101, so neither is quoted.
        QTest::newRow("campo largo de letras con marcas")
            << Fixtures + "/marcas-largo.trio" << fallo("xx" + QString::fromUtf8("e\u0301").repeated(32));
        // The woman, the joiner and the laptop take 4, 3 and 4 bytes in the file, so nine groups
        // are 99 bytes. The limit counts the bytes of the field and not the longer text that the
        // written-out joiner produces.
        QTest::newRow("campo largo de emoji unidos")
            << Fixtures + "/emoji-unidos.trio"
            << fallo(QString::fromUtf8("\U0001F469\\u200d\U0001F4BB").repeated(9));
        // A program's first bytes: byte 0 must not cut the message, and no
        // control byte may reach the box unseen.
        QTest::newRow("un programa") << Fixtures + "/binario.trio"
                                     << "'\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00"
                                        "\\x00\\x00\\x00\\x03\\x00>' is not a valid "
                                        "floating point value.";
        QTest::newRow("borrado tras el diálogo") << Fixtures + "/no-existe.trio"
                                                 << "File not found.";
        // Files that no dialog should offer but a user can still pick.
        static QTemporaryDir hostiles;
        // The temporary directory is static because the rows are used after this function has
        // returned. A local one would delete the folder and the big file before the test could
        // load them.
        QDir(hostiles.path()).mkdir(QStringLiteral("carpeta.trio"));
        QTest::newRow("una carpeta") << hostiles.filePath(QStringLiteral("carpeta.trio"))
                                     << "I/O error 21.";
        QFile enorme(hostiles.filePath(QStringLiteral("enorme.trio")));
        enorme.open(QIODevice::WriteOnly);
        enorme.resize(qint64{8} << 30);  // sparse: 8 GB of zero bytes in one line, no disk used
        QTest::newRow("una línea de 8 GB")
            << enorme.fileName()
            << QString::fromUtf8("La línea 1 es demasiado larga: sus tres primeros campos pasan de "
                                 "1048576 caracteres.");
    }
    void cargaFallida()
    {
        QFETCH(QString, archivo);
        QFETCH(QString, error);
        TBanco b;
        // A good load comes first so that the failed one has a grid and a worker to disturb.
        b.carga(Fixtures + "/tres.trio");
        b.carga(archivo);

        QCOMPARE(b.dialogos->errores, QStringList{error});
        // No search may start on a partly read series.
        QCOMPARE(b.botones(), QStringLiteral("1001"));
        // The button is disabled, so the click must do nothing. A worker has to exist even after a
        // failed load, as the next line calls it without a null check and expects it unstarted.
        QTest::mouseClick(b.boton("btnProceso"), Qt::LeftButton);
        QVERIFY(!b.ventana->Trabajador()->Iniciado());
        // What the earlier load showed stays.
        QCOMPARE(b.griAproxima()->RowCount(), 4);
        QCOMPARE(b.griAproxima()->Cells(1, 2), QStringLiteral("5.25"));

        // A failed load must not leave the window stuck: the next good file enables the start
        // button again.
        b.carga(Fixtures + "/tres.trio");
        QCOMPARE(b.botones(), Cargado);
    }

    void estados()
    {
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        QCOMPARE(b.botones(), Cargado);
        b.inicia();
        QCOMPARE(b.botones(), Corriendo);
        QVERIFY(b.ventana->Trabajador()->Ejecutando);
        // The stop is complete when the click returns. The checks that follow read the buttons and
        // Terminado() with no wait, so the handler has to end the worker before it comes back.
        QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
        QCOMPARE(b.botones(), Detenido);
        QVERIFY(b.ventana->Trabajador()->Terminado());
        b.carga(Fixtures + "/tres.trio");
        QCOMPARE(b.botones(), Cargado);
    }

    void teclaIntro_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("tecla");
        const QStringList estados = {"sin datos", "cargado", "buscando", "detenido"};
        const QStringList controles = {"btnCargaLista", "btnProceso", "btnDetener", "btnAcercade",
                                       "txtEcuacion", "cboTamPoblacion", "griProgreso"};
        // Four states, seven controls and two keys give 56 rows. Text boxes and a grid are among
        // the controls to show that Return pressed there does not trigger a button somewhere else
        // in the window.
        for (const QString& estado : estados)
            for (const QString& control : controles)
                for (const auto& [nombre, tecla] : {std::pair{"Intro", Qt::Key_Return},
                                                    std::pair{"Intro del teclado numérico", Qt::Key_Enter}})
                    QTest::addRow("%s, %s, %s", qPrintable(estado), qPrintable(control), nombre)
                        << estado << control << int(tecla);
    }
    // Return and Enter press the focused button when it is enabled, and no other.
    void teclaIntro()
    {
        QFETCH(QString, estado);
        QFETCH(QString, control);
        QFETCH(int, tecla);
        TBanco b;
        b.ventana->show();
        // Keyboard focus belongs to the active window, so without this wait focusWidget() could be
        // null and the key would have no target.
        QVERIFY(QTest::qWaitForWindowActive(b.ventana.get()));
        if (estado != "sin datos")
            b.carga(Fixtures + "/tres.trio");
        if (estado == "buscando" || estado == "detenido")
            b.inicia();
        if (estado == "detenido")
            QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);

        const QStringList botones = {"btnCargaLista", "btnProceso", "btnDetener", "btnAcercade"};
        // Held through unique_ptr because a QSignalSpy is a QObject, which can be neither copied
        // nor moved into a vector.
        std::vector<std::unique_ptr<QSignalSpy>> pulsados;
        for (const QString& boton : botones)
            pulsados.push_back(std::make_unique<QSignalSpy>(b.boton(qPrintable(boton)),
                                                           &QPushButton::clicked));
        QWidget* destino = b.control<QWidget>(qPrintable(control));
        // Worked out before the key is sent, because the press can change it: Return on btnProceso
        // starts the search, and that disables the very button that was pressed.
        const bool pulsable = botones.contains(control) && destino->isEnabled();
        // A disabled button cannot take the focus: it stays on a box.
        b.control<QWidget>("txtEcuacion")->setFocus(Qt::OtherFocusReason);
        destino->setFocus(Qt::OtherFocusReason);
        QCOMPARE(ControlConFoco(*b.ventana),
                 destino->isEnabled() ? control : QStringLiteral("txtEcuacion"));
        // The Enter key of the numeric keypad arrives with KeypadModifier on a real keyboard. A
        // button that accepted just unmodified keys would pass without it and fail in use.
        const auto modificador = tecla == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(tecla), modificador);

        // Counts the clicks of the four buttons and not just the focused one, so a press that
        // reached another button is noticed. On btnCargaLista the dialog queue is empty by now, so
        // the press ends as a cancel.
        for (qsizetype i = 0; i < botones.size(); ++i)
            QCOMPARE(pulsados[i]->size(), pulsable && botones[i] == control ? 1 : 0);
        // A search may be running here, begun above or by the key itself on btnProceso. The call
        // is also made for workers that were never started or have already ended, which it must
        // accept. Without data there is no worker at all.
        if (b.ventana->Trabajador() != nullptr)
            b.ventana->Trabajador()->Detiene();
    }

    void colocacion_data()
    {
        QTest::addColumn<QRect>("zona");
        QTest::addColumn<QSize>("marco");
        QTest::addColumn<QPoint>("esquina");
        // The axes are treated apart: the space left is halved and rounded down, and the corner
        // stays at the zone's own edge when the frame does not fit. Here (1280 - 989) / 2 gives
        // 145 and (800 - 613) / 2 gives 93. In the "más ancha" row 989 exceeds 800, so x is 0,
        // while y is (1000 - 613) / 2 = 193.
        QTest::newRow("cabe: centrada") << QRect(0, 0, 1280, 800) << QSize(989, 613) << QPoint(145, 93);
        QTest::newRow("justa") << QRect(0, 0, 989, 613) << QSize(989, 613) << QPoint(0, 0);
        QTest::newRow("mayor, a escala 1,5") << QRect(0, 0, 1280, 800) << QSize(1484, 920) << QPoint(0, 0);
        QTest::newRow("más ancha") << QRect(0, 0, 800, 1000) << QSize(989, 613) << QPoint(0, 193);
        QTest::newRow("más alta") << QRect(0, 0, 1280, 500) << QSize(989, 613) << QPoint(145, 0);
        QTest::newRow("segunda pantalla con panel")
            << QRect(1920, 30, 1280, 770) << QSize(1484, 920) << QPoint(1920, 30);
    }
    void colocacion()
    {
        QFETCH(QRect, zona);
        QFETCH(QSize, marco);
        QFETCH(QPoint, esquina);
        QCOMPARE(EsquinaDelMarco(zona, marco), esquina);
    }

    // The offscreen screen is narrower than the window.
    void ventanaMayorQueLaPantalla()
    {
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.ventana.get()));
        const QRect zona = b.ventana->screen()->availableGeometry();
        // Checks the condition that the test stands on. On a screen wide enough for the window the
        // next checks would hold without saying anything about a window that does not fit.
        QVERIFY(zona.width() < b.ventana->frameGeometry().width());
        QVERIFY2(zona.contains(b.ventana->frameGeometry().topLeft()),
                 qPrintable(QStringLiteral("frame at %1, %2").arg(b.ventana->frameGeometry().left())
                                .arg(b.ventana->frameGeometry().top())));
        // The window is moved to keep its corner visible, not shrunk to fit the screen.
        QCOMPARE(b.ventana->size(), QSize(989, 613));
    }

    void archivoDeArgumentos_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("archivo");
        // The first argument is the program's own name, so a file is expected at index 1. A path
        // is returned as given, relative or not; two files, a word that starts like an option and
        // an empty argument give no file.
        QTest::newRow("sin argumentos") << QStringList{"tarvelio"} << QString();
        QTest::newRow("un archivo") << QStringList{"tarvelio", "/datos/serie ñ.trio"}
                                    << "/datos/serie ñ.trio";
        QTest::newRow("relativo") << QStringList{"tarvelio", "serie.trio"} << "serie.trio";
        QTest::newRow("dos archivos") << QStringList{"tarvelio", "a.trio", "b.trio"} << QString();
        QTest::newRow("una opción") << QStringList{"tarvelio", "--help"} << QString();
        QTest::newRow("vacío") << QStringList{"tarvelio", ""} << QString();
    }
    void archivoDeArgumentos()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(QString, archivo);
        // value_or() turns "no file" into an empty string, so the table can write both results as
        // one QString column.
        QCOMPARE(ArchivoDeArgumentos(argumentos).value_or(QString()), archivo);
    }

    void abrirDesdeElEscritorio_data()
    {
        QTest::addColumn<QString>("archivo");
        QTest::newRow("bueno") << Fixtures + "/tres.trio";
        QTest::newRow("línea mala") << Fixtures + "/linea-mala.trio";
        QTest::newRow("un programa") << Fixtures + "/binario.trio";
        QTest::newRow("no existe") << Fixtures + "/no-existe.trio";
        QTest::newRow("una carpeta") << Fixtures;
    }
    // The file that the desktop passes loads as the same file picked in the
    // dialog does: the same boxes, buttons, data and worker.
    void abrirDesdeElEscritorio()
    {
        QFETCH(QString, archivo);
        TBanco escritorio;
        escritorio.ventana->AbreArchivo(archivo);
        TBanco dialogo;
        dialogo.carga(archivo);

        QCOMPARE(escritorio.dialogos->mensajes, dialogo.dialogos->mensajes);
        QCOMPARE(escritorio.dialogos->errores, dialogo.dialogos->errores);
        QCOMPARE(escritorio.botones(), dialogo.botones());
        QCOMPARE(escritorio.texto("lblProgreso"), dialogo.texto("lblProgreso"));
        QCOMPARE(escritorio.griAproxima()->RowCount(), dialogo.griAproxima()->RowCount());
        for (int k = 1; k < dialogo.griAproxima()->RowCount(); ++k)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(escritorio.griAproxima()->Cells(c, k), dialogo.griAproxima()->Cells(c, k));
        // The two windows have workers of their own, so the addresses differ by nature; what must
        // agree is whether there is one.
        QCOMPARE(escritorio.ventana->Trabajador() != nullptr, dialogo.ventana->Trabajador() != nullptr);
        // Rows that load without error are also started, which shows that a file opened this way
        // leaves a worker that can run and not just a filled grid.
        if (dialogo.dialogos->errores.isEmpty()) {
            escritorio.inicia();
            QCOMPARE(escritorio.botones(), Corriendo);
            QTest::mouseClick(escritorio.boton("btnDetener"), Qt::LeftButton);
        }
    }

    // While a search runs the load command is disabled, and so is this way in.
    void abrirDuranteLaBusqueda()
    {
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        b.inicia();
        TGenetico* trabajador = b.ventana->Trabajador();
        // The file is readable and differs from the loaded one, so a refusal cannot be mistaken
        // for a failed load: the worker must be the same object and no error box may appear.
        b.ventana->AbreArchivo(Fixtures + "/tres-coma.trio");
        QCOMPARE(b.ventana->Trabajador(), trabajador);
        QCOMPARE(b.botones(), Corriendo);
        QVERIFY(b.dialogos->errores.isEmpty());
        QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
    }

    void tamanoNoEntero_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::newRow("letras") << "abc";
        QTest::newRow("vacío") << "";
        QTest::newRow("cola") << "12x";
        // All digits, yet too large for a 32-bit integer. It must be reported like the letters
        // are, and not wrapped round into some smaller size.
        QTest::newRow("más de 32 bits") << "99999999999";
    }
    void tamanoNoEntero()
    {
        QFETCH(QString, texto);
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        b.inicia(texto);
        QCOMPARE(b.dialogos->errores,
                 QStringList{"'" + texto + "' is not a valid integer value."});
        QCOMPARE(b.botones(), Cargado);
        QVERIFY(!b.ventana->Trabajador()->Iniciado());
        // A size of 0 shows that the population was not prepared. The bad text has to be refused
        // before the store is touched, so that the corrected text below starts from a clean load.
        QCOMPARE(b.ventana->Trabajador()->Poblacion->TamPoblacion, 0);

        // The user corrects the text and starts.
        b.inicia(QStringLiteral("300"));
        QCOMPARE(b.botones(), Corriendo);
        QCOMPARE(b.ventana->Trabajador()->Poblacion->TamPoblacion, 300);
    }

    void tamanoFueraDeRango_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("aceptado");
        QTest::newRow("0") << "0" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("negativo") << "-5" << false;
        QTest::newRow("10001") << "10001" << false;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("10000") << "10000" << true;
        // Blanks in front of the number are accepted, so the comparison in the test trims the text
        // before it sets it against the size that was stored.
        QTest::newRow("blancos delante") << "  500" << true;
    }
    void tamanoFueraDeRango()
    {
        QFETCH(QString, texto);
        QFETCH(bool, aceptado);
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        b.inicia(texto);
        // A whole number outside the limits is answered with a plain message and not with an error
        // box, which is kept for text that is no integer. The limits 2 and 10000 are themselves
        // accepted.
        QVERIFY(b.dialogos->errores.isEmpty());
        if (aceptado) {
            QCOMPARE(b.botones(), Corriendo);
            QVERIFY(b.dialogos->mensajes.isEmpty());
            QCOMPARE(QString::number(b.ventana->Trabajador()->Poblacion->TamPoblacion),
                     texto.trimmed());
            // Leaves with the search still running, so destroying the window at the end of the
            // test has to end the worker too.
            return;
        }
        QCOMPARE(b.dialogos->mensajes,
                 QStringList{QStringLiteral("El tamaño de la población debe estar entre 2 y 10000.")});
        QCOMPARE(b.botones(), Cargado);
        QVERIFY(!b.ventana->Trabajador()->Iniciado());
        QCOMPARE(b.ventana->Trabajador()->Poblacion->TamPoblacion, 0);
    }

    void primerPaso()
    {
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        b.inicia();
        // Waits, for up to a minute, until the worker has asked for its first step and stands
        // blocked in it. Nothing has been served yet, which is why the caption checked next is
        // still the one the load left.
        QVERIFY(pruebas_hilo::EsperaSolicitud(60s));
        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Progreso:"));
        // The worker waits for its step: the store is ours until it is served.
        // What the step must show: the best individual's equation, and the
        // error of that equation over the three points, summed here from its
        // values point by point.
        TPoblacion& p = *b.ventana->Trabajador()->Poblacion;
        const int32_t mejor = p.MejorIndividuo;
        QVERIFY(mejor > 0);
        const QString ecuacion = ATexto(p.TextoEcuacion(mejor));
        QCOMPARE(p.NumDatos, 3);
        // The sum is compared below with == and no tolerance, so the squares must be added in the
        // order of the points: floating point addition in another order may round to a different
        // last digit.
        double error = 0;
        // Points are numbered from 1 in the store, so the loop includes NumDatos.
        for (int32_t k = 1; k <= p.NumDatos; ++k) {
            const double d = p.DatoZ[k] - p.CalculaValor(mejor, p.DatoX[k], p.DatoY[k]);
            QVERIFY(!p.ErrorMatematico);
            error = error + d * d;
        }
        // The search's own record of it, too.
        QVERIFY(error == p.MejorAjuste);
        // Runs the waiting step here, in the main thread, and lets the worker go on. From this
        // line the store belongs to the worker again, so the expected texts had to be taken before
        // it.
        THilo::CheckSynchronize();

        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Ciclo: 1000"));
        QCOMPARE(b.texto("txtEcuacion"), ecuacion);
        QCOMPARE(b.texto("txtAproximacion"), ATexto(plataforma::FloatToStr(error)));
        TRejilla* g = b.griProgreso();
        // Header, one result and the blank row that stays at the end. The result went into what
        // had been the blank row 1, and row 2 is the new blank one.
        QCOMPARE(g->RowCount(), 3);
        QCOMPARE(g->Cells(0, 1), QStringLiteral("1000"));
        QCOMPARE(g->Cells(1, 1), ecuacion);
        QCOMPARE(g->Cells(2, 1), b.texto("txtAproximacion"));
        QCOMPARE(g->Cells(0, 2), QString());
        QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
    }

    void detenerDuranteElPaso()
    {
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        b.inicia();
        QVERIFY(pruebas_hilo::EsperaSolicitud(60s));
        // click() runs the handler without letting the event loop serve the
        // step first: the stop finds the worker waiting in it.
        b.boton("btnDetener")->click();

        // The stop has to serve the pending step while it waits for the worker. If it just waited,
        // the worker would wait for the main thread and the main thread for the worker. The
        // caption and the third grid row below prove that the step ran.
        QCOMPARE(b.botones(), Detenido);
        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Ciclo: 1000"));
        QCOMPARE(b.griProgreso()->RowCount(), 3);
        TGenetico* t = b.ventana->Trabajador();
        QVERIFY(t->Terminado());
        // The counter had moved on from 1000 by one when the loop ended, and no further cycle was
        // run after the stop.
        QCOMPARE(t->Ciclo, int64_t{1001});
        // Nothing ran after the step, so the window shows the final best.
        QCOMPARE(t->MejorMostrado, t->Poblacion->MejorIndividuo);
        QCOMPARE(b.texto("txtEcuacion"), ATexto(t->Poblacion->TextoEcuacion(t->MejorMostrado)));
        QCOMPARE(b.texto("txtAproximacion"),
                 ATexto(plataforma::FloatToStr(t->Poblacion->EvaluaIndividuo(t->MejorMostrado))));
    }

    // An edit box keeps 32767 characters by default: a longer best equation
    // must reach the box and the grid whole.
    void ecuacionLarga()
    {
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        b.inicia();
        QVERIFY(pruebas_hilo::EsperaSolicitud(60s));
        TGenetico* t = b.ventana->Trabajador();
        const int32_t mejor = t->Poblacion->MejorIndividuo;
        QVERIFY(mejor > 0);
        // Each piece adds the one before to itself: the text doubles each time.
        TIndividuo& ind = t->Poblacion->Individuos[mejor];
        // The store may be rewritten because the worker stands blocked in its step. Pieces start
        // at index 2; the first one adds x, operand 0, to itself, and the later ones take the
        // piece before them twice.
        ind.NumPiezas = 15;
        for (int32_t j = 2; j <= ind.NumPiezas; ++j)
            ind.Piezas[j] = TPieza{funcion::Ninguna, true, j == 2 ? 0 : j - 1, 0.0, operador::Suma,
                                   true,             j == 2 ? 0 : j - 1, 0.0};
        // The stop serves the waiting step, which renders the altered individual into the box and
        // the grid. The individual was already the best, so its index did not have to change.
        b.boton("btnDetener")->click();

        const QString esperada = ATexto(t->Poblacion->TextoEcuacion(mejor));
        // Piece 2 is "(x+x)", 5 characters. A further piece has twice the characters of the one
        // before plus 3 for its brackets and sign, so piece k has 2^(k+1) - 3, and k = 15 gives
        // 65536 - 3. That is about double the default limit of the box.
        QCOMPARE(esperada.size(), 65533);
        QCOMPARE(b.texto("txtEcuacion"), esperada);
        // The box shows the equation's beginning, not its end.
        QCOMPARE(b.control<QLineEdit>("txtEcuacion")->cursorPosition(), 0);
        QCOMPARE(b.control<QLineEdit>("txtAproximacion")->cursorPosition(), 0);
        QCOMPARE(b.griProgreso()->Cells(1, 1), esperada);
    }

    void recargaTrasDetener()
    {
        TBanco b;
        b.carga(Ejemplo("seno.trio"));
        b.inicia();
        // Serves steps one by one until the grid has six rows, and gives up after 300, since how
        // many steps add a row depends on the search. The check after the stop asks for no more
        // than a header, one result and the blank row.
        for (int paso = 0; paso < 300 && b.griProgreso()->RowCount() < 6; ++paso) {
            QVERIFY(pruebas_hilo::EsperaSolicitud(60s));
            THilo::CheckSynchronize();
        }
        QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
        QVERIFY(b.griProgreso()->RowCount() >= 3);
        // As after a long search, whatever the last steps wrote.
        const int filasAntes = 60;
        // Starts on the blank last row and always leaves a new one below. With 6 rows, f is 5: the
        // grid grows to 7 and row 5 is filled. The last pass has f = 59 and leaves 61 rows.
        for (int f = b.griProgreso()->RowCount() - 1; f < filasAntes; ++f) {
            b.griProgreso()->FijaRowCount(f + 2);
            for (int c = 0; c < 3; ++c)
                b.griProgreso()->FijaCelda(c, f, QStringLiteral("viejo"));
        }

        b.carga(Fixtures + "/tres.trio");
        QCOMPARE(b.griProgreso()->RowCount(), 2);
        QCOMPARE(b.griAproxima()->RowCount(), 4);
        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Progreso:"));
        QCOMPARE(b.texto("txtEcuacion"), QString());
        QCOMPARE(b.botones(), Cargado);
        // Growing the grids again must not bring any earlier text back.
        b.griProgreso()->FijaRowCount(filasAntes);
        // Grows the data grid far past the three points now loaded; row 10, checked below, is one
        // that the current series never filled.
        b.griAproxima()->FijaRowCount(401);
        for (int f = 1; f < filasAntes; ++f)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(b.griProgreso()->Cells(c, f), QString());
        for (int c = 0; c < 3; ++c)
            QCOMPARE(b.griAproxima()->Cells(c, 10), QString());
    }

    // The best index can come back to an individual that meanwhile lost a
    // tournament and now holds a better program; the window must show the
    // better one rather than keep the stale equation and error.
    void mejorVuelveAlIndiceMostrado()
    {
        TBanco b;
        b.carga(Ejemplo("seno.trio"));
        b.inicia();
        QVERIFY(pruebas_hilo::EsperaSolicitud(60s));
        // Serves the first step so that the window shows an individual and MejorMostrado holds its
        // index. The second wait below then blocks the worker again before its store is altered.
        THilo::CheckSynchronize();
        TGenetico* t = b.ventana->Trabajador();
        const int32_t mostrado = t->MejorMostrado;
        QVERIFY(mostrado > 0);
        const QString vieja = b.texto("txtEcuacion");

        QVERIFY(pruebas_hilo::EsperaSolicitud(60s));
        // The worker waits in its step: the store is ours until it is served,
        // once its helper threads have no evaluation pending.
        // The shown individual now computes x * sin(y), the series' own formula.
        TPoblacion& p = *t->Poblacion;
        p.EsperaTrabajos();
        TIndividuo& ind = p.Individuos[mostrado];
        ind.NumPiezas = 3;
        // As operands, 0 is x, 1 is y and from 2 on an earlier piece. This piece is the sine of y
        // + 0, and the next one is x times piece 2. The last piece is the result of the
        // individual, so the whole computes x * sin(y).
        ind.Piezas[2] = TPieza{funcion::Seno, true, 1, 0.0, operador::Suma, false, 0, 0.0};
        ind.Piezas[3] = TPieza{funcion::Ninguna, true, 0, 0.0, operador::Producto, true, 2, 0.0};
        ind.Ajuste = p.EvaluaIndividuo(mostrado);
        QVERIFY(!p.ErrorMatematico);
        // The new program has to beat the recorded best strictly, or the step would have no
        // improvement to show and the test would prove nothing.
        QVERIFY(ind.Ajuste < p.MejorAjuste);
        // Error and index are set together, as a pair that describes the same individual; the step
        // reads the best from the store.
        p.MejorAjuste = ind.Ajuste;
        p.MejorIndividuo = mostrado;
        const QString nueva = ATexto(p.TextoEcuacion(mostrado));
        const QString error = ATexto(plataforma::FloatToStr(ind.Ajuste));
        QVERIFY(nueva != vieja);
        const int filas = b.griProgreso()->RowCount();
        THilo::CheckSynchronize();

        // The index is the same before and after. A window that compared nothing but indices would
        // see no change here and keep the old equation.
        QCOMPARE(t->MejorMostrado, mostrado);
        QCOMPARE(b.texto("txtEcuacion"), nueva);
        QCOMPARE(b.texto("txtAproximacion"), error);
        QCOMPARE(b.griProgreso()->RowCount(), filas + 1);
        // Row filas - 1 was the blank last row before the step, so the new result lands there and
        // the blank row moves down by one.
        QCOMPARE(b.griProgreso()->Cells(1, filas - 1), nueva);
        QCOMPARE(b.griProgreso()->Cells(2, filas - 1), error);
        QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
    }

    void cerrarDuranteBusqueda()
    {
        // Linux lists one directory per live thread under /proc/self/task, so counting them also
        // sees threads that no object of the test knows about.
        const auto hilos = [] {
            return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        };
        TBanco b;
        b.ventana->show();
        // Counted after the window is shown, so that threads already present by then are in the
        // base figure and the later difference comes from the search.
        const auto antes = hilos();
        // Over 1000 points every loser's evaluation is long enough to be
        // handed to a helper (over a few, they are all computed in the
        // worker and no helper starts).
        b.carga(Ejemplo("cuadratica.trio"));
        b.inicia();
        QVERIFY(pruebas_hilo::EsperaSolicitud(60s));
        // The worker and the search's helper threads, one per CPU in all.
        QCOMPARE(hilos(), antes + b.ventana->Trabajador()->Poblacion->Hilos());
        QVERIFY(b.ventana->close());
        // close() has to end and release the worker itself. The thread count is read right after
        // it with no wait, so the worker and its helpers must have been joined by the time it
        // returns.
        QVERIFY(b.ventana->Trabajador() == nullptr);
        QCOMPARE(hilos(), antes);
        // The step the worker was waiting in ran before the end.
        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Ciclo: 1000"));
        QVERIFY(b.dialogos->errores.isEmpty());
    }

    void cerrarSinDatos()
    {
        TBanco b;
        b.ventana->show();
        QVERIFY(b.ventana->close());
        QVERIFY(b.ventana->Trabajador() == nullptr);
        QVERIFY(b.dialogos->mensajes.isEmpty());
        QVERIFY(b.dialogos->errores.isEmpty());
    }

    void liberarSinIniciar()
    {
        auto t = std::make_unique<TGenetico>();
        t->Poblacion->CargaDatos((Fixtures + "/tres.trio").toStdString());
        t->Poblacion->IniciaPoblacion(100);
        // Copies of the random generator's global state, taken after the population was prepared
        // so that whatever this preparation draws is already included. Equal values after the
        // release show that no cycle ran in between.
        const auto estado = MTEstado;
        const auto indice = MTIndice;
        t.reset();
        // Any cycle draws from the generator.
        QCOMPARE(MTIndice, indice);
        QVERIFY(MTEstado == estado);

        // Loading twice without starting releases the first worker unstarted.
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        // This pointer is good until the second load, which releases the worker; nothing may use
        // it afterwards.
        const auto primero = b.ventana->Trabajador();
        QVERIFY(!primero->Iniciado());
        b.carga(Fixtures + "/tres.trio");
        QCOMPARE(b.botones(), Cargado);
    }

    void hiloSinIniciarNoEjecuta()
    {
        std::atomic<bool> ejecutado{false};
        {
            // Destroyed at the end of the block without ever being resumed. Its destructor waits
            // for it, and that wait must return without running Execute().
            TEspia espia(ejecutado);
            QVERIFY(!espia.Terminado());
        }
        QVERIFY(!ejecutado);

        // The counterpart that gives the first half its meaning: with the same flag, a thread that
        // is resumed does set it.
        TEspia espia(ejecutado);
        espia.Resume();
        espia.WaitFor();
        QVERIFY(ejecutado);
        QVERIFY(espia.Terminado());
    }

    void synchronizeReLanzaEnElHilo()
    {
        std::atomic<bool> ejecutado{false};
        TEspia espia(ejecutado);
        bool enPrincipal = false;
        const auto principal = std::this_thread::get_id();
        // The step notes the thread it runs in before it throws, so one run checks two things:
        // that the step went to the main thread and that its exception went back to the worker.
        espia.paso = [&] {
            enPrincipal = std::this_thread::get_id() == principal;
            throw std::runtime_error("fallo en el paso");
        };
        espia.Resume();
        // The main thread waits here while the worker waits for its step. WaitFor() must serve
        // pending steps as it waits, or neither thread could go on.
        espia.WaitFor();
        QVERIFY(enPrincipal);
        QCOMPARE(espia.error, QStringLiteral("fallo en el paso"));
        QVERIFY(espia.ExcepcionFinal() != nullptr);
    }

    void synchronizeDesdeElBucleDeEventos()
    {
        std::atomic<bool> ejecutado{false};
        TEspia espia(ejecutado);
        bool servido = false;
        espia.paso = [&] { servido = true; };
        espia.Resume();
        // The macro turns the event loop while it waits, and nothing here calls CheckSynchronize()
        // or WaitFor(). The step can then be served just by the events that THilo posts to the
        // main thread.
        QTRY_VERIFY_WITH_TIMEOUT(espia.Terminado(), 30000);
        QVERIFY(servido);
    }

    void paradaPronta()
    {
        // Every z is 1e300: every squared difference overflows, so every
        // individual faults and no cycle ever ends by itself.
        TBanco b;
        b.carga(Fixtures + "/desbordados.trio");
        QVERIFY(b.dialogos->errores.isEmpty());
        b.inicia(QStringLiteral("50"));
        // A step is asked for at the end of a cycle, and here none ends: 1e300 squared would be
        // 1e600, far above the largest double of about 1.8e308. The stop below must therefore
        // reach the worker inside a cycle and not at its end.
        QVERIFY(!pruebas_hilo::EsperaSolicitud(300ms));
        QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
        QCOMPARE(b.botones(), Detenido);
        QVERIFY(b.ventana->Trabajador()->Terminado());
        QCOMPARE(b.texto("lblProgreso"), QStringLiteral("Progreso:"));

        // The same search again, ended this time by closing the window, which must not wait for
        // the end of a cycle either.
        b.carga(Fixtures + "/desbordados.trio");
        b.inicia(QStringLiteral("50"));
        QVERIFY(b.ventana->close());
    }

    void errorDeTamanoAbc()
    {
        TBanco b;
        b.carga(Fixtures + "/tres.trio");
        b.inicia(QStringLiteral("abc"));
        QCOMPARE(b.dialogos->errores,
                 QStringList{QStringLiteral("'abc' is not a valid integer value.")});
    }

    void acercaDe()
    {
        TBanco b;
        QTest::mouseClick(b.boton("btnAcercade"), Qt::LeftButton);
        QCOMPARE(b.dialogos->mensajes.size(), 1);
        const QString texto = b.dialogos->mensajes[0];
        QCOMPARE(texto, TfrmRegresion::TextoAcercaDe());
        const QStringList lineas = texto.split(QStringLiteral("\n\r"));
        QCOMPARE(lineas.size(), 6);
        // Six lines have five breaks, each a line feed followed by a carriage return in that
        // order. Counting the two characters separately finds a stray one that the split would
        // have left inside a line.
        QCOMPARE(texto.count(u'\n'), 5);
        QCOMPARE(texto.count(u'\r'), 5);
        QCOMPARE(lineas[2], QStringLiteral(
                                "Investigación: Detección de patrones en series de datos: Tarvelio"));
        QCOMPARE(lineas[3], QStringLiteral("Versión: 1.5 (Agosto de 2013)"));
        QCOMPARE(lineas[4], QStringLiteral("Modo de uso: Lee los datos de un archivo plano (*.trio) "
                                           "y busca la ecuación z=f(x,y) que más se aproxime a esa "
                                           "serie"));
        for (const QString& l : lineas)
            QVERIFY(!l.isEmpty());
    }

    void celdaAlineadaALaDerecha_data()
    {
        QTest::addColumn<QString>("rejilla");
        QTest::addColumn<int>("pagina");
        QTest::addColumn<int>("columna");
        QTest::newRow("progreso, columna de 70") << "griProgreso" << 1 << 0;
        QTest::newRow("progreso, columna de 700") << "griProgreso" << 1 << 1;
        QTest::newRow("datos, columna de 226") << "griAproxima" << 0 << 0;
    }
    void celdaAlineadaALaDerecha()
    {
        QFETCH(QString, rejilla);
        QFETCH(int, pagina);
        QFETCH(int, columna);
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.ventana.get()));
        b.control<QTabWidget>("pgcDatos")->setCurrentIndex(pagina);
        auto* g = b.ventana->findChild<TRejilla*>(rejilla);
        g->FijaRowCount(3);
        // Dots only reach the baseline; capitals reach the top of the line.
        // Wider than the column, the cell must show the capitals at its end.
        g->FijaCelda(columna, 1, QString(240, u'.') + "MMMM");
        g->FijaCelda(columna, 2, QStringLiteral("M"));
        // The selection's background and the frame of the current cell could be dark enough to be
        // taken for ink.
        g->clearSelection();
        g->setCurrentItem(nullptr);

        const QImage imagen = g->viewport()->grab().toImage();
        const QFontMetrics fm(g->font());
        // The space between the top of a line of text and the top of its capitals, from the font
        // itself, so the check follows whatever font the machine has.
        const int cima = fm.ascent() - fm.capHeight();
        // These are rows of the model, which has no header row: 0 and 1 here are the grid's rows 1
        // and 2 filled above.
        for (int fila : {0, 1}) {
            const QRect celda = g->visualRect(g->model()->index(fila, columna));
            // Leave out the grid lines on the right and bottom edges.
            const QRect interior(celda.left(), celda.top(), celda.width() - 1, celda.height() - 1);
            const TTinta tinta = BuscaTinta(imagen, interior);
            QVERIFY(tinta.hay());
            QVERIFY2(tinta.derecha >= interior.right() - 2,
                     qPrintable(QString("ink ends at %1, cell at %2").arg(tinta.derecha).arg(interior.right())));
            QVERIFY2(qAbs(tinta.arriba - (interior.top() + cima)) <= 1,
                     qPrintable(QString("ink starts at %1, cell at %2").arg(tinta.arriba).arg(interior.top())));
            // A strip at the right end, 12 pixels wide and reaching 4 pixels below the top of the
            // capitals. Dots lie at the baseline and cannot mark it, so ink here means that the
            // capitals at the end of the text are visible.
            const QRect finalAlto(interior.right() - 12, interior.top(), 12, cima + 4);
            QVERIFY(BuscaTinta(imagen, finalAlto).hay());
            // The text that overflows fills its cell from the left edge on, while the single M
            // must leave the left half empty. Together with the check at the right edge this tells
            // right alignment from centred or left-aligned drawing.
            if (fila == 0)
                QVERIFY(tinta.izquierda <= interior.left() + 5);
            else
                QVERIFY(tinta.izquierda > interior.left() + interior.width() / 2);
        }

        // Headers keep the default drawing: left-aligned, 2 pixels in.
        QHeaderView* cabecera = g->horizontalHeader();
        const QImage imagenCabecera = cabecera->grab().toImage();
        const int x0 = cabecera->sectionViewportPosition(columna);
        const TTinta t = BuscaTinta(imagenCabecera, QRect(x0, 0, cabecera->sectionSize(columna) - 1,
                                                          cabecera->height() - 1));
        QVERIFY(t.hay());
        QVERIFY2(t.izquierda >= x0 + 2 && t.izquierda <= x0 + 4, qPrintable(QString::number(t.izquierda - x0)));
    }

    // What the user types is what the start command reads: the list's entries
    // must not complete "500" into "5000" or "1" into "1000".
    void tamanoTecleado_data()
    {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<int>("tamano");
        QTest::newRow("500") << "500" << 500;
        QTest::newRow("2") << "2" << 2;
        // For a refused size the expected value is 0, the size of a population that was never
        // prepared. The test also uses it as the sign that a message must have appeared and that
        // no search started.
        QTest::newRow("1, rechazado") << "1" << 0;
        QTest::newRow("10001, rechazado") << "10001" << 0;
    }
    void tamanoTecleado()
    {
        QFETCH(QString, tecleado);
        QFETCH(int, tamano);
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowActive(b.ventana.get()));
        b.carga(Fixtures + "/tres.trio");
        QLineEdit* caja = b.control<QComboBox>("cboTamPoblacion")->lineEdit();
        QTest::mouseClick(caja, Qt::LeftButton);
        // Selects the old text so that the typing replaces it instead of adding to it.
        QTest::keyClick(caja, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(caja, tecleado);
        QCOMPARE(caja->text(), tecleado);
        // Inline completion would append the rest of a list entry as selected text, "500" followed
        // by a selected "0", so an empty selection rules it out. Return is pressed next because it
        // would accept such a completion.
        QCOMPARE(caja->selectedText(), QString());
        QTest::keyClick(caja, Qt::Key_Return);
        QCOMPARE(caja->text(), tecleado);
        QTest::mouseClick(b.boton("btnProceso"), Qt::LeftButton);

        TGenetico* t = b.ventana->Trabajador();
        QCOMPARE(t->Poblacion->TamPoblacion, tamano);
        QCOMPARE(t->Iniciado(), tamano != 0);
        QCOMPARE(b.dialogos->mensajes.size(), tamano != 0 ? 0 : 1);
        if (tamano != 0)
            QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
    }

    // The start command hands the focus to the stop button, so that Return
    // stops what Return started; the stop hands it to the load button.
    void focoTrasIniciarYDetener_data()
    {
        QTest::addColumn<bool>("conTeclado");
        QTest::newRow("iniciada con Intro") << true;
        QTest::newRow("iniciada con el ratón") << false;
    }
    void focoTrasIniciarYDetener()
    {
        QFETCH(bool, conTeclado);
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowActive(b.ventana.get()));
        b.carga(Fixtures + "/tres.trio");
        b.control<QComboBox>("cboTamPoblacion")->setEditText(QStringLiteral("200"));
        if (conTeclado) {
            // Return acts on the button that has the focus, so the focus is put there first. The
            // mouse variant goes without this and must still end with the focus on the stop
            // button.
            b.boton("btnProceso")->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            QTest::mouseClick(b.boton("btnProceso"), Qt::LeftButton);
        }
        QCOMPARE(b.botones(), Corriendo);
        QCOMPARE(ControlConFoco(*b.ventana), QStringLiteral("btnDetener"));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(b.botones(), Detenido);
        QVERIFY(b.ventana->Trabajador()->Terminado());
        QCOMPARE(ControlConFoco(*b.ventana), QStringLiteral("btnCargaLista"));
    }

    // The size is read when the search starts: during the search the box
    // takes nothing, neither typed nor picked from its list; after the stop
    // it does again, for the next search.
    void tamanoDuranteLaBusqueda()
    {
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowActive(b.ventana.get()));
        b.carga(Fixtures + "/tres.trio");
        auto* tamano = b.control<QComboBox>("cboTamPoblacion");
        QVERIFY(tamano->isEnabled());
        b.inicia(QStringLiteral("200"));
        QCOMPARE(b.botones(), Corriendo);
        QVERIFY(!tamano->isEnabled());

        QLineEdit* caja = tamano->lineEdit();
        // The edit box is a child of the disabled combo box and is disabled with it, so it must
        // refuse the focus.
        caja->setFocus(Qt::OtherFocusReason);
        QVERIFY(!caja->hasFocus());
        QTest::mouseClick(caja, Qt::LeftButton);
        // The keys go straight to the widgets, whatever has the focus. They cover the ways to
        // change the size: select and type, open the list with Alt+Down, and step to the next
        // entry with Down.
        QTest::keyClick(caja, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(caja, QStringLiteral("5000"));
        QTest::keyClick(caja, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(tamano, Qt::Key_Down);
        QCOMPARE(tamano->currentText(), QStringLiteral("200"));
        QCOMPARE(b.ventana->Trabajador()->Poblacion->TamPoblacion, 200);

        QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
        QVERIFY(tamano->isEnabled());
        QCOMPARE(tamano->currentText(), QStringLiteral("200"));
        // The same click and typing as during the search, now with effect. This shows that the
        // earlier attempts failed because of the state of the box and not because of how the keys
        // were sent.
        QTest::mouseClick(caja, Qt::LeftButton);
        QTest::keyClick(caja, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(caja, QStringLiteral("500"));
        QCOMPARE(tamano->currentText(), QStringLiteral("500"));
    }

    void tabulacion_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QStringList>("recorrido");
        // The walks start from the focused button, so the control that follows it comes first and
        // the button itself closes the list. Disabled buttons are left out: without data neither
        // start nor stop appears, and after a load btnProceso joins.
        QTest::newRow("al abrir") << "sin datos"
                                  << QStringList{"txtEcuacion", "txtAproximacion", "pgcDatos",
                                                 "griProgreso", "cboTamPoblacion", "btnAcercade",
                                                 "btnCargaLista"};
        QTest::newRow("cargado") << "cargado"
                                 << QStringList{"txtEcuacion", "txtAproximacion", "pgcDatos",
                                                "griProgreso", "cboTamPoblacion", "btnAcercade",
                                                "btnProceso", "btnCargaLista"};
        QTest::newRow("página de datos") << "datos"
                                         << QStringList{"txtEcuacion", "txtAproximacion",
                                                        "pgcDatos", "griAproxima", "btnAcercade",
                                                        "btnCargaLista"};
        // The population box takes no input while the search runs; the start
        // command leaves the focus on the stop button.
        QTest::newRow("buscando") << "buscando"
                                  << QStringList{"txtEcuacion", "txtAproximacion", "pgcDatos",
                                                 "griProgreso", "btnAcercade", "btnDetener"};
    }
    void tabulacion()
    {
        QFETCH(QString, estado);
        QFETCH(QStringList, recorrido);
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowActive(b.ventana.get()));
        // The first enabled control of the order has the focus from the start.
        QCOMPARE(ControlConFoco(*b.ventana), QStringLiteral("btnCargaLista"));
        if (estado == "cargado" || estado == "buscando")
            b.carga(Fixtures + "/tres.trio");
        if (estado == "datos")
            b.control<QTabWidget>("pgcDatos")->setCurrentIndex(0);
        if (estado == "buscando") {
            b.inicia();
            QCOMPARE(ControlConFoco(*b.ventana), QStringLiteral("btnDetener"));
        } else {
            b.boton("btnCargaLista")->setFocus(Qt::OtherFocusReason);
        }

        QCOMPARE(Recorre(*b.ventana, Qt::Key_Tab), recorrido);
        // Shift+Tab walks the same loop the other way.
        QStringList atras(recorrido.crbegin() + 1, recorrido.crend());
        // The reversed copy above skipped the first element from the end, which is the start, and
        // this line puts it back at the end. A forward walk of A, B, S is expected backwards as B,
        // A, S.
        atras << recorrido.constLast();
        QCOMPARE(Recorre(*b.ventana, Qt::Key_Backtab), atras);
        if (estado == "buscando")
            QTest::mouseClick(b.boton("btnDetener"), Qt::LeftButton);
    }

    void columnasFijas_data()
    {
        QTest::addColumn<QString>("rejilla");
        QTest::addColumn<int>("pagina");
        QTest::newRow("progreso") << "griProgreso" << 1;
        QTest::newRow("datos") << "griAproxima" << 0;
    }
    void columnasFijas()
    {
        QFETCH(QString, rejilla);
        QFETCH(int, pagina);
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.ventana.get()));
        b.control<QTabWidget>("pgcDatos")->setCurrentIndex(pagina);
        auto* g = b.ventana->findChild<TRejilla*>(rejilla);
        QCOMPARE(g->width(), 953);
        QCOMPARE(g->height(), rejilla == "griProgreso" ? 394 : 442);
        const QList<int> anchos = {g->ColWidths(0), g->ColWidths(1), g->ColWidths(2)};

        QHeaderView* cabecera = g->horizontalHeader();
        QWidget* zona = cabecera->viewport();
        const int y = cabecera->height() / 2;
        // Three columns have two borders between them, hence two passes. The position is worked
        // out anew for each one.
        for (int c = 0; c < 2; ++c) {
            // The border between column c and the next, dragged 40 pixels each way.
            const int borde = cabecera->sectionViewportPosition(c) + cabecera->sectionSize(c) - 1;
            for (int paso : {40, -40}) {
                QTest::mousePress(zona, Qt::LeftButton, {}, QPoint(borde, y));
                Arrastra(zona, QPoint(borde + paso / 2, y));
                Arrastra(zona, QPoint(borde + paso, y));
                QTest::mouseRelease(zona, Qt::LeftButton, {}, QPoint(borde + paso, y));
            }
            // Where columns can be resized, a double click on a border fits the column to its
            // contents, so this way of changing the width is tried along with the drag.
            QTest::mouseDClick(zona, Qt::LeftButton, {}, QPoint(borde, y));
        }
        QCOMPARE((QList<int>{g->ColWidths(0), g->ColWidths(1), g->ColWidths(2)}), anchos);
    }

    // A cell whose text does not fit shows it whole as a tooltip; one that
    // fits shows none.
    void ayudaDeCeldaRecortada_data()
    {
        QTest::addColumn<QString>("rejilla");
        QTest::addColumn<int>("pagina");
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("recortada");
        QTest::newRow("error recortado") << "griProgreso" << 1 << 2 << "9,63850840248528E-10" << true;
        QTest::newRow("error que cabe") << "griProgreso" << 1 << 2 << "3249,99999951002" << false;
        QTest::newRow("ciclo") << "griProgreso" << 1 << 0 << "1000" << false;
        QTest::newRow("ecuación larga")
            << "griProgreso" << 1 << 1
            << "((raiz(abs(x*0,0321477521686021))/0,16797912161336)/seno(atan(12,4693614877338*y)+"
               "6,94654460624837))+((raiz(abs(x*0,0321477521686021))/0,16797912161336)"
            << true;
        QTest::newRow("dato recortado") << "griAproxima" << 0 << 0
                                        << "-1,23456789012345E-300 y algo más que no cabe" << true;
        QTest::newRow("dato que cabe") << "griAproxima" << 0 << 1 << "-1,23456789012345E-300"
                                       << false;
    }
    void ayudaDeCeldaRecortada()
    {
        QFETCH(QString, rejilla);
        QFETCH(int, pagina);
        QFETCH(int, columna);
        QFETCH(QString, texto);
        QFETCH(bool, recortada);
        // Tooltips are global to the application and one from the previous row may still be up.
        // Hiding takes effect after a delay, so the next line waits for it before anything is
        // checked.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        TBanco b;
        b.ventana->show();
        QVERIFY(QTest::qWaitForWindowActive(b.ventana.get()));
        b.control<QTabWidget>("pgcDatos")->setCurrentIndex(pagina);
        auto* g = b.ventana->findChild<TRejilla*>(rejilla);
        g->FijaCelda(columna, 1, texto);
        // Checks the table against the font in use: the text must really be wider than the cell
        // exactly in the rows marked as cut. With another font a row could otherwise test the
        // opposite of what its name says.
        QCOMPARE(QFontMetrics(g->font()).horizontalAdvance(texto) >
                     g->visualRect(g->model()->index(0, columna)).width(),
                 recortada);

        const QPoint punto = g->visualRect(g->model()->index(0, columna)).center();
        // The event is sent directly to the viewport, where the cells are drawn, so the test does
        // not depend on the mouse resting over the cell. Position and global position must
        // describe the same point.
        QHelpEvent ayuda(QEvent::ToolTip, punto, g->viewport()->mapToGlobal(punto));
        QApplication::sendEvent(g->viewport(), &ayuda);
        if (recortada) {
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), texto);
        } else {
            // An absence can only be checked after giving the tooltip some time to appear.
            QTest::qWait(50);
            QVERIFY(!QToolTip::isVisible());
        }
        QToolTip::hideText();
    }

    // Qt's own texts (standard buttons, the file dialog, context menus) follow
    // the user's language, through the same loading the program does.
    void textosDeQt_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("aceptar");
        QTest::addColumn<QString>("cancelar");
        QTest::newRow("es_ES") << "es_ES" << "Aceptar" << "Cancelar";
        QTest::newRow("C") << "C" << "OK" << "Cancel";
        QTest::newRow("en_US") << "en_US" << "OK" << "Cancel";
    }
    void textosDeQt()
    {
        QFETCH(QString, local);
        QFETCH(QString, aceptar);
        QFETCH(QString, cancelar);
        QTranslator* traductor = InstalaTraduccionesQt(QLocale(local));
        QMessageBox caja;
        caja.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // The text of a button marks its shortcut letter with '&', which differs between languages
        // and is not part of what the user reads.
        const QString ok = caja.button(QMessageBox::Ok)->text().remove(u'&');
        const QString cancel = caja.button(QMessageBox::Cancel)->text().remove(u'&');
        // Null when no translator was installed, otherwise the test removes and deletes it. This
        // comes before the comparisons because a failing one returns at once and would leave the
        // translation active for the tests that follow.
        if (traductor != nullptr) {
            QCoreApplication::removeTranslator(traductor);
            delete traductor;
        }
        QCOMPARE(ok, aceptar);
        QCOMPARE(cancel, cancelar);
    }

    void textoDeCaja_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("caja");
        // U+200B, the zero width space: it draws nothing and lets a line break where it stands.
        const QChar c(0x200B);
        QTest::newRow("corto") << "'x5' is not a valid floating point value."
                               << "'x5' is not a valid floating point value.";
        QTest::newRow("líneas LF CR") << "a\n\rb" << "a\nb";
        const QString larga = QString(40, u'x');
        QString partida;
        // Gives 40 letters with a break after each, and the chop below drops the last break.
        for (QChar x : larga)
            partida += x, partida += c;
        partida.chop(1);
        // The limit is 40 letters in one word. The quote and 39 x reach it, so a break goes
        // between each two letters: mid(2) drops the first x and its break, and the quote takes
        // their place. The next row has 39 letters and stays whole.
        QTest::newRow("palabra de 40") << "'" + larga.mid(1) + " es" << QStringLiteral("'") + c + partida.mid(2) + " es";
        QTest::newRow("palabra de 39") << larga.mid(1) + " es" << larga.mid(1) + " es";

        // Letters as the user sees them count, and a break goes only between
        // two of them: a surrogate pair split apart draws as two U+FFFD.
        const auto cita = [](const QStringList& letras) { return "'" + letras.join(QString()) + "' no"; };
        const auto rota = [c](const QStringList& letras) {
            return QStringLiteral("'") + c + letras.join(c) + c + QStringLiteral("' no");
        };
        const auto veces = [](const char* letra, int n) {
            return QStringList(n, QString::fromUtf8(letra));
        };
        // Nineteen emoji of two UTF-16 units and two quotes are 40 units but just 21 letters. A
        // count by units would break this word.
        QTest::newRow("19 emoji: 40 unidades, 21 letras")
            << cita(veces("\U0001F600", 19)) << cita(veces("\U0001F600", 19));
        QTest::newRow("24 de CJK B") << cita(veces("\U00020000", 24)) << cita(veces("\U00020000", 24));
        QTest::newRow("38 de CJK B") << cita(veces("\U00020000", 38)) << rota(veces("\U00020000", 38));
        QTest::newRow("40 emoji") << cita(veces("\U0001F600", 40)) << rota(veces("\U0001F600", 40));
        QTest::newRow("emoji con tono") << cita(veces("\U0001F44D\U0001F3FD", 40))
                                        << rota(veces("\U0001F44D\U0001F3FD", 40));
        QTest::newRow("emoji unidos y selector de variante")
            << cita(veces("\U0001F469\u200D\U0001F4BB", 15) + veces("\u2764\uFE0F", 15) +
                    veces("\U0001F3F3\uFE0F\u200D\U0001F308", 15))
            << rota(veces("\U0001F469\u200D\U0001F4BB", 15) + veces("\u2764\uFE0F", 15) +
                    veces("\U0001F3F3\uFE0F\u200D\U0001F308", 15));
        QTest::newRow("banderas") << cita(veces("\U0001F1EA\U0001F1F8", 40))
                                  << rota(veces("\U0001F1EA\U0001F1F8", 40));
        QTest::newRow("letras con marcas") << cita(veces("e\u0301\u0323", 40))
                                           << rota(veces("e\u0301\u0323", 40));
        // The same trap with combining marks: 37 times an e and its accent, plus two quotes, are
        // 76 units and 39 letters, one short of the limit.
        QTest::newRow("39 letras en 76 unidades") << cita(veces("e\u0301", 37)) << cita(veces("e\u0301", 37));
    }
    // The box may break a long word anywhere, and shows it otherwise unchanged.
    void textoDeCaja()
    {
        QFETCH(QString, texto);
        QFETCH(QString, caja);
        QCOMPARE(TextoDeCaja(texto), caja);
        // A break put between the halves of a surrogate pair would leave invalid UTF-16, whatever
        // the expected text says.
        QVERIFY(TextoDeCaja(texto).isValidUtf16());
    }

    // The cut of a quoted field and the box's line breaks agree on what a
    // letter is: the platform layer's table against Qt's own, for every
    // character beside letters, marks, joiners and flags.
    void letrasComoLasDeQt()
    {
        // UTF-8 offsets of the boundaries that Qt finds.
        const auto deQt = [](const QString& texto) {
            // Indexed by UTF-16 position, with one place more for the end of the text, which is
            // also a boundary.
            std::vector<size_t> desde(static_cast<size_t>(texto.size()) + 1);
            size_t bytes = 0;
            for (qsizetype i = 0; i < texto.size(); ++i) {
                desde[static_cast<size_t>(i)] = bytes;
                // A surrogate pair takes 4 bytes in UTF-8, counted here as 2 for each half. The
                // offset at the second half is not a real one, but no letter boundary falls there.
                bytes += texto[i].isSurrogate() ? 2 : QString(texto[i]).toUtf8().size();
            }
            desde.back() = bytes;
            std::vector<size_t> fronteras;
            QTextBoundaryFinder letras(QTextBoundaryFinder::Grapheme, texto);
            // The finder starts at 0 and does not report it; the end of the text is reported last,
            // followed by -1. The other function collects its boundaries in the same form, so the
            // two lists can be compared directly.
            for (qsizetype p = letras.toNextBoundary(); p != -1; p = letras.toNextBoundary())
                fronteras.push_back(desde[static_cast<size_t>(p)]);
            return fronteras;
        };
        const auto nuestras = [](const QByteArray& utf8) {
            const std::string_view texto(utf8.constData(), static_cast<size_t>(utf8.size()));
            std::vector<size_t> fronteras;
            // Each call gives the end of the letter that starts at i, and that is where the next
            // one starts. The loop relies on the result being greater than i.
            for (size_t i = 0; i < texto.size();)
                fronteras.push_back(i = plataforma::FinDeGrafema(texto, i));
            return fronteras;
        };
        // Qt groups the letters of these scripts by syllables, its own way.
        const QList<QChar::Script> porSilabas = {
            QChar::Script_Devanagari, QChar::Script_Bengali, QChar::Script_Gurmukhi,
            QChar::Script_Gujarati,   QChar::Script_Oriya,   QChar::Script_Tamil,
            QChar::Script_Telugu,     QChar::Script_Kannada, QChar::Script_Malayalam,
            QChar::Script_Sinhala,    QChar::Script_Thai,    QChar::Script_Tibetan,
            QChar::Script_Myanmar,    QChar::Script_Khmer};
        const QString mujer = QString::fromUtf8("\U0001F469\u200D");
        const QString region = QString::fromUtf8("\U0001F1EA");
        int probados = 0;
        for (char32_t codigo = 0; codigo <= 0x10FFFF; ++codigo) {
            // Surrogates are no characters by themselves, and unassigned codes are left out along
            // with the scripts listed above, so the comparison covers assigned characters that
            // both sides treat by the same rules.
            if (QChar::isSurrogate(codigo) || QChar::unicodeVersion(codigo) == QChar::Unicode_Unassigned ||
                porSilabas.contains(QChar::script(codigo)))
                continue;
            const QString c = QString::fromUcs4(&codigo, 1);
            // Places the character where the rules of letter boundaries meet: before and after a
            // combining mark, repeated, joined to an emoji, between a leading and a trailing
            // Hangul jamo, and next to regional indicators, which pair up into flags.
            for (const QString& texto :
                 {"a" + c + QChar(0x308) + c + "a", c + c + c, mujer + c + QChar(0x200D) + c,
                  QChar(0x1100) + c + QChar(0x11A8) + c, region + c + region}) {
                const std::vector<size_t> esperadas = deQt(texto);
                if (nuestras(texto.toUtf8()) != esperadas)
                    QFAIL(qPrintable(QStringLiteral("U+%1 in %2")
                                         .arg(static_cast<uint>(codigo), 4, 16, QChar(u'0'))
                                         .arg(QString::fromLatin1(texto.toUtf8().toHex(' ')))));
            }
            ++probados;
        }
        // Guards the filter above: if it skipped nearly everything, the loop would find no
        // difference and the test would pass without having compared much.
        QVERIFY(probados > 250000);
    }

    // A program's quoted bytes wrap inside the real box: no line is clipped.
    void cajaSinRecortes_data()
    {
        QTest::addColumn<QString>("cita");
        QTest::newRow("bytes escritos") << QString(QStringLiteral("\\x00")).repeated(100) + "...";
        // Wide letters, as many as stay unbroken.
        QTest::newRow("37 emoji") << QString::fromUtf8("\U0001F600").repeated(37);
        QTest::newRow("37 emoji con tono") << QString::fromUtf8("\U0001F44D\U0001F3FD").repeated(37);
        QTest::newRow("37 de CJK") << QString::fromUtf8("\u6570").repeated(37);
        QTest::newRow("37 de CJK B") << QString::fromUtf8("\U00020000").repeated(37);
        QTest::newRow("37 W") << QString(37, u'W');
    }
    void cajaSinRecortes()
    {
        QFETCH(QString, cita);
        const QString mensaje = "'" + cita + "' is not a valid floating point value.";
        QMessageBox caja(QMessageBox::Critical, TituloAplicacion, TextoDeCaja(mensaje));
        caja.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caja));
        // The name that Qt gives to the label with the message inside a QMessageBox. The null
        // check matters because that name is internal to Qt.
        auto* etiqueta = caja.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(etiqueta != nullptr);
        const QFontMetrics medidas(etiqueta->font());
        // Lays the text out again at the label's real width, with height to spare. A word that
        // cannot be wrapped makes the rectangle wider than the label, and that is what the check
        // below looks for.
        const QRect ocupado = medidas.boundingRect(QRect(0, 0, etiqueta->width(), 100000),
                                                   Qt::TextWordWrap, etiqueta->text());
        QVERIFY2(ocupado.width() <= etiqueta->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(ocupado.width()).arg(etiqueta->width())));
    }

    void textoDeError_data()
    {
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("caja");
        // The rows follow one comparison: a full stop is added when the last character comes after
        // '.' in character order. Letters do, accented ones included, while ')' and ',' come
        // before it and '.' is equal, so those texts stay as they are. An empty text has no last
        // character and stays empty.
        QTest::newRow("letra") << "File not found" << "File not found.";
        QTest::newRow("ya con punto") << "Fin." << "Fin.";
        QTest::newRow("paréntesis, antes del punto") << "(1)" << "(1)";
        QTest::newRow("coma, antes del punto") << "a," << "a,";
        QTest::newRow("acento") << QString::fromUtf8("más") << QString::fromUtf8("más.");
        QTest::newRow("vacío") << "" << "";
    }
    void textoDeError()
    {
        QFETCH(QString, mensaje);
        QFETCH(QString, caja);
        QCOMPARE(TextoDeError(mensaje), caja);
    }

    void aTexto_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("texto");
        QTest::newRow("utf-8") << QByteArray("m\xc3\xa1s") << QString::fromUtf8("más");
        QTest::newRow("latin-1") << QByteArray("\xf1") << QString::fromUtf8("ñ");
        // Decided byte by byte and not for the whole text: the valid pair c3 a1 is read as UTF-8,
        // and the lone e9 in the same text as Latin-1.
        QTest::newRow("mezcla") << QByteArray("m\xc3\xa1s '\xe9'") << QString::fromUtf8("más 'é'");
        QTest::newRow("secuencia cortada") << QByteArray("a\xc3") << QString::fromUtf8("aÃ");
        // The bytes c0 af are an overlong form of '/', which UTF-8 forbids. They must come out as
        // two Latin-1 letters and not as a slash.
        QTest::newRow("forma larga") << QByteArray("\xc0\xaf") << QString::fromUtf8("À¯");
    }
    void aTexto()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, texto);
        // The size is passed explicitly, so the view does not depend on a terminating zero and a
        // zero byte inside would not shorten it.
        QCOMPARE(ATexto(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))), texto);
    }

    void separadorDelUsuario_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<char>("separador");
        QTest::newRow("es_ES") << "es_ES" << ',';
        QTest::newRow("en_US") << "en_US" << '.';
        QTest::newRow("de_DE") << "de_DE" << ',';
        // The decimal separator of this locale is not an ASCII character and cannot be kept in the
        // single char that the platform layer takes, so a point is used in its place.
        QTest::newRow("ar_EG, no ASCII") << "ar_EG" << '.';
    }
    void separadorDelUsuario()
    {
        QFETCH(QString, local);
        QFETCH(char, separador);
        QCOMPARE(SeparadorDecimalDe(QLocale(local)), separador);
    }
};

// Creates the QApplication that widgets need and runs the slots. The include after it brings in
// the meta-object code of the class, which is needed here because a class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_MAIN(TPruebasVentana)
#include "RegresionA_test.moc"
