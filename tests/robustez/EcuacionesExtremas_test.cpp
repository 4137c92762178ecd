#include "Poblacion.h"
#include "Texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const char* const Aperturas[8] = {"(", "seno(", "cos(", "tan(", "abs(", "atan(", "ln(abs(", "raiz(abs("};
const char* const Cierres[8] = {")", ")", ")", ")", ")", ")", "))", "))"};

TPieza Pieza(int32_t funcion, bool variableA, int32_t indiceA, double constanteA, int32_t operador, bool variableB,
             int32_t indiceB, double constanteB)
{
    return TPieza{funcion, variableA, indiceA, constanteA, operador, variableB, indiceB, constanteB};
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
    TIndividuo& Duplicador(int32_t ultima, int32_t funcion = 0)
    {
        TIndividuo& ind = p->Individuos[1];
        ind.Creado = true;
        ind.NumPiezas = ultima;
        for (int32_t j = 2; j <= ultima; ++j)
            ind.Piezas[j] = Pieza(funcion, true, j - 1, 0, 0, true, j - 1, 0);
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
    for (int32_t funcion = 0; funcion < 8; ++funcion) {
        for (const double constante : {0.0, 2.0 / 3.0, 0.00005}) {
            SCOPED_TRACE(std::to_string(funcion) + " " + plataforma::FloatToStr(constante));
            TIndividuo& ind = Duplicador(18);
            ind.Piezas[17] = Pieza(funcion, true, 16, 0, 3, false, 0, constante);
            ind.Piezas[18] = Pieza(funcion, true, 17, 0, 2, true, 17, 0);
            const std::string pieza17 = Texto(17);
            EXPECT_EQ(pieza17, Aperturas[funcion] + Texto(16) + "/" + plataforma::FloatToStr(constante) +
                                   Cierres[funcion]);
            const uint64_t longitud =
                2 * pieza17.size() + std::string(Aperturas[funcion]).size() + 1 + std::string(Cierres[funcion]).size();
            ASSERT_GT(longitud, 200000u);
            EXPECT_EQ(p->TextoEcuacion(1), Aviso(longitud));
        }
    }
}

TEST_F(EcuacionesExtremas, TreintaPiezasQueDuplicanNoSeConstruyen)
{
    // Rendered, this would take 7 GB and minutes.
    Duplicador(30, 7);
    // Piece k: raiz(abs(A*A)), 12 characters around two copies of piece k-1.
    uint64_t longitud = 1;
    for (int32_t k = 2; k <= 30; ++k)
        longitud = 2 * longitud + 12;
    EXPECT_EQ(p->TextoEcuacion(1), Aviso(longitud));
    for (const std::string& texto : p->Textos)
        EXPECT_LE(texto.size(), 200000u);

    // The slots serve the next individual as ever.
    TIndividuo& otro = p->Individuos[2];
    otro.Creado = true;
    otro.NumPiezas = 3;
    otro.Piezas[2] = Pieza(4, true, 0, 0, 2, true, 0, 0);
    otro.Piezas[3] = Pieza(2, true, 2, 0, 1, true, 2, 0);
    EXPECT_EQ(p->TextoEcuacion(2), "cos(abs(x*x)-abs(x*x))");
}
