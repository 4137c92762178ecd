#!/usr/bin/env bash
# Submits tarvelio-cli searches to Slurm: a job array whose tasks share out
# the (file, seed) pairs (tarvelio-array.sbatch), and a job that merges their
# parts once every task has succeeded (tarvelio-merge.sbatch). Prints the two
# job ids, "array ID" and "merge ID", and returns at once; follow them with
# squeue, then read OUT.
#
#   scripts/slurm/lanza.sh [OPTIONS] FILE...
#     --cli PATH        tarvelio-cli on the nodes (default: the one on PATH,
#                       else build/tarvelio-cli of this checkout)
#     --out FILE        the merged results, .csv or .jsonl (default resultados.csv);
#                       must not exist
#     --front FILE      also each file's hall of fame, merged from the tasks'
#                       fronts (tarvelio-cli --front), .csv or .jsonl; must not exist
#     --parts DIR       each task's part and log (default: OUT without its
#                       extension, plus -partes); must be empty unless --resume
#     --tasks N         array tasks (default: one per pair, at most 1000)
#     --cpus N          CPUs per task (default 1)
#     --threads N       threads per search (default 1); a task runs
#                       cpus / threads searches at once
#     --pop N  --seeds LIST  --cycles C  --seconds T  --decimal ,|.
#                       passed to tarvelio-cli as they are
#     --partition P  --time T
#                       for both jobs; --time is each task's limit
#     --sbatch OPT      any other option for both sbatch calls, once per
#                       option, e.g. --sbatch --account=proyecto
#     --resume          go on with the rows already in the parts, after a
#                       run that failed or ran out of time (same options)
#
# On a real cluster, from the folder that holds the data, on a file system
# that the nodes share:
#   scripts/slurm/lanza.sh --cli "$HOME/tarvelio/build/tarvelio-cli" \
#       --partition normal --time 02:00:00 --cpus 4 \
#       --pop 2000 --seeds 1-64 --cycles 20000000 --out resultados.csv datos/*.trio
# Ask for a time limit that the task's share fits in (pairs / tasks × the
# time of one search / (cpus / threads)); a task that runs out of time keeps
# its finished rows, its merge is cancelled, and the same command with
# --resume goes on. The paths of the files are kept as given: to compare with
# a local run, give it the same paths from the same folder. Site settings
# (account, QOS) go with --sbatch or SBATCH_* variables in the environment.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)

uso() {
    sed -n '/^#   scripts\/slurm\/lanza.sh \[/,/^#$/p' "$0" | sed 's/^#//' >&2
    exit 2
}
falla() {
    echo "lanza.sh: $*" >&2
    exit 2
}
entero() {
    [[ $2 =~ ^[1-9][0-9]{0,8}$ ]] || falla "$1 takes a whole number from 1: '$2'"
}

cli=
salida=resultados.csv
frente=
partes=
tareas=
cpus=1
hilos=1
reanuda=0
opciones_cli=()
opciones_sbatch=()
semillas=1
archivos=()
while [ $# -gt 0 ]; do
    case $1 in
    --cli | --out | --front | --parts | --tasks | --cpus | --threads | --pop | --seeds | --cycles | --seconds | \
        --decimal | --partition | --time | --sbatch)
        [ $# -ge 2 ] || falla "$1 needs a value"
        case $1 in
        --cli) cli=$2 ;;
        --out) salida=$2 ;;
        --front) frente=$2 ;;
        --parts) partes=$2 ;;
        --tasks) entero "$1" "$2"; tareas=$2 ;;
        --cpus) entero "$1" "$2"; cpus=$2 ;;
        --threads) entero "$1" "$2"; hilos=$2 ;;
        --seeds) semillas=$2; opciones_cli+=("$1" "$2") ;;
        --pop | --cycles | --seconds | --decimal) opciones_cli+=("$1" "$2") ;;
        --partition | --time) opciones_sbatch+=("$1=$2") ;;
        --sbatch) opciones_sbatch+=("$2") ;;
        esac
        shift 2
        ;;
    --resume) reanuda=1; shift ;;
    -h | --help) uso ;;
    --) shift; archivos+=("$@"); break ;;
    -*) falla "unknown option $1" ;;
    *) archivos+=("$1"); shift ;;
    esac
