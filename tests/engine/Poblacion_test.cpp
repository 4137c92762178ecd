/*
 * Checks the population's store and its search: how individuals are drawn at random, how a
 * tournament picks a winner and overwrites the loser with a mutated copy, how the best is recorded
 * and how a stop request ends a cycle. The random generator is global state, and making a store
 * reseeds it, so tests seed it or plant chosen draws after the store exists. Expected individuals
 * come from reading the same draws independently, and the generator's position afterwards shows
 * how many were used. Individuals, pieces and data points are counted from 1.
 */
#include "Ayudas.h"
#include "Errores.h"
#include "Mersenne.h"
#include "Poblacion.h"
#include "Texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using ayudas::FijaSorteos;
using ayudas::MismaPieza;
using ayudas::MismoIndividuo;
using ayudas::Pieza;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// The fitness recorded while there is no best, together with MejorIndividuo at -1. Lower is better
// and the comparison is strict, so an individual with exactly this fitness does not become the
// best.
constexpr double SinMejor = 9999999999999.0;

class Poblacion : public testing::Test {
protected:
    // The separator lives outside the store, so a comma set by another test would otherwise still
    // be in force here.
    void SetUp() override { plataforma::FijaSeparadorDecimal('.'); }

    // Pieces 1..30 of individual i, each field different from the others'.
    // The series is this one point.
    void UnPunto(double x, double y, double z)
    {
        p->NumDatos = 1;
        p->DatoX[1] = x;
        p->DatoY[1] = y;
        p->DatoZ[1] = z;
        p->ActualizaRangos();
    }

    // Makes an individual that counts as evaluated, so that a tournament uses the given fitness
    // without computing it. All the slots are filled, also those above numPiezas, to show later
    // which ones an operation left alone. Index (k+i)%k stays below k, as a piece can refer only
    // to what comes before it. The constants tell individual and slot apart: for i = 2 and k = 5
    // they are 2005.5 and -2005.25.
    void Marca(int32_t i, int32_t numPiezas, double ajuste)
    {
        TIndividuo& ind = p->Individuos[i];
        ind.Creado = true;
        ind.Evaluado = true;
        ind.NumPiezas = numPiezas;
        ind.Ajuste = ajuste;
        for (int32_t k = 1; k <= MAXPIEZAS; ++k)
            ind.Piezas[k] = Pieza((k + i) % 8, (k + i) % 2 == 0, (k + i) % k, 1000.0 * i + k + 0.5, (k + i) % 4,
                                  (k + i) % 3 == 0, (k + 2 * i) % k, -1000.0 * i - k - 0.25);
    }

    std::unique_ptr<TPoblacion> p = ayudas::NuevaPoblacion();
};

// A copy of the generator's words and position, taken at the moment the object is made. Both have
// to go back together: the same words read from another position would give other draws.
struct TEstadoGenerador {
    std::array<uint32_t, 624> Estado = MTEstado;
    uint16_t Indice = MTIndice;

    void Restituye() const
    {
        MTEstado = Estado;
        MTIndice = Indice;
    }
};

// The individual that a list of draws makes, read the way a person reads the
// rules: the piece count from the first; then, piece by piece, whether a
// function is drawn and which, operand A (kind, slot, constant as a quotient
// of two draws, numerator first), the operator, and operand B likewise.
struct TLectura {
    // A reference, so the list must outlive the reader. Usados counts the draws taken so far, and
    // at() throws if a reading runs past the end of the list.
    const std::vector<int32_t>& Sorteos;
    size_t Usados = 0;

    int32_t Resto(int32_t divisor) { return Sorteos.at(Usados++) % divisor; }
    // Remainders 0 to 49 count as yes and 50 to 99 as no, so 149 is a yes and 150 a no.
    bool Mitad() { return Resto(100) < 50; }
    // Numerator and denominator are read in two statements, which fixes their order. A zero
    // denominator leaves the numerator: 7 and 0 give 7, while 3 and 4 give 0.75.
    double Cociente()
    {
        const double numerador = Sorteos.at(Usados++);
        const double denominador = Sorteos.at(Usados++);
        return denominador == 0 ? numerador : numerador / denominador;
    }

    TIndividuo Individuo()
    {
        TIndividuo e{};
        // The remainder starts at 0, so the count runs from 1 to MAXPIEZAS. With one piece the
        // loop below takes no draws.
        e.NumPiezas = 1 + Resto(MAXPIEZAS);
        for (int32_t j = 2; j <= e.NumPiezas; ++j) {
            TPieza& pieza = e.Piezas[j];
            // The function's number costs a draw only after a yes, so a piece takes 10 draws after
            // a no and 11 after a yes.
            pieza.Funcion = Mitad() ? Resto(8) : funcion::Ninguna;
            std::tie(pieza.EsVariableA, pieza.IndiceA, pieza.ConstanteA) = Operando(j);
            pieza.Operador = Resto(4);
            std::tie(pieza.EsVariableB, pieza.IndiceB, pieza.ConstanteB) = Operando(j);
        }
        return e;
    }

