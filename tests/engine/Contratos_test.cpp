// A wrong caller of the engine is stopped at the broken contract, in the
// builds that check them (sanitizers, Debug), before it can read or write
// out of bounds or divide by zero.

#include "Ayudas.h"
#include "Evaluador.h"
#include "Mersenne.h"
#include "Poblacion.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using ayudas::Pieza;

namespace {

#if defined(TARVELIO_CONTRATOS)
constexpr bool SeComprueban = true;
#else
constexpr bool SeComprueban = false;
#endif

// Individual 1 with pieces 2, 3, ... that are fine but for what a case breaks.
void Programa(TPoblacion& p)
{
    TIndividuo& ind = p.Individuos[1];
    ind.Creado = true;
    ind.NumPiezas = 3;
    ind.Piezas[2] = Pieza(funcion::Seno, true, 0, 0, operador::Suma, true, 1, 0);
    ind.Piezas[3] = Pieza(funcion::Ninguna, true, 2, 0, operador::Producto, false, 0, 2.0);
}

}  // namespace

TEST(Contratos, ArgumentosFueraDeRango)
{
    if (!SeComprueban)
        GTEST_SKIP() << "contracts are compiled out of this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        const char* nombre;
        std::function<void(TPoblacion&)> llama;
    } const casos[] = {
        // `% 0`, or a search for a second contender that never ends.
        {"un ciclo sin tamaño de población", [](TPoblacion& p) { p.Evoluciona(); }},
        {"un ciclo con un tamaño de 1",
         [](TPoblacion& p) {
             p.TamPoblacion = 1;
             p.Evoluciona();
         }},
        {"el individuo 0", [](TPoblacion& p) { p.CreaIndividuo(0); }},
        {"un individuo de más", [](TPoblacion& p) { p.CreaIndividuo(MAXINDIVIDUOS + 1); }},
        {"el valor del individuo 0", [](TPoblacion& p) { p.CalculaValor(0, 1, 2); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto p = ayudas::NuevaPoblacion();
        EXPECT_DEATH(caso.llama(*p), "contrato roto");
    }
}

TEST(Contratos, ProgramasMalFormados)
{
    if (!SeComprueban)
        GTEST_SKIP() << "contracts are compiled out of this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto evalua = [](TPoblacion& p) { p.EvaluaIndividuo(1); };
    struct {
        const char* nombre;
        std::function<void(TPoblacion&)> rompe;
        std::function<void(TPoblacion&)> llama;
    } const casos[] = {
        {"una pieza que lee su propia ranura", [](TPoblacion& p) { p.Individuos[1].Piezas[3].IndiceA = 3; }, evalua},
        {"lo mismo, punto a punto",
         [](TPoblacion& p) {
             p.Individuos[1].Piezas[3].IndiceB = 3;
             p.Individuos[1].Piezas[3].EsVariableB = true;
             p.PorPunto = true;
         },
         evalua},
        {"más piezas que ranuras", [](TPoblacion& p) { p.Individuos[1].NumPiezas = MAXPIEZAS + 1; },
         [](TPoblacion& p) { p.CalculaValor(1, 1, 2); }},
        {"más puntos que la serie", [](TPoblacion& p) { p.NumDatos = MAXDATOS + 1; }, evalua},
        // Stale ranges would let the kernel skip pieces that fault.
        {"datos escritos sin ActualizaRangos", [](TPoblacion& p) { p.DatoY[2] = -3; }, evalua},
        {"una función que no existe", [](TPoblacion& p) { p.Individuos[1].Piezas[2].Funcion = funcion::Raiz + 1; },
         [](TPoblacion& p) { p.TextoEcuacion(1); }},
        {"un operador que no existe", [](TPoblacion& p) { p.Individuos[1].Piezas[3].Operador = -1; },
         [](TPoblacion& p) { p.LongitudEcuacion(1); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        auto p = ayudas::NuevaPoblacion();
        Programa(*p);
        p->NumDatos = 2;
        p->ActualizaRangos();
        // Before the program is broken, the same call runs through.
        caso.llama(*p);
        caso.rompe(*p);
        EXPECT_DEATH(caso.llama(*p), "contrato roto");
    }
}

TEST(Contratos, TareasDelNucleoQueDejanFueraLoQueLeen)
{
    if (!SeComprueban)
        GTEST_SKIP() << "contracts are compiled out of this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto p = ayudas::NuevaPoblacion();
    Programa(*p);
    p->NumDatos = 1;
    p->ActualizaRangos();
    auto columnas = std::make_unique<evaluador::TColumnas>();
    uint64_t contador = 0;
    const auto tarea = [&](uint32_t piezas, bool sumar) {
        return p->Tarea(p->Individuos[1], piezas, sumar, columnas.get(), &contador);
    };
    for (evaluador::TNucleo nucleo : {evaluador::NucleoAvx512(), evaluador::NucleoAvx2()}) {
        if (nucleo == nullptr)
            continue;
        nucleo(tarea(1u << 2 | 1u << 3, true));
        nucleo(tarea(1u << 2, false));
        // Piece 3 reads piece 2, which the task leaves out.
        EXPECT_DEATH(nucleo(tarea(1u << 3, true)), "contrato roto");
        // The sum reads piece 3, which the task leaves out.
        EXPECT_DEATH(nucleo(tarea(1u << 2, true)), "contrato roto");
        // Piece 4 is not one of the individual's.
        EXPECT_DEATH(nucleo(tarea(1u << 2 | 1u << 3 | 1u << 4, true)), "contrato roto");
    }
}

TEST(Contratos, UnaLlaveSinPalabras)
{
    if (!SeComprueban)
        GTEST_SKIP() << "contracts are compiled out of this build";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t llave[] = {1};
    EXPECT_DEATH(MTIniciaArreglo(llave, 0), "contrato roto");
}
