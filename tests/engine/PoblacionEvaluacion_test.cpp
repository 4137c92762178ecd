#include "Ayudas.h"
#include "Poblacion.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using ayudas::Pieza;

namespace {

constexpr double DosA63 = 9223372036854775808.0;
constexpr double Denormal = std::numeric_limits<double>::denorm_min();

class Poblacion_Evaluacion : public testing::Test {
protected:
    // Individual 1 made of the given pieces 2, 3, ...
    void Individuo(std::initializer_list<TPieza> piezas)
    {
        TIndividuo& ind = p->Individuos[1];
        ind.Creado = true;
        ind.NumPiezas = 1;
        for (const TPieza& pieza : piezas)
            ind.Piezas[++ind.NumPiezas] = pieza;
    }

    void Datos(const std::vector<std::array<double, 3>>& puntos)
    {
        p->NumDatos = static_cast<int32_t>(puntos.size());
        for (size_t k = 0; k < puntos.size(); ++k) {
            p->DatoX[k + 1] = puntos[k][0];
            p->DatoY[k + 1] = puntos[k][1];
            p->DatoZ[k + 1] = puntos[k][2];
        }
    }

    std::unique_ptr<TPoblacion> p = ayudas::NuevaPoblacion();
};

// Both ways of evaluating must give the same results, bit for bit.
const bool Modos[] = {true, false};

std::string Modo(bool porPunto) { return porPunto ? "punto a punto" : "por bloques"; }

// x Operador y, then Funcion.
TPieza XconY(int32_t operador, int32_t funcion) { return Pieza(funcion, true, 0, 0, operador, true, 1, 0); }

}  // namespace

