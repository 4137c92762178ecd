#!/usr/bin/env bash
#SBATCH --job-name=tarvelio-merge
#SBATCH --cpus-per-task=1
# Merges the N parts that a tarvelio-array.sbatch array wrote into one
# results file, sorted by file and seed. Submitted by scripts/slurm/lanza.sh
# to start once every task of the array has succeeded:
#   sbatch --dependency=afterok:ARRAY_ID --kill-on-invalid-dep=yes \
#       scripts/slurm/tarvelio-merge.sbatch CLI PARTES N OUT
# A missing part is an error, never a shorter table. OUT is .csv or .jsonl,
# and must not exist yet. On a real cluster it needs one CPU for seconds
# (--time=5 is plenty) in the same partition as the array.
set -euo pipefail

if [ $# -ne 4 ]; then
    echo "usage: sbatch tarvelio-merge.sbatch CLI PARTES N OUT" >&2
    exit 2
fi
cli=$1
partes=$2
n=$3
salida=$4
archivos=()
for ((k = 1; k <= n; k++)); do
    archivo="$partes/part-$k.csv"
    if [ ! -f "$archivo" ]; then
        echo "part $k of $n is missing: $archivo" >&2
        exit 1
    fi
    archivos+=("$archivo")
done
exec "$cli" merge --out "$salida" "${archivos[@]}"
