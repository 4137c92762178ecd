#!/usr/bin/env bash
#SBATCH --job-name=tarvelio-merge
#SBATCH --cpus-per-task=1
# Merges the N parts that a tarvelio-array.sbatch array wrote into one
# results file, sorted by file and seed, and checks that it holds every one
# of the SEARCHES (file, seed) pairs: each part against its share (part K of
# N holds the pairs whose place, counted from 0, leaves K-1 divided by N).
# Submitted by scripts/slurm/lanza.sh to start once every task of the array
# has ended, however it ended:
#   sbatch --dependency=afterany:ARRAY_ID --time=10 \
#       scripts/slurm/tarvelio-merge.sbatch [--setup CMDS] [--array-job ARRAY_ID] \
#       [--front FRONT] CLI PARTS N SEARCHES OUT
# OUT is .csv or .jsonl, as the parts. A complete table: OUT, exit status 0.
# Otherwise OUT holds every search that ended, the log says "incomplete",
# OUT without its extension plus -failures.txt lists what failed (a data
# file and its message, a part that lacks searches and why), and the exit
# status is 1; with no row at all there is no OUT. An incomplete OUT is
# replaced by the next merge (lanza.sh --resume); a complete one is never
# overwritten. With FRONT (.csv or .jsonl), the tasks' fronts (front-K, in
# the parts' format) are merged into it beside OUT, complete or not: the
# front of every search that ended. It needs one CPU for seconds.
set -euo pipefail

uso() {
    echo "usage: sbatch tarvelio-merge.sbatch [--setup CMDS] [--array-job ID] [--front FRONT] CLI PARTS N SEARCHES OUT" >&2
    exit 2
}
preparacion=
matriz='*'
frente=
while [ $# -ge 2 ]; do
    case $1 in
    --setup) preparacion=$2 ;;
    --array-job) matriz=$2 ;;
    --front) frente=$2 ;;
    *) break ;;
    esac
    shift 2
done
[ $# -eq 5 ] || uso
cli=$1
partes=$2
n=$3
busquedas=$4
salida=$5
[[ $n =~ ^[1-9][0-9]*$ && $busquedas =~ ^[0-9]+$ ]] || uso
case $salida in
*.csv) formato=csv ;;
*.jsonl) formato=jsonl ;;
*) uso ;;
esac
case $frente in
'' | *.csv | *.jsonl) ;;
*) uso ;;
esac
fallos="${salida%.*}-failures.txt"
if [ -e "$salida" ] && [ ! -e "$fallos" ]; then
    echo "$salida already exists, complete: not overwritten" >&2
    exit 1
fi
set +u
eval "$preparacion" || { echo "--setup failed (exit status $?): $preparacion" >&2; exit 1; }
set -u

# Beside OUT, so that the table appears there whole, by a rename.
temporal=$(mktemp -d "$(dirname "$salida")/.tarvelio-merge.XXXXXX")
trap 'rm -rf "$temporal"' EXIT
lista=()
entradas=()
frentes=()
filas=0
for ((k = 1; k <= n; k++)); do
    parte="$partes/part-$k.$formato"
    share=$((k <= busquedas ? (busquedas - k) / n + 1 : 0))
    registro="slurm-${matriz}_$((k - 1)).out"
    tiene=0
    if [ -s "$parte" ]; then
        # A task stopped while writing leaves its last row unfinished: the
        # rows before it are whole.
        if [ -n "$(tail -c 1 "$parte")" ]; then
            sed '$d' "$parte" >"$temporal/part-$k.$formato"
            parte="$temporal/part-$k.$formato"
            lista+=("part-$k.$formato: an unfinished last row left out")
        fi
        tiene=$(wc -l <"$parte")
        [ $formato = jsonl ] || tiene=$((tiene > 0 ? tiene - 1 : 0))
        [ "$tiene" -eq 0 ] || entradas+=("$parte")
    fi
    # A task writes its front before each row: a part with rows has one.
    if [ -n "$frente" ] && [ "$tiene" -gt 0 ]; then
        if [ -s "$partes/front-$k.$formato" ]; then
            frentes+=("$partes/front-$k.$formato")
        else
            lista+=("front-$k.$formato: missing, beside the $tiene searches of part-$k.$formato")
        fi
    fi
    parada=
    if [ -f "$partes/part-$k.err" ]; then
        while IFS= read -r linea; do
            lista+=("${linea#error: }")
        done < <(grep '^error: ' "$partes/part-$k.err" || true)
        # A time limit, or a cancel, as tarvelio-cli saw it.
        parada=$(grep -o '^stopped by signal [0-9]*' "$partes/part-$k.err" | tail -n 1 || true)
    fi
    if [ "$tiene" -ne "$share" ]; then
        lista+=("part-$k.$formato: $tiene of its $share searches${parada:+, $parada} (task $k of $n, log $partes/$registro)")
    fi
    filas=$((filas + tiene))
done

# Every search once; two parts that disagree make no table.
if [ ${#entradas[@]} -gt 0 ]; then
    con_frente=()
    [ -z "$frente" ] || con_frente=(--front "$temporal/front.${frente##*.}")
    if ! "$cli" merge --format "$formato" --out "$temporal/merged" "${con_frente[@]}" "${entradas[@]}" "${frentes[@]}" \
        2>"$temporal/merge.err"; then
        cat "$temporal/merge.err" >&2
        echo "the parts do not merge: $(tr '\n' ' ' <"$temporal/merge.err")" >"$temporal/failures"
        mv -f "$temporal/failures" "$fallos"
        echo "incomplete: the parts do not merge, no new table; what failed, also in $fallos:"
        cat "$fallos"
        exit 1
    fi
    filas=$(wc -l <"$temporal/merged")
    [ $formato = jsonl ] || filas=$((filas - 1))
fi
# The front first, as tarvelio-cli merge writes it: a table that is there
# has its front beside it.
pon_frente() {
    [ -z "$frente" ] || mv -f "$temporal/front.${frente##*.}" "$frente"
}
if [ ${#lista[@]} -eq 0 ] && [ "$filas" -eq "$busquedas" ]; then
    pon_frente
    mv -f "$temporal/merged" "$salida"
    rm -f "$fallos"
    echo "complete: $filas searches in $salida${frente:+, their front in $frente}"
    exit 0
fi
[ "$filas" -eq "$busquedas" ] || lista+=("$((busquedas - filas)) of the $busquedas searches are missing")
# The same file fails in every task that has seeds of it: said once.
printf '%s\n' "${lista[@]}" | awk '!visto[$0]++' >"$temporal/failures"
mv -f "$temporal/failures" "$fallos"
if [ ${#entradas[@]} -gt 0 ]; then
    pon_frente
    mv -f "$temporal/merged" "$salida"
    echo "incomplete: $filas of $busquedas searches in $salida${frente:+, their front in $frente}; what failed, also in $fallos:"
else
    rm -f "$salida"
    [ -z "$frente" ] || rm -f "$frente"
    echo "incomplete: no search ended, no table; what failed, also in $fallos:"
fi
cat "$fallos"
exit 1
