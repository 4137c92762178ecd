#!/usr/bin/env bash
# The whole search's speed, before and after, side by side in one run: the
# same seeded searches, in alternating runs, with the medians of each.
#  1. the batch evaluator against --scalar (point by point), one thread;
#  2. on 1000-point series at populations 100, 2000 and 10000: one thread
#     before and after (both on the same CPU), the default threads before and after, and the
#     ceiling of two one-thread processes running at once (the sum of their
#     rates), with the cycle thread's serial share and the speed-up it allows,
#     also with new individuals spread over the helpers as from 4 threads on
#     (--spread-from 2: that way's share, measured with 2 threads, the
#     cycle's thread on the one-thread runs' CPU);
#  3. a small series (100 points of sin(x)+sin(y*y) on [0,1]^2) with a seed
#     whose search settles on a few small programs, whose tasks then repeat:
#     there the memory of results pays (with --memory off, after, alongside);
#  4. the profile shares (perf, when it is installed), before and after.
# Every variant of a search must print the same search. "Before" is built
# from BASE (a git revision, by default the one before the speed work) in
# build-antes/.
#   bench/compare.sh [RUNS] [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
base=${2:-410e69c}
bench=${TARVELIO_BENCH_BIN:-build/tarvelio-bench}
antes=build-antes/arbol/tarvelio-bench

[ -x "$bench" ] || { echo "build first: ./test.sh or scripts/construye.sh" >&2; exit 1; }

# The "before" binary, built once per revision.
if [ ! -x "$antes" ] || [ "$(cat build-antes/revision 2>/dev/null)" != "$(git rev-parse "$base")" ]; then
    rm -rf build-antes
    git worktree prune
    git worktree add --detach build-antes/fuente "$base" >/dev/null 2>&1
    cmake -S build-antes/fuente -B build-antes/arbol -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVELIO_UI=OFF \
        -DTARVELIO_TESTS=OFF -DTARVELIO_BENCH=OFF >/dev/null
    cmake --build build-antes/arbol --target tarvelio-bench >/dev/null
    git rev-parse "$base" >build-antes/revision
    git worktree remove --force build-antes/fuente
fi

# Series written here, so that every run measures the same points.
datos=build/compare
mkdir -p "$datos"
awk 'BEGIN { for (k = 0; k < 1000; k++) { x = -3 + (k * 37 % 1000) * 0.006; y = -3 + (k * 91 % 1000) * 0.006;
             printf "%.17g;%.17g;%.17g\n", x, y, x * sin(y) + log(1 + x * x) } }' >"$datos/senolog.trio"
awk 'BEGIN { for (i = 0; i < 10; i++) for (j = 0; j < 10; j++) { x = (i + 0.5) / 10; y = (j + 0.5) / 10;
             printf "%.17g;%.17g;%.17g\n", x, y, sin(x) + sin(y * y) } }' >"$datos/senos-100.trio"

# One-thread runs, before and after alike, on one CPU: the last this script
# may use. The CPUs of a virtual machine can differ in speed (on the 2-core
# one these figures come from, the same search ran 30% faster on one vCPU than
# on the other), and an unpinned run lands on either.
ultima=$(awk '/^Cpus_allowed_list/ {n = split($2, c, /[,-]/); print c[n]}' /proc/self/status)
solo=()
if command -v taskset >/dev/null && [ -n "$ultima" ]; then
    solo=(taskset -c "$ultima")
fi

# The runs that measure the serial share with new individuals spread keep the
# cycle's thread on that same CPU: the share is that thread's work, and on a
# machine whose vCPUs differ in speed an unpinned run gave one of two values
# (13% or 17% on the x*sin(y) series, as the thread landed on one or the
# other), so that medians of a few runs jumped between them.
ciclo=()
[ -z "$ultima" ] || ciclo=(--cycle-cpu "$ultima")

rate() { grep '^cycles_per_second:' | awk '{print $2}'; }
search() { grep -v -E 'per_second|^threads:|^pending:|^waited:|^serial_share:|^speedup_allowed:|^memory:'; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# allowed SHARE: what a serial share of SHARE per cent allows by Amdahl's law.
allowed() {
    awk -v s="$1" 'BEGIN { s /= 100; for (n = 4; n <= 64; n *= (n == 16 ? 4 : 2)) printf "%d cores %.2fx, ", n, 1 / (s + (1 - s) / n);
                           printf "any number %.2fx", 1 / s }'
}

# runs_of NAME COMMAND...: one run, its rate appended to the list NAME, its
# search checked against the first one printed.
declare -A rates
reference=
run_one() {
    local name=$1 out
    shift
    out=$("$@")
    if [ -z "$reference" ]; then
        reference=$(search <<<"$out")
    elif [ "$(search <<<"$out")" != "$reference" ]; then
        echo "$name gave another search:" >&2
        diff <(echo "$reference") <(search <<<"$out") >&2
        exit 1
    fi
    rates[$name]+="$(rate <<<"$out") "
    last=$out
}

