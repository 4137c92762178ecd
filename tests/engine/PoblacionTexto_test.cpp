/*
 * Builds individuals piece by piece and checks the two texts made from them: the equation shown to
 * the user, with Spanish function names and the chosen decimal separator, and the infix
 * expression, with C function names and a decimal point. The helper writes pieces from slot 2
 * upwards; slot 1 stands for y and is left alone. A variable operand takes x for index 0, y for
 * index 1 and the text of an earlier piece for a higher index, and the last piece gives the whole
 * equation. The separator is state outside the fixture, so tests of equations with fractions set
 * it first.
 */
#include "Ayudas.h"
#include "Poblacion.h"
#include "Texto.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using apoyo::ConSeparador;
using ayudas::Pieza;

namespace {

constexpr double Cualquiera = 12345.678;  // a field that the text does not use

class Poblacion_Texto : public testing::Test {
protected:
    // Slots from 2 upwards take the list in order, and NumPiezas ends as the list's size plus one:
    // two pieces fill slots 2 and 3 and give 3. An empty list leaves one piece, whose text is y.
    // Slots above the last are not cleared, so an individual can be reused with a shorter list.
    void Individuo(int32_t i, std::initializer_list<TPieza> piezas)
    {
        TIndividuo& ind = p->Individuos[i];
        ind.Creado = true;
        ind.NumPiezas = 1;
        for (const TPieza& pieza : piezas)
            ind.Piezas[++ind.NumPiezas] = pieza;
    }

    std::unique_ptr<TPoblacion> p = ayudas::NuevaPoblacion();
};

}  // namespace

TEST_F(Poblacion_Texto, EjemplosResueltosConAmbosSeparadores)
{
    for (char separador : {',', '.'}) {
        SCOPED_TRACE(separador);
        plataforma::FijaSeparadorDecimal(separador);
        // Piece 2 is seno(x*0,5) and piece 3 adds y to it. The index 7 beside the constant 0.5
        // must have no effect, nor must Cualquiera beside a variable.
        Individuo(1, {Pieza(funcion::Seno, true, 0, Cualquiera, operador::Producto, false, 7, 0.5),
                      Pieza(funcion::Ninguna, true, 2, Cualquiera, operador::Suma, true, 1, Cualquiera)});
        EXPECT_EQ(p->TextoEcuacion(1), ConSeparador("(seno(x*0,5)+y)", separador));
        // Piece 4 names piece 3 first and piece 2 second, so the text follows the operands and not
        // the order of the slots. Logarithm and root put abs round their argument.
        Individuo(2, {Pieza(funcion::Logaritmo, false, 9, 0.25, operador::Division, true, 1, Cualquiera),
                      Pieza(funcion::Raiz, true, 0, Cualquiera, operador::Resta, false, 4, 0.00005),
                      Pieza(funcion::ArcoTangente, true, 3, Cualquiera, operador::Producto, true, 2, Cualquiera)});
        EXPECT_EQ(p->TextoEcuacion(2), ConSeparador("atan(raiz(abs(x-5E-5))*ln(abs(0,25/y)))", separador));
        // After the call Textos still holds the texts of the inner pieces under their slot
        // numbers.
        EXPECT_EQ(p->Textos[2], ConSeparador("ln(abs(0,25/y))", separador));
        EXPECT_EQ(p->Textos[3], "raiz(abs(x-5E-5))");
    }
}

TEST_F(Poblacion_Texto, FuncionesYSignos)
{
    plataforma::FijaSeparadorDecimal(',');
    const int32_t operadores[4] = {operador::Suma, operador::Resta, operador::Producto, operador::Division};
    struct {
        int32_t codigo;
        const char* textos[4];  // with each of the operators above
    } const funciones[] = {
        {funcion::Ninguna, {"(x+y)", "(x-y)", "(x*y)", "(x/y)"}},
        {funcion::Seno, {"seno(x+y)", "seno(x-y)", "seno(x*y)", "seno(x/y)"}},
        {funcion::Coseno, {"cos(x+y)", "cos(x-y)", "cos(x*y)", "cos(x/y)"}},
        {funcion::Tangente, {"tan(x+y)", "tan(x-y)", "tan(x*y)", "tan(x/y)"}},
        {funcion::Absoluto, {"abs(x+y)", "abs(x-y)", "abs(x*y)", "abs(x/y)"}},
        {funcion::ArcoTangente, {"atan(x+y)", "atan(x-y)", "atan(x*y)", "atan(x/y)"}},
        {funcion::Logaritmo, {"ln(abs(x+y))", "ln(abs(x-y))", "ln(abs(x*y))", "ln(abs(x/y))"}},
        {funcion::Raiz, {"raiz(abs(x+y))", "raiz(abs(x-y))", "raiz(abs(x*y))", "raiz(abs(x/y))"}},
    };
    // The eight functions are crossed with the four operators on x and y. A function's own
    // parentheses are enough; without a function the operation gets a pair of its own, so that it
    // can stand inside another piece.
    for (const auto& f : funciones)
        for (int k = 0; k < 4; ++k) {
            Individuo(1, {Pieza(f.codigo, true, 0, 1, operadores[k], true, 1, 1)});
            EXPECT_EQ(p->TextoEcuacion(1), f.textos[k]);
            // The length has to agree with the text in bytes, as size() counts them.
            EXPECT_EQ(p->LongitudEcuacion(1), std::string(f.textos[k]).size());
        }
}

