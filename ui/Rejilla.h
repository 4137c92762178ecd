#pragma once

#include <QString>
#include <QTableWidget>

// A grid of texts whose row 0 is its header: Cells(c, 0) is the header of
// column c and RowCount counts the header too, so a grid with n data rows has
// RowCount n + 1. The header stays in place when the rows scroll.
class TRejilla : public QTableWidget {
    Q_OBJECT

public:
    explicit TRejilla(QWidget* padre = nullptr);

    QString Cells(int columna, int fila) const;
    void FijaCelda(int columna, int fila, const QString& texto);

    int RowCount() const;
    // At least 1 (the header alone). Rows dropped lose their texts.
    void FijaRowCount(int filas);

    int ColWidths(int columna) const;
    void FijaColWidths(int columna, int ancho);

    static constexpr int AltoFila = 24;
};
