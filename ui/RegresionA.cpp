#include "RegresionA.h"

#include "Colocacion.h"
#include "Rejilla.h"
#include "Textos.h"
#include "Texto.h"
#include "ui_RegresionA.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWindow>

#include <exception>
#include <limits>

namespace {

// Whether a cell's text is wider than the cell, so that its drawing clips it.
bool NoCabe(const QStyleOptionViewItem& celda, const QString& texto)
{
    return celda.fontMetrics.horizontalAdvance(texto) > celda.rect.width();
}

class TDibujoCelda : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* lienzo, const QStyleOptionViewItem& opcion,
               const QModelIndex& indice) const override
    {
        QStyleOptionViewItem celda = opcion;
        initStyleOption(&celda, indice);
        TfrmRegresion::griAproximaDrawCell(lienzo, celda, indice);
    }

    // A clipped number can read as another one ("9,6E-10" as ",6E-10"): the
    // tooltip gives the whole text of a cell that does not fit.
    bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                   const QModelIndex& indice) override
    {
        if (evento == nullptr || evento->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
        QStyleOptionViewItem celda = opcion;
        initStyleOption(&celda, indice);
        const QString texto = indice.data(Qt::DisplayRole).toString();
        const QString ayuda = NoCabe(celda, texto) ? texto : QString();
        QToolTip::showText(evento->globalPos(), ayuda, vista, celda.rect);
        evento->setAccepted(!ayuda.isEmpty());
        return evento->isAccepted();
    }
};

// A line edit whose text is set shows its end; ours show their beginning.
void MuestraDesdeElPrincipio(QLineEdit* caja, const QString& texto)
{
    caja->setText(texto);
    caja->setCursorPosition(0);
}

QString Numero(double valor)
{
    return ATexto(plataforma::FloatToStr(valor));
}

}  // namespace

TGenetico::TGenetico() : Poblacion(std::make_unique<TPoblacion>())
{
    Poblacion->Continuar = &Ejecutando;
}

TGenetico::~TGenetico()
{
    Ejecutando = false;
    WaitFor();
}

void TGenetico::Inicia()
{
    MejorMostrado = -1;
    Ejecutando = true;
    Resume();
}

void TGenetico::Detiene()
{
    Ejecutando = false;
    WaitFor();
}

void TGenetico::Execute()
{
    const std::function<void()> progreso = [this] { MuestraProgreso(); };
    while (Ejecutando) {
        Poblacion->Evoluciona();
        if (Ciclo % 1000 == 0)
            Synchronize(progreso);
        ++Ciclo;
    }
}

void TGenetico::MuestraProgreso()
{
    if (lblProgreso == nullptr)
        return;
    const QString texto = QStringLiteral("Ciclo: ") + ATexto(plataforma::IntToStr(Ciclo));
    // Fitting the label to its text costs more than the rest of the step, and
    // the text only outgrows it when the count gains a digit.
    const bool creceTexto = texto.size() != lblProgreso->text().size();
    lblProgreso->setText(texto);
    if (creceTexto)
        lblProgreso->adjustSize();

    const int32_t mejor = Poblacion->MejorIndividuo;
    if (mejor == -1 || (mejor == MejorMostrado && Poblacion->MejorAjuste == AjusteMostrado))
        return;
    MejorMostrado = mejor;
    AjusteMostrado = Poblacion->MejorAjuste;
    MuestraDesdeElPrincipio(txtEcuacion, ATexto(Poblacion->TextoEcuacion(MejorMostrado)));
    MuestraDesdeElPrincipio(txtAproximacion, Numero(Poblacion->EvaluaIndividuo(MejorMostrado)));

    const int fila = griProgreso->RowCount() - 1;
    griProgreso->FijaCelda(0, fila, ATexto(plataforma::IntToStr(Ciclo)));
    griProgreso->FijaCelda(1, fila, txtEcuacion->text());
    griProgreso->FijaCelda(2, fila, txtAproximacion->text());
    griProgreso->FijaRowCount(griProgreso->RowCount() + 1);
}

