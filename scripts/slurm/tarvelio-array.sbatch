#!/usr/bin/env bash
#SBATCH --job-name=tarvelio
#SBATCH --cpus-per-task=1
#SBATCH --requeue
#SBATCH --open-mode=append
# One task of a Slurm job array of tarvelio-cli searches. The (file, seed)
# pairs are dealt out over the array's tasks (tarvelio-cli --part); task K of
# N writes its rows to PARTS/part-K.csv (or .jsonl), row by row, with --front
# its front to PARTS/front-K.csv (or .jsonl), and its messages to its log
# and to PARTS/part-K.err, where the merge reads what failed ("error: "
# lines). A task that is requeued, or submitted again with the same
# arguments, goes on from the rows already there (--resume).
# tarvelio-merge.sbatch then merges the parts.
#
# scripts/slurm/lanza.sh submits this and the merge together; by hand:
#   sbatch --array=0-$((N - 1)) --cpus-per-task=C [--partition=P] [--time=T] \
#       scripts/slurm/tarvelio-array.sbatch [--setup CMDS] [--format csv|jsonl] [--front] \
#       CLI PARTS [tarvelio-cli OPTIONS] FILE...
# CLI is the absolute path of tarvelio-cli on the nodes, PARTS a folder that
# the nodes share with the submitting machine; CMDS are shell commands run
# first, such as 'module load qt6'. The array must be numbered from 0
# without gaps (--array=0-N-1, with a %M throttle if wanted). Give the tasks
# --jobs C (the CPUs their searches' threads add up to) and --threads:
# tarvelio-cli's default is every CPU it may use, which is the whole node
# where Slurm does not bind tasks to their CPUs.
# On a real cluster: the partition and a time limit per task (--time, enough
# for its share: pairs / N × seconds per search / (C / threads)), and
# whatever account the site asks for (--account), on sbatch's command line
# or as SBATCH_PARTITION, SBATCH_TIMELIMIT, SBATCH_ACCOUNT in the
# environment. At the time limit Slurm sends SIGTERM: the finished rows stay,
# the running searches are lost, and the same submission resumes them.
# The files are read from the folder the job starts in (sbatch --chdir, by
# default the submitting folder), and the results keep their paths as given:
# run the same paths locally to compare tables.
set -euo pipefail

uso() {
    echo "usage: sbatch --array=0-N tarvelio-array.sbatch [--setup CMDS] [--format csv|jsonl] [--front] CLI PARTS [OPTIONS] FILE..." >&2
    exit 2
}
preparacion=
formato=csv
frentes=0
while [ $# -ge 2 ]; do
    case $1 in
    --setup) preparacion=$2 ;;
    --format) formato=$2 ;;
    --front) frentes=1; shift; continue ;;
    *) break ;;
    esac
    shift 2
done
[[ $formato == csv || $formato == jsonl ]] || uso
[ $# -ge 3 ] || uso
cli=$1
partes=$2
shift 2
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
    echo "submit this script as a job array: sbatch --array=0-N" >&2
    exit 2
fi
# The shares are numbered by the task's place in the array, so the numbers
# must run from 0 to N-1.
if [ "${SLURM_ARRAY_TASK_MIN:-0}" -ne 0 ] || [ "$SLURM_ARRAY_TASK_ID" -ge "$SLURM_ARRAY_TASK_COUNT" ]; then
    echo "the array must be numbered 0 to N-1 without gaps (task $SLURM_ARRAY_TASK_ID of $SLURM_ARRAY_TASK_COUNT)" >&2
    exit 2
fi
parte=$((SLURM_ARRAY_TASK_ID + 1))
frente=()
[ $frentes -eq 0 ] || frente=(--front "$partes/front-$parte.$formato")
echo "task $parte of $SLURM_ARRAY_TASK_COUNT on $(hostname), job ${SLURM_ARRAY_JOB_ID}_$SLURM_ARRAY_TASK_ID"
# A module system's scripts often fail under set -u.
set +u
eval "$preparacion" || { echo "--setup failed (exit status $?): $preparacion" >&2; exit 1; }
set -u

# tarvelio-cli's messages go to the log and, those of the last run alone, to
# part-K.err, where the merge finds what failed: a requeued task tries its
# files again.
# At the time limit Slurm sends SIGTERM to every process of the job: the
# copy and this script outlive it to keep tarvelio-cli's last words, and
# tarvelio-cli's exit status.
trap : TERM
estado=0
{
    "$cli" --part "$parte/$SLURM_ARRAY_TASK_COUNT" --resume --out "$partes/part-$parte.$formato" "${frente[@]}" "$@" \
        2>&1 1>&3 3>&- | (trap '' TERM && exec tee "$partes/part-$parte.err" >&2)
} 3>&1 || estado=$?
exit $estado
