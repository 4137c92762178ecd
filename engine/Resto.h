#pragma once

#include "Individuo.h"

#include <array>
#include <cstdint>

// The remainder of a division by a divisor known ahead, with two
// multiplications instead of a division: every cycle of the search takes the
// remainders of several draws by the population size and by piece numbers,
// and a division costs the CPU tens of cycles. Exact for every 32-bit
// dividend and every divisor from 1 on (Lemire, Kaser and Kurz, "Faster
// remainder by direct computation", 2019).
class TResto {
public:
    constexpr TResto() = default;
    constexpr explicit TResto(uint32_t Divisor) : inverso_(UINT64_MAX / Divisor + 1), divisor_(Divisor) {}

    constexpr uint32_t Divisor() const { return divisor_; }
    constexpr uint32_t De(uint32_t Dividendo) const
    {
        // The fraction Dividendo / Divisor in 64 bits, times the divisor:
        // its integer part is the remainder.
        __extension__ using Doble = unsigned __int128;
        const uint64_t fraccion = inverso_ * Dividendo;
        return static_cast<uint32_t>((static_cast<Doble>(fraccion) * divisor_) >> 64);
    }

private:
    uint64_t inverso_ = 0;
    uint32_t divisor_ = 1;
};

// The divisors of the draws that pick a piece or an operand slot: 1..MAXPIEZAS.
inline constexpr std::array<TResto, MAXPIEZAS + 1> RestoPorPiezas = [] {
    std::array<TResto, MAXPIEZAS + 1> r{};
    for (uint32_t d = 1; d <= MAXPIEZAS; ++d)
        r[d] = TResto(d);
    return r;
}();
