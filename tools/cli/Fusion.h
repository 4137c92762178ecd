#pragma once

#include "Fila.h"

#include <optional>
#include <string>
#include <vector>

// Merges results files (the parts of an array job, runs resumed elsewhere)
// into one, sorted by file and seed, each search once. A search is
// deterministic, so one key with two different rows is an error, as is a
// row that does not read; then nothing is written. Gives the exit code.
// With `frente`, the inputs may hold front files as well (Frente.h), of the
// tasks of an array: theirs are merged into that file, each file's
// equations that nothing beats, under the same rules.
int Fusiona(const std::vector<std::string>& entradas, const std::string& salida, std::optional<TFormato> formato,
            const std::string& frente = {});
