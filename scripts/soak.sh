#!/usr/bin/env bash
# Long run: a headless search on a 1000-point series for SEGUNDOS (1800 by
# default), its resident memory sampled every 10 s. The store is allocated
# once, before the first sample; from then on the memory must stay flat.
# Not part of CI.  Usage: scripts/soak.sh [SEGUNDOS] [POBLACION]
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${1:-1800}
poblacion=${2:-10000}
tolerancia_kb=1024

scripts/construye.sh >/dev/null
salida=$(mktemp)
build/tarvelio-bench --data examples/cuadratica.trio --pop "$poblacion" --seed 1 \
    --cycles 1000000000000 --seconds "$segundos" --lengths >"$salida" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$salida"' EXIT

muestras=()
echo "seconds  VmRSS(kB)"
for ((t = 10; ; t += 10)); do
    sleep 10
    rss=$(awk '/^VmRSS:/ {print $2}' /proc/$pid/status 2>/dev/null) || break
    [ -n "$rss" ] || break
    muestras+=("$rss")
    printf '%7d  %s\n' "$t" "$rss"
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
