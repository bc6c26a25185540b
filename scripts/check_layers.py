#!/usr/bin/env python3
"""Checks the include edges of src/tzr against the layer table of README.md.

    python3 scripts/check_layers.py [--root DIR]

Reads the table under the README's "Layout" heading (columns "Layer" and
"Folder"), then every `#include "tzr/..."` of every file under src/tzr, and
prints each include the table does not allow, with the rule it breaks. Exits 1
when there is one, 2 when the table cannot be read or a folder has no row.

The rules (the README states them beside the table):
- A file belongs to the most specific row naming a prefix of its path; `vN`
  in a row stands for every version folder v0, v1, ... A layer number is
  compared part by part: `10.2` is a sub-folder layer of folder layer 10.
- Across top-level folders, a file includes only folders of a lower layer.
- Inside one top-level folder, a sub-folder row includes only sub-folder rows
  of a lower number. The folder's own files (and sub-folders without a row)
  are its common files: they and its sub-folder rows may include each other.
- Inside a kind, only its version folders and its version list file
  (versions.hpp) include its version folders (`<kind>/vN/`).
- A folder named shared or common never includes a version folder of its kind
  other than the one it lies in.
Standard library only: it runs before anything is installed.
"""

import argparse
import collections
import pathlib
import re
import sys

VERSION = re.compile(r"^v\d+$")
VERSION_LIST = "versions.hpp"
COMMON_NAMES = {"shared", "common"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"tzr/([^"]+)"', re.MULTILINE)
CODE = re.compile(r'`([^`]+)`')


class TableError(Exception):
    pass


def read_table(readme):
    """Rows of the layer table: list of (pattern parts, level tuple)."""
    lines = readme.read_text(encoding="utf-8").splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if re.match(r"^##\s+Layout\s*$", l))
    except StopIteration:
        raise TableError(f"{readme}: no '## Layout' section") from None
    rows, header = [], None
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.lstrip().startswith("|"):
            if header is not None and rows:
                break  # the table ended
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            if "Layer" in cells and "Folder" in cells:
                header = (cells.index("Layer"), cells.index("Folder"))
            continue
        if set("".join(cells)) <= set("-: "):
            continue  # the separator line
        layer_cell, folder_cell = cells[header[0]], cells[header[1]]
        if not re.fullmatch(r"\d+(\.\d+)*", layer_cell):
            raise TableError(f"{readme}: layer '{layer_cell}' is not a number like 7 or 10.2")
        level = tuple(int(p) for p in layer_cell.split("."))
        folders = CODE.findall(folder_cell)
        if not folders:
            raise TableError(f"{readme}: row '{line.strip()}' names no `folder/`")
        for folder in folders:
            parts = tuple(p for p in folder.strip().split("/") if p)
            if len(level) > 1 and len(parts) < 2:
                raise TableError(f"{readme}: sub-folder layer {layer_cell} on top-level `{folder}`")
            rows.append((parts, level, folder.endswith("/")))
    if header is None or not rows:
        raise TableError(f"{readme}: no table with columns 'Layer' and 'Folder' under '## Layout'")
    tops = {parts[0]: level for parts, level, _ in rows if len(level) == 1}
    for parts, level, _ in rows:
        if len(level) > 1 and tops.get(parts[0], level[:1]) != level[:1]:
            raise TableError(f"{readme}: `{'/'.join(parts)}/` has layer {'.'.join(map(str, level))}"
                             f" but `{parts[0]}/` has layer {tops[parts[0]][0]}")
    return rows


def matches(pattern, is_folder, path):
    """Whether a row (pattern parts) covers a path (parts, file name last)."""
    if is_folder:
        if len(path) <= len(pattern):
            return False
    elif len(path) != len(pattern):
        return False
    return all(p == q or (p == "vN" and VERSION.match(q)) for p, q in zip(pattern, path))


