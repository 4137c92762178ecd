#!/usr/bin/env python3
"""scripts/slurm/lanza.sh and its two jobs without a cluster: sbatch,
scontrol, squeue and scancel are stand-ins on PATH that record each call and,
where the case asks, run the jobs at once, one task after another. What is
checked here: what lanza.sh submits (array size, CPUs, options, dependency),
what it refuses before submitting anything, and what the merge makes of
parts that are whole, short, unfinished or missing. The cluster itself is
scripts/slurm/prueba.sh's.

    prueba_lanza.py --cli build/tarvelio-cli [--factor F] [Clase ...]
"""

import argparse
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

RAIZ = Path(__file__).resolve().parents[2]
LANZA = RAIZ / 'scripts' / 'slurm' / 'lanza.sh'
FUSION = RAIZ / 'scripts' / 'slurm' / 'tarvelio-merge.sbatch'
EJEMPLOS = RAIZ / 'examples'
CLI = None
FACTOR = 1.0

# A stand-in for Slurm's commands, one program under four names.
FALSO = r'''#!/usr/bin/env python3
import json, os, re, subprocess, sys
carpeta = os.environ['FALSO_SLURM']
orden = os.path.basename(sys.argv[0])
with open(os.path.join(carpeta, 'llamadas.jsonl'), 'a') as registro:
    registro.write(json.dumps([orden, *sys.argv[1:]]) + '\n')
if orden == 'scontrol':
    if sys.argv[1:] != ['show', 'config']:
        sys.exit(1)
    print('Configuration data as of 2027-01-02T08:00:00')
    print('MaxArraySize            = ' + os.environ.get('FALSO_MAX', '1001'))
    print('MaxJobCount             = 10000')
    sys.exit(0)
if orden != 'sbatch':
    sys.exit(0)
contador = os.path.join(carpeta, 'id')
numero = int(open(contador).read()) + 1 if os.path.exists(contador) else 100
open(contador, 'w').write(str(numero))
argumentos = sys.argv[1:]
opciones = {}
while argumentos and argumentos[0].startswith('--'):
    clave, _, valor = argumentos.pop(0).partition('=')
    opciones[clave] = valor
print(numero if '--parsable' in opciones else 'Submitted batch job %d' % numero, flush=True)
if os.environ.get('FALSO_CORRE') != '1':
    sys.exit(0)
script, *resto = argumentos
tareas = [None]
if '--array' in opciones:
    desde, hasta = re.match(r'(\d+)-(\d+)', opciones['--array']).groups()
    tareas = list(range(int(desde), int(hasta) + 1))
for tarea in tareas:
    env = dict(os.environ, SLURM_JOB_ID=str(numero))
    salida = opciones.get('--output', 'slurm-%j.out').replace('%j', str(numero)).replace('%A', str(numero))
    if tarea is not None:
        env.update(SLURM_ARRAY_JOB_ID=str(numero), SLURM_ARRAY_TASK_ID=str(tarea),
                   SLURM_ARRAY_TASK_COUNT=str(len(tareas)), SLURM_ARRAY_TASK_MIN=str(tareas[0]))
        salida = salida.replace('%a', str(tarea))
    with open(salida, 'a') as registro:
        subprocess.run(['bash', script, *resto], env=env, stdout=registro, stderr=subprocess.STDOUT,
                       cwd=opciones.get('--chdir'), stdin=subprocess.DEVNULL)
'''


def espera_maxima():
    return 60 * FACTOR


