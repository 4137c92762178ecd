#include "Azar.h"

#include <atomic>
#include <chrono>

namespace plataforma {
namespace {

std::atomic<uint32_t> semilla{0};

}  // namespace

void Randomize()
{
    // Nanoseconds, so that two stores created within one millisecond still differ.
    const auto ahora = std::chrono::high_resolution_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ahora).count();
    semilla.store(static_cast<uint32_t>(ns ^ (ns >> 32)));
}

int32_t Random(int32_t limite)
{
    // Linear congruential step; the high bits of the product scale the result.
    const uint32_t siguiente = semilla.load() * 134775813u + 1u;
    semilla.store(siguiente);
    return static_cast<int32_t>((uint64_t{siguiente} * static_cast<uint32_t>(limite)) >> 32);
}

}  // namespace plataforma
