#include "MemoriaGrande.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct TRegistro {
    uint64_t Clave;
    double Valor;
};

}  // namespace

// Whatever the size, the memory starts zeroed, on a 2 MB boundary, and every
// byte asked for can be written.
TEST(MemoriaGrande, CeroYAlineadaParaCualquierTamano)
{
    constexpr std::size_t MB2 = std::size_t{2} << 20;
    for (std::size_t cuantos : {std::size_t{1}, std::size_t{1000}, MB2 / sizeof(TRegistro) + 1}) {
        SCOPED_TRACE(cuantos);
        const auto arreglo = plataforma::ArregloGrande<TRegistro>(cuantos);
        ASSERT_NE(arreglo, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(arreglo.get()) % MB2, 0u);
        for (std::size_t i = 0; i < cuantos; i += cuantos / 7 + 1)
            EXPECT_TRUE(arreglo[i].Clave == 0 && arreglo[i].Valor == 0.0);
        arreglo[cuantos - 1] = {7, 7.0};
        EXPECT_EQ(arreglo[cuantos - 1].Clave, 7u);
    }
}
