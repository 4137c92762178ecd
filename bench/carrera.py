#!/usr/bin/env python3
"""What tarvelio-cli --race buys at equal wall time, on this machine.

For each series and repeat (different seeds each time): the race of K seeds
to --cycles C is timed, and that wall time T is then the budget, in
--seconds, of the best of N one-thread seeds at once (N = the CPUs) and of one
search on N threads. Each gives the 1 - R² of its best row (error over the
series' sum of squares about its mean, so that values below 1e-16 are not
lost to rounding). Prints the median of each over the repeats, and each
repeat, as a Markdown table.

Series, written from their formulas as examples/genera.py writes its own,
into build/carrera-bench/, on the scattered points of bench/compare.sh's
x*sin(y)+ln(1+x^2) (the k-th point at k*37 and k*91 modulo the count, scaled
to the square): x*sin(y)+ln(1+x^2) on 1000 points in [-3, 3]^2 (compare.sh's
own series) and in [-10, 10]^2, 8/(2+x^2+y^2) on 1000 points in [-3, 3]^2,
x^4-x^3+y^2/2-y on 100 points in [0, 1)^2.

    bench/carrera.py [--repeats R] [--seeds K] [--cycles C] [--first F] [--keep Q] [--min M]
                     [--series NAME[=CYCLES] ...]
    bench/carrera.py --rungs [SEEDS:FIRST:KEEP[:MIN] ...] [--series ...]   # race settings compared

A series may give its own cycles (senolog10=2000000): a cycle costs more on
1000 points than on 100, and the races of each series should last alike.
--rungs runs each setting's race and then the best of N seeds at its wall
time, so that settings of different total cycles compare at equal time.

Each measured stretch (one series, one repeat: the three ways, or a setting's
two) holds /tmp/tarvelio-bench.lock, so that benchmarks of others never
overlap it; each row gives the 1-minute load average before and after it.
"""

import argparse
import csv
import fcntl
import math
import os
import statistics
import subprocess
import sys
import time
from contextlib import contextmanager
from pathlib import Path

RAIZ = Path(__file__).resolve().parents[1]
DATOS = RAIZ / 'build' / 'carrera-bench'
CERROJO = '/tmp/tarvelio-bench.lock'


def escribe(nombre, puntos):
    DATOS.mkdir(parents=True, exist_ok=True)
    with open(DATOS / nombre, 'w', newline='\n') as archivo:
        for x, y, z in puntos:
            archivo.write(';'.join(f'{v:.17g}' for v in (x, y, z)) + '\n')
    return DATOS / nombre


def dispersos(n, desde, paso):
    for k in range(n):
        yield desde + (k * 37 % n) * paso, desde + (k * 91 % n) * paso


def senolog(x, y):
    return x * math.sin(y) + math.log(1 + x * x)


SERIES = {
    'senolog3': lambda: ((x, y, senolog(x, y)) for x, y in dispersos(1000, -3, 0.006)),
    'senolog10': lambda: ((x, y, senolog(x, y)) for x, y in dispersos(1000, -10, 0.02)),
    'racional': lambda: ((x, y, 8 / (2 + x * x + y * y)) for x, y in dispersos(1000, -3, 0.006)),
    'polinomio': lambda: ((x, y, x ** 4 - x ** 3 + y * y / 2 - y) for x, y in dispersos(100, 0, 0.01)),
}


def suma_de_cuadrados(serie):
    zs = [float(l.split(';')[2]) for l in Path(serie).read_text().splitlines() if l]
    media = sum(zs) / len(zs)
    return sum((z - media) ** 2 for z in zs)


@contextmanager
def cerrojo():
    with open(CERROJO, 'a') as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(f, fcntl.LOCK_UN)


