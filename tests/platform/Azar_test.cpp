/*
 * Checks the range and spread of plataforma::Random after one Randomize call.
 */
#include "Azar.h"

#include <gtest/gtest.h>

#include <set>

TEST(Azar, RandomQuedaDentroDelLimite)
{
    plataforma::Randomize();
    std::set<int32_t> distintos;
    for (int i = 0; i < 10000; ++i) {
        const int32_t valor = plataforma::Random(100000000);
        ASSERT_GE(valor, 0);
        ASSERT_LT(valor, 100000000);
        distintos.insert(valor);
    }
    // About 0.5 repeats are expected, 10000 * 10000 / 2 / 100000000.
    EXPECT_GT(distintos.size(), 9900u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(plataforma::Random(1), 0);
}
