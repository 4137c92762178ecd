/*
 * Checks how UTF-8 text divides into letters as a reader sees them, and how it is cut to a byte
 * limit. One table lists texts already divided, which are joined and then divided again through
 * FinDeGrafema; another pairs a text and a limit with the cut expected from CorteEntreGrafemas.
 * The last test ties the two functions together, taking the boundaries from the first and holding
 * the second to them limit after limit. Offsets and limits are in bytes.
 */
#include "Texto.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using plataforma::CorteEntreGrafemas;
using plataforma::FinDeGrafema;

namespace {

// The letters, as the user sees them, that a text is made of.
std::vector<std::string> Letras(std::string_view texto)
{
    std::vector<std::string> letras;
    for (size_t i = 0; i < texto.size();) {
        const size_t fin = FinDeGrafema(texto, i);
        // Without progress this loop would not end, and an end past the text would be no letter.
        // The single string returned matches no table row, so the comparison fails and prints the
        // offset.
        if (fin <= i || fin > texto.size())
            return {"(FinDeGrafema no avanza en " + std::to_string(i) + ")"};
        letras.emplace_back(texto.substr(i, fin - i));
        i = fin;
    }
    return letras;
}

struct CasoLetras {
    const char* nombre;
    std::vector<std::string> letras;
};

// Each string is one whole letter, so the commas mark the expected boundaries. Regional indicators
// pair from the left and an odd last one stands alone; a byte that is not valid UTF-8 is a letter
// by itself, and a mark after it does not join it.
const CasoLetras CasosLetras[] = {
    {"ASCII", {"a", "b", "1"}},
    {"tilde combinada", {"e\u0301", "x"}},
    {"varias marcas", {"a\u0308\u0301\u0323", "b"}},
    {"marca tras blanco", {" \u0301", "a"}},
    {"suplementario CJK", {"\U00020000", "\U0002A6D6", "\U00020001"}},
    {"emoji", {"\U0001F600", "\U0001F601"}},
    {"tono de piel", {"\U0001F44D\U0001F3FD", "\U0001F44D"}},
    {"selector de variante", {"\u2764\uFE0F", "\u2764"}},
    {"tecla", {"1\uFE0F\u20E3", "2"}},
    {"emoji unidos", {"\U0001F469\u200D\U0001F4BB", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"}},
    {"unidos con tono", {"\U0001F469\U0001F3FD\u200D\U0001F4BB", "a"}},
    {"arco iris", {"\U0001F3F3\uFE0F\u200D\U0001F308"}},
    {"unión tras una letra", {"a\u200D", "b"}},
    {"unión doble", {"\U0001F469\u200D\u200D", "\U0001F4BB"}},
    {"banderas", {"\U0001F1EA\U0001F1F8", "\U0001F1EB\U0001F1F7", "\U0001F1EF"}},
    {"bandera de etiquetas",
     {"\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", "x"}},
    {"jamos", {"\u1100\u1161\u11A8", "\u1100"}},
    {"sílaba y final", {"\uAC00\u11A8", "\uAC01\u11A8", "\uAC01"}},
    {"devanagari", {"\u0915\u093F", "\u0915\u094D", "\u0937"}},
    {"prefijo", {"\u0600\u0661", "1"}},
    {"CR LF", {"a", "\r\n", "b"}},
    {"marca tras control", {"\n", "\u0301", "\t", "\u0301"}},
    {"byte suelto", {"\xFF", "e\u0301", "\xC3", "a"}},
    {"secuencia cortada antes de una marca", {"\xE2", "\x80", "\u0301"}},
};

TEST(Grafemas, FinDeGrafemaSeparaLasLetrasComoLasVeElUsuario)
{
    for (const CasoLetras& caso : CasosLetras) {
        // Joining the letters tests both errors at once: a letter split in two, and neighbours run
        // together.
        std::string texto;
        for (const std::string& letra : caso.letras)
            texto += letra;
        EXPECT_EQ(Letras(texto), caso.letras) << caso.nombre;
    }
}

struct CasoCorte {
    const char* nombre;
    std::string texto;
    size_t maximo;
    size_t corte;
};

std::string Veces(std::string_view pieza, size_t n)
{
    std::string texto;
    for (size_t i = 0; i < n; ++i)
        texto += pieza;
    return texto;
}

// The cut is the last letter end within the limit. For "xx" and 3-byte letters under 100, 2 + 32 *
// 3 = 98 fits and 101 does not.
const CasoCorte CasosCorte[] = {
    {"cabe entero", "abc", 100, 3},
    {"vacío", "", 100, 0},
    {"máximo 0", "abc", 0, 0},
    {"ASCII", "abcdef", 4, 4},
    {"antes de la marca de su base", "ae\u0301", 3, 1},
    {"con su marca", "ae\u0301", 4, 4},
    // 33 decomposed letters of 3 bytes after one byte: 100 bytes exactly.
    {"e con tilde combinada, justo", "x" + Veces("e\u0301", 33), 100, 100},
    {"e con tilde combinada", "xx" + Veces("e\u0301", 40), 100, 98},
    {"suplementario CJK", Veces("\U00020000", 30), 100, 100},
    {"suplementario CJK a mitad", "x" + Veces("\U00020000", 30), 100, 97},
    {"emoji", "xy" + Veces("\U0001F600", 30), 100, 98},
    {"tono de piel", Veces("\U0001F44D\U0001F3FD", 20), 100, 96},
    {"selector de variante", Veces("\u2764\uFE0F", 30), 100, 96},
    {"emoji unidos", Veces("\U0001F469\u200D\U0001F4BB", 20), 100, 99},
    {"banderas", Veces("\U0001F1EA\U0001F1F8", 20), 100, 96},
    {"jamos", Veces("\u1100\u1161\u11A8", 20), 100, 99},
    // No whole letter fits: the first one is cut after a character, so that
    // something shows.
    {"letra mayor que el máximo", "e" + Veces("\u0301", 200), 100, 99},
    {"emoji unidos mayores que el máximo",
     "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 24, 21},
    {"bytes sueltos", Veces("\xFF", 120), 100, 100},
};

TEST(Grafemas, CorteEntreGrafemasNoPartePalabrasNiLetras)
{
    for (const CasoCorte& caso : CasosCorte)
        EXPECT_EQ(CorteEntreGrafemas(caso.texto, caso.maximo), caso.corte) << caso.nombre;
}

// Wherever the cut falls, what is left is a start of the text's letters.
TEST(Grafemas, ElCorteCaeSiempreEntreLetras)
{
    const std::string texto = "x\u0301\U0001F469\U0001F3FD\u200D\U0001F4BB\U0001F1EA\U0001F1F8"
                              "\u1100\u1161\u11A8\U00020000e\u0308\u0301\r\n\u2764\uFE0F\xFF";
    std::vector<size_t> fronteras = {0};
    for (size_t i = 0; i < texto.size(); i = FinDeGrafema(texto, i))
        fronteras.push_back(FinDeGrafema(texto, i));
    // Starts at the end of the first letter, byte 3, because below it no whole letter fits and the
    // cut may fall inside that letter.
    for (size_t maximo = fronteras[1]; maximo <= texto.size(); ++maximo) {
        size_t esperado = 0;
        // The boundaries ascend, so the last one assigned is the largest within the limit: 17
        // gives 3, and 18, where the joined emoji ends, gives 18.
        for (size_t f : fronteras)
            if (f <= maximo)
                esperado = f;
        EXPECT_EQ(CorteEntreGrafemas(texto, maximo), esperado) << maximo;
    }
}

}  // namespace
