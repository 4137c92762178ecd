#!/usr/bin/env bash
# Submits tarvelio-cli searches to Slurm: a job array whose tasks share out
# the (file, seed) pairs (tarvelio-array.sbatch), and a job that merges their
# parts once every task has ended (tarvelio-merge.sbatch). Checks everything
# here first, with tarvelio-cli --check: bad options, a missing budget or a
# data file that does not load submit nothing. Prints the two job ids,
# "array ID" and "merge ID", and returns at once (or, with --wait, once the
# merge has run); follow them with squeue, then read OUT.
#
#   scripts/slurm/lanza.sh [OPTIONS] FILE...
#     --cli PATH        tarvelio-cli, on a path that the nodes see too
#                       (default: the one on PATH, else build/tarvelio-cli of
#                       this checkout); it also runs the checks here
#     --out FILE        the merged table, .csv or .jsonl (default results.csv);
#                       must not exist, unless --resume finds it incomplete
#     --parts DIR       each task's part (part-K.csv or part-K.jsonl, as OUT)
#                       and log (default: OUT without its extension, plus
#                       -parts: results-parts); must be empty unless --resume
#     --front FILE      also each file's hall of fame, .csv or .jsonl, merged
#                       from the tasks' fronts (tarvelio-cli --front, beside
#                       their parts as front-K.csv or front-K.jsonl); must not
#                       exist, unless --resume finds the table incomplete
#     --cpus N          CPUs per task (default 1)
#     --threads N       threads per search (default 1); a task runs
#                       cpus / threads searches at once
#     --rounds R        searches per task: R times the searches it runs at
#                       once (default 4), so that its CPUs stay busy
#     --tasks N         array tasks, instead of those that --rounds gives
#     --throttle N      at most N tasks running at once (--array=...%N)
#     --pop N  --seeds LIST  --cycles C  --seconds T  --decimal ,|.  --no-refine
#                       passed to tarvelio-cli as they are
#     --partition P     for both jobs
#     --time T          each task's time limit (see below)
#     --merge-time T    the merge's time limit (default 10 minutes)
#     --setup CMDS      shell commands run before tarvelio-cli, on the nodes
#                       for both jobs and here for the check, such as
#                       --setup 'module load qt6 sleef'
#     --sbatch OPT      any other option for both sbatch calls, once per
#                       option, e.g. --sbatch --account=proyecto
#     --resume          go on with the rows already in the parts, after a
#                       run that failed or ran out of time (same options)
#     --wait            wait for the merge; exit 0 if the table is complete,
#                       1 if not (with the failures listed)
#     -h, --help        this text
#
# A data file that fails on the nodes, or a task that runs out of time,
# costs only its own searches: the merge still runs and writes the table of
# every search that ended, lists the failures (file and message, or the
# part that lacks searches) beside it in OUT without its extension plus
# -failures.txt, and ends with exit status 1 and "incomplete" in its log
# (PARTS/slurm-merge-ID.out). The same command with --resume runs what is
# missing and merges again, replacing the incomplete table.
#
# On a real cluster, from the folder that holds the data, on a file system
# that the nodes share:
#   scripts/slurm/lanza.sh --cli "$HOME/tarvelio/build/tarvelio-cli" \
#       --partition normal --time 01:00:00 --cpus 4 \
#       --pop 2000 --seeds 1-64 --cycles 20000000 --out results.csv datos/*.trio
# Each task of 4 CPUs runs 4 searches at once, 16 in all (--rounds 4). The
# nodes need what tarvelio-cli is linked with (ldd build/tarvelio-cli):
# Qt 6 Core (6.4 or later), SLEEF 3 and the C++ runtime of GCC 11 or later
# (GLIBCXX_3.4.29, glibc 2.34); on Debian 12 the packages libqt6core6,
# libsleef3 and libstdc++6. Where they come as modules, load them with
# --setup (on some sites, start it with 'source /etc/profile.d/modules.sh;'
# as batch jobs do not read the login scripts).
# Sizing --time, from a short run here: a few seeds of each kind of file,
# with the same population and cycles and one thread per search, as the
# tasks run them,
#   build/tarvelio-cli --pop 2000 --seeds 1-3 --cycles 20000000 --threads 1 datos/a.trio
# gives each file's seconds per search in its summary. A task runs --rounds
# of them one after another: give it rounds × the longest, × how much
# slower a node is than this machine, plus a margin for slower seeds. A task
# that runs out of time keeps its finished rows; --resume goes on.
# The paths of the files are kept as given: to compare with a local run,
# give it the same paths from the same folder. Site settings (account, QOS)
# go with --sbatch or SBATCH_* variables in the environment.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)

