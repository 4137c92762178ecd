#include "Hilo.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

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

}  // namespace

THilo::THilo() : principal_(std::this_thread::get_id())
{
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
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &THilo::CheckSynchronize, Qt::QueuedConnection);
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

bool THilo::EsperaSolicitud(std::chrono::milliseconds limite)
{
    std::unique_lock l(candado);
    return cambio.wait_for(l, limite, [] { return !pendientes.empty(); });
}
