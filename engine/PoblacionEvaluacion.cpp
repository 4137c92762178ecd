#include "Poblacion.h"

#include "Contrato.h"
#include "Funciones.h"
#include "Pieza.h"
#include "Tics.h"

#include <bit>
#include <cmath>

const evaluador::TNucleo TPoblacion::NucleoVectorial = evaluador::NucleoDisponible();

// The same rules, over blocks of points, in the kernels' Opera and Aplica
// (EvaluadorNucleo.h).
bool CalculaPieza(const TPieza& p, const double* valores, double& resultado)
{
    const double a = p.EsVariableA ? valores[p.IndiceA] : p.ConstanteA;
    const double b = p.EsVariableB ? valores[p.IndiceB] : p.ConstanteB;
    double r;
    switch (p.Operador) {
    case operador::Suma: r = a + b; break;
    case operador::Resta: r = a - b; break;
    case operador::Producto: r = a * b; break;
    case operador::Division:
    default:  // no other code is ever stored
        if (b == 0.0)
            return false;
        r = a / b;
        break;
    }
    if (!std::isfinite(r))
        return false;
    switch (p.Funcion) {
    case funcion::Ninguna: resultado = r; break;
    case funcion::Seno: resultado = std::fabs(r) >= DosA63 ? 0.0 : funciones::Seno(r); break;
    case funcion::Coseno: resultado = std::fabs(r) >= DosA63 ? 0.0 : funciones::Coseno(r); break;
    case funcion::Tangente:
        if (std::fabs(r) >= DosA63)
            return false;
        resultado = funciones::Tangente(r);
        break;
    case funcion::Absoluto: resultado = std::fabs(r); break;
    case funcion::ArcoTangente: resultado = funciones::ArcoTangente(r); break;
    case funcion::Logaritmo:
        if (r == 0.0)
            return false;
        resultado = funciones::Logaritmo(std::fabs(r));
        break;
    case funcion::Raiz:
    default:  // no other code is ever stored
        resultado = std::sqrt(std::fabs(r));
        break;
    }
    return true;
}

double TPoblacion::CalculaValor(int32_t Indice, double X, double Y)
{
    // Once per point: only what keeps the slots in bounds. EvaluaIndividuo
    // checks the whole program.
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS);
    const TIndividuo& ind = Individuos[Indice];
    TARVELIO_AFIRMA(ind.NumPiezas >= 1 && ind.NumPiezas <= MAXPIEZAS);
    Valores[0] = X;
    Valores[1] = Y;
    ErrorMatematico = false;
    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
        if (!CalculaPieza(ind.Piezas[j], Valores, Valores[j])) {
            PiezasPorPuntoPropias += j - 1;
            ErrorMatematico = true;
            return 0.0;
        }
    }
    PiezasPorPuntoPropias += ind.NumPiezas - 1;
    return Valores[ind.NumPiezas];
}

double TPoblacion::EvaluaIndividuo(int32_t Indice)
{
    TARVELIO_AFIRMA(Indice >= 1 && Indice <= MAXINDIVIDUOS && ProgramaValido(Individuos[Indice]));
    TARVELIO_AFIRMA(NumDatos >= 0 && NumDatos <= MAXDATOS);
    // Stale ranges would prune pieces that fault: data written by hand need
    // ActualizaRangos.
    TARVELIO_AFIRMA(Rangos == cotas::RangosDe(&DatoX[1], &DatoY[1], NumDatos));
    // A pending individual belongs to its job; the one that the progress
    // step evaluates, the best, never loses and so is never pending.
    TARVELIO_AFIRMA(!Pendiente(Indice));
    if (!PorPunto && NucleoVectorial != nullptr)
        return EvaluaPorBloques(Indice);
    Individuos[Indice].Evaluado = false;
    double suma = 0.0;
    for (int32_t k = 1; k <= NumDatos; ++k) {
        const double v = CalculaValor(Indice, DatoX[k], DatoY[k]);
        if (ErrorMatematico)
            return -1.0;
        const double d = DatoZ[k] - v;
        suma = suma + d * d;
        if (!std::isfinite(suma)) {
            ErrorMatematico = true;
            return -1.0;
        }
    }
    Individuos[Indice].Evaluado = true;
    return suma;
}

