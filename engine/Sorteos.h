#pragma once

#include "Individuo.h"
#include "Mersenne.h"
#include "Resto.h"

#include <cstdint>

// What the search draws, from any source of the generator's numbers: the
// generator itself, or a TMTAdelanto that draws the same numbers ahead.

// The generator itself, as a source of draws.
struct TDelGenerador {
    int32_t operator()() const { return MTAleatorio(); }
};

// A TMTAdelanto, as a source of draws.
struct TDelAdelanto {
    TMTAdelanto& Adelanto;
    int32_t operator()() const { return Adelanto.Aleatorio(); }
};

// A constant is the quotient of two draws, numerator first. A zero denominator
// (one draw in 2^31) gives the numerator itself, so that every constant stays
// finite and non-negative and the number of draws never changes.
template <class TAzar>
double Cociente(const TAzar& Azar)
{
    const int32_t p = Azar();
    const int32_t q = Azar();
    return q == 0 ? static_cast<double>(p) : static_cast<double>(p) / static_cast<double>(q);
}

// The next draw's remainder by the divisor of `Resto`: the same number as
// Azar() % divisor.
template <class TAzar>
int32_t Sorteo(const TAzar& Azar, const TResto& Resto)
{
    return static_cast<int32_t>(Resto.De(static_cast<uint32_t>(Azar())));
}

// A tournament's two contenders, 1..the divisor of `Resto`: the second is
// drawn again until it differs from the first.
struct TContendientes {
    int32_t Primero;
    int32_t Segundo;
};
template <class TAzar>
TContendientes SorteaContendientes(const TAzar& Azar, const TResto& Resto)
{
    const int32_t primero = Sorteo(Azar, Resto) + 1;
    int32_t segundo;
    do
        segundo = Sorteo(Azar, Resto) + 1;
    while (segundo == primero);
    return {primero, segundo};
}

// A new random program: its number of pieces and every piece.
template <class TAzar>
void SorteaPrograma(TIndividuo& Ind, const TAzar& Azar)
{
    Ind.NumPiezas = Azar() % MAXPIEZAS + 1;
    for (int32_t j = 2; j <= Ind.NumPiezas; ++j) {
        TPieza& p = Ind.Piezas[j];
        p.Funcion = (Azar() % 100 < 50) ? Azar() % 8 : 0;
        p.EsVariableA = Azar() % 100 < 50;
        p.IndiceA = Sorteo(Azar, RestoPorPiezas[j]);
        p.ConstanteA = Cociente(Azar);
        p.Operador = Azar() % 4;
        p.EsVariableB = Azar() % 100 < 50;
        p.IndiceB = Sorteo(Azar, RestoPorPiezas[j]);
        p.ConstanteB = Cociente(Azar);
    }
}
