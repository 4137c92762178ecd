#include "Poblacion.h"

#include "ArchivoTexto.h"
#include "Errores.h"
#include "Texto.h"

void TPoblacion::CargaDatos(const std::string& Archivo)
{
    plataforma::TArchivoTexto archivo(Archivo);
    OlvidaAnticipados();
    NumDatos = 0;
    while (!archivo.FinDeArchivo()) {
        if (NumDatos == MAXDATOS)
            throw plataforma::Excepcion("El archivo tiene más de " + std::to_string(MAXDATOS) +
                                        " líneas: se admiten como máximo " +
                                        std::to_string(MAXDATOS) + " puntos");
        const std::string linea = archivo.LeeLinea();
        const double x = ExtraeCampo(linea, ';', 1);
        const double y = ExtraeCampo(linea, ';', 2);
        const double z = ExtraeCampo(linea, ';', 3);
        ++NumDatos;
        DatoX[NumDatos] = x;
        DatoY[NumDatos] = y;
        DatoZ[NumDatos] = z;
    }
}

double TPoblacion::ExtraeCampo(std::string_view Linea, char Separador, int32_t Numero)
{
    // Field n lies between the (n-1)-th and the n-th separator; when the line
    // has fewer, it is the text after the last one (or the whole line).
    size_t inicio = 0;
    int32_t cuenta = 0;
    for (size_t i = 0; i < Linea.size(); ++i) {
        if (Linea[i] != Separador)
            continue;
        ++cuenta;
        if (cuenta == Numero)
            return plataforma::StrToFloat(plataforma::Trim(Linea.substr(inicio, i - inicio)));
        inicio = i + 1;
    }
    return plataforma::StrToFloat(plataforma::Trim(Linea.substr(inicio)));
}
