#!/usr/bin/env python3
"""Checks the documents against the code they describe:

- docs/architecture.md lists every directory of cmake/TovrinLayers.cmake, each
  under its layer's heading, in the list's order; the first difference is named;
- every relative link of README.md and docs/*.md names a file or folder that exists;
- README.md stays under its length limit (characters, not bytes).

    check_layers_doc.py --root ROOT [--layers FILE] [--doc FILE] [--readme FILE]
                        [--docs-dir DIR] [--readme-limit N]

Paths are relative to ROOT unless absolute. Exit 0 when all holds, else 1 with
one line per problem."""
import argparse
import os
import re
import sys

LAYER_CALL = re.compile(r'tovrin_layer\(\s*(\w+)([^)]*)\)')
# "### Layer `name`" opens a layer's list; the next "## " heading closes the lists.
LAYER_HEADING = re.compile(r'^###\s+Layer\s+`([^`]+)`')
SECTION_HEADING = re.compile(r'^##\s')
# "- [`dir`](link): ..." or "- `dir`: ..."
DIRECTORY_ITEM = re.compile(r'^[-*]\s+(?:\[`([^`]+)`\]|`([^`]+)`)')
LINK = re.compile(r'\]\(([^)\s]+)\)')


def layers_of(cmake_text):
    """[(layer, directory)] in the order of the file; comments are not directories."""
    text = re.sub(r'#[^\n]*', '', cmake_text)
    return [(m.group(1), d.rstrip('/')) for m in LAYER_CALL.finditer(text) for d in m.group(2).split()]


def listed_in(doc_text):
    """[(layer, directory)] of the document's layer lists, in order."""
    listed = []
    layer = None
    for line in doc_text.splitlines():
        heading = LAYER_HEADING.match(line)
        if heading:
            layer = heading.group(1)
            continue
        if SECTION_HEADING.match(line):
            layer = None
            continue
        item = DIRECTORY_ITEM.match(line) if layer else None
        if item:
            listed.append((layer, (item.group(1) or item.group(2)).rstrip('/')))
    return listed


def first_difference(expected, listed, doc_name, layers_name):
    for index, (want, have) in enumerate(zip(expected, listed)):
        if want != have:
            return (f'{doc_name}: entry {index + 1} is `{have[1]}` under layer `{have[0]}`, but {layers_name} '
                    f'has `{want[1]}` of layer `{want[0]}` there')
    if len(listed) < len(expected):
        layer, directory = expected[len(listed)]
        return (f'{doc_name}: the list ends after {len(listed)} directories; {layers_name} goes on with '
                f'`{directory}` of layer `{layer}`')
    if len(listed) > len(expected):
        layer, directory = listed[len(expected)]
        return f'{doc_name}: `{directory}` (layer `{layer}`) follows the last directory of {layers_name}'
    return None


def broken_links(path, shown):
    problems = []
    folder = os.path.dirname(path)
    text = open(path, encoding='utf-8').read()
    # Links inside code spans and blocks are examples, not links.
    text = re.sub(r'```.*?```', '', text, flags=re.S)
    text = re.sub(r'`[^`\n]*`', '', text)
    for target in LINK.findall(text):
        if re.match(r'^[a-z][a-z0-9+.-]*:', target) or target.startswith('#'):
            continue
        file_part = target.split('#', 1)[0]
        if not os.path.exists(os.path.normpath(os.path.join(folder, file_part))):
            problems.append(f'{shown}: the link `{target}` names nothing')
    return problems


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument('--root', required=True)
    parser.add_argument('--layers', default='cmake/TovrinLayers.cmake')
    parser.add_argument('--doc', default='docs/architecture.md')
    parser.add_argument('--readme', default='README.md')
    parser.add_argument('--docs-dir', default='docs')
    parser.add_argument('--readme-limit', type=int, default=20000)
    options = parser.parse_args(argv)

    def at_root(path):
        return path if os.path.isabs(path) else os.path.join(options.root, path)

    problems = []
    expected = layers_of(open(at_root(options.layers), encoding='utf-8').read())
    if os.path.isfile(at_root(options.doc)):
        listed = listed_in(open(at_root(options.doc), encoding='utf-8').read())
        difference = first_difference(expected, listed, options.doc, options.layers)
        if difference:
            problems.append(difference)
    else:
        problems.append(f'{options.doc} is missing: it lists the directories of {options.layers}')

    readme = open(at_root(options.readme), encoding='utf-8').read()
    if len(readme) >= options.readme_limit:
        problems.append(f'{options.readme}: {len(readme)} characters; keep it under {options.readme_limit}')

    documents = [options.readme]
    docs_dir = at_root(options.docs_dir)
    if os.path.isdir(docs_dir):
        documents += [os.path.join(options.docs_dir, name) for name in sorted(os.listdir(docs_dir))
                      if name.endswith('.md')]
    for shown in documents:
        problems += broken_links(at_root(shown), shown)

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
