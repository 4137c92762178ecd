/*
 * Checks the parts of tarvelio-cli one by one: seed lists, result rows and hall of fame as CSV and
 * JSON Lines, fit measures, the closing summary, the progress line with its time estimate, the
 * sharing of threads, option values and the race between seeds. Texts to be read are built in
 * memory, mostly by the writing functions under test, and a few are spelled out by hand to pin the
 * format itself. Times are passed in as seconds, so no test waits for a clock. FilaDeEjemplo and
 * FilaRefinada supply the rows of the format tests, and the long literal texts there repeat their
 * values: change both together.
 */
#include "Busqueda.h"
#include "Carrera.h"
#include "Estimacion.h"
#include "Fila.h"
#include "Frente.h"
#include "Opciones.h"
#include "Progreso.h"
#include "Reparto.h"
#include "Semillas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

// A row whose values are hard to carry through text: a comma and quotes in the file name, numbers
// at the edge of their types, and doubles that come back changed if written with too few digits.
TFila FilaDeEjemplo()
{
    TFila fila;
    fila.Archivo = "datos/serie, \"b\".trio";
    fila.Poblacion = 2000;
    // The largest 32-bit unsigned value; read through a signed 32-bit integer it would not fit.
    fila.Semilla = 4294967295u;
    // Beyond 32 bits, so the cycles must stay 64-bit all the way through writing and reading.
    fila.Ciclos = 123456789012;
    // In doubles this sum is 0.30000000000000004, not 0.3, so 15 or 16 significant digits would
    // read back as another number.
    fila.Error = 0.1 + 0.2;
    fila.R2 = -3.5e-10;
    fila.Rmse = 2.0 / 3.0;
    // The decimal comma makes the CSV writer quote this field, while the expression below, with
    // its decimal point, stays bare.
    fila.Ecuacion = "(seno(y*1,00320886898709)*x)";
    fila.Expresion = "(sin(y*1.0032088689870877)*x)";
    return fila;
}

// The same row refined and simplified, as this tarvelio-cli writes rows.
TFila FilaRefinada()
{
    // Starting from the example row keeps the nine earlier columns identical, which the
    // comparisons with MismaBusqueda depend on.
    TFila fila = FilaDeEjemplo();
    fila.ErrorRefinado = 0.25;
    fila.R2Refinado = 0.75;
    fila.EcuacionRefinada = "(seno(y*1)*x)";
    fila.ExpresionRefinada = "(sin(y*1.0)*x)";
    fila.Simplificada = "x*sin(y)";
    // One backslash in memory: CSV writes it as it is, JSON must double it.
    fila.Latex = "x \\sin(y)";
    return fila;
}

}  // namespace

// The result is sorted and free of repeats whatever the order of the list: "100,1-3,2" gives 1, 2,
// 3, 100, the 2 counted once. The last case ends at the largest 32-bit value, where a 32-bit
// counter compared with <= would wrap to 0 and never stop.
TEST(Cli_Semillas, ListasValidas)
{
    struct {
        const char* lista;
        std::vector<uint32_t> semillas;
    } const casos[] = {
        {"1", {1}},
        {"0", {0}},
        {"3-5", {3, 4, 5}},
        {"1-3,100", {1, 2, 3, 100}},
        {"100,1-3,2", {1, 2, 3, 100}},
        {"7-7", {7}},
        {"4294967294-4294967295", {4294967294u, 4294967295u}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(LeeSemillas(c.lista), c.semillas) << c.lista;
}

// The message quotes the piece that failed, not the whole list: "1," names the empty piece after
// the comma. In "0-4294967295" both ends are valid seeds, and it is the limit on their number that
// refuses the 4294967296 of them.
TEST(Cli_Semillas, ListasMalasDicenQueFalla)
{
    struct {
        const char* lista;
        const char* mensaje;
    } const casos[] = {
        {"", "bad seed \"\""},
        {"x", "bad seed \"x\""},
        {"-1", "bad seed \"-1\""},
        {"1,", "bad seed \"\""},
        {"1-", "bad seed \"1-\""},
        {"5-2", "bad seed range \"5-2\": it ends before it begins"},
        {"4294967296", "bad seed \"4294967296\""},
        {" 1", "bad seed \" 1\""},
        {"1-2-3", "bad seed \"1-2-3\""},
        {"0-4294967295", "more than 1000000 seeds"},
    };
    for (const auto& c : casos) {
        try {
            LeeSemillas(c.lista);
            // Reached only when nothing was thrown; an exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "accepted: " << c.lista;
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.mensaje)) << c.lista;
        }
    }
}

TEST(Cli_Fila, CsvYJsonSeLeenComoSeEscribieron)
{
    // Unset numbers must come back unset and not as 0, and empty texts as empty, in both formats.
    TFila vacia = FilaDeEjemplo();
    vacia.Error.reset();
    vacia.R2.reset();
    vacia.Rmse.reset();
    vacia.Ecuacion.clear();
    vacia.Expresion.clear();
    TFila conSaltoDeLinea = FilaRefinada();
    // A line break inside a quoted CSV field does not end the row, so a reader that first splits
    // the text at each line break would fail here.
    conSaltoDeLinea.Archivo = "a\nb.trio";
    conSaltoDeLinea.Latex = "\\frac{x,\"y\"}{2}\n";
    // A carriage return that is the last field's own, quoted, before the line end.
    TFila conRetorno = FilaRefinada();
    // The latex text is the last column, so unquoted this would be written as "x y", CR, LF and
    // read as a CR LF line end, losing the CR.
    conRetorno.Latex = "x y\r";
    for (const TFormato formato : {TFormato::Csv, TFormato::JsonLines}) {
        const std::vector<TFila> filas = {FilaDeEjemplo(), vacia, conSaltoDeLinea, FilaRefinada(), conRetorno};
        // JSON Lines has no header: each row carries its own keys.
        std::string texto = formato == TFormato::Csv ? EncabezadoCsv() : "";
        for (const TFila& fila : filas)
            texto += TextoDeFila(fila, formato);
        const TLectura lectura = LeeResultados(texto, formato, "r");
        // Rows are compared whole, doubles included, so the digits written must give back exactly
        // the same value.
        EXPECT_EQ(lectura.Filas, filas);
        EXPECT_FALSE(lectura.UltimaIncompleta);
        EXPECT_EQ(lectura.BytesCompletos, texto.size());
    }
}

