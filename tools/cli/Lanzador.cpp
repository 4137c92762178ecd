/*
 * Forks a child process for each search and collects its result over a pipe. Arranca makes the
 * pipes and forks; the child runs Hijo, which writes a tagged text and leaves by _exit, while the
 * parent keeps a THijo entry with the read end. Espera polls those read ends beside the signal
 * pipe and turns the text into TFin values, either when a pipe ends, through Recoge, or when a
 * search in stretches completes a line and pauses until Sigue or Suelta. The signal pipe and the
 * last signal belong to the process, so all TLanzador objects share them.
 */
#include "Lanzador.h"

#include "Errores.h"
#include "EntradaSalida.h"
#include "Suspension.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The stop signals reach the waiting loop through a pipe, which poll sees.
int tuberiaDeSenales[2] = {-1, -1};
// Nothing here sets it back to 0: once a stop signal has come, each later Espera returns without
// results.
std::atomic<int> senalRecibida{0};

extern "C" void AlRecibirSenal(int senal)
{
    // The handler may run between a failed call and the check of its errno, so the value is put
    // back at the end.
    const int error = errno;
    senalRecibida.store(senal);
    const char byte = static_cast<char>(senal);
    // The pipe does not block, so a full one makes this write fail instead of hanging the handler.
    // Nothing is lost then: senalRecibida was stored first, and a full pipe wakes poll anyway.
    [[maybe_unused]] const ssize_t escrito = write(tuberiaDeSenales[1], &byte, 1);
    errno = error;
}

constexpr int SenalesDeParada[] = {SIGINT, SIGTERM, SIGHUP};

