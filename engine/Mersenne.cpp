#include "Mersenne.h"

#include "Contrato.h"

#include <array>

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t Matriz = 0x9908B0DFu;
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
constinit uint64_t MTGeneracion = 0;

namespace {

// The twist of one word, with the matrix applied by a mask rather than a
// table lookup, so that the loops below vectorise.
inline uint32_t Tuerce(uint32_t actual, uint32_t siguiente, uint32_t lejana)
{
    const uint32_t y = (actual & MascaraAlta) | (siguiente & MascaraBaja);
    return lejana ^ (y >> 1) ^ ((0u - (y & 1u)) & Matriz);
}

void Copia(const TEstado& e)
{
    MTEstado = e.Palabras;
    MTIndice = e.Indice;
    ++MTGeneracion;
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

// The first loop reads words M ahead, not yet twisted in this pass; the
// second, words N - M behind, already twisted. Every read lies at least 227
// words from the write, so the loops vectorise and still give the reference
// order's words.
void MTRegenera()
{
    MTRegenera(MTEstado);
    MTIndice = 0;
    ++MTGeneracion;
}

void MTRegenera(std::array<uint32_t, 624>& Estado)
{
    uint32_t* e = Estado.data();
    for (int kk = 0; kk < N - M; ++kk)
        e[kk] = Tuerce(e[kk], e[kk + 1], e[kk + M]);
    for (int kk = N - M; kk < N - 1; ++kk)
        e[kk] = Tuerce(e[kk], e[kk + 1], e[kk + (M - N)]);
    e[N - 1] = Tuerce(e[N - 1], e[0], e[M - 1]);
}
