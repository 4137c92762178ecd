#pragma once

#include <sys/types.h>

// Ctrl-Z stops the run with its searches, and fg (SIGCONT) resumes them all.
// Each search runs in a process group of its own, which the terminal's
// SIGTSTP never reaches: the run stops them itself before it stops.
namespace suspension {

// In the run's process, once, before the first search starts.
void Instala();

// Holds SIGTSTP back while a search is forked and noted, so that no search
// escapes a stop that comes in between.
class TBloqueo {
public:
    TBloqueo();
    ~TBloqueo();
    TBloqueo(const TBloqueo&) = delete;
    TBloqueo& operator=(const TBloqueo&) = delete;
};

// A search that runs, and one about to be waited for (before its process id
// can be given to another process).
void Anota(pid_t pid);
void Olvida(pid_t pid);

// How long the run has been stopped by Ctrl-Z, all told: the time that its
// searches did not run.
double SegundosDetenido();

// In a search's process, right after the fork: the default stop, not held back.
void EnElHijo();

}  // namespace suspension
