#include "Ayudas.h"
#include "Mersenne.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

using ayudas::DesTempla;
using ayudas::Templa;

namespace {

// The authors' init_genrand and init_by_array, written out plainly with wide
// counters, as the reference for the module's seeding.
struct TReferencia {
    std::array<uint32_t, 624> mt{};

    void Inicia(uint32_t s)
    {
        mt[0] = s;
        for (int i = 1; i < 624; ++i)
            mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
    }

    void IniciaArreglo(const std::vector<uint32_t>& llave)
    {
        Inicia(19650218u);
        int i = 1, j = 0;
        const int n = static_cast<int>(llave.size());
        for (int k = (624 > n ? 624 : n); k; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + llave[j] + static_cast<uint32_t>(j);
            ++i;
            ++j;
            if (i >= 624) {
                mt[0] = mt[623];
                i = 1;
            }
            if (j >= n)
                j = 0;
        }
        for (int k = 623; k; --k) {
            mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
            ++i;
            if (i >= 624) {
                mt[0] = mt[623];
                i = 1;
            }
        }
        mt[0] = 0x80000000u;
    }
};

int32_t Pliega(uint32_t palabra)
{
    return palabra < 0x80000000u ? static_cast<int32_t>(palabra)
                                 : static_cast<int32_t>((0x100000000ull - palabra) & 0x7FFFFFFFu);
}

}  // namespace

TEST(Mersenne, TablaTrasLaLlaveDeArranque)
{
    const uint32_t llave[] = {0x123, 0x234, 0x345, 0x456};
    MTInicia(99);
    MTAleatorio();
    MTIniciaArreglo(llave, 4);
    EXPECT_EQ(MTIndice, 624);
    for (int32_t esperado : {1067595299, 955945823, 477289528, 187748513, 65990820})
        EXPECT_EQ(MTAleatorio(), esperado);
}

TEST(Mersenne, TablaTrasMTInicia5489)
{
    MTIniciaArreglo(std::array<uint32_t, 1>{7}.data(), 1);
    MTAleatorio();
    MTInicia(5489);
    EXPECT_EQ(MTIndice, 624);
    std::vector<int32_t> sorteos;
    for (int i = 0; i < 10000; ++i)
        sorteos.push_back(MTAleatorio());
    EXPECT_EQ(sorteos[0], 795755684);
    EXPECT_EQ(sorteos[1], 581869302);
    EXPECT_EQ(sorteos[2], 404620562);
    EXPECT_EQ(sorteos[3], 708632711);
    EXPECT_EQ(sorteos[4], 545404204);
    EXPECT_EQ(sorteos[9999], 171307301);
}

TEST(Mersenne, SigueAlEstandarConElPliegue)
{
    // std::mt19937 is init_genrand plus genrand_int32: the words before the
    // fold, across many regenerations of the vector.
    for (uint32_t semilla : {0u, 5489u, 12345u, 99999999u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(semilla);
        MTInicia(semilla);
        std::mt19937 estandar(semilla);
        for (int i = 0; i < 5000; ++i) {
            const uint32_t palabra = estandar();
            const int32_t sorteo = MTAleatorio();
            ASSERT_EQ(sorteo, Pliega(palabra)) << "sorteo " << i + 1;
            ASSERT_GE(sorteo, 0);
        }
    }
}

TEST(Mersenne, PalabrasTempladasYSuResultado)
{
    struct {
        uint32_t palabra;
        int32_t resultado;
    } const casos[] = {
        {0u, 0},
        {1u, 1},
        {0x7FFFFFFFu, 2147483647},
        // The one word without a positive counterpart folds onto 0.
        {0x80000000u, 0},
        {0x80000001u, 2147483647},
        {0xFFFFFFFFu, 1},
        {3499211612u, 795755684},
    };
    MTInicia(1);
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.palabra);
        ASSERT_EQ(Templa(DesTempla(caso.palabra)), caso.palabra);
        MTEstado[100] = DesTempla(caso.palabra);
        MTIndice = 100;
        EXPECT_EQ(MTAleatorio(), caso.resultado);
        EXPECT_EQ(MTIndice, 101);
    }
}

TEST(Mersenne, MTIniciaArregloSigueALaReferencia)
{
    // Below 624 words the first loop cycles through the key 624 times; above,
    // once per word.
    for (int longitud : {1, 4, 623, 624, 625, 700, 1300}) {
        SCOPED_TRACE(longitud);
        std::vector<uint32_t> llave(longitud);
        for (int i = 0; i < longitud; ++i)
            llave[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1) ^ 0x5A5A5A5Au;
        TReferencia referencia;
        referencia.IniciaArreglo(llave);
        MTInicia(3);
        MTAleatorio();
        MTIniciaArreglo(llave.data(), static_cast<uint16_t>(longitud));
        EXPECT_EQ(MTIndice, 624);
        EXPECT_EQ(MTEstado, referencia.mt);
    }
}

TEST(Mersenne, SoloSeUsanLasPrimerasLongitudPalabrasDeLaLlave)
{
    const uint32_t corta[] = {0x123, 0x234, 0x345, 0x456};
    const uint32_t larga[] = {0x123, 0x234, 0x345, 0x456, 0xDEADBEEF, 0xFFFFFFFF};
    MTIniciaArreglo(corta, 4);
    const auto esperado = MTEstado;
    MTIniciaArreglo(larga, 4);
    EXPECT_EQ(MTEstado, esperado);
}

TEST(Mersenne, MTIniciaEscribeLaSemillaYLaRecurrencia)
{
    TReferencia referencia;
    referencia.Inicia(99999999u);
    MTInicia(99999999u);
    EXPECT_EQ(MTEstado, referencia.mt);
    EXPECT_EQ(MTIndice, 624);
}

TEST(Mersenne, RegeneraAlLlegarA624)
{
    MTInicia(42);
    for (int i = 0; i < 624; ++i)
        MTAleatorio();
    EXPECT_EQ(MTIndice, 624);
    std::mt19937 estandar(42);
    estandar.discard(624);
    EXPECT_EQ(MTAleatorio(), Pliega(estandar()));
    EXPECT_EQ(MTIndice, 1);
}
