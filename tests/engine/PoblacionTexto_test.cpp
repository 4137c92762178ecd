#include "Ayudas.h"
#include "Poblacion.h"
#include "Texto.h"

#include <gtest/gtest.h>

#include <string>

using apoyo::ConSeparador;
using ayudas::Pieza;

namespace {

constexpr double Cualquiera = 12345.678;  // a field that the text does not use

class Poblacion_Texto : public testing::Test {
protected:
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
        Individuo(1, {Pieza(1, true, 0, Cualquiera, 2, false, 7, 0.5),
                      Pieza(0, true, 2, Cualquiera, 0, true, 1, Cualquiera)});
        EXPECT_EQ(p->TextoEcuacion(1), ConSeparador("(seno(x*0,5)+y)", separador));
        Individuo(2, {Pieza(6, false, 9, 0.25, 3, true, 1, Cualquiera),
                      Pieza(7, true, 0, Cualquiera, 1, false, 4, 0.00005),
                      Pieza(5, true, 3, Cualquiera, 2, true, 2, Cualquiera)});
        EXPECT_EQ(p->TextoEcuacion(2), ConSeparador("atan(raiz(abs(x-5E-5))*ln(abs(0,25/y)))", separador));
        EXPECT_EQ(p->Textos[2], ConSeparador("ln(abs(0,25/y))", separador));
        EXPECT_EQ(p->Textos[3], "raiz(abs(x-5E-5))");
    }
}

TEST_F(Poblacion_Texto, FuncionesYSignos)
{
    plataforma::FijaSeparadorDecimal(',');
    const char* const esperados[8][4] = {
        {"(x+y)", "(x-y)", "(x*y)", "(x/y)"},
        {"seno(x+y)", "seno(x-y)", "seno(x*y)", "seno(x/y)"},
        {"cos(x+y)", "cos(x-y)", "cos(x*y)", "cos(x/y)"},
        {"tan(x+y)", "tan(x-y)", "tan(x*y)", "tan(x/y)"},
        {"abs(x+y)", "abs(x-y)", "abs(x*y)", "abs(x/y)"},
        {"atan(x+y)", "atan(x-y)", "atan(x*y)", "atan(x/y)"},
        {"ln(abs(x+y))", "ln(abs(x-y))", "ln(abs(x*y))", "ln(abs(x/y))"},
        {"raiz(abs(x+y))", "raiz(abs(x-y))", "raiz(abs(x*y))", "raiz(abs(x/y))"},
    };
    for (int32_t funcion = 0; funcion < 8; ++funcion)
        for (int32_t operador = 0; operador < 4; ++operador) {
            Individuo(1, {Pieza(funcion, true, 0, 1, operador, true, 1, 1)});
            EXPECT_EQ(p->TextoEcuacion(1), esperados[funcion][operador]);
        }
}

TEST_F(Poblacion_Texto, CasosLimite)
{
    plataforma::FijaSeparadorDecimal(',');
    struct {
        const char* nombre;
        std::initializer_list<TPieza> piezas;
        const char* texto;
    } const casos[] = {
        {"una pieza", {}, "y"},
        {"abs(x*x)", {Pieza(4, true, 0, 0, 2, true, 0, 0)}, "abs(x*x)"},
        {"pieza repetida", {Pieza(4, true, 0, 0, 2, true, 0, 0), Pieza(2, true, 2, 0, 1, true, 2, 0)},
         "cos(abs(x*x)-abs(x*x))"},
        {"constantes 0 y 1", {Pieza(0, false, 0, 0.0, 0, false, 1, 1.0)}, "(0+1)"},
        {"constantes de la tabla", {Pieza(0, false, 0, 2147483647.0, 3, false, 1, 1.25e-7)}, "(2147483647/1,25E-7)"},
        {"0,0001 y 2/3", {Pieza(0, false, 0, 0.0001, 1, false, 1, 2.0 / 3.0)}, "(0,0001-0,666666666666667)"},
        {"x, y y piezas anteriores", {Pieza(0, true, 1, 0, 0, true, 0, 0), Pieza(0, true, 2, 0, 3, true, 1, 0),
                                      Pieza(0, true, 0, 0, 2, true, 3, 0)},
         "(x*((y+x)/y))"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Individuo(1, caso.piezas);
        EXPECT_EQ(p->TextoEcuacion(1), caso.texto);
    }
}

TEST_F(Poblacion_Texto, UnTextoDevueltoNoCambiaConLasLlamadasSiguientes)
{
    plataforma::FijaSeparadorDecimal(',');
    Individuo(1, {Pieza(4, true, 0, 0, 2, true, 0, 0)});
    Individuo(2, {Pieza(1, false, 0, 0.5, 0, true, 1, 0), Pieza(0, true, 2, 0, 2, true, 2, 0)});
    const std::string primero = p->TextoEcuacion(1);
    const std::string segundo = p->TextoEcuacion(2);
    EXPECT_EQ(primero, "abs(x*x)");
    EXPECT_EQ(segundo, "(seno(0,5+y)*seno(0,5+y))");
    EXPECT_EQ(p->TextoEcuacion(1), primero);
    EXPECT_FALSE(p->Individuos[1].Evaluado);
}

TEST_F(Poblacion_Texto, ElTextoSeDuplicaDePiezaEnPieza)
{
    // Each piece uses the one before it twice: 2^15 copies of "x" in the last.
    TIndividuo& ind = p->Individuos[1];
    ind.Creado = true;
    ind.NumPiezas = 16;
    ind.Piezas[2] = Pieza(0, true, 0, 0, 0, true, 0, 0);
    for (int32_t j = 3; j <= 16; ++j)
        ind.Piezas[j] = Pieza(0, true, j - 1, 0, 0, true, j - 1, 0);
    const std::string texto = p->TextoEcuacion(1);
    // Piece j has 2^(j-1) x's, 2^(j-1) - 1 signs and as many pairs of parentheses.
    const size_t x = size_t{1} << 15;
    EXPECT_EQ(texto.size(), x + (x - 1) + 2 * (x - 1));
    EXPECT_EQ(texto.substr(0, 18), std::string(15, '(') + "x+x");
    EXPECT_EQ(texto.substr(texto.size() - 18), "x+x" + std::string(15, ')'));
}
