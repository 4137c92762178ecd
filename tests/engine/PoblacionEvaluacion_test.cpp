/*
 * Checks how an individual is turned into a value at one point and into a sum of squared errors
 * over the data points. The fixture builds individual 1 piece by piece and loads the points, and
 * the tests then call CalculaValor for a single point or EvaluaIndividuo for the whole series.
 * PorPunto selects between the two ways of evaluating, and expected results are the same for both.
 * A fault shows in three places: a result of -1, ErrorMatematico set and Evaluado cleared. The
 * last test compares EvaluaPrograma, which works on a copy, with EvaluaIndividuo on the stored
 * individual.
 */
#include "Ayudas.h"
#include "Poblacion.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using ayudas::Pieza;

namespace {

// The magnitude at which the trigonometric functions change behaviour: from here on sine and
// cosine give 0, while the tangent is a fault. A power of two is exact as a double, so the cases
// hit the limit itself.
const double DosA63 = std::ldexp(1.0, 63);
// The smallest positive double. As a divisor it is not zero, so 0/Denormal is a plain 0, but
// 1/Denormal exceeds the range and faults.
constexpr double Denormal = std::numeric_limits<double>::denorm_min();

// GoogleTest builds a new fixture for each test, so pieces, points and flags set by one test do
// not reach the next. Within a test they persist between calls.
class Poblacion_Evaluacion : public testing::Test {
protected:
    // Individual 1 made of the given pieces 2, 3, ...
    void Individuo(std::initializer_list<TPieza> piezas)
    {
        TIndividuo& ind = p->Individuos[1];
        ind.Creado = true;
        // Starts at 1 because the loop increments before it stores, which puts the first given
        // piece in slot 2. With an empty list the count stays 1, and the individual's value is
        // then y.
        ind.NumPiezas = 1;
        for (const TPieza& pieza : piezas)
            ind.Piezas[++ind.NumPiezas] = pieza;
    }

    // Loads points given as {x, y, z}. The series is 1-based, so puntos[0] goes to position 1;
    // entries past the new NumDatos keep whatever they held.
    void Datos(const std::vector<std::array<double, 3>>& puntos)
    {
        p->NumDatos = static_cast<int32_t>(puntos.size());
        for (size_t k = 0; k < puntos.size(); ++k) {
            p->DatoX[k + 1] = puntos[k][0];
            p->DatoY[k + 1] = puntos[k][1];
            p->DatoZ[k + 1] = puntos[k][2];
        }
        // Has to follow the writes: the kernel relies on these ranges to skip pieces that cannot
        // fault, and stale ones could hide a fault.
        p->ActualizaRangos();
    }

    std::unique_ptr<TPoblacion> p = ayudas::NuevaPoblacion();
};

// Both ways of evaluating must give these results, bit for bit; that they
// agree on random individuals and whole searches, Vectorial_test.cpp checks.
const bool Modos[] = {true, false};

std::string Modo(bool porPunto) { return porPunto ? "punto a punto" : "por bloques"; }

// x Operador y, then Funcion.
TPieza XconY(int32_t codigoOperador, int32_t codigoFuncion)
{
    // Operand index 0 reads x and index 1 reads y; index 2 and up reads the result of that piece.
    // Both operands are variables here, so the two constants go unused.
    return Pieza(codigoFuncion, true, 0, 0, codigoOperador, true, 1, 0);
}

}  // namespace

