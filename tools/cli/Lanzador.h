#pragma once

#include "Busqueda.h"
#include "Fila.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Runs each search in a process of its own, so that searches share nothing:
// the engine's generator is one per process, and a search's result must not
// depend on what runs beside it. A child that outlives this process is killed
// by the kernel, so a run killed with SIGKILL leaves none behind.
class TLanzador {
public:
    // What became of one search.
    struct TFin {
        size_t Numero = 0;
        std::optional<TFila> Fila;
        // The search's front, where it was asked for.
        std::vector<TPuntoDelFrente> Frente;
        // Why there is no row.
        std::string Fallo;
    };

    TLanzador();
    ~TLanzador();
    TLanzador(const TLanzador&) = delete;
    TLanzador& operator=(const TLanzador&) = delete;

    // Starts a search; Numero is the caller's, given back with its end.
    void Lanza(size_t Numero, const TEncargo& Encargo);
    // Starts a search that pauses at its row, its population kept, until
    // Sigue sends it on or Suelta ends it; its rows come from Espera as any
    // other's do, each at the cycles it was sent to.
    void LanzaPorTramos(size_t Numero, const TEncargo& Encargo);
    // Sends a paused search on to `Ciclos` cycles in all, with `Hilos` threads.
    void Sigue(size_t Numero, int64_t Ciclos, int32_t Hilos);
    // Ends a paused search.
    void Suelta(size_t Numero);
    // The searches running: paused ones take no CPU and do not count.
    int32_t EnCurso() const;
    // Waits up to `milisegundos` (-1: without limit) for searches to end, or
    // for SIGINT, SIGTERM or SIGHUP; gives the searches that ended.
    std::vector<TFin> Espera(int milisegundos);
    // The stop signal that has arrived, 0 while none has.
    int Senal() const;
    // Kills every running search and waits for it to go.
    void DetenTodo();

private:
    struct THijo {
        size_t Numero;
        pid_t Pid;
        int Lectura;
        std::string Salida;
        // Where a search in stretches takes its orders; -1 for the others.
        int Ordenes = -1;
        bool EnPausa = false;
    };
    size_t Arranca(size_t Numero, const TEncargo& Encargo, bool porTramos);
    THijo& Busca(size_t Numero);
    TFin Recoge(THijo& hijo);
    std::vector<THijo> hijos_;
};
