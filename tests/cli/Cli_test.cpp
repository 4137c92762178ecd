#include "Busqueda.h"
#include "Fila.h"
#include "Frente.h"
#include "Progreso.h"
#include "Semillas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

TFila FilaDeEjemplo()
{
    TFila fila;
    fila.Archivo = "datos/serie, \"b\".trio";
    fila.Poblacion = 2000;
    fila.Semilla = 4294967295u;
    fila.Ciclos = 123456789012;
    fila.Error = 0.1 + 0.2;
    fila.R2 = -3.5e-10;
    fila.Rmse = 2.0 / 3.0;
    fila.Ecuacion = "(seno(y*1,00320886898709)*x)";
    fila.Expresion = "(sin(y*1.0032088689870877)*x)";
    return fila;
}

// The same row refined and simplified, as this tarvelio-cli writes rows.
TFila FilaRefinada()
{
    TFila fila = FilaDeEjemplo();
    fila.ErrorRefinado = 0.25;
    fila.R2Refinado = 0.75;
    fila.EcuacionRefinada = "(seno(y*1)*x)";
    fila.ExpresionRefinada = "(sin(y*1.0)*x)";
    fila.Simplificada = "x*sin(y)";
    fila.Latex = "x \\sin(y)";
    return fila;
}

}  // namespace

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
            ADD_FAILURE() << "accepted: " << c.lista;
        } catch (const std::invalid_argument& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.mensaje)) << c.lista;
        }
    }
}

TEST(Cli_Fila, CsvYJsonSeLeenComoSeEscribieron)
{
    TFila vacia = FilaDeEjemplo();
    vacia.Error.reset();
    vacia.R2.reset();
    vacia.Rmse.reset();
    vacia.Ecuacion.clear();
    vacia.Expresion.clear();
    TFila conSaltoDeLinea = FilaRefinada();
    conSaltoDeLinea.Archivo = "a\nb.trio";
    conSaltoDeLinea.Latex = "\\frac{x,\"y\"}{2}\n";
    for (const TFormato formato : {TFormato::Csv, TFormato::JsonLines}) {
        const std::vector<TFila> filas = {FilaDeEjemplo(), vacia, conSaltoDeLinea, FilaRefinada()};
        std::string texto = formato == TFormato::Csv ? EncabezadoCsv() : "";
        for (const TFila& fila : filas)
            texto += TextoDeFila(fila, formato);
        const TLectura lectura = LeeResultados(texto, formato, "r");
        EXPECT_EQ(lectura.Filas, filas);
        EXPECT_FALSE(lectura.UltimaIncompleta);
        EXPECT_EQ(lectura.BytesCompletos, texto.size());
    }
}

TEST(Cli_Fila, LaFilaCsvEsLaDeLaCabecera)
{
    // The columns of an earlier tarvelio-cli, as its files hold them.
    EXPECT_EQ(EncabezadoCsv(TVersion::Previa), "file,population,seed,cycles,error,r2,rmse,equation,expression\n");
    EXPECT_EQ(TextoDeFila(FilaRefinada(), TFormato::Csv, TVersion::Previa),
              "\"datos/serie, \"\"b\"\".trio\",2000,4294967295,123456789012,0.30000000000000004,"
              "-3.4999999999999998e-10,0.66666666666666663,\"(seno(y*1,00320886898709)*x)\","
              "(sin(y*1.0032088689870877)*x)\n");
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
        const std::string texto = (formato == TFormato::Csv ? EncabezadoCsv(TVersion::Previa) : "") +
                                  TextoDeFila(refinada, formato, TVersion::Previa);
        const TLectura lectura = LeeResultados(texto, formato, "r");
        EXPECT_EQ(lectura.Version, TVersion::Previa);
        ASSERT_EQ(lectura.Filas.size(), 1u);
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
    TFila otra = refinada;
    otra.Simplificada = "sin(y)*x";
    EXPECT_FALSE(MismaBusqueda(refinada, otra));
    TFila otroError = previa;
    otroError.Error = 0.5;
    EXPECT_FALSE(MismaBusqueda(refinada, otroError));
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
    const std::string cortada = entera + TextoDeFila(FilaDeEjemplo(), TFormato::Csv).substr(0, 20);
    const TLectura lectura = LeeResultados(cortada, TFormato::Csv, "r.csv");
    EXPECT_EQ(lectura.Filas.size(), 1u);
    EXPECT_TRUE(lectura.UltimaIncompleta);
    EXPECT_EQ(lectura.BytesCompletos, entera.size());

    // Stopped while writing the header: no rows, and the header to write again.
    const TLectura sinCabecera = LeeResultados("file,popu", TFormato::Csv, "r.csv");
    EXPECT_TRUE(sinCabecera.Filas.empty());
    EXPECT_EQ(sinCabecera.BytesCompletos, 0u);
}

