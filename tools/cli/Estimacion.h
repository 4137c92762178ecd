#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The time a run has left, from the work done and the work to do rather than
// from the count of searches: searches of different files, budgets and
// thread counts take very different times. Each file's cost of a cycle is
// measured on its searches that ended (wall seconds times threads, per
// cycle); the work left is the cycles to run of every search not ended, at
// that cost, shared among the run's CPUs, and never less than what the
// longest search left still needs.
class TEstimacion {
public:
    // `cpus`: --jobs, the threads that may run at once.
    explicit TEstimacion(int32_t cpus);

    // A search to run: its file and budget (cycles, seconds or both).
    void Prevee(size_t numero, const std::string& archivo, std::optional<int64_t> ciclos,
                std::optional<double> segundos);
    void Empieza(size_t numero, int32_t hilos, double ahora);
    // `ciclos`: those it ran, where it gave a row.
    void Termina(size_t numero, std::optional<int64_t> ciclos, double ahora);

    // Seconds left, where there is enough to tell.
    std::optional<double> Restante(double ahora) const;
    // The wall seconds of each search that ended, by file.
    const std::map<std::string, std::vector<double>>& Duraciones() const { return duraciones_; }

private:
    struct TBusqueda {
        std::string Archivo;
        std::optional<int64_t> Ciclos;
        std::optional<double> Segundos;
        int32_t Hilos = 1;
        std::optional<double> Inicio;
        bool Terminada = false;
    };
    struct TCoste {
        double SegundosDeHilo = 0;
        double Ciclos = 0;
    };
    // Thread-seconds per cycle of the file's searches, or of all the files'
    // where this one has none ended yet.
    std::optional<double> CosteDeCiclo(const std::string& archivo) const;

    int32_t cpus_;
    int32_t ultimosHilos_ = 1;
    std::map<size_t, TBusqueda> busquedas_;
    std::map<std::string, TCoste> costes_;
    std::map<std::string, std::vector<double>> duraciones_;
};
