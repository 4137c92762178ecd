#include "MemoriaGrande.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace plataforma {

namespace {

constexpr std::size_t PAGINA_GRANDE = std::size_t{2} << 20;

}  // namespace

void* ReservaGrande(std::size_t Bytes)
{
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t tamano = (Bytes + PAGINA_GRANDE - 1) / PAGINA_GRANDE * PAGINA_GRANDE;
    void* memoria = std::aligned_alloc(PAGINA_GRANDE, tamano == 0 ? PAGINA_GRANDE : tamano);
    if (memoria == nullptr)
        throw std::bad_alloc();
    // Only advice: where huge pages are not offered, ordinary ones serve.
    madvise(memoria, tamano, MADV_HUGEPAGE);
    std::memset(memoria, 0, tamano);
    return memoria;
}

void LiberaGrande(void* Memoria) noexcept { std::free(Memoria); }

}  // namespace plataforma
