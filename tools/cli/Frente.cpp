/*
 * Keeps, for each data file, the equations in which a larger size is paid for by a lower error.
 * FrenteDeBusqueda turns an ended search into such points, TFrentes::Anota merges them into what
 * the map holds for that file, Escribe replaces the file on disk with the whole map, and Tabla
 * prints a summary. NoDominados does the filtering for both and fixes the order by size that Tabla
 * counts on. Both formats are read back through PuntoDeJson, so their rows pass the same checks.
 */
#include "Frente.h"

#include "Algebra.h"
#include "Busqueda.h"
#include "EntradaSalida.h"
#include "Poblacion.h"
#include "Refina.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace {

using TJson = nlohmann::ordered_json;

std::string Real(double valor, const char* formato = "%.17g")
{
    char texto[40];
    std::snprintf(texto, sizeof texto, formato, valor);
    return texto;
}

// A results file's reading of CSV, through a row of its own columns: the
// front's fields go in the columns of the same kind.
TPuntoDelFrente PuntoDeJson(const TJson& o)
{
    // The keys are checked first because operator[] on a const object requires the key to exist. A
    // line that is valid JSON but no object, such as 5 or [], has no keys and is refused here too.
    for (const std::string_view c : ColumnasDelFrente)
        if (!o.contains(c))
            throw TErrorDeResultados("it has no key " + std::string(c));
    if (!o["file"].is_string() || !o["simplified"].is_string() || !o["latex"].is_string() ||
        !o["expression"].is_string())
        throw TErrorDeResultados("file, simplified, latex or expression is not a string");
    if (!o["size"].is_number_integer() || !o["seed"].is_number_unsigned() || !o["cycles"].is_number_integer() ||
        !o["error"].is_number() || !(o["r2"].is_number() || o["r2"].is_null()))
        throw TErrorDeResultados("size, error, r2, seed or cycles is not a number");
    TPuntoDelFrente p;
    p.Archivo = o["file"].get<std::string>();
    p.Nodos = o["size"].get<int32_t>();
    p.Error = o["error"].get<double>();
    if (!o["r2"].is_null())
        p.R2 = o["r2"].get<double>();
    p.Simplificada = o["simplified"].get<std::string>();
    p.Latex = o["latex"].get<std::string>();
    p.Expresion = o["expression"].get<std::string>();
    p.Semilla = o["seed"].get<uint32_t>();
    p.Ciclos = o["cycles"].get<int64_t>();
    return p;
}

// The fields of the CSV records of `texto`, quotes as RFC 4180 has them.
std::vector<std::vector<std::string>> RegistrosCsv(std::string_view texto)
{
    std::vector<std::vector<std::string>> registros;
    std::vector<std::string> campos;
    size_t pos = 0;
    while (pos < texto.size()) {
        if (!LeeRegistroCsv(texto, pos, campos))
            throw TErrorDeResultados("a quote is left open");
        // A last line without its end of line is no record yet.
        if (texto[pos - 1] == '\n')
            registros.push_back(std::move(campos));
    }
    return registros;
}

}  // namespace

// TextoDelPunto writes the fields in this order by hand, and LeeFrente reads them as c[0] to c[8]:
// a column added or moved here has to change in both.
const std::vector<std::string_view> ColumnasDelFrente = {"file",  "size",       "error", "r2",    "simplified",
                                                         "latex", "expression", "seed",  "cycles"};

// After the sort, one pass needs only the last point kept, which has the lowest error so far in
// its file. With sizes 3, 5 and 7 and errors 0.5, 0.5 and 0.2, size 5 is dropped for gaining
// nothing, and 3 and 7 stay. The points may be of several files; a change of file starts a new
// front.
std::vector<TPuntoDelFrente> NoDominados(std::vector<TPuntoDelFrente> puntos)
{
    std::sort(puntos.begin(), puntos.end(), [](const TPuntoDelFrente& a, const TPuntoDelFrente& b) {
        if (a.Archivo != b.Archivo)
            return a.Archivo < b.Archivo;
        if (a.Nodos != b.Nodos)
            return a.Nodos < b.Nodos;
        if (a.Error != b.Error)
            return a.Error < b.Error;
        return a.Semilla < b.Semilla;
    });
    std::vector<TPuntoDelFrente> frente;
    for (TPuntoDelFrente& p : puntos) {
        // Sorted by size, then error: a point is beaten only by one before it.
        if (!frente.empty() && frente.back().Archivo == p.Archivo && frente.back().Error <= p.Error)
            continue;
        frente.push_back(std::move(p));
    }
    return frente;
}

