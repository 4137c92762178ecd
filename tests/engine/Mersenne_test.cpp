#include "Ayudas.h"
#include "Mersenne.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>
#include <vector>

using ayudas::DesTempla;
using ayudas::Templa;

namespace {

// The fold of a tempered word onto a non-negative draw: a word below 2^31 is
// the draw; any other word w gives 2^32 - w, and 0x80000000, whose negation
// does not fit, gives 0.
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
    // Words from CPython's random module, whose seeding of an integer is the
    // authors' init_by_array over its 32-bit words (it gives the published
    // table for the start-up key): the first word after seeding with the key
    // below, and a hash of the first 1000 draws folded. Below 624 words the
    // first loop cycles through the key; above, it runs once per word, up to
    // the 16-bit counters' 65535.
    struct {
        int longitud;
        uint32_t primeraPalabra;
        uint64_t huella;
    } const casos[] = {
        {1, 643493509u, 0x4143AA7D34B14B71u},
        {4, 929397621u, 0x9F951F15695B3381u},
        {623, 1012432347u, 0x32972F63D851FD55u},
        {624, 2574665491u, 0x9BE40ADC40B25796u},
        {625, 2305150087u, 0x64E85A799843D5D0u},
        {700, 1007298094u, 0xA8E92E4DADE8A568u},
        {1300, 3044512800u, 0xB39F0D1E14173C2Au},
        {65535, 2065171920u, 0x9F483326B67C5DAAu},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.longitud);
        std::vector<uint32_t> llave(caso.longitud);
        for (int i = 0; i < caso.longitud; ++i)
            llave[i] = 0x9E3779B9u * static_cast<uint32_t>(i + 1) ^ 0x5A5A5A5Au;
        MTInicia(3);
        MTAleatorio();
        MTIniciaArreglo(llave.data(), static_cast<uint16_t>(caso.longitud));
        EXPECT_EQ(MTIndice, 624);
        EXPECT_EQ(MTEstado[0], 0x80000000u);
        uint64_t huella = 0;
        for (int i = 0; i < 1000; ++i) {
            const int32_t sorteo = MTAleatorio();
            if (i == 0) {
                EXPECT_EQ(sorteo, Pliega(caso.primeraPalabra));
            }
            huella = huella * 31 + static_cast<uint64_t>(sorteo);
        }
        EXPECT_EQ(huella, caso.huella);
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
    // std::mt19937 writes its state as the 624 words, oldest first: right
    // after seeding, the words that init_genrand wrote.
    for (uint32_t semilla : {0u, 1u, 99999999u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(semilla);
        std::stringstream texto;
        texto << std::mt19937(semilla);
        std::array<uint32_t, 624> esperado;
        for (uint32_t& palabra : esperado)
            texto >> palabra;
        MTInicia(semilla);
        EXPECT_EQ(MTEstado, esperado);
        EXPECT_EQ(MTIndice, 624);
    }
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

// Drawn ahead from any point, across the regeneration of the state, the
// numbers are those that the generator then gives, and it has not moved.
TEST(Mersenne, ElAdelantoDaLoQueElGeneradorDaraSinMoverlo)
{
    for (int32_t yaSacados : {0, 1, 300, 623, 624}) {
        MTInicia(4357);
        for (int32_t k = 0; k < yaSacados; ++k)
            MTAleatorio();
        const auto estado = MTEstado;
        const uint16_t indice = MTIndice;
        TMTAdelanto adelanto;
        std::vector<int32_t> adelantados(1500);
        for (int32_t& n : adelantados)
            n = adelanto.Aleatorio();
        ASSERT_EQ(MTEstado, estado);
        ASSERT_EQ(MTIndice, indice);
        for (size_t k = 0; k < adelantados.size(); ++k)
            ASSERT_EQ(MTAleatorio(), adelantados[k]) << yaSacados << " drawn before, number " << k;
    }
}
