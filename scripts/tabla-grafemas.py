#!/usr/bin/env python3
"""Writes platform/TablaGrafemas.inc: the Grapheme_Cluster_Break class of every
code point, and Extended_Pictographic, as ranges, from the system's ICU (the
build itself needs no ICU: the table is kept in the repository). Hangul
syllables (LV, LVT) are left out: their class follows from their number.
    scripts/tabla-grafemas.py [LIBRERIA]
LIBRERIA is ICU's common library, libicuuc.so.NN by default (the newest).
"""
import ctypes
import glob
import os
import re
import sys

# ICU's values of UCHAR_GRAPHEME_CLUSTER_BREAK and UCHAR_EXTENDED_PICTOGRAPHIC.
PROPIEDAD_GCB = 0x1012
PROPIEDAD_PICTOGRAFICA = 64
# ICU's U_GCB_* values, by the name of our class.
CLASES = {
    1: "Control", 2: "CR", 3: "Extiende", 4: "L", 5: "LF", 8: "T", 9: "V",
    10: "Espaciadora", 11: "Prefijo", 12: "Regional", 17: "Ensamble",
}
HANGUL = range(0xAC00, 0xD7A4)


def icu(ruta):
    if ruta is None:
        candidatas = glob.glob("/usr/lib/*/libicuuc.so.[0-9]*") + glob.glob("/usr/lib/libicuuc.so.[0-9]*")
        candidatas = [c for c in candidatas if re.search(r"\.so\.\d+$", c)]
        if not candidatas:
            sys.exit("no libicuuc.so.NN found: give its path")
        ruta = max(candidatas, key=lambda c: int(c.rsplit(".", 1)[1]))
    version = ruta.rsplit(".", 1)[1]
    biblioteca = ctypes.CDLL(ruta)
    entero = getattr(biblioteca, "u_getIntPropertyValue_" + version)
    entero.argtypes, entero.restype = [ctypes.c_int32, ctypes.c_int], ctypes.c_int32
    binaria = getattr(biblioteca, "u_hasBinaryProperty_" + version)
    binaria.argtypes, binaria.restype = [ctypes.c_int32, ctypes.c_int], ctypes.c_int8
    unicode = getattr(biblioteca, "u_getUnicodeVersion_" + version)
    arreglo = ctypes.c_uint8 * 4
    unicode.argtypes, unicode.restype = [arreglo], None
    v = arreglo()
    unicode(v)
    return entero, binaria, "%d.%d" % (v[0], v[1])


def main():
    entero, binaria, version = icu(sys.argv[1] if len(sys.argv) > 1 else None)
    tramos = []
    for codigo in range(0x110000):
        if codigo in HANGUL or 0xD800 <= codigo <= 0xDFFF:
            clase = None
        else:
            gcb = entero(codigo, PROPIEDAD_GCB)
            pictografica = binaria(codigo, PROPIEDAD_PICTOGRAFICA)
            if gcb in CLASES:
                if pictografica:
                    sys.exit("U+%04X: Extended_Pictographic with a break class" % codigo)
                clase = CLASES[gcb]
            elif gcb == 0:
                clase = "Pictografica" if pictografica else None
            else:
                sys.exit("U+%04X: break class %d unknown" % (codigo, gcb))
        if tramos and tramos[-1][2] == clase and tramos[-1][1] == codigo - 1:
            tramos[-1][1] = codigo
        else:
            tramos.append([codigo, codigo, clase])
    tramos = [t for t in tramos if t[2] is not None]

    destino = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "TablaGrafemas.inc")
    with open(destino, "w", encoding="ascii") as salida:
        salida.write("// Written by scripts/tabla-grafemas.py from ICU (Unicode %s); do not edit.\n" % version)
        salida.write("// Code points of class Otra and the Hangul syllables are not listed.\n")
        for desde, hasta, clase in tramos:
            salida.write("{0x%04X, 0x%04X, TClaseGrafema::%s},\n" % (desde, hasta, clase))
    print("%d ranges, Unicode %s" % (len(tramos), version))


main()
