// The memory of task results: a hit only for a task that computes exactly
// the same, whatever its pieces' numbers; results kept only where their key
// still stands; and the switch that turns it off where it does not pay.

#include "Ayudas.h"
#include "Codigos.h"
#include "MemoriaTareas.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

using ayudas::Pieza;
using TModo = TMemoriaTareas::TModo;

// x*y + 2.5, then sin of it: pieces 2 and 3 of a three-piece program.
TIndividuo Base()
{
    TIndividuo ind{};
    ind.Creado = true;
    ind.NumPiezas = 3;
    ind.Piezas[2] = Pieza(funcion::Ninguna, true, 0, 7.0, operador::Producto, true, 1, 9.0);
    ind.Piezas[3] = Pieza(funcion::Seno, true, 2, 0.0, operador::Suma, false, 0, 2.5);
    return ind;
}

evaluador::TTarea Tarea(const TIndividuo& ind, uint32_t piezas, bool sumar)
{
    evaluador::TTarea t{};
    t.Individuo = &ind;
    t.Piezas = piezas;
    t.Sumar = sumar;
    t.Puntos = 100;
    return t;
}

// As the search meets a task first: the lookup misses, then the result
// computed is kept.
void Calcula(TMemoriaTareas& memoria, const evaluador::TTarea& tarea, TMemoriaTareas::TResultado resultado)
{
    TMemoriaTareas::TResultado r{};
    TMemoriaTareas::TReserva reserva;
    ASSERT_FALSE(memoria.Busca(tarea, r, reserva));
    memoria.Guarda(reserva, resultado);
}

// As a job meets a task: the lookup and, on a miss, the result it computes
// (`calculado`) kept. True on a hit, whose result goes to `hallado`.
bool Consulta(TMemoriaTareas& memoria, const evaluador::TTarea& tarea, TMemoriaTareas::TResultado calculado,
              TMemoriaTareas::TResultado* hallado = nullptr)
{
    TMemoriaTareas::TResultado r{};
    TMemoriaTareas::TReserva reserva;
    if (memoria.Busca(tarea, r, reserva)) {
        if (hallado != nullptr)
            *hallado = r;
        return true;
    }
    memoria.Guarda(reserva, calculado);
    return false;
}

struct TVariante {
    const char* Nombre;
    std::function<void(TIndividuo&, uint32_t&, bool&)> Cambia;
    bool Acierta;
};

void PrintTo(const TVariante& v, std::ostream* salida) { *salida << v.Nombre; }

class MemoriaTareas_Clave : public testing::TestWithParam<TVariante> {};

TEST_P(MemoriaTareas_Clave, AciertaSoloLaMismaTarea)
{
    TMemoriaTareas memoria;
    memoria.FijaModo(TModo::Siempre);
    const TIndividuo base = Base();
    ASSERT_NO_FATAL_FAILURE(Calcula(memoria, Tarea(base, 0b1100, true), {.Falla = false, .Suma = 42.0}));

    TIndividuo otra = base;
    TMemoriaTareas::TResultado r{};
    TMemoriaTareas::TReserva reserva;
    uint32_t piezas = 0b1100;
    bool sumar = true;
    GetParam().Cambia(otra, piezas, sumar);
    const bool acierto = memoria.Busca(Tarea(otra, piezas, sumar), r, reserva);
    EXPECT_EQ(acierto, GetParam().Acierta);
    if (acierto) {
        EXPECT_FALSE(r.Falla);
        EXPECT_EQ(r.Suma, 42.0);
    }
}

