#include "Mersenne.h"

#include <gtest/gtest.h>

// Nothing in this process seeds the generator: it must already hold the
// state of the start-up key.
TEST(Mersenne, ArranqueConLaLlaveFija)
{
    EXPECT_EQ(MTIndice, 624);
    EXPECT_EQ(MTEstado[0], 0x80000000u);
    for (int32_t esperado : {1067595299, 955945823, 477289528, 187748513, 65990820})
        EXPECT_EQ(MTAleatorio(), esperado);
}
