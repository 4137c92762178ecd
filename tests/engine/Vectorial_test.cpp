// The batch evaluator and the search's shortcuts must change nothing: every
// result, flag and draw is the point-by-point evaluation's, bit for bit.

#include "Apoyo.h"
#include "Ayudas.h"
#include "Evaluador.h"
#include "Mersenne.h"
#include "Poblacion.h"
#include "Texto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

bool MismosBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A 1000-point series with traps at chosen points: y = 0 (divisions by y
// fault there), x = 1e300 (products overflow there), and x = y (x - y is 0,
// so a logarithm of it faults there).
void LlenaConTrampas(TPoblacion& p, int32_t puntos, const std::vector<int32_t>& trampas)
{
    p.NumDatos = puntos;
    for (int32_t k = 1; k <= puntos; ++k) {
        p.DatoX[k] = 0.5 + (k % 37) * 0.3;
        p.DatoY[k] = -4.0 + (k % 53) * 0.17;
        p.DatoZ[k] = p.DatoX[k] * p.DatoX[k] - p.DatoY[k] / 2;
    }
    for (size_t n = 0; n < trampas.size(); ++n) {
        const int32_t k = trampas[n];
        switch (n % 3) {
        case 0: p.DatoY[k] = 0.0; break;
        case 1: p.DatoX[k] = 1e300; break;
        default: p.DatoY[k] = p.DatoX[k]; break;
        }
    }
    p.ActualizaRangos();
}

struct TResultado {
    double Valor;
    bool Error;
    bool Evaluado;
};

TResultado Evalua(TPoblacion& p, int32_t i, bool porPunto)
{
    p.PorPunto = porPunto;
    p.ErrorMatematico = false;
    const double v = p.EvaluaIndividuo(i);
    return {v, p.ErrorMatematico, p.Individuos[i].Evaluado};
}

// Whether a piece faults at some point; the sum may still overflow where none does.
bool FallaUnaPieza(TPoblacion& p, int32_t i)
{
    for (int32_t k = 1; k <= p.NumDatos; ++k) {
        p.CalculaValor(i, p.DatoX[k], p.DatoY[k]);
        if (p.ErrorMatematico)
            return true;
    }
    return false;
}

// Points that make random programs fault now and then: zeros of both signs,
// denormals, huge and negative values besides ordinary ones.
void LlenaConValoresDificiles(TPoblacion& p)
{
    const double valores[] = {0.0, -0.0, 1e-310, -2.5, 3.0, 1e150, -1e200, 0.5, 7.0, 9.3e18, -1.0, 2.0};
    p.NumDatos = 300;
    for (int32_t k = 1; k <= p.NumDatos; ++k) {
        p.DatoX[k] = valores[k % 12] * (1 + k * 1e-3);
        p.DatoY[k] = valores[(k * 7) % 12];
        p.DatoZ[k] = std::sin(k * 0.1) * 10;
    }
    p.ActualizaRangos();
}

// 100 points of z = sin(x) + sin(y^2) on [0, 1]^2: bounds prove most pieces
// fault-free there, so the kernel leaves out most of those the sum does not read.
void LlenaUnidad(TPoblacion& p)
{
    p.NumDatos = 100;
    for (int32_t k = 1; k <= p.NumDatos; ++k) {
        p.DatoX[k] = (k % 10) / 9.0;
        p.DatoY[k] = (k / 10) / 9.0;
        p.DatoZ[k] = std::sin(p.DatoX[k]) + std::sin(p.DatoY[k] * p.DatoY[k]);
    }
    p.ActualizaRangos();
}

struct TSerie {
    const char* Nombre;
    std::function<void(TPoblacion&)> Llena;
    // The faults the series must provoke among the random individuals, or
    // it proves little.
    int MinimoDeFallas;
};

TSerie ConTrampas(const char* nombre, int32_t puntos, std::vector<int32_t> trampas)
{
    const int minimo = trampas.empty() ? 0 : 100;
    return {nombre, [=](TPoblacion& p) { LlenaConTrampas(p, puntos, trampas); }, minimo};
}

TSerie Ejemplo(const char* archivo)
{
    return {archivo,
            [=](TPoblacion& p) {
                plataforma::FijaSeparadorDecimal('.');
                p.CargaDatos(apoyo::Ejemplo(archivo));
            },
            1};
}

class Vectorial_Evaluacion : public ::testing::TestWithParam<TSerie> {};

TEST_P(Vectorial_Evaluacion, CoincideConLaEvaluacionPorPunto)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel on this CPU";
    auto p = std::make_unique<TPoblacion>(77u);
    GetParam().Llena(*p);
    int fallas = 0;
    for (int32_t i = 1; i <= 3000; ++i) {
        p->CreaIndividuo(i);
        const TResultado porPunto = Evalua(*p, i, true);
        const TResultado lote = Evalua(*p, i, false);
        SCOPED_TRACE("individual " + std::to_string(i));
        ASSERT_TRUE(MismosBits(porPunto.Valor, lote.Valor)) << porPunto.Valor << " vs " << lote.Valor;
        ASSERT_EQ(porPunto.Error, lote.Error);
        ASSERT_EQ(porPunto.Evaluado, lote.Evaluado);
        fallas += porPunto.Error;

        // Every kernel this CPU can run, not only the one the store picked.
        const TIndividuo& ind = p->Individuos[i];
        for (evaluador::TNucleo nucleo : {evaluador::NucleoAvx512(), evaluador::NucleoAvx2()}) {
            if (nucleo == nullptr)
                continue;
            auto columnas = std::make_unique<evaluador::TColumnas>();
            uint64_t contador = 0;
            const evaluador::TTarea tarea =
                p->Tarea(ind, evaluador::TodasLasPiezas(ind), true, columnas.get(), &contador);
            ASSERT_TRUE(MismosBits(porPunto.Valor, nucleo(tarea)));
            // Only the faults wanted: what a mutation outside the last piece's
            // cone needs, where bounds leave out most pieces.
            const evaluador::TTarea fallas =
                p->Tarea(ind, evaluador::TodasLasPiezas(ind), false, columnas.get(), &contador);
            ASSERT_EQ(nucleo(fallas), FallaUnaPieza(*p, i) ? -1.0 : 0.0);
        }
    }
    EXPECT_GE(fallas, GetParam().MinimoDeFallas);
    EXPECT_LT(fallas, 3000);
}