TEST_F(Poblacion_Evaluacion, FallosYValoresDeUnaPieza)
{
    constexpr bool Falla = true;
    constexpr bool Exacto = true;
    // `valor` is ignored when `falla` is true, and `exacto` chooses between equality and a small
    // tolerance for results that depend on the math library. The operator's result is judged
    // before the function sees it: 1e200*1e200 under atan is a fault, although atan of infinity
    // would be finite.
    struct {
        const char* nombre;
        int32_t codigoOperador, codigoFuncion;
        double x, y;
        bool falla;
        double valor;
        bool exacto;
    } const casos[] = {
        {"x+y", operador::Suma, funcion::Ninguna, 6, 3, !Falla, 9, Exacto},
        {"x-y toma x primero", operador::Resta, funcion::Ninguna, 6, 3, !Falla, 3, Exacto},
        {"x*y", operador::Producto, funcion::Ninguna, 6, 3, !Falla, 18, Exacto},
        {"x/y toma x primero", operador::Division, funcion::Ninguna, 6, 3, !Falla, 2, Exacto},
        {"redondeo a doble", operador::Suma, funcion::Ninguna, 0.1, 0.2, !Falla, 0.30000000000000004, Exacto},
        {"1/+0", operador::Division, funcion::Ninguna, 1, 0.0, Falla, 0, Exacto},
        {"1/-0", operador::Division, funcion::Ninguna, 1, -0.0, Falla, 0, Exacto},
        {"0/0", operador::Division, funcion::Ninguna, 0, 0.0, Falla, 0, Exacto},
        {"0/-0 con abs", operador::Division, funcion::Absoluto, 0, -0.0, Falla, 0, Exacto},
        {"0/denormal", operador::Division, funcion::Ninguna, 0, Denormal, !Falla, 0, Exacto},
        {"1/denormal desborda", operador::Division, funcion::Ninguna, 1, Denormal, Falla, 0, Exacto},
        {"1/denormal desborda aun con atan", operador::Division, funcion::ArcoTangente, 1, Denormal, Falla, 0, Exacto},
        {"1e200*1e200", operador::Producto, funcion::Ninguna, 1e200, 1e200, Falla, 0, Exacto},
        {"seno(1e200*1e200)", operador::Producto, funcion::Seno, 1e200, 1e200, Falla, 0, Exacto},
        {"cos(1e200*1e200)", operador::Producto, funcion::Coseno, 1e200, 1e200, Falla, 0, Exacto},
        {"atan(1e200*1e200)", operador::Producto, funcion::ArcoTangente, 1e200, 1e200, Falla, 0, Exacto},
        {"-1e200*1e200 con abs", operador::Producto, funcion::Absoluto, -1e200, 1e200, Falla, 0, Exacto},
        {"max+max", operador::Suma, funcion::Ninguna, DBL_MAX, DBL_MAX, Falla, 0, Exacto},
        {"-max-max", operador::Resta, funcion::Ninguna, -DBL_MAX, DBL_MAX, Falla, 0, Exacto},
        {"max+1 no desborda", operador::Suma, funcion::Ninguna, DBL_MAX, 1, !Falla, DBL_MAX, Exacto},
        {"ln(abs(0+0))", operador::Suma, funcion::Logaritmo, 0, 0, Falla, 0, Exacto},
        {"ln(abs(0*-1))", operador::Producto, funcion::Logaritmo, 0, -1, Falla, 0, Exacto},
        {"ln(abs(denormal))", operador::Suma, funcion::Logaritmo, Denormal, 0, !Falla, -744.4400719213812, !Exacto},
        {"ln(abs(0-e))", operador::Resta, funcion::Logaritmo, 0, M_E, !Falla, 1, !Exacto},
        {"ln(abs(1))", operador::Producto, funcion::Logaritmo, 1, 1, !Falla, 0, Exacto},
        {"raiz(abs(0-4))", operador::Resta, funcion::Raiz, 0, 4, !Falla, 2, Exacto},
        {"raiz(abs(denormal))", operador::Suma, funcion::Raiz, Denormal, 0, !Falla, std::sqrt(Denormal), Exacto},
        {"abs(0-3)", operador::Resta, funcion::Absoluto, 0, 3, !Falla, 3, Exacto},
        {"abs(-0)", operador::Producto, funcion::Absoluto, 0, -1, !Falla, 0, Exacto},
        {"seno(1)", operador::Suma, funcion::Seno, 1, 0, !Falla, 0.8414709848078965, !Exacto},
        {"cos(1)", operador::Suma, funcion::Coseno, 1, 0, !Falla, 0.5403023058681398, !Exacto},
        {"tan(1)", operador::Suma, funcion::Tangente, 1, 0, !Falla, 1.5574077246549023, !Exacto},
        {"atan(1)", operador::Suma, funcion::ArcoTangente, 1, 0, !Falla, M_PI_4, !Exacto},
        {"atan(-max)", operador::Suma, funcion::ArcoTangente, -DBL_MAX, 0, !Falla, -M_PI_2, !Exacto},
        {"seno(2^63)", operador::Suma, funcion::Seno, DosA63, 0, !Falla, 0, Exacto},
        {"cos(2^63)", operador::Suma, funcion::Coseno, DosA63, 0, !Falla, 0, Exacto},
        {"seno(-2^63)", operador::Suma, funcion::Seno, -DosA63, 0, !Falla, 0, Exacto},
        {"cos(-1e300)", operador::Suma, funcion::Coseno, -1e300, 0, !Falla, 0, Exacto},
        {"seno(max)", operador::Suma, funcion::Seno, DBL_MAX, 0, !Falla, 0, Exacto},
        {"tan(2^63)", operador::Suma, funcion::Tangente, DosA63, 0, Falla, 0, Exacto},
        {"tan(-2^63)", operador::Suma, funcion::Tangente, -DosA63, 0, Falla, 0, Exacto},
        {"tan(1e300)", operador::Suma, funcion::Tangente, 1e300, 0, Falla, 0, Exacto},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Individuo({XconY(caso.codigoOperador, caso.codigoFuncion)});
        const double valor = p->CalculaValor(1, caso.x, caso.y);
        EXPECT_EQ(p->ErrorMatematico, caso.falla);
        // A fault returns 0.0, which is also a valid value, so only ErrorMatematico tells them
        // apart. The tolerance is relative: for an expected 1 it is 4e-16, less than two steps
        // between neighbouring doubles there.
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
            // Evaluado starts true so that a fault has to clear it, and ErrorMatematico starts
            // opposite to what is expected, so a call that leaves it alone fails the check.
            p->Individuos[1].Evaluado = true;
            p->ErrorMatematico = !caso.falla;
            const double ajuste = p->EvaluaIndividuo(1);
            EXPECT_EQ(p->ErrorMatematico, caso.falla);
            EXPECT_EQ(p->Individuos[1].Evaluado, !caso.falla);
            // For 6+3 the stored z is 9, so the error is (9-9)^2 = 0. A sum of squares is never
            // negative, which leaves -1 free to mean a fault.
            EXPECT_EQ(ajuste, caso.falla ? -1.0 : 0.0);
        }
    }
}

