#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Conversions between numbers and text as the user reads and writes them:
// the decimal separator is the user's, set once at start-up (tests set it
// themselves), and no thousands separator is ever written or accepted.
namespace plataforma {

char SeparadorDecimal();
void FijaSeparadorDecimal(char separador);

// Removes every leading and trailing byte with a code from 0 to 32.
std::string Trim(std::string_view texto);

// The character whose UTF-8 sequence starts at texto[i], and the sequence's
// length; length 0 where none starts there: a stray or cut sequence, an
// overlong form, a surrogate, a code beyond U+10FFFF.
struct TCaracterUtf8 {
    char32_t Codigo;
    size_t Largo;
};
TCaracterUtf8 CaracterUtf8(std::string_view texto, size_t i);

// Where the letter as the user sees it (an extended grapheme cluster of
// Unicode 15.0: a base with its combining marks, an emoji with its modifiers
// and joined emoji, a flag, a Hangul syllable) that starts at texto[i] ends.
// A byte that starts no character is a letter of its own.
size_t FinDeGrafema(std::string_view texto, size_t i);

// The length of the longest start of `texto` of at most `maximo` bytes that
// ends between two such letters: a cut there splits no UTF-8 sequence and
// leaves no base without its marks. Only where the first letter alone is
// longer than `maximo` does the cut fall inside it, after its last whole
// character that fits, so that something of the text is still shown.
size_t CorteEntreGrafemas(std::string_view texto, size_t maximo);

// An optional sign, digits with at most one decimal separator, and an optional
// exponent (E or e, an optional sign, digits). Nothing else, not even blanks.
// Raises ErrorConversion, or ErrorDesbordamiento beyond the range of doubles;
// a number too small for a double reads as zero.
double StrToFloat(std::string_view texto);

// Blanks, then an optional sign and decimal digits that fit in 32 bits.
// Raises ErrorConversion otherwise.
int32_t StrToInt(std::string_view texto);

// General format with 15 significant digits, rounded half up: fixed notation
// from 0.0001 up to below 10^15, scientific notation ("1,25E-7") outside.
std::string FloatToStr(double valor);

std::string IntToStr(int64_t valor);

}  // namespace plataforma
