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

// The numbers that MTAleatorio will give next, from where the generator
// stands when this is made, drawn without moving the generator: for work done
// ahead of the draws that it depends on. Valid while nothing draws or seeds.
class TMTAdelanto {
public:
    int32_t Aleatorio()
    {
        if (indice_ >= 624) {
            // Past the words generated: a copy of the state goes on alone.
            if (!propia_)
                copia_ = MTEstado;
            propia_ = true;
            MTRegenera(copia_);
            indice_ = 0;
        }
        return MTTempla(propia_ ? copia_[indice_++] : MTEstado[indice_++]);
    }
    // Where it stands: the words it draws from, and the place of the next.
    const std::array<uint32_t, 624>& Palabras() const { return propia_ ? copia_ : MTEstado; }
    int32_t Indice() const { return indice_; }

private:
    int32_t indice_ = MTIndice;
    bool propia_ = false;
    std::array<uint32_t, 624> copia_;
};

// Draws from a copy of the generator's state, which it moves on, and
// regenerates, as the generator would its own: another thread draws there
// what the generator would have drawn from that state.
class TMTCopia {
public:
    TMTCopia(std::array<uint32_t, 624>& Estado, int32_t Indice) : estado_(Estado), indice_(Indice) {}
    int32_t Aleatorio()
    {
        if (indice_ >= 624) {
            MTRegenera(estado_);
            indice_ = 0;
        }
        return MTTempla(estado_[indice_++]);
    }
    int32_t Indice() const { return indice_; }

private:
    std::array<uint32_t, 624>& estado_;
    int32_t indice_;
};
