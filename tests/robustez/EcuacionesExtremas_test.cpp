#include "Poblacion.h"
#include "Texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace {

// How the user reads a piece with each function: '#' stands for "A sign B".
struct TForma {
    int32_t codigo;
    std::string_view texto;
};
constexpr TForma Formas[] = {
    {funcion::Ninguna, "(#)"},
    {funcion::Seno, "seno(#)"},
    {funcion::Coseno, "cos(#)"},
    {funcion::Tangente, "tan(#)"},
    {funcion::Absoluto, "abs(#)"},
    {funcion::ArcoTangente, "atan(#)"},
    {funcion::Logaritmo, "ln(abs(#))"},
    {funcion::Raiz, "raiz(abs(#))"},
};

std::string Rellena(std::string_view forma, const std::string& a, char signo, const std::string& b)
{
    std::string texto(forma);
    return texto.replace(texto.find('#'), 1, a + signo + b);
}

// What a piece adds to the texts of its two operands: its form without the
// '#', and the one-character sign.
uint64_t Envoltura(std::string_view forma) { return forma.size() - 1 + 1; }

TPieza Pieza(int32_t codigoFuncion, bool variableA, int32_t indiceA, double constanteA, int32_t codigoOperador,
             bool variableB, int32_t indiceB, double constanteB)
{
    return TPieza{codigoFuncion, variableA, indiceA, constanteA, codigoOperador, variableB, indiceB, constanteB};
}

std::string Aviso(uint64_t longitud)
{
    return "(ecuación demasiado larga para mostrarla: " + std::to_string(longitud) + " caracteres)";
}

class EcuacionesExtremas : public testing::Test {
protected:
    void SetUp() override { plataforma::FijaSeparadorDecimal(','); }

    // Pieces 2..ultima each join the piece before with itself, starting from
    // y: piece k then has 2^(k-1) y's and 2^(k+1) - 3 characters.
    TIndividuo& Duplicador(int32_t ultima, int32_t codigo = funcion::Ninguna)
    {
        TIndividuo& ind = p->Individuos[1];
        ind.Creado = true;
        ind.NumPiezas = ultima;
        for (int32_t j = 2; j <= ultima; ++j)
            ind.Piezas[j] = Pieza(codigo, true, j - 1, 0, operador::Suma, true, j - 1, 0);
        return ind;
    }

    std::string Texto(int32_t piezas)
    {
        const int32_t antes = p->Individuos[1].NumPiezas;
        p->Individuos[1].NumPiezas = piezas;
        std::string texto = p->TextoEcuacion(1);
        p->Individuos[1].NumPiezas = antes;
        return texto;
    }

    std::unique_ptr<TPoblacion> p = std::make_unique<TPoblacion>(1u);
};

}  // namespace

TEST_F(EcuacionesExtremas, UnTextoLargoPeroMostrableSaleEntero)
{
    Duplicador(16);
    const std::string texto = p->TextoEcuacion(1);
    ASSERT_EQ(texto.size(), (size_t{1} << 17) - 3);
    EXPECT_EQ(texto.substr(0, 17), std::string(15, '(') + "y+");
    EXPECT_EQ(texto.find_first_not_of("(y+)"), std::string::npos);
}

// Every function and constant counts in the length that decides: a last piece
// over the limit, built from rendered slots, is reported with the length that
// its text would have.
TEST_F(EcuacionesExtremas, PasadoElLimiteSeDaLaLongitudQueTendria)
{
    for (const TForma& forma : Formas) {
        for (const double constante : {0.0, 2.0 / 3.0, 0.00005}) {
            const std::string textoConstante = plataforma::FloatToStr(constante);
            SCOPED_TRACE(std::string(forma.texto) + " " + textoConstante);
            TIndividuo& ind = Duplicador(18);
            ind.Piezas[17] = Pieza(forma.codigo, true, 16, 0, operador::Division, false, 0, constante);
            ind.Piezas[18] = Pieza(forma.codigo, true, 17, 0, operador::Producto, true, 17, 0);
            const std::string pieza17 = Texto(17);
            EXPECT_EQ(pieza17, Rellena(forma.texto, Texto(16), '/', textoConstante));
            const uint64_t longitud = 2 * pieza17.size() + Envoltura(forma.texto);
            ASSERT_GT(longitud, 200000u);
            EXPECT_EQ(p->TextoEcuacion(1), Aviso(longitud));
            EXPECT_EQ(p->LongitudEcuacion(1), longitud);
        }
    }
}

TEST_F(EcuacionesExtremas, TreintaPiezasQueDuplicanNoSeConstruyen)
{
    // Rendered, this would take 7 GB and minutes.
    Duplicador(30, funcion::Raiz);
    // Piece k: raiz(abs(A+A)) around two copies of piece k-1.
    uint64_t longitud = 1;
    for (int32_t k = 2; k <= 30; ++k)
        longitud = 2 * longitud + Envoltura("raiz(abs(#))");
    EXPECT_EQ(p->TextoEcuacion(1), Aviso(longitud));
    EXPECT_EQ(p->LongitudEcuacion(1), longitud);
    for (const std::string& texto : p->Textos)
        EXPECT_LE(texto.size(), 200000u);

    // The slots serve the next individual as ever.
    TIndividuo& otro = p->Individuos[2];
    otro.Creado = true;
    otro.NumPiezas = 3;
    otro.Piezas[2] = Pieza(funcion::Absoluto, true, 0, 0, operador::Producto, true, 0, 0);
    otro.Piezas[3] = Pieza(funcion::Coseno, true, 2, 0, operador::Resta, true, 2, 0);
    EXPECT_EQ(p->TextoEcuacion(2), "cos(abs(x*x)-abs(x*x))");
}
