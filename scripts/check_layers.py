#!/usr/bin/env python3
"""Holds the includes of src/ to the Layout table of README.md.

Usage: check_layers.py [ROOT]   (ROOT: the checkout, by default the one holding this script)

The table (folder | what it holds | may use) is all this check knows of the folders
of src/: their order from the bottom up and which folders each may use. It reads
every `#include "..."` and `#include <...>` of every C and C++ file under src/ and
prints one line per fault, naming the file, its line and the include:

- an include that runs up the floors (to a folder later in the table) or crosses
  sideways to a folder that its folder's row does not name;
- files that include one another in a circle;
- a folder of src/ that the table does not name, a file of src/ in no folder, and a
  row naming a folder that is not there;
- a row that lets a folder use itself or one that is not below it (the table would
  let the includes run up the floors).

An include is found as the compiler finds it: `#include "..."` beside the including
file, then under src/ (the include path); `#include <...>` under src/ only. One found
in neither place is taken by its path (a quoted one beside the file when it begins
with "./" or "../"; either kind under src/ when its first part names a folder of
src/); any other is outside src/ (json-parser's header, the system's and the
compiler's headers) and is not checked.

Exit status 0 when the includes follow the table, 1 otherwise.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
TABLE_HEADER = ["folder", "what it holds", "may use"]
EVERY_FOLDER_ABOVE = "every folder above"
NOTHING = "nothing"


class TableError(Exception):
    pass


def cells(line):
    line = line.strip()
    if not (line.startswith("|") and line.endswith("|")):
        return None
    return [c.strip() for c in line[1:-1].split("|")]


def folder_name(cell):
    """`src/host/` or `host` -> host."""
    name = cell.strip().strip("`").strip()
    if name.startswith("src/"):
        name = name[len("src/"):]
    return name.strip("/")


def read_table(readme_text):
    """The Layout table: a list of (folder, may-use names) from the bottom up, and the
    faults of the table itself."""
    lines = readme_text.splitlines()
    try:
        start = next(i for i, l in enumerate(lines) if l.strip() == "## Layout")
    except StopIteration:
        raise TableError("README.md has no \"## Layout\" section")
    rows, faults = [], []
    i = start + 1
    while i < len(lines) and not lines[i].startswith("## "):
        if [c.lower() for c in (cells(lines[i]) or [])] == TABLE_HEADER:
            i += 2  # the header and its |---| line
            while i < len(lines) and cells(lines[i]) is not None:
                row = cells(lines[i])
                if len(row) != 3:
                    faults.append(f"README.md:{i + 1}: a row of the Layout table without 3 cells")
                else:
                    rows.append((i + 1, folder_name(row[0]), row[2]))
                i += 1
            break
        i += 1
    if not rows:
        raise TableError("README.md: the Layout section has no table "
                         "\"| folder | what it holds | may use |\" with rows")

    table, seen = [], []
    for line, name, uses in rows:
        if not re.fullmatch(r"[A-Za-z0-9_]+", name):
            faults.append(f"README.md:{line}: \"{name}\" is not a folder of src/ (write `src/NAME/`)")
            continue
        if name in seen:
            faults.append(f"README.md:{line}: src/{name}/ has two rows")
            continue
        if uses.strip().lower() == EVERY_FOLDER_ABOVE:
            allowed = list(seen)
        elif uses.strip().lower() == NOTHING:
            allowed = []
        else:
            allowed = []
            for part in uses.split(","):
                used = folder_name(part)
                if used == name:
                    faults.append(f"README.md:{line}: src/{name}/ names itself under \"may use\"")
                elif used not in seen:
                    faults.append(
                        f"README.md:{line}: src/{name}/ may use \"{part.strip()}\", which is not "
                        "a folder below it in the table")
                else:
                    allowed.append(used)
        seen.append(name)
        table.append((name, allowed))
    return table, faults


def source_files(src):
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, f)


def resolve(src, including, name, angle=False):
    """The file under src/ that `#include "name"` (or `#include <name>` when `angle`)
    in `including` names, as a path relative to src/ (found or not), or None for a
    file outside src/."""
    for base in ((src,) if angle else (os.path.dirname(including), src)):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            rel = os.path.relpath(path, src)
            return None if rel.startswith("..") else rel.replace(os.sep, "/")
    # Not there (yet): named by its path beside the file ("../x/y.h") or under src/.
    name = name.replace("\\", "/")
    if name.startswith(("./", "../")) and not angle:
        rel = os.path.relpath(os.path.normpath(os.path.join(os.path.dirname(including), name)), src)
    elif "/" in name and os.path.isdir(os.path.join(src, name.split("/")[0])):
        rel = os.path.normpath(name)
    else:
        return None
    return None if rel.startswith("..") else rel.replace(os.sep, "/")


def folder_of(rel):
    parts = rel.split("/")
    return parts[0] if len(parts) > 1 else None


def check(root):
    """Every fault of src/ against README.md's Layout table, one line each."""
    src = os.path.join(root, "src")
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    try:
        table, faults = read_table(readme)
    except TableError as e:
        return [str(e)]
    floor = {name: k for k, (name, _) in enumerate(table)}
    may_use = dict(table)

    on_disk = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for d in on_disk:
        if d not in floor:
            faults.append(f"src/{d}/: a folder that the Layout table of README.md does not name")
    for name in floor:
        if name not in on_disk:
            faults.append(f"README.md: the Layout table names src/{name}/, which is not there")

    graph = {}
    for path in source_files(src):
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        here = folder_of(rel)
        if here is None:
            faults.append(f"src/{rel}: a file in no folder of the Layout table")
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        graph[rel] = []
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted = m.group(1) is not None
            written = f'"{m.group(1)}"' if quoted else f"<{m.group(2)}>"
            target = resolve(src, path, m.group(1) if quoted else m.group(2), angle=not quoted)
            if target is None:
                continue
            graph[rel].append(target)
            there = folder_of(target)
            if here is None or there == here or there not in floor or here not in floor:
                continue  # reported above as a folder or file the table does not name
            if there in may_use[here]:
                continue
            where = f"src/{rel}:{number}: #include {written}"
            uses = ", ".join(may_use[here]) or "nothing"
            if floor[there] > floor[here]:
                faults.append(f"{where}: runs up the floors (src/{here}/ is below src/{there}/; "
                              f"it may use: {uses})")
            else:
                faults.append(f"{where}: crosses sideways to src/{there}/, which src/{here}/ "
                              f"may not use (it may use: {uses})")

    faults.extend(circles(graph))
    return faults


def circles(graph):
    """One line for each circle of includes among the files of src/."""
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in graph.get(node, []):
            if nxt not in graph:
                continue
            if state.get(nxt) == "open":
                ring = stack[stack.index(nxt):] + [nxt]
                found.append("include circle: " + " -> ".join("src/" + r for r in ring))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"layering: {len(faults)} fault(s) against the Layout table of README.md")
        return 1
    print("layering: the includes of src/ follow the Layout table of README.md")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
