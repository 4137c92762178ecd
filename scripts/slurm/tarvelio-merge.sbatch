#!/usr/bin/env bash
#SBATCH --job-name=tarvelio-merge
#SBATCH --cpus-per-task=1
# Merges the N parts that a tarvelio-array.sbatch array wrote into one
# results file, sorted by file and seed. Submitted by scripts/slurm/lanza.sh
# to start once every task of the array has succeeded:
#   sbatch --dependency=afterok:ARRAY_ID --kill-on-invalid-dep=yes \
#       scripts/slurm/tarvelio-merge.sbatch CLI PARTES N OUT [FRONT]
# With FRONT, the tasks' fronts (front-K.csv) are merged into it as well.
# A missing part is an error, never a shorter table. OUT is .csv or .jsonl,
# and must not exist yet. On a real cluster it needs one CPU for seconds
# (--time=5 is plenty) in the same partition as the array.
set -euo pipefail

if [ $# -ne 4 ] && [ $# -ne 5 ]; then
    echo "usage: sbatch tarvelio-merge.sbatch CLI PARTES N OUT [FRONT]" >&2
    exit 2
fi
cli=$1
partes=$2
n=$3
salida=$4
frente=${5:-}
archivos=()
for ((k = 1; k <= n; k++)); do
    archivo="$partes/part-$k.csv"
    if [ ! -f "$archivo" ]; then
        echo "part $k of $n is missing: $archivo" >&2
        exit 1
    fi
    archivos+=("$archivo")
    if [ -n "$frente" ]; then
        if [ ! -f "$partes/front-$k.csv" ]; then
            echo "the front of part $k of $n is missing: $partes/front-$k.csv" >&2
            exit 1
        fi
        archivos+=("$partes/front-$k.csv")
    fi
done
if [ -n "$frente" ]; then
    exec "$cli" merge --out "$salida" --front "$frente" "${archivos[@]}"
fi
exec "$cli" merge --out "$salida" "${archivos[@]}"
