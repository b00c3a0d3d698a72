#!/usr/bin/env python3
"""Every name a page quotes in backticks is in the tree.

A page that maps the code goes stale without a sound when the code moves on.
This reads each inline code span of the pages (fenced blocks left out) and
holds it to one rule, chosen by how it looks:

- A path: the span, or its first word, contains "/" or ends in an extension
  of the tree's files (.h, .cpp, .py, .sh, ...). It names a file or folder
  from the root, where `*` and a placeholder such as `<N>` stand for any
  text; one without a folder part (`patterns_test.cpp`, `ui/`) may lie
  anywhere in the tree. Paths outside the tree (starting with /, ~ or $) and
  in build folders are left alone.
- A code name: identifiers joined by `::`, `.` or `<>`, with or without a
  call after them (`name()`, `Tr("Context", "...")`), or a settings key as
  `[SECTION] KEY`. Each identifier occurs as a whole word in the sources.
  One that ends in "…" (`frm…`) is a prefix: a word begins with it.
- Anything else: with a space it is a command line or prose, left alone;
  without one (`--fix`, `.clang-tidy`) it occurs literally in the sources.

The sources are the tree's *.h, *.cpp, *.cmake, CMakeLists.txt, *.py, *.sh,
*.json, *.ui and *.ts files, outside .git and the build folders (build*,
obj-*, dist). This script and the fixtures of its test (tests/doc/data/)
are not among them: the names of the cases that must fail would be found
there.

    check_doc_names.py ROOT PAGE...     exits 1 and names each span not found
"""
import fnmatch
import os
import re
import sys

from fault_report import report

SOURCE_SUFFIXES = (".h", ".cpp", ".cmake", ".py", ".sh", ".json", ".ui", ".ts")
SOURCE_NAMES = ("CMakeLists.txt",)
# Extensions that make a span a path. Not those of the user's own files
# (.ovs, .wav, .ini): `take.ovs` in a page is an example, not a file.
PATH_SUFFIXES = SOURCE_SUFFIXES + (".md", ".txt", ".png", ".bmp", ".dat", ".xml", ".desktop",
                                   ".1")
OUTSIDE = ("/", "~", "$")
OWN = ("tools/check_doc_names.py", "tests/doc/data/")

SPAN = re.compile(r"(`+)(.+?)\1")
FENCE = re.compile(r"^\s*(```|~~~)")
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
CODE_NAME = re.compile(r"^~?[A-Za-z_][\w:.<>~]*$")
CALL = re.compile(r"\(.*\)$")
SETTING = re.compile(r"^\[(\w+)\] (\w+)$")
PREFIX = re.compile(r"^([A-Za-z_]\w*)…$")
PLACEHOLDER = re.compile(r"<[^<>/]+>")


def is_build_folder(name):
    return name.startswith(("build", "obj-")) or name == "dist"


class Tree:
    """The files and folders under the root, and the words of its sources."""

    def __init__(self, root):
        self.root = root
        self.paths = []
        texts = []
        for dirpath, dirnames, filenames in os.walk(root):
            rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
            top = rel == "."
            kept = (d for d in dirnames if d != ".git" and not (top and is_build_folder(d)))
            dirnames[:] = sorted(kept)
            prefix = "" if top else rel + "/"
            self.paths += [prefix + d + "/" for d in dirnames]
            for name in sorted(filenames):
                self.paths.append(prefix + name)
                if (prefix + name).startswith(OWN):
                    continue
                if name.endswith(SOURCE_SUFFIXES) or name in SOURCE_NAMES:
                    with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                        texts.append(f.read())
        self.text = "\n".join(texts)
        self.words = set(IDENTIFIER.findall(self.text))

    def has_path(self, path):
        """Folders are listed with a trailing /, so `ui/` matches no file."""
        pattern = PLACEHOLDER.sub("*", path.removeprefix("./"))
        patterns = [pattern]
        if "/" not in pattern.rstrip("/"):
            patterns.append("*/" + pattern)
        return any(fnmatch.fnmatchcase(c, p) for c in self.paths for p in patterns)


def looks_like_path(word):
    return "/" in word or word.endswith(PATH_SUFFIXES)


def fault(span, tree):
    """Why `span` is not in the tree, or None when it is (or is left alone)."""
    first = span.split()[0]
    if looks_like_path(first):
        if first.startswith(OUTSIDE) or is_build_folder(first.removeprefix("./").split("/")[0]):
            return None
        return None if tree.has_path(first) else "no such file or folder"
    prefix = PREFIX.match(span)
    if prefix:
        found = any(w.startswith(prefix.group(1)) for w in tree.words)
        return None if found else "no word of the sources begins so"
    setting = SETTING.match(span)
    bare = CALL.sub("", span) if IDENTIFIER.match(span) else span
    if setting or CODE_NAME.match(bare):
        words = setting.groups() if setting else IDENTIFIER.findall(bare)
        missing = [w for w in words if w not in tree.words]
        return "not a word of the sources: " + ", ".join(missing) if missing else None
    if " " in span:
        return None
    return None if span in tree.text else "nowhere in the sources"


def spans(page):
    """(line number, span) of each inline code span outside fenced blocks."""
    fenced = False
    with open(page, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                for match in SPAN.finditer(line):
                    if match.group(2).strip():
                        yield number, match.group(2).strip()


def main():
    if len(sys.argv) < 3:
        print("usage: " + __doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    tree = Tree(os.path.abspath(sys.argv[1]))
    faults = []
    for page in sys.argv[2:]:
        shown = os.path.relpath(page, tree.root)
        for number, span in spans(page):
            why = fault(span, tree)
            if why:
                faults.append(f"{shown}:{number}: `{span}`: {why}")
    return report(faults, f"{len(faults)} name(s) the pages quote are not in the tree",
                  "every name the pages quote is in the tree")


if __name__ == "__main__":
    sys.exit(main())