TfrmRegresion::TfrmRegresion(std::unique_ptr<TDialogos> dialogos, QWidget* padre)
    : QWidget(padre, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Controles(std::make_unique<Ui::frmRegresion>()),
      Dialogos(dialogos ? std::move(dialogos) : std::make_unique<TDialogosReales>())
{
    Controles->setupUi(this);
    setFixedSize(989, 613);
    // An edit box keeps 32767 characters unless told otherwise; the equation
    // can be longer, and the progress grid copies it from the box.
    Controles->txtEcuacion->setMaxLength(std::numeric_limits<int>::max());
    // Completing what is typed from the list would turn "500" into "5000".
    Controles->cboTamPoblacion->setCompleter(nullptr);
    for (QWidget* fondo :
         {static_cast<QWidget*>(this), Controles->tabDatosLeidos, Controles->tabProgreso}) {
        fondo->setAutoFillBackground(true);
        fondo->setBackgroundRole(QPalette::Button);
    }

    // Verdana where it is installed; DejaVu Sans has nearly its metrics.
    QFont letra;
    letra.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    letra.setPixelSize(13);
    setFont(letra);

    for (TRejilla* rejilla : {Controles->griAproxima, Controles->griProgreso}) {
        rejilla->setItemDelegate(new TDibujoCelda(rejilla));
        rejilla->FijaRowCount(2);
    }
    Controles->griAproxima->FijaColWidths(0, 226);
    Controles->griAproxima->FijaColWidths(1, 242);
    Controles->griAproxima->FijaColWidths(2, 224);
    Controles->griProgreso->FijaColWidths(2, 156);
    for (QLabel* etiqueta : {Controles->lblPoblacion, Controles->lblProgreso, Controles->lblEcuacion,
                             Controles->lblAproximacion, Controles->lblAviso})
        etiqueta->adjustSize();

    // Return and Enter press the focused button, as Space does. A window that
    // is no dialog has no default button: elsewhere they press none.
    for (QPushButton* boton : {Controles->btnCargaLista, Controles->btnProceso,
                               Controles->btnDetener, Controles->btnAcercade})
        boton->setAutoDefault(true);

    connect(Controles->btnCargaLista, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnCargaListaClick(); }); });
    connect(Controles->btnProceso, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnProcesoClick(); }); });
    connect(Controles->btnDetener, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnDetenerClick(); }); });
    connect(Controles->btnAcercade, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnAcercadeClick(); }); });

    Centra();
    Protegido([this] { FormCreate(); });

    const QList<QWidget*> orden = OrdenDeTabulacion();
    if (!orden.isEmpty())
        orden.constFirst()->setFocus(Qt::OtherFocusReason);
}

TfrmRegresion::~TfrmRegresion()
{
    // The worker writes into our controls: it must be gone before they are.
    Genetico.reset();
}

template <typename Manejador>
void TfrmRegresion::Protegido(Manejador manejador)
{
    QString mensaje;
    try {
        manejador();
        return;
    } catch (const std::exception& e) {
        mensaje = ATexto(e.what());
    } catch (...) {
        mensaje = QStringLiteral("Unknown exception");
    }
    Dialogos->MuestraError(this, TextoDeError(mensaje));
}

void TfrmRegresion::FormCreate()
{
    Controles->griAproxima->FijaCelda(0, 0, QStringLiteral("Valor X"));
    Controles->griAproxima->FijaCelda(1, 0, QStringLiteral("Valor Y"));
    Controles->griAproxima->FijaCelda(2, 0, QStringLiteral("Valor Z"));

    Controles->griProgreso->FijaColWidths(0, 70);
    Controles->griProgreso->FijaColWidths(1, 700);
    Controles->griProgreso->FijaCelda(0, 0, QStringLiteral("Ciclo"));
    Controles->griProgreso->FijaCelda(1, 0, QStringLiteral("Mejor ecuación"));
    Controles->griProgreso->FijaCelda(2, 0, QStringLiteral("Aproximación"));

    // Filling the list would select its first entry and replace the text.
    const QString texto = Controles->cboTamPoblacion->currentText();
    for (int i = 1; i <= 10; ++i)
        Controles->cboTamPoblacion->addItem(ATexto(plataforma::IntToStr(i * 1000)));
    Controles->cboTamPoblacion->setEditText(texto);
}

void TfrmRegresion::btnCargaListaClick()
{
    const std::optional<QString> archivo = PideArchivo();
    if (!archivo) {
        Dialogos->ShowMessage(this, QStringLiteral("Cancelado"));
        return;
    }
    CargaArchivo(*archivo);
}