TEST(Cli_Fila, LaFilaCsvEsLaDeLaCabecera)
{
    // The columns of an earlier tarvelio-cli, as its files hold them.
    EXPECT_EQ(EncabezadoCsv(TVersion::Previa), "file,population,seed,cycles,error,r2,rmse,equation,expression\n");
    // Writing in the earlier version drops the six refined columns even though this row has them.
    // The literal also fixes the CSV rules: a field with a comma or a quote is quoted, and quotes
    // inside it are doubled.
    EXPECT_EQ(TextoDeFila(FilaRefinada(), TFormato::Csv, TVersion::Previa),
              "\"datos/serie, \"\"b\"\".trio\",2000,4294967295,123456789012,0.30000000000000004,"
              "-3.4999999999999998e-10,0.66666666666666663,\"(seno(y*1,00320886898709)*x)\","
              "(sin(y*1.0032088689870877)*x)\n");
    // JSON writes the shortest digits that read back as the same double, CSV 17 significant ones:
    // -3.5e-10 here and -3.4999999999999998e-10 above are the same number.
    EXPECT_EQ(TextoDeFila(FilaRefinada(), TFormato::JsonLines, TVersion::Previa),
              "{\"file\":\"datos/serie, \\\"b\\\".trio\",\"population\":2000,\"seed\":4294967295,"
              "\"cycles\":123456789012,\"error\":0.30000000000000004,\"r2\":-3.5e-10,"
              "\"rmse\":0.6666666666666666,\"equation\":\"(seno(y*1,00320886898709)*x)\","
              "\"expression\":\"(sin(y*1.0032088689870877)*x)\"}\n");

    // Today's: the same columns first, then the refined and simplified ones.
    EXPECT_EQ(EncabezadoCsv(), "file,population,seed,cycles,error,r2,rmse,equation,expression,refined_error,"
                               "refined_r2,refined_equation,refined_expression,simplified,latex\n");
    EXPECT_EQ(TextoDeFila(FilaRefinada(), TFormato::Csv),
              "\"datos/serie, \"\"b\"\".trio\",2000,4294967295,123456789012,0.30000000000000004,"
              "-3.4999999999999998e-10,0.66666666666666663,\"(seno(y*1,00320886898709)*x)\","
              "(sin(y*1.0032088689870877)*x),0.25,0.75,(seno(y*1)*x),(sin(y*1.0)*x),x*sin(y),"
              "x \\sin(y)\n");
    // A row that was never refined still fills the 15 columns: six commas follow the expression,
    // one before each empty field.
    EXPECT_EQ(TextoDeFila(FilaDeEjemplo(), TFormato::Csv),
              "\"datos/serie, \"\"b\"\".trio\",2000,4294967295,123456789012,0.30000000000000004,"
              "-3.4999999999999998e-10,0.66666666666666663,\"(seno(y*1,00320886898709)*x)\","
              "(sin(y*1.0032088689870877)*x),,,,,,\n");
    EXPECT_EQ(TextoDeFila(FilaRefinada(), TFormato::JsonLines),
              "{\"file\":\"datos/serie, \\\"b\\\".trio\",\"population\":2000,\"seed\":4294967295,"
              "\"cycles\":123456789012,\"error\":0.30000000000000004,\"r2\":-3.5e-10,"
              "\"rmse\":0.6666666666666666,\"equation\":\"(seno(y*1,00320886898709)*x)\","
              "\"expression\":\"(sin(y*1.0032088689870877)*x)\",\"refined_error\":0.25,"
              "\"refined_r2\":0.75,\"refined_equation\":\"(seno(y*1)*x)\","
              "\"refined_expression\":\"(sin(y*1.0)*x)\",\"simplified\":\"x*sin(y)\","
              "\"latex\":\"x \\\\sin(y)\"}\n");
}

// Files of the earlier columns read as they were, their rows without the
// refined ones; a row of the one kind in a file of the other is no row.
TEST(Cli_Fila, LosArchivosDeLasColumnasPreviasSeLeen)
{
    const TFila refinada = FilaRefinada();
    const TFila previa = FilaDeEjemplo();
    for (const TFormato formato : {TFormato::Csv, TFormato::JsonLines}) {
        // In CSV the header tells which version the file has; in JSON Lines there is only the row
        // to tell it by.
        const std::string texto = (formato == TFormato::Csv ? EncabezadoCsv(TVersion::Previa) : "") +
                                  TextoDeFila(refinada, formato, TVersion::Previa);
        const TLectura lectura = LeeResultados(texto, formato, "r");
        EXPECT_EQ(lectura.Version, TVersion::Previa);
        ASSERT_EQ(lectura.Filas.size(), 1u);
        // What is read equals the row before refining, so the refined fields are left unset or
        // empty and not filled in from the others.
        EXPECT_EQ(lectura.Filas[0], previa);
        EXPECT_FALSE(TieneRefinado(lectura.Filas[0]));
        // The same search, with and without its refined columns.
        EXPECT_TRUE(MismaBusqueda(lectura.Filas[0], refinada));
        EXPECT_TRUE(MismaBusqueda(refinada, lectura.Filas[0]));
        EXPECT_EQ(LeeResultados((formato == TFormato::Csv ? EncabezadoCsv() : "") + TextoDeFila(refinada, formato),
                                formato, "r")
                      .Version,
                  TVersion::Actual);
    }
    // Where both rows have refined columns these count too: a different simplified text makes
    // another search of it.
    TFila otra = refinada;
    otra.Simplificada = "sin(y)*x";
    EXPECT_FALSE(MismaBusqueda(refinada, otra));
    TFila otroError = previa;
    // A difference in the earlier columns is enough by itself, with no refined values on either
    // side.
    otroError.Error = 0.5;
    EXPECT_FALSE(MismaBusqueda(refinada, otroError));
    // Fifteen fields under a header of nine, and below it nine under a header of fifteen: the
    // header fixes the count for the whole file, so the two kinds of row cannot be mixed.
    EXPECT_THROW(LeeResultados(EncabezadoCsv(TVersion::Previa) + TextoDeFila(refinada, TFormato::Csv), TFormato::Csv,
                               "r"),
                 TErrorDeResultados);
    EXPECT_THROW(LeeResultados(EncabezadoCsv() + TextoDeFila(refinada, TFormato::Csv, TVersion::Previa),
                               TFormato::Csv, "r"),
                 TErrorDeResultados);
}

