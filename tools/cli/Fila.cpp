/*
 * Turns result rows into CSV or JSON Lines text and back, in a current layout of columns and a
 * shorter previous one. TextoDeFila writes a row; LeeResultados reads a whole file's content,
 * splits it into records and hands each to FilaDeCampos or FilaDeJson. Those two throw
 * TErrorDeResultados with the bare reason, and LeeResultados adds the file and line to it. The
 * column lists, the field positions in FilaDeCampos and the order of writing in TextoDeFila must
 * stay in step, or files already written stop being readable.
 */
#include "Fila.h"

#include "EntradaSalida.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <limits>

namespace {

using TJson = nlohmann::ordered_json;

// 17 significant digits are enough for a double to read back as the same value. A missing value
// becomes an empty field, which LeeReal turns back into a missing one.
std::string Numero(const std::optional<double>& valor)
{
    if (!valor)
        return {};
    char texto[40];
    std::snprintf(texto, sizeof texto, "%.17g", *valor);
    return texto;
}


TJson NumeroJson(const std::optional<double>& valor)
{
    return valor ? TJson(*valor) : TJson(nullptr);
}

// The number must fill the whole field: from_chars stops at the first character it cannot use, so
// "12x" is refused by comparing where it ended. Leading spaces, a plus sign and values outside T
// are refused too.
template <typename T>
bool LeeEntero(std::string_view texto, T& valor)
{
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return !texto.empty() && error == std::errc() && fin == texto.data() + texto.size();
}

// An empty field is a valid missing value, not an error. On failure `valor` keeps what it had.
bool LeeReal(std::string_view texto, std::optional<double>& valor)
{
    if (texto.empty()) {
        valor.reset();
        return true;
    }
    double v;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    if (error != std::errc() || fin != texto.data() + texto.size())
        return false;
    valor = v;
    return true;
}


// Builds a row from the fields of one CSV record, by position. The count is checked first, since
// the indexes below rely on it; a blank line arrives as one empty field and is refused here.
TFila FilaDeCampos(const std::vector<std::string>& c, TVersion version)
{
    TFila fila;
    const size_t columnas = (version == TVersion::Actual ? Columnas : ColumnasPrevias).size();
    if (c.size() != columnas)
        throw TErrorDeResultados("it has " + std::to_string(c.size()) + " fields, not " + std::to_string(columnas));
    fila.Archivo = c[0];
    if (!LeeEntero(c[1], fila.Poblacion))
        throw TErrorDeResultados("population is not a whole number");
    if (!LeeEntero(c[2], fila.Semilla))
        throw TErrorDeResultados("seed is not a number from 0 to 4294967295");
    if (!LeeEntero(c[3], fila.Ciclos) || fila.Ciclos < 0)
        throw TErrorDeResultados("cycles is not a whole number");
    if (!LeeReal(c[4], fila.Error) || !LeeReal(c[5], fila.R2) || !LeeReal(c[6], fila.Rmse))
        throw TErrorDeResultados("error, r2 or rmse is not a number");
    fila.Ecuacion = c[7];
    fila.Expresion = c[8];
    // The previous layout ends at field 8; the refined and simplified members keep their defaults.
    if (version == TVersion::Previa)
        return fila;
    if (!LeeReal(c[9], fila.ErrorRefinado) || !LeeReal(c[10], fila.R2Refinado))
        throw TErrorDeResultados("refined_error or refined_r2 is not a number");
    fila.EcuacionRefinada = c[11];
    fila.ExpresionRefinada = c[12];
    fila.Simplificada = c[13];
    fila.Latex = c[14];
    return fila;
}

// null stands for a missing value, as NumeroJson writes it. The key must exist, or at() throws the
// library's own exception; FilaDeJson checks that beforehand.
std::optional<double> RealJson(const TJson& objeto, const char* clave)
{
    const TJson& valor = objeto.at(clave);
    if (valor.is_null())
        return std::nullopt;
    if (!valor.is_number())
        throw TErrorDeResultados(std::string(clave) + " is not a number");
    return valor.get<double>();
}

// Reads an integer without letting it wrap into T. A number with a fraction or exponent, such as
// 5.0, is not an integer to the library and is refused.
template <typename T>
T EnteroJson(const TJson& objeto, const char* clave)
{
    const TJson& valor = objeto.at(clave);
    if (!valor.is_number_integer())
        throw TErrorDeResultados(std::string(clave) + " is not a whole number");
    // The parser keeps non-negative integers as unsigned, so they are compared as uint64_t: a seed
    // of 4294967296 is over the uint32_t maximum and is refused, where a plain cast would make it
    // 0.
    if (valor.is_number_unsigned()) {
        const auto v = valor.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            throw TErrorDeResultados(std::string(clave) + " is out of range");
        return static_cast<T>(v);
    }
    // Negative numbers come this way: -1 as a seed is below the minimum of 0 and is refused, while
    // for int32_t it passes.
    const auto v = valor.get<int64_t>();
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
        throw TErrorDeResultados(std::string(clave) + " is out of range");
    return static_cast<T>(v);
}

// Reads one line as a row and tells its layout through `version`, which is set only once the
// number of keys has matched one of the two.
TFila FilaDeJson(std::string_view linea, TVersion& version)
{
    TJson objeto;
    // LeeResultados catches TErrorDeResultados alone, so the library's exception is changed into
    // one here, or the error would lose its file and line.
    try {
        objeto = TJson::parse(linea);
    } catch (const TJson::exception&) {
        throw TErrorDeResultados("it is not JSON");
    }
    if (!objeto.is_object() || (objeto.size() != Columnas.size() && objeto.size() != ColumnasPrevias.size()))
        throw TErrorDeResultados("it is not an object with the " + std::to_string(Columnas.size()) + " keys");
    // The number of keys picks the layout, 15 for the current one and 9 for the previous. With
    // that count matched, finding each column below also rules out unknown keys.
    version = objeto.size() == Columnas.size() ? TVersion::Actual : TVersion::Previa;
    for (const std::string_view columna : version == TVersion::Actual ? Columnas : ColumnasPrevias)
        if (!objeto.contains(columna))
            throw TErrorDeResultados("it has no key " + std::string(columna));
    // Types are checked before get<std::string>(), which would throw the library's exception on
    // another type. The keys are known to exist by now, so operator[] adds none.
    if (!objeto["file"].is_string() || !objeto["equation"].is_string() || !objeto["expression"].is_string())
        throw TErrorDeResultados("file, equation or expression is not a string");
    TFila fila;
    fila.Archivo = objeto["file"].get<std::string>();
    fila.Poblacion = EnteroJson<int32_t>(objeto, "population");
    fila.Semilla = EnteroJson<uint32_t>(objeto, "seed");
    fila.Ciclos = EnteroJson<int64_t>(objeto, "cycles");
    if (fila.Ciclos < 0)
        throw TErrorDeResultados("cycles is negative");
    fila.Error = RealJson(objeto, "error");
    fila.R2 = RealJson(objeto, "r2");
    fila.Rmse = RealJson(objeto, "rmse");
    fila.Ecuacion = objeto["equation"].get<std::string>();
    fila.Expresion = objeto["expression"].get<std::string>();
    if (version == TVersion::Previa)
        return fila;
    for (const char* clave : {"refined_equation", "refined_expression", "simplified", "latex"})
        if (!objeto[clave].is_string())
            throw TErrorDeResultados(std::string(clave) + " is not a string");
    fila.ErrorRefinado = RealJson(objeto, "refined_error");
    fila.R2Refinado = RealJson(objeto, "refined_r2");
    fila.EcuacionRefinada = objeto["refined_equation"].get<std::string>();
    fila.ExpresionRefinada = objeto["refined_expression"].get<std::string>();
    fila.Simplificada = objeto["simplified"].get<std::string>();
    fila.Latex = objeto["latex"].get<std::string>();
    return fila;
}

std::string EnLinea(const std::string& nombre, int64_t linea, const std::string& motivo)
{
    return nombre + ", line " + std::to_string(linea) + ": not a row of tarvelio-cli's results (" + motivo + ")";
}

}  // namespace

