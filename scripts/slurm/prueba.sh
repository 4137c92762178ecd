#!/usr/bin/env bash
# The array job for real, on a one-node Slurm cluster started on this
# machine: installs Debian's slurm-wlm and munge if they are missing, starts
# the cluster, submits 2 files × 8 seeds over 4 tasks with lanza.sh, requeues
# task 1 in the middle of its share, waits for the merge, and checks the
# merged table against the same searches run here by tarvelio-cli, row for
# row, and each task's part against its share. Then submissions that must
# be refused before they reach the queue, and an array in which one file
# fails on the node: the table of the others' searches, the failure listed
# beside it, and the merge and lanza.sh --wait ending with a failure.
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
lanza "${busqueda[@]}" --tasks $tareas --out "$temporal/cluster.csv" --parts "$temporal/cluster-partes" \
    --front "$temporal/cluster-frente.csv" "${archivos[@]}"
echo "array $matriz and merge $union submitted"

# Task 1 is requeued, as a node failure or a preemption would, once it has
# written a row and before it ends: it must go on from its part, not repeat
# it nor start it over. A requeued job waits two minutes unless released:
# slurmd revokes the first run's credential as of the second the kill was
# sent, and refuses ("Job N already killed, do not launch batch job") any
# credential made in that second or before, failing the task. So it is
# released only once the first run is gone and that second is over.
filas() {
    local lineas
    lineas=$(wc -l 2>/dev/null <"$1") || lineas=1
    echo $((lineas - 1))
}
# campo_de CLAVE TEXTO: the value of CLAVE=value in a line of scontrol -o.
campo_de() {
    grep -o "\<$1=[^ ]*" <<<"$2" | head -n 1 | cut -d= -f2-
}
# primera_ida_terminada ID SEGUNDO: the requeued task ID is pending again (no
# longer COMPLETING), no step of it is left on the node, the node has its CPU
# back (only the other tasks, one CPU each, may hold any), and the clock has
# passed SEGUNDO.
primera_ida_terminada() {
    local tarea nodo
    tarea=$(scontrol -o show job "$1" 2>/dev/null) || return 1
    [ "$(campo_de JobState "$tarea")" = PENDING ] || return 1
    [ -z "$(scontrol listpids "$(campo_de JobId "$tarea")" localhost 2>/dev/null | tail -n +2)" ] || return 1
    nodo=$(scontrol -o show node localhost 2>/dev/null) || return 1
    [ "$(campo_de CPUAlloc "$nodo")" -lt $tareas ] 2>/dev/null || return 1
    [ "$(date +%s)" -gt "$2" ]
}
parte1="$temporal/cluster-partes/part-1.csv"
limite=$((SECONDS + 60))
until [ "$(filas "$parte1")" -ge 1 ]; do
    [ $SECONDS -lt $limite ] || falla "task 1 wrote no row within 60 s"
    sleep 0.1
done
scontrol requeue "${matriz}_0" || falla "scontrol requeue ${matriz}_0"
# The kill, and its time, are made before scontrol returns.
segundo_requeue=$(date +%s)
limite=$((SECONDS + 30))
until primera_ida_terminada "${matriz}_0" "$segundo_requeue"; do
    [ $SECONDS -lt $limite ] ||
        falla "task 1's first run not gone 30 s after its requeue: $(scontrol -o show job "${matriz}_0" 2>&1)"
    sleep 0.1
