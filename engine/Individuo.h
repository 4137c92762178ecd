#pragma once

#include "Codigos.h"

#include <bit>
#include <cstdint>

constexpr int32_t MAXINDIVIDUOS = 10000;
constexpr int32_t MAXPIEZAS = 30;
constexpr int32_t MAXVALORES = 40;
constexpr int32_t MAXDATOS = 1000;

// One piece of an individual: Funcion(A Operador B). Each operand is slot
// IndiceA/IndiceB or constant ConstanteA/ConstanteB, as its flag says; both are
// always kept.
struct TPieza {
    int32_t Funcion;  // funcion::Ninguna..funcion::Raiz
    bool EsVariableA;
    int32_t IndiceA;
    double ConstanteA;
    int32_t Operador;  // operador::Suma..operador::Division
    bool EsVariableB;
    int32_t IndiceB;
    double ConstanteB;
};

// A straight-line program: piece k (2..NumPiezas) writes slot k from slots
// below k; slot 0 is x, slot 1 is y, and the value is slot NumPiezas.
// Piece 1 is never evaluated. Pieces count from 1; Piezas[0] is unused.
struct TIndividuo {
    bool Creado;
    bool Evaluado;
    TPieza Piezas[MAXPIEZAS + 1];
    int32_t NumPiezas;
    double Ajuste;  // sum of squared errors over the data series
};

// The slots that a piece reads (bit 0 x, bit 1 y, bit k piece k), without a
// branch: in random programs whether an operand is a slot is a coin toss,
// and mispredicted branches on it took most of the loops below (7% of the
// cycle's thread on 1000 points, population 2000, 2 threads). A constant
// operand's index, unused, is only kept in range by the mask.
inline uint32_t SlotsQueLee(const TPieza& p)
{
    return static_cast<uint32_t>(p.EsVariableA) << (p.IndiceA & 31) |
           static_cast<uint32_t>(p.EsVariableB) << (p.IndiceB & 31);
}

// The pieces of `piezas` (bit j: piece j) and every piece that they read,
// directly or through others, piece j of the NumPiezas being Pieza(j).
template <class FPieza>
inline uint32_t ConLoQueLeen(int32_t NumPiezas, uint32_t piezas, FPieza Pieza)
{
    // Whether piece j is in the set is a coin toss too: a mask, not a branch.
    for (int32_t j = NumPiezas; j >= 2; --j)
        piezas |= (0u - (piezas >> j & 1u)) & SlotsQueLee(Pieza(j)) & ~3u;
    return piezas;
}

inline uint32_t ConLoQueLeen(const TIndividuo& ind, uint32_t piezas)
{
    return ConLoQueLeen(ind.NumPiezas, piezas, [&ind](int32_t j) -> const TPieza& { return ind.Piezas[j]; });
}

// What every reader of an individual relies on: 1..MAXPIEZAS pieces, codes in
// range, and piece j reading no slot but x, y and those of pieces below j.
// The search keeps it by construction; only an individual written by hand
// can break it. For the internal contracts.
inline bool ProgramaValido(const TIndividuo& ind)
{
    if (ind.NumPiezas < 1 || ind.NumPiezas > MAXPIEZAS)
        return false;
    const auto lee = [](bool esVariable, int32_t indice, int32_t j) {
        return !esVariable || (indice >= 0 && indice < j);
    };
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        const TPieza& p = ind.Piezas[j];
        if (p.Operador < operador::Suma || p.Operador > operador::Division || p.Funcion < funcion::Ninguna ||
            p.Funcion > funcion::Raiz || !lee(p.EsVariableA, p.IndiceA, j) || !lee(p.EsVariableB, p.IndiceB, j))
            return false;
    }
    return true;
}

// Whether two programs are the same, piece for piece, with their constants
// bit for bit: then they compute the same values and faults everywhere.
inline bool MismoPrograma(const TIndividuo& a, const TIndividuo& b)
{
    if (a.NumPiezas != b.NumPiezas)
        return false;
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (int32_t j = 2; j <= a.NumPiezas; ++j) {
        const TPieza& p = a.Piezas[j];
        const TPieza& q = b.Piezas[j];
        if (p.Funcion != q.Funcion || p.Operador != q.Operador || p.EsVariableA != q.EsVariableA ||
            p.EsVariableB != q.EsVariableB || p.IndiceA != q.IndiceA || p.IndiceB != q.IndiceB ||
            bits(p.ConstanteA) != bits(q.ConstanteA) || bits(p.ConstanteB) != bits(q.ConstanteB))
            return false;
    }
    return true;
}
