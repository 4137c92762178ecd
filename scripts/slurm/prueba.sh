#!/usr/bin/env bash
# The array job for real, on a one-node Slurm cluster started on this
# machine: installs Debian's slurm-wlm and munge if they are missing, starts
# the cluster, submits 2 files × 8 seeds over 4 tasks with lanza.sh, requeues
# task 1 in the middle of its share, waits for the merge, and checks the
# merged table against the same searches run here by tarvelio-cli, row for
# row, and each task's part against its share. Then an array whose tasks
# fail: its merge must be cancelled, and no table written.
# Exit codes are never taken as proof: Slurm reports some failed jobs as
# completed, so the files are read. Each stage's seconds are printed at the end.
# Needs root (or sudo without a password); without either it reports SKIP and
# exits 77. CTest runs it as slurm_cluster_local.
#   scripts/slurm/prueba.sh BUILD_DIR
set -euo pipefail
SALTA=77

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        exec sudo -n "$0" "$@"
    fi
    echo "SKIP: the Slurm test needs root, or sudo without a password, to install and run the daemons"
    exit $SALTA
fi
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../.." && pwd)
cli=$(realpath -m -- "$1/tarvelio-cli")
[ -x "$cli" ] || { echo "FAIL: no tarvelio-cli in $1" >&2; exit 1; }

inicio_prueba=$(date +%s.%N)
cifras=()
# cifra NOMBRE DESDE: records the seconds since DESDE (a date +%s.%N).
cifra() {
    cifras+=("$(awk -v n="$1" -v a="$2" -v b="$(date +%s.%N)" 'BEGIN {printf "%-8s %6.1f s", n, b - a}')")
}
falla() {
    echo "FAIL: $*" >&2
    exit 1
}

desde=$(date +%s.%N)
source "$raiz/scripts/paquetes.sh"
instala_paquetes slurm-wlm munge
cifra install "$desde"