double TPoblacion::EvaluaPrograma(const TIndividuo& Programa)
{
    TARVELIO_AFIRMA(ProgramaValido(Programa));
    TARVELIO_AFIRMA(NumDatos >= 0 && NumDatos <= MAXDATOS);
    TARVELIO_AFIRMA(Rangos == cotas::RangosDe(&DatoX[1], &DatoY[1], NumDatos));
    TARVELIO_AFIRMA(!Ayudantes || !Ayudantes->HayPendientes());
    // Its work is not the search's: the measure of the evaluator stays the search's.
    uint64_t contador = 0;
    if (ConAtajos()) {
        const double suma =
            NucleoVectorial(Nueva(Tarea(Programa, evaluador::TodasLasPiezas(Programa), true, &Columnas, &contador)));
        return suma < 0 ? -1.0 : suma;
    }
    double valores[MAXVALORES + 1];
    double suma = 0.0;
    for (int32_t k = 1; k <= NumDatos; ++k) {
        valores[0] = DatoX[k];
        valores[1] = DatoY[k];
        for (int32_t j = 2; j <= Programa.NumPiezas; ++j)
            if (!CalculaPieza(Programa.Piezas[j], valores, valores[j]))
                return -1.0;
        const double d = DatoZ[k] - valores[Programa.NumPiezas];
        suma = suma + d * d;
        if (!std::isfinite(suma))
            return -1.0;
    }
    return suma;
}

double TPoblacion::EvaluaPorBloques(int32_t Indice)
{
    const TIndividuo& ind = Individuos[Indice];
    return TerminaEvaluacion(Indice,
                             NucleoVectorial(Nueva(Tarea(ind, evaluador::TodasLasPiezas(ind), true, &Columnas,
                                                         &PiezasPorPuntoPropias))));
}

// A task of a program evaluated whole, a new one most often: its probe
// first. Few losers' jobs fault, and they are computed without it.
evaluador::TTarea TPoblacion::Nueva(evaluador::TTarea Tarea) const
{
    Tarea.Sonda = &Sonda;
    return Tarea;
}

evaluador::TTarea TPoblacion::Tarea(const TIndividuo& Individuo, uint32_t Piezas, bool Sumar,
                                    evaluador::TColumnas* Columnas, uint64_t* Contador) const
{
    return {.Individuo = &Individuo,
            .Piezas = Piezas,
            .Sumar = Sumar,
            .X = &DatoX[1],
            .Y = &DatoY[1],
            .Z = &DatoZ[1],
            .Puntos = NumDatos,
            .PrimerBloque = BloqueArriesgado,
            .Columnas = Columnas,
            .PiezasPorPunto = Contador,
            .Rangos = &Rangos};
}

// The effects of an evaluation that gave `Suma` (-1 for a fault), as the
// point-by-point evaluation leaves them: with no points, nothing was computed
// and the fault flag keeps its value.
double TPoblacion::TerminaEvaluacion(int32_t Indice, double Suma)
{
    TIndividuo& ind = Individuos[Indice];
    ind.Evaluado = Suma >= 0;
    if (Suma < 0) {
        ErrorMatematico = true;
        return -1.0;
    }
    if (NumDatos > 0)
        ErrorMatematico = false;
    return Suma;
}

bool TPoblacion::ConAtajos() const { return !PorPunto && NucleoVectorial != nullptr; }

void TPoblacion::OlvidaAnticipados()
{
    TARVELIO_AFIRMA(!Ayudantes || !Ayudantes->HayPendientes());
    for (TAnticipado& a : Anticipados)
        a.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
}

