/*
 * Checks how text becomes the points of a population: single fields through ExtraeCampo, then
 * whole files through CargaDatos, with their errors, limits and leftovers. The fixture makes a
 * fresh population for each test; Carga turns a failed load into its message and EsperaPuntos
 * compares the points stored, so a test can check both the error and what was kept before it. The
 * decimal separator is state outside the population, so it has to be set before the load that
 * depends on it. The last test also evaluates an individual, because a load must renew what the
 * evaluator knows of the data.
 */
#include "Ayudas.h"
#include "Errores.h"
#include "Poblacion.h"
#include "Texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using apoyo::ConSeparador;
using apoyo::Fixture;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

struct TPunto {
    double x, y, z;
};

std::string NoEsReal(const std::string& texto) { return "'" + texto + "' is not a valid floating point value"; }

class Poblacion_Datos : public testing::Test {
protected:
    // The separator does not belong to p: one left at ',' by an earlier test in the same process
    // would otherwise reach this one.
    void SetUp() override { plataforma::FijaSeparadorDecimal('.'); }

    // Loads and returns the message of the error, or "" when none.
    std::string Carga(const std::string& ruta)
    {
        return apoyo::MensajeDe([&] { p->CargaDatos(ruta); });
    }

    // Points in p count from 1 and the vector from 0, hence k + 1. A wrong count returns from this
    // helper only; the calling test goes on.
    void EsperaPuntos(const std::vector<TPunto>& puntos)
    {
        ASSERT_EQ(p->NumDatos, static_cast<int32_t>(puntos.size()));
        for (size_t k = 0; k < puntos.size(); ++k) {
            SCOPED_TRACE("punto " + std::to_string(k + 1));
            EXPECT_EQ(p->DatoX[k + 1], puntos[k].x);
            EXPECT_EQ(p->DatoY[k + 1], puntos[k].y);
            EXPECT_EQ(p->DatoZ[k + 1], puntos[k].z);
        }
    }

    std::unique_ptr<TPoblacion> p = ayudas::NuevaPoblacion();
};

}  // namespace

TEST_F(Poblacion_Datos, ExtraeCampoSegunLaTablaDeLineas)
{
    // Each line with its three fields in the order CargaDatos reads them: the
    // value, or the text that the conversion error quotes, or an overflow.
    constexpr const char* Bien = nullptr;
    // Compared by address, not by content, so the table and the check must use this same array. An
    // empty string is neither mark: it stands for a conversion error that quotes an empty text.
    static const char Desborda[] = "desborda";
    struct TCampo {
        double valor;
        const char* error;
    };
    // A field that the line lacks repeats the last one present, so "1;2" gives 1, 2, 2 and "7"
    // gives 7 three times, while a field present but empty, as in "1;2;", is an error. Blanks and
    // tabs around a field are dropped, those inside it are not. 1e400 overflows, but 1e-400 is
    // read as 0.
    struct {
        const char* linea;
        TCampo campos[3];
    } const casos[] = {
        {"1;2;3", {{1, Bien}, {2, Bien}, {3, Bien}}},
        {"1.5 ; -2 ; 3e2", {{1.5, Bien}, {-2, Bien}, {300, Bien}}},
        {"1;2;3;4", {{1, Bien}, {2, Bien}, {3, Bien}}},
        {"1;2;3;x", {{1, Bien}, {2, Bien}, {3, Bien}}},
        {"1;2", {{1, Bien}, {2, Bien}, {2, Bien}}},
        {"7", {{7, Bien}, {7, Bien}, {7, Bien}}},
        {"\t-0.25\t;\t1E-2 ;  +4.", {{-0.25, Bien}, {0.01, Bien}, {4, Bien}}},
        {"1;;3", {{1, Bien}, {0, ""}, {3, Bien}}},
        {"1;2;", {{1, Bien}, {2, Bien}, {0, ""}}},
        {"", {{0, ""}, {0, ""}, {0, ""}}},
        {" \t ", {{0, ""}, {0, ""}, {0, ""}}},
        {"1.5.2;2;3", {{0, "1.5.2"}, {2, Bien}, {3, Bien}}},
        {"1 2;3;4", {{0, "1 2"}, {3, Bien}, {4, Bien}}},
        {"1;2;1e400", {{1, Bien}, {2, Bien}, {0, Desborda}}},
        {"1;2;1e-400", {{1, Bien}, {2, Bien}, {0, Bien}}},
        {"1e;2;3", {{0, "1e"}, {2, Bien}, {3, Bien}}},
        {"+;.;-", {{0, "+"}, {0, "."}, {0, "-"}}},
    };
    for (char separador : {'.', ','}) {
        plataforma::FijaSeparadorDecimal(separador);
        for (const auto& caso : casos) {
            // The table is written with full stops; the line and the text that its error quotes go
            // through the same change, so one table serves both separators.
            const std::string linea = ConSeparador(caso.linea, separador, '.');
            for (int n = 1; n <= 3; ++n) {
                SCOPED_TRACE("<" + linea + "> campo " + std::to_string(n));
                const TCampo& campo = caso.campos[n - 1];
                // A callable, because ThrowsMessage has to make the call itself to catch what it
                // throws.
                const auto extrae = [&] { return TPoblacion::ExtraeCampo(linea, ';', n); };
                if (campo.error == Bien)
                    EXPECT_EQ(extrae(), campo.valor);
                else if (campo.error == Desborda)
                    EXPECT_THAT(extrae,
                                ThrowsMessage<plataforma::ErrorDesbordamiento>(StrEq("Floating point overflow")));
                else
                    EXPECT_THAT(extrae, ThrowsMessage<plataforma::ErrorConversion>(
                                            StrEq(NoEsReal(ConSeparador(campo.error, separador, '.')))));
            }
        }
    }
}