// Reads one record from `pos` and leaves `pos` after its line end, ready for the next call. Inside
// quotes, commas and line ends belong to the field and a doubled quote is one quote: a,"b ""c"""
// gives the fields a and b "c". `campos` is cleared first, so it can be reused between calls.
bool LeeRegistroCsv(std::string_view texto, size_t& pos, std::vector<std::string>& campos)
{
    campos.assign(1, {});
    bool citado = false;
    while (pos < texto.size()) {
        const char c = texto[pos++];
        if (citado) {
            if (c != '"')
                campos.back() += c;
            else if (pos < texto.size() && texto[pos] == '"')
                campos.back() += texto[pos++];
            else
                citado = false;
        } else if (c == '"') {
            // Quotes may open in the middle of a field as well: ab"c,d" reads as abc,d.
            citado = true;
        } else if (c == ',') {
            campos.emplace_back();
        } else if (c == '\r' && pos < texto.size() && texto[pos] == '\n') {
            // A CR LF line end, as a spreadsheet writes it; a CR inside quotes is the field's own.
        } else if (c == '\n') {
            return true;
        } else {
            campos.back() += c;
        }
    }
    // Text that ends without a line end still closes its record; it fails only inside open quotes.
    return !citado;
}

// Quotes a field where a comma, quote or line end would break the record, or where a space at
// either end might be trimmed by another reader. Quotes within are doubled, so LeeRegistroCsv
// gives back the same text.
std::string CampoCsv(std::string_view campo)
{
    const bool citar = campo.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!campo.empty() && (campo.front() == ' ' || campo.back() == ' '));
    if (!citar)
        return std::string(campo);
    std::string texto = "\"";
    for (const char c : campo) {
        if (c == '"')
            texto += '"';
        texto += c;
    }
    return texto + '"';
}