# Two one-thread processes at once: the sum of their rates.
run_pair() {
    local a b
    a=$(mktemp)
    b=$(mktemp)
    "$@" --threads 1 >"$a" &
    "$@" --threads 1 >"$b"
    wait
    rates[pair]+="$(awk '/^cycles_per_second:/ {s += $2} END {printf "%.1f", s}' "$a" "$b") "
    rm -f "$a" "$b"
}

med() { printf '%s\n' ${rates[$1]} | median; }

# measure DATA POP CYCLES [SEED]: the five variants, alternating.
measure() {
    local data=$1 pop=$2 cycles=$3 seed=${4:-12345}
    local args=(--data "$data" --pop "$pop" --seed "$seed" --cycles "$cycles")
    rates=()
    reference=
    local share=() spread_share=()
    for ((i = 1; i <= runs; i++)); do
        run_one before1 "${solo[@]}" "$antes" "${args[@]}" --threads 1
        run_one after1 "${solo[@]}" "$bench" "${args[@]}" --threads 1
        run_one before2 "$antes" "${args[@]}"
        run_one after2 "$bench" "${args[@]}"
        share+=("$(grep '^serial_share:' <<<"$last" | awk '{print $2}' | tr -d %)")
        [ -z "$sin_memoria" ] || run_one nomemory "$bench" "${args[@]}" --memory off
        run_one spread "$bench" "${args[@]}" --spread-from 2 "${ciclo[@]}"
        spread_share+=("$(grep '^serial_share:' <<<"$last" | awk '{print $2}' | tr -d %)")
        run_pair "$bench" "${args[@]}"
    done
    local b1 a1 b2 a2 p
    b1=$(med before1)
    a1=$(med after1)
    b2=$(med before2)
    a2=$(med after2)
    p=$(med pair)
    printf '%-26s %6s | 1 thread %9.0f -> %9.0f (%sx) | default %9.0f -> %9.0f (%sx) | 2 processes %9.0f: default/1 thread %sx, %s%% of the pair\n' \
        "$(basename "$data")" "$pop" "$b1" "$a1" "$(ratio "$a1" "$b1")" "$b2" "$a2" "$(ratio "$a2" "$b2")" "$p" \
        "$(ratio "$a2" "$a1")" "$(awk -v a="$a2" -v p="$p" 'BEGIN {printf "%.0f", 100 * a / p}')"
    local s
    s=$(printf '%s\n' "${share[@]}" | median)
    printf '%-33s serial share with the default threads (median) %s%%; speed-up allowed: %s\n' "" "$s" "$(allowed "$s")"
    s=$(printf '%s\n' "${spread_share[@]}" | median)
    printf '%-33s the same with new individuals spread as from 4 threads on (--spread-from 2; %.0f cycles/s here): %s%%; speed-up allowed: %s\n' "" \
        "$(med spread)" "$s" "$(allowed "$s")"
    if [ -n "$sin_memoria" ]; then
        printf '%-33s default threads with the memory of results off: %.0f; with it: %sx\n' "" "$(med nomemory)" \
            "$(ratio "$a2" "$(med nomemory)")"
    fi
}
sin_memoria=

echo "== batch against --scalar, 1 thread, population 2000 (cycles per second)"
rates=()
reference=
for ((i = 1; i <= runs; i++)); do
    run_one batch "${solo[@]}" "$bench" --data examples/cuadratica.trio --pop 2000 --seed 12345 --cycles 100000 --threads 1
    run_one scalar "${solo[@]}" "$bench" --data examples/cuadratica.trio --pop 2000 --seed 12345 --cycles 100000 --threads 1 \
        --scalar
done
echo "batch $(med batch), scalar $(med scalar): $(ratio "$(med batch)" "$(med scalar)")x"

hilos=$("$bench" --data examples/lineal.trio --pop 2 --seed 1 --cycles 0 | grep '^threads:' | awk '{print $2}')
echo "== cycles per second, before ($base) -> after; default = $hilos threads; medians of $runs alternating runs"
measure examples/cuadratica.trio 100 1000000
measure examples/cuadratica.trio 2000 400000
measure examples/cuadratica.trio 10000 400000
measure "$datos/senolog.trio" 2000 300000
sin_memoria=1 measure "$datos/senos-100.trio" 2000 2000000 1

if command -v perf >/dev/null && perf record -o /dev/null true >/dev/null 2>&1; then
    echo "== profile shares, 1 thread, cuadratica.trio, population 2000 (perf, timer sampling)"
    for variant in "before:$antes" "after:$bench"; do
        echo "-- ${variant%%:*}"
        perf record -q -F 2000 -o "$datos/perf.data" "${variant#*:}" --data examples/cuadratica.trio --pop 2000 \
            --seed 12345 --cycles 300000 --threads 1 >/dev/null 2>&1
        perf report -i "$datos/perf.data" --no-children --stdio --sort sym 2>/dev/null | grep -E '^ +[0-9]' | head -12
    done
fi
