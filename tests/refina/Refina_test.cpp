#include "Algebra.h"
#include "Poblacion.h"
#include "Refina.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An operand: slot (0 x, 1 y, k piece k) or constant.
struct TOperando {
    bool EsVariable;
    int32_t Indice;
    double Constante;
};
TOperando S(int32_t slot) { return {true, slot, 0}; }
TOperando C(double valor) { return {false, 0, valor}; }
const TOperando X = S(0), Y = S(1);

TPieza P(TOperando a, int32_t op, TOperando b, int32_t f = funcion::Ninguna)
{
    return {f, a.EsVariable, a.Indice, a.Constante, op, b.EsVariable, b.Indice, b.Constante};
}

// Pieces 2, 3, ... in order.
TIndividuo Programa(std::initializer_list<TPieza> piezas)
{
    TIndividuo ind{};
    ind.Creado = true;
    ind.NumPiezas = 1;
    for (const TPieza& p : piezas)
        ind.Piezas[++ind.NumPiezas] = p;
    return ind;
}

using operador::Division;
using operador::Producto;
using operador::Resta;
using operador::Suma;

// A store holding a series z = f(x, y) over a grid, as a data file would.
struct TSerieDePrueba {
    std::unique_ptr<TPoblacion> Poblacion = std::make_unique<TPoblacion>(1u);
    TSerieDePrueba(const std::function<double(double, double)>& f, double x0, double x1, double y0, double y1,
                   int n = 12)
    {
        TPoblacion& p = *Poblacion;
        p.NumDatos = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double x = x0 + (x1 - x0) * i / (n - 1), y = y0 + (y1 - y0) * j / (n - 1);
                ++p.NumDatos;
                p.DatoX[p.NumDatos] = x;
                p.DatoY[p.NumDatos] = y;
                // Ten significant digits, as the sample files are written.
                char texto[40];
                std::snprintf(texto, sizeof texto, "%.10g", f(x, y));
                p.DatoZ[p.NumDatos] = std::strtod(texto, nullptr);
            }
        p.ActualizaRangos();
    }
    refina::TSerie Serie() const
    {
        const TPoblacion& p = *Poblacion;
        return {&p.DatoX[1], &p.DatoY[1], &p.DatoZ[1], p.NumDatos};
    }
};

TEST(Refina_Parametros, UnLiteralCopiadoEsUnParametroYLasPiezasNoLeidasNoCuentan)
{
    // Piece 2 unread; 0.5 twice (bit for bit), 0.25 once.
    const TIndividuo p = Programa({P(X, Suma, C(7)), P(X, Producto, C(0.5)), P(S(3), Suma, C(0.25)),
                                   P(S(4), Producto, C(0.5))});
    const refina::TParametros parametros = refina::Parametros(p);
    ASSERT_EQ(parametros.Valores.size(), 2u);
    EXPECT_EQ(parametros.Valores[0], 0.5);
    EXPECT_EQ(parametros.Sitios[0].size(), 2u);
    EXPECT_EQ(parametros.Valores[1], 0.25);

    TIndividuo cambiado = p;
    const double nuevos[] = {2.0, 3.0};
    refina::FijaParametros(cambiado, parametros, nuevos);
    EXPECT_EQ(cambiado.Piezas[3].ConstanteB, 2.0);
    EXPECT_EQ(cambiado.Piezas[5].ConstanteB, 2.0);
    EXPECT_EQ(cambiado.Piezas[4].ConstanteB, 3.0);
    EXPECT_EQ(cambiado.Piezas[2].ConstanteB, 7.0);
}

// The right form with its constants a little off, as searches leave them:
// refining lowers the error and finds the constants the data hold.
TEST(Refina_Constantes, LaFormaCorrectaRecobraSusConstantes)
{
    struct TCaso {
        const char* Nombre;
        std::function<double(double, double)> F;
        TIndividuo Programa;
        std::vector<double> Esperadas;
    };
    const double pi = M_PI;
    const std::vector<TCaso> casos = {
        {"1.5 x y", [](double x, double y) { return 1.5 * x * y; }, Programa({P(X, Producto, Y), P(S(2), Producto, C(1.49))}),
         {1.5}},
        {"x/(4 pi y^2)", [pi](double x, double y) { return x / (4 * pi * y * y); },
         Programa({P(Y, Producto, Y), P(C(12.5), Producto, S(2)), P(X, Division, S(3))}), {4 * pi}},
        // The same literal in two pieces moves as one.
        {"0.7 x + 0.7 y", [](double x, double y) { return 0.7 * x + 0.7 * y; },
         Programa({P(X, Producto, C(0.69)), P(Y, Producto, C(0.69)), P(S(2), Suma, S(3))}), {0.7}},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        TSerieDePrueba serie(caso.F, 0.5, 4, 0.5, 3);
        const double antes = serie.Poblacion->EvaluaPrograma(caso.Programa);
        ASSERT_GT(antes, 0);
        const refina::TRefinado r = refina::Refina(*serie.Poblacion, caso.Programa, antes);
        EXPECT_TRUE(r.Mejorado);
        EXPECT_LT(r.Error, antes * 1e-6);
        // Its error is the engine's evaluation of the program kept.
        EXPECT_EQ(r.Error, serie.Poblacion->EvaluaPrograma(r.Programa));
        const refina::TParametros despues = refina::Parametros(r.Programa);
        ASSERT_EQ(despues.Valores.size(), caso.Esperadas.size());
        for (size_t i = 0; i < caso.Esperadas.size(); ++i)
            EXPECT_NEAR(despues.Valores[i], caso.Esperadas[i], 1e-8 * std::fabs(caso.Esperadas[i]));
    }
}

