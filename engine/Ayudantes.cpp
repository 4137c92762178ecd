#include "Ayudantes.h"

#include "Tics.h"

#include <algorithm>
#include <bit>
#include <chrono>

namespace {

// How long an idle helper watches the queue before it sleeps. While a search
// runs, jobs come every few microseconds, and the longest ordinary gaps (the
// owner evaluating a new individual, or running a long job itself) last tens
// of microseconds; a helper that fell asleep in one takes milliseconds to run
// again once woken on a virtual machine, while the queue fills and its jobs
// fall back on the owner. Longer vigils gained nothing on an idle machine and
// lost to other programs' load: a helper sleeps once the search has stopped or
// waits on the window.
constexpr auto VigiliaAntesDeDormir = std::chrono::milliseconds(2);

// A sleeping helper looks at the queue again after these, doubling from the
// first to the last: a job handed over as it fell asleep is found within a
// millisecond, and an idle search wakes its helpers a few times a second.
constexpr auto SiestaMinima = std::chrono::milliseconds(1);
constexpr auto SiestaMaxima = std::chrono::milliseconds(128);

}  // namespace

void TAnticipado::FijaTrabajo(const TTrabajo& Nuevo)
{
    // Every field of the job, one by one: a field added to a task must be
    // added here too.
    static_assert(sizeof(evaluador::TTarea) == 88);
    Trabajo.AjusteGanador = Nuevo.AjusteGanador;
    Trabajo.Medido = Nuevo.Medido;
    Trabajo.CuentaAlCobrar = Nuevo.CuentaAlCobrar;
    Trabajo.Tarea.Individuo = Nuevo.Tarea.Individuo;
    Trabajo.Tarea.Piezas = Nuevo.Tarea.Piezas;
    Trabajo.Tarea.Sumar = Nuevo.Tarea.Sumar;
    Trabajo.Tarea.SoloSonda = Nuevo.Tarea.SoloSonda;
    const auto igual = [](auto& campo, auto valor) {
        if (campo != valor)
            campo = valor;
    };
    igual(Trabajo.Tarea.X, Nuevo.Tarea.X);
    igual(Trabajo.Tarea.Y, Nuevo.Tarea.Y);
    igual(Trabajo.Tarea.Z, Nuevo.Tarea.Z);
    igual(Trabajo.Tarea.Puntos, Nuevo.Tarea.Puntos);
    igual(Trabajo.Tarea.PrimerBloque, Nuevo.Tarea.PrimerBloque);
    igual(Trabajo.Tarea.Columnas, Nuevo.Tarea.Columnas);
    igual(Trabajo.Tarea.PiezasPorPunto, Nuevo.Tarea.PiezasPorPunto);
    igual(Trabajo.Tarea.Rangos, Nuevo.Tarea.Rangos);
    igual(Trabajo.Tarea.Cuadrados, Nuevo.Tarea.Cuadrados);
    igual(Trabajo.Tarea.Sonda, Nuevo.Tarea.Sonda);
    igual(Trabajo.Nucleo, Nuevo.Nucleo);
    igual(Trabajo.Antes, Nuevo.Antes);
    igual(Trabajo.Contexto, Nuevo.Contexto);
}

void TAnticipado::Ejecuta(const TTrabajo& Orden, evaluador::TColumnas& Columnas, uint64_t& Contador)
{
    const uint64_t inicio = Orden.Medido ? Tics() : 0;
    if (Orden.Antes != nullptr)
        Orden.Antes(Orden.Contexto);
    evaluador::TTarea tarea = Orden.Tarea;
    tarea.Columnas = &Columnas;
    // Counted here first: what the job computed is also kept with its result.
    uint64_t hechas = 0;
    tarea.PiezasPorPunto = &hechas;
    const double suma = Orden.Nucleo(tarea);
    if (!Orden.CuentaAlCobrar)
        Contador += hechas;
    const uint64_t tics = inicio == 0 ? 0 : Tics() - inicio;
    const auto trabajo = static_cast<uint32_t>(hechas);
    if (suma < 0)
        Fija(Falla, 0.0, tics, trabajo);
    else
        Fija(Suma, tarea.Sumar ? suma : Orden.AjusteGanador, tics, trabajo);
}

