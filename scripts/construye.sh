#!/usr/bin/env bash
# Configures and builds the Release tree in build/, with everything on: a
# tree configured by hand with parts left out gets them back.
set -euo pipefail
opciones=(-DCMAKE_BUILD_TYPE=Release -DTARVELIO_UI=ON -DTARVELIO_TESTS=ON -DTARVELIO_BENCH=ON)
if [ -f build/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build/CMakeCache.txt; then
    rm -rf build
fi
cmake -S . -B build -G Ninja "${opciones[@]}" >/dev/null
cmake --build build