class Layers:
    def __init__(self, rows):
        self.rows = rows

    def row(self, path):
        """The most specific row covering path, or None."""
        best = None
        for pattern, level, is_folder in self.rows:
            if matches(pattern, is_folder, path):
                if best is None or len(pattern) > len(best[0]):
                    best = (pattern, level, is_folder)
        return best

    def check(self, src, dst):
        """The reason an include src -> dst (path parts) is refused, or None."""
        a, b = self.row(src), self.row(dst)
        if b is None:
            return f"tzr/{'/'.join(dst)} has no row in the layer table"
        kind_a, kind_b = src[0], dst[0]
        if kind_a == kind_b and len(dst) > 2 and VERSION.match(dst[1]):
            version = f"{kind_b}/{dst[1]}/"
            src_version = src[1] if len(src) > 2 and VERSION.match(src[1]) else None
            common = [p for p in src[:-1] if p in COMMON_NAMES]
            if common and src_version != dst[1]:
                return f"a {common[0]}/ folder reaches into version folder {version}"
            if src_version is None and src[-1] != VERSION_LIST:
                return (f"only version folders and {VERSION_LIST} name versions; "
                        f"this reaches into {version}")
        if a is None:
            return None  # reported once per file, see main()
        if a[0] == b[0]:
            return None  # the same row
        if kind_a != kind_b:
            if b[1][0] < a[1][0]:
                return None
            where = "the same layer" if b[1][0] == a[1][0] else "a higher layer"
            return (f"{kind_a}/ (layer {a[1][0]}) may not include {kind_b}/ "
                    f"(layer {b[1][0]}, {where})")
        # One top-level folder: the folder's own files sit beside its sub-folder rows.
        if len(a[1]) == 1 or len(b[1]) == 1 or b[1] < a[1]:
            return None
        where = "the same layer" if b[1] == a[1] else "a higher layer"
        return (f"{name(a)} (layer {fmt(a[1])}) may not include {name(b)} "
                f"(layer {fmt(b[1])}, {where})")


def fmt(level):
    return ".".join(str(n) for n in level)


def name(row):
    return "/".join(row[0]) + ("/" if row[2] else "")


def folder(path):
    """The folder of a file, version numbers written vN: the label of an edge."""
    return "/".join("vN" if VERSION.match(p) else p for p in path[:-1]) + "/" \
        if len(path) > 1 else path[0]


def scan(root):
    """(source parts, line number, target parts) of every tzr include."""
    base = root / "src" / "tzr"
    for path in sorted(base.rglob("*")):
        if not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        src = path.relative_to(base).parts
        for m in INCLUDE.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            yield src, line, tuple(p for p in m.group(1).split("/") if p)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent,
                        help="repository root (README.md and src/tzr)")
    args = parser.parse_args(argv)
    try:
        layers = Layers(read_table(args.root / "README.md"))
    except TableError as e:
        print(f"check_layers: {e}", file=sys.stderr)
        return 2
    base = args.root / "src" / "tzr"
    if not base.is_dir():
        print(f"check_layers: no {base}", file=sys.stderr)
        return 2

    unlisted = sorted({p.relative_to(base).parts[0] for p in base.rglob("*")
                       if p.is_file() and layers.row(p.relative_to(base).parts) is None})
    for top in unlisted:
        print(f"check_layers: src/tzr/{top} has no row in the layer table of README.md",
              file=sys.stderr)

    refused = []
    edges = collections.Counter()
    for src, line, dst in scan(args.root):
        reason = layers.check(src, dst)
        if reason:
            refused.append((src, line, dst, reason))
            edges[(folder(src), folder(dst))] += 1
    for src, line, dst, reason in refused:
        print(f"src/tzr/{'/'.join(src)}:{line}: includes tzr/{'/'.join(dst)}: {reason}")
    if refused:
        print(f"\ncheck_layers: {len(refused)} includes break the layer table "
              f"(README.md, section Layout); by folder:")
        for (a, b), n in sorted(edges.items()):
            print(f"  {a} -> {b}: {n}")
        print("Move the code to the layer it belongs to, or, if the layering itself "
              "changed, change the table.")
        return 1
    if unlisted:
        return 2
    print(f"check_layers: every include under src/tzr follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
