#pragma once

#include "Evaluador.h"
#include "MemoriaGrande.h"

#include <cstdint>
#include <memory>

// Results of kernel tasks already computed over the current data series,
// keyed by the task itself: the pieces computed, in order, with their
// operators, functions and operands (slot references renumbered among the
// pieces computed, constants bit for bit), and whether the errors are summed.
// Two tasks with the same key compute the same columns, so they give the same
// sum and the same faults. A hit is decided by comparing the whole key, never
// by its hash alone.
//
// It switches itself off where it does not pay: over each window of lookups
// it weighs the work its hits saved against what its lookups cost, and after
// a losing window it rests for several windows before it looks again. Every
// decision follows from the tasks and the series alone, never from timing,
// so a search meets the same hits whatever the number of threads.
//
// One thread only: the search's own.
class TMemoriaTareas {
public:
    enum class TModo : uint8_t { Automatico, Siempre, Nunca };

    struct TResultado {
        bool Falla;
        double Suma;  // when the task sums and does not fault
        // Pieces x points that computing it took: what a hit on it spares.
        // Far fewer than the task's pieces x points where the bounds of the
        // series prove most of them fault-free, or a fault ends it early.
        uint32_t Trabajo = 0;
    };

    TMemoriaTareas();

    void FijaModo(TModo Modo);
    // Forgets every result: for a new data series.
    void Olvida();

    // Whether tasks are being looked up and kept now.
    bool Activa() const { return activa_; }
    // Where the result of a task that was not found is to be kept, once
    // computed: the entry that its key took, under a number of its own.
    struct TReserva {
        int32_t Entrada = -1;
        uint64_t Numero = 0;
    };

    // The result of a task with the same key, if one is kept; otherwise the
    // key takes an entry, reserved for its result (an active memory only).
    // Counts the lookup for the switch.
    bool Busca(const evaluador::TTarea& Tarea, TResultado& Resultado, TReserva& Reserva);
    // Keeps a result in the entry reserved for it, unless another key has
    // taken that entry since.
    void Guarda(const TReserva& Reserva, const TResultado& Resultado);

    uint64_t Consultas() const { return consultas_; }
    uint64_t Aciertos() const { return aciertos_; }

    // Keys longer than this many words are not kept: such tasks are long and
    // rarely repeat. 11 makes an entry two cache lines (2 MB in all); with
    // 27 (4 MB), the same hits on a search that settles, which ran 3% slower.
    static constexpr int32_t MAXPALABRAS = 11;
    // Lookups per window of the switch, and windows of jobs it rests after
    // one that did not pay: DESCANSO after the first, twice as many (and one)
    // after each next one in a row, up to MAXDESCANSO.
    static constexpr int32_t VENTANA = 1024;
    static constexpr int32_t DESCANSO = 15;
    static constexpr int32_t MAXDESCANSO = 63;

private:
    struct TClave {
        uint64_t Palabra[MAXPALABRAS];
        int32_t Palabras;
        uint64_t Firma;
    };
    struct alignas(64) TEntrada {
        uint64_t Firma;
        int32_t Palabras;
        // Holds a key only when it is the memory's generation; the zeroed
        // table is all of generation 0, before the first.
        uint32_t Generacion;
        uint64_t Reserva;  // 0: its result is in
        bool Falla;
        uint32_t Trabajo;
        double Suma;
        uint64_t Palabra[MAXPALABRAS];
    };
    static_assert(sizeof(TEntrada) == 128);

    static bool ArmaClave(const evaluador::TTarea& Tarea, TClave& Clave);
    static int32_t IndiceDe(uint64_t Firma);
    void CuentaConsulta(bool Acierto, uint64_t Ahorro, int32_t Palabras);
    void CierraVentana();

    std::unique_ptr<TEntrada[], plataforma::TLiberaGrande> entradas_;
    // Forgetting moves it on, instead of emptying 2 MB of entries on every
    // load of a series.
    uint32_t generacion_ = 1;
    TModo modo_ = TModo::Automatico;
    bool activa_ = true;
    // The switch: lookups and hits in the window, work saved and spent
    // there (in pieces x points), the windows of the last rest (0 after a
    // window that paid), and the jobs gone by in this one.
    int32_t enVentana_ = 0;
    uint64_t ahorro_ = 0;
    uint64_t gasto_ = 0;
    int32_t descanso_ = 0;
    int32_t ocioso_ = 0;
    uint64_t reservas_ = 0;
    uint64_t consultas_ = 0;
    uint64_t aciertos_ = 0;
};