TEST(Cli_Fila, LoQueNoEsUnArchivoDeResultadosSeRechaza)
{
    const std::string cabecera = EncabezadoCsv();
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

TEST(Cli_Fila, ElFormatoSaleDeLaExtension)
{
    EXPECT_EQ(FormatoDeNombre("r.csv"), TFormato::Csv);
    EXPECT_EQ(FormatoDeNombre("dir.d/r.jsonl"), TFormato::JsonLines);
    EXPECT_EQ(FormatoDeNombre("r.json"), std::nullopt);
    EXPECT_EQ(FormatoDeNombre(".csv"), std::nullopt);
    EXPECT_EQ(FormatoDeNombre("r.csv.txt"), std::nullopt);
}

TEST(Cli_Ajuste, R2YRmse)
{
    const double z[] = {1, 2, 3, 4};
    // Spread about the mean 2.5: 5.
    const TMedidasDeAjuste medidas = MideAjuste(1.25, z, 4);
    EXPECT_DOUBLE_EQ(*medidas.R2, 0.75);
    EXPECT_DOUBLE_EQ(*medidas.Rmse, std::sqrt(1.25 / 4));
    const double planos[] = {2, 2, 2};
    EXPECT_FALSE(MideAjuste(0, planos, 3).R2);
    EXPECT_EQ(*MideAjuste(0, planos, 3).Rmse, 0);
    EXPECT_FALSE(MideAjuste(0, z, 0).Rmse);
}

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
    const std::string resumen = Resumen({"a.trio", "b.trio", "c.trio"}, filas);
    EXPECT_EQ(resumen,
              "a.trio: 3 searches, R² worst 0.5000, median 0.7500, best 0.7500\n"
              "  best: seed 3, 1000 cycles, error 1, R² 0.750000\n"
              "  ecuacion-3\n"
              "b.trio: 1 search, R² worst 0.2500, median 0.2500, best 0.2500\n"
              "  best: seed 1, 1000 cycles, error 4, R² 0.250000\n"
              "  ecuacion-1\n");
}

TEST(Cli_Progreso, LaLineaCabeEnLaTerminal)
{
    TProgreso progreso(4, {"datos/a.trio", "b.trio"});
    EXPECT_EQ(progreso.Linea(3, 200), "0/4 searches, 0:00:03 elapsed, time left not known yet");
    TFila fila;
    fila.Archivo = "datos/a.trio";
    fila.R2 = 0.98765;
    progreso.Anota(fila);
    EXPECT_EQ(progreso.Linea(10, 200), "1/4 searches, 0:00:10 elapsed, about 0:00:30 left | a.trio R² 0.9877");
    // Cut by characters as drawn, never inside one.
    EXPECT_EQ(progreso.Linea(10, 61), "1/4 searches, 0:00:10 elapsed, about 0:00:30 left | a.trio R²");
    EXPECT_EQ(progreso.Linea(10, 60), "1/4 searches, 0:00:10 elapsed, about 0:00:30 left | a.trio R");
}

// The hall of fame keeps what nothing beats in both size and error; of
// equal ones the lowest seed's; each file on its own.
TEST(Cli_Frente, SoloLosNoDominados)
{
    const auto punto = [](const char* archivo, int32_t nodos, double error, uint32_t semilla) {
        TPuntoDelFrente p;
        p.Archivo = archivo;
        p.Nodos = nodos;
        p.Error = error;
        p.Semilla = semilla;
        p.Simplificada = std::to_string(nodos) + "/" + std::to_string(semilla);
        return p;
    };
    const std::vector<TPuntoDelFrente> frente = NoDominados({
        punto("a", 5, 1.0, 1), punto("a", 3, 2.0, 1), punto("a", 4, 2.0, 1),  // as large and no better
        punto("a", 7, 0.5, 2), punto("a", 7, 0.5, 1),                          // a tie: the lower seed
        punto("a", 9, 0.7, 1),                                                 // larger and worse
        punto("b", 9, 0.7, 1),                                                 // another file's
    });
    std::vector<std::string> vistos;
    for (const TPuntoDelFrente& p : frente)
        vistos.push_back(p.Archivo + ":" + p.Simplificada);
    EXPECT_EQ(vistos, (std::vector<std::string>{"a:3/1", "a:5/1", "a:7/1", "b:9/1"}));
}

TEST(Cli_Frente, SeLeeComoSeEscribio)
{
    TPuntoDelFrente p;
    p.Archivo = "datos/serie, \"b\".trio";
    p.Nodos = 7;
    p.Error = 0.1 + 0.2;
    p.R2 = 1 - 1e-9;
    p.Simplificada = "x*x-y/2.0";
    p.Latex = "x^{2} - \\frac{y}{2}";
    p.Expresion = "((x*x)-(0.5*y))";
    p.Semilla = 4294967295u;
    p.Ciclos = 123456789012;
    TPuntoDelFrente sinR2 = p;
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
    EXPECT_THROW(LeeFrente(EncabezadoCsv(), TFormato::Csv, "f"), TErrorDeResultados);
    EXPECT_THROW(LeeFrente(EncabezadoDelFrente() + "f,siete,1,1,x,x,x,1,1\n", TFormato::Csv, "f"),
                 TErrorDeResultados);
    EXPECT_THROW(LeeFrente("{\"file\":\"f\"}\n", TFormato::JsonLines, "f"), TErrorDeResultados);
}
