#include "Suspension.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace suspension {
namespace {

// One slot per search at once (--jobs is at most 1024); 0 is a free slot.
// Atomics, because the handler reads them whenever the stop comes.
constexpr int Huecos = 1024;
std::atomic<pid_t> hijos[Huecos];
std::atomic<int64_t> nanosegundosDetenido{0};

int64_t Ahora()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void ATodos(int senal)
{
    for (const std::atomic<pid_t>& hijo : hijos)
        if (const pid_t pid = hijo.load(); pid > 0)
            kill(pid, senal);
}

extern "C" void AlSuspender(int)
{
    const int error = errno;
    ATodos(SIGSTOP);
    const int64_t desde = Ahora();
    // SIGSTOP, not SIGTSTP: the kernel drops a terminal stop for a process
    // group that it takes to be orphaned, and the run would not stop at all.
    raise(SIGSTOP);
    nanosegundosDetenido.fetch_add(Ahora() - desde);
    // Here once fg or SIGCONT has resumed the run.
    ATodos(SIGCONT);
    errno = error;
}

sigset_t SoloSuspension()
{
    sigset_t senales;
    sigemptyset(&senales);
    sigaddset(&senales, SIGTSTP);
    return senales;
}

}  // namespace

void Instala()
{
    struct sigaction accion = {};
    accion.sa_handler = AlSuspender;
    sigemptyset(&accion.sa_mask);
    accion.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &accion, nullptr);
}

TBloqueo::TBloqueo()
{
    const sigset_t senales = SoloSuspension();
    sigprocmask(SIG_BLOCK, &senales, nullptr);
}

TBloqueo::~TBloqueo()
{
    const sigset_t senales = SoloSuspension();
    sigprocmask(SIG_UNBLOCK, &senales, nullptr);
}

void Anota(pid_t pid)
{
    for (std::atomic<pid_t>& hijo : hijos) {
        pid_t libre = 0;
        if (hijo.compare_exchange_strong(libre, pid))
            return;
    }
}

void Olvida(pid_t pid)
{
    for (std::atomic<pid_t>& hijo : hijos) {
        pid_t esperado = pid;
        if (hijo.compare_exchange_strong(esperado, 0))
            return;
    }
}

double SegundosDetenido()
{
    return static_cast<double>(nanosegundosDetenido.load()) / 1e9;
}

void EnElHijo()
{
    signal(SIGTSTP, SIG_DFL);
    const sigset_t senales = SoloSuspension();
    sigprocmask(SIG_UNBLOCK, &senales, nullptr);
}

}  // namespace suspension
