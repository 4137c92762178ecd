#pragma once

#include <chrono>

// Hooks for the window tests: not part of the thread class's interface.
namespace pruebas_hilo {

// Waits, without serving anything, until some worker is blocked in a
// Synchronize request. Lets a test act at the exact moment a progress step is due.
bool EsperaSolicitud(std::chrono::milliseconds limite);

}  // namespace pruebas_hilo
