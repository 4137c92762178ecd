#pragma once

#include "Evaluador.h"
#include "Individuo.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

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

    // The population sizes a search runs with: 2..MAXINDIVIDUOS.
    static bool TamanoValido(int32_t Tamano) { return Tamano >= 2 && Tamano <= MAXINDIVIDUOS; }
    // What the user is told of any other size.
    static std::string MensajeDeTamano();
    // Any other Tamano raises MensajeDeTamano() and changes nothing.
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
    // The length of the whole text of that equation, also where TextoEcuacion
    // gives only a message because the text would be too long.
    uint64_t LongitudEcuacion(int32_t Indice) const;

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

    // Evaluates point by point, as written, without vector kernels or
    // shortcuts: the reference that the fast path must match bit for bit.
    bool PorPunto = false;

private:
    // What the next evaluation of an individual will give, when known ahead.
    // Valid only while individuals and data change through the operations
    // above: writing their fields by hand between cycles needs a fresh
    // IniciaPoblacion or CreaIndividuo of the individuals touched.
    struct TAnticipado {
        enum : uint8_t { Ninguno, Suma, Falla } Estado = Ninguno;
        double Ajuste = 0;
    };

    double EvaluaPorBloques(int32_t Indice);
    evaluador::TTarea Tarea(const TIndividuo& Individuo, uint32_t Piezas, bool Sumar);
    double TerminaEvaluacion(int32_t Indice, double Suma);
    double EvaluaContendiente(int32_t Indice);
    void AnticipaPerdedor(int32_t Perdedor, const TIndividuo& Ganador, int32_t Mutada);
    void OlvidaAnticipados();
    bool Prepara(int32_t Indice);
    bool DebeDetenerse() const;
    bool ConAtajos() const;

    evaluador::TColumnas Columnas;
    TAnticipado Anticipados[MAXINDIVIDUOS + 1];
};
