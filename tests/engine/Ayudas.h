#pragma once

#include "Apoyo.h"
#include "Mersenne.h"
#include "Poblacion.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace ayudas {

inline uint32_t Templa(uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

// The state word that the generator tempers into `templada`.
inline uint32_t DesTempla(uint32_t templada)
{
    uint32_t y = templada;
    y ^= y >> 18;
    y ^= (y << 15) & 0xEFC60000u;
    uint32_t t = y;
    for (int i = 0; i < 5; ++i)
        t = y ^ ((t << 7) & 0x9D2C5680u);
    y = t;
    t = y;
    for (int i = 0; i < 3; ++i)
        t = y ^ (t >> 11);
    return t;
}

// The next draws will temper to these words, in order (a word below 2^31 is
// then the draw itself). The words after them are whatever the state held.
inline void FijaSorteos(std::initializer_list<uint32_t> palabras)
{
    uint16_t i = 0;
    for (uint32_t palabra : palabras)
        MTEstado[i++] = DesTempla(palabra);
    MTIndice = 0;
}

inline std::unique_ptr<TPoblacion> NuevaPoblacion(uint32_t semilla = 1)
{
    return std::make_unique<TPoblacion>(semilla);
}

// Piece j of an individual, with every field given.
inline TPieza Pieza(int32_t codigoFuncion, bool esVariableA, int32_t indiceA, double constanteA, int32_t codigoOperador,
                    bool esVariableB, int32_t indiceB, double constanteB)
{
    return TPieza{codigoFuncion, esVariableA, indiceA, constanteA, codigoOperador, esVariableB, indiceB, constanteB};
}

inline bool MismaPieza(const TPieza& a, const TPieza& b)
{
    return a.Funcion == b.Funcion && a.EsVariableA == b.EsVariableA && a.IndiceA == b.IndiceA &&
           a.ConstanteA == b.ConstanteA && a.Operador == b.Operador && a.EsVariableB == b.EsVariableB &&
           a.IndiceB == b.IndiceB && a.ConstanteB == b.ConstanteB;
}

inline bool MismoIndividuo(const TIndividuo& a, const TIndividuo& b)
{
    if (a.Creado != b.Creado || a.Evaluado != b.Evaluado || a.NumPiezas != b.NumPiezas)
        return false;
    if (std::memcmp(&a.Ajuste, &b.Ajuste, sizeof a.Ajuste) != 0)
        return false;
    for (int k = 1; k <= MAXPIEZAS; ++k)
        if (!MismaPieza(a.Piezas[k], b.Piezas[k]))
            return false;
    return true;
}

}  // namespace ayudas