// These are the first nine of Columnas, in the same order, which lets FilaDeCampos and TextoDeFila
// share the code for them.
const std::vector<std::string_view> ColumnasPrevias = {"file", "population", "seed",     "cycles",    "error",
                                                       "r2",   "rmse",       "equation", "expression"};
// The order is that of the CSV fields. The two lists must differ in length, as FilaDeJson tells
// the layouts apart by it.
const std::vector<std::string_view> Columnas = {
    "file",          "population",      "seed",           "cycles",
    "error",         "r2",              "rmse",           "equation",
    "expression",    "refined_error",   "refined_r2",     "refined_equation",
    "refined_expression", "simplified", "latex"};

// A row without an error counts as having its refined part, so an empty refined error there is not
// taken for columns that were never written.
bool TieneRefinado(const TFila& fila)
{
    return fila.ErrorRefinado.has_value() || !fila.Error.has_value();
}

// Where one of the rows lacks its refined part, only the nine columns common to both layouts are
// compared; otherwise a row of the previous layout would never match the same search in the
// current one.
bool MismaBusqueda(const TFila& a, const TFila& b)
{
    if (TieneRefinado(a) && TieneRefinado(b))
        return a == b;
    return a.Archivo == b.Archivo && a.Poblacion == b.Poblacion && a.Semilla == b.Semilla && a.Ciclos == b.Ciclos &&
           a.Error == b.Error && a.R2 == b.R2 && a.Rmse == b.Rmse && a.Ecuacion == b.Ecuacion &&
           a.Expresion == b.Expresion;
}

// The result ends with a line end, which LeeResultados leaves off when comparing it with a file's
// first line.
std::string EncabezadoCsv(TVersion version)
{
    std::string texto;
    for (const std::string_view columna : version == TVersion::Actual ? Columnas : ColumnasPrevias)
        texto.append(texto.empty() ? "" : ",").append(columna);
    return texto + '\n';
}

