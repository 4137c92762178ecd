#include "Mersenne.h"

#include "Contrato.h"

#include <array>

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t Mag01[2] = {0u, 0x9908B0DFu};
constexpr uint32_t MascaraAlta = 0x80000000u;
constexpr uint32_t MascaraBaja = 0x7FFFFFFFu;

struct TEstado {
    std::array<uint32_t, N> Palabras{};
    uint16_t Indice = 0;
};

constexpr void Inicia(TEstado& e, uint32_t semilla)
{
    e.Palabras[0] = semilla;
    for (uint32_t i = 1; i < N; ++i)
        e.Palabras[i] = 1812433253u * (e.Palabras[i - 1] ^ (e.Palabras[i - 1] >> 30)) + i;
    e.Indice = N;
}

// The counters are 16 bits wide, as the module has always had them.
constexpr void IniciaArreglo(TEstado& e, const uint32_t* llave, uint16_t longitud)
{
    Inicia(e, 19650218u);
    uint16_t i = 1;
    uint16_t j = 0;
    for (uint16_t k = (N > longitud ? N : longitud); k > 0; --k) {
        const uint32_t previa = e.Palabras[i - 1];
        e.Palabras[i] = (e.Palabras[i] ^ ((previa ^ (previa >> 30)) * 1664525u)) + llave[j] + j;
        ++i;
        ++j;
        if (i >= N) {
            e.Palabras[0] = e.Palabras[N - 1];
            i = 1;
        }
        if (j >= longitud)
            j = 0;
    }
    for (uint16_t k = N - 1; k > 0; --k) {
        const uint32_t previa = e.Palabras[i - 1];
        e.Palabras[i] = (e.Palabras[i] ^ ((previa ^ (previa >> 30)) * 1566083941u)) - i;
        ++i;
        if (i >= N) {
            e.Palabras[0] = e.Palabras[N - 1];
            i = 1;
        }
    }
    e.Palabras[0] = 0x80000000u;
}

// The start-up seeding is done by the compiler, so no code of the program
// can ever draw from an unseeded generator.
constexpr TEstado EstadoDeArranque()
{
    constexpr uint32_t Llave[4] = {0x123, 0x234, 0x345, 0x456};
    TEstado e;
    IniciaArreglo(e, Llave, 4);
    return e;
}

}  // namespace

constinit std::array<uint32_t, 624> MTEstado = EstadoDeArranque().Palabras;
constinit uint16_t MTIndice = EstadoDeArranque().Indice;

namespace {

void Regenera()
{
    int kk = 0;
    for (; kk < N - M; ++kk) {
        const uint32_t y = (MTEstado[kk] & MascaraAlta) | (MTEstado[kk + 1] & MascaraBaja);
        MTEstado[kk] = MTEstado[kk + M] ^ (y >> 1) ^ Mag01[y & 1u];
    }
    for (; kk < N - 1; ++kk) {
        const uint32_t y = (MTEstado[kk] & MascaraAlta) | (MTEstado[kk + 1] & MascaraBaja);
        MTEstado[kk] = MTEstado[kk + (M - N)] ^ (y >> 1) ^ Mag01[y & 1u];
    }
    const uint32_t y = (MTEstado[N - 1] & MascaraAlta) | (MTEstado[0] & MascaraBaja);
    MTEstado[N - 1] = MTEstado[M - 1] ^ (y >> 1) ^ Mag01[y & 1u];
    MTIndice = 0;
}

void Copia(const TEstado& e)
{
    MTEstado = e.Palabras;
    MTIndice = e.Indice;
}

}  // namespace

void MTInicia(uint32_t Semilla)
{
    TEstado e;
    Inicia(e, Semilla);
    Copia(e);
}

void MTIniciaArreglo(const uint32_t* Llave, uint16_t Longitud)
{
    // With no word the seeding would still read Llave[0].
    TARVELIO_AFIRMA(Llave != nullptr && Longitud >= 1);
    TEstado e;
    IniciaArreglo(e, Llave, Longitud);
    Copia(e);
}

int32_t MTAleatorio()
{
    if (MTIndice >= N)
        Regenera();
    uint32_t y = MTEstado[MTIndice++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    // Negative words are folded onto their magnitude: 2^32 - y. The one word
    // without a positive counterpart, 0x80000000, gives 0.
    if (y & 0x80000000u)
        y = (0u - y) & 0x7FFFFFFFu;
    return static_cast<int32_t>(y);
}