TEST(Cli_Fila, UnaUltimaFilaSinFinDeLineaQuedaFuera)
{
    const std::string entera = EncabezadoCsv() + TextoDeFila(FilaDeEjemplo(), TFormato::Csv);
    // Twenty bytes end just after the dot of the quoted file name, so the cut also leaves a quote
    // open. Since no line end follows, this counts as an unfinished row and not as an error.
    const std::string cortada = entera + TextoDeFila(FilaDeEjemplo(), TFormato::Csv).substr(0, 20);
    const TLectura lectura = LeeResultados(cortada, TFormato::Csv, "r.csv");
    EXPECT_EQ(lectura.Filas.size(), 1u);
    EXPECT_TRUE(lectura.UltimaIncompleta);
    // The count stops at the end of the last whole row, which is where the cut row begins.
    EXPECT_EQ(lectura.BytesCompletos, entera.size());

    // Stopped while writing the header: no rows, and the header to write again.
    const TLectura sinCabecera = LeeResultados("file,popu", TFormato::Csv, "r.csv");
    EXPECT_TRUE(sinCabecera.Filas.empty());
    EXPECT_EQ(sinCabecera.BytesCompletos, 0u);
}

TEST(Cli_Fila, ComoLoGuardaUnaHojaDeCalculo)
{
    // CR LF line ends and a byte order mark, as a spreadsheet saves the file.
    const auto comoHoja = [](std::string texto) {
        std::string crlf = "\xEF\xBB\xBF";
        for (const char c : texto)
            crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return crlf;
    };
    TFila conComillas = FilaDeEjemplo();
    conComillas.Expresion = "(x, \"y\")";
    for (const TFormato formato : {TFormato::Csv, TFormato::JsonLines}) {
        const std::vector<TFila> filas = {FilaDeEjemplo(), conComillas};
        std::string texto = formato == TFormato::Csv ? EncabezadoCsv() : "";
        for (const TFila& fila : filas)
            texto += TextoDeFila(fila, formato);
        const std::string hoja = comoHoja(texto);
        const TLectura lectura = LeeResultados(hoja, formato, "r");
        EXPECT_EQ(lectura.Filas, filas);
        EXPECT_FALSE(lectura.UltimaIncompleta);
        // Bytes are counted in the text as given, with the mark and each added CR, so the number
        // is a valid offset into the file itself.
        EXPECT_EQ(lectura.BytesCompletos, hoja.size());
        // A last row cut short is still told apart.
        const TLectura cortada = LeeResultados(hoja + comoHoja(TextoDeFila(conComillas, formato)).substr(3, 30),
                                               formato, "r");
        EXPECT_EQ(cortada.Filas, filas);
        EXPECT_TRUE(cortada.UltimaIncompleta);
        EXPECT_EQ(cortada.BytesCompletos, hoja.size());
    }
}

// Each text breaks one rule and must be refused with a message that names the source "r", the line
// or the column at fault. Unlike a last row cut short, these are errors.
TEST(Cli_Fila, LoQueNoEsUnArchivoDeResultadosSeRechaza)
{
    const std::string cabecera = EncabezadoCsv();
    // The cases with a bad number in the nine columns use the earlier header, so that their count
    // of fields is right and only the number can fail. "1e" begins like a number, but the whole
    // field must be one.
    const std::string previa = EncabezadoCsv(TVersion::Previa);
    const std::string fila = TextoDeFila(FilaDeEjemplo(), TFormato::Csv);
    const std::string json = TextoDeFila(FilaDeEjemplo(), TFormato::JsonLines);
    struct {
        const char* caso;
        std::string texto;
        TFormato formato;
        const char* mensaje;
    } const casos[] = {
        {"JSON in a CSV", json, TFormato::Csv, "r: not a CSV results file of tarvelio-cli"},
        {"CSV in a JSON Lines file", cabecera + fila, TFormato::JsonLines, "r, line 1: not a row"},
        {"another header", "a,b\n1,2\n", TFormato::Csv, "its first line is not"},
        {"a field too few", cabecera + "f.trio,2000,1,5,1,1,1,x\n", TFormato::Csv, "line 2: not a row"},
        {"a seed that is no number", previa + "f.trio,2000,uno,5,1,1,1,x,x\n", TFormato::Csv,
         "seed is not a number"},
        {"an error that is no number", previa + "f.trio,2000,1,5,1e,1,1,x,x\n", TFormato::Csv,
         "error, r2 or rmse is not a number"},
        {"a refined error that is no number", cabecera + "f.trio,2000,1,5,1,1,1,x,x,1e,1,x,x,x,x\n", TFormato::Csv,
         "refined_error or refined_r2 is not a number"},
        {"a row of the earlier columns under today's header", cabecera + "f.trio,2000,1,5,1,1,1,x,x\n",
         TFormato::Csv, "it has 9 fields, not 15"},
        {"a refined equation that is no string",
         "{\"file\":\"f\",\"population\":2,\"seed\":1,\"cycles\":1,\"error\":null,\"r2\":null,"
         "\"rmse\":null,\"equation\":\"\",\"expression\":\"\",\"refined_error\":null,\"refined_r2\":null,"
         "\"refined_equation\":1,\"refined_expression\":\"\",\"simplified\":\"\",\"latex\":\"\"}\n",
         TFormato::JsonLines, "refined_equation is not a string"},
        {"a quote left open", cabecera + fila + "\"f.trio,2000\n", TFormato::Csv, "line 3: not a row"},
        {"a key missing", "{\"file\":\"f\"}\n", TFormato::JsonLines, "line 1"},
        {"a negative seed", "{\"file\":\"f\",\"population\":2,\"seed\":-1,\"cycles\":1,\"error\":null,\"r2\":null,"
                            "\"rmse\":null,\"equation\":\"\",\"expression\":\"\"}\n",
         TFormato::JsonLines, "seed is out of range"},
    };
    for (const auto& c : casos) {
        try {
            LeeResultados(c.texto, c.formato, "r");
            ADD_FAILURE() << "accepted: " << c.caso;
        } catch (const TErrorDeResultados& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.mensaje)) << c.caso;
        }
    }
}

