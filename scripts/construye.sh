#!/usr/bin/env bash
# Configures (once) and builds the Release tree in build/.
set -euo pipefail
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build build
