#include "Apoyo.h"
#include "ArchivoTexto.h"
#include "Errores.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

constexpr size_t Bloque = 64 * 1024;

class ArchivoTexto : public testing::Test {
protected:
    std::string Escribe(const std::string& contenido) { return carpeta_.Escribe("datos.trio", contenido); }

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

}  // namespace

TEST_F(ArchivoTexto, SeparaLineasSegunLasReglasDeFinDeLinea)
{
    using namespace std::string_literals;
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
    EXPECT_THAT(Lineas(primera + "\nxy\x1A" "z\n"), ElementsAre(primera, "xy"));
}

TEST_F(ArchivoTexto, ArchivoQueFaltaOCarpeta)
{
    EXPECT_THAT([&] { plataforma::TArchivoTexto(carpeta_.Ruta("no-existe.trio")); },
                ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("File not found")));
    EXPECT_THAT([&] { plataforma::TArchivoTexto(carpeta_.Ruta().string()); },
                ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("I/O error 21")));
}