TEST_F(Poblacion_Datos, ExtraeCampoConOtroSeparadorDeCampos)
{
    EXPECT_EQ(TPoblacion::ExtraeCampo("1|2|3", '|', 2), 2.0);
    // Only the given character splits: with '|' the first field is the whole "1;2", which is no
    // number.
    EXPECT_THAT([] { TPoblacion::ExtraeCampo("1;2|3", '|', 1); },
                ThrowsMessage<plataforma::ErrorConversion>(StrEq(NoEsReal("1;2"))));
}

TEST_F(Poblacion_Datos, ArchivosYSusCasosLimite)
{
    // The points are those that must remain in p even when an error is expected: lines before the
    // bad one stay loaded. With linea-vacia.trio one point is kept and the error quotes an empty
    // field.
    struct {
        const char* archivo;
        char separador;
        std::vector<TPunto> puntos;
        std::string error;
    } const casos[] = {
        {"vacio.trio", '.', {}, ""},
        {"sin-fin-de-linea.trio", '.', {{1, 2, 3}, {4, 5, 6}}, ""},
        {"crlf.trio", '.', {{1, 2, 3}, {4.5, -6, 70}}, ""},
        {"cr-suelto.trio", '.', {{12, 3, 4}, {5, 6, 7}}, ""},
        {"ctrlz.trio", '.', {{1, 2, 3}, {4, 5, 5}}, ""},
        {"ctrlz-tras-fin-de-linea.trio", '.', {{1, 2, 3}}, ""},
        {"campos.trio", '.', {{1.5, -2, 300}, {1, 2, 3}, {1, 2, 2}, {7, 7, 7}}, ""},
        {"coma.trio", ',', {{1.5, -2, 300}, {0.25, 0.1, 7}}, ""},
        {"coma.trio", '.', {}, NoEsReal("1,5")},
        {"campos.trio", ',', {}, NoEsReal("1.5")},
        {"bom.trio", '.', {}, NoEsReal("\\ufeff1")},
        {"linea-vacia.trio", '.', {{1, 2, 3}}, NoEsReal("")},
        {"linea-de-blancos.trio", '.', {{1, 2, 3}}, NoEsReal("")},
        {"fin-de-linea-doble.trio", '.', {{1, 2, 3}, {4, 5, 6}}, NoEsReal("")},
        {"campo-vacio.trio", '.', {{1, 2, 3}}, NoEsReal("")},
        {"desborda.trio", '.', {{1, 2, 3}}, "Floating point overflow"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.archivo) + " con '" + caso.separador + "'");
        // Loads do not clear positions above NumDatos, so the check for 0 past the last point
        // needs a population that no earlier case has filled.
        p = ayudas::NuevaPoblacion();
        plataforma::FijaSeparadorDecimal(caso.separador);
        EXPECT_EQ(Carga(Fixture(caso.archivo)), caso.error);
        EsperaPuntos(caso.puntos);
        // A line that fails stores none of its fields.
        EXPECT_EQ(p->DatoX[caso.puntos.size() + 1], 0.0);
    }
}

