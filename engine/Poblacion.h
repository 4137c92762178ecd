#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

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

// The population store: individuals, data series, scratch slots and the
// record of the best individual of one search. One fixed-size object per data
// file, on the heap; the search itself allocates nothing. Individuals and data
// points count from 1 (index 0 unused), slots from 0.
//
// Not thread-safe: the window and the search worker hand it over, never share it.
class TPoblacion {
public:
    // A new, empty store; reseeds the process's generator from the clock.
    TPoblacion();
    // The same with an explicit seed for the generator, for repeatable runs.
    explicit TPoblacion(uint32_t Semilla);
    TPoblacion(const TPoblacion&) = delete;
    TPoblacion& operator=(const TPoblacion&) = delete;

    // Tamano must lie in 2..MAXINDIVIDUOS; otherwise it raises and changes nothing.
    void IniciaPoblacion(int32_t Tamano);
    // Reads a data series file; raises the platform's errors, or a limit error
    // past MAXDATOS lines, keeping the points read before.
    void CargaDatos(const std::string& Archivo);
    static double ExtraeCampo(std::string_view Linea, char Separador, int32_t Numero);

    void CreaIndividuo(int32_t Indice);
    // The value at one point; 0 with ErrorMatematico set on a fault.
    double CalculaValor(int32_t Indice, double X, double Y);
    // Sum of squared errors over the data series; -1 with ErrorMatematico set on a fault.
    double EvaluaIndividuo(int32_t Indice);
    // One tournament, with the copy and mutation of its loser.
    void Evoluciona();
    std::string TextoEcuacion(int32_t Indice);

    TIndividuo Individuos[MAXINDIVIDUOS + 1] = {};
    double Valores[MAXVALORES + 1] = {};
    std::string Textos[MAXVALORES + 1];
    bool ErrorMatematico = false;
    double DatoX[MAXDATOS + 1] = {};
    double DatoY[MAXDATOS + 1] = {};
    double DatoZ[MAXDATOS + 1] = {};
    int32_t NumDatos = 0;
    int32_t TamPoblacion = 0;
    int32_t MejorIndividuo = -1;
    double MejorAjuste = 9999999999999.0;

    // Stop request: while it points to a flag, a cycle whose contenders keep
    // faulting gives up as soon as the flag is false, before its tournament,
    // leaving the store consistent. Owned by whoever runs the search.
    const std::atomic<bool>* Continuar = nullptr;

    // Pieces computed times points, over the life of the store: the measure
    // of the evaluator's work.
    uint64_t PiezasPorPuntoCalculadas = 0;

private:
    bool Prepara(int32_t Indice);
    bool DebeDetenerse() const;
};
