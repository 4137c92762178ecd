#pragma once

#include <cstdint>

namespace plataforma {

// The CPUs that this process may run on (its affinity mask, which a container
// or `taskset` may narrow), at least 1.
int32_t ProcesadoresDisponibles();

}  // namespace plataforma
