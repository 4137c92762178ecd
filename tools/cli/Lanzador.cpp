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
std::atomic<int> senalRecibida{0};

extern "C" void AlRecibirSenal(int senal)
{
    const int error = errno;
    senalRecibida.store(senal);
    const char byte = static_cast<char>(senal);
    [[maybe_unused]] const ssize_t escrito = write(tuberiaDeSenales[1], &byte, 1);
    errno = error;
}

constexpr int SenalesDeParada[] = {SIGINT, SIGTERM, SIGHUP};

void InstalaSenales()
{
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

// The child's side: runs the search and writes "R" and the row as JSON, or
// "E" and the load error, to the pipe.
[[noreturn]] void Hijo(const TEncargo& encargo, int escritura, pid_t padre)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != padre)
        _exit(1);
    for (const int senal : SenalesDeParada)
        signal(senal, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    suspension::EnElHijo();
    // Ctrl-C and Ctrl-Z reach the parent, which stops the children itself.
    setpgid(0, 0);
    std::string salida;
    int codigo = 0;
    try {
        // The row's line, then the front's, if any.
        std::vector<TPuntoDelFrente> frente;
        salida = "R" + TextoDeFila(Busca(encargo, &frente), TFormato::JsonLines);
        for (const TPuntoDelFrente& punto : frente)
            salida += TextoDelPunto(punto, TFormato::JsonLines);
    } catch (const plataforma::Excepcion& e) {
        salida = std::string("E") + e.what();
        codigo = 3;
    } catch (const std::exception& e) {
        salida = std::string("E") + e.what();
        codigo = 4;
    }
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
    int tuberia[2];
    if (pipe2(tuberia, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    const pid_t padre = getpid();
    // Whatever the parent buffered would otherwise be written twice.
    std::fflush(nullptr);
    const suspension::TBloqueo bloqueo;
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(tuberia[0]);
        close(tuberia[1]);
        throw std::runtime_error(std::string("cannot start a search: ") + std::strerror(error));
    }
    if (pid == 0) {
        close(tuberia[0]);
        Hijo(Encargo, tuberia[1], padre);
    }
    close(tuberia[1]);
    suspension::Anota(pid);
    hijos_.push_back({Numero, pid, tuberia[0], {}});
}

TLanzador::TFin TLanzador::Recoge(THijo& hijo)
{
    close(hijo.Lectura);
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
            const size_t finDeFila = std::min(todo.find('\n'), todo.size() - 1) + 1;
            TLectura lectura = LeeResultados(todo.substr(0, finDeFila), TFormato::JsonLines, "search");
            if (lectura.Filas.size() == 1 && !lectura.UltimaIncompleta) {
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
    std::vector<pollfd> vigilados;
    vigilados.push_back({tuberiaDeSenales[0], POLLIN, 0});
    for (const THijo& hijo : hijos_)
        vigilados.push_back({hijo.Lectura, POLLIN, 0});
    std::vector<TFin> fines;
    if (poll(vigilados.data(), vigilados.size(), milisegundos) < 0)
        return fines;
    if (vigilados[0].revents != 0) {
        char bytes[16];
        while (read(tuberiaDeSenales[0], bytes, sizeof bytes) > 0) {
        }
    }
    if (Senal() != 0)
        return fines;
    std::vector<THijo> siguen;
    for (size_t i = 0; i < hijos_.size(); ++i) {
        THijo& hijo = hijos_[i];
        bool termino = false;
        if (vigilados[i + 1].revents != 0) {
            char bytes[65536];
            const ssize_t n = read(hijo.Lectura, bytes, sizeof bytes);
            if (n > 0)
                hijo.Salida.append(bytes, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                termino = true;
        }
        if (termino)
            fines.push_back(Recoge(hijo));
        else
            siguen.push_back(std::move(hijo));
    }
    hijos_ = std::move(siguen);
    return fines;
}

void TLanzador::DetenTodo()
{
    for (const THijo& hijo : hijos_)
        kill(hijo.Pid, SIGKILL);
    for (const THijo& hijo : hijos_) {
        close(hijo.Lectura);
        suspension::Olvida(hijo.Pid);
        while (waitpid(hijo.Pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    hijos_.clear();
}
