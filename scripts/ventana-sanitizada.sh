#!/usr/bin/env bash
# Starts the window of a sanitizer build (build-asan/ or build-tsan/, as
# scripts/sanitizadores.sh leaves them) with the tests' options and
# suppressions, on the display that DISPLAY names, to be driven by hand or by
# a script. Any report ends it with a failing status.
#   scripts/ventana-sanitizada.sh asan|tsan [FILE]
set -euo pipefail
source "$(dirname "$0")/opciones-sanitizadores.sh"
arbol=$(cd "$(dirname "$0")/.." && pwd)/build-${1:?"usage: $0 asan|tsan [FILE]"}
shift
if [ ! -x "$arbol/tarvelio" ]; then
    echo "$arbol/tarvelio is missing: run scripts/sanitizadores.sh first." >&2
    exit 1
fi
exec "$arbol/tarvelio" "$@"
