#pragma once

#include "Fila.h"

#include <string>
#include <vector>

// Where rows go: a results file opened for appending (created with its
// header, or taken up again on resume), or standard output. Every row is
// written with one call and flushed to the system before the next, so that a
// run stopped at any moment leaves only whole rows. A new file is made with
// its first row: a run that writes none leaves none.
class TSalida {
public:
    // Raises TErrorDeResultados with what is wrong, having changed nothing
    // (an unfinished last row that an interrupted run left aside).
    TSalida(const std::string& nombre, TFormato formato, bool reanudar);
    ~TSalida();
    TSalida(const TSalida&) = delete;
    TSalida& operator=(const TSalida&) = delete;

    // The rows that the file held before this run.
    const std::vector<TFila>& Previas() const { return previas_; }
    // What was done to the file on opening it, to tell the user; empty if nothing.
    const std::string& Aviso() const { return aviso_; }
    // Raises TErrorDeResultados where the row could not be written.
    void Escribe(const TFila& fila);

private:
    void EscribeTexto(const std::string& texto);
    std::string nombre_;
    TFormato formato_;
    // A file of an earlier tarvelio-cli goes on with its own columns.
    TVersion version_ = TVersion::Actual;
    int fd_ = 1;
    bool propio_ = false;
    // A new file, made with the first row.
    bool pendiente_ = false;
    std::vector<TFila> previas_;
    std::string aviso_;
};