// Never worse: a program without constants, one already at its best, and one
// whose better constants lie where the engine faults stay as they were.
TEST(Refina_Constantes, NuncaEmpeoraNiPasaAUnFallo)
{
    TSerieDePrueba serie([](double x, double y) { return x * y; }, 0.5, 4, 0.5, 3);
    const TIndividuo sinConstantes = Programa({P(X, Producto, Y)});
    const refina::TRefinado a = refina::Refina(*serie.Poblacion, sinConstantes, serie.Poblacion->EvaluaPrograma(sinConstantes));
    EXPECT_FALSE(a.Mejorado);
    EXPECT_EQ(a.Parametros, 0);

    // x*y/(y - c): the error falls as c goes to 0, where the engine faults
    // only at... nowhere on these points, but every step that crosses a
    // point's y faults; whatever it gives, it is never above the start.
    const TIndividuo cerca = Programa({P(X, Producto, Y), P(Y, Resta, C(0.1)), P(S(2), Division, S(3))});
    const double antes = serie.Poblacion->EvaluaPrograma(cerca);
    const refina::TRefinado b = refina::Refina(*serie.Poblacion, cerca, antes);
    EXPECT_LE(b.Error, antes);
    EXPECT_EQ(b.Error, serie.Poblacion->EvaluaPrograma(b.Programa));

    // The search's error is given lower than the program's own: nothing
    // refined can beat it, and the program given comes back.
    const TIndividuo casi = Programa({P(X, Producto, Y), P(S(2), Producto, C(1.01))});
    const refina::TRefinado c = refina::Refina(*serie.Poblacion, casi, 0.0);
    EXPECT_FALSE(c.Mejorado);
    EXPECT_EQ(c.Error, 0.0);
    EXPECT_EQ(c.Programa.Piezas[3].ConstanteB, 1.01);
}