INSTANTIATE_TEST_SUITE_P(
    Series, Vectorial_Evaluacion,
    ::testing::Values(ConTrampas("sin_trampas", 1000, {}),
                      // Around the edges of the 128-point blocks and of the series.
                      ConTrampas("trampas_en_bordes", 1000, {1, 127, 128, 129, 256, 999, 1000}),
                      ConTrampas("trampa_al_final", 1000, {1000}),
                      // A short last block: its unused lanes must neither fault nor count.
                      ConTrampas("serie_corta", 131, {131}), ConTrampas("un_punto", 1, {}),
                      ConTrampas("sin_puntos", 0, {}),
                      TSerie{"valores_dificiles", LlenaConValoresDificiles, 100},
                      TSerie{"unidad", LlenaUnidad, 1}, Ejemplo("seno.trio"),
                      Ejemplo("cuadratica.trio")),
    [](const auto& info) {
        std::string nombre = info.param.Nombre;
        std::replace(nombre.begin(), nombre.end(), '.', '_');
        return nombre;
    });

TEST(Vectorial_Evaluacion, SumaQueDesbordaSoloEnElUltimoPunto)
{
    auto p = std::make_unique<TPoblacion>(1u);
    LlenaConTrampas(*p, 1000, {});
    p->DatoZ[1000] = 1e200;  // (z - y)^2 overflows only there
    TIndividuo& ind = p->Individuos[1];
    ind.Creado = true;
    ind.NumPiezas = 1;
    EXPECT_EQ(Evalua(*p, 1, true).Valor, -1.0);
    const TResultado lote = Evalua(*p, 1, false);
    EXPECT_EQ(lote.Valor, -1.0);
    EXPECT_TRUE(lote.Error);
    EXPECT_FALSE(lote.Evaluado);
}

