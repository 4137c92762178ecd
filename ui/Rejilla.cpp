/*
 * Presents a QTableWidget as a text grid in which row 0 is the header and row f is table row f -
 * 1. The constructor sets the fixed, read-only look and creates the header items that the cell
 * methods rely on. Reads and writes then go through the same row shift, and the row count methods
 * add or remove the header's one. Arguments come as column, row, the reverse of Qt's item and
 * setItem.
 */
#include "Rejilla.h"

#include <QHeaderView>

#include <algorithm>

TRejilla::TRejilla(QWidget* padre) : QTableWidget(padre)
{
    setColumnCount(3);
    // One data row to start with, so RowCount gives 2.
    setRowCount(1);
    // Qt has no header items until they are set, and FijaCelda writes to them without a null
    // check, so each column needs its own here.
    for (int c = 0; c < 3; ++c)
        setHorizontalHeaderItem(c, new QTableWidgetItem);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(AltoFila);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* cabecera = horizontalHeader();
    cabecera->setFixedHeight(AltoFila);
    cabecera->setMinimumSectionSize(1);
    // Fixed widths: dragging the header must not move the columns.
    cabecera->setSectionResizeMode(QHeaderView::Fixed);
    cabecera->setStretchLastSection(false);
    cabecera->setHighlightSections(false);
    cabecera->setSectionsClickable(false);
    cabecera->setDefaultAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The header is a plain row of the grid in the button-face colour, with
    // its text 2 pixels inside the cell, rather than a bevelled header.
    cabecera->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: palette(button); color: palette(window-text);"
        " border: none; border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid);"
        " padding-left: 2px; padding-top: 2px; }"));

    setShowGrid(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the next control rather than to the next cell.
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCornerButtonEnabled(false);
}

QString TRejilla::Cells(int columna, int fila) const
{
    const QTableWidgetItem* celda =
        fila == 0 ? horizontalHeaderItem(columna) : item(fila - 1, columna);
    // Data cells get an item only when first written, so one never written reads as an empty text.
    return celda != nullptr ? celda->text() : QString();
}

void TRejilla::FijaCelda(int columna, int fila, const QString& texto)
{
    if (fila == 0) {
        horizontalHeaderItem(columna)->setText(texto);
        return;
    }
    if (QTableWidgetItem* celda = item(fila - 1, columna)) {
        celda->setText(texto);
        return;
    }
    // The table takes ownership of the item in setItem and deletes it when its row is dropped.
    auto* celda = new QTableWidgetItem(texto);
    celda->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(fila - 1, columna, celda);
}

int TRejilla::RowCount() const
{
    return rowCount() + 1;
}

void TRejilla::FijaRowCount(int filas)
{
    // A count of 5 leaves 4 table rows; 0 or a negative count is raised to 1 and leaves none.
    setRowCount(std::max(filas, 1) - 1);
}

int TRejilla::ColWidths(int columna) const
{
    return columnWidth(columna);
}

void TRejilla::FijaColWidths(int columna, int ancho)
{
    setColumnWidth(columna, ancho);
}
