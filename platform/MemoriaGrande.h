#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace plataforma {

// Zeroed memory for a large structure read at random places: aligned to 2 MB
// and, where the system offers it, backed by huge pages. A random read then
// rarely misses the processor's cache of address translations, which in a
// virtual machine costs a walk of two page tables. Throws std::bad_alloc.
void* ReservaGrande(std::size_t Bytes);
void LiberaGrande(void* Memoria) noexcept;

struct TLiberaGrande {
    void operator()(void* Memoria) const noexcept { LiberaGrande(Memoria); }
};

// An array of Cuantos value-initialized elements of a trivial type in such memory.
template <class T>
std::unique_ptr<T[], TLiberaGrande> ArregloGrande(std::size_t Cuantos)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    return std::unique_ptr<T[], TLiberaGrande>(static_cast<T*>(ReservaGrande(sizeof(T) * Cuantos)));
}

}  // namespace plataforma