TEST_F(Poblacion_Texto, CasosLimite)
{
    plataforma::FijaSeparadorDecimal(',');
    // A piece used twice is written out twice. The numbers show the format: at most 15 significant
    // digits, so 2/3 ends in 7; 0.0001 is still written out, while 1.25e-7 takes an exponent
    // without padding zeros. In the last case piece 2 is (y+x), piece 3 divides it by y and piece
    // 4 multiplies x by that.
    struct {
        const char* nombre;
        std::initializer_list<TPieza> piezas;
        const char* texto;
    } const casos[] = {
        {"una pieza", {}, "y"},
        {"abs(x*x)", {Pieza(funcion::Absoluto, true, 0, 0, operador::Producto, true, 0, 0)}, "abs(x*x)"},
        {"pieza repetida",
         {Pieza(funcion::Absoluto, true, 0, 0, operador::Producto, true, 0, 0),
          Pieza(funcion::Coseno, true, 2, 0, operador::Resta, true, 2, 0)},
         "cos(abs(x*x)-abs(x*x))"},
        {"constantes 0 y 1", {Pieza(funcion::Ninguna, false, 0, 0.0, operador::Suma, false, 1, 1.0)}, "(0+1)"},
        {"constantes de la tabla",
         {Pieza(funcion::Ninguna, false, 0, 2147483647.0, operador::Division, false, 1, 1.25e-7)},
         "(2147483647/1,25E-7)"},
        {"0,0001 y 2/3", {Pieza(funcion::Ninguna, false, 0, 0.0001, operador::Resta, false, 1, 2.0 / 3.0)},
         "(0,0001-0,666666666666667)"},
        {"x, y y piezas anteriores",
         {Pieza(funcion::Ninguna, true, 1, 0, operador::Suma, true, 0, 0),
          Pieza(funcion::Ninguna, true, 2, 0, operador::Division, true, 1, 0),
          Pieza(funcion::Ninguna, true, 0, 0, operador::Producto, true, 3, 0)},
         "(x*((y+x)/y))"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Individuo(1, caso.piezas);
        EXPECT_EQ(p->TextoEcuacion(1), caso.texto);
        EXPECT_EQ(p->LongitudEcuacion(1), std::string(caso.texto).size());
    }
}

TEST_F(Poblacion_Texto, UnTextoDevueltoNoCambiaConLasLlamadasSiguientes)
{
    plataforma::FijaSeparadorDecimal(',');
    Individuo(1, {Pieza(funcion::Absoluto, true, 0, 0, operador::Producto, true, 0, 0)});
    Individuo(2, {Pieza(funcion::Seno, false, 0, 0.5, operador::Suma, true, 1, 0),
                  Pieza(funcion::Ninguna, true, 2, 0, operador::Producto, true, 2, 0)});
    const std::string primero = p->TextoEcuacion(1);
    // This individual has more pieces than the first, so its texts go over those left in Textos.
    // Asking for the first again further down must build it anew.
    const std::string segundo = p->TextoEcuacion(2);
    EXPECT_EQ(primero, "abs(x*x)");
    EXPECT_EQ(segundo, "(seno(0,5+y)*seno(0,5+y))");
    EXPECT_EQ(p->TextoEcuacion(1), primero);
    // Making the text does not evaluate the individual, so the mark stays false.
    EXPECT_FALSE(p->Individuos[1].Evaluado);
}

TEST_F(Poblacion_Texto, ElTextoSeDuplicaDePiezaEnPieza)
{
    // Each piece uses the one before it twice: 2^15 copies of "x" in the last.
    TIndividuo& ind = p->Individuos[1];
    ind.Creado = true;
    // Piece 2 is (x+x), with two x's, and the 14 pieces after it double that to 2^15 = 32768.
    ind.NumPiezas = 16;
    ind.Piezas[2] = Pieza(funcion::Ninguna, true, 0, 0, operador::Suma, true, 0, 0);
    for (int32_t j = 3; j <= 16; ++j)
        ind.Piezas[j] = Pieza(funcion::Ninguna, true, j - 1, 0, operador::Suma, true, j - 1, 0);
    const std::string texto = p->TextoEcuacion(1);
    // Piece j has 2^(j-1) x's, 2^(j-1) - 1 signs and as many pairs of parentheses.
    const size_t x = size_t{1} << 15;
    // That is 32768 + 32767 + 65534 = 131069 characters.
    EXPECT_EQ(texto.size(), x + (x - 1) + 2 * (x - 1));
    // One opening parenthesis for each of the pieces 2 to 16 stands before the first x, which
    // makes 15 and, with x+x, 18 characters.
    EXPECT_EQ(texto.substr(0, 18), std::string(15, '(') + "x+x");
    EXPECT_EQ(texto.substr(texto.size() - 18), "x+x" + std::string(15, ')'));
}

TEST_F(Poblacion_Texto, LaExpresionInfijaSeEvaluaComoSeEscribe)
{
    // The user's separator never reaches the expression.
    plataforma::FijaSeparadorDecimal(',');
    // These are the individuals of the first test, now with C names: seno becomes sin, raiz sqrt,
    // ln log and abs fabs.
    Individuo(1, {Pieza(funcion::Seno, true, 0, Cualquiera, operador::Producto, false, 7, 0.5),
                  Pieza(funcion::Ninguna, true, 2, Cualquiera, operador::Suma, true, 1, Cualquiera)});
    EXPECT_EQ(p->ExpresionInfija(1), "(sin(x*0.5)+y)");
    Individuo(2, {Pieza(funcion::Logaritmo, false, 9, 0.25, operador::Division, true, 1, Cualquiera),
                  Pieza(funcion::Raiz, true, 0, Cualquiera, operador::Resta, false, 4, 0.00005),
                  Pieza(funcion::ArcoTangente, true, 3, Cualquiera, operador::Producto, true, 2, Cualquiera)});
    // Constants are written with up to 17 significant digits, which is enough to give back any
    // double; 0.25 is exact and stays short.
    EXPECT_EQ(p->ExpresionInfija(2), "atan(sqrt(fabs(x-5.0000000000000002e-05))*log(fabs(0.25/y)))");
    Individuo(3, {});
    EXPECT_EQ(p->ExpresionInfija(3), "y");

    struct {
        int32_t funcion;
        const char* expresion;
    } const funciones[] = {
        {funcion::Ninguna, "(x/y)"},       {funcion::Seno, "sin(x/y)"},         {funcion::Coseno, "cos(x/y)"},
        {funcion::Tangente, "tan(x/y)"},   {funcion::Absoluto, "fabs(x/y)"},    {funcion::ArcoTangente, "atan(x/y)"},
        {funcion::Logaritmo, "log(fabs(x/y))"}, {funcion::Raiz, "sqrt(fabs(x/y))"},
    };
    for (const auto& f : funciones) {
        Individuo(1, {Pieza(f.funcion, true, 0, 1, operador::Division, true, 1, 1)});
        EXPECT_EQ(p->ExpresionInfija(1), f.expresion);
    }
}

TEST_F(Poblacion_Texto, LasConstantesDeLaExpresionSeLeenComoEran)
{
    // A whole number keeps a decimal point, or C would divide 7/2 as integers;
    // every constant reads back as the same double.
    struct {
        double valor;
        const char* texto;
    } const casos[] = {
        {0, "0.0"},
        {7, "7.0"},
        {2147483647, "2147483647.0"},
        {2.0 / 3.0, "0.66666666666666663"},
        {0.1, "0.10000000000000001"},
        {1e16, "10000000000000000.0"},
        {1e17, "1e+17"},
        {4.9406564584124654e-324, "4.9406564584124654e-324"},
    };
    // 1e16 has 17 digits and still comes out whole, so it needs its .0, while 1e17 goes over to an
    // exponent, which already makes it floating in C. The last value is the smallest positive
    // double.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        Individuo(1, {Pieza(funcion::Ninguna, false, 0, c.valor, operador::Division, false, 0, 2)});
        const std::string expresion = p->ExpresionInfija(1);
        EXPECT_EQ(expresion, "(" + std::string(c.texto) + "/2.0)");
        // Reading starts after the opening parenthesis and stops at the slash.
        const double leido = std::strtod(expresion.c_str() + 1, nullptr);
        // Comparing the bytes is stricter than ==, which would take -0.0 for 0.0.
        EXPECT_EQ(std::memcmp(&leido, &c.valor, sizeof leido), 0);
    }
}

TEST_F(Poblacion_Texto, UnaExpresionDemasiadoLargaQuedaVacia)
{
    // 2^20 copies of "x": the window's text gives a message, the expression nothing.
    TIndividuo& ind = p->Individuos[1];
    ind.Creado = true;
    // Doubling from piece 2 to piece 21 makes 4194301 characters with signs and parentheses,
    // against 131069 in the 16-piece test, which still gets its full text.
    ind.NumPiezas = 21;
    ind.Piezas[2] = Pieza(funcion::Ninguna, true, 0, 0, operador::Suma, true, 0, 0);
    for (int32_t j = 3; j <= 21; ++j)
        ind.Piezas[j] = Pieza(funcion::Ninguna, true, j - 1, 0, operador::Suma, true, j - 1, 0);
    EXPECT_EQ(p->ExpresionInfija(1), "");
    // Only the start of the message is compared: rfind with position 0 can match nowhere but at
    // the beginning.
    EXPECT_EQ(p->TextoEcuacion(1).rfind("(ecuación demasiado larga", 0), 0u);
}