TEST_F(Poblacion_Evaluacion, FallosYValoresDeUnaPieza)
{
    constexpr bool Falla = true;
    constexpr bool Exacto = true;
    struct {
        const char* nombre;
        int32_t operador, funcion;
        double x, y;
        bool falla;
        double valor;
        bool exacto;
    } const casos[] = {
        {"x+y", 0, 0, 6, 3, !Falla, 9, Exacto},
        {"x-y toma x primero", 1, 0, 6, 3, !Falla, 3, Exacto},
        {"x*y", 2, 0, 6, 3, !Falla, 18, Exacto},
        {"x/y toma x primero", 3, 0, 6, 3, !Falla, 2, Exacto},
        {"redondeo a doble", 0, 0, 0.1, 0.2, !Falla, 0.30000000000000004, Exacto},
        {"1/+0", 3, 0, 1, 0.0, Falla, 0, Exacto},
        {"1/-0", 3, 0, 1, -0.0, Falla, 0, Exacto},
        {"0/0", 3, 0, 0, 0.0, Falla, 0, Exacto},
        {"0/-0 con abs", 3, 4, 0, -0.0, Falla, 0, Exacto},
        {"0/denormal", 3, 0, 0, Denormal, !Falla, 0, Exacto},
        {"1/denormal desborda", 3, 0, 1, Denormal, Falla, 0, Exacto},
        {"1/denormal desborda aun con atan", 3, 5, 1, Denormal, Falla, 0, Exacto},
        {"1e200*1e200", 2, 0, 1e200, 1e200, Falla, 0, Exacto},
        {"seno(1e200*1e200)", 2, 1, 1e200, 1e200, Falla, 0, Exacto},
        {"cos(1e200*1e200)", 2, 2, 1e200, 1e200, Falla, 0, Exacto},
        {"atan(1e200*1e200)", 2, 5, 1e200, 1e200, Falla, 0, Exacto},
        {"-1e200*1e200 con abs", 2, 4, -1e200, 1e200, Falla, 0, Exacto},
        {"max+max", 0, 0, DBL_MAX, DBL_MAX, Falla, 0, Exacto},
        {"-max-max", 1, 0, -DBL_MAX, DBL_MAX, Falla, 0, Exacto},
        {"max+1 no desborda", 0, 0, DBL_MAX, 1, !Falla, DBL_MAX, Exacto},
        {"ln(abs(0+0))", 0, 6, 0, 0, Falla, 0, Exacto},
        {"ln(abs(0*-1))", 2, 6, 0, -1, Falla, 0, Exacto},
        {"ln(abs(denormal))", 0, 6, Denormal, 0, !Falla, -744.4400719213812, !Exacto},
        {"ln(abs(0-e))", 1, 6, 0, M_E, !Falla, 1, !Exacto},
        {"ln(abs(1))", 2, 6, 1, 1, !Falla, 0, Exacto},
        {"raiz(abs(0-4))", 1, 7, 0, 4, !Falla, 2, Exacto},
        {"raiz(abs(denormal))", 0, 7, Denormal, 0, !Falla, std::sqrt(Denormal), Exacto},
        {"abs(0-3)", 1, 4, 0, 3, !Falla, 3, Exacto},
        {"abs(-0)", 2, 4, 0, -1, !Falla, 0, Exacto},
        {"seno(1)", 0, 1, 1, 0, !Falla, 0.8414709848078965, !Exacto},
        {"cos(1)", 0, 2, 1, 0, !Falla, 0.5403023058681398, !Exacto},
        {"tan(1)", 0, 3, 1, 0, !Falla, 1.5574077246549023, !Exacto},
        {"atan(1)", 0, 5, 1, 0, !Falla, M_PI_4, !Exacto},
        {"atan(-max)", 0, 5, -DBL_MAX, 0, !Falla, -M_PI_2, !Exacto},
        {"seno(2^63)", 0, 1, DosA63, 0, !Falla, 0, Exacto},
        {"cos(2^63)", 0, 2, DosA63, 0, !Falla, 0, Exacto},
        {"seno(-2^63)", 0, 1, -DosA63, 0, !Falla, 0, Exacto},
        {"cos(-1e300)", 0, 2, -1e300, 0, !Falla, 0, Exacto},
        {"seno(max)", 0, 1, DBL_MAX, 0, !Falla, 0, Exacto},
        {"tan(2^63)", 0, 3, DosA63, 0, Falla, 0, Exacto},
        {"tan(-2^63)", 0, 3, -DosA63, 0, Falla, 0, Exacto},
        {"tan(1e300)", 0, 3, 1e300, 0, Falla, 0, Exacto},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Individuo({XconY(caso.operador, caso.funcion)});
        const double valor = p->CalculaValor(1, caso.x, caso.y);
        EXPECT_EQ(p->ErrorMatematico, caso.falla);
        if (caso.falla)
            EXPECT_EQ(valor, 0.0);
        else if (caso.exacto)
            EXPECT_EQ(valor, caso.valor);
        else
            EXPECT_NEAR(valor, caso.valor, 4e-16 * std::fabs(caso.valor) + 1e-300);

        // With the value itself as z, a faultless evaluation sums exactly 0.
        Datos({{caso.x, caso.y, valor}});
        for (bool porPunto : Modos) {
            SCOPED_TRACE(Modo(porPunto));
            p->PorPunto = porPunto;
            p->Individuos[1].Evaluado = true;
            p->ErrorMatematico = !caso.falla;
            const double ajuste = p->EvaluaIndividuo(1);
            EXPECT_EQ(p->ErrorMatematico, caso.falla);
            EXPECT_EQ(p->Individuos[1].Evaluado, !caso.falla);
            EXPECT_EQ(ajuste, caso.falla ? -1.0 : 0.0);
        }
    }
}

TEST_F(Poblacion_Evaluacion, JustoPorDebajoDe2A63LasTresFuncionesDanValores)
{
    const double r = std::nextafter(DosA63, 0.0);
    double valor[4];
    for (int32_t funcion : {1, 2, 3}) {
        Individuo({XconY(0, funcion)});
        valor[funcion] = p->CalculaValor(1, r, 0);
        EXPECT_FALSE(p->ErrorMatematico) << funcion;
    }
    const double seno = valor[1], coseno = valor[2], tangente = valor[3];
    EXPECT_LE(std::fabs(seno), 1.0);
    EXPECT_LE(std::fabs(coseno), 1.0);
    EXPECT_NEAR(seno * seno + coseno * coseno, 1.0, 1e-12);
    EXPECT_NEAR(tangente, seno / coseno, 1e-9 * std::fabs(tangente));
    EXPECT_NE(seno, 0.0);
}

