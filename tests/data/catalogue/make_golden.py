#!/usr/bin/env python3
"""Extracts the item-type catalogue tables from a Markdown document into catalogue.json.

Usage: make_golden.py DOCUMENT.md > tests/data/catalogue/catalogue.json

The catalogue in KelvaCore is written by hand; this script reads the same tables
mechanically, so that a slip in the hand-written code (a swapped flag, a missing
option, a row out of order) shows up as a difference against the committed output.
Only a developer runs it; the tests read the committed catalogue.json.

What it reads:
- the table of item types (code, name, folder type, label, image name, row count);
- one row table per item type, introduced by a line "Type NNNN, `VHItemType...`:";
- the sentence that names the short labels ("in type 3001, "name" has "Name", ...");
- the tables of row-type codes and folder-type codes, and the two row types named
  in running text beside the catalogue's own ("`VHRowTypeSpacer` 10003").
It cross-checks what it reads (row counts, unique keys) and fails loudly.
"""
import json
import re
import sys

QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def cells(line):
    return [c.strip() for c in line.strip().strip('|').split('|')]


def unquote(cell):
    m = re.fullmatch(r'"(.*)"', cell)
    if not m:
        raise SystemExit(f'expected a quoted text, got {cell!r}')
    return m.group(1)


def unticked(cell):
    m = re.fullmatch(r'`(\w+)`', cell)
    if not m:
        raise SystemExit(f'expected a `name`, got {cell!r}')
    return m.group(1)


def table_after(lines, start):
    """Rows of the first Markdown table at or after line index start (header and rule skipped)."""
    i = start
    while not lines[i].startswith('|'):
        i += 1
    rows = []
    i += 2
    while i < len(lines) and lines[i].startswith('|'):
        rows.append(cells(lines[i]))
        i += 1
    return rows


def section(lines, title_pattern):
    """Line range of the section whose '# ' heading matches title_pattern."""
    start = next(i for i, l in enumerate(lines) if re.match(r'# ' + title_pattern, l))
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith('# ')), len(lines))
    return lines[start:end]


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    with open(sys.argv[1], encoding='utf-8') as f:
        lines = f.read().splitlines()

    cat = section(lines, r'Part \d+\.\d+: Item-type catalogue')
    text = '\n'.join(cat)

    # Row-type codes.
    head = next(i for i, l in enumerate(cat) if l.startswith('| code | name | used for'))
    row_types = {}
    for c in table_after(cat, head):
        row_types[unticked(c[1])] = int(c[0])
    rows_part = section(lines, r'Part \d+\.\d+: Field rows and file info')
    for name, code in re.findall(r'`(VHRowType\w+)` (\d+)', '\n'.join(rows_part)):
        if name in row_types and row_types[name] != int(code):
            raise SystemExit(f'{name} has two codes')
        row_types[name] = int(code)

    # Folder-type codes: the full table of the folders the store sets up.
    folder_types = {}
    for l in lines:
        m = re.match(r'\| (\d+) \| `(VHFolderType\w+)` \|', l)
        if m:
            folder_types[m.group(2)] = int(m.group(1))

    # Short labels.
    m = re.search(r'Four rows name a short label: (.*?)Every other row', text, re.S)
    short_labels = {}
    for part in re.split(r';', m.group(1)):
        t = re.search(r'in type (\d+),', part)
        for key, short in re.findall(r'"([^"]+)" has "([^"]+)"', part):
            short_labels[(int(t.group(1)), key)] = short
    if len(short_labels) != 4:
        raise SystemExit(f'expected four short labels, got {short_labels}')

    # Item types.
    head = next(i for i, l in enumerate(cat) if l.startswith('| code | name | folder type |'))
    types = []
    for c in table_after(cat, head):
        types.append({
            'type': int(c[0]), 'name': unticked(c[1]), 'folderType': int(c[2]),
            'label': unquote(c[3]), 'image': unquote(c[4]), 'rowCount': int(c[5]), 'rows': []})

    # Row tables.
    by_code = {t['type']: t for t in types}
    for i, l in enumerate(cat):
        m = re.match(r'Type (\d+), `(\w+)`:$', l)
        if not m:
            continue
        t = by_code[int(m.group(1))]
        if t['name'] != m.group(2):
            raise SystemExit(f'row table {l!r} names another type')
        for n, c in enumerate(table_after(cat, i + 1), start=1):
            if int(c[0]) != n:
                raise SystemExit(f'row {c[0]} of type {t["type"]} is out of order')
            key, label = unquote(c[1]), unquote(c[3])
            flags = c[4].split()
            if not set(flags) <= {'V', 'T', 'I'}:
                raise SystemExit(f'unknown flag in {c}')
            localized = '(localised)' in c[5]
            t['rows'].append({
                'key': key, 'type': int(c[2]), 'label': label,
                'shortLabel': short_labels.pop((t['type'], key), label),
                'options': QUOTED.findall(c[5]), 'localizedOptions': localized,
                'visibility': 'V' in flags, 'titleRewriter': 'T' in flags, 'info': 'I' in flags})

    if short_labels:
        raise SystemExit(f'short labels of unknown rows: {short_labels}')
    for t in types:
        if len(t['rows']) != t['rowCount']:
            raise SystemExit(f'type {t["type"]}: {len(t["rows"])} rows, table says {t["rowCount"]}')
        keys = [r['key'] for r in t['rows']]
        if len(keys) != len(set(keys)):
            raise SystemExit(f'type {t["type"]} has a duplicate key')
        for r in t['rows']:
            if r['type'] not in row_types.values():
                raise SystemExit(f'unknown row type {r["type"]}')
        del t['rowCount']

    json.dump({'itemTypes': types, 'rowTypes': row_types, 'folderTypes': folder_types},
              sys.stdout, indent=1, ensure_ascii=False)
    sys.stdout.write('\n')


if __name__ == '__main__':
    main()
