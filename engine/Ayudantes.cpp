#include "Ayudantes.h"

#include "Tics.h"

#include <algorithm>
#include <bit>

namespace {

// How long an idle helper watches the queue before it sleeps. Sleeping costs
// the search a wake-up when the next job comes: the owner's call and the
// time until the helper runs again, while its jobs fall back on the owner or
// wait in the queue. Watching costs a CPU that other threads and programs
// could use. So a helper watches for twice what its own last wake-ups took,
// measured from the owner's call to the helper running (the cost of a
// sleep, the owner's share included): tens of microseconds on an idle
// machine, and never past the longest bound below, so that a stopped search
// sleeps within milliseconds. Until it has woken once, it watches for the
// first figure.
constexpr int64_t VigiliaInicial = 50'000;
constexpr int64_t VigiliaMinima = 20'000;
constexpr int64_t VigiliaMaxima = 2'000'000;
// Where other programs hold the CPUs, watching takes a CPU that another
// thread waits for, the search's own cycle among them: with 8 threads on a
// machine loaded twice over, helpers spent 72% of the search's CPU time
// watching, and the cycle's thread got less CPU than any helper. A helper
// that finds its watch interrupted (the clock jumped this far between two
// looks at the queue: the system ran something else meanwhile) sleeps at
// once, and watches half as long the next time.
constexpr int64_t SaltoDeReloj = 50'000;

// A call that no helper answered within this is made again (Llama), and a
// hand-over calls one only once this many jobs wait behind it untaken.
constexpr int64_t LlamadaSinRespuesta = 200'000;
constexpr size_t AtrasoParaLlamar = 2;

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

namespace {

// What running a job gave, before it is published.
struct THecho {
    uint8_t Estado;
    double Ajuste;
    uint64_t Tics;
    uint64_t Hechas;
};

THecho Calcula(const TTrabajo& Orden, evaluador::TColumnas& Columnas)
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
    const uint64_t tics = inicio == 0 ? 0 : Tics() - inicio;
    if (suma < 0)
        return {TAnticipado::Falla, 0.0, tics, hechas};
    return {TAnticipado::Suma, tarea.Sumar ? suma : Orden.AjusteGanador, tics, hechas};
}

}  // namespace

void TAnticipado::Ejecuta(const TTrabajo& Orden, evaluador::TColumnas& Columnas, uint64_t& Contador)
{
    const THecho hecho = Calcula(Orden, Columnas);
    if (!Orden.CuentaAlCobrar)
        Contador += hecho.Hechas;
    Fija(hecho.Estado, hecho.Ajuste, hecho.Tics, static_cast<uint32_t>(hecho.Hechas));
}

void TAnticipado::EjecutaEnAyudante(TIndividuo& Programa, evaluador::TColumnas& Columnas, uint64_t& Contador)
{
    if (!Copiable(Trabajo)) {
        Ejecuta(Columnas, Contador);
        return;
    }
    // Claimed by this thread (Reclama): the ticket is ours until we publish.
    const uint64_t sello = Sello.load(std::memory_order_relaxed);
    TTrabajo orden = Trabajo;
    if (const TIndividuo* ind = orden.Tarea.Individuo) {
        // The pieces a task reads are 2..NumPiezas (0 and 1 are x and y).
        Programa.NumPiezas = ind->NumPiezas;
        std::copy(&ind->Piezas[2], &ind->Piezas[std::max(ind->NumPiezas, 1) + 1], &Programa.Piezas[2]);
        orden.Tarea.Individuo = &Programa;
    }
    // Everything read from the owner's side is copied: from here on the
    // owner may collect the result and write them again.
    uint64_t copia = (sello & ~uint64_t{0xFF}) | EnCopia;
    Sello.store(copia, std::memory_order_release);
    const THecho hecho = Calcula(orden, Columnas);
    if (!Sello.compare_exchange_strong(copia, (sello & ~uint64_t{0xFF}) | EnCurso, std::memory_order_relaxed,
                                       std::memory_order_relaxed))
        return;  // the owner ran it (Releva) and published first
    if (!orden.CuentaAlCobrar)
        Contador += hecho.Hechas;
    Fija(hecho.Estado, hecho.Ajuste, hecho.Tics, static_cast<uint32_t>(hecho.Hechas));
}

