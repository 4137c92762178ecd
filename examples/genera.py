#!/usr/bin/env python3
"""Writes the sample data series from known formulas, so that they can be made anew."""
import math
import os

AQUI = os.path.dirname(os.path.abspath(__file__))


def escribe(nombre, puntos, separador="."):
    with open(os.path.join(AQUI, nombre), "w", newline="\n") as archivo:
        for x, y, z in puntos:
            archivo.write(";".join(f"{v:.10g}".replace(".", separador) for v in (x, y, z)) + "\n")


def rejilla(nx, ny, x0, x1, y0, y1):
    for i in range(nx):
        for j in range(ny):
            yield x0 + (x1 - x0) * i / (nx - 1), y0 + (y1 - y0) * j / (ny - 1)


def escribe_en_ambas_formas(nombre, puntos):
    """Each series with a full stop (nombre.trio) and with a decimal comma
    (nombre-coma.trio): the program reads only the separator of the user's locale."""
    puntos = list(puntos)
    escribe(nombre + ".trio", puntos)
    escribe(nombre + "-coma.trio", puntos, separador=",")


escribe_en_ambas_formas("lineal", ((x, y, 2 * x + 3 * y - 1) for x, y in rejilla(10, 10, -5, 5, -5, 5)))
escribe_en_ambas_formas("seno", ((x, y, x * math.sin(y)) for x, y in rejilla(20, 20, 0.5, 10, -3, 3)))
escribe_en_ambas_formas("cuadratica", ((x, y, x * x - y / 2) for x, y in rejilla(40, 25, -4, 4, -6, 6)))