// Gives one row with its line end, the mark by which LeeResultados knows that it was written
// whole. A JSON row takes a single line, since line ends inside strings are escaped; a CSV row may
// take several, inside quotes.
std::string TextoDeFila(const TFila& fila, TFormato formato, TVersion version)
{
    const bool actual = version == TVersion::Actual;
    if (formato == TFormato::JsonLines) {
        // The ordered JSON type keeps keys as inserted, so "file" must stay first: LeeResultados
        // recognises a row cut short by that beginning.
        TJson objeto;
        objeto["file"] = fila.Archivo;
        objeto["population"] = fila.Poblacion;
        objeto["seed"] = fila.Semilla;
        objeto["cycles"] = fila.Ciclos;
        objeto["error"] = NumeroJson(fila.Error);
        objeto["r2"] = NumeroJson(fila.R2);
        objeto["rmse"] = NumeroJson(fila.Rmse);
        objeto["equation"] = fila.Ecuacion;
        objeto["expression"] = fila.Expresion;
        if (actual) {
            objeto["refined_error"] = NumeroJson(fila.ErrorRefinado);
            objeto["refined_r2"] = NumeroJson(fila.R2Refinado);
            objeto["refined_equation"] = fila.EcuacionRefinada;
            objeto["refined_expression"] = fila.ExpresionRefinada;
            objeto["simplified"] = fila.Simplificada;
            objeto["latex"] = fila.Latex;
        }
        // JSON holds only UTF-8: the bytes of a name that is not come out
        // as U+FFFD, where failing would lose the search's row.
        return objeto.dump(-1, ' ', false, TJson::error_handler_t::replace) + '\n';
    }
    std::string texto = CampoCsv(fila.Archivo) + ',' + std::to_string(fila.Poblacion) + ',' +
                        std::to_string(fila.Semilla) + ',' + std::to_string(fila.Ciclos) + ',' + Numero(fila.Error) +
                        ',' + Numero(fila.R2) + ',' + Numero(fila.Rmse) + ',' + CampoCsv(fila.Ecuacion) + ',' +
                        CampoCsv(fila.Expresion);
    if (actual)
        texto += ',' + Numero(fila.ErrorRefinado) + ',' + Numero(fila.R2Refinado) + ',' +
                 CampoCsv(fila.EcuacionRefinada) + ',' + CampoCsv(fila.ExpresionRefinada) + ',' +
                 CampoCsv(fila.Simplificada) + ',' + CampoCsv(fila.Latex);
    return texto + '\n';
}

// The match is case-sensitive and needs something before the ending: "a.csv" is CSV, while ".csv"
// alone and "a.CSV" give no format.
std::optional<TFormato> FormatoDeNombre(std::string_view nombre)
{
    const auto termina = [nombre](std::string_view fin) {
        return nombre.size() > fin.size() && nombre.substr(nombre.size() - fin.size()) == fin;
    };
    if (termina(".csv"))
        return TFormato::Csv;
    if (termina(".jsonl"))
        return TFormato::JsonLines;
    return std::nullopt;
}

