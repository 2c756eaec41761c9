#!/usr/bin/env python3
"""Checks how the main program's folders include one another.

Every class is a node (its .h and .cpp together); an #include "X.h" of a file
of ours is an edge to class X, and so is a forward declaration `class X;` (it
names X just as well, only without its header). The check fails when
  - a cycle of classes spans two or more of app/, shared/, browse/, detail/ and prefs/;
  - a file of a pane (browse/, detail/, prefs/, exchange/) or of shared/ includes
    or declares anything of app/, which holds the window, its menus, the lock and the set-up
    assistant;
  - a file of shared/ includes anything of a pane;
  - a file of browse/ includes a view of detail/, or one of detail/ a view of browse/;
  - a file of state/ includes anything of Kelva/ outside state/.
Usage: scripts/check-pane-includes.py [root]   (prints what it found; exit 1 on a failure)
"""

import re
import sys
from pathlib import Path

LAYERS = ("app", "shared", "browse", "detail", "prefs")
PANES = ("browse", "detail", "prefs", "exchange")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A forward declaration at namespace scope: `class X;` or `struct X;`.
DECLARATION = re.compile(r'^\s*(?:class|struct)\s+(\w+)\s*;', re.M)


def classes(program: Path):
    """Maps each class of Kelva/ to its folder and the classes its files include."""
    folder_of = {}
    files_of = {}
    for path in sorted(program.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.name == "main.cpp":
            continue
        relative = path.relative_to(program)
        folder_of[path.stem] = relative.parts[0]
        files_of.setdefault(path.stem, []).append(path)
    edges = {}
    for name, paths in files_of.items():
        targets = set()
        for path in paths:
            text = path.read_text(encoding="utf-8")
            named = [Path(header).stem for header in INCLUDE.findall(text)] + DECLARATION.findall(text)
            for stem in named:
                if stem in folder_of and stem != name:
                    targets.add(stem)
        edges[name] = targets
    return folder_of, edges


def strongly_connected(edges):
    """Tarjan's algorithm, iterative: the groups of classes that reach one another."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = 0
    for root in edges:
        if root in index:
            continue
        work = [(root, iter(sorted(edges[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                groups.append(sorted(group))
    return groups


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    program = root / "Kelva"
    folder_of, edges = classes(program)
    views = {"browse": {"VHItemView", "VHSidebarView"}, "detail": {"VHDetailView", "VHFileView", "VHItemDetailView", "VHNoteView"}}
    failures = []

    for group in strongly_connected(edges):
        layers = sorted({folder_of[c] for c in group} & set(LAYERS))
        if len(group) > 1 and len(layers) > 1:
            failures.append(f"cycle across {', '.join(layers)}: {' '.join(group)}")

    for name, targets in sorted(edges.items()):
        folder = folder_of[name]
        if folder in PANES + ("shared",):
            for target in sorted(t for t in targets if folder_of[t] == "app"):
                failures.append(f"{folder}/{name} includes or declares app/{target}")
        if folder == "shared":
            for target in sorted(t for t in targets if folder_of[t] in PANES):
                failures.append(f"shared/{name} includes {folder_of[target]}/{target}.h")
        other = {"browse": "detail", "detail": "browse"}.get(folder)
        if other:
            for view in sorted(targets & views[other]):
                failures.append(f"{folder}/{name} includes the {other} view {view}.h")
        if folder == "state":
            for target in sorted(t for t in targets if folder_of[t] != "state"):
                failures.append(f"state/{name} includes {folder_of[target]}/{target}.h")

    checked = sum(1 for c in folder_of.values() if c in LAYERS + PANES + ("state",))
    for failure in failures:
        print(failure)
    print(f"{checked} classes of app/, shared/, browse/, detail/, prefs/, exchange/ and state/ checked: "
          f"{len(failures)} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