// Only what follows the last dot of the file's own name counts: the dot in "dir.d" is ignored and
// "r.csv.txt" is not CSV. A name that is nothing but ".csv" has no extension.
TEST(Cli_Fila, ElFormatoSaleDeLaExtension)
{
    EXPECT_EQ(FormatoDeNombre("r.csv"), TFormato::Csv);
    EXPECT_EQ(FormatoDeNombre("dir.d/r.jsonl"), TFormato::JsonLines);
    EXPECT_EQ(FormatoDeNombre("r.json"), std::nullopt);
    EXPECT_EQ(FormatoDeNombre(".csv"), std::nullopt);
    EXPECT_EQ(FormatoDeNombre("r.csv.txt"), std::nullopt);
}

// The first argument is the sum of squared errors. The squared distances to the mean are 2.25 +
// 0.25 + 0.25 + 2.25 = 5, so R² is 1 - 1.25/5 = 0.75.
TEST(Cli_Ajuste, R2YRmse)
{
    const double z[] = {1, 2, 3, 4};
    // Spread about the mean 2.5: 5.
    const TMedidasDeAjuste medidas = MideAjuste(1.25, z, 4);
    EXPECT_DOUBLE_EQ(*medidas.R2, 0.75);
    EXPECT_DOUBLE_EQ(*medidas.Rmse, std::sqrt(1.25 / 4));
    const double planos[] = {2, 2, 2};
    // With equal values the spread is 0 and R² would divide by it, so it stays unset even for a
    // perfect fit, while the root mean square error is still known.
    EXPECT_FALSE(MideAjuste(0, planos, 3).R2);
    EXPECT_EQ(*MideAjuste(0, planos, 3).Rmse, 0);
    // Without points there is nothing to average, so this one is unset too instead of being 0/0.
    EXPECT_FALSE(MideAjuste(0, z, 0).Rmse);
}

// In a.trio seeds 7 and 3 tie at error 1, and 3 wins although its row comes last. The median of
// 0.5, 0.75 and 0.75 is 0.75.
TEST(Cli_Resumen, LaMejorFilaYEnEmpateLaSemillaMenor)
{
    const auto fila = [](const char* archivo, uint32_t semilla, double error, double r2) {
        TFila f;
        f.Archivo = archivo;
        f.Semilla = semilla;
        f.Ciclos = 1000;
        f.Error = error;
        f.R2 = r2;
        f.Ecuacion = "ecuacion-" + std::to_string(semilla);
        return f;
    };
    const std::vector<TFila> filas = {fila("a.trio", 9, 2.0, 0.5), fila("a.trio", 7, 1.0, 0.75),
                                      fila("a.trio", 3, 1.0, 0.75), fila("b.trio", 1, 4.0, 0.25)};
    // c.trio has no rows and gets no paragraph, not even one with a count of zero.
    const std::string resumen = Resumen({"a.trio", "b.trio", "c.trio"}, filas);
    EXPECT_EQ(resumen,
              "a.trio: 3 searches, R² worst 0.5000, median 0.7500, best 0.7500\n"
              "  best: seed 3, 1000 cycles, error 1, R² 0.750000\n"
              "  ecuacion-3\n"
              "b.trio: 1 search, R² worst 0.2500, median 0.2500, best 0.2500\n"
              "  best: seed 1, 1000 cycles, error 4, R² 0.250000\n"
              "  ecuacion-1\n");
    // The seconds of this run's searches, to size a cluster's time limit with.
    const std::string conTiempos = Resumen({"a.trio", "b.trio"}, filas, {{"a.trio", {2.0, 9.25}}, {"b.trio", {4.0}}});
    // Only two of the three searches of a.trio have a time, so the line says how many it covers.
    // The median of two is their mean: (2 + 9.25) / 2 = 5.625, shown as 5.6.
    EXPECT_THAT(conTiempos, HasSubstr("  ecuacion-3\n  seconds per search (the 2 run now): median 5.6, longest 9.2\n"
                                      "b.trio: "));
    // The only search of b.trio was timed, so the remark in brackets is left out.
    EXPECT_THAT(conTiempos, testing::EndsWith("  ecuacion-1\n  seconds per search: median 4.0, longest 4.0\n"));
}

