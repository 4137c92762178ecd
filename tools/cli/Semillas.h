#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The seeds of a run, from a list such as "1-64,100": numbers from 0 to
// 4294967295 and ranges of them, in any order. Gives each seed once, in
// increasing order; raises std::invalid_argument with what is wrong, and
// refuses lists of more than MaxSemillas seeds.
constexpr uint64_t MaxSemillas = 1000000;
std::vector<uint32_t> LeeSemillas(std::string_view lista);
