#!/usr/bin/env bash
# Runs the Slurm test (prueba.sh) N times in a row and prints how many
# passed: a test that fails now and then shows here, not in one ./test.sh.
#   scripts/slurm/repite.sh [--load] N BUILD_DIR
#     --load   as many CPU-bound processes beside each run as this machine
#              has CPUs (nproc), started before the run and ended after it
# Each run holds an exclusive flock on TARVELIO_SLURM_LOCK (default
# /tmp/tarvelio-slurm.lock) for itself only, so that other users of a local
# cluster on this machine get their turn between runs; TARVELIO_SLURM_LOCK=
# (empty), or no flock command, runs without it. A failed run's output is
# kept in a file named at the end; prueba.sh keeps its cluster's folder.
# Exits 0 when every run passed, 77 when the test skipped, 1 otherwise.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)

uso() {
    sed -n '2,12s/^# \{0,1\}//p' "$0" >&2
    exit 2
}
carga=0
if [ "${1:-}" = --load ]; then
    carga=1
    shift
fi
[ $# -eq 2 ] || uso
[[ $1 =~ ^[1-9][0-9]{0,3}$ ]] || { echo "N must be a whole number from 1 to 9999: '$1'" >&2; exit 2; }
veces=$1
construccion=$2
[ -x "$construccion/tarvelio-cli" ] || { echo "no tarvelio-cli in $construccion" >&2; exit 2; }

cerrojo=${TARVELIO_SLURM_LOCK-/tmp/tarvelio-slurm.lock}
command -v flock >/dev/null || cerrojo=
cpus=$(nproc)
registros=$(mktemp -d /tmp/tarvelio-repite.XXXXXX)

cargas=()
para_carga() {
    local pid
    for pid in "${cargas[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${cargas[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    cargas=()
}
arranca_carga() {
    local i
    for ((i = 0; i < cpus; i++)); do
        bash -c 'while :; do :; done' &
        cargas+=($!)
    done
}
trap para_carga EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$cerrojo" ]; then
    exec {fd}>>"$cerrojo"
fi
aprobadas=0
saltadas=0
fallidas=()
for ((vez = 1; vez <= veces; vez++)); do
    registro="$registros/run-$vez.log"
    [ -z "$cerrojo" ] || flock "$fd"
    [ $carga -eq 0 ] || arranca_carga
    inicio=$(date +%s.%N)
    estado=0
    # The lock's descriptor is closed for the test, so that no daemon it
    # starts can hold the lock after the run.
    if [ -n "$cerrojo" ]; then
        "$aqui/prueba.sh" "$construccion" >"$registro" 2>&1 {fd}>&- || estado=$?
    else
        "$aqui/prueba.sh" "$construccion" >"$registro" 2>&1 || estado=$?
    fi
    segundos=$(awk -v a="$inicio" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}')
    para_carga
    [ -z "$cerrojo" ] || flock -u "$fd"
    case $estado in
    0)
        aprobadas=$((aprobadas + 1))
        echo "run $vez of $veces: passed in $segundos s"
        rm -f "$registro"
        ;;
    77)
        saltadas=$((saltadas + 1))
        echo "run $vez of $veces: skipped: $(tail -n 1 "$registro")"
        rm -f "$registro"
        break
        ;;
    *)
        fallidas+=("$vez")
        echo "run $vez of $veces: FAILED (exit $estado) in $segundos s: $(grep -m 1 '^FAIL' "$registro" || tail -n 1 "$registro")"
        echo "  output kept in $registro"
        ;;
    esac
done

condiciones="nproc $cpus"
[ $carga -eq 0 ] || condiciones+=", $cpus CPU-bound processes beside each run"
[ -n "$cerrojo" ] || condiciones+=", no lock"
echo "passed $aprobadas of $veces ($condiciones)"
[ ${#fallidas[@]} -eq 0 ] || echo "failed: runs ${fallidas[*]}"
if [ ${#fallidas[@]} -gt 0 ]; then
    exit 1
fi
rmdir "$registros"
[ $saltadas -eq 0 ] || exit 77
exit 0