void TAyudantes::Pausa()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

TAyudantes::TAyudantes(int32_t Cuantos, size_t Capacidad)
    : cuantos_(Cuantos),
      capacidad_(Capacidad),
      cola_(Capacidad),
      urgentes_(Capacidad),
      ayudantes_(std::make_unique<TAyudante[]>(Cuantos)),
      limite_(Capacidad),
      activos_(Cuantos)
{
    std::fegetenv(&entorno_);
    try {
        for (; arrancados_ < cuantos_; ++arrancados_) {
            TAyudante& ayudante = ayudantes_[arrancados_];
            ayudante.Numero = arrancados_;
            ayudante.Vigilia = VigiliaInicial;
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
    // Every helper works again to the end: the queue is emptied whatever
    // the count that worked.
    fin_.store(true, std::memory_order_release);
    activos_.store(cuantos_, std::memory_order_release);
    activos_.notify_all();
    Despierta(true);
    for (int32_t k = 0; k < arrancados_; ++k)
        ayudantes_[k].Hilo.join();
    arrancados_ = 0;
}

void TAyudantes::FijaActivos(int32_t Activos)
{
    Activos = std::clamp(Activos, 0, cuantos_);
    if (Activos == activos_.load(std::memory_order_relaxed))
        return;
    // A queue as deep as the working helpers' share: deeper, the owner would
    // hand over jobs that it then runs itself when they are drawn.
    limite_ = Activos == cuantos_ ? capacidad_ : capacidad_ * static_cast<size_t>(Activos) / cuantos_;
    activos_.store(Activos, std::memory_order_release);
    // Those let work leave their sleep; those let go leave the idle
    // helpers' for their own, so that no call for a job wakes one of them.
    activos_.notify_all();
    Despierta(true);
}

int32_t TAyudantes::Dormidos() const
{
    return dormidos_.load(std::memory_order_acquire) + apartados_.load(std::memory_order_acquire);
}

uint64_t TAyudantes::Despertares() const
{
    uint64_t total = 0;
    for (int32_t k = 0; k < cuantos_; ++k)
        total += ayudantes_[k].Despertares.load(std::memory_order_acquire);
    return total;
}

bool TAyudantes::Encarga(TAnticipado& Destino, const TTrabajo& Trabajo, bool Urgente)
{
    // A full queue is seen before anything is written: the owner then runs
    // the job as it stands, and Destino's lines are left alone.
    const bool metido = Urgente ? activos_.load(std::memory_order_relaxed) > 0 && urgentes_.HayHueco()
                                : cola_.HayHueco(limite_);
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
    // So a helper that is just falling asleep may not be seen; the next
    // hand-over calls it, or the owner runs the job when it needs it.
    const int32_t dormidos = dormidos_.load(std::memory_order_relaxed);
    if (dormidos > 0 && Llama(dormidos, metido && !Urgente))
        Despierta(false);
    return metido;
}

// Whether a hand-over calls a sleeping helper. Each call is a system call
// in the owner's thread, the search's serial part: with 8 threads on a loaded
// machine, calling at every hand-over while any helper slept took half of
// that thread's time. So it calls when no helper is awake, or when the
// queue is full or holds a backlog that those awake have not taken, and
// only once until a helper wakes (or, should that call find no sleeper, a
// while later).
bool TAyudantes::Llama(int32_t Dormidos, bool Ordinario)
{
    if (llamando_.load(std::memory_order_relaxed) &&
        Nanosegundos() - llamadaEn_.load(std::memory_order_relaxed) < LlamadaSinRespuesta)
        return false;
    if (Ordinario && Dormidos < activos_.load(std::memory_order_relaxed) && !cola_.Atrasada(AtrasoParaLlamar))
        return false;
    llamando_.store(true, std::memory_order_relaxed);
    return true;
}

void TAyudantes::Despierta(bool Todos)
{
    llamadaEn_.store(Nanosegundos(), std::memory_order_relaxed);
    llamadas_.fetch_add(1, std::memory_order_release);
    if (Todos)
        llamadas_.notify_all();
    else
        llamadas_.notify_one();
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

bool TAyudantes::Releva(TAnticipado& Destino, evaluador::TColumnas& Columnas, uint64_t& Contador)
{
    uint64_t sello = Destino.Sello.load(std::memory_order_relaxed);
    // Acquire: the helper's reads of the job and of the individual, before
    // it set EnCopia, come before whatever the owner writes from here on.
    if ((sello & 0xFF) != TAnticipado::EnCopia ||
        !Destino.Sello.compare_exchange_strong(sello, (sello & ~uint64_t{0xFF}) | TAnticipado::EnCurso,
                                               std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    // Counted as done where the helper ends it, not here.
    Destino.Ejecuta(Columnas, Contador);
    ++relevados_;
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
        if (!Trabajando(Yo)) {
            if (!Descansa(Yo))
                return;
            continue;
        }
        TAnticipado* destino;
        if (Saca(destino)) {
            // The next job's lines come in while this one runs.
            cola_.PrecargaSiguiente();
            destino->EjecutaEnAyudante(Yo.Programa, Yo.Columnas, contador);
            Yo.Contador.store(contador, std::memory_order_relaxed);
            Yo.Hechos.store(++hechos, std::memory_order_release);
            continue;
        }
        if (!EsperaTrabajo(Yo))
            return;
    }
}

// Watches the queue for a while (TAyudante::Vigilia), then sleeps until a job
// is handed over. False when the helpers are to end.
bool TAyudantes::EsperaTrabajo(TAyudante& Yo)
{
    int64_t antes = Nanosegundos();
    const int64_t limite = antes + Yo.Vigilia;
    for (int giro = 1;; ++giro) {
        // The queue first: the helpers end only once it is empty.
        if (HayEnCola() || !Trabajando(Yo))
            return true;
        if (fin_.load(std::memory_order_acquire))
            return false;
        Pausa();
        if (giro % 64 == 0) {
            const int64_t ahora = Nanosegundos();
            if (ahora - antes > SaltoDeReloj) {
                Yo.Vigilia = std::max(Yo.Vigilia / 2, VigiliaMinima);
                break;
            }
            if (ahora > limite)
                break;
            antes = ahora;
        }
    }
    const uint32_t vistas = llamadas_.load(std::memory_order_acquire);
    dormidos_.fetch_add(1, std::memory_order_seq_cst);
    // A job handed over just now may have come without a call: the owner
    // looks for sleepers without a fence (Encarga). Then the next hand-over
    // calls, or the owner runs the job itself when it needs its result; a
    // search that has stopped hands over nothing, and its helpers sleep
    // until it goes on. A call made since `vistas` was read ends the wait
    // at once.
    while (llamadas_.load(std::memory_order_acquire) == vistas && !HayEnCola() &&
           !fin_.load(std::memory_order_acquire) && Trabajando(Yo))
        llamadas_.wait(vistas, std::memory_order_acquire);
    dormidos_.fetch_sub(1, std::memory_order_relaxed);
    llamando_.store(false, std::memory_order_relaxed);
    Yo.Despertares.fetch_add(1, std::memory_order_release);
    if (llamadas_.load(std::memory_order_acquire) != vistas) {
        // Woken by a call: twice what that took, averaged over the last few.
        const int64_t tardo = std::max<int64_t>(Nanosegundos() - llamadaEn_.load(std::memory_order_relaxed), 0);
        const int64_t vigilia = std::clamp(2 * tardo, VigiliaMinima, VigiliaMaxima);
        Yo.Vigilia += (vigilia - Yo.Vigilia) / 4;
    }
    return HayEnCola() || !fin_.load(std::memory_order_acquire);
}

// A helper let go: sleeps until it may work again. False when the helpers are
// to end.
bool TAyudantes::Descansa(const TAyudante& Yo)
{
    apartados_.fetch_add(1, std::memory_order_relaxed);
    for (int32_t activos = activos_.load(std::memory_order_acquire);
         Yo.Numero >= activos && !fin_.load(std::memory_order_acquire);
         activos = activos_.load(std::memory_order_acquire))
        activos_.wait(activos, std::memory_order_acquire);
    apartados_.fetch_sub(1, std::memory_order_relaxed);
    // The helpers end only once the queue is empty: Termina lets every one work.
    return true;
}