// The block where |x| or |y| is smallest goes first: a task that faults only
// there stops after that one block, and one that faults elsewhere or not at
// all gives what the blocks in their order give, with the same work.
TEST(Vectorial_Evaluacion, ElBloqueArriesgadoVaPrimero)
{
    auto p = std::make_unique<TPoblacion>(1u);
    LlenaConTrampas(*p, 1000, {});
    p->DatoY[451] = 0.0;        // point 450: block 3
    p->DatoX[901] = 1e300;      // point 900: block 7, the last and short one
    p->ActualizaRangos();
    struct TCaso {
        const char* Nombre;
        TPieza Pieza;
        double Esperado;           // -1: a fault
        uint64_t TrabajoEnOrden;   // with the blocks in their order
        uint64_t TrabajoArriesgado;
    };
    const TCaso casos[] = {
        // 1 / y faults at point 450 only.
        {"fault in the risky block", ayudas::Pieza(0, false, 0, 1.0, operador::Division, true, 1, 0), -1.0,
         4 * 128, 128},
        // x * x overflows at point 900 only.
        {"fault in a later block", ayudas::Pieza(0, true, 0, 0, operador::Producto, true, 0, 0), -1.0, 1000, 1000},
        // y + 1 reads nothing that overflows.
        {"no fault", ayudas::Pieza(0, true, 1, 0, operador::Suma, false, 0, 1.0), 0.0, 1000, 1000},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        TIndividuo& ind = p->Individuos[1];
        ind.Creado = true;
        ind.NumPiezas = 2;
        ind.Piezas[2] = caso.Pieza;
        const TResultado porPunto = Evalua(*p, 1, true);
        for (evaluador::TNucleo nucleo : {evaluador::NucleoAvx512(), evaluador::NucleoAvx2()}) {
            if (nucleo == nullptr)
                continue;
            auto columnas = std::make_unique<evaluador::TColumnas>();
            uint64_t trabajo = 0;
            evaluador::TTarea tarea = p->Tarea(ind, evaluador::TodasLasPiezas(ind), true, columnas.get(), &trabajo);
            ASSERT_EQ(tarea.PrimerBloque, 3);
            const double arriesgado = nucleo(tarea);
            EXPECT_EQ(trabajo, caso.TrabajoArriesgado);
            trabajo = 0;
            tarea.PrimerBloque = 0;
            const double enOrden = nucleo(tarea);
            EXPECT_EQ(trabajo, caso.TrabajoEnOrden);
            ASSERT_TRUE(MismosBits(arriesgado, enOrden));
            ASSERT_TRUE(MismosBits(arriesgado, porPunto.Valor));
            EXPECT_EQ(arriesgado < 0, caso.Esperado < 0);
        }
    }
}

TEST(Vectorial_Evaluacion, BloqueArriesgadoDondeXoYEsMenor)
{
    struct TCaso {
        const char* Nombre;
        std::vector<std::pair<int32_t, double>> X;  // point, value; x = 5 elsewhere
        std::vector<std::pair<int32_t, double>> Y;  // y = -7 elsewhere
        int32_t Puntos;
        int32_t Bloque;
    };
    const TCaso casos[] = {
        {"nothing smaller: the first point", {}, {}, 1000, 0},
        {"a zero y", {}, {{300, 0.0}}, 1000, 2},
        {"a negative zero x", {{700, -0.0}}, {}, 1000, 5},
        {"the smaller magnitude wins", {{130, 0.5}}, {{900, -0.25}}, 1000, 7},
        {"ties go to the first", {{600, 0.0}}, {{200, 0.0}}, 1000, 1},
        {"no points", {}, {}, 0, 0},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        std::vector<double> x(1000, 5.0), y(1000, -7.0);
        for (const auto& [k, v] : caso.X)
            x[k] = v;
        for (const auto& [k, v] : caso.Y)
            y[k] = v;
        EXPECT_EQ(evaluador::BloqueArriesgado(x.data(), y.data(), caso.Puntos), caso.Bloque);
    }
}