TEST_F(Poblacion_Datos, MilLineasSeCarganEnteras)
{
    EXPECT_EQ(Carga(Fixture("mil.trio")), "");
    ASSERT_EQ(p->NumDatos, 1000);
    EXPECT_EQ(p->DatoX[1], 1.0);
    EXPECT_EQ(p->DatoX[1000], 1000.0);
    EXPECT_EQ(p->DatoY[1000], -1000.0);
    EXPECT_EQ(p->DatoZ[1000], 1000.5);
}

TEST_F(Poblacion_Datos, MasDeMilLineasSeRechazanTrasGuardarLasPrimeras)
{
    // Called without Carga, which returns only the text, so that the type of the exception is
    // checked too.
    EXPECT_THAT([&] { p->CargaDatos(Fixture("mil-uno.trio")); },
                ThrowsMessage<plataforma::Excepcion>(
                    StrEq("El archivo tiene más de 1000 líneas: se admiten como máximo 1000 puntos")));
    ASSERT_EQ(p->NumDatos, 1000);
    EXPECT_EQ(p->DatoZ[1000], 1000.5);
}

TEST_F(Poblacion_Datos, ByteVeintiseisTrasLaLineaMilTerminaElArchivo)
{
    apoyo::CarpetaTemporal carpeta;
    std::string contenido;
    for (int k = 1; k <= 1000; ++k)
        contenido += std::to_string(k) + ";0;0\r\n";
    // The literal is split after \x1A because a hexadecimal escape takes every hex digit that
    // follows and would swallow the 1001. The byte must end the file before the text after it
    // counts as a line, or the load would be refused for having more than 1000.
    EXPECT_EQ(Carga(carpeta.Escribe("mil.trio", contenido + "\x1A" "1001;0;0\n")), "");
    EXPECT_EQ(p->NumDatos, 1000);
}

TEST_F(Poblacion_Datos, ArchivoQueNoSeAbreDejaLosPuntosDeAntes)
{
    // Two points are loaded first so that a count left alone can be told from one reset to 0.
    ASSERT_EQ(Carga(Fixture("sin-fin-de-linea.trio")), "");
    ASSERT_EQ(p->NumDatos, 2);
    EXPECT_THAT([&] { p->CargaDatos(Fixture("no-existe.trio")); },
                ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("File not found")));
    EXPECT_EQ(p->NumDatos, 2);
    EXPECT_THAT([&] { p->CargaDatos(Fixture(".")); },
                ThrowsMessage<plataforma::ErrorEntradaSalida>(StrEq("I/O error 21")));
    EXPECT_EQ(p->NumDatos, 2);
}

TEST_F(Poblacion_Datos, UnaCargaQueFallaCuentaSoloLasLineasDeEsteArchivo)
{
    ASSERT_EQ(Carga(Fixture("campos.trio")), "");
    ASSERT_EQ(p->NumDatos, 4);
    EXPECT_EQ(Carga(Fixture("linea-vacia.trio")), NoEsReal(""));
    // One good line comes before the bad one: the count is neither the 4 of the earlier load nor 4
    // + 1.
    EXPECT_EQ(p->NumDatos, 1);
    // Positions above NumDatos are not cleared.
    EXPECT_EQ(p->DatoX[2], 1.0);
}

TEST_F(Poblacion_Datos, LineasMasLargasQueCualquierBloque)
{
    apoyo::CarpetaTemporal carpeta;
    const std::string blancos(200000, ' ');
    // The first line has 3 * 200000 + 5 = 600005 characters before its line end, with its digits
    // far apart; the second has no line end at all.
    const std::string ruta = carpeta.Escribe("larga.trio", blancos + "1;" + blancos + "2;3" + blancos + "\r\n4;5;6");
    EXPECT_EQ(Carga(ruta), "");
    EsperaPuntos({{1, 2, 3}, {4, 5, 6}});
}