// Filters twice: first the raw programs, to choose what to refine, then the refined and simplified
// points. The candidates hold pointers into `mejoras` and the population, so neither may be
// resized or reordered until the last is refined. The result may be empty.
std::vector<TPuntoDelFrente> FrenteDeBusqueda(TPoblacion& poblacion, const std::vector<TIndividuo>& mejoras,
                                              const TFila& fila)
{
    struct TCandidato {
        double Nodos;
        double Error;
        const TIndividuo* Programa;
    };
    std::vector<TCandidato> candidatos;
    const auto anota = [&](const TIndividuo& programa) {
        if (!ProgramaValido(programa))
            return;
        // Its error now, by the engine: an individual's own record may be
        // of the program it held before its last mutation.
        const double error = poblacion.EvaluaPrograma(programa);
        // False for NaN as well as for a negative error, so neither reaches the sort, where a NaN
        // would break the ordering.
        if (error >= 0)
            candidatos.push_back({refina::NodosDelPrograma(programa), error, &programa});
    };
    for (const TIndividuo& programa : mejoras)
        anota(programa);
    for (int32_t i = 1; i <= poblacion.TamPoblacion; ++i)
        anota(poblacion.Individuos[i]);
    std::sort(candidatos.begin(), candidatos.end(), [](const TCandidato& a, const TCandidato& b) {
        return a.Nodos != b.Nodos ? a.Nodos < b.Nodos : a.Error < b.Error;
    });
    // Refining costs a millisecond a program, and a hundred for a few large
    // ones: only those that no smaller one beats as they are, the smallest
    // MaxCandidatos - 1 of them and the most accurate, with fewer steps of
    // the solver than a row's own but for the most accurate.
    std::vector<const TCandidato*> frente;
    // Starting from infinity and asking for strictly less also leaves out a program whose error is
    // infinite. The errors fall along the list, so its last entry is the most accurate.
    double mejorError = INFINITY;
    for (const TCandidato& c : candidatos)
        if (c.Error < mejorError) {
            mejorError = c.Error;
            frente.push_back(&c);
        }
    constexpr size_t MaxCandidatos = 24;
    // With 30 entries this removes those at 23 to 28: the 23 smallest stay, and the last one, 24
    // in all.
    if (frente.size() > MaxCandidatos)
        frente.erase(frente.begin() + MaxCandidatos - 1, frente.end() - 1);
    std::vector<TPuntoDelFrente> puntos;
    const refina::TSerie serie{&poblacion.DatoX[1], &poblacion.DatoY[1], &poblacion.DatoZ[1], poblacion.NumDatos};
    for (const TCandidato* candidato : frente) {
        const TCandidato& c = *candidato;
        // The most accurate as the row refines it: the front's end is at
        // least the row's refined equation.
        const refina::TRefinado refinado =
            refina::Refina(poblacion, *c.Programa, c.Error, candidato == frente.back() ? 100 : 25);
        const refina::TFormas formas = refina::Simplifica(refinado.Programa, refinado.Error, serie);
        TPuntoDelFrente p;
        p.Archivo = fila.Archivo;
        // The size is that of the simplified form, while the expression below is the refined
        // program before simplifying, so their node counts need not agree.
        p.Nodos = formas.Nodos;
        p.Error = refinado.Error;
        p.R2 = MideAjuste(refinado.Error, &poblacion.DatoZ[1], poblacion.NumDatos).R2;
        p.Simplificada = formas.Simplificada;
        p.Latex = formas.Latex;
        p.Expresion = TPoblacion::ExpresionDePrograma(refinado.Programa);
        p.Semilla = fila.Semilla;
        p.Ciclos = fila.Ciclos;
        puntos.push_back(std::move(p));
    }
    // Refining can change the errors and simplifying the sizes, so the first filter no longer
    // holds: of two programs of 9 and 12 nodes that both simplify to 7, only the one with the
    // lower error stays.
    return NoDominados(std::move(puntos));
}

std::string EncabezadoDelFrente()
{
    std::string texto;
    for (const std::string_view c : ColumnasDelFrente)
        texto.append(texto.empty() ? "" : ",").append(c);
    return texto + '\n';
}

