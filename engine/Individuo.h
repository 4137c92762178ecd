#pragma once

#include <cstdint>

constexpr int32_t MAXINDIVIDUOS = 10000;
constexpr int32_t MAXPIEZAS = 30;
constexpr int32_t MAXVALORES = 40;
constexpr int32_t MAXDATOS = 1000;

// One piece of an individual: Funcion(A Operador B). Each operand is slot
// IndiceA/IndiceB or constant ConstanteA/ConstanteB, as its flag says; both are
// always kept.
struct TPieza {
    int32_t Funcion;  // 0 none, 1 sin, 2 cos, 3 tan, 4 abs, 5 atan, 6 ln|r|, 7 sqrt|r|
    bool EsVariableA;
    int32_t IndiceA;
    double ConstanteA;
    int32_t Operador;  // 0 +, 1 -, 2 *, 3 /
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