// The probe's points: x, y, x - y and x + y nearest 0, then the largest x and
// y, each point once, the spare lanes repeating the first.
TEST(Vectorial_Evaluacion, LaSondaTomaLosPuntosDeRiesgo)
{
    // x = 2 + k/100 and y = 10 + k/50 elsewhere: no candidate falls on them.
    std::vector<double> x(300), y(300);
    for (int32_t k = 0; k < 300; ++k) {
        x[k] = 2.0 + k / 100.0;
        y[k] = 10.0 + k / 50.0;
    }
    x[40] = 0.25;  // x nearest 0
    y[41] = -0.5;  // y nearest 0
    x[42] = 7.0;   // x - y = 0
    y[42] = 7.0;
    x[43] = 1.0;   // x + y = 0
    y[43] = -1.0;
    x[44] = -90.0;  // the largest x
    y[45] = 500.0;  // the largest y
    const evaluador::TSonda sonda = evaluador::SondaDe(x.data(), y.data(), 300);
    const int32_t esperados[] = {40, 41, 42, 43, 44, 45};
    ASSERT_EQ(sonda.Puntos, 6);
    for (int32_t n = 0; n < 6; ++n) {
        EXPECT_EQ(sonda.X[n], x[esperados[n]]) << n;
        EXPECT_EQ(sonda.Y[n], y[esperados[n]]) << n;
    }
    for (int32_t n = 6; n < evaluador::TSonda::MAXPUNTOS; ++n)
        EXPECT_TRUE(sonda.X[n] == sonda.X[0] && sonda.Y[n] == sonda.Y[0]) << n;

    // One point is every candidate at once: it is taken once.
    const double uno = 3.0, otro = -2.0;
    const evaluador::TSonda sola = evaluador::SondaDe(&uno, &otro, 1);
    EXPECT_EQ(sola.Puntos, 1);
    EXPECT_EQ(evaluador::SondaDe(x.data(), y.data(), 0).Puntos, 0);
}

// A probe point that faults ends the task after the probe, with the work of
// its points; without a fault there, the task gives what it gives without
// the probe, with the probe's work besides.
TEST(Vectorial_Evaluacion, LaSondaVaAntesQueLosBloques)
{
    auto p = std::make_unique<TPoblacion>(1u);
    LlenaConTrampas(*p, 1000, {});
    p->DatoY[451] = 0.0;  // y nearest 0: a probe point, in block 3
    p->ActualizaRangos();
    const evaluador::TSonda sonda = evaluador::SondaDe(&p->DatoX[1], &p->DatoY[1], p->NumDatos);
    TIndividuo& ind = p->Individuos[1];
    ind.Creado = true;
    ind.NumPiezas = 2;
    for (evaluador::TNucleo nucleo : {evaluador::NucleoAvx512(), evaluador::NucleoAvx2()}) {
        if (nucleo == nullptr)
            continue;
        auto columnas = std::make_unique<evaluador::TColumnas>();
        uint64_t trabajo = 0;
        // 1 / y
        ind.Piezas[2] = ayudas::Pieza(0, false, 0, 1.0, operador::Division, true, 1, 0);
        evaluador::TTarea tarea = p->Tarea(ind, evaluador::TodasLasPiezas(ind), true, columnas.get(), &trabajo);
        tarea.Sonda = &sonda;
        EXPECT_EQ(nucleo(tarea), -1.0);
        EXPECT_EQ(trabajo, static_cast<uint64_t>(sonda.Puntos));
        // y + 1
        ind.Piezas[2] = ayudas::Pieza(0, true, 1, 0, operador::Suma, false, 0, 1.0);
        trabajo = 0;
        const double conSonda = nucleo(tarea);
        EXPECT_EQ(trabajo, 1000u + static_cast<uint64_t>(sonda.Puntos));
        tarea.Sonda = nullptr;
        ASSERT_TRUE(MismosBits(conSonda, nucleo(tarea)));
        ASSERT_TRUE(MismosBits(conSonda, Evalua(*p, 1, true).Valor));
    }
}

