#!/usr/bin/env python3
"""The layer check on a small tree: one upward include, one same-layer cycle,
one directory in no layer, and the uses that are allowed."""
import subprocess
import sys

checker, fixture = sys.argv[1], sys.argv[2]
layers = ['--layer=bottom=Lib/low', '--layer=middle=Lib/left,Lib/right', '--layer=top=Lib/high,Lib/high/nested']


def run(*extra):
    done = subprocess.run([sys.executable, checker, '--root', fixture, *layers, '--top', 'Lib', *extra],
                          capture_output=True, text=True)
    return done.returncode, sorted(done.stdout.splitlines())


failures = []
code, lines = run()
expected = sorted([
    'Lib/left/left.h:3: #include "Lib/right/right.h": Lib/left uses Lib/right, which comes after it in layer '
    '"middle" (uses inside a layer go only downward)',
    'Lib/low/low.h:2: #include "Lib/high/high.h": Lib/low (layer "bottom") uses Lib/high of the higher layer "top"',
    'Lib/stray/stray.cpp: its directory is in no layer (list it in cmake/TovrinLayers.cmake)',
])
if code != 1:
    failures.append(f'expected exit 1, got {code}')
if lines != expected:
    failures.append('expected:\n  ' + '\n  '.join(expected) + '\ngot:\n  ' + '\n  '.join(lines))

# Listing the stray directory on top and dropping the two offending uses
# leaves a tree the check accepts; the nested directory may use its parent.
code, lines = run('--layer=extra=Lib/stray')
remaining = [l for l in lines if 'Lib/low/low.h:2' not in l and 'Lib/left/left.h:3' not in l]
if remaining:
    failures.append('unexpected problems: ' + '; '.join(remaining))

for failure in failures:
    print(failure)

sys.exit(1 if failures else 0)
