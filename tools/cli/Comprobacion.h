#pragma once

#include "Ejecucion.h"

// A run checked without running it, for a scheduler's queue or a long run:
// every data file loaded as the run would load it, --out as the run would
// take it (with --resume, the rows it holds). Prints on standard output the
// searches it would run and their budget (the first line, "N searches to
// run: ...", is what scripts/slurm/lanza.sh reads); gives 0, or 1 having
// listed every failure on standard error. Runs no search and writes no file.
int Comprueba(const TPedido& pedido);
