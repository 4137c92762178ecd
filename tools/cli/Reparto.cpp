/*
 * Shares the jobs out as threads: 8 jobs with 3 searches left give each search 2 threads.
 */
#include "Reparto.h"

#include <algorithm>

int32_t HilosDeBusqueda(int32_t trabajos, std::optional<int32_t> hilos, size_t restantes)
{
    trabajos = std::max(1, trabajos);
    if (hilos)
        return std::clamp(*hilos, 1, trabajos);
    const auto aLaVez = static_cast<int32_t>(std::clamp<size_t>(restantes, 1, static_cast<size_t>(trabajos)));
    return std::max(1, trabajos / aLaVez);
}
