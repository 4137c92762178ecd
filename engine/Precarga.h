#pragma once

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
