// The bounds that let the kernel skip pieces must be sound: a piece proven
// fault-free never faults, and every value lies within its bounds, at every
// point of the series, or the search would change.

#include "Cotas.h"
#include "Pieza.h"
#include "Poblacion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using cotas::TIntervalo;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The largest double below 2^63, as doubles are 1024 apart there. It is the last magnitude at
// which a tangent is expected not to fault.
constexpr double JustoBajoDosA63 = 9223372036854774784.0;  // 2^63 - 1024

// One side of a piece: a slot to read when Variable is true, otherwise a constant. The field that
// does not apply is left at 0.
struct TOperando {
    bool Variable;
    int32_t Indice;
    double Constante;
};

// Slot 0 is x, slot 1 is y, and slot k from 2 on holds the result of piece k.
TOperando Slot(int32_t k) { return {true, k, 0.0}; }
TOperando Cte(double v) { return {false, 0, v}; }

// The piece computes fun(a op b), with the arguments in the order they are applied.
TPieza Pieza(int32_t fun, TOperando a, int32_t op, TOperando b)
{
    return {fun, a.Variable, a.Indice, a.Constante, op, b.Variable, b.Indice, b.Constante};
}

// Pieces are numbered from 2, because slots 0 and 1 belong to x and y. NumPiezas is therefore the
// number of the last piece, not their count: two pieces give 3, and an empty list gives 1. At most
// MAXPIEZAS - 1 pieces fit.
TIndividuo Programa(const std::vector<TPieza>& piezas)
{
    TIndividuo ind{};
    ind.Creado = true;
    ind.NumPiezas = 1;
    for (const TPieza& p : piezas)
        ind.Piezas[++ind.NumPiezas] = p;
    return ind;
}

// Both ends are inclusive and a NaN bound contains nothing, as its comparisons are false.
// MagnitudMinima is not looked at.
bool Contiene(TIntervalo cota, TIntervalo valores) { return cota.Min <= valores.Min && valores.Max <= cota.Max; }

std::string Texto(TIntervalo i)
{
    char texto[128];
    // 17 significant digits tell neighbouring doubles apart, so a bound missed by its last bit
    // shows in the message.
    std::snprintf(texto, sizeof texto, "[%.17g, %.17g], |v| >= %.17g", i.Min, i.Max, i.MagnitudMinima);
    return texto;
}