namespace {

// One entry for each search, in order: its position here is the number that Empieza and Termina
// take later.
std::vector<TEncargo> Encargos(const std::vector<std::pair<std::string, int64_t>>& archivosYCiclos)
{
    std::vector<TEncargo> encargos;
    for (const auto& [archivo, ciclos] : archivosYCiclos) {
        TEncargo encargo;
        encargo.Archivo = archivo;
        encargo.Ciclos = ciclos;
        encargos.push_back(encargo);
    }
    return encargos;
}

// Only what the progress line needs is set: the file, the cycles and R², which may be missing.
TFila FilaDe(const std::string& archivo, int64_t ciclos, std::optional<double> r2)
{
    TFila fila;
    fila.Archivo = archivo;
    fila.Ciclos = ciclos;
    fila.R2 = r2;
    return fila;
}

}  // namespace

TEST(Cli_Progreso, LaLineaCabeEnLaTerminal)
{
    TProgreso progreso(Encargos({{"datos/a.trio", 1000}, {"datos/a.trio", 1000}, {"b.trio", 1000}, {"b.trio", 1000}}),
                       {"datos/a.trio", "b.trio"}, 1);
    // Nothing has finished, so there is no speed to estimate from and the line says so. Files
    // appear without their folder.
    EXPECT_EQ(progreso.Linea(3, 200), "0/4 searches, 0:00:03 elapsed, time left not known yet | a.trio 0/2 | b.trio 0/2");
    // The arguments are the search's number, its threads and the second it starts at; Termina
    // takes the second it ended at, not a duration.
    progreso.Empieza(0, 1, 0);
    const TFila fila = FilaDe("datos/a.trio", 1000, 0.98765);
    progreso.Termina(0, &fila, 10);
    progreso.Empieza(1, 1, 10);
    // One search of 1000 cycles took 10 s, and three like it remain on one CPU: 30 s.
    EXPECT_EQ(progreso.Linea(10, 200),
              "1/4 searches, 0:00:10 elapsed, about 0:00:30 left | a.trio 1/2 R² 0.9877 | b.trio 0/2");
    // This line is exactly 85 columns wide but 86 bytes long, as the ² takes two bytes in UTF-8.
    // Measured in bytes it would not fit and the shorter form would appear.
    EXPECT_EQ(progreso.Linea(10, 85), "1/4 searches, 0:00:10 elapsed, about 0:00:30 left | a.trio 1/2 R² 0.9877 | b.trio 0/2");
    // Narrower: the files summed up, then the elapsed time left out, then cut.
    EXPECT_EQ(progreso.Linea(10, 79), "1/4 searches, 0:00:30 left | 0/2 files done, R² worst 0.9877, best 0.9877");
    // The form above takes 73 columns and no longer fits; this one takes exactly 64.
    EXPECT_EQ(progreso.Linea(10, 64), "1/4 searches, 0:00:30 left | 0/2 files done, R² 0.9877 to 0.9877");
    EXPECT_EQ(progreso.Linea(10, 20), "1/4 searches, 0:00:3");
    // A file whose searches a resumed run found all done counts as done.
    TProgreso reanudado(Encargos({{"a.trio", 1000}}), {"hecho.trio", "a.trio"}, 1);
    // hecho.trio has no search in this run, so the long form omits it, but the short form below
    // counts it among the files done: 1/2.
    EXPECT_EQ(reanudado.Linea(1, 200), "0/1 searches, 0:00:01 elapsed, time left not known yet | a.trio 0/1");
    EXPECT_EQ(reanudado.Linea(1, 50), "0/1 searches, time left unknown | 1/2 files done");
}

TEST(Cli_Progreso, MuchosArchivosEnOchentaColumnas)
{
    std::vector<std::pair<std::string, int64_t>> lista;
    std::vector<std::string> archivos;
    for (int k = 0; k < 40; ++k) {
        archivos.push_back("serie-con-un-nombre-largo-" + std::to_string(k) + ".trio");
        lista.emplace_back(archivos.back(), 1000);
    }
    // Four CPUs here: after six searches of 2 s each, 34 remain, and 34 * 2 / 4 = 17 s.
    TProgreso progreso(Encargos(lista), archivos, 4);
    for (size_t k = 0; k < 6; ++k) {
        progreso.Empieza(k, 1, 0);
        // R² goes from 0.5 to 0.75 in steps of 0.05, the worst and best of the line below.
        const TFila fila = FilaDe(archivos[k], 1000, 0.5 + 0.05 * static_cast<double>(k));
        progreso.Termina(k, &fila, 2);
    }
    const std::string linea = progreso.Linea(2, 79);
    EXPECT_EQ(linea, "6/40 searches, 0:00:17 left | 6/40 files done, R² worst 0.5000, best 0.7500");
    // Every form of the line, for any width, as wide as it may be.
    for (size_t ancho = 10; ancho < 120; ++ancho) {
        const std::string corta = progreso.Linea(2, ancho);
        size_t columnas = 0;
        // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), which gives
        // characters, each taking one column here. "R²" is three bytes and two columns.
        for (const char c : corta)
            columnas += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(columnas, ancho);
    }
}

