#!/usr/bin/env bash
# What tarvelio-cli gives on this machine, in alternating runs:
#  1. throughput: N one-thread searches at once in tarvelio-cli against N
#     separate one-thread tarvelio-bench processes at once (N = the CPUs),
#     for SECONDS each, as the sum of their cycles per second (medians);
#  2. memory per search: the largest resident size of one search's process;
#  3. what it buys the user at equal wall time: one search on N threads for
#     SECONDS against the best of N one-thread seeds for SECONDS, over PAIRS
#     pairs of seeds, median R² of each; and the serial share of the cycle's
#     thread (tarvelio-bench, new individuals spread as from 4 threads on),
#     with the speed-up that it allows one search on k cores, where k seeds
#     give k searches.
# Series: x*sin(y)+ln(1+x^2) on 1000 points (as bench/compare.sh writes it)
# and examples/cuadratica.trio, at population 2000.
#   bench/cli.sh [RUNS] [SECONDS] [PAIRS] [R2_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
segundos=${2:-5}
pares=${3:-10}
segundos_r2=${4:-10}
cli=${TARVELIO_CLI_BIN:-build/tarvelio-cli}
bench=${TARVELIO_BENCH_BIN:-build/tarvelio-bench}
[ -x "$cli" ] && [ -x "$bench" ] || { echo "build first: scripts/construye.sh" >&2; exit 1; }

datos=build/cli-bench
mkdir -p "$datos"
awk 'BEGIN { for (k = 0; k < 1000; k++) { x = -3 + (k * 37 % 1000) * 0.006; y = -3 + (k * 91 % 1000) * 0.006;
             printf "%.17g;%.17g;%.17g\n", x, y, x * sin(y) + log(1 + x * x) } }' >"$datos/senolog.trio"
series=("$datos/senolog.trio" examples/cuadratica.trio)
n=$(nproc)
pop=2000

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
# Column COLUMN of a CSV of tarvelio-cli's (no field before it is quoted).
columna() { awk -F, -v c="$1" 'NR > 1 {print $c}' "$2"; }

# cli_rate FILE: the sum of the cycles per second of N searches at once.
cli_rate() {
    local salida=$datos/filas.csv
    rm -f "$salida"
    "$cli" --decimal . --pop $pop --seeds "1-$n" --seconds "$segundos" --jobs "$n" --threads 1 --out "$salida" "$1" >/dev/null
    columna 4 "$salida" | awk -v t="$segundos" '{s += $1} END {printf "%.1f", s / t}'
}
bench_rate() {
    local i
    for ((i = 1; i <= n; i++)); do
        "$bench" --decimal . --data "$1" --pop $pop --seed "$i" --cycles 1000000000000 --seconds "$segundos" \
            --threads 1 >"$datos/bench-$i.txt" &
    done
    wait
    awk '/^cycles_per_second:/ {s += $2} END {printf "%.1f", s}' "$datos"/bench-*.txt
}

echo "== 1. $n one-thread searches at once, $segundos s each, population $pop ($runs alternating runs, medians)"
for serie in "${series[@]}"; do
    a=() b=()
    for ((r = 1; r <= runs; r++)); do
        a+=("$(cli_rate "$serie")")
        b+=("$(bench_rate "$serie")")
    done
    ma=$(printf '%s\n' "${a[@]}" | median)
    mb=$(printf '%s\n' "${b[@]}" | median)
    printf '%-20s tarvelio-cli %10.0f cycles/s | %d tarvelio-bench processes %10.0f | %.1f%%\n' \
        "$(basename "$serie")" "$ma" "$n" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN {print 100 * a / b}')"
done

echo "== 2. memory: the largest resident size of one search's process (population $pop and 10000)"
for p in $pop 10000; do
    python3 - "$cli" "$bench" "$p" "${series[0]}" <<'PY'
import resource, subprocess, sys
cli, bench, pop, serie = sys.argv[1:]
def pico(orden):
    antes = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run(orden, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return max(antes, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
# tarvelio-cli's own process is a child too; its searches are grandchildren,
# which it waits for, so they count in the same figure.
c = pico([cli, "--decimal", ".", "--pop", pop, "--cycles", "200000", "--jobs", "1", "--threads", "1", serie])
b = pico([bench, "--decimal", ".", "--data", serie, "--pop", pop, "--seed", "1", "--cycles", "200000", "--threads", "1"])
print(f"population {pop:>5}: tarvelio-cli {c / 1024:.1f} MB at most per process (tarvelio-bench {b / 1024:.1f} MB)")
PY
done

echo "== 3. equal wall time, $segundos_r2 s: one search on $n threads against the best of $n one-thread seeds ($pares pairs)"
for serie in "${series[@]}"; do
    uno=() mejor=()
    for ((p = 1; p <= pares; p++)); do
        rm -f "$datos/uno.csv" "$datos/varios.csv"
        "$cli" --decimal . --pop $pop --seeds "$p" --seconds "$segundos_r2" --jobs 1 --threads "$n" \
            --out "$datos/uno.csv" "$serie" >/dev/null
        "$cli" --decimal . --pop $pop --seeds "$((1000 + p))-$((1000 + p + n - 1))" --seconds "$segundos_r2" \
            --jobs "$n" --threads 1 --out "$datos/varios.csv" "$serie" >/dev/null
        uno+=("$(columna 6 "$datos/uno.csv")")
        mejor+=("$(columna 6 "$datos/varios.csv" | sort -g | tail -1)")
    done
    printf '%-20s median R²: one %d-thread search %.6f | best of %d seeds %.6f | best of %d higher in %d of %d pairs\n' \
        "$(basename "$serie")" "$n" "$(printf '%s\n' "${uno[@]}" | median)" "$n" \
        "$(printf '%s\n' "${mejor[@]}" | median)" "$n" \
        "$(paste <(printf '%s\n' "${uno[@]}") <(printf '%s\n' "${mejor[@]}") | awk '$2 > $1 {w++} END {print w + 0}')" "$pares"
    share=$("$bench" --decimal . --data "$serie" --pop $pop --seed 1 --cycles 1000000000000 --seconds "$segundos" \
        --spread-from 2 | awk '/^serial_share:/ {print $2}' | tr -d %)
    awk -v s="$share" 'BEGIN { printf "%-20s serial share %s%%: one search on k cores at most ", "", s * 1;
        s /= 100; for (k = 2; k <= 64; k *= 2) printf "%d: %.1fx, ", k, 1 / (s + (1 - s) / k);
        printf "any: %.1fx; k seeds: k searches\n", 1 / s }'
done
