// One seeded search of one file, as tarvelio-cli runs it, then its best
// program simplified as it is and refined and simplified, each timed: the
// figures of what refining and the algebra cost and buy (bench/refina.sh).
//   refina_tasa FILE POPULATION SEED CYCLES
// One CSV line: file,seed,search_s,refine_s,simplify_s,error,refined_error,
// before (the raw program's simplified form), after (the refined one's),
// front_s (the search's hall of fame, as tarvelio-cli --front makes it),
// front_size.

#include "Algebra.h"
#include "Frente.h"
#include "Poblacion.h"
#include "Refina.h"
#include "Texto.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

double Segundos(std::chrono::steady_clock::time_point desde)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: refina_tasa FILE POPULATION SEED CYCLES\n");
        return 2;
    }
    const std::string archivo = argv[1];
    const int32_t tamano = std::atoi(argv[2]);
    const auto semilla = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const long long ciclos = std::atoll(argv[4]);
    plataforma::FijaSeparadorDecimal('.');
    auto p = std::make_unique<TPoblacion>(semilla);
    p->CargaDatos(archivo);
    p->IniciaPoblacion(tamano);
    p->FijaHilos(1);
    // As tarvelio-cli --front keeps them: the best each time it improves.
    std::vector<TIndividuo> mejoras;
    double ultimo = INFINITY;
    const auto inicio = std::chrono::steady_clock::now();
    for (long long c = 0; c < ciclos; ++c) {
        p->Evoluciona();
        if (p->MejorAjuste < ultimo && p->MejorIndividuo != -1 && mejoras.size() < 4000) {
            ultimo = p->MejorAjuste;
            mejoras.push_back(p->Individuos[p->MejorIndividuo]);
        }
    }
    p->EsperaTrabajos();
    const double busqueda = Segundos(inicio);
    if (p->MejorIndividuo == -1)
        return 1;
    const TIndividuo crudo = p->Individuos[p->MejorIndividuo];
    const refina::TSerie serie{&p->DatoX[1], &p->DatoY[1], &p->DatoZ[1], p->NumDatos};
    const refina::TFormas antes = refina::Simplifica(crudo, p->MejorAjuste, serie);

    const auto refino = std::chrono::steady_clock::now();
    const refina::TRefinado refinado = refina::Refina(*p, crudo, p->MejorAjuste);
    const double tiempoRefino = Segundos(refino);
    const auto algebra = std::chrono::steady_clock::now();
    const refina::TFormas despues = refina::Simplifica(refinado.Programa, refinado.Error, serie);
    const double tiempoAlgebra = Segundos(algebra);
    TFila fila;
    fila.Archivo = archivo;
    fila.Semilla = semilla;
    fila.Ciclos = ciclos;
    const auto frente = std::chrono::steady_clock::now();
    const std::vector<TPuntoDelFrente> puntos = FrenteDeBusqueda(*p, mejoras, fila);
    const double tiempoFrente = Segundos(frente);
    std::printf("%s,%u,%.6f,%.6f,%.6f,%.17g,%.17g,\"%s\",\"%s\",%.6f,%zu\n", archivo.c_str(), semilla, busqueda,
                tiempoRefino, tiempoAlgebra, p->MejorAjuste, refinado.Error, antes.Simplificada.c_str(),
                despues.Simplificada.c_str(), tiempoFrente, puntos.size());
    return 0;
}