TEST(Cotas, RangosDeLaSerie)
{
    // The third number of an interval is the smallest magnitude taken: x values 1, -0.5, 7 give
    // [-0.5, 7] with 0.5. It keeps what the two ends lose when the signs are mixed, namely how
    // close to 0 the values come. An empty expectation stands for a series without usable bounds,
    // because it has no points or one of them is infinite or NaN.
    const struct {
        const char* nombre;
        std::vector<double> x, y;
        cotas::TRangos esperado;
    } casos[] = {
        {"sin puntos", {}, {}, {}},
        {"un punto", {2}, {-3}, {true, {2, 2, 2}, {-3, -3, 3}}},
        {"varios", {1, -0.5, 7}, {0, 4, -2}, {true, {-0.5, 7, 0.5}, {-2, 4, 0}}},
        {"ninguno en 0", {-3, 2, 1e-300}, {-0.25, 4, 1}, {true, {-3, 2, 1e-300}, {-0.25, 4, 0.25}}},
        {"un infinito en x", {1, Inf, 2}, {0, 1, 2}, {}},
        {"un -infinito en y", {1, 2}, {-Inf, 1}, {}},
        {"un NaN", {1, NaN}, {0, 1}, {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const cotas::TRangos r = cotas::RangosDe(caso.x.data(), caso.y.data(), static_cast<int32_t>(caso.x.size()));
        EXPECT_EQ(r.Acotada, caso.esperado.Acotada);
        // For an unbounded series the intervals carry no promise, so they are not compared.
        if (caso.esperado.Acotada) {
            EXPECT_EQ(r.X, caso.esperado.X);
            EXPECT_EQ(r.Y, caso.esperado.Y);
        }
    }
}

// Each piece reads x (slot 0), y (slot 1) or slot 2, whose bounds are given.
TEST(Cotas, CasosLimiteDeUnaPieza)
{
    const TIntervalo Uno{1, 2};
    // Function and operator are judged together, and the inner result counts too: 1e200 * 1e200
    // overflows and is a fault even under an arctangent, which would bring it back to a finite
    // value. A quotient may fault without a zero divisor: 2 / 1e-300 is finite, but 2 / 1e-310
    // overflows. Logarithm and root work on the magnitude, so the root of [-4, -1] lies in [1, 2].
    const struct {
        const char* nombre;
        TPieza pieza;
        // Magnitudes carry through products and quotients but not sums. With x in ±[0.5, 3] and y
        // in ±[0.5, 2], the product stays within 0.25 and 6 in magnitude, so its logarithm cannot
        // fault, while x + y can be 0.5 - 0.5 = 0.
        TIntervalo x, y, s2;
        // True only when no value in the given intervals can make the piece fault. A corner that
        // computes to NaN, such as 0 times infinity, must give false: NaN fails every ordering
        // comparison and could slip through a plain check of the ends. Tangent needs magnitudes
        // below 2^63, while sine is proven even at 1e300.
        bool sinFalla;
        // Values the piece takes, which its bounds must contain (when Min <= Max).
        TIntervalo toma;
    } casos[] = {
        {"división por un intervalo que empieza en 0", Pieza(funcion::Ninguna, Slot(0), operador::Division, Slot(1)),
         Uno, {0, 1}, {}, false, {1, 0}},
        {"división por un intervalo que acaba en -0", Pieza(funcion::Ninguna, Slot(0), operador::Division, Slot(1)),
         Uno, {-1, -0.0}, {}, false, {1, 0}},
        {"división por un intervalo con 0 dentro", Pieza(funcion::Ninguna, Slot(0), operador::Division, Slot(1)), Uno,
         {-1, 1}, {}, false, {1, 0}},
        {"división por la constante 0", Pieza(funcion::Ninguna, Slot(0), operador::Division, Cte(0)), Uno, Uno, {},
         false, {1, 0}},
        {"división por un intervalo sin 0", Pieza(funcion::Ninguna, Slot(0), operador::Division, Slot(1)), Uno,
         {1e-300, 1}, {}, true, {1, 2 / 1e-300}},
        {"división por valores a ambos lados de 0, ninguno cerca", Pieza(funcion::Ninguna, Slot(0), operador::Division,
         Slot(1)), Uno, {-3, 3, 0.5}, {}, true, {-4, 4}},
        {"división por valores a ambos lados de 0, hasta 1e-310", Pieza(funcion::Ninguna, Slot(0), operador::Division,
         Slot(1)), Uno, {-3, 3, 1e-310}, {}, false, {1, 0}},
        {"división por un producto que no llega a 0", Pieza(funcion::Ninguna, Cte(1), operador::Division, Slot(2)), Uno,
         Uno, {-9, 9, 0.25}, true, {-4, 4}},
        {"un producto que se aleja de 0", Pieza(funcion::Logaritmo, Slot(0), operador::Producto, Slot(1)),
         {-3, 3, 0.5}, {-2, 2, 0.5}, {}, true, {std::log(0.25), std::log(6.0)}},
        {"un producto que llega a 0", Pieza(funcion::Logaritmo, Slot(0), operador::Producto, Slot(1)),
         {-3, 3, 1e-200}, {-2, 2, 1e-200}, {}, false, {1, 0}},
        {"un cociente que se aleja de 0", Pieza(funcion::Logaritmo, Slot(0), operador::Division, Slot(1)),
         {-3, 3, 0.5}, {-2, 2, 0.5}, {}, true, {std::log(0.25), std::log(6.0)}},
        {"una suma de valores lejos de 0", Pieza(funcion::Logaritmo, Slot(0), operador::Suma, Slot(1)), {-3, 3, 0.5},
         {-2, 2, 0.5}, {}, false, {1, 0}},
        {"el logaritmo de valores a ambos lados de 0", Pieza(funcion::Logaritmo, Slot(2), operador::Producto, Cte(1)), Uno, Uno,
         {-4, 4, 0.25}, true, {std::log(0.25), std::log(4.0)}},
        {"división por negativos", Pieza(funcion::Ninguna, Slot(0), operador::Division, Slot(1)), Uno, {-4, -1}, {},
         true, {-2, -0.25}},
        {"cociente que desborda", Pieza(funcion::Ninguna, Slot(0), operador::Division, Slot(1)), Uno, {1e-310, 1}, {},
         false, {1, 0}},
        {"1e200 por 1e200, con arcotangente", Pieza(funcion::ArcoTangente, Cte(1e200), operador::Producto, Cte(1e200)),
         Uno, Uno, {}, false, {1, 0}},
        {"1e200 por 1e200, con seno", Pieza(funcion::Seno, Slot(0), operador::Producto, Slot(0)), {1, 1e200}, Uno, {},
         false, {1, 0}},
        {"1e154 por 1e154", Pieza(funcion::Ninguna, Slot(0), operador::Producto, Slot(1)), {-1e154, 1e154},
         {-1e154, 1e154}, {}, true, {-1e308, 1e308}},
        {"la mayor suma finita", Pieza(funcion::Ninguna, Cte(DBL_MAX), operador::Suma, Slot(0)), {-1, 0}, Uno, {},
         true, {DBL_MAX - 1, DBL_MAX}},
        {"una suma que desborda", Pieza(funcion::Ninguna, Cte(DBL_MAX), operador::Suma, Slot(0)), {0, DBL_MAX}, Uno,
         {}, false, {1, 0}},
        {"una resta que desborda", Pieza(funcion::Coseno, Slot(0), operador::Resta, Slot(1)), {0, DBL_MAX},
         {-DBL_MAX, 0}, {}, false, {1, 0}},
        {"esquina NaN: 0 por infinito", Pieza(funcion::Ninguna, Slot(2), operador::Producto, Cte(0)), Uno, Uno,
         {1, Inf}, false, {1, 0}},
        {"suma con una cota infinita", Pieza(funcion::Ninguna, Slot(2), operador::Suma, Cte(1)), Uno, Uno, {-Inf, Inf},
         false, {1, 0}},
        {"división por un intervalo hasta infinito", Pieza(funcion::Ninguna, Cte(1), operador::Division, Slot(2)),
         Uno, Uno, {1, Inf}, true, {0, 1}},
        {"logaritmo de un intervalo con 0", Pieza(funcion::Logaritmo, Slot(0), operador::Resta, Slot(1)), Uno, Uno, {},
         false, {-744, 0}},
        {"logaritmo de -0", Pieza(funcion::Logaritmo, Cte(-0.0), operador::Producto, Slot(0)), Uno, Uno, {}, false,
         {1, 0}},
        {"logaritmo de positivos", Pieza(funcion::Logaritmo, Slot(0), operador::Suma, Slot(1)), Uno, Uno, {}, true,
         {std::log(2.0), std::log(4.0)}},
        {"logaritmo de negativos", Pieza(funcion::Logaritmo, Slot(0), operador::Resta, Slot(1)), Uno, {3, 5}, {}, true,
         {0, std::log(4.0)}},
        {"logaritmo del menor denormal",
         Pieza(funcion::Logaritmo, Cte(std::numeric_limits<double>::denorm_min()), operador::Suma, Cte(0)), Uno, Uno,
         {}, true, {-744.44007192138127, -744.44007192138127}},
        {"tangente justo por debajo de 2^63", Pieza(funcion::Tangente, Slot(0), operador::Suma, Cte(0)),
         {-JustoBajoDosA63, JustoBajoDosA63}, Uno, {}, true, {1, 0}},
        {"tangente de 2^63", Pieza(funcion::Tangente, Slot(0), operador::Suma, Cte(0)), {0, DosA63}, Uno, {}, false,
         {1, 0}},
        {"tangente de -2^63", Pieza(funcion::Tangente, Slot(0), operador::Suma, Cte(0)), {-DosA63, 0}, Uno, {}, false,
         {1, 0}},
        {"tangente junto a π/2", Pieza(funcion::Tangente, Slot(0), operador::Suma, Cte(0)), {0, 1.5707963267948966},
         Uno, {}, true, {0, 1.633123935319537e16}},
        {"tangente de un intervalo pequeño", Pieza(funcion::Tangente, Slot(0), operador::Suma, Cte(0)), {-1, 1}, Uno,
         {}, true, {std::tan(-1.0), std::tan(1.0)}},
        {"seno de 2^63 y más", Pieza(funcion::Seno, Slot(0), operador::Suma, Cte(0)), {-1e300, 1e300}, Uno, {}, true,
         {-1, 1}},
        {"arcotangente de todo", Pieza(funcion::ArcoTangente, Slot(0), operador::Suma, Cte(0)), {-DBL_MAX, DBL_MAX},
         Uno, {}, true, {-1.5707963267948966, 1.5707963267948966}},
        {"raíz de negativos", Pieza(funcion::Raiz, Slot(0), operador::Suma, Cte(0)), {-4, -1}, Uno, {}, true, {1, 2}},
        {"valor absoluto", Pieza(funcion::Absoluto, Slot(0), operador::Suma, Cte(0)), {-3, 2}, Uno, {}, true, {0, 3}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // The order matches the slot numbers that the pieces read: x, y, then the result of piece
        // 2.
        const TIntervalo slots[] = {caso.x, caso.y, caso.s2};
        const cotas::TCota cota = cotas::CotaDePieza(caso.pieza, slots);
        // Checked in both directions: a false proof would let a fault be skipped, and a lost one
        // would compute pieces for nothing.
        EXPECT_EQ(cota.SinFalla, caso.sinFalla);
        if (caso.toma.Min <= caso.toma.Max) {
            // Containment and not equality, since bounds may be wider than the values and still be
            // sound.
            EXPECT_TRUE(Contiene(cota.Valor, caso.toma)) << Texto(cota.Valor);
        }
    }
}

// The result is a mask of the pieces that must really run: those that may fault, those they read,
// directly or through others, and, when the sum is wanted, the last piece with what it reads.
TEST(Cotas, PiezasQueQuedanPorCalcular)
{
    // x in [1, 2], y in [0, 1]: dividing by y and the logarithm of y may fault.
    const cotas::TRangos rangos{true, {1, 2}, {0, 1}};
    const TPieza xEntreY = Pieza(funcion::Ninguna, Slot(0), operador::Division, Slot(1));
    // Proven fault-free, as x is at least 1.
    const TPieza yEntreX = Pieza(funcion::Ninguna, Slot(1), operador::Division, Slot(0));
    const TPieza xMasY = Pieza(funcion::Ninguna, Slot(0), operador::Suma, Slot(1));
    const TPieza lnY = Pieza(funcion::Logaritmo, Slot(1), operador::Suma, Cte(0));
    // Twice the result of piece 2, not a constant. After lnY that result lies between about
    // -744.44, the logarithm of the smallest positive double, and 0, so doubling it cannot
    // overflow.
    const TPieza dobleDe2 = Pieza(funcion::Ninguna, Slot(2), operador::Producto, Cte(2));
    const TPieza dosMasX = Pieza(funcion::Ninguna, Slot(2), operador::Suma, Slot(0));
    // Despite the name it reads whatever slot 2 holds. After xMasY that is [1, 4 - 1], and
    // subtracting x in [1, 2] leaves [-1, 2], which contains 0, so the logarithm may fault and
    // piece 2 must run to feed it.
    const TPieza lnDeDosMenosX = Pieza(funcion::Logaritmo, Slot(2), operador::Resta, Slot(0));
    // Bit j stands for piece j, so {2, 3} is 4 + 8 = 12. Bits 0 and 1 stay clear, as x and y are
    // not computed.
    const auto bits = [](std::initializer_list<int> piezas) {
        uint32_t b = 0;
        for (int j : piezas)
            b |= 1u << j;
        return b;
    };
    const struct {
        const char* nombre;
        std::vector<TPieza> programa;
        uint32_t piezas;  // 0: all of them
        cotas::TRangos rangos;
        // The same program with and without the sum. In {yEntreX, xMasY} no piece can fault, so
        // without the sum nothing runs, and with it only piece 3, which the sum reads and which
        // does not need piece 2.
        uint32_t conSuma, sinSuma;
    } casos[] = {
        {"una pieza que puede fallar fuera del cono", {xEntreY, xMasY}, 0, rangos, bits({2, 3}), bits({2})},
        {"una pieza sin fallos fuera del cono", {yEntreX, xMasY}, 0, rangos, bits({3}), 0},
        {"el cono entero aunque no falle", {yEntreX, dosMasX}, 0, rangos, bits({2, 3}), 0},
        // Piece 3 is proven given piece 2, which is computed.
        {"una pieza probada que lee una que puede fallar", {lnY, dobleDe2, xMasY}, 0, rangos, bits({2, 4}),
         bits({2})},
        {"lo que lee una pieza que puede fallar", {xMasY, lnDeDosMenosX, yEntreX}, 0, rangos, bits({2, 3, 4}),
         bits({2, 3})},
        {"solo las piezas pedidas", {xEntreY, yEntreX, xMasY}, bits({2, 3}), rangos, bits({2}), bits({2})},
        {"sin rangos, todas", {yEntreX, xMasY}, 0, cotas::TRangos{}, bits({2, 3}), bits({2, 3})},
        {"una sola pieza: nada", {}, 0, rangos, 0, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const TIndividuo ind = Programa(caso.programa);
        const uint32_t todas = caso.piezas != 0 ? caso.piezas : evaluador::TodasLasPiezas(ind);
        // A request for some of the pieces may leave out the last one, which the sum reads, so
        // such a case is checked without the sum only.
        const bool sumar = caso.piezas == 0;
        if (sumar) {
            EXPECT_EQ(cotas::PiezasPorCalcular(ind, todas, true, caso.rangos), caso.conSuma);
        }
        EXPECT_EQ(cotas::PiezasPorCalcular(ind, todas, false, caso.rangos), caso.sinSuma);
    }
}

// Series of 200 points that push random programs to their faults: zeros of
// both signs, near-overflow and tiny values, x = y, values near 2^63.
struct TSerie {
    const char* Nombre;
    // Writes x and y of point k, counted from 0.
    std::function<void(int32_t k, double& x, double& y)> Punto;
};

const TSerie Series[] = {
    {"con_ceros",
     [](int32_t k, double& x, double& y) { x = (k % 9 - 4) * 0.5, y = k % 5 == 0 ? (k % 2 ? -0.0 : 0.0) : k % 5 - 2; }},
    {"unidad", [](int32_t k, double& x, double& y) { x = (k % 20) / 19.0, y = (k / 20) / 9.0; }},
    {"positivos", [](int32_t k, double& x, double& y) { x = 0.5 + k * 0.01, y = 1.0 + (k % 13) * 0.1; }},
    {"casi_desborde", [](int32_t k, double& x, double& y) { x = k % 2 ? 1e150 : -1e-150 * k, y = k % 3 ? 1e150 : 3; }},
    {"x_igual_y", [](int32_t k, double& x, double& y) { x = y = -3 + k * 0.03; }},
    {"a_ambos_lados_de_0", [](int32_t k, double& x, double& y) { x = (k - 99.5) * 0.03, y = (k % 17 - 8.5) * 0.2; }},
    {"cerca_de_2a63", [](int32_t k, double& x, double& y) { x = k % 2 ? JustoBajoDosA63 : -4e18, y = 1.5 + k; }},
};

// Every piece of many random programs, at every point of each series: where
// none of the pieces it reads faulted, a piece proven fault-free computes
// without a fault, and every piece's value lies within its bounds.
TEST(Cotas, SonCotasDeCadaPiezaEnCadaPunto)
{
    constexpr int32_t Puntos = 200;
    constexpr int32_t Programas = 1500;
    for (const TSerie& serie : Series) {
        SCOPED_TRACE(serie.Nombre);
        std::vector<double> xs(Puntos), ys(Puntos);
        for (int32_t k = 0; k < Puntos; ++k)
            serie.Punto(k, xs[k], ys[k]);
        const cotas::TRangos rangos = cotas::RangosDe(xs.data(), ys.data(), Puntos);
        // An unbounded series would give no intervals to start from, and the checks below would
        // mean nothing.
        ASSERT_TRUE(rangos.Acotada);
        // The two counts have different units: probadas counts each proven piece once per program,
        // fallidas each fault at each point.
        int probadas = 0, fallidas = 0;
        for (uint32_t semilla : {3u, 1234u}) {
            auto p = std::make_unique<TPoblacion>(semilla);
            for (int32_t i = 1; i <= Programas; ++i) {
                // Individual 1 is overwritten each time, so program i depends on the creations
                // before it. Repeating a reported failure means creating them in the same order
                // from the same seed.
                p->CreaIndividuo(1);
                const TIndividuo& ind = p->Individuos[1];
                // Slots 0 and 1 start with the ranges of the whole series, so one pass over the
                // pieces gives bounds for its 200 points.
                TIntervalo slots[MAXPIEZAS + 1] = {rangos.X, rangos.Y};
                bool sinFalla[MAXPIEZAS + 1] = {};
                // Ascending order matters: a piece reads lower slots, whose bounds must already be
                // filled in.
                for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
                    const cotas::TCota c = cotas::CotaDePieza(ind.Piezas[j], slots);
                    // Kept even when the piece may fault: the interval then speaks for the points
                    // where it does not, and later pieces build on it.
                    slots[j] = c.Valor;
                    sinFalla[j] = c.SinFalla;
                    probadas += c.SinFalla;
                }
                for (int32_t k = 0; k < Puntos; ++k) {
                    double valores[MAXVALORES + 1] = {xs[k], ys[k]};
                    uint32_t rotas = 0;  // pieces that faulted or read one that did
                    for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
                        const TPieza& pieza = ind.Piezas[j];
                        // The index counts only when the operand is a variable; for a constant it
                        // means nothing. Bits 0 and 1 are never set, so reading x or y does not
                        // mark a piece.
                        if ((pieza.EsVariableA && (rotas >> pieza.IndiceA & 1u)) ||
                            (pieza.EsVariableB && (rotas >> pieza.IndiceB & 1u))) {
                            // The mark spreads to the readers of this piece in turn. Bounds
                            // promise nothing once an input has faulted, so the piece is neither
                            // checked nor counted as a fault of its own.
                            rotas |= 1u << j;
                            continue;
                        }
                        if (!CalculaPieza(pieza, valores, valores[j])) {
                            // Stops the test at the first contradiction; the seed, program, piece
                            // and point are what is needed to find it again.
                            ASSERT_FALSE(sinFalla[j]) << "seed " << semilla << ", program " << i << ", piece " << j
                                                      << ", point " << k;
                            rotas |= 1u << j;
                            ++fallidas;
                            continue;
                        }
                        // Written as conditions that must hold, so that a NaN, which compares
                        // false, fails them instead of passing.
                        ASSERT_TRUE(valores[j] >= slots[j].Min && valores[j] <= slots[j].Max &&
                                    std::fabs(valores[j]) >= slots[j].MagnitudMinima)
                            << "seed " << semilla << ", program " << i << ", piece " << j << ", point " << k << ": "
                            << valores[j] << " outside " << Texto(slots[j]);
                    }
                }
            }
        }
        // Otherwise the series proves little either way.
        EXPECT_GT(probadas, 1000);
        // Without a single fault the proofs would hold trivially, and the check on proven pieces
        // would never have been put to use.
        EXPECT_GT(fallidas, 0);
    }
}

}  // namespace
