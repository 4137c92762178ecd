#include "Poblacion.h"

#include "ArchivoTexto.h"
#include "Errores.h"
#include "Texto.h"

#include <algorithm>

namespace {

// Only the first three fields of a line count, and no number needs a
// megabyte; what lies beyond is not kept, so that a file of one line of
// gigabytes neither fills the memory nor has to be read to its end.
constexpr size_t MaxLinea = size_t{1} << 20;

// A field quoted in an error message is cut here, or before the letter that
// this byte is part of (with its marks): the message goes into a message box.
constexpr size_t MaxCita = 100;

template <class F>
struct TAlSalir {
    explicit TAlSalir(F accion) : Accion(accion) {}
    ~TAlSalir() { Accion(); }
    TAlSalir(const TAlSalir&) = delete;
    TAlSalir& operator=(const TAlSalir&) = delete;
    F Accion;
};

}  // namespace

void TPoblacion::CargaDatos(const std::string& Archivo)
{
    plataforma::TArchivoTexto archivo(Archivo);
    EsperaTrabajos();
    OlvidaAnticipados();
    NumDatos = 0;
    // Also when an error ends the reading: the points read before it stay.
    const TAlSalir rangos{[this] { ActualizaRangos(); }};
    while (!archivo.FinDeArchivo()) {
        if (NumDatos == MAXDATOS)
            throw plataforma::Excepcion("El archivo tiene más de " + std::to_string(MAXDATOS) +
                                        " líneas: se admiten como máximo " +
                                        std::to_string(MAXDATOS) + " puntos");
        bool cortada;
        const std::string linea = archivo.LeeLinea(MaxLinea, cortada);
        // Fields that end before the cut read as ever; the first that runs
        // into it cannot be read.
        const auto completos = cortada ? std::count(linea.begin(), linea.end(), ';') : 3;
        double xyz[3];
        for (int32_t n = 1; n <= 3; ++n) {
            if (n > completos)
                throw plataforma::Excepcion("La línea " + std::to_string(NumDatos + 1) +
                                            " es demasiado larga: sus tres primeros campos pasan de " +
                                            std::to_string(MaxLinea) + " caracteres");
            xyz[n - 1] = ExtraeCampo(linea, ';', n);
        }
        if (cortada)
            archivo.SaltaLinea();
        ++NumDatos;
        DatoX[NumDatos] = xyz[0];
        DatoY[NumDatos] = xyz[1];
        DatoZ[NumDatos] = xyz[2];
    }
}

void TPoblacion::ActualizaRangos()
{
    EsperaTrabajos();
    Rangos = cotas::RangosDe(&DatoX[1], &DatoY[1], NumDatos);
    BloqueArriesgado = evaluador::BloqueArriesgado(&DatoX[1], &DatoY[1], NumDatos);
    Sonda = NumDatos > evaluador::BLOQUE ? evaluador::SondaDe(&DatoX[1], &DatoY[1], NumDatos) : evaluador::TSonda{};
    // Results kept were computed over the series as it was.
    Memoria.Olvida();
    OlvidaSiguientes();
}

double TPoblacion::ExtraeCampo(std::string_view Linea, char Separador, int32_t Numero)
{
    // Field n lies between the (n-1)-th and the n-th separator; when the line
    // has fewer, it is the text after the last one (or the whole line).
    size_t inicio = 0;
    size_t fin = Linea.size();
    int32_t cuenta = 0;
    for (size_t i = 0; i < Linea.size(); ++i) {
        if (Linea[i] != Separador)
            continue;
        ++cuenta;
        if (cuenta == Numero) {
            fin = i;
            break;
        }
        inicio = i + 1;
    }
    const std::string campo = plataforma::Trim(Linea.substr(inicio, fin - inicio));
    try {
        return plataforma::StrToFloat(campo);
    } catch (const plataforma::ErrorConversion&) {
        if (campo.size() <= MaxCita)
            throw;
        const size_t corte = plataforma::CorteEntreGrafemas(campo, MaxCita);
        throw plataforma::ErrorConversion("'" + campo.substr(0, corte) +
                                          "...' is not a valid floating point value");
    }
}
