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
    // Cycles run with each count (index: the count), and the nanoseconds
    // they took, up to the last Mira.
    const std::vector<int64_t>& CiclosCon() const { return ciclosCon_; }
    const std::vector<int64_t>& NanosCon() const { return nanosCon_; }
    // Changes of count made.
    int64_t Cambios() const { return cambios_; }
    // The mean relative change of rate between two windows in a row at one
    // count, recent ones weighing most.
    double Ruido() const { return ruido_; }

    // The next count up and down the ladder that it tries.
    static int32_t Mas(int32_t Hilos, int32_t Maximo);
    static int32_t Menos(int32_t Hilos);

    // After a change, the time let pass before measuring (helpers waking,
    // caches filling), and the shortest window measured, in nanoseconds and
    // in cycles.
    static constexpr int64_t Asiento = 3'000'000;
    static constexpr int64_t Ventana = 20'000'000;
    static constexpr int64_t CiclosPorVentana = 256;
    // A count up is kept when it runs this much faster than the count kept
    // did in the windows on both sides of it; a count down when it runs at
    // least this share of it.
    // Where the rate is noisy (other programs taking the CPUs by turns), a
    // count up must also gain the noise of one window: the mean change of
    // rate between two windows in a row at one count (Ruido).
    static constexpr double GananciaParaSubir = 1.04;
    static constexpr double ParteParaBajar = 0.98;
    // Windows at a kept count before it tries again: from the first figure,
    // doubling after every try that changed nothing, up to the last; none
    // when the rate moves by more than CambioDeRitmo two windows in a row.
    static constexpr int32_t EsperaMinima = 4;
    static constexpr int32_t EsperaMaxima = 64;
    // (or twice the noise, if more).
    static constexpr double CambioDeRitmo = 0.2;
    // A count tried is given up before its window ends, after a quarter of
    // it, when it runs below this share of the count it is tried against:
    // where helpers are held back by other programs, a whole window at too
    // many threads costs the search more than all its other tries.
    static constexpr double ParteParaDejarAntes = 0.75;

private:
    // Measuring the count kept; a count tried, for one window; the count
    // kept again, for one window, so that a try is judged against the
    // windows on both sides of it: the rate of a search drifts as its
    // population changes, most at the start.
    enum class TFase { Base, Prueba, Vuelta };

    void Decide(double Ritmo);
    void EmpiezaPrueba(bool Arriba, bool Largo = false);
    void MidePrueba();
    void Acepta();
    void Fracasa();
    void Queda(bool Moviendose);

    const int32_t maximo_;
    int32_t actual_;
    std::vector<int64_t> ciclosCon_;
    std::vector<int64_t> nanosCon_;
    int64_t cambios_ = 0;
    // Where the count last changed, and where the window being measured began
    // (-1: still settling).
    int64_t ciclosCambio_ = 0;
    int64_t nanosCambio_ = -1;
    int64_t ciclosVentana_ = -1;
    int64_t nanosVentana_ = 0;
    // The last cycles and time counted in CiclosCon and NanosCon.
    int64_t ciclosContados_ = 0;
    int64_t nanosContados_ = 0;

    TFase fase_ = TFase::Base;
    // The count kept and its last rate; the count tried, which way, and the
    // rates of the window before it and of its own.
    int32_t base_;
    double ritmoBase_ = 0;
    int32_t candidato_ = 0;
    bool arriba_ = false;
    // Whether the try is being measured a second time, the windows on both
    // sides of the first having differed too much to judge it.
    bool repetida_ = false;
    double ritmoAntes_ = 0;
    double ritmoProbado_ = 0;
    // The rate when the count kept was last decided on: a move away from it
    // brings the next try sooner.
    double ritmoDecision_ = 0;
    // Which way the try that changed the count kept went (+1, -1), so that
    // the next goes on that way; 0 when none did.
    int32_t sigue_ = 0;
    // The rate fell with no change of count: the next try goes down first.
    bool bajarPrimero_ = false;
    // Windows in a row whose rate moved that way.
    int32_t fuera_ = 0;
    // Whether the last try up from the count kept skipped a step.
    bool largo_ = true;
    int32_t ventanas_ = 0;
    // The first try comes after two windows: the noise is known by then.
    int32_t espera_ = 2;
    // The noise (Ruido), and the last window's rate, when the count did not
    // change after it (otherwise 0).
    double ruido_ = 0;
    int64_t muestrasDeRuido_ = 0;
    double ritmoUltimo_ = 0;
};
