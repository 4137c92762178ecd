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

    bench/carrera.py [--repeats R] [--seeds K] [--cycles C] [--first F] [--keep Q] [--series NAME ...]
    bench/carrera.py --rungs        # the small benchmark of first rungs and shares

Each measured stretch (one series, one repeat: the three ways) holds
/tmp/tarvelio-bench.lock, so that benchmarks of others never overlap it.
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


def principal():
    opciones = argparse.ArgumentParser()
    opciones.add_argument('--cli', default=str(RAIZ / 'build' / 'tarvelio-cli'))
    opciones.add_argument('--repeats', type=int, default=3)
    opciones.add_argument('--seeds', type=int, default=32)
    opciones.add_argument('--cycles', type=int, default=16000000)
    opciones.add_argument('--first', type=int, default=500000)
    opciones.add_argument('--keep', type=float, default=0.5)
    opciones.add_argument('--min', type=int, help="the race's --race-min (default: tarvelio-cli's, the CPUs)")
    opciones.add_argument('--pop', type=int, default=2000)
    opciones.add_argument('--series', nargs='*', default=list(SERIES))
    opciones.add_argument('--rungs', action='store_true',
                          help='compare first rungs and shares instead, on the two x*sin(y) series '
                               'unless --series says')
    o = opciones.parse_args()
    n = os.cpu_count()
    comunes = ['--pop', o.pop, '--jobs', n]
    minimo = [] if o.min is None else ['--race-min', o.min]

    if o.rungs:
        # Each setting with the seeds that make its total cycles near those
        # of the default's 32 seeds: the budget goes as seeds x first rung.
        ajustes = [(250000, 0.5, 64), (500000, 0.5, 32), (1000000, 0.5, 16), (500000, 0.25, 32)]
        print(f'| series | first rung | share kept | seeds | wall s (median) | median 1 - R² | each |')
        print('|---|---|---|---|---|---|---|')
        for nombre in o.series if o.series != list(SERIES) else ['senolog3', 'senolog10']:
            serie = escribe(nombre + '.trio', SERIES[nombre]())
            ss = suma_de_cuadrados(serie)
            for primero, parte, semillas in ajustes:
                tiempos, valores = [], []
                for r in range(o.repeats):
                    base = 1000 * (r + 1)
                    with cerrojo():
                        t, e = corre(o.cli, DATOS / 'peldanos.csv', '--race', '--race-first', primero,
                                     '--race-keep', parte, '--seeds', f'{base + 1}-{base + semillas}',
                                     '--cycles', o.cycles, *comunes, serie)
                    tiempos.append(t)
                    valores.append(e / ss)
                print(f'| {nombre} | {primero} | {parte} | {semillas} | {mediana(tiempos):.1f} | '
                      f'{mediana(valores):.2g} | {", ".join(f"{v:.2g}" for v in valores)} |', flush=True)
        return

    print(f'| series | repeat | wall s | race of {o.seeds} | best of {n} | one search on {n} threads |')
    print('|---|---|---|---|---|---|')
    resumen = []
    for nombre in o.series:
        serie = escribe(nombre + '.trio', SERIES[nombre]())
        ss = suma_de_cuadrados(serie)
        filas = []
        for r in range(o.repeats):
            base = 1000 * (r + 1)
            with cerrojo():
                t, carrera = corre(o.cli, DATOS / 'carrera.csv', '--race', '--race-first', o.first, '--race-keep',
                                   o.keep, *minimo, '--seeds', f'{base + 1}-{base + o.seeds}', '--cycles', o.cycles,
                                   *comunes, serie)
                _, mejor = corre(o.cli, DATOS / 'mejor.csv', '--seeds', f'{base + 1}-{base + n}', '--seconds',
                                 f'{t:.3f}', '--threads', 1, *comunes, serie)
                _, una = corre(o.cli, DATOS / 'una.csv', '--seeds', base + 1, '--seconds', f'{t:.3f}',
                               '--threads', n, '--pop', o.pop, serie)
            filas.append((t, carrera / ss, mejor / ss, una / ss))
            print(f'| {nombre} | {r + 1} | {t:.1f} | {carrera / ss:.2g} | {mejor / ss:.2g} | {una / ss:.2g} |',
                  flush=True)
        resumen.append((nombre, *(mediana([f[i] for f in filas]) for i in range(4))))
    print()
    print(f'| series | wall s (median) | race of {o.seeds} | best of {n} | one search on {n} threads | '
          'race against best of k |')
    print('|---|---|---|---|---|---|')
    for nombre, t, carrera, mejor, una in resumen:
        veces = f'{mejor / carrera:.3g}x lower' if carrera > 0 else 'exact'
        print(f'| {nombre} | {t:.1f} | {carrera:.2g} | {mejor:.2g} | {una:.2g} | {veces} |')


if __name__ == '__main__':
    sys.exit(principal())
