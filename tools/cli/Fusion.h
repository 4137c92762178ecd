#pragma once

#include "Fila.h"

#include <optional>
#include <string>
#include <vector>

// Merges results files (the parts of an array job, runs resumed elsewhere)
// into one, sorted by file and seed, each search once. A search is
// deterministic, so one key with two different rows is an error, as is a
// row that does not read; then nothing is written. Gives the exit code.
int Fusiona(const std::vector<std::string>& entradas, const std::string& salida, std::optional<TFormato> formato);
