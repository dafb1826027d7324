#!/usr/bin/env python3
"""The documents' check on small trees: a complete map passes; a missing
directory, two swapped, one under the wrong layer, a broken link and a README
at its limit each fail with the first difference named."""
import os
import subprocess
import sys
import tempfile

checker = sys.argv[1]

LAYERS = """# bottom first
tovrin_layer(low
    Lib/a Lib/b  # Lib/old is a comment, not a directory
    Lib/a/nested)
tovrin_layer(high
    Lib/c)
"""

HEAD = "# Map\n\n## Layers\n\n"
TAIL = "\n## Roads\n\n- `Lib/zzz` after the lists is no entry\n"


def doc(*layers):
    parts = [HEAD]
    for name, items in layers:
        parts.append(f"### Layer `{name}`\n\n")
        parts += [f"- [`{item}`](../{item}/): what it holds\n" for item in items]
        parts.append("\n")
    return ''.join(parts) + TAIL


COMPLETE = doc(('low', ['Lib/a', 'Lib/b', 'Lib/a/nested']), ('high', ['Lib/c']))


def run(architecture, readme='# Readme\n\nSee [the map](docs/architecture.md).\n', limit=None):
    with tempfile.TemporaryDirectory() as root:
        for folder in ('Lib/a/nested', 'Lib/b', 'Lib/c', 'cmake', 'docs'):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        files = {'cmake/TovrinLayers.cmake': LAYERS, 'docs/architecture.md': architecture, 'README.md': readme}
        for name, text in files.items():
            with open(os.path.join(root, name), 'w', encoding='utf-8') as out:
                out.write(text)
        extra = ['--readme-limit', str(limit)] if limit is not None else []
        done = subprocess.run([sys.executable, checker, '--root', root, *extra], capture_output=True, text=True)
        return done.returncode, done.stdout.strip()


failures = []


def expect(label, result, code, output):
    if result != (code, output):
        failures.append(f'{label}: expected ({code}, {output!r}), got {result!r}')


expect('complete', run(COMPLETE), 0, '')
expect('missing directory',
       run(doc(('low', ['Lib/a', 'Lib/a/nested']), ('high', ['Lib/c']))), 1,
       'docs/architecture.md: entry 2 is `Lib/a/nested` under layer `low`, but cmake/TovrinLayers.cmake has '
       '`Lib/b` of layer `low` there')
expect('two out of order',
       run(doc(('low', ['Lib/b', 'Lib/a', 'Lib/a/nested']), ('high', ['Lib/c']))), 1,
       'docs/architecture.md: entry 1 is `Lib/b` under layer `low`, but cmake/TovrinLayers.cmake has '
       '`Lib/a` of layer `low` there')
expect('wrong layer',
       run(doc(('low', ['Lib/a', 'Lib/b']), ('high', ['Lib/a/nested', 'Lib/c']))), 1,
       'docs/architecture.md: entry 3 is `Lib/a/nested` under layer `high`, but cmake/TovrinLayers.cmake has '
       '`Lib/a/nested` of layer `low` there')
expect('last one missing',
       run(doc(('low', ['Lib/a', 'Lib/b', 'Lib/a/nested']))), 1,
       'docs/architecture.md: the list ends after 3 directories; cmake/TovrinLayers.cmake goes on with '
       '`Lib/c` of layer `high`')
expect('one too many',
       run(doc(('low', ['Lib/a', 'Lib/b', 'Lib/a/nested']), ('high', ['Lib/c', 'Lib/d'])).replace(
           '../Lib/d/', '../Lib/c/')), 1,
       'docs/architecture.md: `Lib/d` (layer `high`) follows the last directory of cmake/TovrinLayers.cmake')
expect('broken link',
       run(COMPLETE.replace('(../Lib/c/)', '(../Lib/gone/c.h)')), 1,
       'docs/architecture.md: the link `../Lib/gone/c.h` names nothing')
# Characters, not bytes: 9 characters (10 bytes, "\u00e9" takes two) pass a
# limit of 10, and a tenth character fails it.
expect('readme under its limit', run(COMPLETE, readme='# R\u00e9adme\n', limit=10), 0, '')
expect('readme at its limit', run(COMPLETE, readme='# R\u00e9adme\n\n', limit=10), 1,
       'README.md: 10 characters; keep it under 10')

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
