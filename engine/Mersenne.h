#pragma once

#include <array>
#include <cstdint>

// The one random generator of the process: MT19937 with the reference seeding
// routines. It is seeded with a fixed key before any code can draw from it;
// every new population store reseeds it. Not thread-safe: the threads of the
// program hand it over to each other, never share it.

void MTInicia(uint32_t Semilla);
// Longitud: how many words of Llave to use, 1..the length of Llave.
void MTIniciaArreglo(const uint32_t* Llave, uint16_t Longitud);
// The state, visible for tests.
extern std::array<uint32_t, 624> MTEstado;
extern uint16_t MTIndice;
// Moves on whenever seeding or regenerating rewrites the state: copies taken
// at one value hold the same words. A hint for work done ahead, which checks
// the words it used anyway; writing the state by hand does not move it.
extern uint64_t MTGeneracion;

// The next 624 words of the state, once every word has been drawn.
void MTRegenera();
// The same for a copy of the state.
void MTRegenera(std::array<uint32_t, 624>& Estado);

// A word of the state as the number it gives, in 0..2147483647.
inline int32_t MTTempla(uint32_t y)
{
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

// The next number, always in 0..2147483647. Inline: the search draws a dozen
// or more per cycle.
inline int32_t MTAleatorio()
{
    if (MTIndice >= 624)
        MTRegenera();
    return MTTempla(MTEstado[MTIndice++]);
}

// The numbers that MTAleatorio gives from a state, drawn without moving the
// generator: for work done ahead of the draws that it depends on.
class TMTAdelanto {
public:
    // From where the generator stands, whose state it never writes: past the
    // words generated, it goes on in a copy of its own. Valid while nothing
    // draws or seeds.
    TMTAdelanto() : TMTAdelanto(SinEscribir, MTEstado, MTIndice) {}
    // From the words of a state, at Indice, which it reads as it reads the
    // generator's, never writing them.
    static constexpr struct TSinEscribir {
    } SinEscribir{};
    TMTAdelanto(TSinEscribir, const std::array<uint32_t, 624>& Palabras, int32_t Indice)
        : palabras_(&Palabras), indice_(Indice)
    {
    }
    // From a copy of a state, at Indice, which it moves on and regenerates in
    // place: another thread draws there what the generator would have drawn
    // from that state.
    TMTAdelanto(std::array<uint32_t, 624>& Copia, int32_t Indice)
        : palabras_(&Copia), propia_(&Copia), indice_(Indice)
    {
    }
    TMTAdelanto(const TMTAdelanto&) = delete;
    TMTAdelanto& operator=(const TMTAdelanto&) = delete;

    int32_t Aleatorio()
    {
        if (indice_ >= 624) {
            if (propia_ == nullptr) {
                copia_ = *palabras_;
                propia_ = &copia_;
            }
            MTRegenera(*propia_);
            palabras_ = propia_;
            indice_ = 0;
        }
        return MTTempla((*palabras_)[indice_++]);
    }
    // Where it stands: the words it draws from, and the place of the next.
    const std::array<uint32_t, 624>& Palabras() const { return *palabras_; }
    int32_t Indice() const { return indice_; }

private:
    const std::array<uint32_t, 624>* palabras_;
    std::array<uint32_t, 624>* propia_ = nullptr;
    int32_t indice_;
    std::array<uint32_t, 624> copia_;
};
