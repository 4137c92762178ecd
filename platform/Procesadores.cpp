#include "Procesadores.h"

#include <sched.h>

#include <thread>

namespace plataforma {

int32_t ProcesadoresDisponibles()
{
    // The mask's size is not known beforehand: a machine with more CPUs than
    // the default set holds refuses the call with EINVAL, so the set grows.
    for (int cuantas = CPU_SETSIZE; cuantas <= (1 << 16); cuantas *= 2) {
        cpu_set_t* mascara = CPU_ALLOC(cuantas);
        if (mascara == nullptr)
            break;
        const size_t tamano = CPU_ALLOC_SIZE(cuantas);
        const bool leida = sched_getaffinity(0, tamano, mascara) == 0;
        const int cpus = leida ? CPU_COUNT_S(tamano, mascara) : 0;
        CPU_FREE(mascara);
        if (leida)
            return cpus > 0 ? cpus : 1;
    }
    const unsigned todas = std::thread::hardware_concurrency();
    return todas > 0 ? static_cast<int32_t>(todas) : 1;
}

}  // namespace plataforma
