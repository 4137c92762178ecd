#!/usr/bin/env bash
# Runs the same search with the batch evaluator and with --scalar (point by
# point, no shortcuts), alternately, and prints the median cycles per second
# of each and their ratio. Both runs must print the same search.
#   bench/compare.sh [RUNS] [DATA]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
data=${2:-examples/cuadratica.trio}
bench=${TARVELIO_BENCH_BIN:-build/tarvelio-bench}
args=(--data "$data" --pop 2000 --seed 12345 --cycles 200000)

[ -x "$bench" ] || { echo "build first: ./test.sh or scripts/construye.sh" >&2; exit 1; }

rate() { grep '^cycles_per_second:' | awk '{print $2}'; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

batch=() scalar=()
for ((i = 1; i <= runs; i++)); do
    out_b=$("$bench" "${args[@]}")
    out_s=$("$bench" "${args[@]}" --scalar)
    if ! diff <(grep -v per_second <<<"$out_b") <(grep -v per_second <<<"$out_s") >/dev/null; then
        echo "the two evaluators gave different searches:" >&2
        diff <(grep -v per_second <<<"$out_b") <(grep -v per_second <<<"$out_s") >&2
        exit 1
    fi
    batch+=("$(rate <<<"$out_b")")
    scalar+=("$(rate <<<"$out_s")")
    echo "run $i: batch ${batch[-1]}  scalar ${scalar[-1]} cycles/s"
done

mb=$(printf '%s\n' "${batch[@]}" | median)
ms=$(printf '%s\n' "${scalar[@]}" | median)
echo "median batch:  $mb cycles/s"
echo "median scalar: $ms cycles/s"
awk -v b="$mb" -v s="$ms" 'BEGIN {printf "ratio: %.1f\n", b / s}'
