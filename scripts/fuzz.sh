#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/, replays the seed
# corpus of each and then fuzzes each for a few seconds (FUZZ_SEGUNDOS, 20 by
# default). A finding stops the run; its input is left in build-fuzz/hallazgos/.
# For a long session: build-fuzz/fuzz_datos -max_total_time=600 DIR tests/fuzz/corpus/datos
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${FUZZ_SEGUNDOS:-20}
source scripts/arbol.sh

configura_arbol build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVELIO_UI=OFF -DTARVELIO_TESTS=OFF -DTARVELIO_BENCH=OFF -DTARVELIO_FUZZ=ON -DTARVELIO_SANITIZE=fuzzer
cmake --build build-fuzz -j2

# fuzz_resultados links tarvelio-cli's library, and with it GiNaC: CLN keeps
# its tables of numbers until the process ends, which LeakSanitizer would
# take for a leak at every exit.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
mkdir -p build-fuzz/hallazgos
for objetivo in datos real entero resultados; do
    semillas=tests/fuzz/corpus/$objetivo
    build-fuzz/fuzz_$objetivo -runs=0 "$semillas" 2>&1 | tail -1
    # New inputs go to a scratch corpus, never into the seeds.
    trabajo=$(mktemp -d)
    if ! build-fuzz/fuzz_$objetivo -max_total_time="$segundos" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix=build-fuzz/hallazgos/ "$trabajo" "$semillas" >build-fuzz/fuzz_$objetivo.log 2>&1; then
        rm -rf "$trabajo"
        tail -40 build-fuzz/fuzz_$objetivo.log
        echo "fuzz_$objetivo: FINDING (see build-fuzz/hallazgos/)"
        exit 1
    fi
    rm -rf "$trabajo"
    echo "fuzz_$objetivo: $(grep -a -E '^#[0-9]+' build-fuzz/fuzz_$objetivo.log | tail -1 | cut -c1-100)"
done
