// LeeResultados, which --resume and merge run on files that a user, a
// spreadsheet or a killed run wrote, on any bytes in both formats. It must
// give rows or raise TErrorDeResultados, nothing else; the whole rows must
// end at a line end, an unfinished last row be the bytes after it; and the
// rows it gives must write and read back as themselves.

#include "Fila.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Falla(const char* que, TFormato formato)
{
    std::fprintf(stderr, "%s (%s)\n", que, formato == TFormato::Csv ? "CSV" : "JSON Lines");
    std::abort();
}

// The text the rows write; NaN in a CSV field reads back as NaN, which no
// comparison of the rows themselves would call equal.
std::string Texto(const std::vector<TFila>& filas, TFormato formato)
{
    std::string texto = formato == TFormato::Csv ? EncabezadoCsv() : std::string();
    for (const TFila& fila : filas)
        texto += TextoDeFila(fila, formato);
    return texto;
}

void Comprueba(std::string_view bytes, TFormato formato)
{
    TLectura lectura;
    try {
        lectura = LeeResultados(bytes, formato, "r");
    } catch (const TErrorDeResultados&) {
        return;
    }
    if (lectura.BytesCompletos > bytes.size())
        Falla("whole rows past the end", formato);
    if (lectura.UltimaIncompleta != (lectura.BytesCompletos < bytes.size()))
        Falla("an unfinished row that is not the bytes after the whole ones", formato);
    if (lectura.BytesCompletos > 0 && bytes[lectura.BytesCompletos - 1] != '\n')
        Falla("whole rows that do not end at a line end", formato);
    if (lectura.UltimaIncompleta && bytes.substr(lectura.BytesCompletos).find('\n') != std::string_view::npos)
        Falla("an unfinished row with a line end in it", formato);
    // JSON writes a name that is not UTF-8 with U+FFFD: only CSV rows keep every byte.
    const std::string escrito = Texto(lectura.Filas, formato);
    TLectura otra;
    try {
        otra = LeeResultados(escrito, formato, "r");
    } catch (const TErrorDeResultados&) {
        Falla("rows as written do not read back", formato);
    }
    if (otra.UltimaIncompleta || otra.Filas.size() != lectura.Filas.size() || Texto(otra.Filas, formato) != escrito)
        Falla("rows as written read back as others", formato);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano)
{
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tamano);
    Comprueba(bytes, TFormato::Csv);
    Comprueba(bytes, TFormato::JsonLines);
    return 0;
}
