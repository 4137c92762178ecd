#pragma once

#include "ColaTrabajos.h"
#include "Evaluador.h"
#include "MemoriaTareas.h"

#include <atomic>
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

// What a job computes: a kernel call, and the error to give when the sum is
// left out. Everything it reads is captured or owned: the task points to the
// individual's pieces and to the data series, which nobody writes while the
// job is pending, and the winner's error is a copy.
struct TTrabajo {
    double AjusteGanador;
    // Whether its running time is to be measured (Tics.h).
    bool Medido = false;
    // Whether its work counts only where its result is collected (with the
    // result, as its ticks do), not in the counter of the thread that runs
    // it: work done ahead that nobody uses is never counted.
    bool CuentaAlCobrar = false;
    // Its scratch is that of the thread that runs it; its own work counter,
    // if any, is left aside (see CuentaAlCobrar).
    evaluador::TTarea Tarea;
    evaluador::TNucleo Nucleo;
    // Run first, with Contexto, by whichever thread runs the job: what must
    // be made before the kernel can run (a program to draw). It may complete
    // the task.
    void (*Antes)(void* Contexto) = nullptr;
    void* Contexto = nullptr;
};

// What the next evaluation of an individual will give, when it is worked out
// ahead, and the job that works it out while it is pending. A pending job is
// run by the one thread that claims it: a helper that takes it from the
// queue, or the owner, when it needs the result before any helper began.
// While it is pending the job owns the individual: it reads its pieces and
// will write Ajuste and then the state, so nothing else may write either,
// nor the individual.
// A helper that claims a job which writes nothing but its result first
// copies what it reads that the owner writes later (the job, the
// individual's pieces), then runs it on its copy (EnCopia). From then on the
// owner, should the helper be held back (other programs on its CPU), may run
// the job itself (TAyudantes::Releva): whichever of the two first moves
// EnCopia to EnCurso publishes, and the other's result is dropped. Both give
// the same bits.
struct alignas(64) TAnticipado {
    enum : uint8_t { Ninguno, Suma, Falla, Pendiente, EnCurso, EnCopia };

    uint8_t Estado() const { return static_cast<uint8_t>(Sello.load(std::memory_order_acquire)); }
    bool EsPendiente() const { return EsPendiente(Estado()); }
    static bool EsPendiente(uint8_t e) { return e == Pendiente || e == EnCurso || e == EnCopia; }
    // Ajuste, the ticks and the work are published by the release of the state.
    void Fija(uint8_t estado, double ajuste, uint64_t tics = 0, uint32_t piezasPorPunto = 0)
    {
        Ajuste = ajuste;
        TicsDeEjecucion = tics;
        PiezasPorPuntoHechas = piezasPorPunto;
        Sello.store(estado, std::memory_order_release);
    }
    // The owner, once Trabajo is filled: pending, under a ticket of its own.
    void Encarga(uint64_t boleto) { Sello.store(boleto << 8 | Pendiente, std::memory_order_release); }
    // Reclama with the job's own ticket: true when it was pending and no
    // other thread had it.
    bool ReclamaSiPendiente()
    {
        const uint64_t sello = Sello.load(std::memory_order_acquire);
        return (sello & 0xFF) == Pendiente && Reclama(sello >> 8);
    }
    // True for the one thread that gets to run the job of this ticket; false
    // once another has it, and for a ticket that is no longer the job's.
    bool Reclama(uint64_t boleto)
    {
        uint64_t pendiente = boleto << 8 | Pendiente;
        return Sello.compare_exchange_strong(pendiente, boleto << 8 | EnCurso, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }
    // The owner, before Encarga: the job to run. What changes from one job
    // to the next (the individual, its pieces, the winner's error) shares a
    // cache line with the result; the rest, the same for every job of a
    // search, is written only when it differs, so that its lines stay in
    // the cache of the helper that reads them.
    void FijaTrabajo(const TTrabajo& Nuevo);
    // Runs the job claimed, with the calling thread's scratch and work
    // counter (unless it counts when collected), and publishes its result
    // with the ticks and the work it took.
    void Ejecuta(evaluador::TColumnas& Columnas, uint64_t& Contador) { Ejecuta(Trabajo, Columnas, Contador); }
    // The same for a job that the owner runs as soon as it is made, never
    // stored here; its hook, if any, must not write the stored one.
    void Ejecuta(const TTrabajo& Orden, evaluador::TColumnas& Columnas, uint64_t& Contador);
    // A helper, for the job it claimed: on a copy (EnCopia) where the job
    // writes nothing but its result, as Ejecuta otherwise. Its result and
    // work count only where it publishes first. Programa: the helper's own.
    void EjecutaEnAyudante(TIndividuo& Programa, evaluador::TColumnas& Columnas, uint64_t& Contador);
    // Whether a job may run on a copy: it draws nothing first and writes no
    // squared errors of its own, so that two threads may run it at once.
    static bool Copiable(const TTrabajo& Orden) { return Orden.Antes == nullptr && Orden.Tarea.Cuadrados == nullptr; }

    // The state in the low byte; above it, while pending, the job's ticket.
    std::atomic<uint64_t> Sello{Ninguno};
    double Ajuste = 0;
    // The ticks that the job behind the result took when it was measured,
    // otherwise 0: whoever collects the result counts them, so that work
    // nobody uses is never counted.
    uint64_t TicsDeEjecucion = 0;
    // Pieces x points that the job computed, published with its result.
    uint32_t PiezasPorPuntoHechas = 0;
    TTrabajo Trabajo{};
};

// The result and what changes from one job to the next share one cache line.
static_assert(offsetof(TAnticipado, Trabajo.Tarea.Sumar) < 64);

// Helper threads that run the jobs handed over by one thread, the owner, in
// the order given, but for those that the owner claims first; any thread
// computes a job to the same bits. Idle helpers watch the queue for about as
// long as waking one costs, then sleep until the next job. Only the first
// Activos() helpers take jobs; the others sleep until they are let work
// again, so that the owner can change how many work without starting or
// ending threads. Once built, handing over a job takes no lock and allocates
// nothing.
class TAyudantes {
public:
    // Cuantos >= 1 threads, with a queue of Capacidad (a power of two) jobs,
    // and one of as many urgent ones.
    // Raises std::system_error, with no thread left behind, when the system
    // refuses a thread.
    TAyudantes(int32_t Cuantos, size_t Capacidad);
    // Ends and joins every helper, each once the queue is empty.
    ~TAyudantes();
    TAyudantes(const TAyudantes&) = delete;
    TAyudantes& operator=(const TAyudantes&) = delete;