// The forms of raw programs that searches give, refined first as every row is.
TEST(Refina_Algebra, FormasSimplificadas)
{
    struct TCaso {
        const char* Nombre;
        std::function<double(double, double)> F;
        double X0, X1, Y0, Y1;
        TIndividuo Programa;
        std::string Simplificada;
        bool Exacto;
    };
    const double c1 = 0.15965066121578, c2 = 3.56232579735253;
    const std::vector<TCaso> casos = {
        // (sin((x*(584.920025940337*y))+(y-(x*(584.920025940337*y))))*x)
        {"x sin(y) with cancelling terms", [](double x, double y) { return x * std::sin(y); }, 0.5, 10, -3, 3,
         Programa({P(C(584.920025940337), Producto, Y), P(X, Producto, S(2)), P(Y, Resta, S(3)),
                   P(S(3), Suma, S(4), funcion::Seno), P(S(5), Producto, X)}),
         "x*sin(y)", false},
        // abs(abs(abs(x*y)*atan(ln(abs(abs(cos(c1/c2)*cos(c1/c2))+1.77586181053051))/1.86753220380843))*y)
        {"x y^2/2 with abs of positive terms", [](double x, double y) { return x * y * y / 2; }, 0.5, 4, 0.5, 3,
         Programa({P(X, Producto, Y, funcion::Absoluto), P(C(c1), Division, C(c2), funcion::Coseno),
                   P(S(3), Producto, S(3), funcion::Absoluto), P(S(4), Suma, C(1.77586181053051), funcion::Logaritmo),
                   P(S(5), Division, C(1.86753220380843), funcion::ArcoTangente), P(S(2), Producto, S(6), funcion::Absoluto),
                   P(S(7), Producto, Y, funcion::Absoluto)}),
         "x*y*y/2.0", true},
        {"sin(y+x)-sin(y-x)", [](double x, double y) { return 2 * std::sin(x) * std::cos(y); }, -3, 3, -3, 3,
         Programa({P(Y, Suma, X, funcion::Seno), P(Y, Resta, X, funcion::Seno), P(S(2), Resta, S(3))}),
         "2.0*cos(y)*sin(x)", false},
        // cos(0-y) and sin(x+0): GiNaC leaves cos(-y) as it is.
        {"2 sin(x) cos(-y)", [](double x, double y) { return 2 * std::sin(x) * std::cos(y); }, -3, 3, -3, 3,
         Programa({P(C(0), Resta, Y, funcion::Coseno), P(X, Suma, C(0), funcion::Seno), P(S(2), Producto, S(3)),
                   P(S(4), Producto, C(2.0))}),
         "2.0*cos(y)*sin(x)", true},
        // sqrt(|x*x|) over positive x: |x| is x.
        {"sqrt(x*x) sin(y)", [](double x, double y) { return x * std::sin(y); }, 0.5, 4, -3, 3,
         Programa({P(X, Producto, X, funcion::Raiz), P(Y, Suma, C(0), funcion::Seno), P(S(2), Producto, S(3))}),
         "x*sin(y)", false},
        // atan(1e17*y*y) is pi/2 at every point, cos(|pi/2-y|) is sin(y).
        {"x cos(|atan(1e17 y^2) - y|)", [](double x, double y) { return x * std::sin(y); }, 0.5, 4, 0.5, 3,
         Programa({P(Y, Producto, Y), P(C(1e17), Producto, S(2), funcion::ArcoTangente),
                   P(S(3), Resta, Y, funcion::Absoluto), P(S(4), Suma, C(0), funcion::Coseno), P(S(5), Producto, X)}),
         "x*sin(y)", true},
        {"x/(4 pi y^2)", [](double x, double y) { return x / (4 * M_PI * y * y); }, 0.5, 4, 0.5, 3,
         Programa({P(Y, Producto, Y), P(C(12.5), Producto, S(2)), P(X, Division, S(3))}),
         "x/(4.0*(4.0*atan(1.0))*y*y)", true},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        TSerieDePrueba serie(caso.F, caso.X0, caso.X1, caso.Y0, caso.Y1, 20);
        const double antes = serie.Poblacion->EvaluaPrograma(caso.Programa);
        ASSERT_GE(antes, 0);
        const refina::TRefinado r = refina::Refina(*serie.Poblacion, caso.Programa, antes);
        const refina::TFormas formas = refina::Simplifica(r.Programa, r.Error, serie.Serie());
        EXPECT_EQ(formas.Simplificada, caso.Simplificada) << TPoblacion::ExpresionDePrograma(r.Programa);
        EXPECT_TRUE(formas.Simplificado);
        EXPECT_EQ(formas.Exacto, caso.Exacto);
        EXPECT_LE(formas.Nodos, refina::NodosDelPrograma(r.Programa));
        EXPECT_FALSE(formas.Latex.empty());
    }
}

// A constant part that holds a whole number (cos(1.0)) folds with the
// floats around it, and the number it makes snaps: x*y/(2*pi).
TEST(Refina_Algebra, UnaParteConstanteConUnEnteroSePliega)
{
    TSerieDePrueba serie([](double x, double y) { return x * y / (2 * M_PI); }, 0.5, 4, 0.5, 3, 20);
    const double c = 1 / (2 * M_PI * std::cos(1.0));
    const TIndividuo p = Programa({P(X, Producto, Y), P(C(1.0), Producto, C(c), funcion::Ninguna),
                                   P(C(1.0), Suma, C(0), funcion::Coseno), P(S(4), Producto, C(c)),
                                   P(S(2), Producto, S(5))});
    const double error = serie.Poblacion->EvaluaPrograma(p);
    ASSERT_GE(error, 0);
    const refina::TFormas formas = refina::Simplifica(p, error, serie.Serie());
    EXPECT_EQ(formas.Simplificada, "x*y/(2.0*(4.0*atan(1.0)))");
    EXPECT_TRUE(formas.Exacto);
}

// Where no form gives the program's values, or the program is no equation
// to read, its own expression stands.
TEST(Refina_Algebra, SinFormaValidaQuedaLaExpresion)
{
    // abs(x) over x of both signs stays; so does the whole.
    TSerieDePrueba serie([](double x, double y) { return std::fabs(x) + y; }, -2, 2, -1, 1, 9);
    const TIndividuo p = Programa({P(X, Suma, C(0), funcion::Absoluto), P(S(2), Suma, Y)});
    const refina::TFormas formas = refina::Simplifica(p, serie.Poblacion->EvaluaPrograma(p), serie.Serie());
    EXPECT_EQ(formas.Simplificada, "fabs(x)+y");
    // Thirty pieces each reading the one before twice: 2^29 leaves.
    TIndividuo grande = Programa({P(X, Suma, Y)});
    for (int j = 3; j <= MAXPIEZAS; ++j)
        grande.Piezas[++grande.NumPiezas] = P(S(j - 1), Suma, S(j - 1));
    const refina::TFormas g = refina::Simplifica(grande, 1.0, serie.Serie());
    EXPECT_FALSE(g.Simplificado);
    EXPECT_EQ(g.Simplificada, TPoblacion::ExpresionDePrograma(grande));
}

}  // namespace