    // Kind, slot and constant are drawn whatever the kind turns out to be, four draws per operand.
    // The remainder by j keeps the slot below the piece's own number, so no piece depends on
    // itself or on a later one.
    std::tuple<bool, int32_t, double> Operando(int32_t j)
    {
        const bool esVariable = Mitad();
        const int32_t indice = Resto(j);
        return {esVariable, indice, Cociente()};
    }
};

}  // namespace

TEST_F(Poblacion, UnAlmacenNuevoEmpiezaVacio)
{
    EXPECT_EQ(p->MejorIndividuo, -1);
    EXPECT_EQ(p->MejorAjuste, SinMejor);
    EXPECT_EQ(p->NumDatos, 0);
    EXPECT_EQ(p->TamPoblacion, 0);
    EXPECT_FALSE(p->ErrorMatematico);
    for (int32_t i = 1; i <= MAXINDIVIDUOS; ++i) {
        ASSERT_FALSE(p->Individuos[i].Creado) << i;
        ASSERT_FALSE(p->Individuos[i].Evaluado) << i;
        ASSERT_EQ(p->Individuos[i].NumPiezas, 0) << i;
    }
    for (const std::string& texto : p->Textos)
        EXPECT_TRUE(texto.empty());
}

TEST_F(Poblacion, CrearUnAlmacenReiniciaElGenerador)
{
    MTInicia(7);
    std::vector<int32_t> esperados;
    for (int i = 0; i < 5; ++i)
        esperados.push_back(MTAleatorio());
    // More draws than the 624 words of a block, so the state has been regenerated by the time the
    // new store resets it.
    for (int i = 0; i < 1000; ++i)
        MTAleatorio();
    auto otro = ayudas::NuevaPoblacion(7);
    // Position 624 means that the block is used up and the next draw makes a new one, as right
    // after seeding.
    EXPECT_EQ(MTIndice, 624);
    for (int32_t esperado : esperados)
        EXPECT_EQ(MTAleatorio(), esperado);
}

TEST_F(Poblacion, ElRelojDaUnaSemillaMenorQueCienMillones)
{
    std::vector<uint32_t> semillas;
    for (int i = 0; i < 3; ++i) {
        MTAleatorio();
        // Without a seed argument the constructor takes one from the clock; seeding leaves the
        // seed itself in the first word, where it can be read back.
        auto otro = std::make_unique<TPoblacion>();
        EXPECT_EQ(MTIndice, 624);
        const uint32_t semilla = MTEstado[0];
        EXPECT_LT(semilla, 100000000u);
        // The state is that of MTInicia with this seed.
        EXPECT_EQ(MTEstado[1], 1812433253u * (semilla ^ (semilla >> 30)) + 1u);
        semillas.push_back(semilla);
    }
    // Two stores made in quick succession may get the same clock reading, so only three equal
    // seeds count as a failure.
    EXPECT_FALSE(semillas[0] == semillas[1] && semillas[1] == semillas[2]);
}

TEST_F(Poblacion, IniciaPoblacionSoloBorraLasMarcas)
{
    for (int32_t i = 1; i <= MAXINDIVIDUOS; ++i)
        Marca(i, i % 30 + 1, i * 0.5);
    p->NumDatos = 3;
    p->DatoX[3] = 1.5;
    p->MejorIndividuo = 17;
    p->MejorAjuste = 8.5;
    // The marks go in the whole store and not just in the first 2000 individuals. Pieces, fitness,
    // data and the record of the best all stay, so whoever starts a new search on the same store
    // has to reset the record as well.
    p->IniciaPoblacion(2000);
    EXPECT_EQ(p->TamPoblacion, 2000);
    for (int32_t i = 1; i <= MAXINDIVIDUOS; ++i) {
        const TIndividuo& ind = p->Individuos[i];
        ASSERT_FALSE(ind.Creado) << i;
        ASSERT_FALSE(ind.Evaluado) << i;
        ASSERT_EQ(ind.NumPiezas, i % 30 + 1) << i;
        ASSERT_EQ(ind.Ajuste, i * 0.5) << i;
        ASSERT_EQ(ind.Piezas[30].ConstanteA, 1000.0 * i + 30.5) << i;
    }
    EXPECT_EQ(p->NumDatos, 3);
    EXPECT_EQ(p->DatoX[3], 1.5);
    EXPECT_EQ(p->MejorIndividuo, 17);
    EXPECT_EQ(p->MejorAjuste, 8.5);
}

