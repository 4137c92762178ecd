/*
 * Turns a seed list into a sorted vector without repeats. LeeSemillas splits at the commas, has
 * LeeSemilla read each end of a range, expands the ranges, and sorts and removes duplicates at the
 * end.
 */
#include "Semillas.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

namespace {

uint32_t LeeSemilla(std::string_view texto, std::string_view parte)
{
    uint32_t semilla;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), semilla);
    // The whole text must be used up: "12x" stops early, and 4294967296 is out of range for 32
    // bits.
    if (texto.empty() || error != std::errc() || fin != texto.data() + texto.size())
        throw std::invalid_argument("bad seed \"" + std::string(parte) +
                                    "\": seeds are whole numbers from 0 to 4294967295, or ranges such as 1-64");
    return semilla;
}

}  // namespace

std::vector<uint32_t> LeeSemillas(std::string_view lista)
{
    std::vector<uint32_t> semillas;
    uint64_t cuantas = 0;
    size_t pos = 0;
    while (true) {
        const size_t coma = lista.find(',', pos);
        const std::string_view parte = lista.substr(pos, coma == std::string_view::npos ? lista.npos : coma - pos);
        const size_t guion = parte.find('-');
        // Without a hyphen, guion is npos and substr takes the whole part. In "-5" the text before
        // the hyphen is empty, which is refused.
        const uint32_t desde = LeeSemilla(parte.substr(0, guion), parte);
        const uint32_t hasta = guion == std::string_view::npos ? desde : LeeSemilla(parte.substr(guion + 1), parte);
        if (hasta < desde)
            throw std::invalid_argument("bad seed range \"" + std::string(parte) + "\": it ends before it begins");
        // Checked before expanding, so a huge range costs no memory. The sum needs 64 bits:
        // 0-4294967295 holds 4294967296 seeds. Repeated seeds count each time.
        cuantas += uint64_t{hasta} - desde + 1;
        if (cuantas > MaxSemillas)
            throw std::invalid_argument("more than " + std::to_string(MaxSemillas) + " seeds in \"" +
                                        std::string(lista) + "\"");
        // A 32-bit counter would wrap after 4294967295 and the loop would not end.
        for (uint64_t s = desde; s <= hasta; ++s)
            semillas.push_back(static_cast<uint32_t>(s));
        if (coma == std::string_view::npos)
            break;
        pos = coma + 1;
    }
    std::sort(semillas.begin(), semillas.end());
    semillas.erase(std::unique(semillas.begin(), semillas.end()), semillas.end());
    return semillas;
}
