#!/usr/bin/env python3
"""Checks that source directories use only directories below them.

    check_layers.py --root DIR --layer NAME=dir1,dir2 [--layer ...] [--top DIR ...]

Layers are given bottom first; inside a layer, a directory may use only the
directories listed before it. A file belongs to the longest listed directory
that contains it; every file under a --top directory must belong to one.
Prints one line per offending include and exits 1 when there is any.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = ('.h', '.hpp', '.c', '.cc', '.cpp')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--layer', action='append', default=[], required=True)
    parser.add_argument('--top', action='append', default=[])
    args = parser.parse_args()

    order = []  # (directory, layer name), bottom first
    for spec in args.layer:
        name, _, dirs = spec.partition('=')
        order.extend((d.strip().strip('/'), name) for d in dirs.split(',') if d.strip())
    position = {d: i for i, (d, _) in enumerate(order)}
    layer_of = dict(order)
    layer_index = {}
    for _, name in order:
        layer_index.setdefault(name, len(layer_index))
    by_length = sorted(position, key=len, reverse=True)

    def owner(path):
        for d in by_length:
            if path == d or path.startswith(d + '/'):
                return d
        return None

    problems = []
    tops = [t.strip('/') for t in args.top] or sorted({d.split('/')[0] for d in position})
    for top in tops:
        for base, dirs, files in os.walk(os.path.join(args.root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                rel = os.path.relpath(os.path.join(base, name), args.root).replace(os.sep, '/')
                source = owner(rel)
                if source is None:
                    problems.append(f'{rel}: its directory is in no layer (list it in cmake/TovrinLayers.cmake)')
                    continue
                with open(os.path.join(args.root, rel), encoding='utf-8', errors='replace') as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = owner(match.group(1))
                        if target is None or target == source or position[target] < position[source]:
                            continue
                        where = f'{rel}:{number}: #include "{match.group(1)}"'
                        if layer_of[target] == layer_of[source]:
                            problems.append(f'{where}: {source} uses {target}, which comes after it in layer '
                                            f'"{layer_of[source]}" (uses inside a layer go only downward)')
                        else:
                            problems.append(f'{where}: {source} (layer "{layer_of[source]}") uses {target} '
                                            f'of the higher layer "{layer_of[target]}"')
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
