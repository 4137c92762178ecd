#!/usr/bin/env bash
# The picture of the window after a search, for the README: builds the
# window, starts it on a virtual display (Xvfb, with openbox to frame it) in a
# Spanish locale, loads a sample series through its own load button and file
# dialog, runs the search for SEGUNDOS, stops it and captures the window into
# docs/ventana.png. Every wait is bounded; every process it starts is ended.
#   scripts/captura-ventana.sh [SERIE] [SEGUNDOS]
# SERIE is a file of examples/ (cuadratica-coma.trio by default), SEGUNDOS 10.
# The window seeds its search from the clock: each picture shows another search.
set -euo pipefail
cd "$(dirname "$0")/.."
serie=${1:-cuadratica-coma.trio}
segundos=${2:-10}
destino=docs/ventana.png
idioma=es_ES.UTF-8

[ -f "examples/$serie" ] || { echo "examples/$serie does not exist" >&2; exit 2; }
if ! [[ $segundos =~ ^[0-9]+$ ]] || ((segundos < 1 || segundos > 600)); then
    echo "SEGUNDOS: a whole number from 1 to 600" >&2
    exit 2
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The build's packages, then the display's and the capture's, if missing.
source scripts/dependencias.sh
instala_paquetes openbox xdotool imagemagick x11-utils locales
# The window writes numbers with the locale's decimal comma, and Qt's own
# texts come in Spanish; a fresh machine has only C and POSIX.
if ! locale -a | grep -qix 'es_ES\.utf-\?8'; then
    echo "Generating the locale $idioma"
    "${sudo_cmd[@]}" localedef -i es_ES -f UTF-8 "$idioma"
fi

# Only the window: the tests and benchmarks are not needed for a picture.
source scripts/arbol.sh
configura_arbol build
cmake --build build --target tarvelio >/dev/null

temporal=$(mktemp -d)
pids=()
termina() {
    local k
    for ((k = ${#pids[@]} - 1; k >= 0; k--)); do
        kill "${pids[k]}" 2>/dev/null || true
    done
    for k in "${pids[@]}"; do
        # Each gets 5 s to go, then it is killed.
        timeout 5 tail --pid="$k" -f /dev/null 2>/dev/null || kill -9 "$k" 2>/dev/null || true
    done
    rm -rf "$temporal"
}
trap termina EXIT
trap "exit 1" INT TERM

falla() {
    echo "$*" >&2
    exit 1
}

# Every call to the display is bounded too: a display that stops answering
# must not hold the script.
xdo() { timeout 10 xdotool "$@"; }

# duerme SEGUNDOS: a sleep that a signal cuts short, so that the clean-up
# does not wait for it.
duerme() {
    sleep "$1" &
    pids+=($!)
    wait "${pids[-1]}"
    unset 'pids[-1]'
}

# espera SEGUNDOS DESCRIPCION ORDEN...: until ORDEN succeeds, every 0.1 s.
espera() {
    local limite=$((SECONDS + $1)) que=$2
    shift 2
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < limite)) || falla "gave up waiting for $que"
        sleep 0.1
    done
}

# A free display: Xvfb picks it and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$temporal/pantalla" 2>"$temporal/xvfb.log" &
pids+=($!)
espera 10 "Xvfb" test -s "$temporal/pantalla"
DISPLAY=:$(head -1 "$temporal/pantalla")
export DISPLAY

openbox --sm-disable >"$temporal/openbox.log" 2>&1 &
pids+=($!)
hay_gestor() { timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; }
espera 10 "openbox" hay_gestor

# Started in examples/, as run.sh does: the file dialog opens on the series.
(cd examples && LANG=$idioma LC_ALL=$idioma LANGUAGE='' exec ../build/tarvelio) >"$temporal/tarvelio.log" 2>&1 &
programa=$!
pids+=("$programa")
ventana_de() { xdo search --all --pid "$programa" --onlyvisible --name '^Tarvelio\.' | head -1; }
hay_ventana() { [ -n "$(ventana_de)" ]; }
espera 20 "the window" hay_ventana
ventana=$(ventana_de)
activa() { [ "$(xdo getactivewindow)" = "$ventana" ]; }
otra_activa() { local w; w=$(xdo getactivewindow) && [ "$w" != "$ventana" ]; }
xdo windowactivate "$ventana" 2>/dev/null || true
espera 10 "the window to be active" activa

# pulsa X Y: a click at that point of the window's client area (the places
# of the controls in ui/RegresionA.ui).
pulsa() {
    xdo mousemove --window "$ventana" "$1" "$2" click 1
}

# Carga la lista de trios de valores: the dialog comes up with the focus on
# its file name.
pulsa 204 20
espera 10 "the file dialog" otra_activa
sleep 0.5
xdo type --delay 20 "$serie"
xdo key Return
espera 10 "the dialog to close" activa
sleep 1

# Iniciar detección de patrón, the search for a while, then Finalizar la
# detección.
pulsa 144 532
duerme "$segundos"
pulsa 428 532
# The pointer off the window, so that no control is drawn under it, and the
# last progress step painted.
xdo mousemove 0 0
sleep 1
kill -0 "$programa" 2>/dev/null || falla "the window ended: $(cat "$temporal/tarvelio.log")"

mkdir -p docs
timeout 20 import -window "$ventana" -frame "$temporal/ventana.png" || falla "import could not capture the window"
mv "$temporal/ventana.png" "$destino"
echo "$destino: $(identify -format '%wx%h' "$destino")"
