#!/usr/bin/env python3
"""The include rule: no file includes from a layer above its own, and the
folders include one another without a cycle.

Layers, from the bottom (doc/architecture.md):
    platform -> settings -> midi -> sound -> song -> engines (composer, player, shell;
    composer/screen draws over the composer's engine)
    -> their windows (composer/ui, player/ui, shell/ui, dialogs) -> programs (app, tools)
Folders of one layer may include each other as long as no cycle forms. The
production code includes nothing from tests/ or bench/.

    check_includes.py [ROOT]     exits 1 and names each fault
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from fault_report import report  # noqa: E402

# Folder (relative to the root) -> layer. The longest folder that holds a
# file is its folder.
LAYERS = {
    "platform": 0,
    "settings": 1,
    "midi": 2,
    "sound": 3,
    "song": 4,
    "composer": 5,
    "composer/screen": 5,
    "player": 5,
    "shell": 5,
    "composer/ui": 6,
    "player/ui": 6,
    "shell/ui": 6,
    "dialogs": 6,
    "app": 7,
    "tools/song": 7,
    "tools/artgen": 7,
}
FORBIDDEN = ("tests", "bench")
SOURCE = re.compile(r"\.(h|hpp|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def folder_of(path):
    """The layered folder holding `path` (relative, with /), or None."""
    best = None
    for folder in LAYERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def sources(root):
    for top in sorted({f.split("/")[0] for f in LAYERS}):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def resolve(root, source, included):
    """The included file relative to the root: from the root, as the tree
    includes, or else beside the including file."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included)).replace(os.sep, "/")
    if not os.path.exists(os.path.join(root, included)) and os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(included).replace(os.sep, "/")


def find_cycle(edges):
    """One cycle of the folder graph as a list of folders, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(root):
    faults = []
    edges = {}
    for source in sources(root):
        here = folder_of(source)
        if here is None:
            continue
        with open(os.path.join(root, source), encoding="utf-8") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            target = resolve(root, source, included)
            if target.split("/")[0] in FORBIDDEN:
                faults.append(f"{source}: includes {included} from {target.split('/')[0]}/")
                continue
            there = folder_of(target)
            if there is None or there == here:
                continue
            if LAYERS[there] > LAYERS[here]:
                faults.append(f"{source}: includes {included} from a layer above ({there} over {here})")
            edges.setdefault(here, set()).add(there)
    cycle = find_cycle(edges)
    if cycle:
        faults.append("folders include each other in a cycle: " + " -> ".join(cycle))
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    return report(faults, f"{len(faults)} include rule fault(s)",
                  "include rule: no upward include, no cycle")


if __name__ == "__main__":
    sys.exit(main())