// A user reads only the decimal separator of their locale: every example comes
// with a full stop (NAME.trio) and with a decimal comma (NAME-coma.trio), the
// same points in both, each refused under the other separator.
TEST_F(Poblacion_Datos, CadaEjemploEnAmbasFormas)
{
    std::vector<std::string> nombres;
    for (const auto& entrada : std::filesystem::directory_iterator(apoyo::Ejemplo("")))
        if (const std::string nombre = entrada.path().filename().string();
            nombre.ends_with(".trio") && !nombre.ends_with("-coma.trio"))
            nombres.push_back(nombre.substr(0, nombre.size() - 5));
    // Without a minimum, a folder with no examples would pass, as the loop would have nothing to
    // run over.
    ASSERT_GE(nombres.size(), 3u);
    for (const std::string& nombre : nombres) {
        SCOPED_TRACE(nombre);
        const std::string punto = apoyo::Ejemplo(nombre + ".trio");
        const std::string coma = apoyo::Ejemplo(nombre + "-coma.trio");
        // Holds the comma form while p tries each form under the wrong separator, so that both
        // series are still there to compare at the end.
        std::unique_ptr<TPoblacion> q = ayudas::NuevaPoblacion();
        plataforma::FijaSeparadorDecimal(',');
        ASSERT_EQ(apoyo::MensajeDe([&] { q->CargaDatos(coma); }), "");
        EXPECT_NE(Carga(punto), "");
        plataforma::FijaSeparadorDecimal('.');
        EXPECT_NE(Carga(coma), "");
        ASSERT_EQ(Carga(punto), "");
        ASSERT_GT(p->NumDatos, 0);
        ASSERT_EQ(q->NumDatos, p->NumDatos);
        for (int32_t k = 1; k <= p->NumDatos; ++k)
            ASSERT_TRUE(q->DatoX[k] == p->DatoX[k] && q->DatoY[k] == p->DatoY[k] && q->DatoZ[k] == p->DatoZ[k])
                << "punto " << k;
    }
}

// After a load, also one that an error cut short, a piece that divides by y
// is evaluated over the points loaded: kept ranges of an earlier series,
// where y was never 0, would prove it fault-free and let it be skipped.
TEST_F(Poblacion_Datos, UnaCargaRenuevaLosRangosDeXeY)
{
    apoyo::CarpetaTemporal carpeta;
    const struct {
        const char* nombre;
        const char* contenido;
        bool conError;
    } casos[] = {
        {"entera", "1;1;0\n2;0;0\n", false},
        {"cortada por un error", "1;1;0\n2;0;0\n3;x;0\n", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        ASSERT_EQ(Carga(carpeta.Escribe("sin-ceros.trio", "1;1;0\n2;2;0\n")), "");
        p->IniciaPoblacion(2);
        TIndividuo& ind = p->Individuos[1];
        ind.Creado = true;
        ind.NumPiezas = 3;
        // Piece 2 is x / y and piece 3 is x + y, which does not use piece 2: the division can
        // affect the result only by faulting.
        ind.Piezas[2] = ayudas::Pieza(funcion::Ninguna, true, 0, 0, operador::Division, true, 1, 0);
        ind.Piezas[3] = ayudas::Pieza(funcion::Ninguna, true, 0, 0, operador::Suma, true, 1, 0);
        // The values are 1 + 1 = 2 and 2 + 2 = 4 against z = 0, so the sum of squares is 4 + 16 =
        // 20.
        ASSERT_EQ(p->EvaluaIndividuo(1), 20.0);
        // Both contents put y = 0 at point 2, where piece 2 faults. In the second one the third
        // line fails after two points are stored, so NumDatos is 2 either way.
        EXPECT_EQ(Carga(carpeta.Escribe("con-cero.trio", caso.contenido)) != "", caso.conError);
        ASSERT_EQ(p->NumDatos, 2);
        EXPECT_EQ(p->EvaluaIndividuo(1), -1.0);
        EXPECT_TRUE(p->ErrorMatematico);
    }
}
