#!/usr/bin/env python3
"""tarvelio-cli as a user and a script see it: its rows against tarvelio-bench
and against the data, stopping and resuming, its output and argument checks,
merging, the decimal separator, progress and JSON Lines.

    prueba_cli.py --cli build/tarvelio-cli --bench build/tarvelio-bench [--factor F] [Clase ...]

--factor scales the bounds on waits (they catch hangs, they time nothing) for
the slower sanitizer builds.
"""

import argparse
import csv
import fcntl
import io
import json
import math
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
from pathlib import Path

RAIZ = Path(__file__).resolve().parents[2]
EJEMPLOS = RAIZ / 'examples'
FIJOS = RAIZ / 'tests' / 'fixtures'

CLI = None
BENCH = None
FACTOR = 1.0

# Those of an earlier tarvelio-cli, whose files still resume and merge.
COLUMNAS_PREVIAS = ['file', 'population', 'seed', 'cycles', 'error', 'r2', 'rmse', 'equation', 'expression']
COLUMNAS = COLUMNAS_PREVIAS + ['refined_error', 'refined_r2', 'refined_equation', 'refined_expression',
                               'simplified', 'latex']
ENCABEZADO = ','.join(COLUMNAS) + '\n'


def espera_maxima():
    """Bound of any one run: a hang check."""
    return 60 * FACTOR


def entorno(**cambios):
    """The environment of a run: C locale unless the case says otherwise."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith('LC_') and k not in ('LANG', 'LANGUAGE')}
    env['LC_ALL'] = 'C'
    for clave, valor in cambios.items():
        if valor is None:
            env.pop(clave, None)
        else:
            env[clave] = valor
    return env


def ejecuta(*argumentos, env=None, cwd=None):
    return subprocess.run([CLI, *map(str, argumentos)], env=env or entorno(), cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=espera_maxima())


def campos(linea):
    return next(csv.reader([linea]))


def clave(linea):
    c = campos(linea)
    return (c[0].encode(), int(c[2]))


def lineas_de_filas(texto):
    """The rows of a CSV results text, each line whole; checks the header."""
    assert texto.startswith(ENCABEZADO), texto[:200]
    cuerpo = texto[len(ENCABEZADO):]
    assert cuerpo == '' or cuerpo.endswith('\n'), 'a row without its end of line'
    return cuerpo.splitlines(keepends=True)


def hay_filas(salida):
    """Whether a run's --out already holds its header and a first row. The run
    makes the file, checks it can write it and takes it away again until its
    first row, so the file can be gone between two looks at it."""
    try:
        return salida.read_text().count('\n') >= 2
    except FileNotFoundError:
        return False


def ordenadas(lineas):
    return sorted(lineas, key=clave)


def filas_csv(texto, ordenar=False):
    """A CSV results text as dicts, in the file's order or by file and seed."""
    filas = list(csv.reader(io.StringIO(texto, newline='')))
    assert filas and filas[0] == COLUMNAS, filas[:1]
    for fila in filas[1:]:
        assert len(fila) == len(COLUMNAS), fila
    filas = [dict(zip(COLUMNAS, fila)) for fila in filas[1:]]
    if ordenar:
        filas.sort(key=lambda f: (f['file'].encode(), int(f['seed'])))
    return filas


def lee_datos(archivo):
    return [tuple(map(float, linea.split(';'))) for linea in Path(archivo).read_text().splitlines() if linea]


def procesos_con(marca):
    """Live processes whose command line holds `marca` (a forked search keeps
    its parent's command line)."""
    vivos = []
    for entrada in os.listdir('/proc'):
        if not entrada.isdigit():
            continue
        try:
            linea = Path('/proc', entrada, 'cmdline').read_bytes()
            estado = Path('/proc', entrada, 'stat').read_text()
        except OSError:
            continue
        # A zombie has nothing left to run (and no command line).
        if marca.encode() in linea and estado[estado.rindex(')') + 2] != 'Z':
            vivos.append(int(entrada))
    return vivos


def hijos_de(pid):
    """The running children of `pid`."""
    hijos = []
    for entrada in os.listdir('/proc'):
        if not entrada.isdigit():
            continue
        try:
            estado = Path('/proc', entrada, 'stat').read_text()
        except OSError:
            continue
        campos_de_estado = estado[estado.rindex(')') + 2:].split()
        if int(campos_de_estado[1]) == pid and campos_de_estado[0] != 'Z':
            hijos.append(int(entrada))
    return hijos


def estado_de(pid):
    """The process's state letter: R, S, T (stopped), Z..."""
    try:
        estado = Path('/proc', str(pid), 'stat').read_text()
    except OSError:
        return None
    return estado[estado.rindex(')') + 2]


def hilos_de(pid):
    try:
        return len(os.listdir(f'/proc/{pid}/task'))
    except OSError:
        return 0


