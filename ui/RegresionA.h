#pragma once

#include "Dialogos.h"
#include "Hilo.h"
#include "Poblacion.h"

#include <QList>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QModelIndex;
class QMoveEvent;
class QPainter;
class QStyleOptionViewItem;
class TRejilla;

namespace Ui {
class frmRegresion;
}

// One search on a thread of its own, over the data series loaded into its
// store. Built suspended by the load command; started at most once.
class TGenetico : public THilo {
public:
    // Build: thread suspended, Ciclo 1, a new store (which reseeds the generator).
    TGenetico();
    // Release: clears the run flag and waits for a running thread, serving its
    // progress steps; a worker never started runs no cycle.
    ~TGenetico() override;

    // Start: the store must have its population size set.
    void Inicia();
    // Stop: clears the run flag and waits for the end, serving progress steps.
    void Detiene();

    // Index of the individual shown last, -1 for none.
    int32_t MejorMostrado = -1;
    // Set only by Inicia, cleared only by Detiene and the release; the store's
    // stop request points here, so a cycle stuck on faulting individuals gives
    // up as soon as it is cleared.
    std::atomic<bool> Ejecutando{false};
    // Searches with the store's default threads, one per CPU the process may
    // run on; releasing it ends its helper threads.
    std::unique_ptr<TPoblacion> Poblacion;
    // 64 bits: at the speeds aimed for, 2^31 cycles pass in about an hour.
    int64_t Ciclo = 1;
    QLineEdit* txtEcuacion = nullptr;
    QLineEdit* txtAproximacion = nullptr;
    TRejilla* griProgreso = nullptr;
    QLabel* lblProgreso = nullptr;

protected:
    void Execute() override;

private:
    void MuestraProgreso();

    // The error of the equation shown last. The best index alone can come
    // back to an individual that meanwhile holds a better program; comparing
    // the error too keeps the display from going stale.
    double AjusteMostrado = 0.0;
};

class TfrmRegresion : public QWidget {
    Q_OBJECT

public:
    // dialogos: how the window talks to the user; the real boxes when null.
    explicit TfrmRegresion(std::unique_ptr<TDialogos> dialogos = nullptr,
                           QWidget* padre = nullptr);
    ~TfrmRegresion() override;

    // The current worker, for tests; none before the first load.
    TGenetico* Trabajador() const { return Genetico.get(); }

    // Loads a data file as if the user had picked it in the load command's
    // dialog: how the desktop opens one with the program. Ignored while a
    // search runs, when the load command is disabled too.
    void AbreArchivo(const QString& archivo);

    // The About box's text: six lines joined by a line feed and a carriage return.
    static QString TextoAcercaDe();

    // Data cells right-aligned, flush with the cell's top and right edges, so a
    // text wider than its column shows its right end; header cells untouched.
    // Such a cell shows its whole text as a tooltip.
    static void griAproximaDrawCell(QPainter* lienzo, const QStyleOptionViewItem& celda,
                                    const QModelIndex& indice);

protected:
    void closeEvent(QCloseEvent* evento) override;
    bool focusNextPrevChild(bool siguiente) override;
    void moveEvent(QMoveEvent* evento) override;

private:
    void btnCargaListaClick();
    void btnProcesoClick();
    void FormCreate();
    void btnAcercadeClick();
    void btnDetenerClick();
    void FormClose();

    // Runs an event handler as the application would: an exception that
    // escapes it ends the handler there and is shown in the error box.
    template <typename Manejador>
    void Protegido(Manejador manejador);

    // The steps of the load command.
    std::optional<QString> PideArchivo();
    void CargaArchivo(const QString& archivo);
    void NuevoTrabajador();
    void LimpiaProgreso();
    void VaciaRejillas();
    void MuestraDatos();
    void EntregaControles();

    // The controls that Tab walks, in order, that can take the focus now: the
    // shown page's own come at the page control's place.
    QList<QWidget*> OrdenDeTabulacion() const;
    void Centra();

    // The controls, laid out as RegresionA.ui gives them.
    std::unique_ptr<Ui::frmRegresion> Controles;
    std::unique_ptr<TDialogos> Dialogos;
    std::unique_ptr<TGenetico> Genetico;
    // Whether the window has been centred with its frame, which the window
    // manager makes known only once it has framed the window.
    bool CentradaConMarco = false;
};