// Everything a search leaves behind: the best record after every cycle, the
// best equation, and every individual.
struct TFoto {
    std::vector<std::pair<int32_t, double>> Trayectoria;
    std::string Ecuacion;
    std::vector<TIndividuo> Individuos;
};

TFoto Busca(const std::string& archivo, int32_t tamano, int64_t ciclos, bool porPunto, int32_t hilos)
{
    auto p = std::make_unique<TPoblacion>(12345u);
    plataforma::FijaSeparadorDecimal('.');
    p->CargaDatos(archivo);
    p->IniciaPoblacion(tamano);
    p->PorPunto = porPunto;
    p->FijaHilos(hilos);
    TFoto foto;
    for (int64_t c = 1; c <= ciclos; ++c) {
        p->Evoluciona();
        foto.Trayectoria.emplace_back(p->MejorIndividuo, p->MejorAjuste);
    }
    foto.Trayectoria.emplace_back(MTAleatorio(), 0.0);  // the generator ends in the same place
    p->EsperaTrabajos();
    if (p->MejorIndividuo != -1)
        foto.Ecuacion = p->TextoEcuacion(p->MejorIndividuo);
    foto.Individuos.assign(&p->Individuos[1], &p->Individuos[tamano + 1]);
    return foto;
}

// The fast path with its shortcuts, in one thread and with helper threads
// (more of them than this machine may have cores), against the plain
// evaluation, which always runs in one.
TEST(Vectorial_Busqueda, LaMismaBusquedaQuePorPunto)
{
    // Fewer cycles under ThreadSanitizer, where only the hand-overs matter.
#if defined(__SANITIZE_THREAD__)
    constexpr int64_t parte = 4;
#else
    constexpr int64_t parte = 1;
#endif
    const struct {
        const char* ejemplo;
        int32_t tamano;
        int64_t ciclos;
    } casos[] = {{"cuadratica.trio", 300, 20000}, {"seno.trio", 300, 20000}, {"lineal.trio", 200, 6000}};
    for (const auto& caso : casos) {
        const std::string archivo = apoyo::Ejemplo(caso.ejemplo);
        const TFoto porPunto = Busca(archivo, caso.tamano, caso.ciclos / parte, true, 4);
        for (int32_t hilos : {1, 2, 5}) {
            SCOPED_TRACE(std::string(caso.ejemplo) + ", " + std::to_string(hilos) + " threads");
            const TFoto rapida = Busca(archivo, caso.tamano, caso.ciclos / parte, false, hilos);
            EXPECT_FALSE(rapida.Ecuacion.empty());
            EXPECT_EQ(rapida.Ecuacion, porPunto.Ecuacion);
            ASSERT_EQ(rapida.Trayectoria.size(), porPunto.Trayectoria.size());
            for (size_t n = 0; n < rapida.Trayectoria.size(); ++n) {
                ASSERT_EQ(rapida.Trayectoria[n].first, porPunto.Trayectoria[n].first) << "cycle " << n + 1;
                ASSERT_TRUE(MismosBits(rapida.Trayectoria[n].second, porPunto.Trayectoria[n].second))
                    << "cycle " << n + 1;
            }
            for (size_t i = 0; i < rapida.Individuos.size(); ++i) {
                const TIndividuo& a = rapida.Individuos[i];
                const TIndividuo& b = porPunto.Individuos[i];
                SCOPED_TRACE("individual " + std::to_string(i + 1));
                ASSERT_EQ(a.Creado, b.Creado);
                ASSERT_EQ(a.Evaluado, b.Evaluado);
                ASSERT_EQ(a.NumPiezas, b.NumPiezas);
                ASSERT_TRUE(MismosBits(a.Ajuste, b.Ajuste));
                ASSERT_EQ(std::memcmp(a.Piezas, b.Piezas, sizeof a.Piezas), 0);
            }
        }
    }
}

}  // namespace