temporal=$(mktemp -d /tmp/tarvelio-slurm.XXXXXX)
# munged wants every folder above its socket open to all.
chmod 755 "$temporal"
cluster="$temporal/cluster"
arrancado=0
fin() {
    local estado=$?
    if [ $arrancado -eq 1 ]; then
        local desde
        desde=$(date +%s.%N)
        "$aqui/cluster-local.sh" stop "$cluster" || estado=1
        cifra stop "$desde"
    fi
    if [ $estado -eq 0 ]; then
        rm -rf "$temporal"
        cifra whole "$inicio_prueba"
        printf '%s\n' "${cifras[@]}"
    else
        local registro
        for registro in "$temporal"/*/slurm-*.out "$cluster"/log/*.err; do
            [ -s "$registro" ] || continue
            echo "--- $registro (last lines)" >&2
            tail -n 10 "$registro" >&2
        done
        echo "kept for a look: $temporal" >&2
    fi
    exit $estado
}
trap fin EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

desde=$(date +%s.%N)
arrancado=1
variables=$("$aqui/cluster-local.sh" start "$cluster") || falla "the local cluster did not start"
eval "$variables"
[ "$SLURM_CONF" = "$cluster/slurm.conf" ] || falla "the cluster's start printed no SLURM_CONF"
cifra start "$desde"

# espera SEGUNDOS DESDE ID NOMBRE [ID NOMBRE]...: polls squeue until none of
# the jobs is listed; records under each NOMBRE (if not empty) how long after
# the job before it, or after DESDE (a date +%s.%N), it left the queue.
espera() {
    local limite=$((SECONDS + $1)) desde=$2 id cola
    shift 2
    local -A nombres=()
    while [ $# -ge 2 ]; do
        nombres[$1]=$2
        shift 2
    done
    while [ ${#nombres[@]} -gt 0 ]; do
        [ $SECONDS -lt $limite ] || falla "jobs ${!nombres[*]} still queued: $(squeue 2>&1)"
        cola=$(squeue -h -o %F 2>&1) || falla "squeue: $cola"
        for id in "${!nombres[@]}"; do
            grep -qx -- "$id" <<<"$cola" && continue
            if [ -n "${nombres[$id]}" ]; then
                cifra "${nombres[$id]}" "$desde"
                desde=$(date +%s.%N)
            fi
            unset "nombres[$id]"
        done
        sleep 0.2
    done
}

# lanza ARGUMENTS...: submits through lanza.sh, leaves the two ids in
# matriz and union.
lanza() {
    local ids
    ids=$("$aqui/lanza.sh" --cli "$cli" "$@") || falla "lanza.sh $*"
    matriz=$(awk '$1 == "array" {print $2}' <<<"$ids")
    union=$(awk '$1 == "merge" {print $2}' <<<"$ids")
    [[ $matriz =~ ^[0-9]+$ && $union =~ ^[0-9]+$ ]] || falla "lanza.sh printed no job ids: $ids"
}

estado_de() {
    scontrol -o show job "$1" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | sort | uniq -c |
        awk '{sub("JobState=", "", $2); printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2}'
}

cd "$raiz"
archivos=(examples/lineal.trio examples/seno.trio)
semillas=(1 2 3 4 5 6 7 8)
tareas=4
busqueda=(--pop 200 --seeds 1-8 --cycles 500000 --decimal .)
cabecera=file,population,seed,cycles,error,r2,rmse,equation,expression,refined_error,refined_r2,refined_equation,refined_expression,simplified,latex

desde=$(date +%s.%N)
lanza "${busqueda[@]}" --tasks $tareas --out "$temporal/cluster.csv" --front "$temporal/cluster-frente.csv" \
    "${archivos[@]}"
echo "array $matriz and merge $union submitted"

# Task 1 is requeued, as a node failure or a preemption would, once it has
# written a row and before it ends: it must go on from its part, not repeat
# it nor start it over. A requeued job waits two minutes unless released.
filas() {
    local lineas
    lineas=$(wc -l 2>/dev/null <"$1") || lineas=1
    echo $((lineas - 1))
}
parte1="$temporal/cluster-partes/part-1.csv"
limite=$((SECONDS + 60))
until [ "$(filas "$parte1")" -ge 1 ]; do
    [ $SECONDS -lt $limite ] || falla "task 1 wrote no row within 60 s"
    sleep 0.1
done
scontrol requeue "${matriz}_0" || falla "scontrol requeue ${matriz}_0"
limite=$((SECONDS + 30))
until [ "$(squeue -h -j "${matriz}_0" -o %T 2>/dev/null)" = PENDING ]; do
    [ $SECONDS -lt $limite ] || falla "task 1 not back in the queue 30 s after its requeue"
    sleep 0.1
done
guardadas=$(filas "$parte1")
[ "$guardadas" -lt $((${#archivos[@]} * ${#semillas[@]} / tareas)) ] ||
    falla "task 1 had ended before its requeue: its searches are too short for this test"
# Not within the second of the requeue: slurmd refuses a launch whose
# credential is no newer than the revocation of the one before it, in whole
# seconds ("Job credential revoked"), and the task fails.
sleep 1.1
scontrol update JobId="${matriz}_0" StartTime=now || falla "task 1 could not be released"
echo "task 1 requeued with $guardadas rows in its part"

espera 120 "$desde" "$matriz" array "$union" merge
echo "array: $(estado_de "$matriz"); merge: $(estado_de "$union")"

desde=$(date +%s.%N)
timeout 120 "$cli" "${busqueda[@]}" --jobs 2 --out "$temporal/local.csv" --front "$temporal/local-frente.csv" \
    "${archivos[@]}" >/dev/null ||
    falla "the local run failed"
cifra local "$desde"

# The rows' keys, "file,seed", in the order of the table.
claves() {
    awk -F, 'NR > 1 {print $1 "," $3}' "$1"
}

[ -f "$temporal/cluster.csv" ] || falla "the merge wrote no table"
[ "$(head -n 1 "$temporal/cluster.csv")" = "$cabecera" ] || falla "the merged table's header: $(head -n 1 "$temporal/cluster.csv")"
esperadas=()
for archivo in "${archivos[@]}"; do
    for semilla in "${semillas[@]}"; do
        esperadas+=("$archivo,$semilla")
    done
done
[ "$(claves "$temporal/cluster.csv")" = "$(printf '%s\n' "${esperadas[@]}")" ] ||
    falla "the merged table's rows are not one per file and seed, in order: $(claves "$temporal/cluster.csv" | tr '\n' ' ')"
# Task K's share is every pair whose place in files × seeds, counted from 0,
# leaves K-1 when divided by the number of tasks.
for ((k = 1; k <= tareas; k++)); do
    parte="$temporal/cluster-partes/part-$k.csv"
    [ -f "$parte" ] || falla "no part $k"
    parcial=()
    for i in "${!esperadas[@]}"; do
        [ $((i % tareas)) -eq $((k - 1)) ] && parcial+=("${esperadas[$i]}")
    done
    [ "$(claves "$parte" | sort)" = "$(printf '%s\n' "${parcial[@]}" | sort)" ] ||
        falla "part $k holds $(claves "$parte" | tr '\n' ' ')instead of its share ${parcial[*]}"
done
# Each row as a search would leave it: the population and cycles asked for, a
# finite error, an R² no greater than 1, an equation.
awk -F, 'NR > 1 && !($2 == 200 && $4 == 500000 && $5 ~ /^[0-9.e+-]+$/ && $5 + 0 >= 0 &&
    $6 ~ /^-?[0-9.e+-]+$/ && $6 + 0 <= 1 && $8 != "" && $9 != "") {print "row " NR - 1 ": " $0; malas = 1}
    END {exit malas}' "$temporal/cluster.csv" || falla "rows that no search gives"
# A local run writes its rows as the searches end: in the merge's order, by
# file and seed, they must be the same rows, byte for byte.
{
    head -n 1 "$temporal/local.csv"
    tail -n +2 "$temporal/local.csv" | LC_ALL=C sort -t, -k1,1 -k3,3n
} >"$temporal/local-ordenada.csv"
if ! cmp -s "$temporal/local-ordenada.csv" "$temporal/cluster.csv"; then
    diff "$temporal/local-ordenada.csv" "$temporal/cluster.csv" >&2 || true
    falla "the cluster's table differs from the same searches run here"
fi
[ "$(grep -c '^task 1 of ' "$temporal"/cluster-partes/slurm-"${matriz}"_0.out)" -eq 2 ] ||
    falla "task 1's log does not show two runs"
echo "the merged table equals the local run: $(($(wc -l <"$temporal/cluster.csv") - 1)) rows"
# The tasks' fronts, merged, are the local run's front, byte for byte: the
# same searches' equations, a requeued task's included once.
cmp -s "$temporal/local-frente.csv" "$temporal/cluster-frente.csv" ||
    falla "the merged front differs from the local run's: $(diff "$temporal/local-frente.csv" "$temporal/cluster-frente.csv")"
echo "the merged front equals the local run's: $(($(wc -l <"$temporal/cluster-frente.csv") - 1)) equations"

# Tasks that fail (a population out of range) leave no table: the merge is
# cancelled, not left waiting, and the poll ends.
lanza --pop 1 --seeds 1-2 --cycles 100 --tasks 2 --out "$temporal/fallida.csv" "${archivos[0]}"
espera 60 "$(date +%s.%N)" "$matriz" "" "$union" ""
[ ! -e "$temporal/fallida.csv" ] || falla "an array whose tasks failed was merged"
estado=$(estado_de "$union")
[[ $estado == *CANCELLED* ]] || falla "the merge after failed tasks is $estado, not cancelled"
echo "failing tasks: array $(estado_de "$matriz"); merge $estado; no table"
