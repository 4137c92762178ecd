#pragma once

#include <cstddef>
#include <cstdint>

// Fetches the line of Direccion into this core's cache, to be written: the
// copies in other cores' caches are let go now, not when it is written.
// Without the x86 instruction for it the compiler's read prefetch would do
// half the work; PREFETCHW itself runs as a no-op on x86 CPUs that lack it.
inline void PrecargaParaEscribir(const void* Direccion)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(Direccion)));
#else
    __builtin_prefetch(Direccion, 1);
#endif
}

// Calls Trae with every 64-byte line that holds some of the Bytes from Desde.
template <class FTrae>
inline void PorLinea(const void* Desde, size_t Bytes, FTrae Trae)
{
    const auto inicio = reinterpret_cast<uintptr_t>(Desde);
    for (uintptr_t linea = inicio & ~uintptr_t{63}; linea < inicio + Bytes; linea += 64)
        Trae(reinterpret_cast<const void*>(linea));
}

// Every line of the Bytes from Desde, to be read.
inline void Precarga(const void* Desde, size_t Bytes)
{
    PorLinea(Desde, Bytes, [](const void* linea) { __builtin_prefetch(linea); });
}

// Every line of the Bytes from Desde, to be written.
inline void PrecargaParaEscribir(const void* Desde, size_t Bytes)
{
    PorLinea(Desde, Bytes, [](const void* linea) { PrecargaParaEscribir(linea); });
}
