/*
 * Checks how TArchivoTexto splits a file into lines and which paths it refuses to open. The line
 * tests write bytes to a file in the fixture's folder, read it back through FinDeArchivo and
 * LeeLinea, and compare the resulting vector. The refusal tests first build a pipe, socket, link
 * or device path, then open it on a second thread, so that a blocked open becomes a wrong message.
 * Descriptors that keep a pipe or socket alive are held in Abiertos until that case ends.
 */
#include "Apoyo.h"
#include "ArchivoTexto.h"
#include "Errores.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// With Bloque - 1 letters before CR LF, the CR is byte 65535 counted from 0, the last of the first
// block, and the LF is byte 65536, the first of the next.
constexpr size_t Bloque = 64 * 1024;

class ArchivoTexto : public testing::Test {
protected:
    std::string Escribe(const std::string& contenido) { return carpeta_.Escribe("datos.trio", contenido); }

    // The end is asked for before each read, so an empty file gives an empty vector and not one
    // empty line.
    std::vector<std::string> Lineas(const std::string& contenido)
    {
        plataforma::TArchivoTexto archivo(Escribe(contenido));
        std::vector<std::string> lineas;
        while (!archivo.FinDeArchivo())
            lineas.push_back(archivo.LeeLinea());
        return lineas;
    }

    apoyo::CarpetaTemporal carpeta_;
};

// The message that opening the file raises, "" for none. An opening that is
// still waiting after a while is freed by a writer on the pipe, so that it
// fails the test instead of hanging it.
std::string MensajeAlAbrir(const std::string& ruta)
{
    using namespace std::chrono_literals;
    // Opening a pipe without a writer can block in the constructor, hence the separate thread.
    // Capturing ruta by reference holds because both returns wait for the thread through get().
    auto apertura = std::async(std::launch::async, [&] {
        return apoyo::MensajeDe([&] { plataforma::TArchivoTexto archivo(ruta); });
    });
    if (apertura.wait_for(10s) == std::future_status::ready)
        return apertura.get();
    ::close(::open(ruta.c_str(), O_WRONLY | O_NONBLOCK));
    // The prefix keeps the result from equalling an expected message, even if the freed opening
    // then raises the right one.
    return "waited on the opening; then: '" + apertura.get() + "'";
}

// Descriptors that a case keeps open while the file is opened, closed after.
struct Abiertos {
    std::vector<int> descriptores;
    ~Abiertos()
    {
        for (int d : descriptores)
            ::close(d);
    }
};

// The unused parameter gives it the signature that Prepara asks for.
std::string Tuberia(const apoyo::CarpetaTemporal& carpeta, Abiertos&)
{
    const std::string ruta = carpeta.Ruta("tuberia.trio");
    ::mkfifo(ruta.c_str(), 0600);
    return ruta;
}

// A pipe with a writer and bytes waiting: reading it would never end.
std::string TuberiaConDatos(const apoyo::CarpetaTemporal& carpeta, Abiertos& abiertos)
{
    const std::string ruta = Tuberia(carpeta, abiertos);
    // On Linux O_RDWR opens a pipe at once with no reader present; O_WRONLY with O_NONBLOCK would
    // fail there. The descriptor stays open, so a reader would never meet the end of the file.
    const int escritor = ::open(ruta.c_str(), O_RDWR | O_NONBLOCK);
    abiertos.descriptores.push_back(escritor);
    const std::string datos = "1;2;3\n";
    EXPECT_EQ(::write(escritor, datos.data(), datos.size()), static_cast<ssize_t>(datos.size()));
    return ruta;
}

std::string Enchufe(const apoyo::CarpetaTemporal& carpeta, Abiertos& abiertos)
{
    const std::string ruta = carpeta.Ruta("enchufe.trio");
    const int enchufe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    abiertos.descriptores.push_back(enchufe);
    // Zeroed because copy() below adds no terminator: at most sizeof - 1 bytes are written, so the
    // last one stays 0.
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    ruta.copy(direccion.sun_path, sizeof direccion.sun_path - 1);
    // bind() is what creates the socket's entry in the folder.
    EXPECT_EQ(::bind(enchufe, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion), 0);
    EXPECT_EQ(::listen(enchufe, 1), 0);
    return ruta;
}

std::string EnlaceATuberia(const apoyo::CarpetaTemporal& carpeta, Abiertos& abiertos)
{
    const std::string ruta = carpeta.Ruta("enlace.trio");
    // The link itself is no pipe; only its target is, so the refusal has to come from what the
    // path leads to.
    std::filesystem::create_symlink(Tuberia(carpeta, abiertos), ruta);
    return ruta;
}

}  // namespace