def corre(cli, salida, *argumentos):
    """Runs tarvelio-cli to `salida`; gives its wall time and the best error."""
    salida.unlink(missing_ok=True)
    inicio = time.monotonic()
    subprocess.run([cli, '--decimal', '.', '--out', str(salida), *map(str, argumentos)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    segundos = time.monotonic() - inicio
    with open(salida, newline='') as f:
        errores = [float(fila['error']) for fila in csv.DictReader(f) if fila['error']]
    return segundos, min(errores)


def mediana(valores):
    return statistics.median(valores)


def carga():
    return f'{os.getloadavg()[0]:.1f}'


def principal():
    opciones = argparse.ArgumentParser()
    opciones.add_argument('--cli', default=str(RAIZ / 'build' / 'tarvelio-cli'))
    opciones.add_argument('--repeats', type=int, default=3)
    opciones.add_argument('--seeds', type=int, default=8 * os.cpu_count())
    opciones.add_argument('--cycles', type=int, default=16000000,
                          help="the race's --cycles, for the series that do not give their own")
    opciones.add_argument('--first', type=int, help="the race's --race-first (default: tarvelio-cli's, "
                                                    "--cycles / 128)")
    opciones.add_argument('--keep', type=float, default=0.5)
    opciones.add_argument('--min', type=int, help="the race's --race-min (default: tarvelio-cli's, the CPUs)")
    opciones.add_argument('--pop', type=int, default=2000)
    opciones.add_argument('--series', nargs='*', default=list(SERIES), metavar='NAME[=CYCLES]',
                          help='the series, each with its own cycles if given: ' + ', '.join(SERIES))
    opciones.add_argument('--rungs', nargs='*', metavar='SEEDS:FIRST:KEEP[:MIN]',
                          help='compare race settings instead, each against the best of N seeds at its wall time '
                               '(SEEDS may be 8n, n the CPUs; FIRST - for the default)')
    o = opciones.parse_args()
    n = os.cpu_count()
    comunes = ['--pop', o.pop, '--jobs', n]
    series = []
    for texto in o.series:
        nombre, _, ciclos = texto.partition('=')
        if nombre not in SERIES:
            opciones.error(f'no series {nombre}: {", ".join(SERIES)}')
        series.append((nombre, int(ciclos) if ciclos else o.cycles))

    def carrera(serie, base, semillas, primero, parte, minimo, ciclos):
        return corre(o.cli, DATOS / 'carrera.csv', '--race', *([] if primero is None else ['--race-first', primero]),
                     '--race-keep', parte,
                     *([] if minimo is None else ['--race-min', minimo]), '--seeds', f'{base + 1}-{base + semillas}',
                     '--cycles', ciclos, *comunes, serie)

    def mejor_de_n(serie, base, t):
        return corre(o.cli, DATOS / 'mejor.csv', '--seeds', f'{base + 1}-{base + n}', '--seconds', f'{t:.3f}',
                     '--threads', 1, *comunes, serie)[1]

    if o.rungs is not None:
        # Each setting's race, then the best of N one-thread seeds given its
        # wall time: settings of different total cycles compare at equal time.
        ajustes = []
        for texto in o.rungs or ['32:-:0.5:1', '4n:-:0.5', '8n:-:0.5', '8n:-:0.25']:
            # n: the CPUs; -: tarvelio-cli's default.
            partes = texto.split(':')
            semillas = int(partes[0][:-1] or 1) * n if partes[0].endswith('n') else int(partes[0])
            ajustes.append((semillas, None if partes[1] == '-' else int(partes[1]), float(partes[2]),
                            int(partes[3]) if len(partes) > 3 else o.min))
        print(f'| series | seeds | first rung | share kept | fewest kept | cycles | wall s (median) | '
              f'median 1 − R²: race; best of {n} | each repeat (race / best of {n}; wall s; load before → after) |')
        print('|---|---|---|---|---|---|---|---|---|')
        for nombre, ciclos in series:
            serie = escribe(nombre + '.trio', SERIES[nombre]())
            ss = suma_de_cuadrados(serie)
            for semillas, primero, parte, minimo in ajustes:
                filas = []
                for r in range(o.repeats):
                    base = 1000 * (r + 1)
                    with cerrojo():
                        antes = carga()
                        t, e = carrera(serie, base, semillas, primero, parte, minimo, ciclos)
                        b = mejor_de_n(serie, base, t)
                        filas.append((t, e / ss, b / ss, antes, carga()))
                cada = '; '.join(f'{e:.2g} / {b:.2g}; {t:.1f}; {a} → {d}' for t, e, b, a, d in filas)
                de_primero = ciclos // 128 if primero is None else primero
                de_minimo = 'the CPUs' if minimo is None else minimo
                print(f'| {nombre} | {semillas} | {de_primero} | {parte} | {de_minimo} | '
                      f'{ciclos} | {mediana([f[0] for f in filas]):.1f} | {mediana([f[1] for f in filas]):.2g}; '
                      f'{mediana([f[2] for f in filas]):.2g} | {cada} |', flush=True)
        return

    print(f'| series | repeat | wall s | race of {o.seeds} | best of {n} | one search on {n} threads | '
          'load before → after |')
    print('|---|---|---|---|---|---|---|')
    resumen = []
    for nombre, ciclos in series:
        serie = escribe(nombre + '.trio', SERIES[nombre]())
        ss = suma_de_cuadrados(serie)
        filas = []
        for r in range(o.repeats):
            base = 1000 * (r + 1)
            with cerrojo():
                antes = carga()
                t, e = carrera(serie, base, o.seeds, o.first, o.keep, o.min, ciclos)
                mejor = mejor_de_n(serie, base, t)
                _, una = corre(o.cli, DATOS / 'una.csv', '--seeds', base + 1, '--seconds', f'{t:.3f}',
                               '--threads', n, '--pop', o.pop, serie)
                despues = carga()
            filas.append((t, e / ss, mejor / ss, una / ss))
            print(f'| {nombre} | {r + 1} | {t:.1f} | {e / ss:.2g} | {mejor / ss:.2g} | {una / ss:.2g} | '
                  f'{antes} → {despues} |', flush=True)
        resumen.append((nombre, ciclos, *(mediana([f[i] for f in filas]) for i in range(4))))
    print()
    print(f'| series | cycles | wall s (median) | race of {o.seeds} | best of {n} | one search on {n} threads | '
          'race against best of k |')
    print('|---|---|---|---|---|---|---|')
    for nombre, ciclos, t, e, mejor, una in resumen:
        veces = f'{mejor / e:.3g}x lower' if e > 0 else 'exact'
        print(f'| {nombre} | {ciclos} | {t:.1f} | {e:.2g} | {mejor:.2g} | {una:.2g} | {veces} |')


if __name__ == '__main__':
    sys.exit(principal())
