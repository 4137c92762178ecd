#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One row of a results file: the outcome of one seeded search of one data
// file. A row is the unit that is written whole, skipped on resume and merged.
struct TFila {
    std::string Archivo;
    int32_t Poblacion = 0;
    uint32_t Semilla = 0;
    int64_t Ciclos = 0;
    // Empty where the search has no best individual yet.
    std::optional<double> Error;
    // Empty where the series gives no meaning to them: R² without spread in
    // z, both without points.
    std::optional<double> R2;
    std::optional<double> Rmse;
    std::string Ecuacion;
    std::string Expresion;

    bool operator==(const TFila&) const = default;
};

enum class TFormato { Csv, JsonLines };

// The columns, in their order; also the JSON keys.
extern const std::vector<std::string_view> Columnas;

// The line that a CSV results file begins with, "\n" included.
std::string EncabezadoCsv();
// One row as it is written, "\n" included.
std::string TextoDeFila(const TFila& fila, TFormato formato);

// The format that a file name's extension names: .csv or .jsonl.
std::optional<TFormato> FormatoDeNombre(std::string_view nombre);

// A results file as read back: its rows, in the file's order. Raises
// TErrorDeResultados for anything that is not a whole results file of the
// format; a last line without its end of line is no row yet, and is left
// out and reported instead (a run stopped in the middle of writing it).
struct TLectura {
    std::vector<TFila> Filas;
    // Bytes of whole rows (header included), where the unfinished row begins.
    uint64_t BytesCompletos = 0;
    bool UltimaIncompleta = false;
};

struct TErrorDeResultados : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TLectura LeeResultados(std::string_view contenido, TFormato formato, const std::string& nombre);
