#pragma once

#include <cstdint>

// The codes stored in a piece's Operador and Funcion fields. The fields stay
// plain integers: the search draws them as remainders of a draw (% 4, % 8),
// so every code from 0 up to the last one must name something.

namespace operador {

constexpr int32_t Suma = 0;
constexpr int32_t Resta = 1;
constexpr int32_t Producto = 2;
constexpr int32_t Division = 3;  // by ±0: a fault

}  // namespace operador

namespace funcion {

constexpr int32_t Ninguna = 0;
constexpr int32_t Seno = 1;          // 0 from |r| >= 2^63 on
constexpr int32_t Coseno = 2;        // 0 from |r| >= 2^63 on
constexpr int32_t Tangente = 3;      // of |r| >= 2^63: a fault
constexpr int32_t Absoluto = 4;
constexpr int32_t ArcoTangente = 5;
constexpr int32_t Logaritmo = 6;     // of |r|; of ±0: a fault
constexpr int32_t Raiz = 7;          // of |r|

}  // namespace funcion
