#!/usr/bin/env bash
# What refining the constants and simplifying the equation of each row buy
# and cost, over series of 2-variable formulas that the operators can write:
#  1. the true-formula rate: searches whose simplified form is the formula,
#     written as tarvelio-cli's simplified column writes it, of the raw best
#     program (before) and of the refined one (after), from the same search;
#  2. the cost per row of refining and of the algebra (median and largest),
#     against the search's own time;
#  3. their share of a run: tarvelio-cli over the same files and seeds with
#     --no-refine, by default and with --front, in alternating runs, medians
#     of wall time; also what --front costs each search, in its process.
# Series: 20x20 points over x in [0.5, 4], y in [0.5, 3], z with 10
# significant digits, as the sample files are written.
#   bench/refina.sh [SEEDS] [CYCLES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
semillas=${1:-16}
ciclos=${2:-1000000}
runs=${3:-3}
tasa=${TARVELIO_REFINA_BIN:-build/bench/refina_tasa}
cli=${TARVELIO_CLI_BIN:-build/tarvelio-cli}
[ -x "$tasa" ] && [ -x "$cli" ] || { echo "build first: scripts/construye.sh" >&2; exit 1; }
datos=build/refina-bench
rm -rf "$datos"
mkdir -p "$datos"
pop=2000

# name|formula in Python|the simplified column of the formula
formulas='xy|x*y|x*y
x_y|x/y|x/y
xy2_2|x*y*y/2|x*y*y/2.0
x_4piy2|x/(4*math.pi*y*y)|x/(4.0*(4.0*atan(1.0))*y*y)
1.5xy|1.5*x*y|3.0*x*y/2.0
xy_2pi|x*y/(2*math.pi)|x*y/(2.0*(4.0*atan(1.0)))
sinx_siny2|math.sin(x)+math.sin(y*y)|sin(x)+sin(y*y)
2sinxcosy|2*math.sin(x)*math.cos(y)|2.0*cos(y)*sin(x)
xsiny|x*math.sin(y)|x*sin(y)'
while IFS='|' read -r nombre formula esperada; do
    python3 - "$datos/$nombre.trio" "$formula" <<'PY'
import math, sys
with open(sys.argv[1], 'w') as f:
    for i in range(20):
        for j in range(20):
            x, y = 0.5 + 3.5 * i / 19, 0.5 + 2.5 * j / 19
            z = eval(sys.argv[2])
            f.write(';'.join(f'{v:.10g}' for v in (x, y, z)) + '\n')
PY
    printf '%s\t%s\n' "$nombre" "$esperada" >>"$datos/esperadas.tsv"
done <<<"$formulas"

echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p')"
echo "searches: 9 series x $semillas seeds, population $pop, $ciclos cycles, one thread each, $(nproc) at once"
for archivo in "$datos"/*.trio; do
    for s in $(seq 1 "$semillas"); do echo "$archivo $s"; done
done | xargs -P "$(nproc)" -n 2 sh -c "\"$tasa\" \"\$0\" $pop \"\$1\" $ciclos" >"$datos/filas.csv"

python3 - "$datos" <<'PY'
import csv, statistics, sys
from pathlib import Path
datos = Path(sys.argv[1])
esperadas = dict(l.split('\t') for l in (datos / 'esperadas.tsv').read_text().splitlines())
filas = list(csv.reader(open(datos / 'filas.csv')))
print(f'{"series":12} {"before":>7} {"after":>7}  (true formula, of {len(filas) // len(esperadas)} seeds)')
antes = despues = 0
for nombre, esperada in esperadas.items():
    propias = [f for f in filas if Path(f[0]).stem == nombre]
    a = sum(f[7] == esperada for f in propias)
    d = sum(f[8] == esperada for f in propias)
    antes += a
    despues += d
    print(f'{nombre:12} {a:7} {d:7}')
print(f'{"all":12} {antes:7} {despues:7}  of {len(filas)}')
peores = sum(float(f[6]) > float(f[5]) for f in filas)
print(f'rows whose refined error is above the search\'s: {peores}')
refino = [float(f[3]) for f in filas]
algebra = [float(f[4]) for f in filas]
busqueda = [float(f[2]) for f in filas]
ms = lambda v: f'{1000 * v:.1f} ms'
print(f'refining per row: median {ms(statistics.median(refino))}, largest {ms(max(refino))}')
print(f'algebra per row: median {ms(statistics.median(algebra))}, largest {ms(max(algebra))}')
print(f'search per row: median {statistics.median(busqueda):.2f} s; refining and algebra: '
      f'{100 * (sum(refino) + sum(algebra)) / sum(busqueda):.2f}% of the searches\' time')
frente = [float(f[9]) for f in filas]
print(f'front per search (--front): median {ms(statistics.median(frente))}, largest {ms(max(frente))}, '
      f'{100 * sum(frente) / sum(busqueda):.2f}% of the searches\' time; '
      f'median {statistics.median(int(f[10]) for f in filas)} equations')
PY

# 3. The share of a run, in wall time: without refining, as by default, and
# with the hall of fame, in alternating runs (none with RUNS 0: on a machine
# that others load, the in-process shares above are the figures to read).
[ "$runs" -gt 0 ] || exit 0
mediana() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
declare -A tiempos=([sin]="" [con]="" [frente]="")
for ((r = 0; r < runs; r++)); do
    for modo in sin con frente; do
        rm -f "$datos/r.csv" "$datos/f.csv"
        extra=()
        [ "$modo" = sin ] && extra=(--no-refine)
        [ "$modo" = frente ] && extra=(--front "$datos/f.csv")
        inicio=$(date +%s.%N)
        "$cli" --pop "$pop" --seeds "1-$semillas" --cycles "$ciclos" --out "$datos/r.csv" "${extra[@]}" \
            "$datos"/*.trio >/dev/null
        fin=$(date +%s.%N)
        tiempos[$modo]+="$(echo "$fin - $inicio" | bc -l) "
    done
done
ms=$(printf '%s\n' ${tiempos[sin]} | mediana)
mc=$(printf '%s\n' ${tiempos[con]} | mediana)
mf=$(printf '%s\n' ${tiempos[frente]} | mediana)
mas() { echo "100 * ($1 - $ms) / $ms" | bc -l | xargs printf '%+.1f%%'; }
echo "tarvelio-cli run, wall time (median of $runs): --no-refine $(printf '%.2f' "$ms") s;" \
    "refined $(printf '%.2f' "$mc") s ($(mas "$mc")); refined with --front $(printf '%.2f' "$mf") s ($(mas "$mf"))"