// The limit is exclusive: one double below 2^63 the three functions still compute real values.
// These are checked through identities between them, with no table of expected numbers.
TEST_F(Poblacion_Evaluacion, JustoPorDebajoDe2A63LasTresFuncionesDanValores)
{
    // Doubles just below 2^63 are 1024 apart, so this is 2^63 - 1024. Adding y = 0 in the piece
    // leaves it unchanged.
    const double r = std::nextafter(DosA63, 0.0);
    // Indexed directly by function code, so the codes of sine, cosine and tangent must stay below
    // 4.
    double valor[4];
    for (int32_t codigo : {funcion::Seno, funcion::Coseno, funcion::Tangente}) {
        Individuo({XconY(operador::Suma, codigo)});
        valor[codigo] = p->CalculaValor(1, r, 0);
        EXPECT_FALSE(p->ErrorMatematico) << codigo;
    }
    const double seno = valor[funcion::Seno], coseno = valor[funcion::Coseno], tangente = valor[funcion::Tangente];
    EXPECT_LE(std::fabs(seno), 1.0);
    EXPECT_LE(std::fabs(coseno), 1.0);
    EXPECT_NEAR(seno * seno + coseno * coseno, 1.0, 1e-12);
    EXPECT_NEAR(tangente, seno / coseno, 1e-9 * std::fabs(tangente));
    // Tells a computed sine from the flat 0 that is returned from 2^63 on.
    EXPECT_NE(seno, 0.0);
}

TEST_F(Poblacion_Evaluacion, UnFalloTerminaElCalculoSinEscribirMasRanuras)
{
    // Piece 2 divides by y; piece 3 would add x.
    Individuo({XconY(operador::Division, funcion::Ninguna),
               Pieza(funcion::Ninguna, true, 2, 0, operador::Suma, true, 0, 0)});
    // Piece 2 gives 6/3 = 2 and piece 3 adds x, 2+6 = 8, which shows that the program works before
    // y becomes 0.
    EXPECT_EQ(p->CalculaValor(1, 6, 3), 8.0);
    // Marker values that neither piece would produce here. If they survive the call with y = 0,
    // the faulting piece stored nothing and piece 3 did not run.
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
    // The value is y, so the errors are (5-2)^2 = 9, (1+1)^2 = 4 and 0, which add up to 13.
    Datos({{1, 2, 5}, {0, -1, 1}, {3, 0.5, 0.5}});
    for (bool porPunto : Modos) {
        SCOPED_TRACE(Modo(porPunto));
        p->PorPunto = porPunto;
        EXPECT_EQ(p->EvaluaIndividuo(1), 13.0);
        EXPECT_TRUE(p->Individuos[1].Evaluado);
        EXPECT_FALSE(p->ErrorMatematico);
    }
}

