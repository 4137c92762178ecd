#pragma once

#include "ColaTrabajos.h"
#include "Evaluador.h"

#include <atomic>
#include <cfenv>
#include <cstdint>
#include <memory>
#include <thread>

// What the next evaluation of an individual will give, when it is worked out
// ahead. While Estado is Pendiente a job owns the individual: it reads its
// pieces and will write Ajuste and then Estado, so nothing else may write
// either, nor the individual.
struct TAnticipado {
    enum : uint8_t { Ninguno, Suma, Falla, Pendiente };
    std::atomic<uint8_t> Estado{Ninguno};
    double Ajuste = 0;

    // Ajuste is published by the release of Estado.
    void Fija(uint8_t estado, double ajuste)
    {
        Ajuste = ajuste;
        Estado.store(estado, std::memory_order_release);
    }
    bool EsPendiente() const { return Estado.load(std::memory_order_acquire) == Pendiente; }
};

// One evaluation worked out ahead: a kernel call and where its result goes.
// Everything it reads is captured or owned: the task points to the
// individual's pieces and to the data series, which nobody writes while the
// job is pending, and the winner's error is a copy.
struct TTrabajo {
    evaluador::TNucleo Nucleo;
    // Its scratch and work counter are those of the thread that runs it.
    evaluador::TTarea Tarea;
    // The error when the last piece is left out: the winner's.
    double AjusteGanador;
    TAnticipado* Destino;
};

// Runs a job with the calling thread's scratch and counter and publishes its
// result in the job's destination.
void Ejecuta(const TTrabajo& Trabajo, evaluador::TColumnas& Columnas, uint64_t& Contador);

// Helper threads that run jobs handed over by one thread, the owner, in the
// order given; any thread computes a job to the same bits. The owner may run
// queued jobs itself (HazUno, Espera). Idle helpers spin a little, then
// sleep until the next job. Once built, handing over a job takes no lock and
// allocates nothing.
class TAyudantes {
public:
    // Cuantos >= 1 threads, with a queue of Capacidad (a power of two) jobs.
    // Raises std::system_error, with no thread left behind, when the system
    // refuses a thread.
    TAyudantes(int32_t Cuantos, size_t Capacidad);
    // Ends and joins every helper; jobs still queued are dropped, the one in
    // progress in each helper is finished first.
    ~TAyudantes();
    TAyudantes(const TAyudantes&) = delete;
    TAyudantes& operator=(const TAyudantes&) = delete;

    int32_t Cuantos() const { return cuantos_; }

    // Owner only. False when the queue is full: the owner then runs the job itself.
    bool Encarga(const TTrabajo& Trabajo);
    // Runs the oldest queued job in the calling thread; false when none is queued.
    bool HazUno(evaluador::TColumnas& Columnas, uint64_t& Contador);
    // Jobs handed over and not yet finished. Owner only; a false result
    // makes every job's result visible to the caller.
    bool HayPendientes() const;
    // Pieces times points computed by the helpers so far.
    uint64_t PiezasPorPunto() const;

    // Until Listo() holds: runs queued jobs in the calling thread, or waits
    // for the helpers, which are busy with the rest. False as soon as Corta()
    // holds instead. The wait is for a job in progress, microseconds, so it
    // spins and yields rather than sleeping.
    template <class FListo, class FCorta>
    bool Espera(FListo Listo, FCorta Corta, evaluador::TColumnas& Columnas, uint64_t& Contador)
    {
        for (int vuelta = 0; !Listo(); ++vuelta) {
            if (Corta())
                return false;
            if (HazUno(Columnas, Contador)) {
                vuelta = 0;
                continue;
            }
            if (vuelta < GirosAntesDeCeder)
                Pausa();
            else
                std::this_thread::yield();
        }
        return true;
    }

private:
    struct alignas(64) TAyudante {
        std::thread Hilo;
        // Written by this helper only; read by the owner.
        std::atomic<uint64_t> Contador{0};
        std::atomic<uint64_t> Hechos{0};
        evaluador::TColumnas Columnas;
    };

    static constexpr int GirosAntesDeCeder = 256;
    static void Pausa();

    void Trabaja(TAyudante& Yo);
    bool EsperaTrabajo();
    void Termina();

    const int32_t cuantos_;
    // Helpers compute with the owner's rounding and exception settings, so
    // that a job gives the same bits wherever it runs.
    std::fenv_t entorno_;
    TColaTrabajos<TTrabajo> cola_;
    std::unique_ptr<TAyudante[]> ayudantes_;
    int32_t arrancados_ = 0;
    // Owner's own counts of jobs handed over and of those it ran from the queue.
    uint64_t encargados_ = 0;
    uint64_t hechosPorElDueno_ = 0;

    // Helpers that sleep, and the number they sleep on: a job handed over
    // while one sleeps moves it on and wakes one.
    alignas(64) std::atomic<int32_t> dormidos_{0};
    alignas(64) std::atomic<uint32_t> aviso_{0};
    std::atomic<bool> fin_{false};
};
