#pragma once

#include "Busqueda.h"
#include "Estimacion.h"
#include "Fila.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The line that shows a run's progress on a terminal, redrawn in place, in
// 80 columns at most: searches done of all, elapsed time and time left (from
// the work done and to do), and each file's searches done and best R² so
// far; where that does not fit, how many files are done and the worst and
// best of their R². Where standard error is not a terminal it shows nothing.
class TProgreso {
public:
    // `cpus`: --jobs. The files are those of the run, in its order.
    TProgreso(const std::vector<TEncargo>& encargos, std::vector<std::string> archivos, int32_t cpus);
    // Search `numero` of `encargos` starts, or ends with its row (none where it failed).
    void Empieza(size_t numero, int32_t hilos);
    void Termina(size_t numero, const TFila* fila);
    // The same at `segundos` from the start.
    void Empieza(size_t numero, int32_t hilos, double segundos);
    void Termina(size_t numero, const TFila* fila, double segundos);
    // What the line says after the count, such as a race's rung.
    void Detalle(std::string texto) { detalle_ = std::move(texto); }
    // The work done of all, where searches differ in size (a race's cycles):
    // the time left comes from it instead of from the searches done.
    void Trabajo(double hecho, double total)
    {
        trabajoHecho_ = hecho;
        trabajoTotal_ = total;
    }
    void Muestra();
    // Clears the line, so that what follows starts at the left margin.
    void Borra();
    // The line as it would be drawn after `segundos`, in `ancho` columns.
    std::string Linea(double segundos, size_t ancho) const;
    // The wall seconds of each search that ended, by file.
    const std::map<std::string, std::vector<double>>& Duraciones() const { return estimacion_.Duraciones(); }

private:
    struct TDeArchivo {
        int64_t Total = 0;
        int64_t Hechas = 0;
        std::optional<double> MejorR2;
    };
    double Segundos() const;
    bool terminal_;
    int64_t total_;
    int64_t hechas_ = 0;
    std::vector<std::string> archivos_;
    std::vector<std::string> deEncargo_;
    std::map<std::string, TDeArchivo> porArchivo_;
    TEstimacion estimacion_;
    std::chrono::steady_clock::time_point inicio_;
    double detenidoAlEmpezar_;
    bool mostrada_ = false;
    std::string detalle_;
    double trabajoHecho_ = 0;
    double trabajoTotal_ = 0;
};

// Time as h:mm:ss.
std::string Duracion(double segundos);

// What a run ends with: for each file, how many searches it has, the best
// row (the lowest error; on a tie, the lowest seed) and R² across seeds; and
// where `duraciones` has the file, the wall seconds of this run's searches
// (median and longest), to size a cluster's time limits with.
std::string Resumen(const std::vector<std::string>& archivos, const std::vector<TFila>& filas,
                    const std::map<std::string, std::vector<double>>& duraciones = {});
// The summary's last lines: every file and search that failed, with its
// message; nothing where none did.
std::string ListaDeFallos(const std::vector<std::string>& fallos);
