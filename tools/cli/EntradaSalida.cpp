/*
 * Loops over write() and read() until the whole text has passed, retrying calls that a signal
 * interrupts.
 */
#include "EntradaSalida.h"

#include <cerrno>
#include <unistd.h>

bool EscribeTodo(int fd, std::string_view texto)
{
    size_t hecho = 0;
    while (hecho < texto.size()) {
        const ssize_t n = write(fd, texto.data() + hecho, texto.size() - hecho);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write of nothing sets no errno; giving it one ends the loop with a reason to report.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        hecho += static_cast<size_t>(n);
    }
    return true;
}

bool LeeTodo(int fd, std::string& contenido)
{
    char bytes[65536];
    while (true) {
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // Zero bytes is the end of the input; what was read has been appended after whatever
        // `contenido` already held.
        if (n == 0)
            return true;
        contenido.append(bytes, static_cast<size_t>(n));
    }
}
