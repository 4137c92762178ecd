#pragma once

#include "Fila.h"

class TPoblacion;

// The refined and simplified columns of a search's row, from its store once
// the search has ended and no job is pending: the best individual's
// constants refined, the result simplified. Leaves them empty where the
// search has no best individual.
void Pule(TPoblacion& poblacion, TFila& fila);
