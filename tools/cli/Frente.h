#pragma once

#include "Fila.h"
#include "Individuo.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TPoblacion;

// One equation of a hall of fame: its size (nodes of the simplified form)
// and error once refined, and the search that found it.
struct TPuntoDelFrente {
    std::string Archivo;
    int32_t Nodos = 0;
    double Error = 0;
    std::optional<double> R2;
    std::string Simplificada;
    std::string Latex;
    std::string Expresion;
    uint32_t Semilla = 0;
    int64_t Ciclos = 0;

    bool operator==(const TPuntoDelFrente&) const = default;
};

// The columns of a front file, in their order; also the JSON keys.
extern const std::vector<std::string_view> ColumnasDelFrente;

// The equations that no other beats in both size and error, by size; of
// equal ones, the lowest seed's.
std::vector<TPuntoDelFrente> NoDominados(std::vector<TPuntoDelFrente> puntos);

// A search's front, in its own process once it has ended: its best-so-far
// programs (`mejoras`, in the order found) and its final population, each
// kept only where no smaller program has a lower error, refined and
// simplified; then those that the refined ones do not dominate.
std::vector<TPuntoDelFrente> FrenteDeBusqueda(TPoblacion& poblacion, const std::vector<TIndividuo>& mejoras,
                                              const TFila& fila);

// Written and read as a front file's rows: CSV (with its header line, from
// EncabezadoDelFrente) or JSON Lines. LeeFrente raises TErrorDeResultados
// for anything else.
std::string EncabezadoDelFrente();
std::string TextoDelPunto(const TPuntoDelFrente& punto, TFormato formato);
std::vector<TPuntoDelFrente> LeeFrente(std::string_view contenido, TFormato formato, const std::string& nombre);

// The fronts of a run's files: what each search adds, the file rewritten
// whole after each, and the summary's tables.
class TFrentes {
public:
    // Takes up the file's fronts when `reanudar`, and refuses a file that
    // exists otherwise; raises TErrorDeResultados.
    TFrentes(const std::string& nombre, std::optional<TFormato> formato, bool reanudar);
    void Anota(const std::vector<TPuntoDelFrente>& puntos);
    // Raises TErrorDeResultados where the file cannot be written.
    void Escribe() const;
    // Each file's front as a short table: the most accurate equation marked
    // *, the best trade-off (error falling fastest per node added) +.
    std::string Tabla(const std::vector<std::string>& archivos) const;

private:
    std::string nombre_;
    TFormato formato_;
    std::map<std::string, std::vector<TPuntoDelFrente>> frentes_;
};