void TfrmRegresion::AbreArchivo(const QString& archivo)
{
    if (Controles->btnCargaLista->isEnabled())
        Protegido([&] { CargaArchivo(archivo); });
}

void TfrmRegresion::CargaArchivo(const QString& archivo)
{
    NuevoTrabajador();
    Genetico->Poblacion->CargaDatos(QFile::encodeName(archivo).toStdString());
    LimpiaProgreso();
    VaciaRejillas();
    MuestraDatos();
    Controles->btnProceso->setEnabled(true);
    EntregaControles();
}

std::optional<QString> TfrmRegresion::PideArchivo()
{
    return Dialogos->PideArchivo(this, QDir::currentPath(),
                                 QStringLiteral("Trios de valores (*.trio)"));
}

void TfrmRegresion::NuevoTrabajador()
{
    Genetico.reset();
    // Until the new series has been read whole, there is nothing to search:
    // a failed read leaves a partly filled store that must never be started.
    Controles->btnProceso->setEnabled(false);
    Genetico = std::make_unique<TGenetico>();
}

void TfrmRegresion::LimpiaProgreso()
{
    Controles->txtEcuacion->clear();
    Controles->txtAproximacion->clear();
    Controles->lblProgreso->setText(QStringLiteral("Progreso:"));
    Controles->lblProgreso->adjustSize();
}

void TfrmRegresion::VaciaRejillas()
{
    // Dropping rows drops their texts too, so no earlier row can come back.
    Controles->griAproxima->FijaRowCount(1);
    Controles->griProgreso->FijaRowCount(1);
    Controles->griAproxima->FijaRowCount(2);
    Controles->griProgreso->FijaRowCount(2);
}

void TfrmRegresion::MuestraDatos()
{
    const TPoblacion& datos = *Genetico->Poblacion;
    TRejilla* rejilla = Controles->griAproxima;
    rejilla->setUpdatesEnabled(false);
    rejilla->FijaRowCount(datos.NumDatos + 1);
    for (int32_t k = 1; k <= datos.NumDatos; ++k) {
        rejilla->FijaCelda(0, k, Numero(datos.DatoX[k]));
        rejilla->FijaCelda(1, k, Numero(datos.DatoY[k]));
        rejilla->FijaCelda(2, k, Numero(datos.DatoZ[k]));
    }
    rejilla->setUpdatesEnabled(true);
}

void TfrmRegresion::EntregaControles()
{
    Genetico->lblProgreso = Controles->lblProgreso;
    Genetico->griProgreso = Controles->griProgreso;
    Genetico->txtEcuacion = Controles->txtEcuacion;
    Genetico->txtAproximacion = Controles->txtAproximacion;
}

void TfrmRegresion::btnProcesoClick()
{
    if (!Genetico || Genetico->Iniciado())
        return;
    const int32_t tamano = plataforma::StrToInt(Controles->cboTamPoblacion->currentText().toStdString());
    if (!TPoblacion::TamanoValido(tamano)) {
        Dialogos->ShowMessage(this, ATexto(TPoblacion::MensajeDeTamano()));
        return;
    }
    Genetico->Poblacion->IniciaPoblacion(tamano);

    Controles->btnDetener->setEnabled(true);
    Controles->btnCargaLista->setEnabled(false);
    Controles->btnProceso->setEnabled(false);
    // The size is read once, here: a size typed during the search would be
    // ignored without a word.
    Controles->cboTamPoblacion->setEnabled(false);
    // The start button loses the focus as it is disabled; the next control
    // that could take it is a read-only box, where Return presses nothing.
    Controles->btnDetener->setFocus(Qt::OtherFocusReason);

    Genetico->Inicia();
}

void TfrmRegresion::btnDetenerClick()
{
    if (Genetico)
        Genetico->Detiene();
    Controles->btnCargaLista->setEnabled(true);
    Controles->cboTamPoblacion->setEnabled(true);
    Controles->btnDetener->setEnabled(false);
}