void InstalaSenales()
{
    // The open pipe also marks that the handlers are in place, so a second TLanzador changes
    // nothing.
    if (tuberiaDeSenales[0] != -1)
        return;
    if (pipe2(tuberiaDeSenales, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    struct sigaction accion = {};
    accion.sa_handler = AlRecibirSenal;
    sigemptyset(&accion.sa_mask);
    for (const int senal : SenalesDeParada)
        sigaction(senal, &accion, nullptr);
    // A closed standard output is an error to report, not a reason to die.
    signal(SIGPIPE, SIG_IGN);
    suspension::Instala();
}

// What a paused search is told: the cycles to go on to and the threads.
struct TOrden {
    // An order crosses the pipe as raw bytes, which works because the child is a fork of the same
    // program. LeeOrden counts on the same 16 bytes that Sigue writes.
    int64_t Ciclos;
    int64_t Hilos;
};

void PreparaHijo(pid_t padre)
{
    // Asked for before the getppid check: a parent that died earlier sends no signal, but then
    // getppid no longer gives `padre`. The other order would leave a gap between the two.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != padre)
        _exit(1);
    // The fork inherits AlRecibirSenal and the pipe it writes to, so a signal to the child alone
    // would otherwise wake the parent's loop.
    for (const int senal : SenalesDeParada)
        signal(senal, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    suspension::EnElHijo();
    // Ctrl-C and Ctrl-Z reach the parent, which stops the children itself.
    setpgid(0, 0);
}

// A read may give only part of an order, so it goes on until all bytes are in. The end of the pipe
// or a real error gives false, which ends the loop in Hijo.
bool LeeOrden(int fd, TOrden& orden)
{
    auto* bytes = reinterpret_cast<char*>(&orden);
    size_t leidos = 0;
    while (leidos < sizeof orden) {
        const ssize_t n = read(fd, bytes + leidos, sizeof orden - leidos);
        if (n > 0)
            leidos += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// The child's side: runs the search and writes "R" and the row as JSON, or
// "E" and the load error, to the pipe. A search in stretches writes a row at
// the end of each and waits for its next order; with none it ends.
[[noreturn]] void Hijo(const TEncargo& encargo, int escritura, int ordenes, pid_t padre)
{
    PreparaHijo(padre);
    std::string salida;
    int codigo = 0;
    try {
        if (ordenes == -1) {
            // The row's line, then the front's, if any.
            std::vector<TPuntoDelFrente> frente;
            salida = "R" + TextoDeFila(Busca(encargo, &frente), TFormato::JsonLines);
            for (const TPuntoDelFrente& punto : frente)
                salida += TextoDelPunto(punto, TFormato::JsonLines);
        } else {
            TBusqueda busqueda(encargo);
            TOrden orden{*encargo.Ciclos, encargo.Hilos};
            // The first stretch takes its cycles and threads from `encargo`, whose Ciclos must
            // hold a value; only the later ones wait for an order.
            do {
                busqueda.FijaHilos(static_cast<int32_t>(orden.Hilos));
                busqueda.Avanza(orden.Ciclos);
                if (!EscribeTodo(escritura, "R" + TextoDeFila(busqueda.Fila(), TFormato::JsonLines)))
                    _exit(5);
            } while (LeeOrden(ordenes, orden));
            _exit(0);
        }
    } catch (const plataforma::Excepcion& e) {
        salida = std::string("E") + e.what();
        codigo = 3;
    } catch (const std::exception& e) {
        salida = std::string("E") + e.what();
        codigo = 4;
    }
    // _exit keeps the child from running the parent's exit handlers or going back into its code.
    // Code 3 is a plataforma::Excepcion, 4 another exception and 5 a pipe that could not be
    // written; Recoge accepts a row only with code 0.
    _exit(EscribeTodo(escritura, salida) ? codigo : 5);
}

}  // namespace

TLanzador::TLanzador()
{
    InstalaSenales();
}

TLanzador::~TLanzador()
{
    DetenTodo();
}

int TLanzador::Senal() const
{
    return senalRecibida.load();
}

void TLanzador::Lanza(size_t Numero, const TEncargo& Encargo)
{
    Arranca(Numero, Encargo, false);
}

void TLanzador::LanzaPorTramos(size_t Numero, const TEncargo& Encargo)
{
    Arranca(Numero, Encargo, true);
}

size_t TLanzador::Arranca(size_t Numero, const TEncargo& Encargo, bool porTramos)
{
    int tuberia[2];
    if (pipe2(tuberia, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    int ordenes[2] = {-1, -1};
    if (porTramos && pipe2(ordenes, O_CLOEXEC) != 0) {
        const int error = errno;
        close(tuberia[0]);
        close(tuberia[1]);
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(error));
    }
    const pid_t padre = getpid();
    // Whatever the parent buffered would otherwise be written twice.
    std::fflush(nullptr);
    // Lives until the function returns, so in the parent both the fork and the call to Anota fall
    // within it.
    const suspension::TBloqueo bloqueo;
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        for (const int fd : {tuberia[0], tuberia[1], ordenes[0], ordenes[1]})
            if (fd != -1)
                close(fd);
        throw std::runtime_error(std::string("cannot start a search: ") + std::strerror(error));
    }
    if (pid == 0) {
        close(tuberia[0]);
        if (ordenes[1] != -1)
            close(ordenes[1]);
        Hijo(Encargo, tuberia[1], ordenes[0], padre);
    }
    // The parent must drop its copy of the write end, or its read would never see the end of the
    // child's output.
    close(tuberia[1]);
    if (ordenes[0] != -1)
        close(ordenes[0]);
    suspension::Anota(pid);
    // From here the entry owns the descriptors and the pid: whichever method takes it out of
    // hijos_ has to close the first and reap the second.
    hijos_.push_back({Numero, pid, tuberia[0], {}, ordenes[1], false});
    return hijos_.size() - 1;
}

// The reference points into hijos_ and holds only until that vector changes. An unknown number is
// a caller's mistake and throws.
TLanzador::THijo& TLanzador::Busca(size_t Numero)
{
    for (THijo& hijo : hijos_)
        if (hijo.Numero == Numero)
            return hijo;
    throw std::logic_error("no search " + std::to_string(Numero));
}

int32_t TLanzador::EnCurso() const
{
    return static_cast<int32_t>(
        std::count_if(hijos_.begin(), hijos_.end(), [](const THijo& hijo) { return !hijo.EnPausa; }));
}

void TLanzador::Sigue(size_t Numero, int64_t Ciclos, int32_t Hilos)
{
    THijo& hijo = Busca(Numero);
    const TOrden orden{Ciclos, Hilos};
    // A child that died while paused is found out by Espera: its pipe ends.
    [[maybe_unused]] const bool enviada =
        EscribeTodo(hijo.Ordenes, std::string_view(reinterpret_cast<const char*>(&orden), sizeof orden));
    // Cleared even where the write failed, so that Espera polls the pipe again and can see its
    // end.
    hijo.EnPausa = false;
}

void TLanzador::Suelta(size_t Numero)
{
    THijo& hijo = Busca(Numero);
    // Paused, it holds nothing that would be lost.
    kill(hijo.Pid, SIGKILL);
    close(hijo.Lectura);
    close(hijo.Ordenes);
    suspension::Olvida(hijo.Pid);
    while (waitpid(hijo.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    hijos_.erase(hijos_.begin() + (&hijo - hijos_.data()));
}

TLanzador::TFin TLanzador::Recoge(THijo& hijo)
{
    close(hijo.Lectura);
    if (hijo.Ordenes != -1)
        close(hijo.Ordenes);
    // Forgotten before waitpid, because a pid that has been reaped may be given to an unrelated
    // process.
    suspension::Olvida(hijo.Pid);
    int estado = 0;
    while (waitpid(hijo.Pid, &estado, 0) < 0 && errno == EINTR) {
    }
    TFin fin;
    fin.Numero = hijo.Numero;
    const std::string& salida = hijo.Salida;
    if (WIFEXITED(estado) && WEXITSTATUS(estado) == 0 && !salida.empty() && salida[0] == 'R') {
        try {
            const std::string_view todo = std::string_view(salida).substr(1);
            // Finds where the row's line ends. For "{a}\n{b}\n" the break is at 3, so finDeFila is
            // 4: the row is "{a}\n" and the front "{b}\n". Without a break the whole text is the
            // row, and for an empty text the sum wraps round to 0.
            const size_t finDeFila = std::min(todo.find('\n'), todo.size() - 1) + 1;
            TLectura lectura = LeeResultados(todo.substr(0, finDeFila), TFormato::JsonLines, "search");
            if (lectura.Filas.size() == 1 && !lectura.UltimaIncompleta) {
                // Read before the row is moved into `fin`: if the front throws, Fila stays empty
                // and the search counts as failed.
                fin.Frente = LeeFrente(todo.substr(finDeFila), TFormato::JsonLines, "search");
                fin.Fila = std::move(lectura.Filas[0]);
                return fin;
            }
        } catch (const TErrorDeResultados&) {
        }
        fin.Fallo = "its result could not be read";
    } else if (!salida.empty() && salida[0] == 'E') {
        fin.Fallo = salida.substr(1);
    } else if (WIFSIGNALED(estado)) {
        fin.Fallo = std::string("the search was killed by signal ") + std::to_string(WTERMSIG(estado)) + " (" +
                    strsignal(WTERMSIG(estado)) + ")";
    } else {
        fin.Fallo = "the search ended with exit code " + std::to_string(WEXITSTATUS(estado));
    }
    return fin;
}

std::vector<TLanzador::TFin> TLanzador::Espera(int milisegundos)
{
    // Entry 0 is the signal pipe and entry i + 1 belongs to hijos_[i], so hijos_ must keep its
    // order until the loop below is through.
    std::vector<pollfd> vigilados;
    vigilados.push_back({tuberiaDeSenales[0], POLLIN, 0});
    // A paused child writes nothing: its descriptor stays out (fd -1).
    for (const THijo& hijo : hijos_)
        vigilados.push_back({hijo.EnPausa ? -1 : hijo.Lectura, POLLIN, 0});
    std::vector<TFin> fines;
    if (poll(vigilados.data(), vigilados.size(), milisegundos) < 0)
        return fines;
    if (vigilados[0].revents != 0) {
        char bytes[16];
        // Emptied to the last byte, or the next poll would return at once.
        while (read(tuberiaDeSenales[0], bytes, sizeof bytes) > 0) {
        }
    }
    // The children stay in hijos_ with their output unread, for DetenTodo to end.
    if (Senal() != 0)
        return fines;
    std::vector<THijo> siguen;
    for (size_t i = 0; i < hijos_.size(); ++i) {
        THijo& hijo = hijos_[i];
        bool termino = false;
        if (vigilados[i + 1].revents != 0) {
            char bytes[65536];
            // One read a call for each child: a long text takes several calls of Espera, which may
            // then return with nothing ended.
            const ssize_t n = read(hijo.Lectura, bytes, sizeof bytes);
            if (n > 0)
                hijo.Salida.append(bytes, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                termino = true;
        }
        if (termino) {
            fines.push_back(Recoge(hijo));
            continue;
        }
        // Only a search in stretches has an order pipe, and only its "R" line closes a stretch. An
        // "E" text is left until the pipe ends, for Recoge.
        const size_t fin = hijo.Ordenes == -1 || hijo.Salida.empty() || hijo.Salida[0] != 'R'
                               ? std::string::npos
                               : hijo.Salida.find('\n');
        if (fin != std::string::npos) {
            TFin fila;
            fila.Numero = hijo.Numero;
            try {
                // For "R{a}\n" `fin` is 4, so substr(1, 4) is "{a}\n", break included, and fin + 1
                // is the full size. Text beyond it would break the rule that a child writes
                // nothing more before its next order.
                TLectura lectura =
                    LeeResultados(std::string_view(hijo.Salida).substr(1, fin), TFormato::JsonLines, "search");
                if (lectura.Filas.size() == 1 && fin + 1 == hijo.Salida.size())
                    fila.Fila = std::move(lectura.Filas[0]);
            } catch (const TErrorDeResultados&) {
            }
            if (!fila.Fila) {
                // This child would wait for an order that nobody will send, so it is killed and
                // reaped here and does not reach `siguen`.
                kill(hijo.Pid, SIGKILL);
                close(hijo.Lectura);
                close(hijo.Ordenes);
                suspension::Olvida(hijo.Pid);
                while (waitpid(hijo.Pid, nullptr, 0) < 0 && errno == EINTR) {
                }
                fila.Fallo = "its result could not be read";
                fines.push_back(std::move(fila));
                continue;
            }
            hijo.Salida.clear();
            hijo.EnPausa = true;
            fines.push_back(std::move(fila));
        }
        siguen.push_back(std::move(hijo));
    }
    hijos_ = std::move(siguen);
    return fines;
}

// All are killed before the first wait, so they die side by side. With hijos_ left empty, a second
// call, such as the destructor's, does nothing.
void TLanzador::DetenTodo()
{
    for (const THijo& hijo : hijos_)
        kill(hijo.Pid, SIGKILL);
    for (const THijo& hijo : hijos_) {
        close(hijo.Lectura);
        if (hijo.Ordenes != -1)
            close(hijo.Ordenes);
        suspension::Olvida(hijo.Pid);
        while (waitpid(hijo.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    hijos_.clear();
}
