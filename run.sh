#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencias.sh
scripts/construye.sh
build/tarvelio-bench --data examples/seno.trio --pop 2000 --seed 12345 --cycles 20000
