#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// How a run shares out its CPUs: `trabajos` (--jobs) is the most threads that
// the searches running at once may have between them, as make -j counts jobs.

// Threads for the next search: those asked for (--threads), never more than
// `trabajos`; by default the CPUs shared among the searches that are left,
// one at least.
int32_t HilosDeBusqueda(int32_t trabajos, std::optional<int32_t> hilos, size_t restantes);

// Whether a search of `hilos` threads may start beside those running.
inline bool CabeOtra(int32_t trabajos, int32_t hilosEnCurso, int32_t hilos)
{
    return hilosEnCurso + hilos <= trabajos;
}