const TVariante Variantes[] = {
    {"la_misma", [](TIndividuo&, uint32_t&, bool&) {}, true},
    // The same two pieces as pieces 5 and 7 of a longer program.
    {"renumerada",
     [](TIndividuo& ind, uint32_t& piezas, bool&) {
         ind.NumPiezas = 7;
         ind.Piezas[5] = ind.Piezas[2];
         ind.Piezas[7] = ind.Piezas[3];
         ind.Piezas[7].IndiceA = 5;
         ind.Piezas[4] = Pieza(funcion::Tangente, true, 3, 0.0, operador::Division, true, 0, 0.0);
         piezas = 1u << 5 | 1u << 7;
     },
     true},
    {"campos_sin_uso",
     [](TIndividuo& ind, uint32_t&, bool&) {
         ind.Piezas[2].ConstanteA = -1.0;
         ind.Piezas[3].IndiceB = 1;
     },
     true},
    {"ultimo_bit_de_una_constante",
     [](TIndividuo& ind, uint32_t&, bool&) {
         ind.Piezas[3].ConstanteB = std::bit_cast<double>(std::bit_cast<uint64_t>(2.5) + 1);
     },
     false},
    {"cero_negativo",
     [](TIndividuo& ind, uint32_t&, bool&) {
         ind.Piezas[3].ConstanteB = 0.0;
         ind.Piezas[2].EsVariableB = false;
         ind.Piezas[2].ConstanteB = -0.0;
     },
     false},
    {"sin_suma", [](TIndividuo&, uint32_t&, bool& sumar) { sumar = false; }, false},
    {"otra_funcion", [](TIndividuo& ind, uint32_t&, bool&) { ind.Piezas[3].Funcion = funcion::Coseno; }, false},
    {"otro_operador", [](TIndividuo& ind, uint32_t&, bool&) { ind.Piezas[2].Operador = operador::Suma; }, false},
    {"y_por_x", [](TIndividuo& ind, uint32_t&, bool&) { std::swap(ind.Piezas[2].IndiceA, ind.Piezas[2].IndiceB); },
     false},
    {"constante_por_variable",
     [](TIndividuo& ind, uint32_t&, bool&) {
         ind.Piezas[3].EsVariableB = true;
         ind.Piezas[3].IndiceB = 0;
     },
     false},
    {"una_pieza_menos",
     [](TIndividuo& ind, uint32_t& piezas, bool&) {
         ind.NumPiezas = 2;
         piezas = 0b100;
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Tabla, MemoriaTareas_Clave, testing::ValuesIn(Variantes),
                         [](const auto& info) { return std::string(info.param.Nombre); });

TEST(MemoriaTareas, UnResultadoSeGuardaDondeSuClaveSigue)
{
    TMemoriaTareas memoria;
    memoria.FijaModo(TModo::Siempre);
    const TIndividuo ind = Base();
    TMemoriaTareas::TResultado r{};
    TMemoriaTareas::TReserva primera, segunda, tercera;
    ASSERT_FALSE(memoria.Busca(Tarea(ind, 0b1100, true), r, primera));
    // While its result is not in, the same task misses, and takes the entry.
    ASSERT_FALSE(memoria.Busca(Tarea(ind, 0b1100, true), r, segunda));
    memoria.Guarda(primera, {.Falla = false, .Suma = 1.0});
    EXPECT_FALSE(memoria.Busca(Tarea(ind, 0b1100, true), r, tercera));
    memoria.Guarda(segunda, {.Falla = true, .Suma = 0.0});
    memoria.Guarda(tercera, {.Falla = false, .Suma = 3.0});
    // The last reservation's result stands; the stale one changed nothing.
    TMemoriaTareas::TReserva otra;
    ASSERT_TRUE(memoria.Busca(Tarea(ind, 0b1100, true), r, otra));
    EXPECT_FALSE(r.Falla);
    EXPECT_EQ(r.Suma, 3.0);

    memoria.Olvida();
    EXPECT_FALSE(memoria.Busca(Tarea(ind, 0b1100, true), r, otra));
    // A result that comes in after the memory forgot is not taken either.
    memoria.Olvida();
    memoria.Guarda(otra, {.Falla = false, .Suma = 4.0});
    EXPECT_FALSE(memoria.Busca(Tarea(ind, 0b1100, true), r, otra));
}

TEST(MemoriaTareas, UnaFallaTambienSeRecuerda)
{
    TMemoriaTareas memoria;
    memoria.FijaModo(TModo::Siempre);
    const TIndividuo ind = Base();
    ASSERT_NO_FATAL_FAILURE(Calcula(memoria, Tarea(ind, 0b1100, false), {.Falla = true, .Suma = 0.0}));
    TMemoriaTareas::TResultado r{};
    TMemoriaTareas::TReserva reserva;
    ASSERT_TRUE(memoria.Busca(Tarea(ind, 0b1100, false), r, reserva));
    EXPECT_TRUE(r.Falla);
}

// A program of 29 pieces with constants: its key is too long to keep.
TEST(MemoriaTareas, UnaClaveLargaNoSeGuarda)
{
    TMemoriaTareas memoria;
    memoria.FijaModo(TModo::Siempre);
    TIndividuo ind{};
    ind.NumPiezas = MAXPIEZAS;
    for (int32_t j = 2; j <= MAXPIEZAS; ++j)
        ind.Piezas[j] = Pieza(funcion::Ninguna, true, j - 1, 0.0, operador::Suma, false, 0, j * 0.5);
    const uint32_t todas = evaluador::TodasLasPiezas(ind);
    ASSERT_NO_FATAL_FAILURE(Calcula(memoria, Tarea(ind, todas, true), {.Falla = false, .Suma = 1.0}));
    TMemoriaTareas::TResultado r{};
    TMemoriaTareas::TReserva reserva;
    EXPECT_FALSE(memoria.Busca(Tarea(ind, todas, true), r, reserva));
}

// Tasks that never repeat: after one window of lookups the memory rests for
// DESCANSO windows of jobs, then looks again. Forced on, it never rests; off,
// it never looks.
TEST(MemoriaTareas, SeApagaDondeNoRinde)
{
    TIndividuo ind = Base();
    const auto consulta = [&ind](TMemoriaTareas& memoria, int32_t n) {
        ind.Piezas[3].ConstanteB = n;
        Consulta(memoria, Tarea(ind, 0b1100, true), {.Falla = false, .Suma = 1.0});
    };
    const int32_t ventana = TMemoriaTareas::VENTANA;
    const int32_t descanso = TMemoriaTareas::DESCANSO * ventana;
    TMemoriaTareas automatica, siempre, nunca;
    siempre.FijaModo(TModo::Siempre);
    nunca.FijaModo(TModo::Nunca);
    int32_t n = 0;
    for (; n < ventana; ++n) {
        EXPECT_TRUE(automatica.Activa());
        consulta(automatica, n);
        consulta(siempre, n);
        consulta(nunca, n);
    }
    EXPECT_FALSE(automatica.Activa());
    for (; n < ventana + descanso; ++n) {
        consulta(automatica, n);
        consulta(siempre, n);
    }
    EXPECT_TRUE(automatica.Activa());
    EXPECT_TRUE(siempre.Activa());
    EXPECT_FALSE(nunca.Activa());
    EXPECT_EQ(automatica.Consultas(), static_cast<uint64_t>(ventana));
    EXPECT_EQ(siempre.Consultas(), static_cast<uint64_t>(ventana + descanso));
    EXPECT_EQ(nunca.Consultas(), 0u);
    EXPECT_EQ(siempre.Aciertos(), 0u);
}

// Losing windows in a row rest longer each time, up to MAXDESCANSO windows;
// a window that pays starts again from DESCANSO.
TEST(MemoriaTareas, CadaVentanaPerdidaSeguidaDescansaMas)
{
    TIndividuo ind = Base();
    TMemoriaTareas memoria;
    int32_t nueva = 0;
    // One lookup: of a task never met before, or of the same one, which
    // hits once kept and spares its work.
    const auto consulta = [&](bool repetida) {
        ind.Piezas[3].ConstanteB = repetida ? -1.0 : nueva++;
        Consulta(memoria, Tarea(ind, 0b1100, true), {.Falla = false, .Suma = 1.0, .Trabajo = 200});
    };
    // Jobs from when it turns off until it looks again, in windows.
    const auto descanso = [&] {
        int32_t jobs = 0;
        for (; !memoria.Activa(); ++jobs)
            consulta(false);
        return jobs / TMemoriaTareas::VENTANA;
    };
    const auto ventana = [&](bool repetida) {
        for (int32_t n = 0; n < TMemoriaTareas::VENTANA; ++n)
            consulta(repetida);
    };
    std::vector<int32_t> descansos;
    for (int32_t k = 0; k < 6; ++k) {
        ventana(false);
        descansos.push_back(descanso());
    }
    EXPECT_EQ(descansos, (std::vector<int32_t>{15, 31, 63, 63, 63, 63}));
    ventana(true);
    EXPECT_TRUE(memoria.Activa());
    ventana(false);
    EXPECT_EQ(descanso(), TMemoriaTareas::DESCANSO);
}

// Tasks that repeat keep it on, when computing them took work: here both
// pieces over the 100 points.
TEST(MemoriaTareas, SigueDondeRinde)
{
    TMemoriaTareas memoria;
    const TIndividuo ind = Base();
    for (int32_t n = 0; n < 4 * TMemoriaTareas::VENTANA; ++n) {
        Consulta(memoria, Tarea(ind, 0b1100, true), {.Falla = false, .Suma = 1.0, .Trabajo = 200});
        ASSERT_TRUE(memoria.Activa()) << n;
    }
    EXPECT_EQ(memoria.Aciertos(), memoria.Consultas() - 1);
}

// What a hit spares is the work its task's computing took, and the job and
// bounds around it; what a lookup costs is more when it misses, since its
// entry is then usually cold. Over 1000 points, one hit in two on fault
// checks that the bounds of the series settle (no piece computed) does not
// pay, though the task names two pieces; the same hits on tasks that took
// both pieces over every point do, and so do hits on every lookup of a
// settled check.
TEST(MemoriaTareas, LosAciertosRindenLoQueSuCalculoCosto)
{
    struct TCaso {
        int32_t UnoDeCada;  // one distinct task in so many lookups: the rest hit
        uint32_t Trabajo;
        bool Activa;
    };
    const TCaso casos[] = {{2, 0, false}, {2, 2000, true}, {TMemoriaTareas::VENTANA, 0, true}};
    for (const TCaso& caso : casos) {
        SCOPED_TRACE("one in " + std::to_string(caso.UnoDeCada) + ", work " + std::to_string(caso.Trabajo));
        TIndividuo ind = Base();
        TMemoriaTareas memoria;
        for (int32_t n = 0; n < TMemoriaTareas::VENTANA; ++n) {
            // A new constant every UnoDeCada lookups: a new key, then hits on it.
            ind.Piezas[3].ConstanteB = n / caso.UnoDeCada;
            evaluador::TTarea tarea = Tarea(ind, 0b1100, false);
            tarea.Puntos = 1000;
            TMemoriaTareas::TResultado hallado{};
            if (Consulta(memoria, tarea, {.Falla = false, .Suma = 0.0, .Trabajo = caso.Trabajo}, &hallado)) {
                EXPECT_EQ(hallado.Trabajo, caso.Trabajo);
            }
        }
        const int32_t distintas = TMemoriaTareas::VENTANA / caso.UnoDeCada;
        EXPECT_EQ(memoria.Aciertos(), static_cast<uint64_t>(TMemoriaTareas::VENTANA - distintas));
        EXPECT_EQ(memoria.Activa(), caso.Activa);
    }
}

}  // namespace