TEST(Cli_Estimacion, ElTiempoQueQuedaSaleDelTrabajo)
{
    // Four searches of file a of 1000 cycles each, and one of b of 10000 cycles, on 2 CPUs.
    TEstimacion estimacion(2);
    // Announcing every search first lets the estimate include those that have not started.
    for (size_t k = 0; k < 4; ++k)
        estimacion.Prevee(k, "a", 1000, std::nullopt);
    estimacion.Prevee(4, "b", 10000, std::nullopt);
    // No search has finished and none has a budget of seconds, so there is nothing to go by.
    EXPECT_EQ(estimacion.Restante(0), std::nullopt);
    estimacion.Empieza(0, 1, 0);
    estimacion.Empieza(1, 1, 0);
    // A cycle costs 1 ms of a thread: 1 s a search of a.
    estimacion.Termina(0, 1000, 1);
    estimacion.Termina(1, 1000, 1);
    // Left: 2 searches of a (2 s of a thread), b at a's cost (10 s): 12 s on 2 CPUs,
    // but b alone runs on one thread for 10 s.
    EXPECT_DOUBLE_EQ(*estimacion.Restante(1), 10);
    // Searches 2 and 4 start at second 1. At 1.5 b still needs 9.5 s of its 10, while all the work
    // left, 0.5 + 1 + 9.5 = 11 s of a thread, would take only 5.5 s on two CPUs. The longer of the
    // two is the answer.
    estimacion.Empieza(2, 1, 1);
    estimacion.Empieza(4, 1, 1);
    EXPECT_DOUBLE_EQ(*estimacion.Restante(1.5), 9.5);
    // With 2 threads b takes half the time.
    TEstimacion conHilos(2);
    conHilos.Prevee(0, "a", 1000, std::nullopt);
    conHilos.Prevee(1, "a", 1000, std::nullopt);
    conHilos.Empieza(0, 2, 0);
    // 1000 cycles in 0.5 s on two threads is 1 s of a thread, the same 1 ms per cycle as above.
    // The next search, again on two threads, therefore needs 0.5 s.
    conHilos.Termina(0, 1000, 0.5);
    conHilos.Empieza(1, 2, 0.5);
    EXPECT_DOUBLE_EQ(*conHilos.Restante(0.5), 0.5);
    // A budget of seconds bounds a search's time, whatever its cycles.
    TEstimacion porSegundos(1);
    porSegundos.Prevee(0, "a", std::nullopt, 3.0);
    porSegundos.Prevee(1, "a", 1000000, 3.0);
    // Known before anything has run: two searches of at most 3 s, one after the other on one CPU.
    EXPECT_DOUBLE_EQ(*porSegundos.Restante(0), 6);
    porSegundos.Empieza(0, 1, 0);
    // One second into the first search, 2 s of it and the 3 s of the second remain.
    EXPECT_DOUBLE_EQ(*porSegundos.Restante(1), 5);
    porSegundos.Termina(0, 100, 3);
    // A search can end without cycles and without having started. Its work is taken off what
    // remains, but it adds no duration: the list for "a" holds only the 3 s of the first.
    porSegundos.Termina(1, std::nullopt, 3);
    EXPECT_DOUBLE_EQ(*porSegundos.Restante(3), 0);
    EXPECT_EQ(porSegundos.Duraciones().at("a"), std::vector<double>{3});
}

// Without a fixed number of threads, the jobs are shared among the searches left, rounded down and
// at least one: 15 jobs and 4 searches give 3 each, 4 jobs and 100 searches give 1. A fixed number
// is kept but never exceeds the jobs: 8 asked of 4 gives 4.
TEST(Cli_Reparto, LosHilosEnCursoNoPasanDeJobs)
{
    struct {
        int32_t trabajos;
        std::optional<int32_t> hilos;
        size_t restantes;
        int32_t esperados;
    } const casos[] = {
        {4, std::nullopt, 100, 1}, {4, std::nullopt, 4, 1}, {4, std::nullopt, 2, 2}, {4, std::nullopt, 3, 1},
        {15, std::nullopt, 4, 3},  {15, std::nullopt, 1, 15}, {1, std::nullopt, 1, 1}, {4, 2, 100, 2},
        {4, 8, 100, 4},            {4, 1, 1, 1},
    };
    for (const auto& c : casos)
        EXPECT_EQ(HilosDeBusqueda(c.trabajos, c.hilos, c.restantes), c.esperados)
            << c.trabajos << " " << c.hilos.value_or(0) << " " << c.restantes;
    // Three threads are busy out of four: a search of one thread still fits, as 3 + 1 = 4, but one
    // of two would make 5.
    EXPECT_TRUE(CabeOtra(4, 3, 1));
    EXPECT_FALSE(CabeOtra(4, 3, 2));
}

