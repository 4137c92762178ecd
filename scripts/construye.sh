#!/usr/bin/env bash
# Configures and builds the Release tree in build/, with everything on: a
# tree configured by hand with parts left out gets them back.
set -euo pipefail
source "$(dirname "$0")/arbol.sh"
configura_arbol build
cmake --build build