TEST_F(Poblacion_Evaluacion, UnFalloTerminaElCalculoSinEscribirMasRanuras)
{
    // Piece 2 divides by y; piece 3 would add x.
    Individuo({XconY(3, 0), Pieza(0, true, 2, 0, 0, true, 0, 0)});
    EXPECT_EQ(p->CalculaValor(1, 6, 3), 8.0);
    p->Valores[2] = 111;
    p->Valores[3] = 222;
    EXPECT_EQ(p->CalculaValor(1, 6, 0), 0.0);
    EXPECT_TRUE(p->ErrorMatematico);
    EXPECT_EQ(p->Valores[2], 111);
    EXPECT_EQ(p->Valores[3], 222);
    // The next call starts afresh.
    EXPECT_EQ(p->CalculaValor(1, 1, 1), 2.0);
    EXPECT_FALSE(p->ErrorMatematico);
}

TEST_F(Poblacion_Evaluacion, UnaPiezaDaYEnCadaPunto)
{
    Individuo({});
    EXPECT_EQ(p->CalculaValor(1, 5, -7.25), -7.25);
    Datos({{1, 2, 5}, {0, -1, 1}, {3, 0.5, 0.5}});
    for (bool porPunto : Modos) {
        SCOPED_TRACE(Modo(porPunto));
        p->PorPunto = porPunto;
        EXPECT_EQ(p->EvaluaIndividuo(1), 13.0);
        EXPECT_TRUE(p->Individuos[1].Evaluado);
        EXPECT_FALSE(p->ErrorMatematico);
    }
}

TEST_F(Poblacion_Evaluacion, SinPuntosElErrorEsCeroYElIndicadorNoCambia)
{
    // Piece 2 would fault at any point: no piece runs.
    Individuo({XconY(3, 0)});
    for (bool porPunto : Modos) {
        for (bool indicador : {false, true}) {
            SCOPED_TRACE(Modo(porPunto));
            p->PorPunto = porPunto;
            p->ErrorMatematico = indicador;
            p->Individuos[1].Evaluado = false;
            EXPECT_EQ(p->EvaluaIndividuo(1), 0.0);
            EXPECT_TRUE(p->Individuos[1].Evaluado);
            EXPECT_EQ(p->ErrorMatematico, indicador);
        }
    }
}

TEST_F(Poblacion_Evaluacion, UnFalloEnElPuntoKTerminaLaEvaluacion)
{
    // 130 points: more than one block of the batch evaluator, the last one partial.
    constexpr int32_t Puntos = 130;
    Individuo({XconY(3, 0)});
    for (int32_t k : {0, 1, 2, 127, 128, 129, 130}) {
        SCOPED_TRACE("falla en el punto " + std::to_string(k));
        std::vector<std::array<double, 3>> puntos;
        for (int32_t i = 1; i <= Puntos; ++i)
            puntos.push_back({double(i), i == k ? 0.0 : 2.0, double(i) / 2});
        Datos(puntos);
        // Stale data past NumDatos is never read.
        p->DatoY[Puntos + 1] = 0;
        for (bool porPunto : Modos) {
            SCOPED_TRACE(Modo(porPunto));
            p->PorPunto = porPunto;
            p->Individuos[1].Evaluado = true;
            const double ajuste = p->EvaluaIndividuo(1);
            if (k == 0) {
                EXPECT_EQ(ajuste, 0.0);
                EXPECT_TRUE(p->Individuos[1].Evaluado);
                EXPECT_FALSE(p->ErrorMatematico);
                continue;
            }
            EXPECT_EQ(ajuste, -1.0);
            EXPECT_FALSE(p->Individuos[1].Evaluado);
            EXPECT_TRUE(p->ErrorMatematico);
            if (porPunto) {
                EXPECT_EQ(p->Valores[0], double(k)) << "the points after the fault were evaluated";
            }
        }
    }
}

