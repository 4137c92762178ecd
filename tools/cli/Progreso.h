#pragma once

#include "Fila.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The line that shows a run's progress on a terminal, redrawn in place:
// searches done of all, the best R² so far per file, elapsed and remaining
// time. Where standard error is not a terminal it shows nothing.
class TProgreso {
public:
    TProgreso(int64_t total, std::vector<std::string> archivos);
    void Anota(const TFila& fila);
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
    // The line as it would be drawn after `segundos`, cut to `ancho`.
    std::string Linea(double segundos, size_t ancho) const;

private:
    bool terminal_;
    int64_t total_;
    int64_t hechas_ = 0;
    std::vector<std::string> archivos_;
    std::map<std::string, double> mejores_;
    std::chrono::steady_clock::time_point inicio_;
    bool mostrada_ = false;
    std::string detalle_;
    double trabajoHecho_ = 0;
    double trabajoTotal_ = 0;
};

// Time as h:mm:ss.
std::string Duracion(double segundos);

// What a run ends with: for each file, how many searches it has, the best
// row (the lowest error; on a tie, the lowest seed) and R² across seeds.
std::string Resumen(const std::vector<std::string>& archivos, const std::vector<TFila>& filas);