class Base(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        temporal = tempfile.TemporaryDirectory(prefix='tarvelio-lanza-')
        self.addCleanup(temporal.cleanup)
        self.dir = Path(temporal.name)
        self.slurm = self.dir / 'slurm'
        self.slurm.mkdir()
        programa = self.slurm / 'falso'
        programa.write_text(FALSO)
        programa.chmod(0o755)
        for nombre in ('sbatch', 'scontrol', 'squeue', 'scancel'):
            (self.slurm / nombre).symlink_to(programa)
        self.trabajo = self.dir / 'trabajo'
        self.trabajo.mkdir()
        for ejemplo in ('lineal.trio', 'seno.trio'):
            shutil.copy(EJEMPLOS / ejemplo, self.trabajo / ejemplo)

    def lanza(self, *argumentos, corre=False, maximo=None):
        env = dict(os.environ, PATH=f'{self.slurm}:{os.environ["PATH"]}', FALSO_SLURM=str(self.slurm),
                   LC_ALL='C')
        env['FALSO_CORRE'] = '1' if corre else '0'
        if maximo is not None:
            env['FALSO_MAX'] = str(maximo)
        return subprocess.run([str(LANZA), '--cli', CLI, *map(str, argumentos)], cwd=self.trabajo, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=espera_maxima())

    def llamadas(self, orden='sbatch'):
        registro = self.slurm / 'llamadas.jsonl'
        if not registro.exists():
            return []
        return [l[1:] for l in map(json.loads, registro.read_text().splitlines()) if l[0] == orden]

    def assertSale(self, resultado, codigo):
        self.assertEqual(resultado.returncode, codigo, f'stdout: {resultado.stdout}\nstderr: {resultado.stderr}')


def opcion(llamada, nombre):
    """The value of sbatch's --NAME=VALUE in a recorded call, or None."""
    for argumento in llamada:
        if argumento.startswith(nombre + '='):
            return argumento.partition('=')[2]
    return None


def tras_el_script(llamada):
    """The script's arguments in a recorded sbatch call."""
    for i, argumento in enumerate(llamada):
        if argumento.endswith('.sbatch'):
            return llamada[i + 1:]
    raise AssertionError(llamada)


class Comprobaciones(Base):
    """Whatever would fail on the nodes fails here, before anything is
    submitted: nothing reaches sbatch and no folder is made."""

    def test_nada_enviado(self):
        presupuesto = ['--cycles', 100]
        datos = ['lineal.trio', 'seno.trio']
        (self.trabajo / 'roto.trio').write_text('1;2;3\n4;x;6\n')
        (self.trabajo / 'existe.csv').write_text('')
        (self.trabajo / 'llenas-parts').mkdir()
        (self.trabajo / 'llenas-parts' / 'part-1.csv').write_text('')
        casos = [
            (['--pop', 1, *presupuesto, *datos], 2, '--pop'),
            (['--cycles', 0, *datos], 2, '--cycles'),
            (datos, 2, 'budget'),
            (['--seeds', '9-1', *presupuesto, *datos], 2, '9-1'),
            ([*presupuesto, 'lineal.trio', 'roto.trio'], 1, 'roto.trio'),
            ([*presupuesto, 'lineal.trio', 'no-hay.trio'], 1, 'no-hay.trio'),
            ([*presupuesto, '--cpus', 3, '--threads', 2, *datos], 2, 'multiple'),
            ([*presupuesto, '--cpus', 0, *datos], 2, '--cpus'),
            ([*presupuesto, '--tasks', 3, 'lineal.trio'], 2, 'nothing to do'),
            ([*presupuesto, '--seeds', '1-20', '--tasks', 6, *datos], 2, 'MaxArraySize'),
            ([*presupuesto, '--out', 'r.txt', *datos], 2, '.csv or .jsonl'),
            ([*presupuesto, '--out', 'existe.csv', *datos], 2, 'already exists'),
            ([*presupuesto, '--out', 'llenas.csv', *datos], 2, 'not empty'),
            ([*presupuesto, '--front', 'f.txt', *datos], 2, '.csv or .jsonl'),
            ([*presupuesto, '--front', 'existe.csv', *datos], 2, 'already exists'),
            ([*presupuesto, '--front', 'results.csv', *datos], 2, 'different files'),
            ([*presupuesto, '--setup', 'false', *datos], 1, '--setup'),
            ([*presupuesto, '--no-such', *datos], 2, '--no-such'),
            ([*presupuesto, 'linea\nrota.trio'], 2, 'line break'),
            ([*presupuesto], 2, 'usage'),
        ]
        antes = sorted(self.trabajo.rglob('*'))
        for argumentos, codigo, mencion in casos:
            with self.subTest(argumentos=argumentos):
                r = self.lanza(*argumentos, maximo=5)
                self.assertSale(r, codigo)
                self.assertIn(mencion, r.stderr)
                self.assertEqual(r.stdout, '')
                self.assertEqual(self.llamadas(), [])
                self.assertEqual(sorted(self.trabajo.rglob('*')), antes)

    def test_ayuda(self):
        r = self.lanza('--help')
        self.assertSale(r, 0)
        self.assertEqual(r.stderr, '')
        for mencion in ['--merge-time', '--setup', '--throttle', '--rounds', '--wait', '--front', '--no-refine',
                        'libqt6core6',
                        'Sizing --time', 'results-parts', 'incomplete']:
            self.assertIn(mencion, r.stdout)
        self.assertFalse(r.stdout.startswith('!'), r.stdout[:80])
        self.assertEqual(self.llamadas(), [])


class Envio(Base):
    """What is submitted: as many tasks as fill their CPUs a few rounds, no
    more than the cluster takes, and a merge that runs after any end."""

    def test_tamano_de_la_matriz(self):
        # 2 files × 64 seeds: 128 searches.
        semillas = ['--seeds', '1-64', '--cycles', 1000]
        casos = [
            # options, MaxArraySize, --array, CPUs per task, tarvelio-cli's --jobs and --threads
            (['--cpus', 4], 1001, '0-7', '4', ['4', '1']),
            (['--cpus', 4, '--rounds', 1], 1001, '0-31', '4', ['4', '1']),
            (['--cpus', 4, '--threads', 2], 1001, '0-15', '4', ['4', '2']),
            ([], 1001, '0-31', '1', ['1', '1']),
            (['--cpus', 4], 5, '0-4', '4', ['4', '1']),
            (['--cpus', 4, '--throttle', 3], 1001, '0-7%3', '4', ['4', '1']),
            (['--cpus', 2, '--tasks', 3], 1001, '0-2', '2', ['2', '1']),
            (['--cpus', 64], 1001, '0-0', '64', ['64', '1']),
        ]
        for opciones, maximo, indices, cpus, trabajos in casos:
            with self.subTest(opciones=opciones, maximo=maximo):
                for viejo in self.trabajo.glob('results*'):
                    shutil.rmtree(viejo)
                (self.slurm / 'llamadas.jsonl').unlink(missing_ok=True)
                r = self.lanza(*semillas, *opciones, 'lineal.trio', 'seno.trio', maximo=maximo)
                self.assertSale(r, 0)
                matriz, union = self.llamadas()
                self.assertEqual(opcion(matriz, '--array'), indices)
                self.assertEqual(opcion(matriz, '--cpus-per-task'), cpus)
                argumentos = tras_el_script(matriz)
                i = argumentos.index('--jobs')
                self.assertEqual([argumentos[i + 1], argumentos[i + 3]], trabajos)
                self.assertEqual(argumentos[i + 2], '--threads')
                tareas = int(indices.split('%')[0].split('-')[1]) + 1
                ids = dict(l.split() for l in r.stdout.splitlines())
                self.assertEqual(opcion(union, '--dependency'), f'afterany:{ids["array"]}')
                self.assertEqual(tras_el_script(union)[-3:],
                                 [str(tareas), '128', str(self.trabajo / 'results.csv')])

    def test_opciones_de_cada_trabajo(self):
        r = self.lanza('--seeds', '1-4', '--cycles', 1000, '--pop', 50, '--decimal', '.', '--time', '1:00:00',
                       '--merge-time', '5:00', '--partition', 'p', '--sbatch', '--account=a', '--setup',
                       'export A=1', '--out', 'sub/r.jsonl', 'lineal.trio', 'lineal.trio')
        self.assertSale(r, 0)
        matriz, union = self.llamadas()
        self.assertEqual([opcion(matriz, '--time'), opcion(union, '--time')], ['1:00:00', '5:00'])
        for llamada in (matriz, union):
            self.assertEqual([opcion(llamada, '--partition'), opcion(llamada, '--account')], ['p', 'a'])
            self.assertIn(['--setup', 'export A=1'], [tras_el_script(llamada)[i:i + 2] for i in range(3)])
        partes = self.trabajo / 'sub' / 'r-parts'
        self.assertEqual(opcion(matriz, '--output'), f'{partes}/slurm-%A_%a.out')
        argumentos = tras_el_script(matriz)
        self.assertEqual(argumentos[argumentos.index('--format') + 1], 'jsonl')
        self.assertIn(str(partes), argumentos)
        # The file given twice is one file: 4 searches.
        self.assertEqual(tras_el_script(union)[-2:], ['4', str(self.trabajo / 'sub' / 'r.jsonl')])
        self.assertIn('4 searches to run', r.stderr)

    def test_resume(self):
        opciones = ['--seeds', '1-4', '--cycles', 1000, '--tasks', 2, 'lineal.trio']
        self.assertSale(self.lanza(*opciones), 0)
        # Other options over the same parts: refused.
        r = self.lanza('--resume', *opciones[:-1], 'seno.trio')
        self.assertSale(r, 2)
        self.assertIn('other options or files', r.stderr)
        self.assertSale(self.lanza('--resume', *opciones), 0)
        # A complete table stays; an incomplete one is merged again.
        salida = self.trabajo / 'results.csv'
        salida.write_text('')
        r = self.lanza('--resume', *opciones)
        self.assertSale(r, 2)
        self.assertIn('complete', r.stderr)
        (self.trabajo / 'results-failures.txt').write_text('x\n')
        self.assertSale(self.lanza('--resume', *opciones), 0)
        self.assertEqual(len(self.llamadas()), 6)


def filas(texto):
    return list(csv.DictReader(io.StringIO(texto)))


class Fusion(Base):
    """The jobs run one after another by the stand-in sbatch: a file that
    fails costs its own searches only; the table of the rest appears, the
    failures beside it, and the exit status says that it is incomplete."""

    def local(self, *argumentos):
        salida = self.dir / 'local.csv'
        salida.unlink(missing_ok=True)
        subprocess.run([CLI, *map(str, argumentos), '--out', salida], cwd=self.trabajo, capture_output=True,
                       timeout=espera_maxima())
        lineas = salida.read_text().splitlines(keepends=True)
        return lineas[0] + ''.join(sorted(lineas[1:], key=lambda l: (l.split(',')[0], int(l.split(',')[2]))))

    def test_tabla_completa(self):
        busqueda = ['--pop', 30, '--seeds', '1-5', '--cycles', 2000]
        r = self.lanza(*busqueda, '--tasks', 3, '--wait', 'seno.trio', 'lineal.trio', corre=True)
        self.assertSale(r, 0)
        self.assertIn('complete table', r.stdout)
        self.assertEqual((self.trabajo / 'results.csv').read_text(),
                         self.local(*busqueda, 'seno.trio', 'lineal.trio'))
        self.assertFalse((self.trabajo / 'results-failures.txt').exists())

    def test_un_archivo_que_falla_en_los_nodos(self):
        # It loads here, and is broken by the time the tasks run.
        roto = self.trabajo / 'roto.trio'
        shutil.copy(EJEMPLOS / 'lineal.trio', roto)
        busqueda = ['--pop', 30, '--seeds', '1-3', '--cycles', 2000]
        r = self.lanza(*busqueda, '--tasks', 2, '--wait', '--setup',
                       f'printf "1;2;3\\n4;x;6\\n" >{roto}', 'seno.trio', 'roto.trio', 'lineal.trio', corre=True)
        # The check ran after --setup too: it failed here, nothing submitted.
        self.assertSale(r, 1)
        self.assertEqual(self.llamadas(), [])
        shutil.copy(EJEMPLOS / 'lineal.trio', roto)
        # A setup that breaks it on the nodes only (the check runs where SLURM_JOB_ID is not set).
        r = self.lanza(*busqueda, '--tasks', 2, '--wait', '--setup',
                       f'[ -z "$SLURM_JOB_ID" ] || printf "1;2;3\\n4;x;6\\n" >{roto}',
                       'seno.trio', 'roto.trio', 'lineal.trio', corre=True)
        self.assertSale(r, 1)
        self.assertIn('incomplete table', r.stdout)
        fallos = (self.trabajo / 'results-failures.txt').read_text().splitlines()
        mensaje = subprocess.run([CLI, '--check', '--cycles', '1', 'roto.trio'], cwd=self.trabajo,
                                 capture_output=True, text=True).stderr.strip().removeprefix('error: ')
        self.assertIn(mensaje, fallos)
        self.assertEqual(fallos.count(mensaje), 1)
        for linea in fallos:
            self.assertIn(linea, r.stdout)
        # Every search of the other files, as a local run gives them.
        self.assertEqual((self.trabajo / 'results.csv').read_text(),
                         self.local(*busqueda, 'seno.trio', 'lineal.trio'))
        registro = next((self.trabajo / 'results-parts').glob('slurm-merge-*.out')).read_text()
        self.assertIn('incomplete: 6 of 9 searches', registro)

        # Mended, --resume runs the three that are missing and merges again.
        shutil.copy(EJEMPLOS / 'lineal.trio', roto)
        # A merge that never ran (cancelled, say) is not taken for the last one's table.
        r = self.lanza(*busqueda, '--tasks', 2, '--wait', '--resume', 'seno.trio', 'roto.trio', 'lineal.trio')
        self.assertSale(r, 1)
        self.assertIn('the merge did not end its work', r.stdout)
        r = self.lanza(*busqueda, '--tasks', 2, '--wait', '--resume', 'seno.trio', 'roto.trio', 'lineal.trio',
                       corre=True)
        self.assertSale(r, 0)
        self.assertEqual((self.trabajo / 'results.csv').read_text(),
                         self.local(*busqueda, 'seno.trio', 'roto.trio', 'lineal.trio'))
        self.assertFalse((self.trabajo / 'results-failures.txt').exists())

    def test_frente(self):
        """The tasks' fronts, merged beside the table, are a local run's;
        where a file fails on the nodes, the front of the rest."""
        busqueda = ['--pop', 30, '--seeds', '1-3', '--cycles', 2000]
        frente = self.trabajo / 'frente.csv'
        r = self.lanza(*busqueda, '--tasks', 2, '--wait', '--front', frente, '--no-refine', 'seno.trio',
                       'lineal.trio', corre=True)
        self.assertSale(r, 0)
        self.assertIn(f'front: {frente}', r.stdout)
        local = self.dir / 'local-frente.csv'
        subprocess.run([CLI, *map(str, busqueda), '--no-refine', '--out', self.dir / 'l.csv', '--front', local,
                        'seno.trio', 'lineal.trio'], cwd=self.trabajo, capture_output=True, check=True,
                       timeout=espera_maxima())
        self.assertEqual(frente.read_text(), local.read_text())
        self.assertGreater(len(local.read_text().splitlines()), 1)
        argumentos = tras_el_script(self.llamadas()[0])
        self.assertIn('--no-refine', argumentos)
        self.assertEqual(sorted(p.name for p in (self.trabajo / 'results-parts').glob('front-*')),
                         ['front-1.csv', 'front-2.csv'])

        roto = self.trabajo / 'roto.trio'
        shutil.copy(EJEMPLOS / 'lineal.trio', roto)
        frente = self.trabajo / 'f2.jsonl'
        r = self.lanza(*busqueda, '--tasks', 2, '--wait', '--out', 'r2.csv', '--front', frente, '--setup',
                       f'[ -z "$SLURM_JOB_ID" ] || printf "1;2;3\n4;x;6\n" >{roto}',
                       'seno.trio', 'roto.trio', corre=True)
        self.assertSale(r, 1)
        self.assertIn(f'front of the searches that ended: {frente}', r.stdout)
        local = self.dir / 'local-frente.jsonl'
        subprocess.run([CLI, *map(str, busqueda), '--out', self.dir / 'l2.csv', '--front', local, 'seno.trio'],
                       cwd=self.trabajo, capture_output=True, check=True, timeout=espera_maxima())
        self.assertEqual(frente.read_text(), local.read_text())

    def fusiona(self, partes, n, busquedas, salida):
        return subprocess.run(['bash', FUSION, '--array-job', '7', CLI, partes, str(n), str(busquedas), salida],
                              capture_output=True, text=True, timeout=espera_maxima())

    def test_partes_cortas_a_medias_o_ausentes(self):
        partes = self.dir / 'p'
        partes.mkdir()
        busqueda = ['--pop', 30, '--seeds', '1-4', '--cycles', 1000, self.trabajo / 'lineal.trio',
                    self.trabajo / 'seno.trio']
        # 8 searches over 3 parts: 3, 3 and 2.
        for k in (1, 2, 3):
            subprocess.run([CLI, *map(str, busqueda), '--part', f'{k}/3', '--out', partes / f'part-{k}.csv'],
                           capture_output=True, check=True, timeout=espera_maxima())
        todo = {k: (partes / f'part-{k}.csv').read_text() for k in (1, 2, 3)}
        salida = self.dir / 'm.csv'
        fallos = self.dir / 'm-failures.txt'

        r = self.fusiona(partes, 3, 8, salida)
        self.assertSale(r, 0)
        self.assertEqual(len(filas(salida.read_text())), 8)
        completa = salida.read_text()
        # A complete table is never overwritten.
        r = self.fusiona(partes, 3, 8, salida)
        self.assertSale(r, 1)
        self.assertIn('already exists', r.stderr)
        self.assertEqual(salida.read_text(), completa)
        salida.unlink()

        # Part 2 lost its last row and was stopped writing another; part 3 is missing.
        lineas = todo[2].splitlines(keepends=True)
        (partes / 'part-2.csv').write_text(''.join(lineas[:-1]) + lineas[-1][:20])
        (partes / 'part-3.csv').unlink()
        r = self.fusiona(partes, 3, 8, salida)
        self.assertSale(r, 1)
        self.assertIn('incomplete: 5 of 8 searches', r.stdout)
        self.assertEqual(fallos.read_text().splitlines(), [
            'part-2.csv: an unfinished last row left out',
            f'part-2.csv: 2 of its 3 searches (task 2 of 3, log {partes}/slurm-7_1.out)',
            f'part-3.csv: 0 of its 2 searches (task 3 of 3, log {partes}/slurm-7_2.out)',
            '3 of the 8 searches are missing',
        ])
        quedan = todo[1].splitlines(keepends=True) + lineas[1:-1]
        self.assertEqual(salida.read_text(),
                         ''.join(l for l in completa.splitlines(keepends=True) if l in quedan))

        # Whole again: the table is replaced, the failures go.
        for k in (2, 3):
            (partes / f'part-{k}.csv').write_text(todo[k])
        r = self.fusiona(partes, 3, 8, salida)
        self.assertSale(r, 0)
        self.assertEqual(salida.read_text(), completa)
        self.assertFalse(fallos.exists())

        # No row at all: no table.
        for k in (1, 2, 3):
            (partes / f'part-{k}.csv').unlink()
        salida.unlink()
        r = self.fusiona(partes, 3, 8, salida)
        self.assertSale(r, 1)
        self.assertFalse(salida.exists())
        self.assertIn('8 of the 8 searches are missing', fallos.read_text())
        # Nothing left beside the table.
        self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ['m-failures.txt', 'p', 'slurm', 'trabajo'])


def main():
    global CLI, FACTOR
    opciones = argparse.ArgumentParser()
    opciones.add_argument('--cli', required=True)
    opciones.add_argument('--factor', type=float, default=1.0)
    leidas, resto = opciones.parse_known_args()
    CLI, FACTOR = os.path.abspath(leidas.cli), leidas.factor
    unittest.main(argv=[sys.argv[0], *resto], verbosity=2)


if __name__ == '__main__':
    main()
