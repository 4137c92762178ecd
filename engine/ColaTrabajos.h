#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// A bounded queue with one producer and any number of consumers, free of
// locks and of allocation once built: each cell carries a turn number that
// says whether it is free for the producer or ready for a consumer, and the
// data of a cell is handed over by that number's release and acquire (after
// D. Vyukov's bounded queue).
template <class T>
class TColaTrabajos {
public:
    // Capacidad: a power of two, at least 1.
    explicit TColaTrabajos(size_t Capacidad)
        : mascara_(Capacidad - 1), celdas_(std::make_unique<TCelda[]>(Capacidad))
    {
        for (size_t i = 0; i < Capacidad; ++i)
            celdas_[i].Turno.store(i, std::memory_order_relaxed);
    }

    // Producer only. False when the queue is full.
    bool Mete(const T& Dato)
    {
        const size_t pos = entrada_.load(std::memory_order_relaxed);
        TCelda& celda = celdas_[pos & mascara_];
        if (celda.Turno.load(std::memory_order_acquire) != pos)
            return false;
        celda.Dato = Dato;
        celda.Turno.store(pos + 1, std::memory_order_release);
        entrada_.store(pos + 1, std::memory_order_release);
        return true;
    }

    // Any thread. False when nothing is ready.
    bool Saca(T& Dato)
    {
        size_t pos = salida_.load(std::memory_order_relaxed);
        for (;;) {
            TCelda& celda = celdas_[pos & mascara_];
            const size_t turno = celda.Turno.load(std::memory_order_acquire);
            const auto diferencia = static_cast<std::ptrdiff_t>(turno - (pos + 1));
            if (diferencia == 0) {
                if (salida_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    Dato = celda.Dato;
                    celda.Turno.store(pos + mascara_ + 1, std::memory_order_release);
                    return true;
                }
            } else if (diferencia < 0) {
                return false;
            } else {
                pos = salida_.load(std::memory_order_relaxed);
            }
        }
    }

    // A hint for waiting: it may be stale by the time it is used.
    bool Vacia() const
    {
        return salida_.load(std::memory_order_relaxed) == entrada_.load(std::memory_order_acquire);
    }

private:
    struct alignas(64) TCelda {
        std::atomic<size_t> Turno;
        T Dato;
    };

    const size_t mascara_;
    std::unique_ptr<TCelda[]> celdas_;
    // Each index on a line of its own: the producer writes one, the
    // consumers the other.
    alignas(64) std::atomic<size_t> entrada_{0};
    alignas(64) std::atomic<size_t> salida_{0};
};