TEST_F(ArchivoTexto, SeparaLineasSegunLasReglasDeFinDeLinea)
{
    using namespace std::string_literals;
    // The s suffix on a literal keeps the bytes after \0, which a plain const char* would cut.
    // "\x1A" is closed before a following hex letter such as c, which would otherwise join the
    // escape.
    struct {
        const char* nombre;
        std::string contenido;
        std::vector<std::string> lineas;
    } const casos[] = {
        {"vacio", "", {}},
        {"sin fin de linea", "a\nb", {"a", "b"}},
        {"fin de linea al final", "a\nb\n", {"a", "b"}},
        {"dos fines al final", "a\n\n", {"a", ""}},
        {"solo un fin", "\n", {""}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR suelto se descarta", "a\rb\nc\r", {"ab", "c"}},
        {"CR solo no termina linea", "a\rb", {"ab"}},
        {"byte 26 corta la linea", "a\nb\x1A" "c\nd\n", {"a", "b"}},
        {"byte 26 tras fin de linea", "a\n\x1A\nb\n", {"a"}},
        {"byte 26 al principio", "\x1A" "a\n", {}},
        {"byte 0 es texto", "a\0b\n"s, {"a\0b"s}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(Lineas(caso.contenido), caso.lineas);
    }
}

TEST_F(ArchivoTexto, LeeLineasMasLargasQueSuBloque)
{
    // One CR LF straddles the block boundary, another line spans several blocks.
    const std::string primera(Bloque - 1, 'a');
    const std::string larga(3 * Bloque + 17, 'b');
    EXPECT_THAT(Lineas(primera + "\r\n" + larga + "\r\nfin"), ElementsAre(primera, larga, "fin"));
}

TEST_F(ArchivoTexto, ByteVeintiseisTrasElPrimerBloque)
{
    const std::string primera(Bloque + 10, 'a');
    // Byte 26 lands at offset 65549, 13 bytes into the second block, so the end mark has to be
    // noticed in later blocks too; the z after it must not appear.
    EXPECT_THAT(Lineas(primera + "\nxy\x1A" "z\n"), ElementsAre(primera, "xy"));
}

TEST_F(ArchivoTexto, ArchivoQueFaltaOCarpeta)
{
    EXPECT_THAT([&] { plataforma::TArchivoTexto(carpeta_.Ruta("no-existe.trio")); },
                ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("File not found")));
    // 21 is EISDIR on Linux, the error for reading a directory as a file.
    EXPECT_THAT([&] { plataforma::TArchivoTexto(carpeta_.Ruta().string()); },
                ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("I/O error 21")));
}

TEST_F(ArchivoTexto, RechazaSinEsperarLoQueNoEsUnArchivoRegular)
{
    using Prepara = std::function<std::string(const apoyo::CarpetaTemporal&, Abiertos&)>;
    struct {
        const char* nombre;
        Prepara prepara;
    } const casos[] = {
        {"tubería sin escritor", Tuberia},
        {"tubería con datos", TuberiaConDatos},
        {"enchufe", Enchufe},
        {"enlace a una tubería", EnlaceATuberia},
        {"dispositivo vacío", [](auto&, auto&) { return std::string("/dev/null"); }},
        {"dispositivo sin fin", [](auto&, auto&) { return std::string("/dev/zero"); }},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        // A new folder for each case, since three of them create tuberia.trio. Being declared
        // before abiertos, it is destroyed after the descriptors are closed.
        apoyo::CarpetaTemporal carpeta;
        Abiertos abiertos;
        EXPECT_EQ(MensajeAlAbrir(caso.prepara(carpeta, abiertos)), "Not a regular file");
    }
}

// Files whose size reads as 0 but which have lines, and names that lead to a file.
TEST_F(ArchivoTexto, LeeArchivosDeProcYEnlaces)
{
    // Its reported size of 0 must not be taken for an empty file.
    plataforma::TArchivoTexto version("/proc/version");
    ASSERT_FALSE(version.FinDeArchivo());
    EXPECT_THAT(version.LeeLinea(), testing::StartsWith("Linux version"));

    const std::string ruta = Escribe("1;2;3\n");
    std::filesystem::create_symlink(ruta, carpeta_.Ruta("enlace.trio"));
    plataforma::TArchivoTexto enlace(carpeta_.Ruta("enlace.trio"));
    EXPECT_EQ(enlace.LeeLinea(), "1;2;3");
}
