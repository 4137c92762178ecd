#pragma once

#include "Precarga.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// What the consumer of a queued entry will touch first: a line that it will
// write, one that it will read, and a run of lines that it will read. A
// consumer fetches them into its cache while it still works on the entry
// before, so that it does not stall on lines that the producer's core wrote.
// Only a hint: what it points to may have changed by the time it is fetched.
struct TPrevision {
    const void* Escribe = nullptr;
    const void* Lee = nullptr;
    const void* Desde = nullptr;
    uint32_t Lineas = 0;  // of 64 bytes, from the one that holds Desde
};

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

    // Producer only: whether the next Mete finds a free cell. With one
    // producer, a free cell stays free until it fills it.
    bool HayHueco() const
    {
        const size_t pos = entrada_.load(std::memory_order_relaxed);
        return celdas_[pos & mascara_].Turno.load(std::memory_order_acquire) == pos;
    }
    // The same, for a queue of Limite entries at most (up to Capacidad):
    // the entry Limite places back must have been taken, its cell given
    // back. With one producer that cell cannot be filled again meanwhile.
    bool HayHueco(size_t Limite) const
    {
        const size_t pos = entrada_.load(std::memory_order_relaxed);
        if (Limite == 0)
            return false;
        if (Limite <= mascara_ && pos >= Limite) {
            const size_t atras = pos - Limite;
            if (celdas_[atras & mascara_].Turno.load(std::memory_order_acquire) != atras + mascara_ + 1)
                return false;
        }
        return HayHueco();
    }

    // Producer only. False when the queue is full.
    bool Mete(const T& Dato, const TPrevision& Prevision = {})
    {
        const size_t pos = entrada_.load(std::memory_order_relaxed);
        TCelda& celda = celdas_[pos & mascara_];
        if (celda.Turno.load(std::memory_order_acquire) != pos)
            return false;
        celda.Dato = Dato;
        celda.Escribe.store(Prevision.Escribe, std::memory_order_relaxed);
        celda.Lee.store(Prevision.Lee, std::memory_order_relaxed);
        celda.Desde.store(Prevision.Desde, std::memory_order_relaxed);
        celda.Lineas.store(Prevision.Lineas, std::memory_order_relaxed);
        celda.Turno.store(pos + 1, std::memory_order_release);
        entrada_.store(pos + 1, std::memory_order_release);
        return true;
    }

    // Producer only: whether the entry Atras places before the next one to
    // be filled is still queued, untaken: a backlog. A hint.
    bool Atrasada(size_t Atras) const
    {
        const size_t pos = entrada_.load(std::memory_order_relaxed);
        if (pos < Atras || Atras > mascara_)
            return false;
        const size_t entrada = pos - Atras;
        return celdas_[entrada & mascara_].Turno.load(std::memory_order_relaxed) == entrada + 1;
    }

    // Producer only: fetches, to be written, the cell that the next Mete
    // fills, which a consumer wrote last when it took that cell's entry.
    void PrecargaEntrada() const
    {
        PrecargaParaEscribir(&celdas_[entrada_.load(std::memory_order_relaxed) & mascara_]);
    }

    // Any thread: fetches into its cache what the next entry to be taken
    // will touch (its TPrevision), if that entry is ready. Never waits, and
    // reads nothing that may be written meanwhile but the hints themselves,
    // which may then be those of another entry.
    void PrecargaSiguiente() const
    {
        const size_t pos = salida_.load(std::memory_order_relaxed);
        const TCelda& celda = celdas_[pos & mascara_];
        if (celda.Turno.load(std::memory_order_relaxed) != pos + 1)
            return;
        if (const void* escribe = celda.Escribe.load(std::memory_order_relaxed))
            PrecargaParaEscribir(escribe);
        if (const void* lee = celda.Lee.load(std::memory_order_relaxed))
            __builtin_prefetch(lee);
        const auto desde = reinterpret_cast<uintptr_t>(celda.Desde.load(std::memory_order_relaxed)) & ~uintptr_t{63};
        const uint32_t lineas = std::min(celda.Lineas.load(std::memory_order_relaxed), MAXLINEASPREVISTAS);
        if (desde != 0)
            Precarga(reinterpret_cast<const void*>(desde), size_t{64} * lineas);
    }

    // Any thread. False when nothing is ready. Tomado(Dato) is called before
    // the cell is given back to the producer: a consumer that then writes
    // elsewhere with a locked instruction does not wait for that cell's
    // line, which the producer's core holds, to come back for the cell's
    // write.
    template <class FTomado>
    bool Saca(T& Dato, FTomado&& Tomado)
    {
        size_t pos = salida_.load(std::memory_order_relaxed);
        for (;;) {
            TCelda& celda = celdas_[pos & mascara_];
            const size_t turno = celda.Turno.load(std::memory_order_acquire);
            const auto diferencia = static_cast<std::ptrdiff_t>(turno - (pos + 1));
            if (diferencia == 0) {
                if (salida_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    Dato = celda.Dato;
                    Tomado(Dato);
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
        std::atomic<const void*> Escribe{nullptr};
        std::atomic<const void*> Lee{nullptr};
        std::atomic<const void*> Desde{nullptr};
        std::atomic<uint32_t> Lineas{0};
    };
    // Hints that are not one entry's (read while another was written) fetch
    // no more than this.
    static constexpr uint32_t MAXLINEASPREVISTAS = 32;

    const size_t mascara_;
    std::unique_ptr<TCelda[]> celdas_;
    // Each index on a line of its own: the producer writes one, the
    // consumers the other.
    alignas(64) std::atomic<size_t> entrada_{0};
    alignas(64) std::atomic<size_t> salida_{0};
};