// A loser has to be evaluated once it is next drawn, and it can only lose
// again after that, so evaluating it now costs no extra work. Now is cheaper:
// it differs from the winner, whose evaluation was fault-free, only in piece
// `Mutada`. Only that piece and those that depend on it can fault or change,
// so only they and their operands are computed; when the last piece does not
// depend on it, the error is the winner's. The computing is a job, which a
// helper thread may run while the cycles go on.
void TPoblacion::AnticipaPerdedor(int32_t Perdedor, const TIndividuo& Ganador, int32_t Mutada)
{
    const TIndividuo& ind = Individuos[Perdedor];
    TAnticipado& anticipado = Anticipados[Perdedor];
    // The loser's pieces were copied from the winner's a moment ago, with
    // wide stores that the CPU cannot forward to these narrow loads: read
    // where they were copied from, but for the one mutated.
    const auto pieza = [&](int32_t j) -> const TPieza& { return j == Mutada ? ind.Piezas[j] : Ganador.Piezas[j]; };
    // x and y never change: cambian holds pieces only.
    uint32_t cambian = Mutada >= 2 ? 1u << Mutada : 0u;
    for (int32_t k = Mutada + 1; k <= ind.NumPiezas; ++k)
        cambian |= static_cast<uint32_t>((SlotsQueLee(Ganador.Piezas[k]) & cambian) != 0) << k;
    if (cambian == 0) {
        ReservasDeMemoria[Perdedor] = {};
        anticipado.Fija(TAnticipado::Suma, Ganador.Ajuste);
        return;
    }
    const uint32_t calcular = ConLoQueLeen(ind.NumPiezas, cambian, pieza);
    const bool sumar = cambian >> ind.NumPiezas & 1u;
    // Built where the job will read it from: a copy would load it whole
    // right after its fields were stored one by one, and wait for them.
    const TTrabajo trabajo{.AjusteGanador = Ganador.Ajuste,
                           .Medido = MidiendoCiclo,
                           .Tarea = Tarea(ind, calcular, sumar, nullptr, nullptr),
                           .Nucleo = NucleoVectorial};
    TMemoriaTareas::TResultado guardado;
    if (Memoria.Busca(trabajo.Tarea, guardado, ReservasDeMemoria[Perdedor])) {
        if (guardado.Falla)
            anticipado.Fija(TAnticipado::Falla, 0.0);
        else
            anticipado.Fija(TAnticipado::Suma, sumar ? guardado.Suma : Ganador.Ajuste);
        return;
    }
    const bool enLinea = std::popcount(calcular) * static_cast<int64_t>(NumDatos) < PiezasPorPuntoParaEncargar;
    Encarga(anticipado, trabajo, enLinea);
}

// EvaluaIndividuo for a contender, with the same effects, taking the result
// worked out ahead when there is one.
double TPoblacion::EvaluaContendiente(int32_t Indice)
{
    TAnticipado& anticipado = Anticipados[Indice];
    const uint8_t estado = anticipado.Estado();
    TARVELIO_AFIRMA(!anticipado.EsPendiente());
    anticipado.Sello.store(TAnticipado::Ninguno, std::memory_order_relaxed);
    if (estado != TAnticipado::Ninguno) {
        Memoria.Guarda(ReservasDeMemoria[Indice], {.Falla = estado == TAnticipado::Falla,
                                                   .Suma = anticipado.Ajuste,
                                                   .Trabajo = anticipado.PiezasPorPuntoHechas});
        TicsCobrados += anticipado.TicsDeEjecucion;
    }
    if (estado == TAnticipado::Ninguno) {
        if (!MidiendoCiclo)
            return EvaluaNuevo(Indice);
        // Of its time, only what it did not wait for or hand over is serial.
        const uint64_t inicio = Tics() - TicsEspera - TicsTrabajosPropios;
        const double ajuste = EvaluaNuevo(Indice);
        TicsNuevos += Tics() - TicsEspera - TicsTrabajosPropios - inicio;
        return ajuste;
    }
    return TerminaEvaluacion(Indice, estado == TAnticipado::Falla ? -1.0 : anticipado.Ajuste);
}
