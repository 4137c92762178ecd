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
    // The best equation with its constants refined by least squares (the
    // search's own where that did not lower its error): error, R², the
    // window's text and the expression; then its simplified form, in the
    // expression's syntax, and in LaTeX. Empty where there is no best
    // individual, and in rows of an earlier tarvelio-cli, which had no such
    // columns.
    std::optional<double> ErrorRefinado;
    std::optional<double> R2Refinado;
    std::string EcuacionRefinada;
    std::string ExpresionRefinada;
    std::string Simplificada;
    std::string Latex;

    bool operator==(const TFila&) const = default;
};

// Whether the row has the refined columns filled in, as far as its search
// had a best equation to refine.
bool TieneRefinado(const TFila& fila);
// Whether two rows are one search's: equal, or equal in the search's own
// columns where one of them lacks the refined ones.
bool MismaBusqueda(const TFila& a, const TFila& b);

enum class TFormato { Csv, JsonLines };

// The columns of the rows written now, and those of an earlier
// tarvelio-cli (the first ones of the current), which are still read and
// kept to on resuming such a file.
enum class TVersion { Previa, Actual };

// The columns, in their order; also the JSON keys.
extern const std::vector<std::string_view> Columnas;
extern const std::vector<std::string_view> ColumnasPrevias;

// The line that a CSV results file begins with, "\n" included.
std::string EncabezadoCsv(TVersion version = TVersion::Actual);
// One row as it is written, "\n" included.
std::string TextoDeFila(const TFila& fila, TFormato formato, TVersion version = TVersion::Actual);

// A field as RFC 4180 has it: quoted, with its quotes doubled, wherever it
// holds a comma (the decimal comma of an equation), a quote, an end of line
// or blanks at either end that a reader might trim.
std::string CampoCsv(std::string_view campo);
// The fields of one CSV record from `texto` at `pos`, which it leaves past
// the record's end of line (LF, or CR LF as a spreadsheet writes it); false
// where a quote is left open.
bool LeeRegistroCsv(std::string_view texto, size_t& pos, std::vector<std::string>& campos);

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
    // The columns of the file: its header's, or its first row's; Actual
    // for a file without either.
    TVersion Version = TVersion::Actual;
};

struct TErrorDeResultados : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TLectura LeeResultados(std::string_view contenido, TFormato formato, const std::string& nombre);

// The whole text of the results or front file `nombre`; nothing where there
// is no such file. Raises TErrorDeResultados where it cannot be read or is
// not a regular file: a FIFO is refused, not waited on.
std::optional<std::string> LeeArchivoRegular(const std::string& nombre);
