#include "Progreso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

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

size_t AnchoDeTerminal()
{
    winsize medidas = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &medidas) == 0 && medidas.ws_col > 0)
        return medidas.ws_col;
    return 80;
}

// Characters as the terminal draws them: UTF-8 continuation bytes take no room.
size_t Columnas(const std::string& texto)
{
    return static_cast<size_t>(std::count_if(texto.begin(), texto.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Corta(std::string texto, size_t ancho)
{
    // One whole character at a time: its continuation bytes, then its first.
    while (Columnas(texto) > ancho && !texto.empty()) {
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
    const auto total = static_cast<int64_t>(std::llround(std::max(0.0, segundos)));
    char texto[40];
    std::snprintf(texto, sizeof texto, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                  static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
    return texto;
}

TProgreso::TProgreso(int64_t total, std::vector<std::string> archivos)
    : terminal_(isatty(STDERR_FILENO) == 1), total_(total), archivos_(std::move(archivos)),
      inicio_(std::chrono::steady_clock::now())
{
}

void TProgreso::Anota(const TFila& fila)
{
    ++hechas_;
    if (!fila.R2)
        return;
    const auto [sitio, nuevo] = mejores_.try_emplace(fila.Archivo, *fila.R2);
    if (!nuevo)
        sitio->second = std::max(sitio->second, *fila.R2);
}

std::string TProgreso::Linea(double segundos, size_t ancho) const
{
    std::string linea = std::to_string(hechas_) + "/" + std::to_string(total_) + " searches, " +
                        (detalle_.empty() ? "" : detalle_ + ", ") + Duracion(segundos) + " elapsed, ";
    if (trabajoTotal_ > 0 && trabajoHecho_ > 0 && hechas_ < total_)
        linea += "about " + Duracion(segundos / trabajoHecho_ * std::max(0.0, trabajoTotal_ - trabajoHecho_)) +
                 " left";
    else if (hechas_ > 0 && hechas_ < total_)
        linea += "about " + Duracion(segundos / static_cast<double>(hechas_) * static_cast<double>(total_ - hechas_)) +
                 " left";
    else if (hechas_ == 0)
        linea += "time left not known yet";
    else
        linea += "done";
    for (const std::string& archivo : archivos_) {
        const auto mejor = mejores_.find(archivo);
        if (mejor != mejores_.end())
            linea += " | " + NombreCorto(archivo) + " R² " + Real(mejor->second);
    }
    return Corta(linea, ancho);
}

void TProgreso::Muestra()
{
    if (!terminal_)
        return;
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
    // The last column is left free: writing there makes some terminals wrap.
    std::fprintf(stderr, "\r\033[K%s", Linea(segundos, AnchoDeTerminal() - 1).c_str());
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

std::string Resumen(const std::vector<std::string>& archivos, const std::vector<TFila>& filas)
{
    std::string texto;
    for (const std::string& archivo : archivos) {
        const TFila* mejor = nullptr;
        std::vector<double> r2;
        int64_t busquedas = 0;
        for (const TFila& fila : filas) {
            if (fila.Archivo != archivo)
                continue;
            ++busquedas;
            if (fila.R2)
                r2.push_back(*fila.R2);
            if (fila.Error && (mejor == nullptr || !mejor->Error || *fila.Error < *mejor->Error ||
                               (*fila.Error == *mejor->Error && fila.Semilla < mejor->Semilla)))
                mejor = &fila;
        }
        if (busquedas == 0)
            continue;
        texto += archivo + ": " + std::to_string(busquedas) + (busquedas == 1 ? " search" : " searches");
        if (!r2.empty()) {
            std::sort(r2.begin(), r2.end());
            const size_t n = r2.size();
            const double mediana = n % 2 == 1 ? r2[n / 2] : (r2[n / 2 - 1] + r2[n / 2]) / 2;
            texto += ", R² worst " + Real(r2.front()) + ", median " + Real(mediana) + ", best " + Real(r2.back());
        }
        texto += '\n';
        if (mejor != nullptr) {
            texto += "  best: seed " + std::to_string(mejor->Semilla) + ", " + std::to_string(mejor->Ciclos) +
                     " cycles, error " + Real(*mejor->Error, "%.17g");
            if (mejor->R2)
                texto += ", R² " + Real(*mejor->R2, "%.6f");
            texto += "\n  " + mejor->Ecuacion + '\n';
        } else {
            texto += "  no search found an equation\n";
        }
    }
    return texto;
}