TEST_F(Poblacion_Evaluacion, LaSumaQueDesbordaEsUnFallo)
{
    // Each square is about 1e308 and in range; two of them are not.
    Individuo({});
    for (bool porPunto : Modos) {
        SCOPED_TRACE(Modo(porPunto));
        p->PorPunto = porPunto;
        Datos({{0, 0, 1e154}});
        EXPECT_EQ(p->EvaluaIndividuo(1), 1e154 * 1e154);
        EXPECT_FALSE(p->ErrorMatematico);
        Datos({{0, 0, 1e154}, {0, 0, -1e154}, {0, 0, 1}});
        EXPECT_EQ(p->EvaluaIndividuo(1), -1.0);
        EXPECT_TRUE(p->ErrorMatematico);
        EXPECT_FALSE(p->Individuos[1].Evaluado);
    }
}

TEST_F(Poblacion_Evaluacion, LaSumaSeRedondeaTrasCadaPuntoEnSuOrden)
{
    // 1 first, then 2^-54 again and again: each addition rounds back to 1. In
    // any other order the small squares would add up and show.
    Individuo({});
    std::vector<std::array<double, 3>> puntos{{0, 0, 1}};
    for (int i = 0; i < 299; ++i)
        puntos.push_back({0, 0, std::ldexp(1.0, -27)});
    Datos(puntos);
    for (bool porPunto : Modos) {
        SCOPED_TRACE(Modo(porPunto));
        p->PorPunto = porPunto;
        EXPECT_EQ(p->EvaluaIndividuo(1), 1.0);
    }
}

TEST_F(Poblacion_Evaluacion, EvaluarDosVecesDaLoMismo)
{
    // A stale fault is cleared by a faultless evaluation.
    Individuo({Pieza(1, true, 0, 0, 2, false, 0, 0.37), Pieza(0, true, 2, 0, 1, true, 1, 0)});
    Datos({{1, 2, 3}, {0.5, -4, 1e3}, {-7, 0.1, 2.5}});
    for (bool porPunto : Modos) {
        SCOPED_TRACE(Modo(porPunto));
        p->PorPunto = porPunto;
        p->ErrorMatematico = true;
        const double primera = p->EvaluaIndividuo(1);
        EXPECT_FALSE(p->ErrorMatematico);
        const double segunda = p->EvaluaIndividuo(1);
        EXPECT_EQ(std::memcmp(&primera, &segunda, sizeof primera), 0);
        EXPECT_TRUE(p->Individuos[1].Evaluado);
        double esperada = 0;
        for (int k = 1; k <= 3; ++k) {
            const double v = p->CalculaValor(1, p->DatoX[k], p->DatoY[k]);
            const double d = p->DatoZ[k] - v;
            esperada = esperada + d * d;
        }
        EXPECT_EQ(primera, esperada);
    }
}

TEST_F(Poblacion_Evaluacion, LosDosModosCoincidenEnIndividuosAlAzar)
{
    // Points that make random programs fault now and then: zeros of both
    // signs, denormals, huge and negative values besides ordinary ones.
    const double valores[] = {0.0, -0.0, 1e-310, -2.5, 3.0, 1e150, -1e200, 0.5, 7.0, 9.3e18, -1.0, 2.0};
    std::vector<std::array<double, 3>> dificiles;
    for (int k = 1; k <= 300; ++k)
        dificiles.push_back({valores[k % 12] * (1 + k * 1e-3), valores[(k * 7) % 12], std::sin(k * 0.1) * 10});

    MTInicia(31337);
    for (const char* datos : {"seno.trio", "cuadratica.trio", "dificiles"}) {
        SCOPED_TRACE(datos);
        if (std::string(datos) == "dificiles")
            Datos(dificiles);
        else
            p->CargaDatos(apoyo::Ejemplo(datos));
        int fallos = 0;
        for (int vez = 0; vez < 500; ++vez) {
            p->CreaIndividuo(1);
            p->PorPunto = true;
            const double referencia = p->EvaluaIndividuo(1);
            const bool falla = p->ErrorMatematico;
            fallos += falla;
            p->PorPunto = false;
            const double porBloques = p->EvaluaIndividuo(1);
            ASSERT_EQ(std::memcmp(&porBloques, &referencia, sizeof referencia), 0)
                << vez << ": " << porBloques << " instead of " << referencia;
            ASSERT_EQ(p->ErrorMatematico, falla) << vez;
            ASSERT_EQ(p->Individuos[1].Evaluado, !falla) << vez;
        }
        EXPECT_GT(fallos, 0);
        EXPECT_LT(fallos, 500);
    }
}