std::string TextoDelPunto(const TPuntoDelFrente& p, TFormato formato)
{
    if (formato == TFormato::JsonLines) {
        TJson o;
        o["file"] = p.Archivo;
        o["size"] = p.Nodos;
        o["error"] = p.Error;
        o["r2"] = p.R2 ? TJson(*p.R2) : TJson(nullptr);
        o["simplified"] = p.Simplificada;
        o["latex"] = p.Latex;
        o["expression"] = p.Expresion;
        o["seed"] = p.Semilla;
        o["cycles"] = p.Ciclos;
        // An indent of -1 keeps the row on one line. Bytes that are not valid UTF-8, which a file
        // name may hold, are written as the replacement character; the default handler would
        // throw.
        return o.dump(-1, ' ', false, TJson::error_handler_t::replace) + '\n';
    }
    return CampoCsv(p.Archivo) + ',' + std::to_string(p.Nodos) + ',' + Real(p.Error) + ',' +
           (p.R2 ? Real(*p.R2) : std::string()) + ',' + CampoCsv(p.Simplificada) + ',' + CampoCsv(p.Latex) + ',' +
           CampoCsv(p.Expresion) + ',' + std::to_string(p.Semilla) + ',' + std::to_string(p.Ciclos) + '\n';
}

// Raises at the first row that does not fit, rather than skipping it. An empty text is an empty
// front in JSON Lines but an error in CSV, which must have its header.
std::vector<TPuntoDelFrente> LeeFrente(std::string_view contenido, TFormato formato, const std::string& nombre)
{
    std::vector<TPuntoDelFrente> puntos;
    const auto mal = [&](size_t linea, const std::string& motivo) {
        return TErrorDeResultados(nombre + ", line " + std::to_string(linea) +
                                  ": not a row of tarvelio-cli's fronts (" + motivo + ")");
    };
    // The line ends counted, plus one, number the unfinished line. Past this check every line has
    // its end, so the find below cannot fail.
    if (!contenido.empty() && contenido.back() != '\n')
        throw mal(static_cast<size_t>(std::count(contenido.begin(), contenido.end(), '\n')) + 1,
                  "its last line is unfinished");
    if (formato == TFormato::JsonLines) {
        size_t linea = 0, pos = 0;
        while (pos < contenido.size()) {
            const size_t fin = contenido.find('\n', pos);
            ++linea;
            try {
                puntos.push_back(PuntoDeJson(TJson::parse(contenido.substr(pos, fin - pos))));
            } catch (const TJson::exception&) {
                throw mal(linea, "it is not JSON");
            } catch (const TErrorDeResultados& e) {
                throw mal(linea, e.what());
            }
            pos = fin + 1;
        }
        return puntos;
    }
    const std::string encabezado = EncabezadoDelFrente();
    if (contenido.substr(0, encabezado.size()) != encabezado)
        throw TErrorDeResultados(nombre + ": not a front file of tarvelio-cli (its first line is not \"" +
                                 encabezado.substr(0, encabezado.size() - 1) + "\")");
    std::vector<std::vector<std::string>> registros;
    try {
        registros = RegistrosCsv(contenido.substr(encabezado.size()));
    } catch (const TErrorDeResultados& e) {
        throw mal(2, e.what());
    }
    for (size_t i = 0; i < registros.size(); ++i) {
        const std::vector<std::string>& c = registros[i];
        if (c.size() != ColumnasDelFrente.size())
            throw mal(i + 2, "it has " + std::to_string(c.size()) + " fields");
        // The JSON reader checks the fields' kinds for both.
        TJson o;
        // The conversions throw where there is no number or it is out of range. The seed is cast
        // to an unsigned type because PuntoDeJson accepts no signed one.
        try {
            o["file"] = c[0];
            o["size"] = std::stoi(c[1]);
            o["error"] = std::stod(c[2]);
            o["r2"] = c[3].empty() ? TJson(nullptr) : TJson(std::stod(c[3]));
            o["simplified"] = c[4];
            o["latex"] = c[5];
            o["expression"] = c[6];
            o["seed"] = static_cast<uint32_t>(std::stoul(c[7]));
            o["cycles"] = std::stoll(c[8]);
        } catch (const std::exception&) {
            throw mal(i + 2, "size, error, r2, seed or cycles is not a number");
        }
        puntos.push_back(PuntoDeJson(o));
    }
    return puntos;
}