TEST_F(Poblacion, IniciaPoblacionAdmiteDeDosADiezMil)
{
    // The two ends of the allowed range. With fewer than two individuals a tournament could not
    // find two different contenders.
    for (int32_t tamano : {2, 10000}) {
        p->IniciaPoblacion(tamano);
        EXPECT_EQ(p->TamPoblacion, tamano);
    }
}

TEST_F(Poblacion, IniciaPoblacionFueraDeRangoNoCambiaNada)
{
    // A valid size and marked individuals at both ends of the store come first, so that a refused
    // size can be seen to have changed nothing: the range has to be checked before the marks are
    // cleared.
    p->IniciaPoblacion(50);
    Marca(1, 3, 2.0);
    Marca(10000, 3, 2.0);
    for (int32_t tamano : {1, 0, -1, 10001, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(tamano);
        EXPECT_THAT([&] { p->IniciaPoblacion(tamano); },
                    ThrowsMessage<plataforma::Excepcion>(
                        StrEq("El tamaño de la población debe estar entre 2 y 10000.")));
        EXPECT_EQ(p->TamPoblacion, 50);
        EXPECT_TRUE(p->Individuos[1].Creado && p->Individuos[1].Evaluado);
        EXPECT_TRUE(p->Individuos[10000].Creado && p->Individuos[10000].Evaluado);
    }
}

TEST_F(Poblacion, CreaIndividuoSacaCadaCampoEnSuOrden)
{
    MTInicia(20240601);
    for (int vez = 0; vez < 400; ++vez) {
        SCOPED_TRACE(vez);
        // Seven slots are reused in turn, so after the first round a new individual is written
        // over an older one.
        const int32_t i = vez % 7 + 1;
        // The draws are first taken and read by TLectura; then the generator goes back and
        // CreaIndividuo takes the same ones.
        const TEstadoGenerador antes;
        // As many draws as the largest individual can take.
        std::vector<int32_t> sorteos(1 + 11 * (MAXPIEZAS - 1));
        for (int32_t& sorteo : sorteos)
            sorteo = MTAleatorio();
        TLectura lectura{sorteos};
        const TIndividuo e = lectura.Individuo();
        antes.Restituye();

        const TIndividuo previo = p->Individuos[i];
        // Set beforehand, so that the check below sees the mark being cleared.
        p->Individuos[i].Evaluado = true;
        p->CreaIndividuo(i);
        // Exactly the draws that the rules read.
        const TEstadoGenerador tras;
        // Replaying just the draws that the reading used must lead to the same state; one draw
        // more or less would leave another position.
        antes.Restituye();
        for (size_t n = 0; n < lectura.Usados; ++n)
            MTAleatorio();
        ASSERT_EQ(MTEstado, tras.Estado);
        ASSERT_EQ(MTIndice, tras.Indice);

        const TIndividuo& ind = p->Individuos[i];
        EXPECT_TRUE(ind.Creado);
        EXPECT_FALSE(ind.Evaluado);
        ASSERT_EQ(ind.NumPiezas, e.NumPiezas);
        ASSERT_GE(ind.NumPiezas, 1);
        ASSERT_LE(ind.NumPiezas, MAXPIEZAS);
        for (int32_t j = 2; j <= ind.NumPiezas; ++j) {
            ASSERT_TRUE(MismaPieza(ind.Piezas[j], e.Piezas[j])) << "pieza " << j;
            EXPECT_LT(ind.Piezas[j].IndiceA, j);
            EXPECT_LT(ind.Piezas[j].IndiceB, j);
            // Draws run from 0 to 2147483647, so a quotient is not negative.
            EXPECT_GE(ind.Piezas[j].ConstanteA, 0.0);
            EXPECT_GE(ind.Piezas[j].ConstanteB, 0.0);
        }
        // Piece 1, the pieces above NumPiezas and Ajuste keep what they held.
        EXPECT_TRUE(MismaPieza(ind.Piezas[1], previo.Piezas[1]));
        for (int32_t j = ind.NumPiezas + 1; j <= MAXPIEZAS; ++j)
            ASSERT_TRUE(MismaPieza(ind.Piezas[j], previo.Piezas[j])) << "pieza " << j;
        EXPECT_EQ(ind.Ajuste, previo.Ajuste);
    }
}

// A result worked out ahead for one program is taken for another only when
// they compute the same: every field that a piece reads counts, constants bit
// for bit; piece 1 and the pieces past the last do not.
TEST_F(Poblacion, MismoProgramaMiraCadaCampoQueSeCalcula)
{
    MTInicia(77);
    // At least three pieces, so that piece 2 and the last one are different pieces.
    do
        p->CreaIndividuo(1);
    while (p->Individuos[1].NumPiezas < 3);
    const TIndividuo a = p->Individuos[1];
    const int32_t ultima = a.NumPiezas;
    // Each entry changes one field. An operand reads either its index or its constant; both are
    // changed in turn and both must count, so a difference in the one that is not read also makes
    // the programs differ.
    const std::vector<std::pair<const char*, void (*)(TPieza&)>> cambios = {
        {"Funcion", [](TPieza& q) { q.Funcion = (q.Funcion + 1) % 8; }},
        {"EsVariableA", [](TPieza& q) { q.EsVariableA = !q.EsVariableA; }},
        {"IndiceA", [](TPieza& q) { q.IndiceA = q.IndiceA == 0 ? 1 : 0; }},
        {"ConstanteA", [](TPieza& q) { q.ConstanteA = std::nextafter(q.ConstanteA, 1e300); }},
        {"Operador", [](TPieza& q) { q.Operador = (q.Operador + 1) % 4; }},
        {"EsVariableB", [](TPieza& q) { q.EsVariableB = !q.EsVariableB; }},
        {"IndiceB", [](TPieza& q) { q.IndiceB = q.IndiceB == 0 ? 1 : 0; }},
        {"ConstanteB", [](TPieza& q) { q.ConstanteB = q.ConstanteB == 0.0 ? -0.0 : -q.ConstanteB; }},
    };
    EXPECT_TRUE(MismoPrograma(a, a));
    for (const auto& [campo, cambia] : cambios)
        for (int32_t j : {2, ultima}) {
            // A fresh copy each time, so that a single field differs in each comparison.
            TIndividuo b = a;
            cambia(b.Piezas[j]);
            EXPECT_FALSE(MismoPrograma(a, b)) << campo << " of piece " << j;
        }
    TIndividuo b = a;
    b.NumPiezas = ultima - 1;
    EXPECT_FALSE(MismoPrograma(a, b));
    b = a;
    b.Piezas[1].ConstanteA = 12.5;
    b.Piezas[ultima + 1].Operador = (a.Piezas[ultima + 1].Operador + 1) % 4;
    b.Creado = !a.Creado;
    b.Ajuste = a.Ajuste + 1;
    EXPECT_TRUE(MismoPrograma(a, b));
}

TEST_F(Poblacion, CreaIndividuoConSorteosElegidos)
{
    // The draws are read in TLectura's order. In piece 2, 149 leaves 49, a yes; 13 % 8 = 5 is the
    // arc tangent; 49 makes A a variable with slot 7 % 2 = 1 and constant 3/4; 7 % 4 = 3 is
    // division; 50 makes B a constant, 0/5. One draw for the count, 11 for piece 2 and 10 for
    // piece 3 make the 22 checked below.
    FijaSorteos({
        2,                                             // NumPiezas 3
        149, 13, 49, 7, 3, 4, 7, 50, 4, 0, 5,          // piece 2: remainder 49 draws a function
        150, 250, 8, 7, 0, 1, 0, 2147483647, 2147483647, 0x80000000u,  // piece 3: 50 forces 0
        555,
    });
    p->CreaIndividuo(1);
    const TIndividuo& ind = p->Individuos[1];
    EXPECT_EQ(MTIndice, 22);
    ASSERT_EQ(ind.NumPiezas, 3);
    EXPECT_TRUE(MismaPieza(ind.Piezas[2],
                           Pieza(funcion::ArcoTangente, true, 1, 0.75, operador::Division, false, 0, 0.0)));
    // A zero denominator, also from the word 0x80000000, gives the numerator.
    EXPECT_TRUE(MismaPieza(ind.Piezas[3],
                           Pieza(funcion::Ninguna, false, 2, 7.0, operador::Resta, true, 1, 2147483647.0)));
    // The number planted after the last one needed comes next, so none was skipped or taken in
    // excess.
    EXPECT_EQ(MTAleatorio(), 555);
}

TEST_F(Poblacion, UnaSolaPiezaGastaUnSorteoYValeY)
{
    Marca(1, 20, 4.0);
    const TIndividuo antes = p->Individuos[1];
    // 30 leaves remainder 0, hence one piece. Nothing in the slots is written, and the value is y
    // whatever piece 1 holds.
    FijaSorteos({30, 777});
    p->CreaIndividuo(1);
    EXPECT_EQ(MTIndice, 1);
    EXPECT_EQ(p->Individuos[1].NumPiezas, 1);
    for (int32_t j = 1; j <= MAXPIEZAS; ++j)
        ASSERT_TRUE(MismaPieza(p->Individuos[1].Piezas[j], antes.Piezas[j])) << j;
    EXPECT_EQ(p->CalculaValor(1, 3, -2.5), -2.5);
    EXPECT_EQ(p->TextoEcuacion(1), "y");
}

TEST_F(Poblacion, RecrearDejaLaPiezaUnoYLasDeMasArriba)
{
    Marca(1, 20, 123.0);
    const TIndividuo antes = p->Individuos[1];
    // Seeding comes first because it replaces the whole state and would wipe out the chosen draw.
    MTInicia(5);
    FijaSorteos({4});  // NumPiezas 5; the rest comes from the seeded state
    p->CreaIndividuo(1);
    const TIndividuo& ind = p->Individuos[1];
    ASSERT_EQ(ind.NumPiezas, 5);
    EXPECT_TRUE(ind.Creado);
    EXPECT_FALSE(ind.Evaluado);
    EXPECT_EQ(ind.Ajuste, 123.0);
    EXPECT_TRUE(MismaPieza(ind.Piezas[1], antes.Piezas[1]));
    for (int32_t j = 6; j <= MAXPIEZAS; ++j)
        EXPECT_TRUE(MismaPieza(ind.Piezas[j], antes.Piezas[j])) << j;
}

TEST_F(Poblacion, TorneoDesempateYRegistroDelMejor)
{
    // The mutation's nine draws, the same in every case.
    const std::vector<uint32_t> mutacion = {10, 13, 1000003, 7, 2, 6, 99, 1, 3};
    // In ajuste the position is the individual's number and entry 0 is not used. A contender is
    // its draw % 3 + 1: {2, 5, 3} gives 3, then 3 again, which is refused, then 1. On a tie the
    // second contender wins unless the first is the recorded best, so the best is not overwritten
    // by an equal.
    struct {
        const char* nombre;
        double ajuste[4];
        int32_t mejor;
        double mejorAjuste;
        std::vector<uint32_t> contendientes;
        int32_t ganador, perdedor, mejorTras;
        double mejorAjusteTras;
    } const casos[] = {
        {"gana el menor, primero", {0, 3, 5, 8}, -1, SinMejor, {0, 1}, 1, 2, 1, 3},
        {"gana el menor, segundo", {0, 5, 3, 8}, -1, SinMejor, {0, 1}, 2, 1, 2, 3},
        {"empate: gana el segundo", {0, 4, 4, 8}, -1, SinMejor, {0, 1}, 2, 1, 2, 4},
        {"empate: el mejor sale primero", {0, 4, 4, 8}, 1, 4, {0, 1}, 1, 2, 1, 4},
        {"empate: el mejor sale segundo", {0, 4, 4, 8}, 2, 4, {0, 1}, 2, 1, 2, 4},
        {"empate: el mejor sale primero, al reves", {0, 4, 4, 8}, 2, 4, {1, 0}, 2, 1, 2, 4},
        {"empate sin el mejor, al reves", {0, 4, 4, 2}, 3, 2, {1, 0}, 1, 2, 3, 2},
        {"segundo repetido: se sortea de nuevo", {0, 5, 9, 4}, -1, SinMejor, {2, 5, 3}, 3, 1, 3, 4},
        {"igual al mejor ajuste no cambia el registro", {0, 4, 7, 4}, 3, 4, {0, 1}, 1, 2, 3, 4},
        {"9999999999999 no llega a mejor", {0, SinMejor, 2e13, 3e13}, -1, SinMejor, {0, 1}, 1, 2, -1, SinMejor},
        {"por encima del tope", {0, 5e13, 6e13, 7e13}, -1, SinMejor, {0, 1}, 1, 2, -1, SinMejor},
        {"mejora al mejor", {0, 1, 2, 3}, 3, 3, {0, 1}, 1, 2, 1, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        p = ayudas::NuevaPoblacion();
        p->IniciaPoblacion(3);
        Marca(1, 4, caso.ajuste[1]);
        Marca(2, 6, caso.ajuste[2]);
        Marca(3, 3, caso.ajuste[3]);
        p->MejorIndividuo = caso.mejor;
        p->MejorAjuste = caso.mejorAjuste;
        const TIndividuo w = p->Individuos[caso.ganador];
        const TIndividuo l = p->Individuos[caso.perdedor];
        // The three numbers add up to 6, so this is the individual that did not compete; it must
        // come out unchanged.
        const TIndividuo testigo = p->Individuos[6 - caso.ganador - caso.perdedor];

        std::vector<uint32_t> sorteos = caso.contendientes;
        sorteos.insert(sorteos.end(), mutacion.begin(), mutacion.end());
        sorteos.push_back(4242);
        // MTEstado holds words as they are before the generator's final scrambling, so each chosen
        // draw is stored through DesTempla to come out as written. Seeding fills the rest of the
        // state, and position 0 makes reading start at the first word.
        MTInicia(1);
        for (size_t k = 0; k < sorteos.size(); ++k)
            MTEstado[k] = ayudas::DesTempla(sorteos[k]);
        MTIndice = 0;
        p->Evoluciona();

        // The contenders' draws and the mutation's nine are spent, and 4242 is still waiting.
        EXPECT_EQ(MTIndice, sorteos.size() - 1);
        EXPECT_EQ(p->MejorIndividuo, caso.mejorTras);
        EXPECT_EQ(p->MejorAjuste, caso.mejorAjusteTras);
        EXPECT_TRUE(MismoIndividuo(p->Individuos[caso.ganador], w)) << "the winner changed";
        EXPECT_TRUE(MismoIndividuo(p->Individuos[6 - caso.ganador - caso.perdedor], testigo));

        const TIndividuo& nuevo = p->Individuos[caso.perdedor];
        EXPECT_TRUE(nuevo.Creado);
        EXPECT_FALSE(nuevo.Evaluado);
        // The loser keeps its old fitness number, but with Evaluado cleared it is only a leftover
        // until the copy is evaluated.
        EXPECT_EQ(nuevo.Ajuste, l.Ajuste);
        ASSERT_EQ(nuevo.NumPiezas, w.NumPiezas);
        // The piece to change: 10 % 4 + 1 = 3 for a winner with four pieces, 10 % 6 + 1 = 5 with
        // six and 10 % 3 + 1 = 2 with three.
        const int32_t g = 10 % w.NumPiezas + 1;
        for (int32_t k = 1; k <= w.NumPiezas; ++k)
            if (k != g) {
                EXPECT_TRUE(MismaPieza(nuevo.Piezas[k], w.Piezas[k])) << "pieza " << k;
            }
        const TPieza& wg = w.Piezas[g];
        // Draws 13 and 6: function 13 % 8, operator 6 % 4.
        EXPECT_TRUE(MismaPieza(nuevo.Piezas[g], Pieza(funcion::ArcoTangente, wg.EsVariableA, 1000003 % g, 3.5,
                                                      operador::Producto, wg.EsVariableB, 99 % g, 1.0 / 3.0)));
        // Copying stops at the winner's last piece; above it the loser's old ones remain.
        for (int32_t k = w.NumPiezas + 1; k <= MAXPIEZAS; ++k)
            EXPECT_TRUE(MismaPieza(nuevo.Piezas[k], l.Piezas[k])) << "pieza " << k;
        for (int32_t i = 4; i <= MAXINDIVIDUOS; ++i)
            ASSERT_FALSE(p->Individuos[i].Creado) << i;
    }
}

TEST_F(Poblacion, UnContendienteQueFallaSeRecreaEnElMismoCiclo)
{
    UnPunto(1, 0, 0);
    p->IniciaPoblacion(2);
    // Individual 1 divides by y and faults; individual 2 is ready.
    Marca(1, 2, -5);
    // Unmarked, so the cycle has to evaluate it, and x/y is 1/0 at the only point. Individual 2
    // stays marked and enters with its fitness of 5.
    p->Individuos[1].Evaluado = false;
    p->Individuos[1].Piezas[2] = Pieza(funcion::Ninguna, true, 0, 0, operador::Division, true, 1, 0);
    Marca(2, 1, 5);
    // Two draws for the contenders, one for the new individual and nine for the mutation make the
    // 12 checked below. The new individual keeps number 1, and the contenders are not drawn again.
    FijaSorteos({0, 1,  // d = 1, c = 2
                 30,    // the new individual 1 has one piece: the value y, error 0
                 // mutation of the copy, on piece 1; both constants have zero denominators
                 5, 9, 4, 7, 0, 3, 2, 0, 0x80000000u});
    p->Evoluciona();
    EXPECT_EQ(MTIndice, 12);
    const TIndividuo& ganador = p->Individuos[1];
    EXPECT_EQ(ganador.NumPiezas, 1);
    EXPECT_TRUE(ganador.Evaluado);
    EXPECT_EQ(ganador.Ajuste, 0.0);
    EXPECT_EQ(p->MejorIndividuo, 1);
    EXPECT_EQ(p->MejorAjuste, 0.0);
    const TIndividuo& perdedor = p->Individuos[2];
    EXPECT_EQ(perdedor.NumPiezas, 1);
    EXPECT_FALSE(perdedor.Evaluado);
    EXPECT_EQ(perdedor.Ajuste, 5.0);
    // The winner has one piece, so 5 % 1 + 1 = 1 can only choose piece 1, whose fields take part
    // in no calculation.
    const TPieza& g = perdedor.Piezas[1];
    EXPECT_TRUE(MismaPieza(g, Pieza(funcion::Seno, ganador.Piezas[1].EsVariableA, 0, 7.0, operador::Division,
                                    ganador.Piezas[1].EsVariableB, 0, 0.0)));
    // The copy evaluates as the winner does.
    EXPECT_EQ(p->EvaluaIndividuo(2), 0.0);
}

TEST_F(Poblacion, ElPrimeroSeCreaAntesQueElSegundo)
{
    UnPunto(1, 2, 2);
    p->IniciaPoblacion(2);
    // Both contenders are created from one stream of draws, so the order decides who gets which:
    // 30 has to reach d. Then c gets two pieces and the value 1 + 2 = 3 against z = 2.
    FijaSorteos({0, 1,                              // d = 1, c = 2
                 30,                                // d: y, error 0
                 1, 50, 0, 0, 1, 1, 0, 49, 1, 3, 4,  // c: x + y, error 1
                 0, 0, 0, 1, 1, 0, 0, 1, 1});        // mutation
    p->Evoluciona();
    EXPECT_EQ(MTIndice, 23);
    EXPECT_EQ(p->MejorIndividuo, 1);
    EXPECT_EQ(p->MejorAjuste, 0.0);
    const TIndividuo& c = p->Individuos[2];
    EXPECT_EQ(c.Ajuste, 1.0);
    EXPECT_EQ(c.NumPiezas, 1);
    // Individual 2 lost and is now a one-piece copy, but its old piece 2 lies above the copied
    // part and still shows what was drawn for it.
    EXPECT_TRUE(MismaPieza(c.Piezas[2], Pieza(funcion::Ninguna, true, 0, 1.0, operador::Suma, true, 1, 0.75)));
}

TEST_F(Poblacion, InvariantesDeLaBusqueda)
{
    p->CargaDatos(apoyo::Ejemplo("seno.trio"));
    for (int32_t tamano : {2, 3, 60}) {
        SCOPED_TRACE(tamano);
        p->IniciaPoblacion(tamano);
        // IniciaPoblacion leaves the record alone, so without these two lines the best of the
        // previous size would still stand.
        p->MejorIndividuo = -1;
        p->MejorAjuste = SinMejor;
        MTInicia(1000 + tamano);
        double mejorAjuste = p->MejorAjuste;
        int32_t mejor = -1;
        TIndividuo copiaDelMejor{};
        for (int ciclo = 1; ciclo <= 3000; ++ciclo) {
            p->Evoluciona();
            ASSERT_LE(p->MejorAjuste, mejorAjuste) << ciclo;
            if (p->MejorIndividuo != -1) {
                ASSERT_GE(p->MejorIndividuo, 1);
                ASSERT_LE(p->MejorIndividuo, tamano);
                const TIndividuo& m = p->Individuos[p->MejorIndividuo];
                ASSERT_TRUE(m.Creado && m.Evaluado) << ciclo;
                ASSERT_EQ(m.Ajuste, p->MejorAjuste) << ciclo;
                // While the record stays the same, its individual must too: the best may win
                // tournaments but must not be overwritten.
                if (p->MejorIndividuo == mejor && p->MejorAjuste == mejorAjuste) {
                    ASSERT_TRUE(MismoIndividuo(m, copiaDelMejor)) << "the best changed in cycle " << ciclo;
                }
                mejor = p->MejorIndividuo;
                copiaDelMejor = m;
            }
            mejorAjuste = p->MejorAjuste;
            for (int32_t i = 1; i <= tamano; ++i) {
                const TIndividuo& ind = p->Individuos[i];
                // An individual still marked has come out of its tournaments as winner, and a
                // winner better than the record replaces it, so none can be below the record.
                if (ind.Evaluado) {
                    ASSERT_TRUE(ind.Creado) << i;
                    ASSERT_GE(ind.Ajuste, p->MejorAjuste) << i;
                }
            }
        }
        EXPECT_NE(p->MejorIndividuo, -1);
        for (int32_t i = 1; i <= tamano; ++i) {
            TIndividuo& ind = p->Individuos[i];
            if (ind.Evaluado) {
                // Read before the call, so that a value written again by the evaluation is not
                // compared with itself.
                const double ajuste = ind.Ajuste;
                EXPECT_EQ(p->EvaluaIndividuo(i), ajuste) << i;
            }
        }
        for (int32_t i = tamano + 1; i <= MAXINDIVIDUOS; ++i)
            ASSERT_FALSE(p->Individuos[i].Creado) << i;
    }
}

TEST_F(Poblacion, SinPuntosElPrimerGanadorEsElMejorParaSiempre)
{
    // With no points the error adds up to 0, and nothing can be strictly lower. Since the best
    // also wins its ties, neither the record nor the individual can change afterwards.
    p->IniciaPoblacion(10);
    MTInicia(77);
    p->Evoluciona();
    const int32_t mejor = p->MejorIndividuo;
    EXPECT_NE(mejor, -1);
    EXPECT_EQ(p->MejorAjuste, 0.0);
    const TIndividuo copia = p->Individuos[mejor];
    for (int ciclo = 0; ciclo < 500; ++ciclo)
        p->Evoluciona();
    EXPECT_EQ(p->MejorIndividuo, mejor);
    EXPECT_EQ(p->MejorAjuste, 0.0);
    EXPECT_TRUE(MismoIndividuo(p->Individuos[mejor], copia));
}

namespace {

// Data on which every individual faults: every squared error overflows.
void DatosQueSiempreFallan(TPoblacion& p)
{
    p.NumDatos = 3;
    for (int k = 1; k <= 3; ++k) {
        p.DatoX[k] = k;
        p.DatoY[k] = -k;
        // The square of 1e300 would be 1e600, while a double ends near 1.8e308.
        p.DatoZ[k] = 1e300;
    }
}

// What must hold after a cycle cut short by a stop: no best, no individual marked as evaluated and
// nothing created outside the population. Those inside may be left created. A failed ASSERT leaves
// this function and not the calling test.
void EsperaAlmacenCoherente(const TPoblacion& p)
{
    EXPECT_EQ(p.MejorIndividuo, -1);
    EXPECT_EQ(p.MejorAjuste, SinMejor);
    for (int32_t i = 1; i <= MAXINDIVIDUOS; ++i) {
        const TIndividuo& ind = p.Individuos[i];
        ASSERT_FALSE(ind.Evaluado) << i;
        if (i > p.TamPoblacion) {
            ASSERT_FALSE(ind.Creado) << i;
        }
    }
}

}  // namespace

TEST_F(Poblacion, UnaParadaPedidaAntesDelCicloSeAtiendeAlPrimerFallo)
{
    DatosQueSiempreFallan(*p);
    p->IniciaPoblacion(10);
    std::atomic<bool> continuar{false};
    // The store keeps only a pointer, so the flag must live as long as cycles are run.
    p->Continuar = &continuar;
    for (int vez = 0; vez < 20; ++vez) {
        p->Evoluciona();
        EsperaAlmacenCoherente(*p);
    }
    int creados = 0;
    for (int32_t i = 1; i <= 10; ++i)
        creados += p->Individuos[i].Creado;
    // The flag is heeded after a fault and not on entry, so even a cycle that starts with it off
    // creates an individual.
    EXPECT_GE(creados, 1);
}

TEST_F(Poblacion, UnaParadaDesdeOtroHiloTerminaElCicloQueNoAcaba)
{
    DatosQueSiempreFallan(*p);
    p->IniciaPoblacion(10);
    // Atomic, because the search reads the flag in one thread while another writes it.
    std::atomic<bool> continuar{true};
    p->Continuar = &continuar;
    std::thread parada([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continuar = false;
    });
    // No contender can be evaluated without a fault on this data, so the cycle would go on
    // recreating individuals without end; the flag is what lets it return.
    p->Evoluciona();
    // Joined before the test ends, since the thread uses the local flag and a std::thread
    // destroyed while joinable ends the program.
    parada.join();
    EsperaAlmacenCoherente(*p);
}

// Point by point against the batch kernels and their shortcuts: the whole
// search in Vectorial_test.cpp.
TEST_F(Poblacion, LaMismaSemillaDaLaMismaBusqueda)
{
    const auto busqueda = [](uint32_t semilla) {
        // Making the store with a seed resets the shared generator, so the second search starts
        // from the same state although the first has moved it on.
        auto q = ayudas::NuevaPoblacion(semilla);
        q->CargaDatos(apoyo::Ejemplo("lineal.trio"));
        q->IniciaPoblacion(200);
        std::vector<std::pair<int32_t, double>> traza;
        for (int ciclo = 0; ciclo < 6000; ++ciclo) {
            q->Evoluciona();
            // The record after each cycle is kept, so two searches that part and meet again still
            // count as different.
            traza.emplace_back(q->MejorIndividuo, q->MejorAjuste);
        }
        // -1 is not an individual, so there is a text only when a best was found. The later check
        // that it is not empty makes sure that two real equations were compared.
        const std::string texto = q->MejorIndividuo == -1 ? "" : q->TextoEcuacion(q->MejorIndividuo);
        return std::make_pair(traza, texto);
    };
    const auto primera = busqueda(12345);
    const auto segunda = busqueda(12345);
    EXPECT_TRUE(primera.first == segunda.first);
    EXPECT_EQ(primera.second, segunda.second);
    EXPECT_FALSE(primera.second.empty());
    // Another seed, another search: the seed is what fixes it.
    EXPECT_FALSE(busqueda(54321).first == primera.first);
}