    int32_t Cuantos() const { return cuantos_; }

    // Owner only: how many of the helpers take jobs from now on, 0 to
    // Cuantos(); the ordinary queue then takes Capacidad * Activos / Cuantos
    // jobs. A helper let go ends the job it runs, then sleeps; jobs already
    // queued are left to those that work, or to the owner.
    void FijaActivos(int32_t Activos);
    int32_t Activos() const { return activos_.load(std::memory_order_relaxed); }
    // Helpers asleep now: idle ones that stopped watching the queue, and
    // those let go (FijaActivos). Any thread.
    int32_t Dormidos() const;
    // Times a helper has woken from sleep, all helpers together: it stays
    // the same while they have nothing to do. Any thread.
    uint64_t Despertares() const;

    // The rest, owner only.

    // Makes Destino pending with Trabajo, under a new ticket, and queues it.
    // False when the queue is full, Destino untouched: the owner then runs
    // the job itself.
    // Urgent jobs, which the owner is about to wait for, go into a queue of
    // their own, which helpers empty first.
    bool Encarga(TAnticipado& Destino, const TTrabajo& Trabajo, bool Urgente = false);
    // Takes back the job of Destino, unrun, if no helper has begun it; its
    // state is then Ninguno.
    bool Descarta(TAnticipado& Destino);
    // Runs here, now, the job of Destino if no helper has begun it.
    bool Adelanta(TAnticipado& Destino, evaluador::TColumnas& Columnas, uint64_t& Contador);
    // Runs here, now, the job of Destino that a helper runs on its copy
    // (EnCopia), unless that helper publishes first: true when this run's
    // result is the one published. The helper's run still counts as its
    // own (HayPendientes holds until it ends); its result is dropped.
    bool Releva(TAnticipado& Destino, evaluador::TColumnas& Columnas, uint64_t& Contador);
    // Jobs run here by Releva so far.
    uint64_t Relevados() const { return relevados_; }
    // Runs the oldest queued job here, urgent ones first; false when none is
    // queued.
    bool HazUno(evaluador::TColumnas& Columnas, uint64_t& Contador, bool SoloUrgentes = false);
    // Jobs handed over and not yet finished. False makes every job's result
    // visible to the caller.
    bool HayPendientes() const;
    // Fetches what the next hand-over to the ordinary queue writes first.
    void PrecargaEncargo() const { cola_.PrecargaEntrada(); }
    // A hint that helpers have time to spare: no ordinary job waits.
    bool SinCola() const { return cola_.Vacia(); }
    // A pause in a spin loop, which tells the CPU that it spins.
    static void Pausa();
    // Pieces times points computed by the helpers so far.
    uint64_t PiezasPorPunto() const;

