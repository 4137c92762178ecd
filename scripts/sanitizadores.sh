#!/usr/bin/env bash
# Builds and runs the whole test suite under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan/), and the threaded tests (the
# engine's and the window's) under ThreadSanitizer (build-tsan/). Any
# sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/arbol.sh

configura() {
    local carpeta=$1
    shift
    configura_arbol "$carpeta" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVELIO_BENCH=OFF "$@"
}

source scripts/opciones-sanitizadores.sh

configura build-asan -DTARVELIO_SANITIZE=address
cmake --build build-asan -j2
ctest --test-dir build-asan --output-on-failure -j2

configura build-tsan -DTARVELIO_SANITIZE=thread
# The engine's helper threads: the engine has no Qt, so every hand-over is
# ThreadSanitizer's to see, and its tests run with no suppressions at all.
cmake --build build-tsan -j2 --target pruebas_motor
TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j2 -R '^(Ayudantes|AdaptaHilos|Poblacion_Hilos[A-Za-z]*|Tabla/(Ayudantes|Poblacion_Hilos)[A-Za-z_]*|Vectorial_Busqueda)\.'

# tarvelio-cli: its searches run in processes of their own, each with the
# engine's threads, and a stop reaches them through signals.
cmake --build build-tsan -j2 --target pruebas_cli tarvelio-cli tarvelio-bench
TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j2 -R '^Cli[._]'

# The window's worker; its tests may not exist in every tree.
if ninja -C build-tsan -t query pruebas_ventana >/dev/null 2>&1; then
    cmake --build build-tsan -j2 --target pruebas_ventana tarvelio
    ctest --test-dir build-tsan --output-on-failure -R '^Ventana' --no-tests=ignore
else
    echo "ThreadSanitizer: no window tests in this tree"
fi
