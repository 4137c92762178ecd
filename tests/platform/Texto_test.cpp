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

// Not numbers: each must be refused with the text quoted as it was given (a
// byte-order mark before a number, refused as well, is quoted written out).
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

// A message is shown through what(), which ends at the first byte 0, in a box
// that draws control, bidirectional, zero-width and other format characters
// as nothing, as an empty box or by breaking or reordering the line: those
// are written out, one byte that is no UTF-8 as \xNN, a character as \uNNNN;
// all other text as it is.
TEST(Texto, LaCitaMuestraLoQueLaCajaNoDibujaria)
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
        // C1 controls.
        {"1\xc2\x80" "5", "1\\u00805"},
        {"1\xc2\x85" "5", "1\\u00855"},
        {"1\xc2\x9f" "5", "1\\u009f5"},
        // Bidirectional controls: an override would turn the rest of the
        // message round, quote and all.
        {"1\xe2\x80\xae" "5", "1\\u202e5"},
        {"1\xe2\x80\xaa" "5", "1\\u202a5"},
        {"1\xe2\x81\xa6" "5\xe2\x81\xa9", "1\\u20665\\u2069"},
        {"\xe2\x80\x8e" "1\xe2\x80\x8f", "\\u200e1\\u200f"},
        {"1\xd8\x9c" "5", "1\\u061c5"},
        // Zero-width characters, the byte-order mark among them.
        {"1\xe2\x80\x8b" "5", "1\\u200b5"},
        {"1\xe2\x80\x8c\xe2\x80\x8d" "5", "1\\u200c\\u200d5"},
        {"1\xe2\x81\xa0" "5", "1\\u20605"},
        {"\xef\xbb\xbf" "1", "\\ufeff1"},
        // Other format characters, separators that break the line, and
        // characters that may draw as nothing: soft hyphen, line and paragraph
        // separators, an invisible operator, a grapheme joiner, a variation
        // selector, a tag (beyond U+FFFF), an Arabic number sign, an
        // annotation anchor, Hangul fillers, a Mongolian vowel separator.
        {"1\xc2\xad" "2", "1\\u00ad2"},
        {"1\xe2\x80\xa8" "2\xe2\x80\xa9", "1\\u20282\\u2029"},
        {"1\xe2\x81\xa1" "2\xcd\x8f", "1\\u20612\\u034f"},
        {"1\xef\xb8\x8f\xf3\xa0\x81\x81", "1\\ufe0f\\U000e0041"},
        {"\xd8\x80" "1\xef\xbf\xb9" "2\xe3\x85\xa4", "\\u06001\\ufff92\\u3164"},
        {"1\xe1\xa0\x8e" "2\xe1\x85\x9f", "1\\u180e2\\u115f"},
        // Bytes that are no UTF-8, each on its own: stray, cut short, overlong,
        // a surrogate, beyond U+10FFFF. A backslash is text like any other.
        {"\xf1\x80\xff 1\\x00"s, "\\xf1\\x80\\xff 1\\x00"},
        {"1\xe2\x80", "1\\xe2\\x80"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xe9t\xe9", "\\xe9t\\xe9"},
        // Text that draws as it is stays byte for byte, also next to the
        // ranges above (~ U+00A1 U+00AC U+00AE U+0606 U+061B U+2010 U+2027
        // U+2030 U+2070 U+3163 U+FF01 U+FFFC), CJK, an emoji.
        {"m\xc3\xa1s", "m\xc3\xa1s"},
        {"~\xc2\xa1\xc2\xac\xc2\xae\xd8\x86\xd8\x9b\xe2\x80\x90\xe2\x80\xa7",
         "~\xc2\xa1\xc2\xac\xc2\xae\xd8\x86\xd8\x9b\xe2\x80\x90\xe2\x80\xa7"},
        {"\xe2\x80\xb0\xe2\x81\xb0\xe3\x85\xa3\xef\xbc\x81\xef\xbf\xbc",
         "\xe2\x80\xb0\xe2\x81\xb0\xe3\x85\xa3\xef\xbc\x81\xef\xbf\xbc"},
        {"\xe6\x95\xb0\xe5\xad\x97 \xf0\x9f\x98\x80", "\xe6\x95\xb0\xe5\xad\x97 \xf0\x9f\x98\x80"},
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