// Splits the content at its last line end, reads the rows before it and leaves the rest out as an
// unfinished last row. The version comes from the header in CSV and from the first row in JSON
// Lines. A row that cannot be read throws, rather than being skipped.
TLectura LeeResultados(std::string_view contenido, TFormato formato, const std::string& nombre)
{
    TLectura lectura;
    if (contenido.empty())
        return lectura;
    // Only what ends with an end of line was written whole.
    const size_t ultimoFin = contenido.rfind('\n');
    const std::string_view completo =
        ultimoFin == std::string_view::npos ? std::string_view{} : contenido.substr(0, ultimoFin + 1);
    // For "header\nrow\nro" the complete part ends after "row\n": BytesCompletos is 11 and the
    // "ro" left over sets UltimaIncompleta.
    lectura.UltimaIncompleta = completo.size() < contenido.size();
    lectura.BytesCompletos = completo.size();

    int64_t linea = 1;
    // A spreadsheet may save the file with a byte order mark and CR LF line
    // ends; the rows read the same (a CR before each line end is dropped).
    constexpr std::string_view MarcaDeOrden = "\xEF\xBB\xBF";
    // Only the reading position skips the mark; BytesCompletos still counts its three bytes, being
    // an offset into the file.
    size_t pos = completo.starts_with(MarcaDeOrden) ? MarcaDeOrden.size() : 0;
    if (formato == TFormato::Csv) {
        std::string encabezado = EncabezadoCsv();
        const size_t finDeLinea = completo.find('\n', pos);
        std::string_view primera =
            finDeLinea == std::string_view::npos ? std::string_view{} : completo.substr(pos, finDeLinea - pos);
        if (primera.ends_with('\r'))
            primera.remove_suffix(1);
        // The previous header has to match the whole first line: it is also the beginning of the
        // current one, so comparing prefixes would confuse the two.
        if (const std::string previo = EncabezadoCsv(TVersion::Previa);
            finDeLinea != std::string_view::npos && primera == std::string_view(previo).substr(0, previo.size() - 1)) {
            encabezado = previo;
            lectura.Version = TVersion::Previa;
        }
        if (finDeLinea == std::string_view::npos || primera != std::string_view(encabezado).substr(0, encabezado.size() - 1)) {
            // With no line end at all, a content such as "file,popu" is accepted as a header cut
            // short. Any other text is refused, so a file of something else is not taken for
            // results.
            if (completo.empty() && std::string_view(encabezado).substr(0, contenido.size()) == contenido) {
                // Stopped while writing the header: nothing but the header is lost.
                lectura.BytesCompletos = 0;
                return lectura;
            }
            throw TErrorDeResultados(nombre + ": not a CSV results file of tarvelio-cli (its first line is not \"" +
                                     encabezado.substr(0, encabezado.size() - 1) + "\")");
        }
        pos = finDeLinea + 1;
        ++linea;
        std::vector<std::string> campos;
        while (pos < completo.size()) {
            const int64_t inicio = linea;
            const size_t desde = pos;
            if (!LeeRegistroCsv(completo, pos, campos))
                throw TErrorDeResultados(EnLinea(nombre, inicio, "a quote is left open"));
            for (size_t i = desde; i < pos; ++i)
                linea += completo[i] == '\n';
            try {
                lectura.Filas.push_back(FilaDeCampos(campos, lectura.Version));
            } catch (const TErrorDeResultados& e) {
                throw TErrorDeResultados(EnLinea(nombre, inicio, e.what()));
            }
        }
        return lectura;
    }
    while (pos < completo.size()) {
        // A line end is always found, because the complete part ends with one. A CR before it
        // stays in the line, where JSON takes it as white space.
        const size_t fin = completo.find('\n', pos);
        try {
            TVersion version;
            lectura.Filas.push_back(FilaDeJson(completo.substr(pos, fin - pos), version));
            if (lectura.Filas.size() == 1)
                lectura.Version = version;
        } catch (const TErrorDeResultados& e) {
            throw TErrorDeResultados(EnLinea(nombre, linea, e.what()));
        }
        pos = fin + 1;
        ++linea;
    }
    // Every row begins so. A last line that does not is no row cut short but
    // something else, such as a text file's only line, and is not dropped.
    constexpr std::string_view InicioDeFila = R"({"file":)";
    // The comparison covers the shorter of the two texts: {"fi passes as the start of a row,
    // "hello" does not, and an empty rest passes.
    const std::string_view resto = contenido.substr(completo.size());
    if (resto.substr(0, InicioDeFila.size()) != InicioDeFila.substr(0, resto.size()))
        throw TErrorDeResultados(EnLinea(nombre, linea, "its last line is neither whole nor the beginning of a row"));
    return lectura;
}

// Gives the whole content, or nothing where the file does not exist; other failures throw, so a
// file that cannot be read is not mistaken for a new one.
std::optional<std::string> LeeArchivoRegular(const std::string& nombre)
{
    // Without O_NONBLOCK, opening a named pipe that has no writer would wait for one before its
    // type could be checked.
    const int fd = open(nombre.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw TErrorDeResultados("cannot read " + nombre + ": " + std::strerror(errno));
    }
    struct stat datos;
    std::string contenido;
    // The type is asked of the open descriptor, not of the name, so it is that of the very file
    // read next.
    const bool regular = fstat(fd, &datos) == 0 && S_ISREG(datos.st_mode);
    const bool leido = regular && LeeTodo(fd, contenido);
    // close() may change errno, so the reason for a failed read is saved before it.
    const int error = errno;
    close(fd);
    if (!regular)
        throw TErrorDeResultados(nombre + " is not a regular file");
    if (!leido)
        throw TErrorDeResultados("cannot read " + nombre + ": " + std::strerror(error));
    return contenido;
}
