#!/usr/bin/env bash
#SBATCH --job-name=tarvelio
#SBATCH --cpus-per-task=1
#SBATCH --requeue
#SBATCH --open-mode=append
# One task of a Slurm job array of tarvelio-cli searches. The (file, seed)
# pairs are dealt out over the array's tasks (tarvelio-cli --part); task K of
# N writes its rows to PARTES/part-K.csv, row by row, and with
# TARVELIO_FRENTES=1 in its environment its front to PARTES/front-K.csv. A task that is
# requeued, or submitted again with the same arguments, goes on from the rows
# already there (--resume). tarvelio-merge.sbatch then merges the parts.
#
# scripts/slurm/lanza.sh submits this and the merge together; by hand:
#   sbatch --array=0-$((N - 1)) --cpus-per-task=C [--partition=P] [--time=T] \
#       scripts/slurm/tarvelio-array.sbatch CLI PARTES [tarvelio-cli OPTIONS] FILE...
# CLI is the absolute path of tarvelio-cli on the nodes, PARTES a folder that
# the nodes share with the submitting machine. The array must be numbered
# from 0 without gaps (--array=0-N-1, with a %M throttle if wanted). Give the
# tasks --jobs and --threads with jobs × threads = C: tarvelio-cli's default
# is every CPU it may use, which is the whole node where Slurm does not bind
# tasks to their CPUs.
# On a real cluster: the partition and a time limit per task (--time, enough
# for its share: pairs / N × seconds per search / jobs), and whatever
# account the site asks for (--account), on sbatch's command line or as
# SBATCH_PARTITION, SBATCH_TIMELIMIT, SBATCH_ACCOUNT in the environment. At
# the time limit Slurm sends SIGTERM: the finished rows stay, the running
# searches are lost, and the same submission resumes them.
# The files are read from the folder the job starts in (sbatch --chdir, by
# default the submitting folder), and the results keep their paths as given:
# run the same paths locally to compare tables.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: sbatch --array=0-N tarvelio-array.sbatch CLI PARTES [OPTIONS] FILE..." >&2
    exit 2
fi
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
echo "task $parte of $SLURM_ARRAY_TASK_COUNT on $(hostname), job ${SLURM_ARRAY_JOB_ID}_$SLURM_ARRAY_TASK_ID"
# TARVELIO_FRENTES=1 (lanza.sh --front): the task's front beside its part.
frente=()
[ "${TARVELIO_FRENTES:-0}" != 1 ] || frente=(--front "$partes/front-$parte.csv")
exec "$cli" --part "$parte/$SLURM_ARRAY_TASK_COUNT" --resume --out "$partes/part-$parte.csv" "${frente[@]}" "$@"
