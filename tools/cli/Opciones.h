#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

// Checks of tarvelio-cli's option values whose messages say what is wrong
// with the value and what would do instead. Each gives an empty text where
// the value is good; CLI11 puts the option's name before the message.

// A whole number in plain digits, from `minimo` to `maximo`.
std::string CompruebaEntero(const std::string& texto, int64_t minimo, int64_t maximo);
CLI::Validator EnteroEntre(int64_t minimo, int64_t maximo);

// A decimal separator: a comma or a full stop.
std::string CompruebaDecimal(const std::string& texto);
