#include "MemoriaTareas.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// A power of two. A search that settles on a few small programs keeps
// meeting several thousand distinct tasks: with 2048 entries, nearly a third
// of the lookups of a task computed before missed because another key had
// taken its entry; with 16384, one in twenty does.
constexpr int32_t ENTRADAS = 16384;

// What a lookup and the keeping of its result cost, in the units of the work
// they may save (pieces x points): building and hashing the key twice and
// comparing it, and the entry's cache lines. An entry that a hit finds was
// met before and is mostly still in the cache; one that misses is usually
// cold, and takes the new key. Measured on 1000 points, where nearly every
// lookup missed: a lookup took about 165 ns, some 250 pieces x points of the
// kernel's work there; on 100 points, where 9 in 10 hit, about 54 ns.
uint64_t CosteDeConsulta(bool acierto, int32_t palabras)
{
    return (acierto ? 40 : 250) + 4 * static_cast<uint64_t>(palabras);
}

// What a hit spares beyond the pieces x points that its task's computing
// took: the job's call, and the bounds that settle which pieces it computes
// (about 180 ns per task on 1000 points), also where they settle them all.
constexpr uint64_t AHORRO_POR_TAREA = 150;

uint64_t Mezcla(uint64_t h, uint64_t palabra)
{
    h ^= palabra + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h * 0xBF58476D1CE4E5B9ULL;
}

uint64_t Bits(double valor) { return std::bit_cast<uint64_t>(valor); }

// An operand in one byte: 0 and 1 for x and y, 2 + k for the k-th piece
// computed, 0xFF for a constant, whose bits follow the piece's word.
constexpr uint64_t CONSTANTE = 0xFF;

}  // namespace

TMemoriaTareas::TMemoriaTareas() : entradas_(plataforma::ArregloGrande<TEntrada>(ENTRADAS)) {}

void TMemoriaTareas::FijaModo(TModo Modo)
{
    modo_ = Modo;
    activa_ = Modo != TModo::Nunca;
    enVentana_ = 0;
    ahorro_ = gasto_ = 0;
    descanso_ = ocioso_ = 0;
}

void TMemoriaTareas::Olvida()
{
    if (++generacion_ != 0)
        return;
    // After 2^32 - 1 generations: the numbers start again on an empty table.
    for (int32_t i = 0; i < ENTRADAS; ++i)
        entradas_[i].Generacion = 0;
    generacion_ = 1;
}

// The key: a first word with the flag of the sum and the number of pieces,
// then per piece computed, in increasing order, a word with its codes and
// operands and the bits of its constant operands. No two tasks that compute
// differently share a key.
bool TMemoriaTareas::ArmaClave(const evaluador::TTarea& Tarea, TClave& Clave)
{
    const TIndividuo& ind = *Tarea.Individuo;
    uint8_t posicion[MAXPIEZAS + 1];
    int32_t n = 0;
    Clave.Palabra[n++] = static_cast<uint64_t>(Tarea.Sumar) | static_cast<uint64_t>(std::popcount(Tarea.Piezas)) << 1;
    uint64_t firma = Clave.Palabra[0];
    int32_t calculadas = 0;
    const auto operando = [&posicion](bool esVariable, int32_t indice) -> uint64_t {
        if (!esVariable)
            return CONSTANTE;
        return indice < 2 ? static_cast<uint64_t>(indice) : posicion[indice];
    };
    for (uint32_t resto = Tarea.Piezas; resto != 0; resto &= resto - 1) {
        const int32_t j = std::countr_zero(resto);
        const TPieza& p = ind.Piezas[j];
        posicion[j] = static_cast<uint8_t>(2 + calculadas++);
        const int32_t necesarias = 1 + !p.EsVariableA + !p.EsVariableB;
        if (n + necesarias > MAXPALABRAS)
            return false;
        const uint64_t palabra = static_cast<uint64_t>(p.Funcion) | static_cast<uint64_t>(p.Operador) << 8 |
                                 operando(p.EsVariableA, p.IndiceA) << 16 | operando(p.EsVariableB, p.IndiceB) << 24;
        Clave.Palabra[n++] = palabra;
        firma = Mezcla(firma, palabra);
        if (!p.EsVariableA) {
            Clave.Palabra[n++] = Bits(p.ConstanteA);
            firma = Mezcla(firma, Clave.Palabra[n - 1]);
        }
        if (!p.EsVariableB) {
            Clave.Palabra[n++] = Bits(p.ConstanteB);
            firma = Mezcla(firma, Clave.Palabra[n - 1]);
        }
    }
    Clave.Palabras = n;
    Clave.Firma = firma;
    return true;
}

