#!/usr/bin/env python3
"""Picks the fewest inputs that cover every edge the given inputs reach.

    fuzz_seeds.py [--most N] FUZZ_EXECUTABLE OUT_DIR INPUT_DIR...

libFuzzer's own merge (-merge=1, edges only) first drops the inputs that add
nothing; it keeps each input that adds an edge in size order, which is far
from the fewest. So each kept input's edges are then read on their own (a
merge of that one input), and a greedy cover takes, again and again, the
input adding the most edges not yet covered (the smaller on a tie), at most
N of them (25 unless given: seeds are a start, not a record of every path). The
chosen inputs are written to OUT_DIR named by their SHA-1, as libFuzzer names
them. scripts/fuzz.sh --merge runs it.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

FLAGS = ['-use_counters=0', '-use_value_profile=0', '-max_len=1048576']


def merge(executable, out, inputs, control):
    # An existing control file would resume the merge it describes.
    if os.path.exists(control):
        os.remove(control)
    subprocess.run([executable, '-merge=1', '-merge_control_file=' + control, *FLAGS, out, *inputs],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def edges_of(executable, path, scratch):
    single = os.path.join(scratch, 'single')
    empty = os.path.join(scratch, 'empty')
    for folder in (single, empty):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    shutil.copy(path, single)
    control = os.path.join(scratch, 'control')
    merge(executable, empty, [single], control)
    covered = set()
    with open(control) as text:
        for line in text:
            if line.startswith('COV '):
                covered.update(map(int, line.split()[2:]))
    return covered


def main():
    arguments = sys.argv[1:]
    most = 25
    if arguments[:1] == ['--most']:
        most = int(arguments[1])
        arguments = arguments[2:]
    executable, out, inputs = arguments[0], arguments[1], arguments[2:]
    with tempfile.TemporaryDirectory() as scratch:
        kept = os.path.join(scratch, 'kept')
        os.makedirs(kept)
        merge(executable, kept, inputs, os.path.join(scratch, 'control'))
        paths = [os.path.join(kept, name) for name in sorted(os.listdir(kept))]
        edges = {path: edges_of(executable, path, scratch) for path in paths}
        covered, chosen = set(), []
        reached = set().union(*edges.values()) if edges else set()
        while edges and len(chosen) < most:
            best = max(edges, key=lambda p: (len(edges[p] - covered), -os.path.getsize(p)))
            if not edges[best] - covered:
                break
            covered |= edges.pop(best)
            chosen.append(best)
        os.makedirs(out, exist_ok=True)
        for path in chosen:
            with open(path, 'rb') as source:
                data = source.read()
            with open(os.path.join(out, hashlib.sha1(data).hexdigest()), 'wb') as target:
                target.write(data)
    print(f'{len(chosen)} inputs cover {len(covered)} of the {len(reached)} edges reached')


if __name__ == '__main__':
    main()