void TAyudantes::Pausa()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

TAyudantes::TAyudantes(int32_t Cuantos, size_t Capacidad)
    : cuantos_(Cuantos), cola_(Capacidad), urgentes_(Capacidad), ayudantes_(std::make_unique<TAyudante[]>(Cuantos))
{
    std::fegetenv(&entorno_);
    try {
        for (; arrancados_ < cuantos_; ++arrancados_) {
            TAyudante& ayudante = ayudantes_[arrancados_];
            ayudante.Hilo = std::thread([this, &ayudante] { Trabaja(ayudante); });
        }
    } catch (...) {
        Termina();
        throw;
    }
}

TAyudantes::~TAyudantes() { Termina(); }

void TAyudantes::Termina()
{
    fin_.store(true, std::memory_order_release);
    Despierta(true);
    for (int32_t k = 0; k < arrancados_; ++k)
        ayudantes_[k].Hilo.join();
    arrancados_ = 0;
}

bool TAyudantes::Encarga(TAnticipado& Destino, const TTrabajo& Trabajo, bool Urgente)
{
    // A full queue is seen before anything is written: the owner then runs
    // the job as it stands, and Destino's lines are left alone.
    const bool metido = (Urgente ? urgentes_ : cola_).HayHueco();
    if (metido) {
        Destino.FijaTrabajo(Trabajo);
        // Pending before the hand-over, which publishes the job.
        Destino.Encarga(++boletos_);
        // Helpers fetch ahead only from the ordinary queue: urgent jobs are
        // awaited at once, with no job before them to overlap.
        if (Urgente)
            urgentes_.Mete({&Destino, boletos_});
        else
            cola_.Mete({&Destino, boletos_}, Prevision(Destino));
        ++encargados_;
    }
    // A full queue wakes a sleeping helper too: its jobs would otherwise all
    // fall back on the owner. No fence orders this read after the hand-over:
    // it would hold every hand-over until its lines had reached the helper's
    // core (2-3% of a search on 1000 points at population 100, 2 threads).
    // So a helper that is just falling asleep may not be seen; it then finds
    // the job after its first short sleep (EsperaTrabajo).
    if (dormidos_.load(std::memory_order_relaxed) > 0)
        Despierta(false);
    return metido;
}

void TAyudantes::Despierta(bool Todos)
{
    {
        // Under the lock: a helper checks for the call and falls asleep under
        // it too, so that none misses it in between.
        std::lock_guard cerrojo(sueno_);
        ++llamadas_;
    }
    if (Todos)
        despertador_.notify_all();
    else
        despertador_.notify_one();
}

bool TAyudantes::Adelanta(TAnticipado& Destino, evaluador::TColumnas& Columnas, uint64_t& Contador)
{
    if (!Destino.ReclamaSiPendiente())
        return false;
    // Its entry stays in the queue; whoever takes it finds it claimed.
    Destino.Ejecuta(Columnas, Contador);
    ++hechosPorElDueno_;
    return true;
}

bool TAyudantes::Descarta(TAnticipado& Destino)
{
    if (!Destino.ReclamaSiPendiente())
        return false;
    // Its entry stays in the queue; whoever takes it finds it claimed.
    Destino.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
    ++hechosPorElDueno_;
    return true;
}

