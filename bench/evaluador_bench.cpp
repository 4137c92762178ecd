// The evaluator alone: point by point against the vector kernels, over the
// same fixed individuals and a 1000-point series. Throughput is reported as
// pieces x points per second (every piece that the point-by-point evaluation
// computes, whether or not a kernel found a cheaper way).

#include "Evaluador.h"
#include "Mersenne.h"
#include "Poblacion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int32_t Individuos = 256;
constexpr int32_t SinDivision[] = {operador::Suma, operador::Resta, operador::Producto};

// A smooth series without zeros, so that individuals rarely fault.
void LlenaDatos(TPoblacion& p)
{
    p.NumDatos = MAXDATOS;
    for (int32_t k = 1; k <= MAXDATOS; ++k) {
        p.DatoX[k] = 0.37 + (k % 40) * 0.21;
        p.DatoY[k] = -3.1 + (k / 40) * 0.26;
        p.DatoZ[k] = p.DatoX[k] * std::sin(p.DatoY[k]);
    }
    p.ActualizaRangos();
}

// Random individuals as the search makes them.
constexpr int32_t AlAzar = -1;

// Random individuals that evaluate without a fault. With a function code
// every piece uses that function and reads slots only, so that nothing folds
// into constants and the figure is that function's own.
std::unique_ptr<TPoblacion> Poblacion(int32_t codigo)
{
    auto p = std::make_unique<TPoblacion>(2024u);
    LlenaDatos(*p);
    p->PorPunto = true;
    for (int32_t i = 1; i <= Individuos; ++i) {
        do {
            p->CreaIndividuo(i);
            TIndividuo& ind = p->Individuos[i];
            if (codigo != AlAzar) {
                ind.NumPiezas = MAXPIEZAS;
                for (int32_t j = 2; j <= MAXPIEZAS; ++j) {
                    TPieza& pieza = ind.Piezas[j];
                    pieza.Funcion = codigo;
                    pieza.EsVariableA = pieza.EsVariableB = true;
                    pieza.IndiceA = MTAleatorio() % j;
                    pieza.IndiceB = MTAleatorio() % j;
                    // No division: it faults too often.
                    pieza.Operador = SinDivision[MTAleatorio() % 3];
                }
            }
        } while (p->EvaluaIndividuo(i) < 0);
    }
    return p;
}

int64_t PiezasPorPunto(const TPoblacion& p)
{
    int64_t piezas = 0;
    for (int32_t i = 1; i <= Individuos; ++i)
        piezas += p.Individuos[i].NumPiezas - 1;
    return piezas * p.NumDatos;
}

void PorPunto(benchmark::State& estado)
{
    auto p = Poblacion(static_cast<int32_t>(estado.range(0)));
    for (auto _ : estado)
        for (int32_t i = 1; i <= Individuos; ++i)
            benchmark::DoNotOptimize(p->EvaluaIndividuo(i));
    estado.SetItemsProcessed(estado.iterations() * PiezasPorPunto(*p));
}

void Nucleo(benchmark::State& estado, evaluador::TNucleo nucleo)
{
    if (nucleo == nullptr) {
        estado.SkipWithError("this CPU can't run this kernel");
        return;
    }
    auto p = Poblacion(static_cast<int32_t>(estado.range(0)));
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t contador = 0;
    for (auto _ : estado)
        for (int32_t i = 1; i <= Individuos; ++i) {
            const TIndividuo& ind = p->Individuos[i];
            const evaluador::TTarea tarea =
                p->Tarea(ind, evaluador::TodasLasPiezas(ind), true, columnas.get(), &contador);
            benchmark::DoNotOptimize(nucleo(tarea));
        }
    estado.SetItemsProcessed(estado.iterations() * PiezasPorPunto(*p));
}

void Avx512(benchmark::State& estado) { Nucleo(estado, evaluador::NucleoAvx512()); }
void Avx2(benchmark::State& estado) { Nucleo(estado, evaluador::NucleoAvx2()); }

void Casos(benchmark::internal::Benchmark* b)
{
    b->ArgName("funcion");
    b->Arg(AlAzar);
    for (int32_t codigo = funcion::Ninguna; codigo <= funcion::Raiz; ++codigo)
        b->Arg(codigo);
    b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(PorPunto)->Apply(Casos);
BENCHMARK(Avx512)->Apply(Casos);
BENCHMARK(Avx2)->Apply(Casos);

BENCHMARK_MAIN();
