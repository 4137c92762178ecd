#pragma once

#include <cstdio>
#include <cstdlib>

// Internal contracts: a condition that only a wrong caller can break, where
// carrying on would corrupt memory or divide by zero. Checked in the sanitizer
// and debug builds, where a broken one stops the program at once with its
// place; compiled out of the release build, where it costs nothing.
#if defined(TARVELIO_CONTRATOS)
#define TARVELIO_AFIRMA(condicion)                                                        \
    ((condicion) ? static_cast<void>(0)                                                   \
                 : (std::fprintf(stderr, "%s:%d: contrato roto: %s\n", __FILE__, __LINE__, \
                                 #condicion),                                             \
                    std::abort()))
#else
#define TARVELIO_AFIRMA(condicion) static_cast<void>(sizeof(static_cast<bool>(condicion)))
#endif