// Datos is not called here, so the test depends on a new population having no points.
TEST_F(Poblacion_Evaluacion, SinPuntosElErrorEsCeroYElIndicadorNoCambia)
{
    // Piece 2 would fault at any point: no piece runs.
    Individuo({XconY(operador::Division, funcion::Ninguna)});
    for (bool porPunto : Modos) {
        // Both starting values are tried, since with one alone an indicator that was left
        // untouched would look the same as one that was overwritten.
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
    Individuo({XconY(operador::Division, funcion::Ninguna)});
    // 0 matches no point and is the run without a fault. The others put the zero divisor at the
    // start, on both sides of 128 and at the very last point.
    for (int32_t k : {0, 1, 2, 127, 128, 129, 130}) {
        SCOPED_TRACE("falla en el punto " + std::to_string(k));
        std::vector<std::array<double, 3>> puntos;
        // x is the point's own number, which later reveals where evaluation stopped. Away from k
        // the value i/2 equals z, so those points add exactly 0.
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
            // Valores[0] holds the x of the last point evaluated, and x equals the point number,
            // so it must still be k. This is checked only point by point.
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
        // The errors have opposite signs, but their squares add up to about 2e308, beyond the
        // largest double (about 1.8e308). The small third point shows that a sum already out of
        // range is still reported at the end.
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
    // (2^-27)^2 is 2^-54, a quarter of the step above 1, so it is lost when added to 1. Added
    // together first, the 299 squares would make about 1.7e-14, enough to change the result.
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
    Individuo({Pieza(funcion::Seno, true, 0, 0, operador::Producto, false, 0, 0.37),
               Pieza(funcion::Ninguna, true, 2, 0, operador::Resta, true, 1, 0)});
    Datos({{1, 2, 3}, {0.5, -4, 1e3}, {-7, 0.1, 2.5}});
    for (bool porPunto : Modos) {
        SCOPED_TRACE(Modo(porPunto));
        p->PorPunto = porPunto;
        p->ErrorMatematico = true;
        const double primera = p->EvaluaIndividuo(1);
        EXPECT_FALSE(p->ErrorMatematico);
        const double segunda = p->EvaluaIndividuo(1);
        // Compares bytes, which is stricter than ==: 0.0 and -0.0 would count as different.
        EXPECT_EQ(std::memcmp(&primera, &segunda, sizeof primera), 0);
        EXPECT_TRUE(p->Individuos[1].Evaluado);
        // Rebuilds the sum from single-point values, in the order of the points and rounding after
        // each addition, so exact equality can be required.
        double esperada = 0;
        for (int k = 1; k <= 3; ++k) {
            const double v = p->CalculaValor(1, p->DatoX[k], p->DatoY[k]);
            const double d = p->DatoZ[k] - v;
            esperada = esperada + d * d;
        }
        EXPECT_EQ(primera, esperada);
    }
}

// A program evaluated apart gives what its individual gives in the store, in
// both ways, faults included, and leaves the store as it was.
TEST(Poblacion_EvaluaPrograma, DaLoMismoQueElIndividuoSinTocarNada)
{
    for (const bool porPunto : Modos) {
        SCOPED_TRACE(Modo(porPunto));
        auto p = ayudas::NuevaPoblacion(7);
        p->NumDatos = 300;
        for (int32_t k = 1; k <= p->NumDatos; ++k) {
            p->DatoX[k] = -3 + 0.02 * k;
            p->DatoY[k] = std::sin(0.1 * k) * 4;
            p->DatoZ[k] = p->DatoX[k] * std::sin(p->DatoY[k]);
        }
        p->IniciaPoblacion(200);
        p->PorPunto = porPunto;
        // Evolves the population so that the comparison runs over programs of many shapes, not
        // just hand-written ones.
        for (int i = 0; i < 2000; ++i)
            p->Evoluciona();
        // The loop below compares stored individuals byte for byte, so nothing may still be
        // changing them when it starts.
        p->EsperaTrabajos();
        int32_t fallos = 0;
        for (int32_t i = 1; i <= p->TamPoblacion; ++i) {
            const TIndividuo copia = p->Individuos[i];
            // EvaluaIndividuo from the previous round may have left this set or clear.
            // EvaluaPrograma must keep it either way, and reports a fault only through its result.
            const bool indicador = p->ErrorMatematico;
            const double apartado = p->EvaluaPrograma(copia);
            EXPECT_EQ(p->ErrorMatematico, indicador);
            EXPECT_EQ(std::memcmp(&copia, &p->Individuos[i], sizeof copia), 0);
            // Comes after the byte comparison because this call writes to the stored individual,
            // Evaluado among its fields.
            const double enLaPoblacion = p->EvaluaIndividuo(i);
            fallos += enLaPoblacion < 0;
            // Compares bit patterns, so even the sign of a zero has to match; for a fault both
            // sides must be -1.
            EXPECT_EQ(std::bit_cast<uint64_t>(apartado), std::bit_cast<uint64_t>(enLaPoblacion)) << i;
            EXPECT_EQ(TPoblacion::TextoDePrograma(copia), p->TextoEcuacion(i));
            EXPECT_EQ(TPoblacion::ExpresionDePrograma(copia), p->ExpresionInfija(i));
        }
        // Guards the test itself: without at least one faulting individual, the agreement on
        // faults would go unchecked.
        EXPECT_GT(fallos, 0);
    }
}