done
guardadas=$(filas "$parte1")
[ "$guardadas" -lt $((${#archivos[@]} * ${#semillas[@]} / tareas)) ] ||
    falla "task 1 had ended before its requeue: its searches are too short for this test"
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
[ ! -e "$temporal/cluster-failures.txt" ] || falla "a complete table with failures: $(cat "$temporal/cluster-failures.txt")"
grep -q '^complete: 16 searches' "$temporal"/cluster-partes/slurm-merge-*.out || falla "the merge's log does not say complete"
echo "the merged table equals the local run: $(($(wc -l <"$temporal/cluster.csv") - 1)) rows"
# The tasks' fronts, merged, are the local run's front, byte for byte: the
# same searches' equations, a requeued task's included once.
cmp -s "$temporal/local-frente.csv" "$temporal/cluster-frente.csv" ||
    falla "the merged front differs from the local run's: $(diff "$temporal/local-frente.csv" "$temporal/cluster-frente.csv")"
echo "the merged front equals the local run's: $(($(wc -l <"$temporal/cluster-frente.csv") - 1)) equations"

# Whatever would fail on the nodes is refused before anything is submitted.
antes=$(squeue -h -o %A | sort)
for malo in "--pop 1 --cycles 100" "--cycles 0" "--seeds 1-2"; do
    # shellcheck disable=SC2086
    if ids=$("$aqui/lanza.sh" --cli "$cli" $malo --out "$temporal/rechazada.csv" "${archivos[0]}" 2>&1); then
        falla "lanza.sh $malo was submitted: $ids"
    fi
done
[ ! -e "$temporal/rechazada-parts" ] || falla "a refused submission made its parts"
[ "$(squeue -h -o %A | sort)" = "$antes" ] || falla "a refused submission queued jobs: $(squeue 2>&1)"

# A file that loads here and not on the node (its --setup breaks it there)
# costs only its own searches: the merge still runs, writes the table of the
# rest and lists the failure beside it, and both the merge and lanza.sh
# --wait end with a failure.
roto="$temporal/roto.trio"
cp "${archivos[0]}" "$roto"
breve=(--pop 200 --seeds 1-3 --cycles 20000 --decimal .)
estado=0
salida=$("$aqui/lanza.sh" --cli "$cli" "${breve[@]}" --tasks 2 --wait --out "$temporal/fallida.csv" \
    --front "$temporal/fallida-frente.csv" \
    --setup "[ -z \"\${SLURM_JOB_ID:-}\" ] || { echo '1;x;2' >$roto.\$SLURM_JOB_ID && mv $roto.\$SLURM_JOB_ID $roto; }" \
    "${archivos[1]}" "$roto" "${archivos[0]}") ||
    estado=$?
[ $estado -eq 1 ] || falla "lanza.sh --wait with a file that fails on the node: exit status $estado; $salida"
union=$(awk '$1 == "merge" {print $2}' <<<"$salida")
mensaje=$("$cli" --check --cycles 1 "$roto" 2>&1 >/dev/null | sed 's/^error: //') || true
[ -n "$mensaje" ] || falla "the broken file loads here"
grep -qxF -- "$mensaje" "$temporal/fallida-failures.txt" ||
    falla "the failures do not list the broken file's message '$mensaje': $(cat "$temporal/fallida-failures.txt" 2>&1)"
grep -qxF -- "$mensaje" <<<"$salida" || falla "lanza.sh --wait did not list the failure: $salida"
grep -q '^incomplete: 6 of 9 searches' "$temporal"/fallida-parts/slurm-merge-*.out ||
    falla "the merge's log does not say that the table is incomplete"
[[ $(scontrol -o show job "$union" 2>/dev/null) == *ExitCode=1:0* ]] ||
    falla "the merge of an incomplete table did not fail: $(estado_de "$union")"
timeout 120 "$cli" "${breve[@]}" --jobs 2 --out "$temporal/local-breve.csv" --front "$temporal/local-breve-frente.csv" \
    "${archivos[1]}" "${archivos[0]}" >/dev/null ||
    falla "the local run failed"
{
    head -n 1 "$temporal/local-breve.csv"
    tail -n +2 "$temporal/local-breve.csv" | LC_ALL=C sort -t, -k1,1 -k3,3n
} >"$temporal/local-breve-ordenada.csv"
if ! cmp -s "$temporal/local-breve-ordenada.csv" "$temporal/fallida.csv"; then
    diff "$temporal/local-breve-ordenada.csv" "$temporal/fallida.csv" >&2 || true
    falla "the incomplete table is not the other files' searches run here"
fi
# The incomplete table carries the front of the searches that ran.
cmp -s "$temporal/local-breve-frente.csv" "$temporal/fallida-frente.csv" ||
    falla "the incomplete table's front is not the other files' front run here: $(diff "$temporal/local-breve-frente.csv" "$temporal/fallida-frente.csv" 2>&1)"
echo "a file that fails on the node: merge $(estado_de "$union"); $(($(wc -l <"$temporal/fallida.csv") - 1)) rows; failures listed"
