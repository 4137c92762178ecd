#include "AdaptaHilos.h"

#include <algorithm>
#include <cmath>

TAdaptaHilos::TAdaptaHilos(int32_t Maximo, int32_t Inicial)
    : maximo_(std::max(Maximo, 1)),
      actual_(std::clamp(Inicial, 1, maximo_)),
      ciclosCon_(static_cast<size_t>(maximo_) + 1, 0),
      base_(actual_)
{
}

// Up by about half, so that a machine of many CPUs is climbed in a few
// windows; down by about a third, so that the counts between are tried on
// the way back.
int32_t TAdaptaHilos::Mas(int32_t Hilos, int32_t Maximo) { return std::min(Hilos + std::max(1, Hilos / 2), Maximo); }

int32_t TAdaptaHilos::Menos(int32_t Hilos) { return std::max(Hilos - std::max(1, Hilos / 3), 1); }

int32_t TAdaptaHilos::Mira(int64_t Ciclos, int64_t Nanos)
{
    if (nanosCambio_ < 0) {
        nanosCambio_ = Nanos;
        ciclosCambio_ = Ciclos;
        ciclosContados_ = Ciclos;
        return actual_;
    }
    ciclosCon_[static_cast<size_t>(actual_)] += Ciclos - ciclosContados_;
    ciclosContados_ = Ciclos;
    if (ciclosVentana_ < 0) {
        if (Nanos - nanosCambio_ >= Asiento && Ciclos > ciclosCambio_) {
            ciclosVentana_ = Ciclos;
            nanosVentana_ = Nanos;
        }
        return actual_;
    }
    const int64_t ciclos = Ciclos - ciclosVentana_;
    const int64_t nanos = Nanos - nanosVentana_;
    if (nanos < Ventana || ciclos < CiclosPorVentana)
        return actual_;
    ciclosVentana_ = Ciclos;
    nanosVentana_ = Nanos;
    const int32_t antes = actual_;
    Decide(static_cast<double>(ciclos) * 1e9 / static_cast<double>(nanos));
    if (actual_ != antes) {
        ++cambios_;
        nanosCambio_ = Nanos;
        ciclosCambio_ = Ciclos;
        ciclosVentana_ = -1;
    }
    return actual_;
}

void TAdaptaHilos::Prueba(TFase Fase, int32_t Hilos)
{
    fase_ = Fase;
    actual_ = Hilos;
}

// Back to the count kept, to measure it again for a while. Moviendose: the
// count kept changed, so the next try comes soon.
void TAdaptaHilos::Queda(bool Moviendose)
{
    fase_ = TFase::Base;
    actual_ = base_;
    subio_ = false;
    movido_ = false;
    ventanas_ = 0;
    espera_ = Moviendose ? EsperaMinima : std::min(2 * std::max(espera_, EsperaMinima / 2), EsperaMaxima);
    ritmoDecision_ = ritmoBase_;
}

void TAdaptaHilos::Decide(double Ritmo)
{
    switch (fase_) {
    case TFase::Base:
        ritmoBase_ = Ritmo;
        // The rate moved with no change of count: the machine's load, or the
        // search itself, changed; what was best may be no longer.
        if (ritmoDecision_ > 0 && std::abs(Ritmo / ritmoDecision_ - 1) > CambioDeRitmo) {
            ritmoDecision_ = Ritmo;
            espera_ = 0;
        }
        if (++ventanas_ < espera_)
            return;
        if (base_ < maximo_) {
            Prueba(TFase::Subiendo, Mas(base_, maximo_));
        } else if (base_ > 1) {
            ritmoReferencia_ = ritmoBase_;
            Prueba(TFase::Bajando, Menos(base_));
        } else {
            Queda(false);
        }
        return;
    case TFase::Subiendo:
        if (Ritmo >= ritmoBase_ * GananciaParaSubir) {
            base_ = actual_;
            ritmoBase_ = Ritmo;
            subio_ = true;
            movido_ = true;
            if (base_ < maximo_)
                Prueba(TFase::Subiendo, Mas(base_, maximo_));
            else
                Queda(true);
        } else if (!subio_ && base_ > 1) {
            ritmoReferencia_ = ritmoBase_;
            Prueba(TFase::Bajando, Menos(base_));
        } else {
            Queda(movido_);
        }
        return;
    case TFase::Bajando:
        // Against the count the descent began from, so that small losses do
        // not add up step after step.
        if (Ritmo >= ritmoReferencia_ * ParteParaBajar) {
            base_ = actual_;
            ritmoBase_ = Ritmo;
            movido_ = true;
            if (base_ > 1)
                Prueba(TFase::Bajando, Menos(base_));
            else
                Queda(true);
        } else {
            Queda(movido_);
        }
        return;
    }
}