    // Until Listo() holds: runs queued jobs here, or waits for the helpers,
    // which are busy with the rest. False as soon as Corta() holds instead.
    // What is awaited is a job in progress, microseconds: the wait spins and
    // yields rather than sleeping.
    // Which queued jobs the wait may run meanwhile (TEnLaEspera).
    enum class TEnLaEspera : uint8_t {
        Todos,
        // None of the ordinary queue, which could keep it long after the
        // awaited one is done.
        SoloUrgentes,
        // None: where what is awaited is all that is needed next, and
        // helpers take the other jobs at once.
        Ninguno
    };
    template <class FListo, class FCorta>
    bool Espera(FListo Listo, FCorta Corta, evaluador::TColumnas& Columnas, uint64_t& Contador,
                TEnLaEspera Corre = TEnLaEspera::Todos)
    {
        for (int vuelta = 0; !Listo(); ++vuelta) {
            if (Corta())
                return false;
            if (Corre != TEnLaEspera::Ninguno && HazUno(Columnas, Contador, Corre == TEnLaEspera::SoloUrgentes)) {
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
    struct TEncargo {
        TAnticipado* Destino;
        uint64_t Boleto;
    };
    struct alignas(64) TAyudante {
        std::thread Hilo;
        int32_t Numero = 0;
        // Written by this helper only; read by the owner.
        std::atomic<uint64_t> Contador{0};
        std::atomic<uint64_t> Hechos{0};
        std::atomic<uint64_t> Despertares{0};
        // How long it watches the queue before it sleeps, in nanoseconds:
        // what its last wake-ups took (EsperaTrabajo). This helper's only.
        int64_t Vigilia = 0;
        evaluador::TColumnas Columnas;
        // The copy of the program of the job it runs (EnCopia).
        TIndividuo Programa;
    };

    // Pauses of a wait for a job in progress before it yields the CPU: a
    // helper that the system stopped would otherwise hold the waiter spinning.
    static constexpr int GirosAntesDeCeder = 256;

    static TPrevision Prevision(const TAnticipado& Destino);
    bool Saca(TAnticipado*& Destino, bool SoloUrgentes = false);
    bool HayEnCola() const { return !urgentes_.Vacia() || !cola_.Vacia(); }
    void Trabaja(TAyudante& Yo);
    bool EsperaTrabajo(TAyudante& Yo);
    bool Descansa(const TAyudante& Yo);
    bool Trabajando(const TAyudante& Yo) const { return Yo.Numero < activos_.load(std::memory_order_acquire); }
    // Wakes one sleeping helper, or all of them.
    void Despierta(bool Todos);
    bool Llama(int32_t Dormidos, bool Ordinario);
    void Termina();

    const int32_t cuantos_;
    const size_t capacidad_;
    // Helpers compute with the owner's rounding and exception settings, so
    // that a job gives the same bits wherever it runs.
    std::fenv_t entorno_;
    TColaTrabajos<TEncargo> cola_;
    TColaTrabajos<TEncargo> urgentes_;
    std::unique_ptr<TAyudante[]> ayudantes_;
    int32_t arrancados_ = 0;
    // The owner's counts of jobs handed over and of those it ran itself.
    uint64_t encargados_ = 0;
    uint64_t hechosPorElDueno_ = 0;
    uint64_t relevados_ = 0;
    // Tickets of the jobs handed over: a helper that takes the queue entry
    // of a job that the owner already ran finds another ticket and skips it.
    uint64_t boletos_ = 0;

    // Jobs the ordinary queue takes: Capacidad, or its share for the helpers
    // that work. Owner only.
    size_t limite_;

    // Idle helpers that sleep: a job handed over while one sleeps calls one.
    alignas(64) std::atomic<int32_t> dormidos_{0};
    std::atomic<bool> fin_{false};
    // Helpers that take jobs: those numbered below it. Those let go wait on
    // it (atomic wait), apart from the idle ones.
    std::atomic<int32_t> activos_;
    std::atomic<int32_t> apartados_{0};
    // The calls to wake, on which idle helpers wait (atomic wait: no lock
    // that the owner could find held by a helper the system has stopped),
    // and when the last one was made (steady clock, nanoseconds): a helper
    // woken by it learns what waking took.
    std::atomic<uint32_t> llamadas_{0};
    std::atomic<int64_t> llamadaEn_{0};
    // A call made and no helper woken since.
    std::atomic<bool> llamando_{false};
};