ayuda() {
    sed -n '2,/^set -euo pipefail$/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
}
uso() {
    echo "usage: scripts/slurm/lanza.sh [OPTIONS] FILE...; --help says more" >&2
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
salida=results.csv
frente=
partes=
tareas=
rondas=4
limite_a_la_vez=
cpus=1
hilos=1
reanuda=0
espera=0
preparacion=
tiempo_fusion=10
opciones_cli=()
opciones_sbatch=()
opciones_matriz=()
archivos=()
while [ $# -gt 0 ]; do
    case $1 in
    --cli | --out | --front | --parts | --tasks | --rounds | --throttle | --cpus | --threads | --pop | --seeds | \
        --cycles | --seconds | --decimal | --partition | --time | --merge-time | --setup | --sbatch)
        [ $# -ge 2 ] || falla "$1 needs a value"
        case $1 in
        --cli) cli=$2 ;;
        --out) salida=$2 ;;
        --front) frente=$2 ;;
        --parts) partes=$2 ;;
        --tasks) entero "$1" "$2"; tareas=$2 ;;
        --rounds) entero "$1" "$2"; rondas=$2 ;;
        --throttle) entero "$1" "$2"; limite_a_la_vez=$2 ;;
        --cpus) entero "$1" "$2"; cpus=$2 ;;
        --threads) entero "$1" "$2"; hilos=$2 ;;
        --pop | --seeds | --cycles | --seconds | --decimal) opciones_cli+=("$1" "$2") ;;
        --partition) opciones_sbatch+=("$1=$2") ;;
        --time) opciones_matriz+=("$1=$2") ;;
        --merge-time) tiempo_fusion=$2 ;;
        --setup) preparacion=$2 ;;
        --sbatch) opciones_sbatch+=("$2") ;;
        esac
        shift 2
        ;;
    --no-refine) opciones_cli+=("$1"); shift ;;
    --resume) reanuda=1; shift ;;
    --wait) espera=1; shift ;;
    -h | --help) ayuda; exit 0 ;;
    --) shift; archivos+=("$@"); break ;;
    -*) falla "unknown option $1" ;;
    *) archivos+=("$1"); shift ;;
    esac
done
[ ${#archivos[@]} -gt 0 ] || uso
for archivo in "${archivos[@]}"; do
    # The parts hold one row per line.
    [[ $archivo != *$'\n'* ]] || falla "a file name with a line break: $(printf '%q' "$archivo")"
done
[ $((cpus % hilos)) -eq 0 ] || falla "--cpus $cpus is not a multiple of --threads $hilos"
a_la_vez=$((cpus / hilos))

if [ -z "$cli" ]; then
    cli=$(command -v tarvelio-cli || true)
    [ -n "$cli" ] || cli="$aqui/../../build/tarvelio-cli"
fi
cli=$(realpath -m -- "$cli")
[ -x "$cli" ] || falla "tarvelio-cli not found or not executable: $cli"

case $salida in
*.csv) formato=csv ;;
*.jsonl) formato=jsonl ;;
*) falla "--out must end in .csv or .jsonl: $salida" ;;
esac
salida=$(realpath -m -- "$salida")
fallos="${salida%.*}-failures.txt"
if [ -n "$frente" ]; then
    case $frente in
    *.csv | *.jsonl) ;;
    *) falla "--front must end in .csv or .jsonl: $frente" ;;
    esac
    frente=$(realpath -m -- "$frente")
    [ "$frente" != "$salida" ] || falla "--front and --out must be different files"
fi
[ -n "$partes" ] || partes="${salida%.*}-parts"
partes=$(realpath -m -- "$partes")

# What the tasks run, but for --part and --out: the check runs the same.
opciones_cli+=(--jobs "$cpus" --threads "$hilos")

# con_preparacion ORDER...: ORDER after the --setup commands, as the jobs
# run it (a module system's scripts often fail under set -u).
con_preparacion() (
    set +u
    eval "$preparacion" || { echo "lanza.sh: --setup failed here (exit status $?): $preparacion" >&2; exit 1; }
    exec "$@"
)

# tarvelio-cli's exit status: 2 for bad options, 1 for a file that fails.
plan=$(con_preparacion "$cli" --check --format "$formato" "${opciones_cli[@]}" -- "${archivos[@]}") || {
    estado=$?
    echo "lanza.sh: the checks failed (above): nothing submitted" >&2
    exit $((estado == 2 ? 2 : 1))
}
pares=$(sed -n -E '1s/^([0-9]+) searche?s? to run.*/\1/p' <<<"$plan")
[[ $pares =~ ^[0-9]+$ ]] || { echo "lanza.sh: tarvelio-cli --check said: $plan" >&2; exit 1; }
[ "$pares" -gt 0 ] || falla "no searches to run"

# Slurm numbers array tasks from 0 to MaxArraySize - 1.
configuracion=$(scontrol show config) || { echo "lanza.sh: scontrol show config failed" >&2; exit 1; }
max_matriz=$(awk '$1 == "MaxArraySize" {print $3}' <<<"$configuracion")
[[ $max_matriz =~ ^[0-9]+$ ]] || { echo "lanza.sh: no MaxArraySize in scontrol show config" >&2; exit 1; }
[ "$max_matriz" -gt 0 ] || falla "this cluster takes no job arrays (MaxArraySize = 0)"
if [ -z "$tareas" ]; then
    por_tarea=$((a_la_vez * rondas))
    tareas=$(((pares + por_tarea - 1) / por_tarea))
    [ "$tareas" -le "$max_matriz" ] || tareas=$max_matriz
