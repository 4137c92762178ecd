#pragma once

#include "Fila.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A race of the seeds of each file (successive halving): every seed runs to
// the first rung; at each rung the better share of those that reached it
// (by error; on a tie, the lower seed) goes on to the next, with cycles
// grown by the inverse of that share, and the rest stop there; the last rung
// is the run's cycles. A seed that goes on continues its own search, so each
// row is the seeded search of its seed at the cycles in its row.
struct TCarrera {
    // tarvelio-cli's default is its cycles / 128.
    int64_t Primero = 500000;
    double Parte = 0.5;
    // A rung keeps at least this many seeds (all of them, if fewer reach
    // it), so that the last rungs still fill the CPUs with whole searches:
    // one search on many threads gains far less than as many seeds.
    int64_t Minimo = 1;
};

// The cycles of each rung up to `ciclos`, the last one being `ciclos`.
std::vector<int64_t> Peldanos(const TCarrera& carrera, int64_t ciclos);
// How many of `entran` seeds go on from a rung that is not the last: the
// share `parte` of them, but never fewer than `minimo` (nor than one) or all.
int64_t Plazas(int64_t entran, double parte, int64_t minimo = 1);

// One rung of one file: the seeds still running in the race that are to
// reach it, and the places among them that go on. Each seed is decided as
// soon as its place is sure whatever the others still to come bring, so
// that the winners go on while the rest still run; the decisions are those
// of ranking them all at once.
class TPeldano {
public:
    TPeldano(int64_t esperadas, int64_t plazas) : esperadas_(esperadas), plazas_(plazas) {}

    // A seed's row at this rung; gives the decisions it makes sure: the
    // caller's number of each seed, and whether it goes on.
    std::vector<std::pair<size_t, bool>> Llega(size_t numero, std::optional<double> error, uint32_t semilla);
    // A seed that was to come will not (its search failed).
    std::vector<std::pair<size_t, bool>> Falta();
    int64_t Esperadas() const { return esperadas_; }
    int64_t Plazas() const { return plazas_; }

private:
    struct TLlegada {
        std::optional<double> Error;
        uint32_t Semilla;
        size_t Numero;
        bool Decidida;
    };
    std::vector<std::pair<size_t, bool>> Decide();
    int64_t esperadas_;
    int64_t plazas_;
    int64_t faltan_ = 0;
    // Best first.
    std::vector<TLlegada> llegadas_;
};

struct TPedido;
class TSalida;

// Runs `pedido` as a race of the seeds of each of `archivos`, after the
// rows `previas` that a run stopped before wrote: a seed with a row there
// stopped at the rung of its row, and the others are run again from their
// start; `fallos` holds the failures found so far, for the summary. Gives
// the exit code as Ejecuta does.
int Corre(const TPedido& pedido, const std::vector<std::string>& archivos, std::vector<TFila> previas,
          TSalida& salida, std::vector<std::string>& fallos);
