#include "Hilo.h"
#include "HiloPruebas.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/eventfd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

namespace {

struct TSolicitud {
    const std::function<void()>* metodo = nullptr;
    std::atomic<bool> hecha{false};
    std::exception_ptr error;
};

// One lock and one condition for every thread object and the request queue:
// at most two threads ever take part, and one condition keeps the waits simple
// to reason about (every change is followed by notify_all).
std::mutex candado;
std::condition_variable cambio;
std::deque<TSolicitud*> pendientes;

void SirvePendientes(std::unique_lock<std::mutex>& l)
{
    while (!pendientes.empty()) {
        TSolicitud* s = pendientes.front();
        pendientes.pop_front();
        l.unlock();
        std::exception_ptr error;
        try {
            (*s->metodo)();
        } catch (...) {
            error = std::current_exception();
        }
        l.lock();
        s->error = error;
        s->hecha.store(true, std::memory_order_release);
        cambio.notify_all();
    }
}

// The worker rings the main thread's event loop through an eventfd that the
// loop watches: a system call that carries nothing the worker wrote. Requests
// travel only through the queue above, under our own lock, so every hand-over
// between the threads is one that ThreadSanitizer sees; a posted Qt event
// would hand over memory through Qt's own locks, which it cannot see.
int Timbre()
{
    static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd;
}

// Main thread: makes the running application's event loop serve the queue
// whenever the bell rings. The watcher dies with the application.
void VigilaTimbre()
{
    static QPointer<QSocketNotifier> vigia;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || (vigia && vigia->parent() == app))
        return;
    if (Timbre() < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    vigia = new QSocketNotifier(Timbre(), QSocketNotifier::Read, app);
    QObject::connect(vigia, &QSocketNotifier::activated, [] {
        eventfd_t veces;
        eventfd_read(Timbre(), &veces);
        THilo::CheckSynchronize();
    });
}

}  // namespace

THilo::THilo() : principal_(std::this_thread::get_id())
{
    VigilaTimbre();
    hilo_ = std::thread(&THilo::Cuerpo, this);
}

THilo::~THilo()
{
    {
        std::lock_guard l(candado);
        liberado_ = true;
    }
    cambio.notify_all();
    WaitFor();
    if (hilo_.joinable())
        hilo_.join();
}

void THilo::Cuerpo()
{
    {
        std::unique_lock l(candado);
        cambio.wait(l, [this] { return iniciado_ || liberado_; });
        if (!iniciado_) {
            terminado_ = true;
            cambio.notify_all();
            return;
        }
    }
    std::exception_ptr error;
    try {
        Execute();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard l(candado);
        excepcion_ = error;
        terminado_ = true;
    }
    cambio.notify_all();
}

void THilo::Resume()
{
    {
        std::lock_guard l(candado);
        if (iniciado_ || liberado_)
            return;
        iniciado_ = true;
    }
    cambio.notify_all();
}

void THilo::WaitFor()
{
    std::unique_lock l(candado);
    if (!iniciado_ && !liberado_)
        return;
    for (;;) {
        cambio.wait(l, [this] { return !pendientes.empty() || terminado_; });
        if (!pendientes.empty())
            SirvePendientes(l);
        else
            break;
    }
}

bool THilo::Iniciado() const
{
    std::lock_guard l(candado);
    return iniciado_;
}

bool THilo::Terminado() const
{
    std::lock_guard l(candado);
    return terminado_;
}

std::exception_ptr THilo::ExcepcionFinal() const
{
    std::lock_guard l(candado);
    return excepcion_;
}

void THilo::Synchronize(const std::function<void()>& metodo)
{
    if (std::this_thread::get_id() == principal_) {
        metodo();
        return;
    }
    TSolicitud s;
    s.metodo = &metodo;
    {
        std::lock_guard l(candado);
        pendientes.push_back(&s);
    }
    cambio.notify_all();
    // Wakes the event loop; a WaitFor in progress is woken by the condition.
    if (Timbre() >= 0)
        eventfd_write(Timbre(), 1);
    // A progress step is short: waiting for it awake saves the wake-up of a
    // sleeping thread, which would otherwise cost the search more than the step.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::microseconds(1000);
    while (!s.hecha.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < limite) {
    }
    {
        std::unique_lock l(candado);
        cambio.wait(l, [&s] { return s.hecha.load(std::memory_order_relaxed); });
    }
    if (s.error)
        std::rethrow_exception(s.error);
}

void THilo::CheckSynchronize()
{
    std::unique_lock l(candado);
    SirvePendientes(l);
}

bool pruebas_hilo::EsperaSolicitud(std::chrono::milliseconds limite)
{
    std::unique_lock l(candado);
    return cambio.wait_for(l, limite, [] { return !pendientes.empty(); });
}