TFrentes::TFrentes(const std::string& nombre, std::optional<TFormato> formato, bool reanudar)
    : nombre_(nombre), formato_(formato.value_or(FormatoDeNombre(nombre).value_or(TFormato::Csv)))
{
    const std::optional<std::string> contenido = LeeArchivoRegular(nombre);
    if (!contenido)
        return;
    if (!reanudar)
        throw TErrorDeResultados(nombre + " already exists: add --resume to add this run's fronts to it, or give "
                                          "another --front");
    // An empty file, which LeeFrente would refuse in CSV for want of a header, is taken up as
    // having no fronts. Without `reanudar` even an empty one is refused above.
    if (!contenido->empty())
        Anota(LeeFrente(*contenido, formato_, nombre));
}

// Each stored front is filtered again after every point, so it stays sorted and free of beaten
// ones. A point that is already there is dropped for its equal error.
void TFrentes::Anota(const std::vector<TPuntoDelFrente>& puntos)
{
    for (const TPuntoDelFrente& p : puntos) {
        std::vector<TPuntoDelFrente>& frente = frentes_[p.Archivo];
        frente.push_back(p);
        frente = NoDominados(std::move(frente));
    }
}

void TFrentes::Escribe() const
{
    std::string texto = formato_ == TFormato::Csv ? EncabezadoDelFrente() : std::string();
    for (const auto& [archivo, frente] : frentes_)
        for (const TPuntoDelFrente& p : frente)
            texto += TextoDelPunto(p, formato_);
    // Written aside and moved into place: a run stopped at any moment leaves
    // the last whole front.
    const std::string temporal = nombre_ + ".tmp" + std::to_string(getpid());
    // The temporary file lies beside the target since rename() cannot cross file systems.
    const int fd = open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw TErrorDeResultados("cannot write " + temporal + ": " + std::strerror(errno));
    // The data is flushed before the rename, so that a system crash does not leave the name on a
    // file whose contents never reached the disk.
    const bool escrito = EscribeTodo(fd, texto) && fdatasync(fd) == 0;
    // Kept now, as close() may change errno; a failed rename() sets its own, read before the
    // remove.
    const int error = errno;
    close(fd);
    if (!escrito || rename(temporal.c_str(), nombre_.c_str()) != 0) {
        const int motivo = escrito ? errno : error;
        std::remove(temporal.c_str());
        throw TErrorDeResultados("cannot write " + nombre_ + ": " + std::strerror(motivo));
    }
}

std::string TFrentes::Tabla(const std::vector<std::string>& archivos) const
{
    std::string texto;
    for (const std::string& archivo : archivos) {
        const auto sitio = frentes_.find(archivo);
        if (sitio == frentes_.end() || sitio->second.empty())
            continue;
        const std::vector<TPuntoDelFrente>& frente = sitio->second;
        // The trade-off: how fast the error falls from the equation before,
        // per node added, in orders of magnitude.
        size_t mejorCompromiso = 0;
        // A slope must exceed this to take the mark, so a single equation keeps it by default, and
        // of equal slopes the smaller equation does.
        double pendiente = 0;
        for (size_t i = 1; i < frente.size(); ++i) {
            // Errors are raised to at least 1e-300 because the logarithm of 0 is not finite. With
            // sizes 3, 5 and 6 and errors 1, 0.1 and 0.05, the slopes are 0.5 and about 0.3, so
            // size 5 gets the mark.
            const double caida = std::log10(std::max(frente[i - 1].Error, 1e-300)) -
                                 std::log10(std::max(frente[i].Error, 1e-300));
            const double p = caida / std::max(1, frente[i].Nodos - frente[i - 1].Nodos);
            if (p > pendiente) {
                pendiente = p;
                mejorCompromiso = i;
            }
        }
        texto += archivo + ": front of " + std::to_string(frente.size()) +
                 " (* most accurate, + best trade-off)\n      size  error                   R²        equation\n";
        // A short table: the first ten by size, and the two marked wherever they are.
        for (size_t i = 0; i < frente.size(); ++i) {
            const bool masExacta = i + 1 == frente.size();
            const bool compromiso = i == mejorCompromiso;
            if (i >= 10 && !masExacta && !compromiso) {
                if (i == 10)
                    texto += "       ...\n";
                continue;
            }
            const TPuntoDelFrente& p = frente[i];
            char linea[96];
            std::snprintf(linea, sizeof linea, "  %c%c %5d  %-22s  %-8s  ", masExacta ? '*' : ' ',
                          compromiso ? '+' : ' ', p.Nodos, Real(p.Error, "%.17g").c_str(),
                          p.R2 ? Real(*p.R2, "%.6f").c_str() : "");
            // The equation may be of any length, so it is added outside the fixed buffer.
            texto += linea + p.Simplificada + '\n';
        }
    }
    return texto;
}