class Base(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        temporal = tempfile.TemporaryDirectory(prefix='tarvelio-cli-')
        self.addCleanup(temporal.cleanup)
        self.dir = Path(temporal.name)

    def ruta(self, nombre):
        return self.dir / nombre

    def assertSale(self, resultado, codigo):
        self.assertEqual(resultado.returncode, codigo,
                         f'stdout: {resultado.stdout[-2000:]!r}\nstderr: {resultado.stderr[-2000:]!r}')


# The expression column evaluated as Python's math module does.
FUNCIONES = {'sin': math.sin, 'cos': math.cos, 'tan': math.tan, 'atan': math.atan,
             'fabs': math.fabs, 'log': math.log, 'sqrt': math.sqrt}
TOKEN_INFIJO = re.compile(r'(\d+\.\d+(?:e[-+]\d+)?|\d+e[-+]\d+)|([a-z]+)|([-+*/()])')
TOKEN_ECUACION = re.compile(r'(\d+(?:[.,]\d+)?(?:E-?\d+)?)|([a-z]+)|([-+*/()])')
# The window's names for the same functions.
NOMBRE_EN_LA_ECUACION = {'sin': 'seno', 'fabs': 'abs', 'log': 'ln', 'sqrt': 'raiz',
                         'cos': 'cos', 'tan': 'tan', 'atan': 'atan', 'x': 'x', 'y': 'y'}


def tokens(patron, texto):
    posicion = 0
    resultado = []
    while posicion < len(texto):
        m = patron.match(texto, posicion)
        if not m:
            raise ValueError(f'unexpected text at {posicion}: {texto[posicion:posicion + 20]!r}')
        resultado.append(m.groups())
        posicion = m.end()
    return resultado


def error_de_expresion(expresion, puntos, **mas):
    codigo = compile(expresion, '<expression>', 'eval')
    suma = 0.0
    for x, y, z in puntos:
        d = z - eval(codigo, {'__builtins__': {}, **FUNCIONES, **mas}, {'x': x, 'y': y})
        suma += d * d
    return suma


class Identidad(Base):
    """Each row is the engine's seeded search: tarvelio-bench's trace gives its
    error, bit for bit, and its equation, whatever runs beside it."""

    ARCHIVOS = ['seno.trio', 'cuadratica.trio']
    SEMILLAS = [1, 2, 1234567]
    POBLACION = 700
    CICLOS = 24000

    def filas(self, *opciones):
        r = ejecuta('--pop', self.POBLACION, '--seeds', ','.join(map(str, self.SEMILLAS)),
                    '--cycles', self.CICLOS, *opciones, *(EJEMPLOS / a for a in self.ARCHIVOS))
        self.assertSale(r, 0)
        return ordenadas(lineas_de_filas(r.stdout.decode()))

    def test_filas_de_tarvelio_bench(self):
        repartidas = self.filas('--jobs', '2', '--threads', '1')
        self.assertEqual(len(repartidas), len(self.ARCHIVOS) * len(self.SEMILLAS))
        self.assertEqual(self.filas('--jobs', '1', '--threads', '2'), repartidas)
        for linea in repartidas:
            fila = dict(zip(COLUMNAS, campos(linea)))
            with self.subTest(file=Path(fila['file']).name, seed=fila['seed']):
                traza = subprocess.run(
                    [BENCH, '--data', fila['file'], '--pop', str(self.POBLACION), '--seed', fila['seed'],
                     '--cycles', str(self.CICLOS), '--trace'],
                    env=entorno(), capture_output=True, text=True, timeout=espera_maxima(), check=True).stdout
                pasos = re.findall(r'^(\d+) -?\d+ (\S+)$', traza, re.M)
                self.assertEqual(int(pasos[-1][0]), self.CICLOS)
                self.assertEqual(fila['cycles'], str(self.CICLOS))
                self.assertEqual(fila['population'], str(self.POBLACION))
                self.assertEqual(fila['error'], pasos[-1][1])
                self.assertEqual(fila['equation'], re.search(r'^equation: (.*)$', traza, re.M).group(1))


class Expresion(Base):
    """The expression column, evaluated at every point with Python's math,
    gives back the row's error; it is the equation, constant for constant."""

    def test_la_expresion_da_el_error_de_la_fila(self):
        archivos = [EJEMPLOS / a for a in ('lineal.trio', 'seno.trio', 'cuadratica.trio')]
        # Short searches of many seeds: many shapes of equation, every function.
        r = ejecuta('--pop', 150, '--seeds', '1-24', '--cycles', 6000, *archivos)
        self.assertSale(r, 0)
        filas = filas_csv(r.stdout.decode())
        self.assertEqual(len(filas), 3 * 24)
        datos = {str(a): lee_datos(a) for a in archivos}
        usadas = set()
        for fila in filas:
            with self.subTest(file=Path(fila['file']).name, seed=fila['seed'], expression=fila['expression']):
                puntos = datos[fila['file']]
                partes = tokens(TOKEN_INFIJO, fila['expression'])
                for numero, nombre, signo in partes:
                    if nombre:
                        self.assertIn(nombre, [*FUNCIONES, 'x', 'y'])
                        usadas.add(nombre)
                    if numero:
                        # 17 significant digits read back to the same double.
                        self.assertEqual('%.17g' % float(numero), numero.removesuffix('.0'))
                error = float(fila['error'])
                self.assertTrue(math.isclose(error_de_expresion(fila['expression'], puntos), error,
                                             rel_tol=1e-9, abs_tol=1e-300))
                # The window's equation is the same one, its constants rounded to 15 digits.
                en_ecuacion = tokens(TOKEN_ECUACION, fila['equation'])
                self.assertEqual(len(en_ecuacion), len(partes))
                for (n1, f1, s1), (n2, f2, s2) in zip(partes, en_ecuacion):
                    self.assertEqual(s1, s2)
                    self.assertEqual(NOMBRE_EN_LA_ECUACION.get(f1, f1), f2)
                    if n1:
                        self.assertTrue(math.isclose(float(n1), float(n2), rel_tol=1e-14), (n1, n2))
                zs = [z for _, _, z in puntos]
                media = sum(zs) / len(zs)
                dispersion = sum((z - media) ** 2 for z in zs)
                self.assertTrue(math.isclose(float(fila['r2']), 1 - error / dispersion, rel_tol=1e-12))
                self.assertTrue(math.isclose(float(fila['rmse']), math.sqrt(error / len(zs)), rel_tol=1e-12))
        # The rules written out in full: the logarithm and root of |r| among them.
        self.assertLessEqual({'sin', 'cos', 'tan', 'atan', 'fabs', 'log', 'sqrt'}, usadas)


class Refinado(Base):
    """The refined columns: the refined expression, evaluated with Python's
    math, gives back the refined error, never above the search's; the
    simplified form, too, within the data's noise; --no-refine leaves them
    empty and every other column as it was; files of the earlier columns
    resume with them and merge into today's."""

    ARCHIVOS = [EJEMPLOS / a for a in ('lineal.trio', 'seno.trio', 'cuadratica.trio')]
    SIMPLIFICADA = re.compile(r'(\d+\.\d+(?:e[-+]\d+)?|\d+e[-+]\d+)|([a-z]+)|([-+*/(),])')

    def corre(self, *mas):
        r = ejecuta('--pop', 150, '--seeds', '1-12', '--cycles', 6000, *mas, *self.ARCHIVOS)
        self.assertSale(r, 0)
        return filas_csv(r.stdout.decode(), ordenar=True)

    def test_columnas_refinadas(self):
        filas = self.corre()
        datos = {str(a): lee_datos(a) for a in self.ARCHIVOS}
        mejoradas = simplificadas = 0
        for fila in filas:
            with self.subTest(file=Path(fila['file']).name, seed=fila['seed'], refined=fila['refined_expression'],
                              simplified=fila['simplified']):
                puntos = datos[fila['file']]
                error, refinado = float(fila['error']), float(fila['refined_error'])
                self.assertLessEqual(refinado, error)
                mejoradas += refinado < error
                if refinado == error:
                    self.assertEqual(fila['refined_expression'], fila['expression'])
                zs = [z for _, _, z in puntos]
                # A right form's error is the data's rounding, where the last
                # bits of SLEEF's functions and the C library's tell.
                self.assertTrue(math.isclose(error_de_expresion(fila['refined_expression'], puntos), refinado,
                                             rel_tol=1e-9, abs_tol=1e-20 * sum(z * z for z in zs)))
                self.assertEqual(len(tokens(TOKEN_ECUACION, fila['refined_equation'])),
                                 len(tokens(TOKEN_INFIJO, fila['refined_expression'])))
                media = sum(zs) / len(zs)
                dispersion = sum((z - media) ** 2 for z in zs)
                self.assertTrue(math.isclose(float(fila['refined_r2']), 1 - refinado / dispersion, rel_tol=1e-12))
                for numero, nombre, signo in tokens(self.SIMPLIFICADA, fila['simplified']):
                    if nombre:
                        self.assertIn(nombre, [*FUNCIONES, 'pow', 'x', 'y'])
                simplificada = error_de_expresion(fila['simplified'], puntos, pow=pow)
                self.assertLessEqual(simplificada, 1.5 * refinado + 1e-15 * sum(z * z for z in zs))
                simplificadas += fila['simplified'] != fila['refined_expression']
                self.assertTrue(fila['latex'])
        self.assertGreater(mejoradas, len(filas) // 4)
        self.assertGreater(simplificadas, len(filas) // 4)

        sin = self.corre('--no-refine')
        nuevas = COLUMNAS[len(COLUMNAS_PREVIAS):]
        self.assertEqual([{c: f[c] for c in COLUMNAS_PREVIAS} for f in sin],
                         [{c: f[c] for c in COLUMNAS_PREVIAS} for f in filas])
        self.assertEqual({f[c] for f in sin for c in nuevas}, {''})

    def test_archivo_de_columnas_previas(self):
        completo = self.ruta('completo.csv')
        r = ejecuta('--pop', 150, '--seeds', '1-4', '--cycles', 3000, '--out', completo, *self.ARCHIVOS[:2])
        self.assertSale(r, 0)
        filas = filas_csv(completo.read_text())
        # The first searches, as an earlier tarvelio-cli wrote them.
        previo = self.ruta('previo.csv')
        with open(previo, 'w', newline='') as archivo:
            escritor = csv.writer(archivo, lineterminator='\n')
            escritor.writerow(COLUMNAS_PREVIAS)
            for fila in filas[:3]:
                escritor.writerow([fila[c] for c in COLUMNAS_PREVIAS])
        antes = previo.read_bytes()
        r = ejecuta('--pop', 150, '--seeds', '1-4', '--cycles', 3000, '--out', previo, '--resume',
                    *self.ARCHIVOS[:2])
        self.assertSale(r, 0)
        self.assertIn(b'columns of an earlier tarvelio-cli', r.stderr)
        despues = previo.read_text()
        self.assertTrue(despues.encode().startswith(antes))
        lineas = list(csv.reader(io.StringIO(despues, newline='')))
        self.assertEqual(lineas[0], COLUMNAS_PREVIAS)
        self.assertEqual(len(lineas), 1 + len(filas))
        self.assertTrue(all(len(l) == len(COLUMNAS_PREVIAS) for l in lineas))

        # JSON Lines of the earlier keys go on with them too.
        previo_json = self.ruta('previo.jsonl')
        previo_json.write_text(''.join(json.dumps({c: (json.loads(f[c]) if c in ('population', 'seed', 'cycles')
                                                       else float(f[c]) if c in ('error', 'r2', 'rmse') else f[c])
                                                   for c in COLUMNAS_PREVIAS}, separators=(',', ':')) + '\n'
                                       for f in filas[:2]))
        antes = previo_json.read_bytes()
        r = ejecuta('--pop', 150, '--seeds', '1-4', '--cycles', 3000, '--out', previo_json, '--resume',
                    *self.ARCHIVOS[:2])
        self.assertSale(r, 0)
        self.assertIn(b'columns of an earlier tarvelio-cli', r.stderr)
        self.assertTrue(previo_json.read_bytes().startswith(antes))
        objetos = [json.loads(l) for l in previo_json.read_text().splitlines()]
        self.assertEqual(len(objetos), len(filas))
        self.assertTrue(all(list(o) == COLUMNAS_PREVIAS for o in objetos))

        # Merged alone: today's columns, the refined ones empty; with the
        # same searches of today, theirs.
        for entradas, refinadas in [([previo], False), ([previo, completo], True), ([completo, previo], True)]:
            with self.subTest(entradas=[p.name for p in entradas]):
                fusion = self.ruta('fusion.csv')
                fusion.unlink(missing_ok=True)
                self.assertSale(ejecuta('merge', '--out', fusion, *entradas), 0)
                fusionadas = filas_csv(fusion.read_text(), ordenar=True)
                esperadas = filas_csv(completo.read_text(), ordenar=True)
                if not refinadas:
                    esperadas = [dict(f, **{c: '' for c in COLUMNAS[len(COLUMNAS_PREVIAS):]}) for f in esperadas]
                self.assertEqual(fusionadas, esperadas)


class Frente(Base):
    """--front: each file's equations that nothing beats in both size and
    error, each evaluated by Python to its error; the most accurate at least
    as good as the best refined row; the summary's table; taken up with
    --resume, refused where it exists without it."""

    ARCHIVOS = [EJEMPLOS / a for a in ('seno.trio', 'cuadratica.trio')]
    COLUMNAS_DEL_FRENTE = ['file', 'size', 'error', 'r2', 'simplified', 'latex', 'expression', 'seed', 'cycles']

    def corre(self, frente, semillas, *mas):
        return ejecuta('--pop', 300, '--seeds', semillas, '--cycles', 20000, '--out', self.ruta('r.csv'),
                       '--front', frente, *mas, *self.ARCHIVOS)

    def puntos(self, frente):
        texto = frente.read_text()
        if frente.suffix == '.jsonl':
            puntos = [json.loads(l) for l in texto.splitlines()]
            for p in puntos:
                self.assertEqual(list(p), self.COLUMNAS_DEL_FRENTE)
            return [{k: str(v) for k, v in p.items()} for p in puntos]
        filas = list(csv.reader(io.StringIO(texto, newline='')))
        self.assertEqual(filas[0], self.COLUMNAS_DEL_FRENTE)
        return [dict(zip(self.COLUMNAS_DEL_FRENTE, f)) for f in filas[1:]]

    def assertFrente(self, puntos):
        datos = {str(a): lee_datos(a) for a in self.ARCHIVOS}
        for p in puntos:
            with self.subTest(punto=p):
                otros = [q for q in puntos if q['file'] == p['file'] and q is not p]
                n, e = int(p['size']), float(p['error'])
                self.assertFalse(any(int(q['size']) <= n and float(q['error']) <= e for q in otros))
                zs = [z for _, _, z in datos[p['file']]]
                suelo = 1e-15 * sum(z * z for z in zs)
                self.assertTrue(math.isclose(error_de_expresion(p['expression'], datos[p['file']]), e,
                                             rel_tol=1e-9, abs_tol=suelo))
                self.assertLessEqual(error_de_expresion(p['simplified'], datos[p['file']], pow=pow),
                                     1.5 * e + suelo)
        self.assertEqual({p['file'] for p in puntos}, {str(a) for a in self.ARCHIVOS})

    def test_frente(self):
        for nombre in ('f.csv', 'f.jsonl'):
            with self.subTest(nombre):
                self.ruta('r.csv').unlink(missing_ok=True)
                frente = self.ruta(nombre)
                r = self.corre(frente, '1-6')
                self.assertSale(r, 0)
                puntos = self.puntos(frente)
                self.assertFrente(puntos)
                filas = filas_csv(self.ruta('r.csv').read_text())
                for archivo in self.ARCHIVOS:
                    propios = [p for p in puntos if p['file'] == str(archivo)]
                    mejor = min(float(f['refined_error']) for f in filas if f['file'] == str(archivo))
                    self.assertLessEqual(min(float(p['error']) for p in propios), mejor)
                    # The table: every equation of the front, the two marked.
                    self.assertIn(f'{archivo}: front of {len(propios)} ', r.stdout.decode())
                resumen = r.stdout.decode()
                self.assertEqual(len(re.findall(r'^  \*', resumen, re.M)), len(self.ARCHIVOS))
                self.assertEqual(len(re.findall(r'^  .\+', resumen, re.M)), len(self.ARCHIVOS))

                # Taken up: the new searches' equations join the front.
                r = self.corre(frente, '1-10', '--resume')
                self.assertSale(r, 0)
                despues = self.puntos(frente)
                self.assertFrente(despues)
                for p in puntos:
                    self.assertTrue(any(int(q['size']) <= int(p['size']) and float(q['error']) <= float(p['error'])
                                        for q in despues if q['file'] == p['file']), p)

    def test_fusion_de_frentes(self):
        # The parts of an array job, each with its front, merge into the whole run's front.
        comun = ('--pop', 300, '--seeds', '1-6', '--cycles', 20000)
        self.assertSale(ejecuta(*comun, '--out', self.ruta('todo.csv'), '--front', self.ruta('todo-frente.csv'),
                                *self.ARCHIVOS), 0)
        entradas = []
        for k, extension in enumerate(('csv', 'jsonl', 'csv'), 1):
            parte, frente = self.ruta(f'p{k}.csv'), self.ruta(f'f{k}.{extension}')
            self.assertSale(ejecuta(*comun, '--part', f'{k}/3', '--out', parte, '--front', frente,
                                    *self.ARCHIVOS), 0)
            entradas += [frente, parte]
        r = ejecuta('merge', '--out', self.ruta('m.csv'), '--front', self.ruta('m-frente.csv'), *entradas)
        self.assertSale(r, 0)
        self.assertEqual(self.ruta('m-frente.csv').read_bytes(), self.ruta('todo-frente.csv').read_bytes())
        self.assertEqual(filas_csv(self.ruta('m.csv').read_text()),
                         filas_csv(self.ruta('todo.csv').read_text(), ordenar=True))
        # A front among the inputs, and no --front: nothing written.
        r = ejecuta('merge', '--out', self.ruta('n.csv'), *entradas)
        self.assertSale(r, 1)
        self.assertIn(b'is a front file: give --front', r.stderr)
        self.assertFalse(self.ruta('n.csv').exists())

    def test_frente_que_existe(self):
        frente = self.ruta('f.csv')
        frente.write_text('mine\n')
        r = self.corre(frente, '1')
        self.assertSale(r, 1)
        self.assertIn(b'already exists', r.stderr)
        self.assertEqual(frente.read_text(), 'mine\n')
        r = self.corre(frente, '1', '--resume')
        self.assertSale(r, 1)
        self.assertIn(b'not a front file', r.stderr)
        self.assertEqual(frente.read_text(), 'mine\n')
        for malo in (self.ruta('f.txt'), self.ruta('r.csv')):
            self.assertSale(self.corre(malo, '1'), 2)


class Interrupcion(Base):
    """A run stopped by a signal keeps only whole rows and leaves no search
    running; --resume with the same command completes the same table."""

    SEMILLAS = '1-8'

    @classmethod
    def setUpClass(cls):
        temporal = tempfile.TemporaryDirectory(prefix='tarvelio-cli-')
        cls.addClassCleanup(temporal.cleanup)
        cls.referencia = Path(temporal.name) / 'referencia.csv'
        r = subprocess.run([CLI, *cls.orden(cls.referencia)], env=entorno(), capture_output=True,
                           timeout=espera_maxima())
        assert r.returncode == 0, r.stderr
        cls.filas = ordenadas(lineas_de_filas(cls.referencia.read_text()))
        assert len(cls.filas) == 8

    @classmethod
    def orden(cls, salida, *mas):
        # Four rounds of two searches of a fraction of a second: a signal sent
        # once the first row is out lands with most of the run still to come.
        return ['--pop', '1000', '--seeds', cls.SEMILLAS, '--cycles', '50000', '--jobs', '2',
                '--threads', '1', '--out', str(salida), *mas, str(EJEMPLOS / 'cuadratica.trio')]

    def arranca(self, salida, **opciones):
        proceso = subprocess.Popen([CLI, *self.orden(salida)], env=entorno(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, **opciones)
        self.addCleanup(self.acaba, proceso)
        # Once the first row is out, with searches running.
        limite = time.monotonic() + espera_maxima()
        while not (hay_filas(salida) and hijos_de(proceso.pid)):
            self.assertIsNone(proceso.poll(), 'the run ended before its first row')
            self.assertLess(time.monotonic(), limite, 'no row came')
            time.sleep(0.005)
        return proceso

    def acaba(self, proceso):
        if proceso.poll() is None:
            proceso.kill()
        proceso.communicate()

    def assertSinBusquedas(self, salida, paciencia):
        limite = time.monotonic() + paciencia
        while procesos_con(str(salida)) and time.monotonic() < limite:
            time.sleep(0.02)
        self.assertEqual(procesos_con(str(salida)), [], 'searches left running')

    def assertFilasEnteras(self, salida):
        lineas = lineas_de_filas(salida.read_text())
        self.assertLess(len(lineas), len(self.filas), 'the signal came after the run')
        for linea in lineas:
            self.assertIn(linea, self.filas)
        return lineas

    def assertReanuda(self, salida, antes, esperadas=None):
        r = subprocess.run([CLI, *self.orden(salida, '--resume')], env=entorno(), capture_output=True,
                           timeout=espera_maxima())
        self.assertSale(r, 0)
        texto = salida.read_bytes()
        # Appended to, never rewritten.
        self.assertTrue(texto.startswith(antes))
        if esperadas is None:
            self.assertEqual(ordenadas(lineas_de_filas(texto.decode())), self.filas)
        else:
            self.assertEqual(sorted(texto.decode().splitlines(keepends=True)), sorted(esperadas))
        # The summary counts the rows of both runs.
        self.assertIn(b'cuadratica.trio: 8 searches, ', r.stdout)
        return r

    def test_senal_de_parada(self):
        casos = [('SIGINT', signal.SIGINT, False), ('SIGTERM', signal.SIGTERM, False),
                 ('SIGHUP', signal.SIGHUP, False),
                 # As Ctrl-C on a terminal: to the whole foreground group.
                 ('SIGINT to the group', signal.SIGINT, True)]
        for nombre, senal, al_grupo in casos:
            with self.subTest(nombre):
                salida = self.ruta(f'r-{senal}-{al_grupo}.csv')
                proceso = self.arranca(salida, start_new_session=al_grupo)
                if al_grupo:
                    os.killpg(proceso.pid, senal)
                else:
                    proceso.send_signal(senal)
                _, error = proceso.communicate(timeout=30 * FACTOR)
                self.assertEqual(proceso.returncode, 128 + senal, error)
                self.assertIn(b'stopped by signal', error)
                # The parent waits for its searches before it goes.
                self.assertSinBusquedas(salida, 0)
                antes = salida.read_bytes()
                self.assertFilasEnteras(salida)
                self.assertReanuda(salida, antes)

    def test_ctrl_z_detiene_las_busquedas(self):
        # Ctrl-Z on the run's terminal stops its searches too, though each is
        # in a process group of its own, and fg (SIGCONT) resumes them all:
        # the table is that of a run never stopped.
        salida = self.ruta('r.csv')
        maestro, esclavo = pty.openpty()

        def en_su_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        proceso = subprocess.Popen([CLI, *self.orden(salida)], env=entorno(TERM='xterm'), stdin=esclavo,
                                   stdout=esclavo, stderr=esclavo, preexec_fn=en_su_terminal)
        os.close(esclavo)
        self.addCleanup(self.acaba, proceso)
        pantalla = []

        def lee():
            try:
                while trozo := os.read(maestro, 65536):
                    pantalla.append(trozo)
            except OSError:  # EIO: the last writer is gone
                pass

        lector = threading.Thread(target=lee, daemon=True)
        lector.start()
        limite = time.monotonic() + espera_maxima()
        while not (hay_filas(salida) and hijos_de(proceso.pid)):
            self.assertIsNone(proceso.poll(), 'the run ended before its first row')
            self.assertLess(time.monotonic(), limite, 'no row came')
            time.sleep(0.005)
        os.write(maestro, b'\x1a')
        while True:
            hijos = hijos_de(proceso.pid)
            if estado_de(proceso.pid) == 'T' and hijos and all(estado_de(h) == 'T' for h in hijos):
                break
            self.assertIsNone(proceso.poll(), 'the run ended instead of stopping')
            self.assertLess(time.monotonic(), limite, 'the run or its searches did not stop')
            time.sleep(0.005)
        antes = salida.read_bytes()
        os.killpg(proceso.pid, signal.SIGCONT)
        self.assertEqual(proceso.wait(timeout=espera_maxima()), 0, b''.join(pantalla)[-2000:])
        lector.join(timeout=espera_maxima())
        os.close(maestro)
        self.assertTrue(salida.read_bytes().startswith(antes))
        self.assertEqual(ordenadas(lineas_de_filas(salida.read_text())), self.filas)

    def test_jobs_cuenta_cpus(self):
        # --jobs N: the threads of the searches running at once add up to N
        # at most, and fill N while there are searches to run.
        casos = [(('--jobs', '4'), '1-8', 4, 1), (('--jobs', '4', '--threads', '2'), '1-8', 2, 2),
                 (('--jobs', '3', '--threads', '2'), '1-8', 1, 2), (('--jobs', '4'), '1-2', 2, 2),
                 (('--jobs', '2', '--threads', '5'), '1-8', 1, 2)]
        # A sanitizer starts threads of its own: there, only the searches are counted.
        programa = Path(CLI).read_bytes()
        sanitizado = any(marca in programa for marca in (b'libtsan', b'libasan', b'__tsan_init', b'__asan_init'))
        for opciones, semillas, busquedas, hilos in casos:
            with self.subTest(opciones=opciones, semillas=semillas):
                salida = self.ruta('r.csv')
                trabajos = int(opciones[1])
                proceso = subprocess.Popen([CLI, '--pop', '1000', '--seeds', semillas, '--cycles', '1000000000000',
                                            *opciones, '--out', salida, EJEMPLOS / 'cuadratica.trio'],
                                           env=entorno(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                self.addCleanup(self.acaba, proceso)
                limite = time.monotonic() + espera_maxima()
                while True:
                    vistos = [hilos if sanitizado else hilos_de(h) for h in hijos_de(proceso.pid)]
                    self.assertLessEqual(sum(vistos), trabajos, vistos)
                    # Made with its first row, so not while no search has ended (once the
                    # searches run: at the start the run makes and removes it, to see that it can).
                    if vistos:
                        self.assertFalse(salida.exists())
                    if vistos == [hilos] * busquedas:
                        break
                    self.assertIsNone(proceso.poll())
                    self.assertLess(time.monotonic(), limite, f'searches and their threads: {vistos}')
                    time.sleep(0.005)
                proceso.send_signal(signal.SIGINT)
                _, error = proceso.communicate(timeout=espera_maxima())
                self.assertEqual(proceso.returncode, 128 + signal.SIGINT, error)
                # Stopped before any search ended: no results file behind.
                self.assertFalse(salida.exists())

    def test_sigkill_no_deja_busquedas(self):
        salida = self.ruta('r.csv')
        proceso = self.arranca(salida)
        proceso.kill()
        proceso.communicate(timeout=30 * FACTOR)
        # The kernel kills them once their parent is gone.
        self.assertSinBusquedas(salida, 30 * FACTOR)
        antes = salida.read_bytes()
        self.assertFilasEnteras(salida)
        self.assertReanuda(salida, antes)

    def test_busqueda_muerta_es_un_fallo(self):
        salida = self.ruta('r.csv')
        proceso = self.arranca(salida)

        def comienzo(pid):
            try:
                return int(Path('/proc', str(pid), 'stat').read_text().rsplit(')', 1)[1].split()[19])
            except (OSError, IndexError, ValueError):
                return -1

        # The search started last: one that is ending might be gone before the signal comes.
        os.kill(max(hijos_de(proceso.pid), key=comienzo), signal.SIGKILL)
        _, error = proceso.communicate(timeout=espera_maxima())
        self.assertEqual(proceso.returncode, 1, error)
        self.assertRegex(error.decode(), r'error: .*cuadratica\.trio, seed \d+: the search was killed by signal 9')
        lineas = lineas_de_filas(salida.read_text())
        self.assertEqual(len(lineas), len(self.filas) - 1)
        self.assertReanuda(salida, salida.read_bytes())

    def test_fila_a_medias(self):
        jsonl = self.ruta('referencia.jsonl')
        self.assertSale(ejecuta('merge', '--out', jsonl, self.referencia), 0)
        filas_json = jsonl.read_text().splitlines(keepends=True)
        casos = [('.csv', ENCABEZADO, self.filas, None), ('.csv', ENCABEZADO, self.filas, 1),
                 ('.jsonl', '', filas_json, None), ('.jsonl', '', filas_json, 5)]
        for extension, encabezado, filas, corte in casos:
            with self.subTest(formato=extension, corte=corte):
                salida = self.ruta(f'r-{corte}{extension}')
                completas = encabezado + ''.join(filas[:-1])
                salida.write_text(completas + filas[-1][:corte or len(filas[-1]) // 2])
                r = self.assertReanuda(salida, completas.encode(), None if encabezado else filas)
                self.assertIn(b'note: ', r.stderr)
                self.assertIn(b'unfinished', r.stderr)

    def test_tabla_completa_no_corre_nada(self):
        salida = self.ruta('r.csv')
        salida.write_bytes(self.referencia.read_bytes())
        r = self.assertReanuda(salida, self.referencia.read_bytes())
        self.assertEqual(salida.read_bytes(), self.referencia.read_bytes())
        self.assertIn(b'8 searches already in', r.stderr)


class Salida(Base):
    """What is already written is never lost: an existing --out, or one of
    another kind, is refused and left byte for byte."""

    FILA_CSV = (ENCABEZADO + '/datos/a.trio,100,1,1000,12.5,0.5,1.25,(x*2),(x*2.0)\n')
    FILA_JSONL = ('{"file":"/datos/a.trio","population":100,"seed":1,"cycles":1000,"error":12.5,'
                  '"r2":0.5,"rmse":1.25,"equation":"(x*2)","expression":"(x*2.0)"}\n')

    def corre(self, salida, *mas):
        return ejecuta('--pop', 50, '--cycles', 1000, '--out', salida, *mas, EJEMPLOS / 'lineal.trio')

    def assertIntacto(self, nombre, contenido, *mas):
        carpeta = Path(tempfile.mkdtemp(dir=self.dir))
        salida = carpeta / nombre
        salida.write_bytes(contenido)
        r = self.corre(salida, *mas)
        self.assertSale(r, 1)
        self.assertIn(b'error: ', r.stderr)
        self.assertEqual(salida.read_bytes(), contenido)
        self.assertEqual([p.name for p in carpeta.iterdir()], [nombre])

    def test_out_existente_sin_resume(self):
        for nombre, contenido in [('r.csv', self.FILA_CSV), ('r.jsonl', self.FILA_JSONL), ('r.csv', ''),
                                  ('r.csv', 'my own notes\n')]:
            with self.subTest(nombre=nombre, contenido=contenido):
                self.assertIntacto(nombre, contenido.encode())

    def test_resume_sobre_otro_formato(self):
        casos = [('r.csv', self.FILA_JSONL), ('r.jsonl', self.FILA_CSV), ('r.csv', 'my own notes\nmore\n'),
                 ('r.jsonl', 'my own notes\nmore\n'), ('r.csv', 'my own notes'),
                 # Not one line whole: nothing says it is a results file.
                 ('r.jsonl', 'my own notes'), ('r.jsonl', '[1, 2, 3]'),
                 ('r.jsonl', self.FILA_JSONL + 'my own notes')]
        for nombre, contenido in casos:
            with self.subTest(nombre=nombre, contenido=contenido):
                self.assertIntacto(nombre, contenido.encode(), '--resume')

    def test_out_que_no_se_puede_escribir(self):
        carpeta = self.ruta('carpeta.csv')
        carpeta.mkdir()
        fifo = self.ruta('fifo.csv')
        os.mkfifo(fifo)
        casos = [(self.ruta('no-hay/r.csv'), ()), (Path('/proc/tarvelio-cli.csv'), ()),
                 (carpeta, ('--resume',)), (fifo, ('--resume',))]
        if os.geteuid() != 0:
            cerrada = self.ruta('cerrada')
            cerrada.mkdir(mode=0o555)
            casos.append((cerrada / 'r.csv', ()))
        for salida, mas in casos:
            with self.subTest(salida=str(salida), opciones=mas):
                r = self.corre(salida, *mas)
                self.assertSale(r, 1)
                self.assertRegex(r.stderr.decode(), r'^error: ')
                self.assertEqual(r.stdout, b'')
        self.assertFalse(self.ruta('no-hay').exists())

    def test_salidas_estandar_cerradas(self):
        # Started with standard output or error closed, as some daemons start
        # programs: the results file must not take their place.
        datos = EJEMPLOS / 'lineal.trio'
        # Many names of one file: a summary longer than a stream's buffer.
        nombres = [f'{datos.parent}/{"./" * k}{datos.name}' for k in range(40)]
        for cerrada in (1, 2):
            with self.subTest(cerrada=cerrada):
                salida = self.ruta(f'r{cerrada}.csv')
                r = subprocess.run([CLI, '--pop', '10', '--cycles', '50', '--out', str(salida), *nombres,
                                    str(self.ruta('no-existe.trio'))], env=entorno(), stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=espera_maxima(),
                                   preexec_fn=lambda: os.close(cerrada))
                self.assertSale(r, 1)
                filas = filas_csv(salida.read_text())
                self.assertEqual(sorted(f['file'] for f in filas), sorted(nombres))

    def test_sin_filas_no_queda_archivo(self):
        # A run whose every file failed leaves no --out, so that the corrected
        # command is not refused as "already exists"; one that exists stays.
        for mas in [(), ('--resume',)]:
            with self.subTest(opciones=mas):
                salida = self.ruta('r.csv')
                r = ejecuta('--pop', 50, '--cycles', 1000, '--out', salida, *mas, FIJOS / 'coma.trio')
                self.assertSale(r, 1)
                self.assertFalse(salida.exists())
                self.assertSale(self.corre(salida), 0)
                antes = salida.read_bytes()
                r = ejecuta('--pop', 50, '--cycles', 1000, '--out', salida, '--resume', FIJOS / 'coma.trio')
                self.assertSale(r, 1)
                self.assertEqual(salida.read_bytes(), antes)
                salida.unlink()

    def test_resume_sin_archivo_lo_crea(self):
        salida = self.ruta('r.csv')
        r = self.corre(salida, '--resume')
        self.assertSale(r, 0)
        self.assertEqual(len(lineas_de_filas(salida.read_text())), 1)

    def test_resume_con_otra_poblacion(self):
        salida = self.ruta('r.csv')
        self.assertSale(self.corre(salida), 0)
        antes = salida.read_bytes()
        r = ejecuta('--pop', 60, '--cycles', 1000, '--out', salida, '--resume', EJEMPLOS / 'lineal.trio')
        self.assertSale(r, 1)
        self.assertIn(b'population', r.stderr)
        self.assertEqual(salida.read_bytes(), antes)

    def test_resume_con_otros_ciclos(self):
        # A budget of cycles alone: rows of 1000 and 2000 cycles would make
        # one table of two searches. With --seconds as well, rows may differ.
        salida = self.ruta('r.csv')
        self.assertSale(self.corre(salida), 0)
        antes = salida.read_bytes()
        r = ejecuta('--pop', 50, '--cycles', 2000, '--out', salida, '--resume', EJEMPLOS / 'lineal.trio')
        self.assertSale(r, 1)
        self.assertIn(b'1000 cycles', r.stderr)
        self.assertEqual(salida.read_bytes(), antes)
        r = ejecuta('--pop', 50, '--cycles', 2000, '--seconds', 30, '--out', salida, '--resume',
                    EJEMPLOS / 'lineal.trio')
        self.assertSale(r, 0)
        self.assertEqual(salida.read_bytes(), antes)

    def test_nombre_que_no_es_utf8_en_json_lines(self):
        # JSON would write it with U+FFFD, and --resume would never find its
        # rows again: refused before anything is written.
        datos = Path(os.fsdecode(bytes(self.dir) + b'/serie-\xff.trio'))
        datos.write_bytes((EJEMPLOS / 'lineal.trio').read_bytes())
        salida = self.ruta('r.jsonl')
        r = ejecuta('--pop', 50, '--cycles', 1000, '--out', salida, datos)
        self.assertSale(r, 2)
        self.assertIn(b'not UTF-8', r.stderr)
        self.assertFalse(salida.exists())
        self.assertSale(ejecuta('--pop', 50, '--cycles', 1000, '--out', self.ruta('r.csv'), datos), 0)


class Argumentos(Base):
    """Bad arguments: exit code 2, a message, and nothing written."""

    def test_argumentos_malos(self):
        datos = str(EJEMPLOS / 'lineal.trio')
        salida = str(self.ruta('r.csv'))
        presupuesto = ['--cycles', '100']
        casos = [
            (['--pop', '1', *presupuesto, datos], '--pop'),
            (['--pop', '10001', *presupuesto, datos], '--pop'),
            (['--pop', 'mil', *presupuesto, datos], '--pop'),
            (['--seeds', '5-2', *presupuesto, datos], '5-2'),
            (['--seeds', 'x', *presupuesto, datos], 'seed'),
            (['--seeds', '', *presupuesto, datos], 'seed'),
            (['--seeds', '-1', *presupuesto, datos], 'seed'),
            (['--seeds=-1', *presupuesto, datos], 'seed'),
            (['--seeds', '1,,3', *presupuesto, datos], 'seed'),
            (['--seeds', '4294967296', *presupuesto, datos], 'seed'),
            (['--seeds', '0-4294967295', *presupuesto, datos], 'seeds'),
            (['--cycles', '0', datos], '--cycles'),
            (['--cycles', '-5', datos], '--cycles'),
            (['--cycles', '1.5', datos], '--cycles'),
            (['--seconds', '0', datos], 'seconds'),
            (['--seconds', '-1', datos], 'seconds'),
            (['--seconds', 'nan', datos], 'seconds'),
            (['--seconds', 'inf', datos], 'seconds'),
            (['--part', '0/2', *presupuesto, datos], '--part'),
            (['--part', '3/2', *presupuesto, datos], '--part'),
            (['--part', '1', *presupuesto, datos], '--part'),
            (['--jobs', '0', *presupuesto, datos], '--jobs'),
            (['--threads', '0', *presupuesto, datos], '--threads'),
            (['--decimal', ';', *presupuesto, datos], '--decimal'),
            (['--format', 'xml', *presupuesto, datos], '--format'),
            (['--out', str(self.ruta('r.txt')), *presupuesto, datos], '--out'),
            (['--out', salida, '--format', 'jsonl', *presupuesto, datos], '--format'),
            (['--resume', *presupuesto, datos], '--resume'),
            (['--out', salida, *presupuesto], 'data file'),
            (['--out', salida, datos], 'budget'),
            (['--no-such-option', *presupuesto, datos], 'no-such-option'),
            (['merge', salida], '--out'),
            (['merge', '--out', str(self.ruta('m.txt')), salida], '--out'),
            # What belongs to a run is refused beside merge, not silently dropped.
            ([datos, 'merge', '--out', salida, salida], 'not data files: ' + datos),
            (['--cycles', '10', 'merge', '--out', salida, salida], 'not --cycles'),
            (['merge', '--out', salida, '--cycles', '10', salida], '--cycles'),
        ]
        for argumentos, mencion in casos:
            with self.subTest(argumentos=argumentos):
                r = ejecuta(*argumentos)
                self.assertSale(r, 2)
                self.assertIn(mencion, r.stderr.decode())
                self.assertEqual(r.stdout, b'')
                self.assertEqual(list(self.dir.iterdir()), [])

    def test_mensajes_de_numeros(self):
        datos = str(EJEMPLOS / 'lineal.trio')
        casos = [
            (['--pop', '2k', '--cycles', '10'], "--pop: '2k' is not a whole number: give one in digits, from 2 to 10000\n"),
            (['--cycles', '1e6'], "--cycles: '1e6' is not a whole number: give one in digits, from 1 to "
                                  "9223372036854775807 (1e6 is 1000000)\n"),
            (['--pop', '1', '--cycles', '10'], '--pop: 1 is out of range: give a number from 2 to 10000\n'),
            (['--jobs', '4.5', '--cycles', '10'], "--jobs: '4.5' is not a whole number"),
            (['--part', '3/2', '--cycles', '10'], "--part: '3/2' is not K/N with 1 <= K <= N\n"),
            (['--decimal', ';', '--cycles', '10'],
             "--decimal: ';' is not a decimal separator: give --decimal , (comma) or --decimal . (full stop)\n"),
        ]
        for argumentos, mensaje in casos:
            with self.subTest(argumentos=argumentos):
                r = ejecuta(*argumentos, datos)
                self.assertSale(r, 2)
                self.assertTrue(r.stderr.decode().startswith(mensaje), r.stderr)
        # A leading zero is not octal: 010 is ten.
        r = ejecuta('--pop', '010', '--cycles', '10', datos)
        self.assertSale(r, 0)
        self.assertEqual(filas_csv(r.stdout.decode())[0]['population'], '10')

    def test_version(self):
        r = ejecuta('--version')
        self.assertSale(r, 0)
        self.assertRegex(r.stdout.decode(), r'^tarvelio-cli \(Tarvelio\) \d+\.\d+\n$')

    def test_trabajos_segun_las_cpus(self):
        # The CPUs this process may use, as a scheduler's task confined to some of them.
        cpus = sorted(os.sched_getaffinity(0))
        for mascara in ({cpus[0]}, set(cpus)):
            with self.subTest(cpus=len(mascara)):
                r = subprocess.run([CLI, '--help'], env=entorno(), capture_output=True, text=True,
                                   timeout=espera_maxima(), preexec_fn=lambda: os.sched_setaffinity(0, mascara))
                self.assertRegex(r.stdout, rf'--jobs N:1\.\.1024={len(mascara)} ')

    def test_ayuda(self):
        r = ejecuta('--help')
        self.assertSale(r, 0)
        texto = r.stdout.decode()
        for opcion in ['--version', '--pop', '--seeds', '--cycles', '--seconds', '--jobs', '--threads', '--decimal', '--out',
                       '--format', '--resume', '--part', 'merge']:
            self.assertIn(opcion, texto)
        # What help2man makes the manual page's sections of.
        self.assertIn('\nExit status:\n  0 ', texto)
        self.assertRegex(texto, r'\nExamples:\n  \$ tarvelio-cli ')
        self.assertIn('--jobs N:1..1024', texto)
        # Every column explained, in order.
        self.assertRegex(texto, ''.join(rf'\n  {c} +\S[^\n]*' + r'(?:\n {14}[^\n]*)*' for c in COLUMNAS))


class Datos(Base):
    """A data file that cannot be searched is named with where and why: the
    loader's reason (the same as tarvelio-bench's) with the line, and what
    would read it; the other files' rows are still written, and the summary
    lists every failure."""

    def mensaje_del_cargador(self, archivo):
        r = subprocess.run([BENCH, '--data', str(archivo), '--pop', '10', '--seed', '1', '--cycles', '1'],
                           env=entorno(), capture_output=True, text=True, timeout=espera_maxima())
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertTrue(r.stderr.startswith('error: '), r.stderr)
        return r.stderr.removeprefix('error: ').rstrip('\n')

    def test_archivos_malos(self):
        carpeta = self.ruta('carpeta.trio')
        carpeta.mkdir()
        fifo = self.ruta('fifo.trio')
        os.mkfifo(fifo)
        letras = self.ruta('letras.trio')
        letras.write_text('1;2;3\n4;5;6\n7;8;9\n1;2;3\n4;5;6\n7;8;9\n1;abc;2\n')
        punto = self.ruta('punto.trio')
        punto.write_text('1,5;2;3\n')
        largo = self.ruta('largo.trio')
        largo.write_text('1;2;' + '3' * (1 << 20) + '\n')
        cargador = self.mensaje_del_cargador
        # (file, what follows "error: FILE"), the loader's own words inside.
        casos = [
            (self.ruta('no-existe.trio'), ': File not found'),
            (carpeta, ': is a directory'),
            (fifo, ': ' + cargador(fifo)),
            (FIJOS / 'vacio.trio', ': no points'),
            (letras, f", line 7: {cargador(letras)}"),
            (FIJOS / 'campo-vacio.trio', f", line 2: {cargador(FIJOS / 'campo-vacio.trio')} (y is empty)"),
            (FIJOS / 'coma.trio', f", line 1: {cargador(FIJOS / 'coma.trio')} (with --decimal , it reads as 1.5)"),
            (FIJOS / 'desborda.trio', ", line 2: z '1e400' is too large for a double (Floating point overflow)"),
            (FIJOS / 'bom.trio', f", line 1: {cargador(FIJOS / 'bom.trio')}"),
            (FIJOS / 'mil-uno.trio', ': more than 1000 lines: a data file holds at most 1000 points'),
            (largo, ', line 1: the line is too long: its first three fields run past 1048576 characters'),
        ]
        for vacia in ['linea-vacia.trio', 'fin-de-linea-doble.trio', 'linea-de-blancos.trio']:
            numero = 3 if vacia == 'fin-de-linea-doble.trio' else 2
            blanca = 'blank' if 'blancos' in vacia else 'empty'
            casos.append((FIJOS / vacia, f', line {numero}: the line is {blanca}, and every line must hold a '
                                         'point, the last one too: delete it'))
        if os.geteuid() != 0:
            cerrado = self.ruta('cerrado.trio')
            cerrado.write_text('1;2;3\n')
            cerrado.chmod(0)
            casos.append((cerrado, ': ' + cargador(cerrado)))
        malos = [m for m, _ in casos]
        buenos = [EJEMPLOS / 'lineal.trio', EJEMPLOS / 'seno.trio']
        # Bad files before, between and after the good ones.
        orden = [malos[0], buenos[0], *malos[1:], buenos[1]]
        salida = self.ruta('r.csv')
        r = ejecuta('--pop', 50, '--seeds', '1-2', '--cycles', 2000, '--out', salida, *orden)
        self.assertSale(r, 1)
        errores = r.stderr.decode().splitlines()
        resumen = r.stdout.decode()
        for malo, mensaje in casos:
            with self.subTest(file=malo.name):
                self.assertIn(f'error: {malo}{mensaje}', errores)
                # Listed again at the end, where it does not scroll away.
                self.assertIn(f'\n  {malo}{mensaje}\n', resumen)
        self.assertIn(f'failed ({len(casos)}):\n', resumen)
        filas = filas_csv(salida.read_text())
        self.assertEqual(sorted((f['file'], f['seed']) for f in filas),
                         sorted((str(b), s) for b in buenos for s in ('1', '2')))
        # The files that ran have their summary; the others are only failures.
        self.assertEqual(re.findall(r'^(\S.*): \d+ searches', resumen, re.M), [str(b) for b in buenos])

    def test_archivo_sin_puntos(self):
        # No data is no result: no row, exit 1, and no results file left behind.
        for archivo in [FIJOS / 'vacio.trio', FIJOS / 'ctrlz.trio']:
            with self.subTest(archivo.name):
                bytes_ = archivo.read_bytes()
                vacio = self.ruta('solo-ctrlz.trio')
                vacio.write_bytes(b'\x1a' + bytes_)
                for datos in ([archivo] if not bytes_ else [vacio]):
                    salida = self.ruta('r.csv')
                    r = ejecuta('--pop', 10, '--cycles', 10, '--out', salida, datos)
                    self.assertSale(r, 1)
                    self.assertIn(f'error: {datos}: no points\n'.encode(), r.stderr)
                    self.assertFalse(salida.exists())
                    r = ejecuta('--pop', 10, '--cycles', 10, datos)
                    self.assertSale(r, 1)
                    self.assertEqual(r.stdout.decode(), ENCABEZADO)
                    self.assertNotIn(b'best:', r.stderr)


class Fusion(Base):
    """The parts of an array job, merged, are the whole run sorted by file
    and seed; conflicts and rows that do not read are refused."""

    ARCHIVOS = [EJEMPLOS / 'seno.trio', EJEMPLOS / 'lineal.trio']

    def corre(self, salida, *mas):
        r = ejecuta('--pop', 200, '--seeds', '3,1-4,10', '--cycles', 5000, '--jobs', 2, '--out', salida, *mas,
                    *self.ARCHIVOS)
        self.assertSale(r, 0)

    def fusiona(self, salida, *entradas):
        return ejecuta('merge', '--out', salida, *entradas)

    def partes(self):
        nombres = ['p1.csv', 'p2.jsonl', 'p3.csv']
        for k, nombre in enumerate(nombres, 1):
            self.corre(self.ruta(nombre), '--part', f'{k}/3')
        return [self.ruta(n) for n in nombres]

    def test_partes_fusionadas_igual_al_todo(self):
        todo = self.ruta('todo.csv')
        self.corre(todo)
        filas = lineas_de_filas(todo.read_text())
        self.assertEqual(len(filas), 10)
        partes = self.partes()
        # Every pair in one part only.
        cuantas = [len(p.read_text().splitlines()) - (p.suffix == '.csv') for p in partes]
        self.assertEqual(cuantas, [4, 3, 3])

        fusion = self.ruta('fusion.csv')
        r = self.fusiona(fusion, *partes)
        self.assertSale(r, 0)
        self.assertEqual(fusion.read_text(), ENCABEZADO + ''.join(ordenadas(filas)))

        # In JSON Lines, the same rows in the same order.
        fusion_json = self.ruta('fusion.jsonl')
        self.assertSale(self.fusiona(fusion_json, partes[2], partes[0], partes[1]), 0)
        jsons = [json.loads(l) for l in fusion_json.read_text().splitlines()]
        self.assertEqual([(j['file'], j['seed']) for j in jsons],
                         [(f['file'], int(f['seed'])) for f in filas_csv(fusion.read_text())])

        # A part given twice, or the whole with its parts: each search once.
        otra = self.ruta('otra.csv')
        self.assertSale(self.fusiona(otra, todo, *partes, partes[1]), 0)
        self.assertEqual(otra.read_bytes(), fusion.read_bytes())

    def test_fusion_rechazada(self):
        partes = self.partes()
        lineas = partes[0].read_text().splitlines(keepends=True)
        c = campos(lineas[1])
        c[4] = '%.17g' % math.nextafter(float(c[4]), math.inf)
        conflicto = self.ruta('conflicto.csv')
        conflicto.write_text(lineas[0] + self.linea_csv(c) + ''.join(lineas[2:]))

        jsonl = partes[1].read_text().splitlines(keepends=True)
        casos = [
            ([partes[0], conflicto], rf'seed {c[2]} differs: error {lineas[1].split(",")[4]} in .*p1\.csv, '
                                     rf'{c[4]} in .*conflicto\.csv'),
            (self.mala('mala.csv', lineas, 2, lambda l: l.replace(',200,', ',doscientos,', 1)),
             r'mala\.csv, line 3'),
            (self.mala('corta.csv', lineas, 1, lambda l: l.rsplit(',', 1)[0] + '\n'), r'corta\.csv, line 2'),
            (self.mala('mala.jsonl', jsonl, 1, lambda l: l[:-3] + '\n'), r'mala\.jsonl, line 2'),
            (self.mala('sin-clave.jsonl', jsonl, 0, lambda l: l.replace('"cycles"', '"ciclos"')),
             r'sin-clave\.jsonl, line 1'),
            (self.mala('a-medias.csv', lineas, len(lineas) - 1, lambda l: l[:-5]), r'a-medias\.csv'),
            ([self.ruta('no-existe.csv')], r'no-existe\.csv'),
        ]
        for entradas, mensaje in casos:
            with self.subTest(entradas=[p.name for p in entradas]):
                antes = sorted(p.name for p in self.dir.iterdir())
                r = self.fusiona(self.ruta('fusion.csv'), *partes[1:], *entradas)
                self.assertSale(r, 1)
                self.assertRegex(r.stderr.decode(), r'error: .*' + mensaje)
                # Nothing written, not even aside.
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), antes)

    def test_fusion_no_pisa_un_archivo(self):
        partes = self.partes()
        for nombre, contenido in [('fusion.csv', b'mine\n'), ('fusion.jsonl', b'')]:
            with self.subTest(nombre):
                salida = self.ruta(nombre)
                salida.write_bytes(contenido)
                r = self.fusiona(salida, *partes)
                self.assertSale(r, 1)
                self.assertIn(b'already exists', r.stderr)
                self.assertEqual(salida.read_bytes(), contenido)

    def test_nombres_que_hay_que_citar(self):
        # File names with what CSV quotes, and JSON escapes, read back whole:
        # resume finds every search, merge gives each once.
        nombres = ['a,b.trio', 'com"illa.trio', ' espacio.trio', 'linea\nnueva.trio', 'ñandú.trio',
                   '{"file":x.trio', 'barra\\.trio']
        for nombre in nombres:
            (self.dir / nombre).write_bytes((EJEMPLOS / 'lineal.trio').read_bytes())
        orden = ['--pop', 20, '--cycles', 200, '--seeds', '1-2', *nombres]
        for salida in ('r.csv', 'r.jsonl'):
            self.assertSale(ejecuta('--out', salida, *orden, cwd=self.dir), 0)
            r = ejecuta('--out', salida, '--resume', *orden, cwd=self.dir)
            self.assertSale(r, 0)
            self.assertIn(b'14 searches already in', r.stderr)
            self.assertIn(b'0 to run', r.stderr)
        r = ejecuta('merge', '--out', 'm.csv', 'r.csv', 'r.jsonl', cwd=self.dir)
        self.assertSale(r, 0)
        fusion = filas_csv(self.ruta('m.csv').read_text())
        self.assertEqual(fusion, filas_csv(self.ruta('r.csv').read_text(), ordenar=True))
        self.assertEqual(sorted(f['file'] for f in fusion), sorted(nombres * 2))

    def test_cuentas_y_el_campo_que_difiere(self):
        [p1, p2, _] = self.partes()
        r = self.fusiona(self.ruta('m.csv'), p1)
        self.assertSale(r, 0)
        self.assertIn(b'4 searches from 1 file merged into ', r.stderr)
        lineas = p1.read_text().splitlines(keepends=True)
        c = campos(lineas[1])
        c[1] = '100'
        otra = self.ruta('pop100.csv')
        otra.write_text(lineas[0] + self.linea_csv(c))
        r = self.fusiona(self.ruta('n.csv'), p1, otra)
        self.assertSale(r, 1)
        self.assertIn(f'seed {c[2]} differs: population 200 in {p1}, 100 in {otra}\n'.encode(), r.stderr)

    def test_como_lo_guarda_una_hoja_de_calculo(self):
        # CR LF line ends and a byte order mark: merge and --resume read the rows.
        todo = self.ruta('todo.csv')
        self.corre(todo)
        [p1, p2, p3] = self.partes()
        hoja = self.ruta('hoja.csv')
        hoja.write_bytes(b'\xef\xbb\xbf' + p1.read_bytes().replace(b'\n', b'\r\n'))
        hoja_json = self.ruta('hoja.jsonl')
        hoja_json.write_bytes(p2.read_bytes().replace(b'\n', b'\r\n'))
        fusion = self.ruta('fusion.csv')
        self.assertSale(self.fusiona(fusion, hoja, hoja_json, p3), 0)
        self.assertEqual(fusion.read_text(), ENCABEZADO + ''.join(ordenadas(lineas_de_filas(todo.read_text()))))
        antes = hoja.read_bytes()
        r = ejecuta('--pop', 200, '--seeds', '3,1-4,10', '--cycles', 5000, '--jobs', 2, '--out', hoja, '--resume',
                    *self.ARCHIVOS)
        self.assertSale(r, 0)
        self.assertIn(b'4 searches already in', r.stderr)
        self.assertIn(b'6 to run', r.stderr)
        self.assertTrue(hoja.read_bytes().startswith(antes))

    @staticmethod
    def linea_csv(c):
        texto = io.StringIO()
        csv.writer(texto, lineterminator='\n').writerow(c)
        return texto.getvalue()

    def mala(self, nombre, lineas, indice, cambio):
        lineas = list(lineas)
        lineas[indice] = cambio(lineas[indice])
        ruta = self.ruta(nombre)
        ruta.write_text(''.join(lineas))
        return [ruta]


class Decimal(Base):
    """The decimal separator follows the locale as in the window: Spanish
    settings read and write commas, --decimal overrides them; the expression
    and the numbers keep full stops."""

    def corre(self, archivos, *mas, **env):
        return ejecuta('--pop', 300, '--seeds', '1-3', '--cycles', 4000, *mas, *archivos, env=entorno(**env))

    def test_separador(self):
        puntos = [EJEMPLOS / 'lineal.trio', EJEMPLOS / 'seno.trio']
        comas = [EJEMPLOS / 'lineal-coma.trio', EJEMPLOS / 'seno-coma.trio']
        r = self.corre(puntos)
        self.assertSale(r, 0)
        referencia = filas_csv(r.stdout.decode(), ordenar=True)

        def con_coma(fila):
            fila = dict(fila, file=fila['file'].replace('.trio', '-coma.trio'))
            fila['equation'] = fila['equation'].replace('.', ',')
            fila['refined_equation'] = fila['refined_equation'].replace('.', ',')
            return fila

        espanol = [{'LC_ALL': 'es_ES.UTF-8'}, {'LANG': 'es_ES.UTF-8', 'LC_ALL': None},
                   {'LC_NUMERIC': 'es_ES.UTF-8', 'LANG': 'C', 'LC_ALL': None},
                   {'LC_ALL': 'es_ES'}, {'LC_ALL': 'C', 'LANG': 'C'}]
        for env in espanol:
            with self.subTest(env=env):
                mas = ('--decimal', ',') if env.get('LC_ALL') == 'C' else ()
                r = self.corre(comas, *mas, **env)
                self.assertSale(r, 0)
                filas = filas_csv(r.stdout.decode(), ordenar=True)
                self.assertEqual(filas, [con_coma(f) for f in referencia])
                self.assertTrue(any(',' in f['equation'] for f in filas))
                # Written as the equation shows it; the expression is C's.
                self.assertIn('"' + filas[0]['equation'] + '"', r.stdout.decode())
                self.assertNotIn(',', ''.join(f['expression'] for f in filas))
            with self.subTest(env=env, decimal='.'):
                r = self.corre(puntos, '--decimal', '.', **env)
                self.assertSale(r, 0)
                self.assertEqual(filas_csv(r.stdout.decode(), ordenar=True), referencia)

    def test_puntos_con_coma(self):
        # The other way round: full stops where the separator is a comma.
        puntos = self.ruta('puntos.trio')
        puntos.write_text('1;2;3\n1,5;2.25;3\n')
        for env, mas in [({'LC_ALL': 'es_ES.UTF-8'}, ()), ({'LC_ALL': 'C'}, ('--decimal', ','))]:
            with self.subTest(env=env, opciones=mas):
                r = self.corre([puntos], *mas, **env)
                self.assertSale(r, 1)
                self.assertIn(f"error: {puntos}, line 2: '2.25' is not a valid floating point value "
                              f"(with --decimal . it reads as 2.25)\n", r.stderr.decode())

    def test_comas_sin_espanol(self):
        for env, mas in [({'LC_ALL': 'C'}, ()), ({'LC_ALL': 'es_ES.UTF-8'}, ('--decimal', '.')),
                         ({'LC_ALL': None, 'LANG': 'en_US.UTF-8'}, ())]:
            with self.subTest(env=env, opciones=mas):
                coma = EJEMPLOS / 'lineal-coma.trio'
                r = self.corre([coma, EJEMPLOS / 'lineal.trio'], *mas, **env)
                self.assertSale(r, 1)
                cargador = subprocess.run([BENCH, '--data', str(coma), '--pop', '10', '--seed', '1',
                                           '--cycles', '1', '--decimal', '.'],
                                          capture_output=True, text=True, timeout=espera_maxima()).stderr
                # Where, and what would read it.
                self.assertIn(f'error: {coma}, line 2: {cargador.removeprefix("error: ").rstrip()} '
                              f'(with --decimal , it reads as -3.888888889)\n', r.stderr.decode())
                self.assertEqual(len(filas_csv(r.stdout.decode())), 3)


def en_pantalla(texto):
    """The lines a terminal shows for `texto`: a carriage return goes back to
    the left margin, ESC [ K clears to the end of the line."""
    lineas = []
    for linea in texto.replace('\r\n', '\n').split('\n'):
        visible = []
        columna = 0
        for trozo in re.split(r'(\r|\x1b\[K)', linea):
            if trozo == '\r':
                columna = 0
            elif trozo == '\x1b[K':
                del visible[columna:]
            else:
                visible[columna:columna + len(trozo)] = trozo
                columna += len(trozo)
        lineas.append(''.join(visible))
    return lineas


class Progreso(Base):
    """Progress is drawn only where standard error is a terminal."""

    ORDEN = ['--pop', '300', '--seeds', '1-4', '--cycles', '20000', '--jobs', '2']

    def en_terminal(self, *argumentos, con_salida, columnas=None):
        """Runs with standard error on a terminal, and standard output too
        where `con_salida`; gives what the terminal got and standard output."""
        maestro, esclavo = pty.openpty()
        if columnas:
            fcntl.ioctl(esclavo, termios.TIOCSWINSZ, struct.pack('HHHH', 24, columnas, 0, 0))
        proceso = subprocess.Popen([CLI, *map(str, argumentos)], env=entorno(TERM='xterm'),
                                   stdin=subprocess.DEVNULL, stdout=esclavo if con_salida else subprocess.PIPE,
                                   stderr=esclavo)
        os.close(esclavo)
        pantalla = b''
        limite = time.monotonic() + espera_maxima()
        try:
            while time.monotonic() < limite:
                listos, _, _ = select.select([maestro], [], [], 1)
                if not listos:
                    continue
                try:
                    trozo = os.read(maestro, 65536)
                except OSError:  # EIO: the last writer is gone
                    break
                if not trozo:
                    break
                pantalla += trozo
        finally:
            os.close(maestro)
            if proceso.poll() is None:
                proceso.kill()
            salida, _ = proceso.communicate()
        self.assertEqual(proceso.returncode, 0)
        return pantalla.decode(), salida

    def test_en_un_terminal(self):
        texto, resumen = self.en_terminal(*self.ORDEN, '--out', self.ruta('r.csv'), EJEMPLOS / 'seno.trio',
                                          con_salida=False)
        self.assertRegex(texto, r'\r\x1b\[K0/4 searches, ')
        self.assertRegex(texto, r'[1-4]/4 searches, \d+:\d\d:\d\d elapsed, .*seno\.trio [1-4]/4 R² -?\d\.\d{4}')
        # Cleared at the end, and the summary goes to the rows' side.
        self.assertTrue(texto.endswith('\r\x1b[K'), texto[-200:])
        self.assertIn(b'best: seed ', resumen)
        self.assertEqual(len(lineas_de_filas(self.ruta('r.csv').read_text())), 4)

    def test_muchos_archivos_en_80_columnas(self):
        # On a wide terminal too, the line fits 80 columns; with more files
        # than fit, it tells how many are done and the spread of their R².
        archivos = []
        for k in range(12):
            archivo = self.ruta(f'serie-de-medidas-{k:02}.trio')
            archivo.write_bytes((EJEMPLOS / 'lineal.trio').read_bytes())
            archivos.append(archivo)
        texto, _ = self.en_terminal('--pop', 300, '--seeds', '1-2', '--cycles', 20000, '--jobs', 2, '--out',
                                    self.ruta('r.csv'), *archivos, con_salida=False, columnas=200)
        lineas = [l for l in texto.split('\r\x1b[K') if l]
        self.assertTrue(lineas)
        for linea in lineas:
            self.assertLessEqual(len(linea), 79, linea)
        self.assertTrue(any(re.search(r' \| \d+/12 files done, R² (worst )?-?\d\.\d{4}', l) for l in lineas),
                        lineas)

    def test_filas_en_el_terminal(self):
        # Rows on the same terminal as the progress line each stand on a line of their own.
        datos = str(EJEMPLOS / 'seno.trio')
        texto, _ = self.en_terminal(*self.ORDEN, datos, con_salida=True)
        lineas = en_pantalla(texto)
        self.assertIn(ENCABEZADO.rstrip('\n'), lineas)
        filas = [l for l in lineas if datos + ',' in l]
        self.assertEqual(len(filas), 4, lineas)
        for fila in filas:
            self.assertTrue(fila.startswith(datos + ','), fila)
            self.assertEqual(len(campos(fila)), len(COLUMNAS))
        self.assertNotRegex('\n'.join(lineas), r'\d+/\d+ searches')

    def test_resumen(self):
        # Seeds 9 and 5 fit the one point exactly, 3 does not: the tie goes to the lowest seed.
        uno = self.ruta('uno.trio')
        uno.write_text('5;5;5\n')
        r = ejecuta('--pop', 10, '--seeds', '9,3,5', '--cycles', 100, uno, EJEMPLOS / 'lineal.trio')
        self.assertSale(r, 0)
        error = r.stderr.decode()
        self.assertEqual(sorted(f['error'] == '0' for f in filas_csv(r.stdout.decode()) if f['file'] == str(uno)),
                         [False, True, True])
        self.assertRegex(error, r'uno\.trio: 3 searches\n  best: seed 5, 100 cycles, error 0\n')
        filas = [f for f in filas_csv(r.stdout.decode()) if f['file'].endswith('lineal.trio')]
        mejor = min(filas, key=lambda f: (float(f['error']), int(f['seed'])))
        r2 = sorted(float(f['r2']) for f in filas)
        self.assertIn(f"lineal.trio: 3 searches, R² worst {r2[0]:.4f}, median {r2[1]:.4f}, best {r2[2]:.4f}\n"
                      f"  best: seed {mejor['seed']}, 100 cycles, error {mejor['error']}, "
                      f"R² {float(mejor['r2']):.6f}\n  {mejor['equation']}\n", error)

    def test_en_una_tuberia(self):
        r = ejecuta(*self.ORDEN, EJEMPLOS / 'seno.trio', env=entorno(TERM='xterm'))
        self.assertSale(r, 0)
        error = r.stderr.decode()
        self.assertNotIn('\r', error)
        self.assertNotIn('\x1b', error)
        self.assertNotRegex(error, r'\d+/\d+ searches')
        self.assertRegex(error, r'seno\.trio: 4 searches, R² worst ')
        self.assertIn('best: seed ', error)
        self.assertEqual(len(lineas_de_filas(r.stdout.decode())), 4)


def traza(archivo, poblacion, semilla, ciclos):
    """tarvelio-bench's best error after every 1000 cycles, and its equation at the end."""
    texto = subprocess.run(
        [BENCH, '--data', str(archivo), '--pop', str(poblacion), '--seed', str(semilla), '--cycles', str(ciclos),
         '--trace'], env=entorno(), capture_output=True, text=True, timeout=espera_maxima(), check=True).stdout
    errores = {int(c): e for c, e in re.findall(r'^(\d+) -?\d+ (\S+)$', texto, re.M)}
    return errores, re.search(r'^equation: (.*)$', texto, re.M).group(1)


def carrera_esperada(errores, peldanos, parte, minimo=1):
    """The cycles each seed stops at in a race, from the seeds' errors at
    every rung: successive halving ranked by error, ties to the lower seed,
    never fewer than `minimo` going on."""
    vivas = sorted(errores)
    entran = len(vivas)
    paradas = {}
    for peldano in peldanos[:-1]:
        plazas = max(1, math.floor(entran * parte + 1e-9), min(entran, minimo))
        orden = sorted(vivas, key=lambda s: (float(errores[s][peldano]), s))
        for s in orden[plazas:]:
            paradas[s] = peldano
        vivas = orden[:plazas]
        entran = plazas
    for s in vivas:
        paradas[s] = peldanos[-1]
    return paradas


class Carrera(Base):
    """--race: each file's seeds race by successive halving, each row is the
    seeded search of its seed at its cycles (tarvelio-bench's, bit for bit,
    for the seeds that went on as for those that stopped), the seeds stop
    where ranking them all at each rung says, and a stopped race resumes to
    the same table."""

    ARCHIVO = EJEMPLOS / 'seno.trio'
    POBLACION = 300
    # (first rung, share kept, cycles, fewest kept, the rungs they give)
    CASOS = [(2000, 0.5, 16000, 1, [2000, 4000, 8000, 16000]),
             (2000, 0.25, 32000, 1, [2000, 8000, 32000]),
             # A last rung of its own, closer than the growth would go.
             (3000, 0.5, 10000, 1, [3000, 6000, 10000]),
             # 12, 6, then 5 kept, who go on to the end: 8000 stops none.
             (2000, 0.5, 16000, 5, [2000, 4000, 8000, 16000])]
    SEMILLAS = range(1, 13)

    def carrera(self, primero, parte, ciclos, *opciones, archivos=None, minimo=1):
        # The fewest kept is given: by default it follows --jobs, the machine's CPUs.
        r = ejecuta('--race', '--race-first', primero, '--race-keep', parte, '--pop', self.POBLACION,
                    '--seeds', f'{self.SEMILLAS[0]}-{self.SEMILLAS[-1]}', '--cycles', ciclos,
                    *([] if minimo is None else ['--race-min', minimo]), *opciones, *(archivos or [self.ARCHIVO]))
        self.assertSale(r, 0)
        return r

    def test_filas_de_tarvelio_bench_y_paradas_del_ranking(self):
        for primero, parte, ciclos, minimo, peldanos in self.CASOS:
            with self.subTest(primero=primero, parte=parte, ciclos=ciclos, minimo=minimo):
                r = self.carrera(primero, parte, ciclos, '--jobs', '3', '--threads', '1', minimo=minimo)
                filas = filas_csv(r.stdout.decode(), ordenar=True)
                # Threads and jobs change nothing.
                otra = self.carrera(primero, parte, ciclos, '--jobs', '1', '--threads', '2', minimo=minimo)
                self.assertEqual(filas_csv(otra.stdout.decode(), ordenar=True), filas)
                trazas = {s: traza(self.ARCHIVO, self.POBLACION, s, ciclos) for s in self.SEMILLAS}
                paradas = carrera_esperada({s: e for s, (e, _) in trazas.items()}, peldanos, parte, minimo)
                self.assertEqual({int(f['seed']): int(f['cycles']) for f in filas}, paradas)
                for fila in filas:
                    semilla, ciclos_fila = int(fila['seed']), int(fila['cycles'])
                    errores, _ = trazas[semilla]
                    self.assertEqual(fila['error'], errores[ciclos_fila], fila)
                    self.assertEqual(fila['population'], str(self.POBLACION))
                    # The equation of a search cut at its row's cycles, not of one run on.
                    if ciclos_fila == ciclos:
                        self.assertEqual(fila['equation'], trazas[semilla][1])
                    else:
                        self.assertEqual(fila['equation'], traza(self.ARCHIVO, self.POBLACION, semilla,
                                                                 ciclos_fila)[1])
                # Each rung's count in the summary, from the rows.
                cuentas = ', '.join(f'{sum(1 for c in paradas.values() if c >= p)} at {p}' for p in peldanos)
                self.assertIn(f'seno.trio: seeds at each rung: {cuentas} cycles\n', r.stderr.decode())

    def test_por_omision_quedan_las_que_corren_a_la_vez(self):
        # Without --race-min a rung keeps the searches --jobs runs at once,
        # --jobs / --threads: the table is the one with that many given.
        primero, parte, ciclos = 2000, 0.5, 16000
        for trabajos, hilos, minimo in [(5, None, 5), (6, 2, 3), (4, 8, 1)]:
            with self.subTest(trabajos=trabajos, hilos=hilos):
                opciones = ['--jobs', trabajos, *([] if hilos is None else ['--threads', hilos])]
                por_omision = self.carrera(primero, parte, ciclos, *opciones, minimo=None)
                dado = self.carrera(primero, parte, ciclos, '--jobs', 2, minimo=minimo)
                self.assertEqual(ordenadas(lineas_de_filas(por_omision.stdout.decode())),
                                 ordenadas(lineas_de_filas(dado.stdout.decode())))
                plan = ejecuta('--check', '--race', '--seeds', '1-12', '--cycles', ciclos, *opciones, self.ARCHIVO)
                self.assertSale(plan, 0)
                # Without --race-first the first rung is --cycles / 128.
                self.assertIn(f'race: rungs at 125, 250, 500, 1000, 2000, 4000, 8000, 16000 cycles, a share of 0.5 '
                              f'going on at each, {minimo} at least', plan.stdout.decode())

    def test_pocas_en_pausa(self):
        # With one job at most 8 searches stay paused: of 40 seeds waiting for
        # their rung's ranking, the worst are let go, and those that go on after
        # all run again from their seed. The table is the one with all paused.
        orden = ['--race', '--race-first', 2000, '--race-min', 1, '--pop', self.POBLACION, '--seeds', '1-40',
                 '--cycles', 16000, '--threads', 1, self.ARCHIVO]
        pocas = ejecuta('--jobs', 1, *orden)
        todas = ejecuta('--jobs', 12, *orden)
        self.assertSale(pocas, 0)
        self.assertSale(todas, 0)
        self.assertEqual(ordenadas(lineas_de_filas(pocas.stdout.decode())),
                         ordenadas(lineas_de_filas(todas.stdout.decode())))

    def test_un_solo_peldano_es_la_tabla_sin_carrera(self):
        # A first rung at or past the cycles: every seed runs them all.
        r = self.carrera(20000, 0.5, 8000)
        sin = ejecuta('--pop', self.POBLACION, '--seeds', '1-12', '--cycles', 8000, self.ARCHIVO)
        self.assertSale(sin, 0)
        self.assertEqual(ordenadas(lineas_de_filas(r.stdout.decode())), ordenadas(lineas_de_filas(sin.stdout.decode())))

    def test_cada_parte_corre_archivos_enteros(self):
        # A task of an array races all the seeds of its files: file j in share j mod N + 1.
        archivos = [self.ARCHIVO, EJEMPLOS / 'cuadratica.trio', EJEMPLOS / 'lineal.trio']
        for parte, suyos in [('1/2', [0, 2]), ('2/2', [1]), ('3/3', [2])]:
            with self.subTest(parte=parte):
                r = self.carrera(2000, 0.5, 16000, '--part', parte, archivos=archivos)
                solos = self.carrera(2000, 0.5, 16000, archivos=[archivos[i] for i in suyos])
                self.assertEqual(ordenadas(lineas_de_filas(r.stdout.decode())),
                                 ordenadas(lineas_de_filas(solos.stdout.decode())))

    def test_las_partes_cuentan_los_archivos_que_no_cargan(self):
        # A file that fails to load on one task of an array leaves the other
        # tasks' files as they were: shares count every file given.
        falta = self.ruta('falta.trio')
        archivos = [self.ARCHIVO, falta, EJEMPLOS / 'cuadratica.trio', EJEMPLOS / 'lineal.trio']
        # Every task loads every file, and says that one fails.
        for parte, suyos in [('1/2', [0, 2]), ('2/2', [3])]:
            with self.subTest(parte=parte):
                opciones = ['--race', '--race-first', '2000', '--race-min', 1, '--pop', self.POBLACION,
                            '--seeds', '1-4', '--cycles', '8000', '--part', parte]
                r = ejecuta(*opciones, *archivos)
                self.assertSale(r, 1)
                self.assertIn('falta.trio', r.stderr.decode())
                solos = ejecuta(*opciones[:-2], *[archivos[i] for i in suyos])
                self.assertSale(solos, 0)
                self.assertEqual(ordenadas(lineas_de_filas(r.stdout.decode())),
                                 ordenadas(lineas_de_filas(solos.stdout.decode())))
                # --check plans the same share, and the race's rungs.
                plan = ejecuta('--check', *opciones, *[a for a in archivos if a != falta])
                self.assertSale(plan, 0)
                self.assertIn('race: rungs at 2000, 4000, 8000 cycles', plan.stdout.decode())

    def test_reanudar_desde_cualquier_parte_de_la_tabla(self):
        primero, parte, ciclos, _, _ = self.CASOS[0]
        referencia = self.ruta('referencia.csv')
        self.carrera(primero, parte, ciclos, '--out', referencia)
        # The rows in the order they were written: any first ones are what a stopped run leaves.
        lineas = lineas_de_filas(referencia.read_text())
        self.assertEqual(len(lineas), len(self.SEMILLAS))
        cortes = [lineas[:n] for n in (0, 1, 5, 9, 11, 12)]
        # Any rows at all: a seed without a row is run again from its start and ends the same.
        cortes += [lineas[1::2], lineas[::3], [lineas[-1]]]
        for numero, corte in enumerate(cortes):
            with self.subTest(filas=len(corte), numero=numero):
                salida = self.ruta(f'r{numero}.csv')
                salida.write_text(ENCABEZADO + ''.join(corte))
                r = self.carrera(primero, parte, ciclos, '--out', salida, '--resume')
                self.assertEqual(ordenadas(lineas_de_filas(salida.read_text())), ordenadas(lineas))
                if corte:
                    self.assertIn(f'{len(corte)} searches already in'.encode(), r.stderr)

    def test_filas_de_otra_carrera_se_rechazan(self):
        primero, parte, ciclos, _, _ = self.CASOS[0]
        # Every seed to the end, a table without a race; and a race of another first rung.
        sin = self.ruta('sin.csv')
        self.assertSale(ejecuta('--pop', self.POBLACION, '--seeds', '1-12', '--cycles', ciclos, '--out', sin,
                                self.ARCHIVO), 0)
        otra = self.ruta('otra.csv')
        self.carrera(1000, parte, ciclos, '--out', otra)
        for salida, mencion in [(sin, 'do not add up'), (otra, 'no rung of this race')]:
            with self.subTest(salida=salida.name):
                antes = salida.read_bytes()
                r = self.carrera_que_falla(primero, parte, ciclos, salida)
                self.assertIn(b'not of this race', r.stderr)
                self.assertIn(mencion.encode(), r.stderr)
                self.assertEqual(salida.read_bytes(), antes)

    def carrera_que_falla(self, primero, parte, ciclos, salida):
        r = ejecuta('--race', '--race-first', primero, '--race-keep', parte, '--race-min', 1, '--pop',
                    self.POBLACION, '--seeds', '1-12', '--cycles', ciclos, '--out', salida, '--resume', self.ARCHIVO)
        self.assertSale(r, 1)
        return r

    def test_senal_y_reanudacion(self):
        # Long enough that the signal lands in the middle of the race.
        orden = ['--race', '--race-first', 20000, '--pop', 1000, '--seeds', '1-8', '--cycles', 320000,
                 '--jobs', 2, '--threads', 1]
        archivo = EJEMPLOS / 'cuadratica.trio'
        referencia = self.ruta('referencia.csv')
        self.assertSale(ejecuta(*orden, '--out', referencia, archivo), 0)
        for senal in (signal.SIGINT, signal.SIGKILL):
            with self.subTest(senal=senal):
                salida = self.ruta(f'r{senal}.csv')
                proceso = subprocess.Popen([CLI, *map(str, orden), '--out', str(salida), str(archivo)],
                                           env=entorno(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                self.addCleanup(lambda p=proceso: p.poll() is None and p.kill())
                limite = time.monotonic() + espera_maxima()
                while not hay_filas(salida):
                    self.assertIsNone(proceso.poll(), 'the race ended before its first row')
                    self.assertLess(time.monotonic(), limite, 'no row came')
                    time.sleep(0.005)
                proceso.send_signal(senal)
                _, error = proceso.communicate(timeout=30 * FACTOR)
                if senal == signal.SIGKILL:
                    self.assertEqual(proceso.returncode, -senal)
                else:
                    self.assertEqual(proceso.returncode, 128 + senal, error)
                    self.assertIn(b'stopped by signal', error)
                    self.assertIn(b'again from their start', error)
                limite = time.monotonic() + 30 * FACTOR
                while procesos_con(str(salida)) and time.monotonic() < limite:
                    time.sleep(0.02)
                self.assertEqual(procesos_con(str(salida)), [], 'searches left running or paused')
                antes = lineas_de_filas(salida.read_text())
                self.assertLess(len(antes), 8, 'the signal came after the race')
                r = ejecuta(*orden, '--out', salida, '--resume', archivo)
                self.assertSale(r, 0)
                self.assertEqual(ordenadas(lineas_de_filas(salida.read_text())),
                                 ordenadas(lineas_de_filas(referencia.read_text())))

    def test_argumentos(self):
        datos = str(self.ARCHIVO)
        casos = [(['--race', datos, '--seconds', '1'], '--seconds'),
                 (['--race', '--cycles', '100', '--seconds', '1', datos], '--seconds'),
                 (['--race', datos], '--cycles'),
                 (['--race-first', '100', '--cycles', '1000', datos], '--race'),
                 (['--race-keep', '0.5', '--cycles', '1000', datos], '--race'),
                 (['--race', '--race-keep', '1', '--cycles', '1000', datos], '--race-keep'),
                 (['--race', '--race-keep', '0', '--cycles', '1000', datos], '--race-keep'),
                 (['--race', '--race-keep', 'nan', '--cycles', '1000', datos], '--race-keep'),
                 (['--race', '--race-first', '0', '--cycles', '1000', datos], '--race-first'),
                 (['--race-min', '2', '--cycles', '1000', datos], '--race'),
                 (['--race', '--race-min', '0', '--cycles', '1000', datos], '--race-min'),
                 (['--race', '--race-min', '2.5', '--cycles', '1000', datos], '--race-min'),
                 (['--race', '--cycles', '1000', '--front', 'f.csv', datos], '--front')]
        for argumentos, mencion in casos:
            with self.subTest(argumentos=argumentos):
                r = ejecuta(*argumentos)
                self.assertSale(r, 2)
                self.assertIn(mencion, r.stderr.decode())
                self.assertEqual(r.stdout, b'')
        ayuda = ejecuta('--help').stdout.decode()
        for opcion in ('--race', '--race-first', '--race-keep', '--race-min', 'refuses --seconds'):
            self.assertIn(opcion, ayuda)


class Comprobacion(Base):
    """--check: every check of a run (options, data files, --out), no search,
    nothing written; what it would run on standard output."""

    BUENOS = [EJEMPLOS / 'lineal.trio', EJEMPLOS / 'seno.trio']

    def assertNadaEscrito(self, antes=()):
        self.assertEqual(sorted(self.dir.iterdir()), sorted(antes))

    def test_lo_que_correria(self):
        salida = self.ruta('r.csv')
        casos = [
            (['--seeds', '1-8', '--cycles', 500000],
             '16 searches to run: 2 files × 8 seeds\n'
             'budget: 500000 cycles per search, population 2000; 8000000 cycles in all\n'),
            (['--seeds', '3', '--pop', 10, '--seconds', 2.5],
             '2 searches to run: 2 files × 1 seed\n'
             'budget: 2.5 s per search, population 10; 5 s of search in all\n'),
            (['--seeds', '1-5', '--cycles', 1, '--seconds', 3, '--part', '2/3'],
             '3 searches to run: 2 files × 5 seeds, share 2/3 of 10\n'
             'budget: 1 cycle or 3 s per search, population 2000; 3 cycles in all, at most 9 s of search in all\n'),
        ]
        for opciones, plan in casos:
            with self.subTest(opciones=opciones):
                # A file given twice is loaded and run once, as in a run.
                r = ejecuta('--check', '--out', salida, *opciones, *self.BUENOS, self.BUENOS[0])
                self.assertSale(r, 0)
                self.assertEqual(r.stdout.decode(), plan + ''.join(f'  {b}\n' for b in self.BUENOS))
                self.assertEqual(r.stderr, b'')
                self.assertNadaEscrito()

    def test_cada_fallo_como_en_una_ejecucion(self):
        # The same failures as the run, every one of them, and nothing run.
        carpeta = self.ruta('carpeta.trio')
        carpeta.mkdir()
        malos = [self.ruta('no-existe.trio'), carpeta, FIJOS / 'campo-vacio.trio', FIJOS / 'coma.trio',
                 FIJOS / 'mil-uno.trio', FIJOS / 'vacio.trio']
        salida = self.ruta('r.csv')
        orden = ['--pop', 20, '--seeds', '1-2', '--cycles', 200, '--out', salida,
                 malos[0], self.BUENOS[0], *malos[1:], self.BUENOS[1]]
        comprobacion = ejecuta('--check', *orden)
        self.assertNadaEscrito([carpeta])
        ejecucion = ejecuta(*orden)
        self.assertEqual(comprobacion.returncode, ejecucion.returncode)
        errores = [l for l in ejecucion.stderr.decode().splitlines() if l.startswith('error: ')]
        self.assertTrue(errores)
        for error in errores:
            self.assertIn(error, comprobacion.stderr.decode().splitlines())
        if comprobacion.returncode == 1:
            self.assertEqual(comprobacion.stdout, b'')

        # The results file as a run would take it: there without --resume,
        # with rows of another population, or not a results file.
        ajena = self.ruta('ajena.csv')
        ajena.write_text('a,b\n1,2\n')
        carpeta_csv = self.ruta('carpeta.csv')
        carpeta_csv.mkdir()
        casos = [
            (['--out', salida], 'already exists'),
            (['--out', salida, '--resume', '--pop', 30], 'population 20, and this run\'s population is 30'),
            (['--out', salida, '--resume', '--cycles', 300], '200 cycles, and this run\'s budget is 300'),
            (['--out', ajena, '--resume'], str(ajena)),
            (['--out', carpeta_csv, '--resume'], str(carpeta_csv)),
        ]
        antes = sorted(self.dir.iterdir())
        contenido = salida.read_bytes()
        for opciones, mencion in casos:
            with self.subTest(opciones=opciones):
                predeterminadas = {'--pop': 20, '--cycles': 200}
                for opcion in opciones:
                    predeterminadas.pop(opcion, None)
                r = ejecuta('--check', '--seeds', '1-2', *[x for par in predeterminadas.items() for x in par],
                            *opciones, self.BUENOS[0], malos[3])
                self.assertSale(r, 1)
                lineas = r.stderr.decode().splitlines()
                # The bad data file is listed too.
                self.assertTrue(any(str(malos[3]) in l for l in lineas), lineas)
                self.assertTrue(any(mencion in l for l in lineas), lineas)
                self.assertEqual(r.stdout, b'')
                self.assertNadaEscrito(antes)
                self.assertEqual(salida.read_bytes(), contenido)

    def test_frente_y_sin_refinar(self):
        # --front and --no-refine are taken as a run takes them: a front that
        # is there only with --resume and when it reads, a name of its kind.
        frente = self.ruta('f.csv')
        r = ejecuta('--check', '--cycles', 100, '--front', frente, '--no-refine', *self.BUENOS)
        self.assertSale(r, 0)
        self.assertTrue(r.stdout.decode().startswith('2 searches to run'), r.stdout)
        self.assertNadaEscrito()
        self.assertSale(ejecuta('--pop', 20, '--cycles', 100, '--front', frente, '--out', self.ruta('r.csv'),
                                self.BUENOS[0]), 0)
        ajeno = self.ruta('ajeno.csv')
        ajeno.write_text('a,b\n1,2\n')
        carpeta = self.ruta('carpeta.csv')
        carpeta.mkdir()
        for opciones, codigo, mencion in [
                ([frente], 1, 'already exists'),
                ([ajeno, '--resume', '--out', self.ruta('r.csv')], 1, str(ajeno)),
                ([carpeta, '--resume', '--out', self.ruta('r.csv')], 1, 'not a regular file'),
                ([self.ruta('f.txt')], 2, '.csv or .jsonl'),
                ([self.ruta('sin') / 'f.csv'], 1, 'cannot write')]:
            with self.subTest(opciones=opciones):
                antes = sorted(self.dir.iterdir())
                r = ejecuta('--check', '--pop', 20, '--cycles', 100, '--front', *opciones, self.BUENOS[0])
                self.assertSale(r, codigo)
                self.assertIn(mencion, r.stderr.decode())
                self.assertEqual(r.stdout, b'')
                self.assertNadaEscrito(antes)
        # The front the run wrote, taken up with --resume.
        self.assertSale(ejecuta('--check', '--pop', 20, '--cycles', 100, '--front', frente, '--resume', '--out',
                                self.ruta('r.csv'), self.BUENOS[0]), 0)

    def test_resume_cuenta_lo_que_falta(self):
        salida = self.ruta('r.csv')
        self.assertSale(ejecuta('--pop', 20, '--seeds', '1-3', '--cycles', 200, '--out', salida,
                                self.BUENOS[0]), 0)
        contenido = salida.read_bytes()
        r = ejecuta('--check', '--pop', 20, '--seeds', '1-4', '--cycles', 200, '--out', salida, '--resume',
                    *self.BUENOS)
        self.assertSale(r, 0)
        self.assertTrue(r.stdout.decode().startswith(f'5 searches to run: 2 files × 4 seeds, less 3 already in '
                                                     f'{salida}\n'), r.stdout)
        self.assertEqual(salida.read_bytes(), contenido)

    def test_argumentos_malos(self):
        datos = EJEMPLOS / 'lineal.trio'
        for opciones, mencion in [(['--pop', 1, '--cycles', 10], '--pop'), (['--cycles', 0], '--cycles'),
                                  ([], 'budget'), (['--cycles', 10, '--part', '3/2'], '--part')]:
            with self.subTest(opciones=opciones):
                r = ejecuta('--check', *opciones, datos)
                self.assertSale(r, 2)
                self.assertIn(mencion, r.stderr.decode())
                self.assertEqual(r.stdout, b'')

    def test_partes_estables_con_un_archivo_que_falla(self):
        # Where a file does not load on one task of an array, the others'
        # shares stay as they were: pair i of all the files given, loaded or
        # not, belongs to share i mod N + 1.
        malo = self.ruta('malo.trio')
        malo.write_text('1;2;x\n')
        archivos = [self.BUENOS[0], malo, self.BUENOS[1]]
        semillas = [1, 2, 3]
        pares = [(str(a), s) for a in archivos for s in semillas]
        for k in (1, 2):
            with self.subTest(part=k):
                salida = self.ruta(f'p{k}.csv')
                r = ejecuta('--pop', 20, '--seeds', '1-3', '--cycles', 100, '--part', f'{k}/2', '--out', salida,
                            *archivos)
                self.assertSale(r, 1)
                esperadas = sorted(p for i, p in enumerate(pares) if i % 2 == k - 1 and p[0] != str(malo))
                self.assertEqual(sorted((f['file'], int(f['seed'])) for f in filas_csv(salida.read_text())),
                                 esperadas)
                comprobacion = ejecuta('--check', '--pop', 20, '--seeds', '1-3', '--cycles', 100, '--part',
                                       f'{k}/2', *self.BUENOS)
                self.assertSale(comprobacion, 0)


class JsonLines(Base):
    """JSON Lines: each line an object with the columns' keys in order, its
    numbers those of the CSV, bit for bit."""

    def test_mismas_filas_que_el_csv(self):
        archivos = [EJEMPLOS / 'lineal.trio', FIJOS / 'ctrlz-tras-fin-de-linea.trio']
        orden = ['--pop', 200, '--seeds', '1-4', '--cycles', 5000, *archivos]
        self.assertSale(ejecuta('--out', self.ruta('r.csv'), *orden), 0)
        self.assertSale(ejecuta('--out', self.ruta('r.jsonl'), *orden), 0)
        self.assertSale(ejecuta('--out', self.ruta('r.txt'), '--format', 'jsonl', *orden), 0)
        por_salida = ejecuta('--format', 'jsonl', *orden)
        self.assertSale(por_salida, 0)

        texto = self.ruta('r.jsonl').read_text()
        self.assertTrue(texto.endswith('\n'))
        objetos = {}
        nulos = 0
        for linea in texto.splitlines():
            pares = json.loads(linea, object_pairs_hook=lambda p: p)
            self.assertEqual([k for k, _ in pares], COLUMNAS)
            objeto = dict(pares)
            for k in ('population', 'seed', 'cycles'):
                self.assertIs(type(objeto[k]), int)
            for k in ('file', 'equation', 'expression'):
                self.assertIs(type(objeto[k]), str)
            for k in ('error', 'r2', 'rmse'):
                self.assertIn(type(objeto[k]), (float, type(None)))
                nulos += objeto[k] is None
            objetos[(objeto['file'], objeto['seed'])] = objeto
        self.assertGreater(nulos, 0)

        filas = filas_csv(self.ruta('r.csv').read_text())
        self.assertEqual(len(filas), len(objetos))
        for fila in filas:
            objeto = objetos[(fila['file'], int(fila['seed']))]
            with self.subTest(file=fila['file'], seed=fila['seed']):
                for k in COLUMNAS:
                    valor = objeto[k]
                    if valor is None:
                        self.assertEqual(fila[k], '')
                    elif type(valor) is float:
                        self.assertEqual(fila[k], '%.17g' % valor)
                    else:
                        self.assertEqual(fila[k], str(valor))
        self.assertEqual(sorted(self.ruta('r.txt').read_text().splitlines()), sorted(texto.splitlines()))
        self.assertEqual(sorted(por_salida.stdout.decode().splitlines()), sorted(texto.splitlines()))


def main():
    global CLI, BENCH, FACTOR
    opciones = argparse.ArgumentParser()
    opciones.add_argument('--cli', required=True)
    opciones.add_argument('--bench', required=True)
    opciones.add_argument('--factor', type=float, default=1.0)
    leidas, resto = opciones.parse_known_args()
    CLI, BENCH, FACTOR = os.path.abspath(leidas.cli), os.path.abspath(leidas.bench), leidas.factor
    unittest.main(argv=[sys.argv[0], *resto], verbosity=2)


if __name__ == '__main__':
    main()