QString TfrmRegresion::TextoAcercaDe()
{
    const QStringList lineas = {
        QStringLiteral("Autor: equipo de Tarvelio"),
        QStringLiteral("https://tarvelio.example"),
        QStringLiteral("Investigación: Detección de patrones en series de datos: Tarvelio"),
        QStringLiteral("Versión: 1.5 (Agosto de 2013)"),
        QStringLiteral("Modo de uso: Lee los datos de un archivo plano (*.trio) y busca la "
                       "ecuación z=f(x,y) que más se aproxime a esa serie"),
        QStringLiteral("Licencia: uso libre"),
    };
    return lineas.join(QStringLiteral("\n\r"));
}

void TfrmRegresion::btnAcercadeClick()
{
    Dialogos->ShowMessage(this, TextoAcercaDe());
}

void TfrmRegresion::FormClose()
{
    Genetico.reset();
}

void TfrmRegresion::closeEvent(QCloseEvent* evento)
{
    Protegido([this] { FormClose(); });
    evento->accept();
}

QList<QWidget*> TfrmRegresion::OrdenDeTabulacion() const
{
    // A hidden page hides its controls, so listing both pages' controls at the
    // page control's place leaves exactly the shown page's.
    const QList<QWidget*> todos = {
        Controles->btnProceso,  Controles->btnCargaLista, Controles->txtEcuacion,
        Controles->txtAproximacion, Controles->pgcDatos,  Controles->griAproxima,
        Controles->griProgreso, Controles->cboTamPoblacion, Controles->btnAcercade,
        Controles->btnDetener,
    };
    QList<QWidget*> orden;
    for (QWidget* control : todos)
        if (control->isEnabled() && control->isVisibleTo(this) &&
            (control->focusPolicy() & Qt::TabFocus))
            orden << control;
    return orden;
}

// Qt builds its tab chain from the order of creation and loses it around
// controls made of several widgets (the combo box, the page control); the
// window walks its own order instead.
bool TfrmRegresion::focusNextPrevChild(bool siguiente)
{
    const QList<QWidget*> orden = OrdenDeTabulacion();
    if (orden.isEmpty())
        return false;
    qsizetype actual = -1;
    for (const QWidget* w = focusWidget(); w != nullptr && w != this && actual < 0;
         w = w->parentWidget())
        actual = orden.indexOf(w);
    qsizetype destino;
    if (actual < 0)
        destino = siguiente ? 0 : orden.size() - 1;
    else
        destino = (actual + (siguiente ? 1 : orden.size() - 1)) % orden.size();
    orden[destino]->setFocus(siguiente ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TfrmRegresion::Centra()
{
    const QScreen* pantalla = screen();
    if (pantalla == nullptr)
        return;
    // Before the window manager has framed the window, its frame is its client area.
    const QRect marco = frameGeometry();
    move(pos() + EsquinaDelMarco(pantalla->availableGeometry(), marco.size()) - marco.topLeft());
}

void TfrmRegresion::moveEvent(QMoveEvent* evento)
{
    QWidget::moveEvent(evento);
    if (CentradaConMarco || windowHandle() == nullptr || windowHandle()->frameMargins().isNull())
        return;
    CentradaConMarco = true;
    Centra();
}

void TfrmRegresion::griAproximaDrawCell(QPainter* lienzo, const QStyleOptionViewItem& celda,
                                        const QModelIndex& indice)
{
    const QWidget* rejilla = celda.widget;
    QStyle* estilo = rejilla != nullptr ? rejilla->style() : nullptr;
    if (estilo == nullptr)
        return;

    // The cell's background, selection and focus as the grid draws them, then
    // the text on top of it.
    QStyleOptionViewItem fondo = celda;
    fondo.text.clear();
    estilo->drawControl(QStyle::CE_ItemViewItem, &fondo, lienzo, rejilla);

    const QString texto = indice.data(Qt::DisplayRole).toString();
    if (texto.isEmpty())
        return;
    const QRect& r = celda.rect;
    const int ancho = celda.fontMetrics.horizontalAdvance(texto);
    lienzo->save();
    lienzo->setClipRect(r, Qt::IntersectClip);
    lienzo->setFont(celda.font);
    const bool elegida = celda.state & QStyle::State_Selected;
    lienzo->setPen(celda.palette.color(QPalette::Normal,
                                       elegida ? QPalette::HighlightedText : QPalette::Text));
    lienzo->drawText(QRect(r.left() + r.width() - ancho, r.top(), ancho, r.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, texto);
    lienzo->restore();
}
