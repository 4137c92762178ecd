#include "AdaptaHilos.h"

#include <algorithm>
#include <cmath>

TAdaptaHilos::TAdaptaHilos(int32_t Maximo, int32_t Inicial)
    : maximo_(std::max(Maximo, 1)),
      actual_(std::clamp(Inicial, 1, maximo_)),
      ciclosCon_(static_cast<size_t>(maximo_) + 1, 0),
      nanosCon_(static_cast<size_t>(maximo_) + 1, 0),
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
        nanosContados_ = Nanos;
        return actual_;
    }
    ciclosCon_[static_cast<size_t>(actual_)] += Ciclos - ciclosContados_;
    nanosCon_[static_cast<size_t>(actual_)] += Nanos - nanosContados_;
    ciclosContados_ = Ciclos;
    nanosContados_ = Nanos;
    if (ciclosVentana_ < 0) {
        if (Nanos - nanosCambio_ >= Asiento && Ciclos > ciclosCambio_) {
            ciclosVentana_ = Ciclos;
            nanosVentana_ = Nanos;
        }
        return actual_;
    }
    const int64_t ciclos = Ciclos - ciclosVentana_;
    const int64_t nanos = Nanos - nanosVentana_;
    if (nanos < Ventana || ciclos < CiclosPorVentana) {
        const double contra = fase_ == TFase::Prueba ? ritmoAntes_ : 0;
        if (contra == 0 || nanos < Ventana / 4 || ciclos < CiclosPorVentana / 4 ||
            static_cast<double>(ciclos) * 1e9 >= contra * ParteParaDejarAntes * static_cast<double>(nanos))
            return actual_;
    }
    ciclosVentana_ = Ciclos;
    nanosVentana_ = Nanos;
    const int32_t antes = actual_;
    const double ritmo = static_cast<double>(ciclos) * 1e9 / static_cast<double>(nanos);
    // Two windows in a row at one count: what they differ by is noise (and
    // the search's own drift, small over a window).
    if (ritmoUltimo_ > 0) {
        const double cambio = std::abs(ritmo - ritmoUltimo_) / ((ritmo + ritmoUltimo_) / 2);
        ruido_ = muestrasDeRuido_++ == 0 ? cambio : ruido_ + (cambio - ruido_) / 4;
    }
    Decide(ritmo);
    ritmoUltimo_ = actual_ == antes ? ritmo : 0;
    if (actual_ != antes) {
        ++cambios_;
        nanosCambio_ = Nanos;
        ciclosCambio_ = Ciclos;
        ciclosVentana_ = -1;
    }
    return actual_;
}

void TAdaptaHilos::EmpiezaPrueba(bool Arriba, bool Largo)
{
    arriba_ = Arriba;
    repetida_ = false;
    candidato_ = Arriba ? Mas(Largo ? Mas(base_, maximo_) : base_, maximo_) : Menos(base_);
    MidePrueba();
}

// A window at the count tried, after the last one at the count kept.
void TAdaptaHilos::MidePrueba()
{
    ritmoAntes_ = ritmoBase_;
    fase_ = TFase::Prueba;
    actual_ = candidato_;
}

// The count tried is kept: measured once, then tried further the same way.
void TAdaptaHilos::Acepta()
{
    base_ = candidato_;
    actual_ = base_;
    sigue_ = arriba_ ? 1 : -1;
    if ((arriba_ && base_ == maximo_) || (!arriba_ && base_ == 1)) {
        Queda(true);
        return;
    }
    fase_ = TFase::Base;
    ventanas_ = 0;
    espera_ = 1;
}

// Back to the count kept; a try up that changed nothing is followed by one
// down at once.
void TAdaptaHilos::Fracasa()
{
    actual_ = base_;
    if (arriba_ && sigue_ == 0 && base_ > 1) {
        EmpiezaPrueba(false);
        return;
    }
    Queda(sigue_ != 0);
}

// The count kept, measured for a while before the next try. Moviendose: it
// changed, so the next try comes soon.
void TAdaptaHilos::Queda(bool Moviendose)
{
    fase_ = TFase::Base;
    actual_ = base_;
    sigue_ = 0;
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
        // Two windows in a row, the same way: where other programs come and
        // go, single windows move by that much, and a try at each cost more
        // than it found.
        if (sigue_ == 0 && ritmoDecision_ > 0 &&
            std::abs(Ritmo / ritmoDecision_ - 1) > std::max(CambioDeRitmo, 2 * ruido_)) {
            const bool cae = Ritmo < ritmoDecision_;
            fuera_ = fuera_ != 0 && bajarPrimero_ == cae ? fuera_ + 1 : 1;
            bajarPrimero_ = cae;
            if (fuera_ >= 2) {
                ritmoDecision_ = Ritmo;
                espera_ = 0;
                fuera_ = 0;
            }
        } else {
            fuera_ = 0;
            bajarPrimero_ = false;
        }
        if (++ventanas_ < espera_)
            return;
        if (sigue_ != 0) {
            EmpiezaPrueba(sigue_ > 0);
        } else if (bajarPrimero_ && base_ > 1) {
            // Fewer threads first: other programs came, most likely.
            bajarPrimero_ = false;
            EmpiezaPrueba(false);
        } else if (base_ < maximo_) {
            // Every other try up skips a step: the rate can stay flat from
            // one count to the next and rise past it (one series ran as fast
            // on 4 threads as on 3, and 12% faster on 8).
            largo_ = !largo_;
            EmpiezaPrueba(true, largo_);
        } else if (base_ > 1) {
            EmpiezaPrueba(false);
        } else {
            Queda(false);
        }
        return;
    case TFase::Prueba:
        ritmoProbado_ = Ritmo;
        if (Ritmo < ritmoAntes_ * ParteParaDejarAntes) {
            Fracasa();
        } else {
            fase_ = TFase::Vuelta;
            actual_ = base_;
        }
        return;
    case TFase::Vuelta: {
        ritmoBase_ = Ritmo;
        const double media = (ritmoAntes_ + Ritmo) / 2;
        // The windows on both sides of the try differ by more than the gain
        // it must show: the search's own rate moved (it can fall by a third
        // from one window to the next early in a search), and the try tells
        // nothing. Tried once more, against this window; then left.
        if (std::abs(Ritmo - ritmoAntes_) > 2 * (GananciaParaSubir - 1 + ruido_) * media) {
            if (repetida_) {
                Queda(true);
                return;
            }
            repetida_ = true;
            MidePrueba();
            return;
        }
        if (ritmoProbado_ >= media * (arriba_ ? GananciaParaSubir + ruido_ : ParteParaBajar))
            Acepta();
        else
            Fracasa();
        return;
    }
    }
}
