#!/usr/bin/env bash
# Runs the same search in pairs of variants, alternately, and prints the
# median cycles per second of each and their ratio; both variants of a pair
# must print the same search.
#  1. the batch evaluator against --scalar (point by point, no shortcuts), in
#     one thread: what the evaluator gains;
#  2. one thread against the default (every CPU the process may run on), at
#     population 2000 and 100: what the helper threads gain, the share of
#     tournaments that drew a contender whose evaluation was still pending,
#     and the share that had to wait for a helper to finish it.
#   bench/compare.sh [RUNS] [DATA]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
data=${2:-examples/cuadratica.trio}
bench=${TARVELIO_BENCH_BIN:-build/tarvelio-bench}

[ -x "$bench" ] || { echo "build first: ./test.sh or scripts/construye.sh" >&2; exit 1; }

rate() { grep '^cycles_per_second:' | awk '{print $2}'; }
share() { grep "^$1:" | sed 's/.*(\(.*\)%)/\1/'; }
search() { grep -v -E 'per_second|^threads:|^pending:|^waited:'; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# compare NAME_A NAME_B "ARGS_A" "ARGS_B" ARGS...: alternate runs, medians, ratio A/B.
compare() {
    local name_a=$1 name_b=$2 extra_a=$3 extra_b=$4
    shift 4
    local a=() b=() pending=() waits=() out_a out_b
    for ((i = 1; i <= runs; i++)); do
        # shellcheck disable=SC2086
        out_a=$("$bench" "$@" $extra_a)
        # shellcheck disable=SC2086
        out_b=$("$bench" "$@" $extra_b)
        if ! diff <(search <<<"$out_a") <(search <<<"$out_b") >/dev/null; then
            echo "$name_a and $name_b gave different searches:" >&2
            diff <(search <<<"$out_a") <(search <<<"$out_b") >&2
            exit 1
        fi
        a+=("$(rate <<<"$out_a")")
        b+=("$(rate <<<"$out_b")")
        pending+=("$(share pending <<<"$out_a")")
        waits+=("$(share waited <<<"$out_a")")
        echo "run $i: $name_a ${a[-1]}  $name_b ${b[-1]} cycles/s"
    done
    local ma mb
    ma=$(printf '%s\n' "${a[@]}" | median)
    mb=$(printf '%s\n' "${b[@]}" | median)
    echo "median $name_a: $ma cycles/s"
    echo "median $name_b: $mb cycles/s"
    awk -v a="$ma" -v b="$mb" 'BEGIN {printf "ratio: %.2f\n", a / b}'
    if [ "${pending[0]}" != "0.000" ]; then
        echo "tournaments ($name_a), median: $(printf '%s\n' "${pending[@]}" | median)% drew a pending contender," \
            "$(printf '%s\n' "${waits[@]}" | median)% waited for a helper"
    fi
}

echo "== batch against --scalar, 1 thread, population 2000"
compare batch scalar "--threads 1" "--threads 1 --scalar" \
    --data "$data" --pop 2000 --seed 12345 --cycles 200000

hilos=$("$bench" --data "$data" --pop 2 --seed 1 --cycles 0 | grep '^threads:' | awk '{print $2}')
for pop in 2000 100; do
    echo "== default ($hilos threads) against 1 thread, population $pop"
    compare default 1-thread "" "--threads 1" \
        --data "$data" --pop "$pop" --seed 12345 --cycles 600000
done
