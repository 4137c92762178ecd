#include "Salida.h"

#include "EntradaSalida.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must be called straight after the failure, before another call can change it.
std::string Motivo(const std::string& nombre, const char* accion)
{
    return "cannot " + std::string(accion) + " " + nombre + ": " + std::strerror(errno);
}

}  // namespace

TSalida::TSalida(const std::string& nombre, TFormato formato, bool reanudar) : nombre_(nombre), formato_(formato)
{
    if (nombre.empty()) {
        if (formato_ == TFormato::Csv)
            EscribeTexto(EncabezadoCsv());
        return;
    }
    // Never truncated: a file that exists is only ever appended to.
    fd_ = open(nombre.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
    if (fd_ >= 0) {
        // It can be written. It is made again with the first row: a run in
        // which every file fails, or that is stopped before a search ends,
        // leaves nothing that would make the corrected command be refused.
        close(fd_);
        unlink(nombre.c_str());
        fd_ = -1;
        pendiente_ = true;
        return;
    }
    if (errno == EEXIST && reanudar)
        fd_ = open(nombre.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == EEXIST)
            throw TErrorDeResultados(nombre + " already exists: add --resume to go on with the searches it lacks, "
                                              "or give another --out");
        throw TErrorDeResultados(Motivo(nombre, "write"));
    }
    propio_ = true;
    struct stat datos;
    if (fstat(fd_, &datos) != 0)
        throw TErrorDeResultados(Motivo(nombre, "read"));
    if (!S_ISREG(datos.st_mode))
        throw TErrorDeResultados(nombre + " is not a regular file");
    std::string contenido;
    if (!LeeTodo(fd_, contenido))
        throw TErrorDeResultados(Motivo(nombre, "read"));
    const TLectura lectura = LeeResultados(contenido, formato, nombre);
    previas_ = lectura.Filas;
    if (lectura.UltimaIncompleta) {
        if (ftruncate(fd_, static_cast<off_t>(lectura.BytesCompletos)) != 0)
            throw TErrorDeResultados(Motivo(nombre, "write"));
        aviso_ = nombre + ": left out an unfinished last row, which an interrupted run was writing";
    }
    if (lectura.Version == TVersion::Previa && lectura.BytesCompletos > 0) {
        // One file, one set of columns: the rows added keep to the file's.
        version_ = TVersion::Previa;
        aviso_ += (aviso_.empty() ? "" : "; ") + nombre +
                  " has the columns of an earlier tarvelio-cli: the rows added keep to them, without the refined "
                  "and simplified equations";
    }
    if (formato_ == TFormato::Csv && lectura.BytesCompletos == 0)
        EscribeTexto(EncabezadoCsv());
}

TSalida::~TSalida()
{
    if (propio_)
        close(fd_);
}

void TSalida::EscribeTexto(const std::string& texto)
{
    if (!EscribeTodo(fd_, texto))
        throw TErrorDeResultados(Motivo(nombre_.empty() ? std::string("standard output") : nombre_, "write"));
    // A row that the system holds survives the process; one on disk, the machine.
    if (propio_)
        fdatasync(fd_);
}

void TSalida::Escribe(const TFila& fila)
{
    std::string texto = TextoDeFila(fila, formato_, version_);
    if (pendiente_) {
        fd_ = open(nombre_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_CREAT | O_EXCL, 0644);
        if (fd_ < 0 && errno == EEXIST)
            throw TErrorDeResultados(nombre_ + " was made by something else while this run went on: give another "
                                               "--out");
        if (fd_ < 0)
            throw TErrorDeResultados(Motivo(nombre_, "write"));
        propio_ = true;
        pendiente_ = false;
        // The header and the first row in one write, as every row.
        if (formato_ == TFormato::Csv)
            texto = EncabezadoCsv() + texto;
    }
    EscribeTexto(texto);
}
