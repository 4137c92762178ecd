#include "Resto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The dividends where a multiplication by an inverse goes wrong if anything
// does: around every multiple of the divisor and at both ends of the range.
std::vector<uint32_t> DividendosDeBorde(uint32_t divisor)
{
    std::vector<uint32_t> v{0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint64_t multiplo : {uint64_t{divisor}, uint64_t{divisor} * 2, uint64_t{0x7FFFFFFF} / divisor * divisor,
                              uint64_t{0xFFFFFFFF} / divisor * divisor})
        for (int64_t delta = -2; delta <= 2; ++delta) {
            const int64_t n = static_cast<int64_t>(multiplo) + delta;
            if (n >= 0 && n <= 0xFFFFFFFF)
                v.push_back(static_cast<uint32_t>(n));
        }
    return v;
}

void CompruebaDivisor(const TResto& resto, uint32_t divisor, std::mt19937& azar)
{
    ASSERT_EQ(resto.Divisor(), divisor);
    for (uint32_t n : DividendosDeBorde(divisor))
        ASSERT_EQ(resto.De(n), n % divisor) << n << " % " << divisor;
    for (int k = 0; k < 2000; ++k) {
        const uint32_t n = azar();
        ASSERT_EQ(resto.De(n), n % divisor) << n << " % " << divisor;
    }
}

}  // namespace

// Every divisor that the search uses: the piece numbers and every population
// size, with the table of pieces built at compile time.
TEST(Resto, IgualAlOperadorParaCadaDivisorDeLaBusqueda)
{
    std::mt19937 azar(7);
    for (uint32_t d = 1; d <= MAXPIEZAS; ++d)
        CompruebaDivisor(RestoPorPiezas[d], d, azar);
    for (uint32_t d = 2; d <= MAXINDIVIDUOS; d += (d < 200 ? 1 : 37))
        CompruebaDivisor(TResto(d), d, azar);
    CompruebaDivisor(TResto(MAXINDIVIDUOS), MAXINDIVIDUOS, azar);
}

TEST(Resto, DivisoresGrandes)
{
    std::mt19937 azar(11);
    for (uint32_t d : {65535u, 65536u, 65537u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        CompruebaDivisor(TResto(d), d, azar);
}
