#!/usr/bin/env bash
# One search's speed by thread count: the default (the search choosing its
# threads, up to every CPU) against fixed 1, 2, 4, 8 and every CPU, on three
# 1000-point series at populations 1000, 2000 and 10000, in alternating runs
# of SECONDS each, with medians of ROUNDS. With --load, as many CPU-bound
# processes as the machine has CPUs run beside every search, and the CPU
# time per cycle is given too (user + system time of the search's process).
# Each round runs under flock /tmp/tarvelio-bench.lock, so that two
# benchmarks on a shared machine never overlap. TARVELIO_BENCH_BIN names the
# binary (default build/tarvelio-bench); TARVELIO_BENCH_BASE, another one
# whose default runs beside it in every round, as the variant "base", to
# compare a change with what it changes.
#   bench/hilos.sh [--load] [ROUNDS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
-h | --help)
    echo "usage: bench/hilos.sh [--load] [ROUNDS] [SECONDS]"
    exit 0
    ;;
esac
carga=0
if [ "${1:-}" = "--load" ]; then
    carga=1
    shift
fi
rondas=${1:-3}
segundos=${2:-2}
bench=${TARVELIO_BENCH_BIN:-build/tarvelio-bench}
[ -x "$bench" ] || { echo "build first: scripts/construye.sh" >&2; exit 1; }
cpus=$(nproc)

datos=build/hilos
mkdir -p "$datos"
# x·sin(y)+ln(1+x²): on [-3, 3]² (bench/compare.sh's senolog.trio) and on
# [-10, 10]², where more programs fault and new individuals cost more.
awk 'BEGIN { for (k = 0; k < 1000; k++) { x = -3 + (k * 37 % 1000) * 0.006; y = -3 + (k * 91 % 1000) * 0.006;
             printf "%.17g;%.17g;%.17g\n", x, y, x * sin(y) + log(1 + x * x) } }' >"$datos/senolog.trio"
awk 'BEGIN { for (k = 0; k < 1000; k++) { x = -10 + (k * 37 % 1000) * 0.02; y = -10 + (k * 91 % 1000) * 0.02;
             printf "%.17g;%.17g;%.17g\n", x, y, x * sin(y) + log(1 + x * x) } }' >"$datos/senolog-10.trio"
series=("$datos/senolog.trio:12345" "$datos/senolog-10.trio:12345" "examples/cuadratica.trio:3")
poblaciones=(1000 2000 10000)
variantes=(default 1 2 4 8 "$cpus")
base=${TARVELIO_BENCH_BASE:-}
if [ -n "$base" ]; then
    [ -x "$base" ] || { echo "no such binary: $base" >&2; exit 1; }
    variantes=(base "${variantes[@]}")
fi

resultados=$datos/resultados.txt
[ $carga = 0 ] || resultados=$datos/resultados-carga.txt
: >"$resultados"

# CPU-bound processes beside the search, one per CPU, for the whole round.
ocupantes=()
ocupa() {
    for ((k = 0; k < cpus; k++)); do
        sh -c 'while :; do :; done' &
        ocupantes+=($!)
    done
}
libera() {
    for p in "${ocupantes[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${ocupantes[@]}"; do wait "$p" 2>/dev/null || true; done
    ocupantes=()
}
trap libera EXIT

# One search: its rate, its CPU seconds and its cycles, one line in the results.
corre() {
    local serie=$1 semilla=$2 pob=$3 variante=$4
    local hilos=() binario=$bench
    case $variante in
    default) ;;
    base) binario=$base ;;
    *) hilos=(--threads "$variante") ;;
    esac
    local salida
    salida=$(/usr/bin/time -f 'cpu %U %S' "$binario" --data "$serie" --pop "$pob" --seed "$semilla" \
        --cycles 1000000000 --seconds "$segundos" "${hilos[@]}" 2>&1)
    local ritmo cpu ciclos
    ritmo=$(awk '/^cycles_per_second:/ {print $2}' <<<"$salida")
    cpu=$(awk '/^cpu / {print $2 + $3}' <<<"$salida")
    ciclos=$(awk -v r="$ritmo" -v s="$segundos" 'BEGIN {printf "%.0f", r * s}')
    echo "$(basename "$serie") $pob $variante $ritmo $cpu $ciclos" >>"$resultados"
    if [ "$variante" = default ] || [ "$variante" = base ]; then
        grep '^threads:' <<<"$salida" | sed "s|^|  $(basename "$serie") $pob $variante: |" >>"$datos/elegidos.txt"
    fi
}

: >"$datos/elegidos.txt"
for ((r = 1; r <= rondas; r++)); do
    echo "round $r of $rondas" >&2
    (
        flock 9
        if [ $carga = 1 ]; then ocupa; fi
        for s in "${series[@]}"; do
            for pob in "${poblaciones[@]}"; do
                for v in "${variantes[@]}"; do
                    corre "${s%%:*}" "${s##*:}" "$pob" "$v"
                done
            done
        done
        libera
    ) 9>/tmp/tarvelio-bench.lock
done

echo "== $(lscpu | awk -F: '/Model name/ {gsub(/^ +/, "", $2); print $2}'), $cpus CPUs; $rondas alternating rounds of ${segundos} s per search, medians$([ $carga = 1 ] && echo "; $cpus CPU-bound processes beside every search")"
echo "== cycles per second; default as a share of the best fixed count$([ $carga = 1 ] && echo ', and against 1 thread; CPU time per cycle (us), default against the best fixed count')"
awk -v carga=$carga -v base=$([ -n "$base" ] && echo 1 || echo 0) -v variantes="${variantes[*]}" '
    function mediana(lista,    v, n, i, j, t) {
        n = split(lista, v, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
        return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { k = $1 " " $2; if (!(k in visto)) { visto[k] = 1; orden[++m] = k }
      ritmo[k, $3] = ritmo[k, $3] " " $4; cpu[k, $3] = cpu[k, $3] " " ($5 / $6 * 1e6) }
    END {
        nv = split(variantes, v, " ")
        printf "%-18s %6s", "series", "pop"
        for (i = 1; i <= nv; i++) printf " %9s", v[i]
        printf " %8s %6s", "best", "def/best"
        if (base) printf " %6s", "def/base"
        if (carga) printf " %6s %9s %9s %8s", "def/1", "cpu def", "cpu best", "cpu d/b"
        if (carga && base) printf " %8s %8s", "base/1", "cpu b/b"
        printf "\n"
        for (o = 1; o <= m; o++) {
            k = orden[o]; split(k, kk, " ")
            printf "%-18s %6s", kk[1], kk[2]
            mejor = 0; cual = ""
            for (i = 1; i <= nv; i++) {
                r = mediana(ritmo[k, v[i]]); med[v[i]] = r
                printf " %9.0f", r
                if (v[i] != "default" && v[i] != "base" && r > mejor) { mejor = r; cual = v[i] }
            }
            printf " %8s %5.0f%%", cual, 100 * med["default"] / mejor
            if (base) printf " %5.2fx", med["default"] / med["base"]
            if (carga) {
                cd = mediana(cpu[k, "default"]); cb = mediana(cpu[k, cual])
                printf " %5.2fx %9.2f %9.2f %7.2fx", med["default"] / med["1"], cd, cb, cd / cb
            }
            if (carga && base)
                printf " %7.2fx %7.2fx", med["base"] / med["1"], mediana(cpu[k, "base"]) / cb
            printf "\n"
        }
    }' "$resultados"
echo "== what the default chose (last round)"
tail -n $(( ${#series[@]} * ${#poblaciones[@]} * (${#base} > 0 ? 2 : 1) )) "$datos/elegidos.txt"
