/*
 * Builds the progress line and the closing summary of a run. The constructor counts the searches
 * of each file and gives them to estimacion_; Empieza and Termina keep the counts, the best R² and
 * the estimate up to date, and Linea turns that state into text without changing it. Muestra draws
 * the line on standard error, and mostrada_ tells Borra whether there is one to clear. Resumen and
 * ListaDeFallos hold no state and work only from what they are given.
 */
#include "Progreso.h"

#include "Suspension.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

// A text over 39 characters is cut by snprintf, not written past the buffer.
std::string Real(double valor, const char* formato = "%.4f")
{
    char texto[40];
    std::snprintf(texto, sizeof texto, formato, valor);
    return texto;
}

// The file's own name, without its folders: progress lines are short.
std::string NombreCorto(const std::string& archivo)
{
    const size_t barra = archivo.rfind('/');
    return barra == std::string::npos ? archivo : archivo.substr(barra + 1);
}

// Falls back to 80 where standard error is no terminal or reports 0 columns; the result is at
// least 1, which Muestra relies on when it takes one off.
size_t AnchoDeTerminal()
{
    winsize medidas = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &medidas) == 0 && medidas.ws_col > 0)
        return medidas.ws_col;
    return 80;
}

// Characters as the terminal draws them: UTF-8 continuation bytes take no room.
size_t Anchura(const std::string& texto)
{
    return static_cast<size_t>(std::count_if(texto.begin(), texto.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// With "R²" and a width of 1, the two bytes of ² go together and "R" is left: half a character
// would print as rubbish.
std::string Corta(std::string texto, size_t ancho)
{
    // One whole character at a time: its continuation bytes, then its first.
    while (Anchura(texto) > ancho && !texto.empty()) {
        bool continuacion;
        do {
            continuacion = (static_cast<unsigned char>(texto.back()) & 0xC0) == 0x80;
            texto.pop_back();
        } while (continuacion && !texto.empty());
    }
    return texto;
}

}  // namespace

std::string Duracion(double segundos)
{
    // Rounded before it is split, so 59.6 gives 0:01:00 and not 0:00:60. A negative time gives
    // 0:00:00.
    const auto total = static_cast<int64_t>(std::llround(std::max(0.0, segundos)));
    char texto[40];
    std::snprintf(texto, sizeof texto, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return texto;
}

// A search's place in `encargos` is the `numero` that Empieza and Termina take. Files of
// `archivos` without a search there get no entry in porArchivo_, which is how Linea knows them as
// done. The time stopped so far is noted so that Segundos takes off only later stops.
TProgreso::TProgreso(const std::vector<TEncargo>& encargos, std::vector<std::string> archivos, int32_t cpus)
    : terminal_(isatty(STDERR_FILENO) == 1), total_(static_cast<int64_t>(encargos.size())),
      archivos_(std::move(archivos)), estimacion_(cpus), inicio_(std::chrono::steady_clock::now()),
      detenidoAlEmpezar_(suspension::SegundosDetenido())
{
    for (size_t i = 0; i < encargos.size(); ++i) {
        const TEncargo& encargo = encargos[i];
        deEncargo_.push_back(encargo.Archivo);
        ++porArchivo_[encargo.Archivo].Total;
        estimacion_.Prevee(i, encargo.Archivo, encargo.Ciclos, encargo.Segundos);
    }
}

double TProgreso::Segundos() const
{
    // The time the run ran: a Ctrl-Z's stop is no time that searches took.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count() -
           (suspension::SegundosDetenido() - detenidoAlEmpezar_);
}

void TProgreso::Empieza(size_t numero, int32_t hilos)
{
    Empieza(numero, hilos, Segundos());
}

void TProgreso::Termina(size_t numero, const TFila* fila)
{
    Termina(numero, fila, Segundos());
}

void TProgreso::Empieza(size_t numero, int32_t hilos, double segundos)
{
    estimacion_.Empieza(numero, hilos, segundos);
}

void TProgreso::Termina(size_t numero, const TFila* fila, double segundos)
{
    ++hechas_;
    // A failed search has no row and passes no cycles on, yet it counts as done.
    estimacion_.Termina(numero, fila ? std::optional<int64_t>(fila->Ciclos) : std::nullopt, segundos);
    if (numero >= deEncargo_.size())
        return;
    TDeArchivo& archivo = porArchivo_[deEncargo_[numero]];
    ++archivo.Hechas;
    // value_or starts from the row's own R², so that a file whose values are all negative does not
    // show a best of 0.
    if (fila && fila->R2)
        archivo.MejorR2 = std::max(archivo.MejorR2.value_or(*fila->R2), *fila->R2);
}

// Tries the full line first and falls back to shorter forms. It reads only the state and its
// arguments, so the same ones give the same text.
std::string TProgreso::Linea(double segundos, size_t ancho) const
{
    const std::string cuenta = std::to_string(hechas_) + "/" + std::to_string(total_);
    // With Trabajo called, the pace so far is applied to the rest: 25 of 100 done after 60 s gives
    // 60 / 25 * 75 = 180 s. Until some work is done the estimate by searches stands in, and work
    // beyond the total leaves 0 s.
    const std::optional<double> restante =
        trabajoTotal_ > 0 && trabajoHecho_ > 0
            ? std::optional<double>(segundos / trabajoHecho_ * std::max(0.0, trabajoTotal_ - trabajoHecho_))
            : estimacion_.Restante(segundos);
    std::string resto;
    std::string restoCorto;
    if (hechas_ >= total_) {
        resto = restoCorto = "done";
    } else if (restante) {
        resto = "about " + Duracion(*restante) + " left";
        restoCorto = Duracion(*restante) + " left";
    } else {
        resto = "time left not known yet";
        restoCorto = "time left unknown";
    }
    const std::string inicio =
        cuenta + " searches, " + (detalle_.empty() ? "" : detalle_ + ", ") + Duracion(segundos) + " elapsed, ";

    // Every file of the run, with its searches done and best R² so far.
    std::string completa = inicio + resto;
    int32_t archivos = 0;
    int32_t hechos = 0;
    std::optional<std::pair<double, std::string>> peor, mejor;
    for (const std::string& archivo : archivos_) {
        const auto sitio = porArchivo_.find(archivo);
        ++archivos;
        // Done before this run (--resume): nothing of it to show but that.
        if (sitio == porArchivo_.end()) {
            ++hechos;
            continue;
        }
        const TDeArchivo& de = sitio->second;
        // The comparison adds 1 where all of the file's searches are done, failed ones included.
        hechos += de.Hechas == de.Total;
        completa += " | " + NombreCorto(archivo) + " " + std::to_string(de.Hechas) + "/" + std::to_string(de.Total);
        if (de.MejorR2) {
            completa += " R² " + Real(*de.MejorR2);
            // The comparisons are strict, so on a tie the first file in the run's order keeps its
            // name.
            if (!peor || *de.MejorR2 < peor->first)
                peor.emplace(*de.MejorR2, NombreCorto(archivo));
            if (!mejor || *de.MejorR2 > mejor->first)
                mejor.emplace(*de.MejorR2, NombreCorto(archivo));
        }
    }
    if (Anchura(completa) <= ancho)
        return completa;

    // Too many files for a line: how many are done, and the spread of their best R².
    const std::string deArchivos = std::to_string(hechos) + "/" + std::to_string(archivos) + " files done";
    std::vector<std::string> formas;
    // The first R² found sets both `peor` and `mejor`, so testing one is enough to read the two.
    if (peor) {
        formas.push_back(inicio + restoCorto + " | " + deArchivos + ", R² worst " + Real(peor->first) + " " +
                         peor->second + ", best " + Real(mejor->first));
        formas.push_back(inicio + restoCorto + " | " + deArchivos + ", R² worst " + Real(peor->first) + ", best " +
                         Real(mejor->first));
        formas.push_back(cuenta + " searches, " + restoCorto + " | " + deArchivos + ", R² worst " +
                         Real(peor->first) + ", best " + Real(mejor->first));
        formas.push_back(cuenta + " searches, " + restoCorto + " | " + deArchivos + ", R² " + Real(peor->first) +
                         " to " + Real(mejor->first));
    } else {
        formas.push_back(inicio + restoCorto + " | " + deArchivos);
        formas.push_back(cuenta + " searches, " + restoCorto + " | " + deArchivos);
    }
    // The forms go from the fullest to the barest, so the first that fits says the most; if none
    // does, the barest is cut.
    for (const std::string& forma : formas)
        if (Anchura(forma) <= ancho)
            return forma;
    return Corta(formas.back(), ancho);
}

void TProgreso::Muestra()
{
    if (!terminal_)
        return;
    // The last column is left free: writing there makes some terminals wrap.
    const size_t ancho = std::min<size_t>(AnchoDeTerminal(), 80) - 1;
    // The carriage return goes back to the first column and the escape clears the line, so a
    // shorter text leaves no tail of a longer one.
    std::fprintf(stderr, "\r\033[K%s", Linea(Segundos(), ancho).c_str());
    std::fflush(stderr);
    mostrada_ = true;
}

void TProgreso::Borra()
{
    if (!mostrada_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    mostrada_ = false;
}

std::string Resumen(const std::vector<std::string>& archivos, const std::vector<TFila>& filas,
                    const std::map<std::string, std::vector<double>>& duraciones)
{
    std::string texto;
    for (const std::string& archivo : archivos) {
        // Points into `filas`, which stays unchanged throughout, so no row is copied.
        const TFila* mejor = nullptr;
        std::vector<double> r2;
        int64_t busquedas = 0;
        for (const TFila& fila : filas) {
            if (fila.Archivo != archivo)
                continue;
            ++busquedas;
            if (fila.R2)
                r2.push_back(*fila.R2);
            // A row without Error still counts as a search and may give its R², but cannot be the
            // best. The tie on the seed makes the choice independent of the order of `filas`.
            if (fila.Error && (mejor == nullptr || !mejor->Error || *fila.Error < *mejor->Error ||
                               (*fila.Error == *mejor->Error && fila.Semilla < mejor->Semilla)))
                mejor = &fila;
        }
        // A file with no rows gets no heading, and its durations are left out too.
        if (busquedas == 0)
            continue;
        texto += archivo + ": " + std::to_string(busquedas) + (busquedas == 1 ? " search" : " searches");
        if (!r2.empty()) {
            std::sort(r2.begin(), r2.end());
            const size_t n = r2.size();
            // With 0.2, 0.4, 0.6 and 0.9 the median is (0.4 + 0.6) / 2 = 0.5; with an odd count it
            // is the middle value.
            const double mediana = n % 2 == 1 ? r2[n / 2] : (r2[n / 2 - 1] + r2[n / 2]) / 2;
            texto += ", R² worst " + Real(r2.front()) + ", median " + Real(mediana) + ", best " + Real(r2.back());
        }
        texto += '\n';
        if (mejor != nullptr) {
            // Seventeen significant digits are enough to read the very same double back.
            texto += "  best: seed " + std::to_string(mejor->Semilla) + ", " + std::to_string(mejor->Ciclos) +
                     " cycles, error " + Real(*mejor->Error, "%.17g");
            if (mejor->R2)
                texto += ", R² " + Real(*mejor->R2, "%.6f");
            texto += "\n  " + mejor->Ecuacion + '\n';
        } else {
            texto += "  no search found an equation\n";
        }
        if (const auto sitio = duraciones.find(archivo); sitio != duraciones.end() && !sitio->second.empty()) {
            // A copy, since the caller's durations are const and must keep their order.
            std::vector<double> segundos = sitio->second;
            std::sort(segundos.begin(), segundos.end());
            const size_t n = segundos.size();
            const double mediana = n % 2 == 1 ? segundos[n / 2] : (segundos[n / 2 - 1] + segundos[n / 2]) / 2;
            texto += "  seconds per search";
            // Rows may come from earlier runs, but only searches timed now have seconds: 10 rows
            // and 4 times give "(the 4 run now)".
            if (static_cast<int64_t>(n) != busquedas)
                texto += " (the " + std::to_string(n) + " run now)";
            texto += ": median " + Real(mediana, "%.1f") + ", longest " + Real(segundos.back(), "%.1f") + '\n';
        }
    }
    return texto;
}

std::string ListaDeFallos(const std::vector<std::string>& fallos)
{
    if (fallos.empty())
        return {};
    std::string lista = "failed (" + std::to_string(fallos.size()) + "):\n";
    for (const std::string& fallo : fallos)
        lista += "  " + fallo + '\n';
    return lista;
}
