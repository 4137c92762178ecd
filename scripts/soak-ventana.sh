#!/usr/bin/env bash
# Long run of the window: a search left running for SEGUNDOS (900 by default)
# on a virtual display, its memory, label and progress grid sampled every 10 s,
# then the time the stop takes. Not part of CI.  Usage: scripts/soak-ventana.sh [SEGUNDOS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/construye.sh >/dev/null
xvfb-run -a -s "-screen 0 1280x800x24" build/bench/soak_ventana examples/cuadratica.trio "${1:-900}"
