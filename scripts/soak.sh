#!/usr/bin/env bash
# Long run: a headless search on a 1000-point series for SEGUNDOS (1800 by
# default), with HILOS threads (by default every CPU the process may run on),
# its resident memory sampled every 10 s. The store and the helper threads
# are set up once, before the first sample; from then on the memory must stay
# flat. First, a stop on data where every equation faults must come within
# 1.1 s of a 1 s limit with 2 threads.
# Not part of CI.  Usage: scripts/soak.sh [SEGUNDOS] [POBLACION] [HILOS]
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${1:-1800}
poblacion=${2:-10000}
hilos=()
[ -z "${3:-}" ] || hilos=(--threads "$3")
tolerancia_kb=1024

scripts/construye.sh >/dev/null

inicio=$(date +%s.%N)
build/tarvelio-bench --data tests/ui/fixtures/desbordados.trio --pop 50 --seed 1 \
    --cycles 1000000000000 --seconds 1 --threads 2 >/dev/null
parada=$(awk -v a="$inicio" -v b="$(date +%s.%N)" 'BEGIN {printf "%.3f", b - a}')
echo "every equation faults: --seconds 1 with 2 threads ended after $parada s"
if awk -v t="$parada" 'BEGIN {exit !(t > 1.1)}'; then
    echo "the stop took too long"
    exit 1
fi

salida=$(mktemp)
build/tarvelio-bench --data examples/cuadratica.trio --pop "$poblacion" --seed 1 \
    --cycles 1000000000000 --seconds "$segundos" --lengths "${hilos[@]}" >"$salida" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -f "$salida"' EXIT

muestras=()
echo "seconds  VmRSS(kB)  threads"
for ((t = 10; ; t += 10)); do
    sleep 10
    rss=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status 2>/dev/null) || break
    [ -n "$rss" ] || break
    tareas=$(awk '/^Threads:/ {print $2}' /proc/$pid/status 2>/dev/null) || break
    muestras+=("$rss")
    printf '%7d  %9s  %s\n' "$t" "$rss" "$tareas"
done
wait $pid
cat "$salida"

primera=${muestras[0]}
ultima=${muestras[-1]}
maxima=$(printf '%s\n' "${muestras[@]}" | sort -n | tail -1)
echo "start ${primera} kB, end ${ultima} kB, highest ${maxima} kB, ${#muestras[@]} samples"
if ((maxima - primera > tolerancia_kb)); then
    echo "memory grew by $((maxima - primera)) kB after the population was created"
    exit 1
fi
