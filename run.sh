#!/usr/bin/env bash
# Installs what is missing, builds, and starts the window from examples/, so
# that the file dialog opens on the sample series.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencias.sh
scripts/construye.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "There is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Start it under a virtual one:  xvfb-run -s \"-screen 0 1280x800x24\" ./run.sh" >&2
    exit 1
fi
if [ ! -x build/tarvelio ]; then
    echo "build/tarvelio is missing: build/ was configured with TARVELIO_UI=OFF." >&2
    exit 1
fi
cd examples
exec ../build/tarvelio
