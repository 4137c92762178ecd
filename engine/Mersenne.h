#pragma once

#include <array>
#include <cstdint>

// The one random generator of the process: MT19937 with the reference seeding
// routines. It is seeded with a fixed key before any code can draw from it;
// every new population store reseeds it. Not thread-safe: the threads of the
// program hand it over to each other, never share it.

void MTInicia(uint32_t Semilla);
// Longitud: how many words of Llave to use, 1..the length of Llave.
void MTIniciaArreglo(const uint32_t* Llave, uint16_t Longitud);
// The next number, always in 0..2147483647.
int32_t MTAleatorio();

// The state, visible for tests.
extern std::array<uint32_t, 624> MTEstado;
extern uint16_t MTIndice;
