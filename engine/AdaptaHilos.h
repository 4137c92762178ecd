#pragma once

#include <cstdint>
#include <vector>

// How many threads a search uses, chosen from what each count gives on this
// machine at this moment: the cycles per second measured over short
// windows. It climbs while more threads run more cycles per second, comes
// down while fewer run as many, and tries again from time to time, sooner
// when the rate moves (other programs taking or leaving the CPUs). It only
// says how many threads compute; every count gives the same search.
//
// Pure arithmetic over the figures it is given, so that a test can drive it
// with a clock and rates of its own.
class TAdaptaHilos {
public:
    // Counts from 1 to Maximo (at least 1), starting from Inicial.
    TAdaptaHilos(int32_t Maximo, int32_t Inicial);

    // Between two cycles: the cycles run so far and a steady clock in
    // nanoseconds. Gives the count for the cycles from here on.
    int32_t Mira(int64_t Ciclos, int64_t Nanos);

    int32_t Actual() const { return actual_; }
    int32_t Maximo() const { return maximo_; }
    // Cycles run with each count (index: the count), up to the last Mira.
    const std::vector<int64_t>& CiclosCon() const { return ciclosCon_; }
    // Changes of count made.
    int64_t Cambios() const { return cambios_; }

    // The next count up and down the ladder that it tries.
    static int32_t Mas(int32_t Hilos, int32_t Maximo);
    static int32_t Menos(int32_t Hilos);

    // After a change, the time let pass before measuring (helpers waking,
    // caches filling), and the shortest window measured, in nanoseconds and
    // in cycles.
    static constexpr int64_t Asiento = 3'000'000;
    static constexpr int64_t Ventana = 20'000'000;
    static constexpr int64_t CiclosPorVentana = 256;
    // A count up is kept when it runs this much faster; a count down when it
    // runs at least this share of the count it came down from.
    static constexpr double GananciaParaSubir = 1.04;
    static constexpr double ParteParaBajar = 0.97;
    // Windows at a kept count before it tries again: from the first figure,
    // doubling after every try that changed nothing, up to the last; back to
    // the first when the rate moves by more than CambioDeRitmo.
    static constexpr int32_t EsperaMinima = 4;
    static constexpr int32_t EsperaMaxima = 64;
    static constexpr double CambioDeRitmo = 0.2;

private:
    enum class TFase { Base, Subiendo, Bajando };

    void Cambia(int32_t Hilos, int64_t Ciclos, int64_t Nanos);
    void Decide(double Ritmo);
    void Prueba(TFase Fase, int32_t Hilos);
    void Queda(bool Moviendose);

    const int32_t maximo_;
    int32_t actual_;
    std::vector<int64_t> ciclosCon_;
    int64_t cambios_ = 0;
    // Where the count last changed, and where the window being measured began
    // (-1: still settling).
    int64_t ciclosCambio_ = 0;
    int64_t nanosCambio_ = -1;
    int64_t ciclosVentana_ = -1;
    int64_t nanosVentana_ = 0;
    // The last cycles counted in CiclosCon.
    int64_t ciclosContados_ = 0;

    TFase fase_ = TFase::Base;
    // The count kept, its rate, and, while coming down, the rate of the
    // count the descent began from.
    int32_t base_;
    double ritmoBase_ = 0;
    double ritmoReferencia_ = 0;
    double ritmoDecision_ = 0;
    // Whether the count kept was reached by going up: no point going down
    // from it at once.
    bool subio_ = false;
    // Whether this try has changed the count kept.
    bool movido_ = false;
    int32_t ventanas_ = 0;
    int32_t espera_ = 0;
};