done
[ ${#archivos[@]} -gt 0 ] || uso
for archivo in "${archivos[@]}"; do
    if [ ! -f "$archivo" ] || [ ! -r "$archivo" ]; then
        falla "not a readable file: $archivo"
    fi
done

# How many pairs there are, for the default number of tasks; tarvelio-cli
# checks the list itself.
[[ $semillas =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] || falla "seeds must be a list like 1-8,100: '$semillas'"
n_semillas=0
IFS=, read -ra trozos <<<"$semillas"
for trozo in "${trozos[@]}"; do
    desde=$((10#${trozo%-*}))
    hasta=$((10#${trozo#*-}))
    [ "$hasta" -ge "$desde" ] || falla "seeds: $trozo runs backwards"
    n_semillas=$((n_semillas + hasta - desde + 1))
done
pares=$((${#archivos[@]} * n_semillas))
[ -n "$tareas" ] || tareas=$((pares < 1000 ? pares : 1000))
[ "$tareas" -le "$pares" ] || falla "$tareas tasks for $pares (file, seed) pairs: some would have nothing to do"
[ $((cpus % hilos)) -eq 0 ] || falla "--cpus $cpus is not a multiple of --threads $hilos"

if [ -z "$cli" ]; then
    cli=$(command -v tarvelio-cli || true)
    [ -n "$cli" ] || cli="$aqui/../../build/tarvelio-cli"
fi
cli=$(realpath -m -- "$cli")
[ -x "$cli" ] || falla "tarvelio-cli not found or not executable: $cli"

case $salida in
*.csv | *.jsonl) ;;
*) falla "--out must end in .csv or .jsonl: $salida" ;;
esac
salida=$(realpath -m -- "$salida")
[ ! -e "$salida" ] || falla "$salida already exists"
if [ -n "$frente" ]; then
    case $frente in
    *.csv | *.jsonl) ;;
    *) falla "--front must end in .csv or .jsonl: $frente" ;;
    esac
    frente=$(realpath -m -- "$frente")
    [ ! -e "$frente" ] || falla "$frente already exists"
    [ "$frente" != "$salida" ] || falla "--front and --out must be different files"
fi
[ -n "$partes" ] || partes="${salida%.*}-partes"
partes=$(realpath -m -- "$partes")
if [ $reanuda -eq 0 ] && [ -d "$partes" ] && [ -n "$(ls -A "$partes")" ]; then
    falla "$partes is not empty: give --resume to go on with its parts, or another --parts"
fi
mkdir -p "$partes"

# Slurm prints "ID" or "ID;CLUSTER".
id_de() {
    local linea
    linea=$(sbatch --parsable "$@") || return 1
    echo "${linea%%;*}"
}

# Each task writes its own front beside its part where one is wanted.
exporta=ALL
[ -z "$frente" ] || exporta=ALL,TARVELIO_FRENTES=1
matriz=$(id_de --array="0-$((tareas - 1))" --cpus-per-task="$cpus" --chdir="$PWD" --export="$exporta" \
    --output="$partes/slurm-%A_%a.out" "${opciones_sbatch[@]}" \
    "$aqui/tarvelio-array.sbatch" "$cli" "$partes" \
    "${opciones_cli[@]}" --jobs $((cpus / hilos)) --threads "$hilos" -- "${archivos[@]}") ||
    { echo "lanza.sh: the array was not submitted" >&2; exit 1; }
# kill-on-invalid-dep: a merge whose array failed is cancelled, never left
# waiting, whatever the cluster's own setting.
if ! union=$(id_de --dependency="afterok:$matriz" --kill-on-invalid-dep=yes --chdir="$PWD" \
    --output="$partes/slurm-merge-%j.out" "${opciones_sbatch[@]}" \
    "$aqui/tarvelio-merge.sbatch" "$cli" "$partes" "$tareas" "$salida" ${frente:+"$frente"}); then
    scancel "$matriz" || true
    echo "lanza.sh: the merge was not submitted; array $matriz cancelled" >&2
    exit 1
fi
echo "array $matriz"
echo "merge $union"
