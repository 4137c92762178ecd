#pragma once

#include <cstdint>

// A small generator of its own, seeded from the clock, for values that must
// differ from run to run (the seed of each new population store).
namespace plataforma {

void Randomize();
// A value in 0..limite-1; limite must be positive.
int32_t Random(int32_t limite);

}  // namespace plataforma
