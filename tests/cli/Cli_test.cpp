#include "Busqueda.h"
#include "Carrera.h"
#include "Fila.h"
#include "Progreso.h"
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
    TFila conSaltoDeLinea = FilaDeEjemplo();
    conSaltoDeLinea.Archivo = "a\nb.trio";
    for (const TFormato formato : {TFormato::Csv, TFormato::JsonLines}) {
        const std::vector<TFila> filas = {FilaDeEjemplo(), vacia, conSaltoDeLinea};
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
    EXPECT_EQ(EncabezadoCsv(), "file,population,seed,cycles,error,r2,rmse,equation,expression\n");
    EXPECT_EQ(TextoDeFila(FilaDeEjemplo(), TFormato::Csv),
              "\"datos/serie, \"\"b\"\".trio\",2000,4294967295,123456789012,0.30000000000000004,"
              "-3.4999999999999998e-10,0.66666666666666663,\"(seno(y*1,00320886898709)*x)\","
              "(sin(y*1.0032088689870877)*x)\n");
    EXPECT_EQ(TextoDeFila(FilaDeEjemplo(), TFormato::JsonLines),
              "{\"file\":\"datos/serie, \\\"b\\\".trio\",\"population\":2000,\"seed\":4294967295,"
              "\"cycles\":123456789012,\"error\":0.30000000000000004,\"r2\":-3.5e-10,"
              "\"rmse\":0.6666666666666666,\"equation\":\"(seno(y*1,00320886898709)*x)\","
              "\"expression\":\"(sin(y*1.0032088689870877)*x)\"}\n");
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
        {"a seed that is no number", cabecera + "f.trio,2000,uno,5,1,1,1,x,x\n", TFormato::Csv,
         "seed is not a number"},
        {"an error that is no number", cabecera + "f.trio,2000,1,5,1e,1,1,x,x\n", TFormato::Csv,
         "error, r2 or rmse is not a number"},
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

TEST(Cli_Progreso, ElPeldanoYElTiempoQueFaltaDeLosCiclos)
{
    TProgreso progreso(8, {"a.trio"});
    TFila fila;
    fila.Archivo = "a.trio";
    // Four seeds stopped at the first rung: a quarter of the cycles, not half the searches.
    for (int i = 0; i < 4; ++i)
        progreso.Anota(fila);
    progreso.Detalle("rung 2 of 4 (1000 cycles)");
    progreso.Trabajo(250, 1000);
    EXPECT_EQ(progreso.Linea(10, 200), "4/8 searches, rung 2 of 4 (1000 cycles), 0:00:10 elapsed, about 0:00:30 left");
}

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

TEST(Cli_Carrera, Plazas)
{
    struct {
        int64_t entran;
        double parte;
        int64_t plazas;
    } const casos[] = {
        {32, 0.5, 16}, {15, 0.5, 7}, {3, 0.5, 1}, {1, 0.5, 1}, {2, 0.1, 1}, {10, 0.3, 3}, {100, 0.01, 1}, {9, 1.0 / 3, 3},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Plazas(c.entran, c.parte), c.plazas) << c.entran << " x " << c.parte;
}

// Whatever the order the seeds' rows come in, each is decided once, and the
// seeds that go on are the best ones of all, ties to the lower seed.
TEST(Cli_Carrera, DecideComoElRankingDeTodas)
{
    std::mt19937 azar(12345);
    for (int vuelta = 0; vuelta < 300; ++vuelta) {
        const int64_t n = 1 + static_cast<int64_t>(azar() % 20);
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
            for (const auto& [numero, sigue] : peldano.Llega(orden[k], errores[orden[k]], semilla(orden[k]))) {
                EXPECT_TRUE(decididas.emplace(numero, sigue).second) << "decided twice: " << numero;
                // Only rows that came are decided.
                EXPECT_NE(std::find(orden.begin(), orden.begin() + static_cast<std::ptrdiff_t>(k) + 1, numero),
                          orden.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            }
        }
        ASSERT_EQ(decididas.size(), orden.size());

        std::vector<size_t> todas = orden;
        std::sort(todas.begin(), todas.end(), [&](size_t a, size_t b) {
            if (errores[a].has_value() != errores[b].has_value())
                return errores[a].has_value();
            if (errores[a] && *errores[a] != *errores[b])
                return *errores[a] < *errores[b];
            return semilla(a) < semilla(b);
        });
        for (size_t puesto = 0; puesto < todas.size(); ++puesto)
            EXPECT_EQ(decididas[todas[puesto]], static_cast<int64_t>(puesto) < plazas)
                << "round " << vuelta << ", place " << puesto << " of " << n << ", " << plazas << " go on";
    }
}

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
