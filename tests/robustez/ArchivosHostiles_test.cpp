#include "Apoyo.h"
#include "Errores.h"
#include "Poblacion.h"
#include "Texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing::StrEq;

namespace {

class ArchivosHostiles : public testing::Test {
protected:
    void SetUp() override
    {
        plataforma::FijaSeparadorDecimal('.');
        // A failed opening must leave what the store had.
        p->NumDatos = 7;
    }

    // The message of the error that the load raises, or "" on success.
    std::string Carga(const std::string& ruta)
    {
        return apoyo::MensajeDe([&] { p->CargaDatos(ruta); });
    }

    apoyo::CarpetaTemporal carpeta_;
    std::unique_ptr<TPoblacion> p = std::make_unique<TPoblacion>(1u);
};

}  // namespace

TEST_F(ArchivosHostiles, UnaCarpetaConNombreDeArchivo)
{
    std::filesystem::create_directory(carpeta_.Ruta("carpeta.trio"));
    EXPECT_THAT([&] { p->CargaDatos(carpeta_.Ruta("carpeta.trio")); },
                testing::ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("I/O error 21")));
    EXPECT_EQ(p->NumDatos, 7);
}

TEST_F(ArchivosHostiles, UnArchivoBorradoAntesDeLeerlo)
{
    const std::string ruta = carpeta_.Escribe("borrado.trio", "1;2;3\n");
    std::filesystem::remove(ruta);
    EXPECT_THAT([&] { p->CargaDatos(ruta); },
                testing::ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("File not found")));
    EXPECT_EQ(p->NumDatos, 7);
}

TEST_F(ArchivosHostiles, UnArchivoSinPermisoDeLectura)
{
    const std::string ruta = carpeta_.Escribe("cerrado.trio", "1;2;3\n");
    ::chmod(ruta.c_str(), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(Carga(ruta), "File access denied");
        EXPECT_EQ(p->NumDatos, 7);
        return;
    }
    // Root reads anything: the load runs in a child that has given up root.
    ::chmod(carpeta_.Ruta().c_str(), 0755);
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
        ::close(tubo[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const std::string mensaje = Carga(ruta) + "|" + std::to_string(p->NumDatos);
        const bool escrito = ::write(tubo[1], mensaje.data(), mensaje.size()) == static_cast<ssize_t>(mensaje.size());
        ::_exit(escrito ? 0 : 3);
    }
    ::close(tubo[1]);
    std::string recibido;
    char bloque[256];
    for (ssize_t n; (n = ::read(tubo[0], bloque, sizeof bloque)) > 0;)
        recibido.append(bloque, static_cast<size_t>(n));
    ::close(tubo[0]);
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "child status " << estado;
    EXPECT_EQ(recibido, "File access denied|7");
}

// Gigabytes of one line, without the disk space: a sparse file reads as bytes 0.
TEST_F(ArchivosHostiles, UnaLineaDeGigabytes)
{
    const std::string ruta = carpeta_.Escribe("enorme.trio", "1;2;3\n");
    std::filesystem::resize_file(ruta, uint64_t{8} << 30);
    EXPECT_EQ(Carga(ruta), "La línea 2 es demasiado larga: sus tres primeros campos pasan de 1048576 caracteres");
    ASSERT_EQ(p->NumDatos, 1);
    EXPECT_EQ(p->DatoZ[1], 3.0);
}

// Only the first three fields count, so a long tail after them does no harm.
TEST_F(ArchivosHostiles, UnaColaLargaTrasLosTresCampos)
{
    const std::string cola(3 << 20, 'a');
    const std::string ruta = carpeta_.Escribe("cola.trio", "1;2;3;" + cola + "\r\n4;5;6;" + cola);
    EXPECT_EQ(Carga(ruta), "");
    ASSERT_EQ(p->NumDatos, 2);
    EXPECT_EQ(p->DatoX[2], 4.0);
    EXPECT_EQ(p->DatoZ[2], 6.0);
}

TEST_F(ArchivosHostiles, UnCampoQueLlegaAlCorte)
{
    // The line is cut inside its second field, once the first has been read.
    const std::string ruta = carpeta_.Escribe("corte.trio", "1;2;3\n4;" + std::string(1 << 20, '5') + ";6\n");
    EXPECT_EQ(Carga(ruta), "La línea 2 es demasiado larga: sus tres primeros campos pasan de 1048576 caracteres");
    EXPECT_EQ(p->NumDatos, 1);
    // A bad first field is reported as such, before the cut is reached.
    carpeta_.Escribe("corte.trio", "x;" + std::string(2 << 20, '5'));
    EXPECT_EQ(Carga(carpeta_.Ruta("corte.trio")), "'x' is not a valid floating point value");
}

// A source without end (a device, or a pipe that a program keeps writing
// into) is refused before a byte is read, and the store keeps what it had.
TEST_F(ArchivosHostiles, UnaFuenteSinFinSeRechaza)
{
    EXPECT_EQ(Carga("/dev/zero"), "Not a regular file");
    EXPECT_EQ(p->NumDatos, 7);
}

// The first 100 bytes are quoted, less the part of a character that they cut.
TEST_F(ArchivosHostiles, UnCampoLargoSeCitaEnParte)
{
    const std::string cien(100, 'a');
    const std::string a96(96, 'a'), a97(97, 'a'), a98(98, 'a'), a99(99, 'a');
    const std::string ji = "\xe5\xad\x97";         // a CJK character, 3 bytes
    const std::string risa = "\xf0\x9f\x98\x80";  // an emoji, 4 bytes
    const std::string rlo = "\xe2\x80\xae";        // right-to-left override, 3 bytes
    std::string cjk;
    for (int k = 0; k < 40; ++k)
        cjk += ji;
    struct {
        std::string campo;
        std::string cita;
    } const casos[] = {
        {cien, cien},
        {cien + "b", cien + "..."},
        {"  " + cien + std::string(5000, 'b') + "\t", cien + "..."},
        {cjk, cjk.substr(0, 99) + "..."},
        {"a" + cjk, "a" + cjk.substr(0, 99) + "..."},
        {"aa" + cjk, "aa" + cjk.substr(0, 96) + "..."},
        {a99 + ji, a99 + "..."},
        {a98 + ji + "b", a98 + "..."},
        {a97 + ji + "b", a97 + ji + "..."},
        {a98 + risa, a98 + "..."},
        {a96 + risa + "b", a96 + risa + "..."},
        {a98 + rlo + "1", a98 + "..."},
        {a99 + "\xc2\x85" "1", a99 + "..."},
        {a97 + rlo + "1", a97 + "\\u202e..."},
        // Bytes that are no UTF-8 stand alone: the cut falls at 100 among them.
        {a99 + "\xe5\xad" "b", a99 + "\\xe5..."},
        {a98 + std::string(10, '\xff'), a98 + "\\xff\\xff..."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.campo.size());
        EXPECT_EQ(Carga(carpeta_.Escribe("cita.trio", "1;2;3\n" + caso.campo + ";2;3\n")),
                  "'" + caso.cita + "' is not a valid floating point value");
        EXPECT_EQ(p->NumDatos, 1);
    }
}