int32_t TMemoriaTareas::IndiceDe(uint64_t Firma) { return static_cast<int32_t>((Firma ^ Firma >> 29) & (ENTRADAS - 1)); }

bool TMemoriaTareas::Busca(const evaluador::TTarea& Tarea, TResultado& Resultado, TReserva& Reserva)
{
    Reserva = {};
    if (modo_ == TModo::Nunca)
        return false;
    if (!activa_) {
        // Resting: count the jobs that go by until it is time to look again.
        if (++ocioso_ >= VENTANA * descanso_) {
            activa_ = true;
            ocioso_ = 0;
        }
        return false;
    }
    TClave clave;
    if (!ArmaClave(Tarea, clave))
        return false;
    const int32_t indice = IndiceDe(clave.Firma);
    TEntrada& e = entradas_[indice];
    const bool misma = e.Generacion == generacion_ && e.Palabras == clave.Palabras && e.Firma == clave.Firma &&
                       std::memcmp(e.Palabra, clave.Palabra, sizeof(uint64_t) * clave.Palabras) == 0;
    const bool acierto = misma && e.Reserva == 0;
    CuentaConsulta(acierto, acierto ? AHORRO_POR_TAREA + e.Trabajo : 0, clave.Palabras);
    if (acierto) {
        Resultado = {e.Falla, e.Suma, e.Trabajo};
        return true;
    }
    // Numbers start at 1 (0 marks a result that is in) and never wrap.
    e.Reserva = ++reservas_;
    Reserva = {indice, reservas_};
    if (!misma) {
        e.Generacion = generacion_;
        e.Firma = clave.Firma;
        e.Palabras = clave.Palabras;
        std::memcpy(e.Palabra, clave.Palabra, sizeof(uint64_t) * clave.Palabras);
    }
    return false;
}

void TMemoriaTareas::Guarda(const TReserva& Reserva, const TResultado& Resultado)
{
    if (Reserva.Entrada < 0)
        return;
    TEntrada& e = entradas_[Reserva.Entrada];
    if (e.Reserva != Reserva.Numero)
        return;
    e.Falla = Resultado.Falla;
    e.Suma = Resultado.Suma;
    e.Trabajo = Resultado.Trabajo;
    e.Reserva = 0;
}

void TMemoriaTareas::CuentaConsulta(bool Acierto, uint64_t Ahorro, int32_t Palabras)
{
    ++consultas_;
    aciertos_ += Acierto;
    if (modo_ != TModo::Automatico)
        return;
    ahorro_ += Ahorro;
    gasto_ += CosteDeConsulta(Acierto, Palabras);
    if (++enVentana_ == VENTANA)
        CierraVentana();
}

void TMemoriaTareas::CierraVentana()
{
    if (ahorro_ < gasto_) {
        // Each losing window in a row doubles the rest: a search whose tasks
        // do not repeat paid for one window in 16 (3.6% of a search on 100
        // points, seed 3), and pays for one in 64 once it has shown that for
        // long (0.5%). A search that settles later meets it up to 64
        // windows of jobs late, some tens of milliseconds; with up to 256,
        // as cheap where it does not pay, that search ran 5% slower over
        // its first 2 million cycles.
        descanso_ = descanso_ == 0 ? DESCANSO : std::min(2 * descanso_ + 1, MAXDESCANSO);
        activa_ = false;
        ocioso_ = 0;
    } else
        descanso_ = 0;
    enVentana_ = 0;
    ahorro_ = gasto_ = 0;
}
