#include "Apoyo.h"
#include "Errores.h"
#include "Texto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

using plataforma::ErrorConversion;
using plataforma::ErrorDesbordamiento;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// The cases are written with a comma; the same text with a full stop must
// behave alike under a full stop.
using apoyo::ConSeparador;

struct CasoReal {
    const char* texto;
    double valor;
};

// Valid numbers: sign, digits with one separator, optional exponent.
const CasoReal Validos[] = {
    {"0", 0.0},
    {"1,5", 1.5},
    {"-2", -2.0},
    {"+7", 7.0},
    {"3e2", 300.0},
    {"3E2", 300.0},
    {"2,5e-3", 0.0025},
    {"1,5E+2", 150.0},
    {",5", 0.5},
    {"1,", 1.0},
    {"-,25", -0.25},
    {"007", 7.0},
    {"1e-400", 0.0},
    {"0e999999", 0.0},
    {"4,9406564584124654e-324", 4.9406564584124654e-324},
    {"1,7976931348623157e308", DBL_MAX},
    {"2147483647", 2147483647.0},
};

// Not numbers: each must be refused with the text quoted as it was given.
const char* const Invalidos[] = {
    "",
    "+",
    "-",
    ",",
    "+,",
    "e5",
    "1e",
    "1e+",
    "1E-",
    "1,2,3",
    "1,5,",
    "1 5",
    " 1",
    "1 ",
    "1e5,5",
    "0x10",
    "inf",
    "nan",
    "1d5",
    "--1",
    "1e2e3",
    "\xEF\xBB\xBF" "1",
};

}  // namespace

TEST(Texto, StrToFloatLeeElNumeroConAmbosSeparadores)
{
    for (char separador : {',', '.'}) {
        plataforma::FijaSeparadorDecimal(separador);
        for (const CasoReal& caso : Validos) {
            const std::string texto = ConSeparador(caso.texto, separador);
            SCOPED_TRACE(texto);
            EXPECT_EQ(plataforma::StrToFloat(texto), caso.valor);
        }
    }
}

TEST(Texto, StrToFloatRechazaLoQueNoEsUnNumero)
{
    for (char separador : {',', '.'}) {
        plataforma::FijaSeparadorDecimal(separador);
        for (const char* crudo : Invalidos) {
            const std::string texto = ConSeparador(crudo, separador);
            SCOPED_TRACE(texto);
            EXPECT_THAT([&] { plataforma::StrToFloat(texto); },
                        ThrowsMessage<ErrorConversion>(
                            StrEq("'" + texto + "' is not a valid floating point value")));
        }
    }
}

TEST(Texto, StrToFloatSoloAceptaElSeparadorFijado)
{
    plataforma::FijaSeparadorDecimal(',');
    EXPECT_EQ(plataforma::StrToFloat("1,5"), 1.5);
    EXPECT_THAT([] { plataforma::StrToFloat("1.5"); },
                ThrowsMessage<ErrorConversion>(StrEq("'1.5' is not a valid floating point value")));

    plataforma::FijaSeparadorDecimal('.');
    EXPECT_EQ(plataforma::StrToFloat("1.5"), 1.5);
    EXPECT_THAT([] { plataforma::StrToFloat("1,5"); },
                ThrowsMessage<ErrorConversion>(StrEq("'1,5' is not a valid floating point value")));
}

// A message is shown through what(), which ends at the first byte 0: control
// bytes in a quoted text are written out, every other byte stays as it is.
TEST(Texto, LaCitaMuestraLosBytesDeControl)
{
    using namespace std::string_literals;
    plataforma::FijaSeparadorDecimal('.');
    struct {
        std::string texto;
        std::string cita;
    } const casos[] = {
        {"\x7f" "ELF\x02\x01\x01\0\0\0>"s, "\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00>"},
        {"1\t5"s, "1\\x095"},
        {"1\x1f" "5"s, "1\\x1f5"},
        {"\0"s, "\\x00"},
        {"\xf1\x80\xff 1\\x00"s, "\xf1\x80\xff 1\\x00"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.cita);
        EXPECT_EQ(apoyo::MensajeDe([&] { plataforma::StrToFloat(caso.texto); }),
                  "'" + caso.cita + "' is not a valid floating point value");
        EXPECT_EQ(apoyo::MensajeDe([&] { plataforma::StrToInt(caso.texto); }),
                  "'" + caso.cita + "' is not a valid integer value");
    }
}

