// The batch evaluator and the search's shortcuts must change nothing: every
// result, flag and draw is the point-by-point evaluation's, bit for bit.

#include "Apoyo.h"
#include "Evaluador.h"
#include "Mersenne.h"
#include "Poblacion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

struct TSerie {
    const char* Nombre;
    int32_t Puntos;
    std::vector<int32_t> Trampas;
};

class Vectorial_Evaluacion : public ::testing::TestWithParam<TSerie> {};

TEST_P(Vectorial_Evaluacion, CoincideConLaEvaluacionPorPunto)
{
    if (evaluador::NucleoDisponible() == nullptr)
        GTEST_SKIP() << "no vector kernel on this CPU";
    auto p = std::make_unique<TPoblacion>(77u);
    LlenaConTrampas(*p, GetParam().Puntos, GetParam().Trampas);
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
            const evaluador::TTarea tarea{&ind,        evaluador::TodasLasPiezas(ind), true,     &p->DatoX[1],
                                         &p->DatoY[1], &p->DatoZ[1], p->NumDatos, columnas.get(), &contador};
            ASSERT_TRUE(MismosBits(porPunto.Valor, nucleo(tarea)));
        }
    }
    // The traps must actually be met, or the series proves little.
    if (!GetParam().Trampas.empty()) {
        EXPECT_GT(fallas, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Series, Vectorial_Evaluacion,
    ::testing::Values(TSerie{"sin_trampas", 1000, {}},
                      // Around the edges of the 128-point blocks and of the series.
                      TSerie{"trampas_en_bordes", 1000, {1, 127, 128, 129, 256, 999, 1000}},
                      TSerie{"trampa_al_final", 1000, {1000}},
                      // A short last block: its unused lanes must neither fault nor count.
                      TSerie{"serie_corta", 131, {131}}, TSerie{"un_punto", 1, {}},
                      TSerie{"sin_puntos", 0, {}}),
    [](const auto& info) { return std::string(info.param.Nombre); });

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

// Everything a search leaves behind: the best record and every individual.
struct TFoto {
    std::vector<std::pair<int32_t, double>> Trayectoria;
    std::vector<TIndividuo> Individuos;
};

TFoto Busca(const std::string& archivo, int32_t tamano, int64_t ciclos, bool porPunto)
{
    auto p = std::make_unique<TPoblacion>(12345u);
    p->CargaDatos(archivo);
    p->IniciaPoblacion(tamano);
    p->PorPunto = porPunto;
    TFoto foto;
    for (int64_t c = 1; c <= ciclos; ++c) {
        p->Evoluciona();
        if (c % 500 == 0)
            foto.Trayectoria.emplace_back(p->MejorIndividuo, p->MejorAjuste);
    }
    foto.Trayectoria.emplace_back(MTAleatorio(), 0.0);  // the generator ends in the same place
    foto.Individuos.assign(&p->Individuos[1], &p->Individuos[tamano + 1]);
    return foto;
}

TEST(Vectorial_Busqueda, LaMismaBusquedaQuePorPunto)
{
    for (const char* ejemplo : {"cuadratica.trio", "seno.trio"}) {
        SCOPED_TRACE(ejemplo);
        const std::string archivo = apoyo::Ejemplo(ejemplo);
        const TFoto rapida = Busca(archivo, 300, 20000, false);
        const TFoto porPunto = Busca(archivo, 300, 20000, true);
        ASSERT_EQ(rapida.Trayectoria.size(), porPunto.Trayectoria.size());
        for (size_t n = 0; n < rapida.Trayectoria.size(); ++n) {
            EXPECT_EQ(rapida.Trayectoria[n].first, porPunto.Trayectoria[n].first);
            EXPECT_TRUE(MismosBits(rapida.Trayectoria[n].second, porPunto.Trayectoria[n].second));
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

}  // namespace