// Digits too many for a 64-bit integer are still reported as out of range and not as something
// other than a number. Blanks, a decimal point, an exponent or a 0x prefix make the text no whole
// number, even where its value would be in range, as 1e3 is.
TEST(Cli_Opciones, NumerosEnterosConSuMotivo)
{
    struct {
        const char* texto;
        const char* mensaje;  // empty: accepted
    } const casos[] = {
        {"2000", ""},
        {"2", ""},
        {"010", ""},
        {"1", "1 is out of range: give a number from 2 to 10000"},
        {"-3", "-3 is out of range"},
        {"99999999999999999999", "99999999999999999999 is out of range"},
        {"2k", "'2k' is not a whole number: give one in digits, from 2 to 10000"},
        {"1e3", "'1e3' is not a whole number: give one in digits, from 2 to 10000 (1e3 is 1000)"},
        {"1.5", "'1.5' is not a whole number"},
        {"", "'' is not a whole number"},
        {" 5", "' 5' is not a whole number"},
        {"0x10", "'0x10' is not a whole number"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CompruebaEntero(c.texto, 2, 10000).substr(0, std::string(c.mensaje).size()), c.mensaje)
            << c.texto;
    // An empty message means accepted; only the comma and the full stop are.
    EXPECT_EQ(CompruebaDecimal(","), "");
    EXPECT_EQ(CompruebaDecimal("."), "");
    EXPECT_EQ(CompruebaDecimal(";"), "';' is not a decimal separator: give --decimal , (comma) or --decimal . (full stop)");
}

// The hall of fame keeps what nothing beats in both size and error; of
// equal ones the lowest seed's; each file on its own.
TEST(Cli_Frente, SoloLosNoDominados)
{
    // The simplified text is made of the size and the seed, "7/1", so the final comparison shows
    // which of two tied points was kept.
    const auto punto = [](const char* archivo, int32_t nodos, double error, uint32_t semilla) {
        TPuntoDelFrente p;
        p.Archivo = archivo;
        p.Nodos = nodos;
        p.Error = error;
        p.Semilla = semilla;
        p.Simplificada = std::to_string(nodos) + "/" + std::to_string(semilla);
        return p;
    };
    // In file a, size 4 falls to size 3 with the same error 2.0, and size 9 with error 0.7 falls
    // to size 7 with 0.5. The same 9 and 0.7 survive in file b, where nothing beats them.
    const std::vector<TPuntoDelFrente> frente = NoDominados({
        punto("a", 5, 1.0, 1), punto("a", 3, 2.0, 1), punto("a", 4, 2.0, 1),  // as large and no better
        punto("a", 7, 0.5, 2), punto("a", 7, 0.5, 1),                          // a tie: the lower seed
        punto("a", 9, 0.7, 1),                                                 // larger and worse
        punto("b", 9, 0.7, 1),                                                 // another file's
    });
    std::vector<std::string> vistos;
    for (const TPuntoDelFrente& p : frente)
        vistos.push_back(p.Archivo + ":" + p.Simplificada);
    // Within a file the points come out by increasing size, although 5 was given before 3.
    EXPECT_EQ(vistos, (std::vector<std::string>{"a:3/1", "a:5/1", "a:7/1", "b:9/1"}));
}

TEST(Cli_Frente, SeLeeComoSeEscribio)
{
    TPuntoDelFrente p;
    p.Archivo = "datos/serie, \"b\".trio";
    p.Nodos = 7;
    p.Error = 0.1 + 0.2;
    // Very close to 1: written with fewer than nine decimals it would read back as exactly 1.
    p.R2 = 1 - 1e-9;
    p.Simplificada = "x*x-y/2.0";
    p.Latex = "x^{2} - \\frac{y}{2}";
    p.Expresion = "((x*x)-(0.5*y))";
    p.Semilla = 4294967295u;
    p.Ciclos = 123456789012;
    TPuntoDelFrente sinR2 = p;
    // R² is the one number of a point that may be missing, and it must come back unset.
    sinR2.R2.reset();
    sinR2.Archivo = "a\nb.trio";
    for (const TFormato formato : {TFormato::Csv, TFormato::JsonLines}) {
        const std::string texto = (formato == TFormato::Csv ? EncabezadoDelFrente() : "") +
                                  TextoDelPunto(p, formato) + TextoDelPunto(sinR2, formato);
        EXPECT_EQ(LeeFrente(texto, formato, "f"), (std::vector<TPuntoDelFrente>{p, sinR2}));
        // Cut short, or not a front at all: refused.
        EXPECT_THROW(LeeFrente(texto.substr(0, texto.size() - 3), formato, "f"), TErrorDeResultados);
    }
    EXPECT_EQ(EncabezadoDelFrente(), "file,size,error,r2,simplified,latex,expression,seed,cycles\n");
    // The header of a results file is not that of a front, so one kind of file is never read as
    // the other.
    EXPECT_THROW(LeeFrente(EncabezadoCsv(), TFormato::Csv, "f"), TErrorDeResultados);
    EXPECT_THROW(LeeFrente(EncabezadoDelFrente() + "f,siete,1,1,x,x,x,1,1\n", TFormato::Csv, "f"),
                 TErrorDeResultados);
    EXPECT_THROW(LeeFrente("{\"file\":\"f\"}\n", TFormato::JsonLines, "f"), TErrorDeResultados);
}

TEST(Cli_Progreso, ElPeldanoYElTiempoQueFaltaDeLosCiclos)
{
    // Eight searches of 1000 cycles of one file, on one CPU.
    TProgreso progreso(Encargos(std::vector<std::pair<std::string, int64_t>>(8, {"a.trio", 1000})), {"a.trio"}, 1);
    TFila fila;
    fila.Archivo = "a.trio";
    fila.Ciclos = 125;
    // Four seeds stopped at the first rung: a quarter of the cycles, not half the searches.
    for (size_t i = 0; i < 4; ++i) {
        progreso.Empieza(i, 1, 0);
        progreso.Termina(i, &fila, 2.5 * static_cast<double>(i + 1));
    }
    progreso.Detalle("rung 2 of 4 (1000 cycles)");
    // Work done and total work, in cycles: the time left comes from these and not from the count
    // of searches. 250 of 1000 in 10 s leaves 10 * 750 / 250 = 30 s, where 4 of 8 searches would
    // have suggested 10 s.
    progreso.Trabajo(250, 1000);
    // The detail goes right after the count, and as the rows have no R² the file shows only its
    // count.
    EXPECT_EQ(progreso.Linea(10, 200),
              "4/8 searches, rung 2 of 4 (1000 cycles), 0:00:10 elapsed, about 0:00:30 left | a.trio 4/8");
}

// Each rung has the cycles of the one before divided by the share that goes on: 0.5 doubles them,
// 0.25 multiplies them by four, until the budget cuts the last one: 16000 would lead to 64000, so
// 20000 ends the list. With 1.0 / 3, which a double holds only nearly, the rungs must still be
// exactly 9, 27 and 81.
TEST(Cli_Carrera, Peldanos)
{
    struct {
        TCarrera carrera;
        int64_t ciclos;
        std::vector<int64_t> peldanos;
    } const casos[] = {
        {{500000, 0.5}, 16000000, {500000, 1000000, 2000000, 4000000, 8000000, 16000000}},
        // The last rung is the budget, nearer than the growth would put it.
        {{500000, 0.5}, 3000000, {500000, 1000000, 2000000, 3000000}},
        {{1000, 0.25}, 20000, {1000, 4000, 16000, 20000}},
        {{3, 1.0 / 3}, 100, {3, 9, 27, 81, 100}},
        // A first rung at or past the budget: one rung, every seed to the end.
        {{500000, 0.5}, 500000, {500000}},
        {{500000, 0.5}, 100, {100}},
        // A share near 1 still grows the cycles, by one at least.
        {{1, 0.9}, 4, {1, 2, 3, 4}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Peldanos(c.carrera, c.ciclos), c.peldanos) << c.carrera.Primero << " " << c.carrera.Parte;
}

// The share is rounded down, raised to the minimum and then limited to those that entered: 15 *
// 0.5 = 7.5 gives 7, 2 * 0.1 = 0.2 gives the minimum 1, and 4 with a minimum of 15 gives 4.
TEST(Cli_Carrera, Plazas)
{
    struct {
        int64_t entran;
        double parte;
        int64_t minimo;
        int64_t plazas;
    } const casos[] = {
        {32, 0.5, 1, 16}, {15, 0.5, 1, 7}, {3, 0.5, 1, 1}, {1, 0.5, 1, 1}, {2, 0.1, 1, 1}, {10, 0.3, 1, 3},
        {100, 0.01, 1, 1}, {9, 1.0 / 3, 1, 3},
        // The fewest kept: the share where it keeps more, every seed where fewer reach the rung.
        {32, 0.5, 15, 16}, {16, 0.5, 15, 15}, {15, 0.5, 15, 15}, {4, 0.5, 15, 4}, {100, 0.01, 3, 3},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Plazas(c.entran, c.parte, c.minimo), c.plazas) << c.entran << " x " << c.parte << ", " << c.minimo;
}

// Whatever the order the seeds' rows come in, each is decided once, and the
// seeds that go on are the best ones of all, ties to the lower seed.
TEST(Cli_Carrera, DecideComoElRankingDeTodas)
{
    // A fixed seed, so that a failing round can be repeated.
    std::mt19937 azar(12345);
    for (int vuelta = 0; vuelta < 300; ++vuelta) {
        const int64_t n = 1 + static_cast<int64_t>(azar() % 20);
        // From 0 to n, both included, so rounds where no seed goes on and rounds where all do are
        // covered too.
        const int64_t plazas = static_cast<int64_t>(azar() % static_cast<uint32_t>(n + 1));
        // Few distinct errors: many ties; some searches without a best individual.
        std::vector<std::optional<double>> errores;
        for (int64_t i = 0; i < n; ++i)
            errores.push_back(azar() % 6 == 0 ? std::nullopt : std::optional<double>(azar() % 5));
        std::vector<size_t> orden(static_cast<size_t>(n));
        for (size_t i = 0; i < orden.size(); ++i)
            orden[i] = i;
        std::shuffle(orden.begin(), orden.end(), azar);
        // The seed of number i is 100 - i: the order of seeds is not that of numbers.
        const auto semilla = [](size_t i) { return static_cast<uint32_t>(100 - i); };

        TPeldano peldano(n, plazas);
        std::map<size_t, bool> decididas;
        for (size_t k = 0; k < orden.size(); ++k) {
            // One arrival may decide several rows, earlier ones among them, or none at all.
            for (const auto& [numero, sigue] : peldano.Llega(orden[k], errores[orden[k]], semilla(orden[k]))) {
                // emplace reports false when the number is already there, which catches a row
                // decided a second time even if the answer is the same.
                EXPECT_TRUE(decididas.emplace(numero, sigue).second) << "decided twice: " << numero;
                // Only rows that came are decided.
                EXPECT_NE(std::find(orden.begin(), orden.begin() + static_cast<std::ptrdiff_t>(k) + 1, numero),
                          orden.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            }
        }
        // Once the last row is in, nothing may be left waiting; it also keeps the lookups below
        // from creating missing entries.
        ASSERT_EQ(decididas.size(), orden.size());

        std::vector<size_t> todas = orden;
        // The reference ranking, made with all the rows in view: those with an error before those
        // without, then the smaller error, then the lower seed.
        std::sort(todas.begin(), todas.end(), [&](size_t a, size_t b) {
            if (errores[a].has_value() != errores[b].has_value())
                return errores[a].has_value();
            // Past the check above both have an error or neither has, so testing one is enough
            // before reading both.
            if (errores[a] && *errores[a] != *errores[b])
                return *errores[a] < *errores[b];
            return semilla(a) < semilla(b);
        });
        for (size_t puesto = 0; puesto < todas.size(); ++puesto)
            EXPECT_EQ(decididas[todas[puesto]], static_cast<int64_t>(puesto) < plazas)
                << "round " << vuelta << ", place " << puesto << " of " << n << ", " << plazas << " go on";
    }
}

// A row goes on once the better rows plus those still to come are fewer than the places, and stops
// once the better ones fill them. With error 1.0 the first has 0 + 3 against 2 places and waits;
// after the third arrival it has 0 + 1 and goes on. The second, with 1 + 1, must wait until Falta
// leaves nobody to come.
TEST(Cli_Carrera, LasPrimerasSeguroDentroSiguenSinEsperar)
{
    // Four seeds, two places: a first row can be passed by the three still to
    // come, so it waits, and so does the second.
    TPeldano peldano(4, 2);
    EXPECT_TRUE(peldano.Llega(0, 1.0, 1).empty());
    EXPECT_TRUE(peldano.Llega(1, 2.0, 2).empty());
    // The third, worse than two already there, stops; with one left to come,
    // the best is sure of its place and goes on without waiting for it.
    EXPECT_EQ(peldano.Llega(2, 3.0, 3), (std::vector<std::pair<size_t, bool>>{{0, true}, {2, false}}));
    // The last one failed: the second is in.
    EXPECT_EQ(peldano.Falta(), (std::vector<std::pair<size_t, bool>>{{1, true}}));
}