// What the helper that takes a job touches first, all of it last written by
// the owner's core: the job's own line, which it claims, the pieces that the
// job computes (from the lowest to the highest) and their number. Fetched
// while the helper runs the job before, they no longer stall it: on 1000
// points with 2 threads a helper spent a fifth of its time waiting for these
// lines, and the search ran 4-6% faster without the wait.
TPrevision TAyudantes::Prevision(const TAnticipado& Destino)
{
    const evaluador::TTarea& tarea = Destino.Trabajo.Tarea;
    if (tarea.Individuo == nullptr || tarea.Piezas == 0)
        return {.Escribe = &Destino};
    const TIndividuo& ind = *tarea.Individuo;
    const TPieza* primera = &ind.Piezas[std::countr_zero(tarea.Piezas)];
    const TPieza* tras = &ind.Piezas[std::bit_width(tarea.Piezas)];
    const auto desde = reinterpret_cast<uintptr_t>(primera) & ~uintptr_t{63};
    const auto hasta = reinterpret_cast<uintptr_t>(tras);
    return {.Escribe = &Destino,
            .Lee = &ind.NumPiezas,
            .Desde = primera,
            .Lineas = static_cast<uint32_t>((hasta - desde + 63) / 64)};
}

// The next queued job that nobody has claimed yet, claimed: urgent ones first.
bool TAyudantes::Saca(TAnticipado*& Destino, bool SoloUrgentes)
{
    TEncargo encargo;
    bool reclamado = false;
    const auto reclama = [&reclamado](const TEncargo& e) { reclamado = e.Destino->Reclama(e.Boleto); };
    while (urgentes_.Saca(encargo, reclama) || (!SoloUrgentes && cola_.Saca(encargo, reclama)))
        if (reclamado) {
            Destino = encargo.Destino;
            return true;
        }
    return false;
}

bool TAyudantes::HazUno(evaluador::TColumnas& Columnas, uint64_t& Contador, bool SoloUrgentes)
{
    TAnticipado* destino;
    if (!Saca(destino, SoloUrgentes))
        return false;
    destino->Ejecuta(Columnas, Contador);
    ++hechosPorElDueno_;
    return true;
}

bool TAyudantes::HayPendientes() const
{
    uint64_t hechos = hechosPorElDueno_;
    for (int32_t k = 0; k < cuantos_; ++k)
        hechos += ayudantes_[k].Hechos.load(std::memory_order_acquire);
    return hechos != encargados_;
}

uint64_t TAyudantes::PiezasPorPunto() const
{
    uint64_t total = 0;
    for (int32_t k = 0; k < cuantos_; ++k)
        total += ayudantes_[k].Contador.load(std::memory_order_relaxed);
    return total;
}

void TAyudantes::Trabaja(TAyudante& Yo)
{
    std::fesetenv(&entorno_);
    uint64_t contador = 0;
    uint64_t hechos = 0;
    for (;;) {
        TAnticipado* destino;
        if (Saca(destino)) {
            // The next job's lines come in while this one runs.
            cola_.PrecargaSiguiente();
            destino->Ejecuta(Yo.Columnas, contador);
            Yo.Contador.store(contador, std::memory_order_relaxed);
            Yo.Hechos.store(++hechos, std::memory_order_release);
            continue;
        }
        if (!EsperaTrabajo())
            return;
    }
}

// Spins a little, then sleeps until a job is handed over. False when the
// helpers are to end.
bool TAyudantes::EsperaTrabajo()
{
    const auto limite = std::chrono::steady_clock::now() + VigiliaAntesDeDormir;
    for (int giro = 1;; ++giro) {
        if (fin_.load(std::memory_order_acquire))
            return false;
        if (HayEnCola())
            return true;
        Pausa();
        if (giro % 64 == 0 && std::chrono::steady_clock::now() > limite)
            break;
    }
    std::unique_lock cerrojo(sueno_);
    const uint64_t vistas = llamadas_;
    dormidos_.fetch_add(1, std::memory_order_relaxed);
    // A job handed over just now may have come without a call (Encarga): the
    // first sleeps are short, and each one twice the one before.
    auto siesta = SiestaMinima;
    while (!HayEnCola() && !fin_.load(std::memory_order_acquire) && llamadas_ == vistas) {
        despertador_.wait_for(cerrojo, siesta);
        siesta = std::min(2 * siesta, SiestaMaxima);
    }
    dormidos_.fetch_sub(1, std::memory_order_relaxed);
    return !fin_.load(std::memory_order_acquire);
}
