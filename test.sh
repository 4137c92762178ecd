#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest; checks
# the installed files and the .deb; then the same tests under the sanitizers
# and the fuzz targets on their corpus.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/dependencias.sh

resumen=()
fallos=0
etapa() {
    local nombre=$1
    shift
    local inicio=$SECONDS
    echo "=== $nombre"
    if "$@"; then
        resumen+=("$(printf '%-28s ok      %4d s' "$nombre" $((SECONDS - inicio)))")
    else
        resumen+=("$(printf '%-28s FAILED  %4d s' "$nombre" $((SECONDS - inicio)))")
        fallos=1
    fi
}

pruebas() {
    scripts/construye.sh && ctest --test-dir build --output-on-failure -j2 2>&1 | tee build/ctest.log
}

etapa "build and tests" pruebas
etapa "install and .deb" scripts/paquete.sh
etapa "ASan+UBSan, TSan" scripts/sanitizadores.sh
etapa "fuzz corpus and short runs" scripts/fuzz.sh

echo "=== summary"
printf '%s\n' "${resumen[@]}"
grep -a -E 'tests passed|tests failed' build/ctest.log 2>/dev/null || echo "main build: no test summary"
exit $fallos