TEST(Texto, StrToFloatDesbordaMasAllaDeLosDobles)
{
    plataforma::FijaSeparadorDecimal('.');
    for (const char* texto : {"1e400", "-1e400", "1.8e308", "1000e306", "0.1e310", "1e99999999999999999999"}) {
        SCOPED_TRACE(texto);
        EXPECT_THAT([&] { plataforma::StrToFloat(texto); },
                    ThrowsMessage<ErrorDesbordamiento>(StrEq("Floating point overflow")));
    }
    // Too small is not an error: it reads as zero, keeping the sign.
    EXPECT_EQ(plataforma::StrToFloat("0.001e-400"), 0.0);
    EXPECT_TRUE(std::signbit(plataforma::StrToFloat("-1e-400")));
}

TEST(Texto, TrimQuitaLosBytesDeControlYBlancosDeAmbosLados)
{
    using namespace std::string_literals;
    struct {
        std::string texto, esperado;
    } const casos[] = {
        {"", ""},
        {" \t ", ""},
        {"\t 1,5 \r\n", "1,5"},
        {"\x01\x1A" "a b\x1F ", "a b"},
        {"\0x\0"s, "x"},
        // Bytes above 127 are text, not blanks, also where char is signed.
        {"\xA0x\xFF", "\xA0x\xFF"},
        {"!x!", "!x!"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(plataforma::Trim(caso.texto), caso.esperado);
    }
}

TEST(Texto, StrToIntLeeEnterosDe32Bits)
{
    struct {
        const char* texto;
        int32_t valor;
    } const casos[] = {
        {"0", 0},
        {"42", 42},
        {"-42", -42},
        {"+42", 42},
        {"  2000", 2000},
        {"0010000", 10000},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        EXPECT_EQ(plataforma::StrToInt(caso.texto), caso.valor);
    }
}

TEST(Texto, StrToIntRechazaLoQueNoEsUnEntero)
{
    for (const char* texto : {"", " ", "+", "-", "2147483648", "-2147483649", "99999999999999999999",
                              "1,5", "1.5", "1e3", "12a", "2000 ", "--1", "0x10"}) {
        SCOPED_TRACE(texto);
        EXPECT_THAT([&] { plataforma::StrToInt(texto); },
                    ThrowsMessage<ErrorConversion>(
                        StrEq(std::string("'") + texto + "' is not a valid integer value")));
    }
}

TEST(Texto, FloatToStrEscribe15CifrasRedondeandoHaciaArriba)
{
    struct {
        double valor;
        const char* texto;
    } const casos[] = {
        {0.0, "0"},
        {0.5, "0,5"},
        {7.0, "7"},
        {1.0, "1"},
        {1500.0, "1500"},
        {12.5, "12,5"},
        {2.0 / 3.0, "0,666666666666667"},
        {1.0 / 3.0, "0,333333333333333"},
        {0.1, "0,1"},
        {123.456, "123,456"},
        {0.0001, "0,0001"},
        {0.00012345, "0,00012345"},
        {0.00005, "5E-5"},
        {1.25e-7, "1,25E-7"},
        {1.5e-5, "1,5E-5"},
        {2147483647.0, "2147483647"},
        {100000000000000.0, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        // Exact ties at the 16th digit go up, not to even.
        {123456789012344.5, "123456789012345"},
        {100000000000000.5, "100000000000001"},
        {122.0704345703125, "122,070434570313"},
        {2.384185791015625e-07, "2,38418579101563E-7"},
        // Rounding may carry into a new digit and so change the notation.
        {999999999999999.5, "1E15"},
        {999999999999999.875, "1E15"},
        {0.0000999999999999999912396464463171241732197813689708709716796875, "0,0001"},
        {1e15, "1E15"},
        {1000000000000000.5, "1E15"},
        {1234567890123456.0, "1,23456789012346E15"},
        {1e100, "1E100"},
        {DBL_MAX, "1,79769313486232E308"},
        {4.9406564584124654e-324, "4,94065645841247E-324"},
        {-1.5, "-1,5"},
        {-0.00005, "-5E-5"},
    };
    for (char separador : {',', '.'}) {
        plataforma::FijaSeparadorDecimal(separador);
        for (const auto& caso : casos) {
            const std::string esperado = ConSeparador(caso.texto, separador);
            SCOPED_TRACE(esperado);
            EXPECT_EQ(plataforma::FloatToStr(caso.valor), esperado);
        }
    }
}

TEST(Texto, FloatToStrYStrToFloatConservan15Cifras)
{
    // Fifteen significant digits always survive the round trip through text.
    plataforma::FijaSeparadorDecimal(',');
    for (double valor : {0.1, 2.0 / 3.0, 1234.5678, 3.14159265358979, 6.02214076e23, 1e-300}) {
        const std::string texto = plataforma::FloatToStr(valor);
        SCOPED_TRACE(texto);
        EXPECT_EQ(plataforma::FloatToStr(plataforma::StrToFloat(texto)), texto);
    }
}
