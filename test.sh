#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencias.sh
scripts/construye.sh
ctest --test-dir build --output-on-failure -j2
