#include "RegresionA.h"

#include "Rejilla.h"
#include "Textos.h"
#include "Texto.h"
#include "ui_RegresionA.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

#include <exception>
#include <limits>

namespace {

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
};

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
    txtEcuacion->setText(ATexto(Poblacion->TextoEcuacion(MejorMostrado)));
    txtAproximacion->setText(Numero(Poblacion->EvaluaIndividuo(MejorMostrado)));

    const int fila = griProgreso->RowCount() - 1;
    griProgreso->FijaCelda(0, fila, ATexto(plataforma::IntToStr(Ciclo)));
    griProgreso->FijaCelda(1, fila, txtEcuacion->text());
    griProgreso->FijaCelda(2, fila, txtAproximacion->text());
    griProgreso->FijaRowCount(griProgreso->RowCount() + 1);
}

TfrmRegresion::TfrmRegresion(std::unique_ptr<TDialogos> dialogos, QWidget* padre)
    : QWidget(padre, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::frmRegresion>()),
      dialogos_(dialogos ? std::move(dialogos) : std::make_unique<TDialogosReales>())
{
    ui->setupUi(this);
    setFixedSize(989, 613);
    // An edit box keeps 32767 characters unless told otherwise; the equation
    // can be longer, and the progress grid copies it from the box.
    ui->txtEcuacion->setMaxLength(std::numeric_limits<int>::max());
    for (QWidget* fondo : {static_cast<QWidget*>(this), ui->tabDatosLeidos, ui->tabProgreso}) {
        fondo->setAutoFillBackground(true);
        fondo->setBackgroundRole(QPalette::Button);
    }

    // Verdana where it is installed; DejaVu Sans has nearly its metrics.
    QFont letra;
    letra.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    letra.setPixelSize(13);
    setFont(letra);

    for (TRejilla* rejilla : {ui->griAproxima, ui->griProgreso}) {
        rejilla->setItemDelegate(new TDibujoCelda(rejilla));
        rejilla->FijaRowCount(2);
    }
    ui->griAproxima->FijaColWidths(0, 226);
    ui->griAproxima->FijaColWidths(1, 242);
    ui->griAproxima->FijaColWidths(2, 224);
    ui->griProgreso->FijaColWidths(2, 156);
    for (QLabel* etiqueta : {ui->lblPoblacion, ui->lblProgreso, ui->lblEcuacion,
                             ui->lblAproximacion, ui->lblAviso})
        etiqueta->adjustSize();

    connect(ui->btnCargaLista, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnCargaListaClick(); }); });
    connect(ui->btnProceso, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnProcesoClick(); }); });
    connect(ui->btnDetener, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnDetenerClick(); }); });
    connect(ui->btnAcercade, &QPushButton::clicked, this,
            [this] { Protegido([this] { btnAcercadeClick(); }); });

    if (const QScreen* pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());

    Protegido([this] { FormCreate(); });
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
    dialogos_->MuestraError(this, TextoDeError(mensaje));
}

void TfrmRegresion::FormCreate()
{
    ui->griAproxima->FijaCelda(0, 0, QStringLiteral("Valor X"));
    ui->griAproxima->FijaCelda(1, 0, QStringLiteral("Valor Y"));
    ui->griAproxima->FijaCelda(2, 0, QStringLiteral("Valor Z"));

    ui->griProgreso->FijaColWidths(0, 70);
    ui->griProgreso->FijaColWidths(1, 700);
    ui->griProgreso->FijaCelda(0, 0, QStringLiteral("Ciclo"));
    ui->griProgreso->FijaCelda(1, 0, QStringLiteral("Mejor ecuación"));
    ui->griProgreso->FijaCelda(2, 0, QStringLiteral("Aproximación"));

    // Filling the list would select its first entry and replace the text.
    const QString texto = ui->cboTamPoblacion->currentText();
    for (int i = 1; i <= 10; ++i)
        ui->cboTamPoblacion->addItem(ATexto(plataforma::IntToStr(i * 1000)));
    ui->cboTamPoblacion->setEditText(texto);
}

void TfrmRegresion::btnCargaListaClick()
{
    const std::optional<QString> archivo = dialogos_->PideArchivo(
        this, QDir::currentPath(), QStringLiteral("Trios de valores (*.trio)"));
    if (!archivo) {
        dialogos_->ShowMessage(this, QStringLiteral("Cancelado"));
        return;
    }

    Genetico.reset();
    // Until the new series has been read whole, there is nothing to search:
    // a failed read leaves a partly filled store that must never be started.
    ui->btnProceso->setEnabled(false);
    Genetico = std::make_unique<TGenetico>();
    Genetico->Poblacion->CargaDatos(QFile::encodeName(*archivo).toStdString());

    ui->txtEcuacion->clear();
    ui->txtAproximacion->clear();
    ui->lblProgreso->setText(QStringLiteral("Progreso:"));
    ui->lblProgreso->adjustSize();

    // Dropping rows drops their texts too, so no earlier row can come back.
    ui->griAproxima->FijaRowCount(1);
    ui->griProgreso->FijaRowCount(1);
    ui->griAproxima->FijaRowCount(2);
    ui->griProgreso->FijaRowCount(2);

    const TPoblacion& datos = *Genetico->Poblacion;
    ui->griAproxima->setUpdatesEnabled(false);
    ui->griAproxima->FijaRowCount(datos.NumDatos + 1);
    for (int32_t k = 1; k <= datos.NumDatos; ++k) {
        ui->griAproxima->FijaCelda(0, k, Numero(datos.DatoX[k]));
        ui->griAproxima->FijaCelda(1, k, Numero(datos.DatoY[k]));
        ui->griAproxima->FijaCelda(2, k, Numero(datos.DatoZ[k]));
    }
    ui->griAproxima->setUpdatesEnabled(true);

    ui->btnProceso->setEnabled(true);

    Genetico->lblProgreso = ui->lblProgreso;
    Genetico->griProgreso = ui->griProgreso;
    Genetico->txtEcuacion = ui->txtEcuacion;
    Genetico->txtAproximacion = ui->txtAproximacion;
}

void TfrmRegresion::btnProcesoClick()
{
    if (!Genetico || Genetico->Iniciado())
        return;
    const int32_t tamano = plataforma::StrToInt(ui->cboTamPoblacion->currentText().toStdString());
    if (!TPoblacion::TamanoValido(tamano)) {
        dialogos_->ShowMessage(this, ATexto(TPoblacion::MensajeDeTamano()));
        return;
    }
    Genetico->Poblacion->IniciaPoblacion(tamano);

    ui->btnDetener->setEnabled(true);
    ui->btnCargaLista->setEnabled(false);
    ui->btnProceso->setEnabled(false);

    Genetico->Inicia();
}

void TfrmRegresion::btnDetenerClick()
{
    if (Genetico)
        Genetico->Detiene();
    ui->btnCargaLista->setEnabled(true);
    ui->btnDetener->setEnabled(false);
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
    dialogos_->ShowMessage(this, TextoAcercaDe());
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