fi
[ "$tareas" -le "$pares" ] || falla "$tareas tasks for $pares (file, seed) pairs: some would have nothing to do"
[ "$tareas" -le "$max_matriz" ] || falla "$tareas tasks: this cluster's arrays take at most $max_matriz (MaxArraySize)"

# The submission, as the parts were begun with: --resume must go on with the same.
pedido=$(printf '%q ' "$cli" "$formato" "$tareas" ${frente:+--front} "${opciones_cli[@]}" -- "${archivos[@]}")
if [ $reanuda -eq 0 ]; then
    [ ! -e "$salida" ] || falla "$salida already exists"
    [ -z "$frente" ] || [ ! -e "$frente" ] || falla "$frente already exists"
    if [ -d "$partes" ] && [ -n "$(ls -A "$partes")" ]; then
        falla "$partes is not empty: give --resume to go on with its parts, or another --parts"
    fi
else
    # An incomplete table is replaced by the next merge; a complete one stays.
    [ ! -e "$salida" ] || [ -e "$fallos" ] || falla "$salida already exists, complete"
    [ -z "$frente" ] || [ ! -e "$frente" ] || [ -e "$fallos" ] || falla "$frente already exists, complete"
    if [ -f "$partes/submission" ] && [ "$(cat "$partes/submission")" != "$pedido" ]; then
        falla "$partes was begun with other options or files: $(cat "$partes/submission")"
    fi
fi
mkdir -p "$partes"
echo "$pedido" >"$partes/submission"

cuenta() {
    if [ "$1" -eq 1 ]; then echo "$1 $2"; else echo "$1 $3"; fi
}
printf '%s\n' "$plan" | sed -n '1,2p' >&2
mas_largo=$(((pares + tareas - 1) / tareas))
echo "$(cuenta "$tareas" task tasks) of $(cuenta "$cpus" CPU CPUs): $a_la_vez at once in each," \
    "$(cuenta "$mas_largo" search searches) at most per task" >&2
if [ "$mas_largo" -lt "$a_la_vez" ]; then
    echo "note: no task has more than $(cuenta "$mas_largo" search searches) for its $a_la_vez at once:" \
        "--cpus $((mas_largo * hilos)) would leave no CPU idle" >&2
fi

# Slurm prints "ID" or "ID;CLUSTER".
id_de() {
    local linea
    linea=$(sbatch --parsable "$@") || return 1
    echo "${linea%%;*}"
}

indices="0-$((tareas - 1))${limite_a_la_vez:+%$limite_a_la_vez}"
# With --front, each task writes its own front beside its part.
matriz=$(id_de --array="$indices" --cpus-per-task="$cpus" --chdir="$PWD" \
    --output="$partes/slurm-%A_%a.out" "${opciones_sbatch[@]}" "${opciones_matriz[@]}" \
    "$aqui/tarvelio-array.sbatch" --setup "$preparacion" --format "$formato" ${frente:+--front} "$cli" "$partes" \
    "${opciones_cli[@]}" -- "${archivos[@]}") ||
    { echo "lanza.sh: the array was not submitted" >&2; exit 1; }
# afterany: the merge runs whatever became of the tasks, and checks their parts itself.
if ! union=$(id_de --dependency="afterany:$matriz" --time="$tiempo_fusion" --chdir="$PWD" \
    --output="$partes/slurm-merge-%j.out" "${opciones_sbatch[@]}" \
    "$aqui/tarvelio-merge.sbatch" --setup "$preparacion" --array-job "$matriz" ${frente:+--front "$frente"} \
    "$cli" "$partes" "$tareas" "$pares" "$salida"); then
    scancel "$matriz" || true
    echo "lanza.sh: the merge was not submitted; array $matriz cancelled" >&2
    exit 1
fi
echo "array $matriz"
echo "merge $union"
[ $espera -eq 1 ] || exit 0

# The files say what became of it: Slurm reports some failed jobs as completed.
pausa=1
while :; do
    if cola=$(squeue -h -u "$(id -un)" -o %i 2>/dev/null); then
        grep -qx -- "$union" <<<"$cola" || break
    fi
    sleep $pausa
    [ $pausa -ge 10 ] || pausa=$((pausa + 1))
done
# The merge's own log says what this merge made of it; the files, what there is.
registro="$partes/slurm-merge-$union.out"
if grep -q '^complete: ' "$registro" 2>/dev/null && [ -e "$salida" ] && [ ! -e "$fallos" ]; then
    echo "complete table: $salida"
    [ -z "$frente" ] || echo "front: $frente"
elif grep -q '^incomplete: ' "$registro" 2>/dev/null && [ -e "$fallos" ]; then
    [ -e "$salida" ] && echo "incomplete table: $salida" || echo "no table"
    [ -z "$frente" ] || [ ! -e "$frente" ] || echo "front of the searches that ended: $frente"
    echo "failures, also in $fallos:"
    cat "$fallos"
    exit 1
else
    echo "the merge did not end its work: see $registro"
    exit 1
fi
