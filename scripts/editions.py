#!/usr/bin/env python3
"""The editions of the release package, from their one table,
resources/release/editions.txt (its comment block says what each column holds).

    editions.py [--manifest TABLE] list [FIELD...]
        prints one line per edition, in the table's order: its code, then each FIELD
        named (document, guide, entries, readme, codec, charset, bom, language_name),
        separated by tabs; "-" stands for the document of the edition that has none of
        its own, bom is "yes" or "no"

The release (scripts/release.sh), scripts/run.sh, the help generator
(scripts/help_pages.py) and the edit-data freezer read the editions from here; a table
that cannot be read stops them with the line and what is wrong with it.
"""

import codecs
import os
import re
import sys

MANIFEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "release",
                        "editions.txt")
FIELDS = ("code", "document", "guide", "entries", "readme", "codec", "charset", "bom", "language_name")
# The file names an edition gives, which two editions may not share.
NAMES = ("document", "guide", "entries", "readme")


class ManifestError(Exception):
    pass


def load(path=MANIFEST):
    """Code -> the edition's fields, in the table's order. The document is None for the
    edition without one of its own; bom is True or False."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as e:
        raise ManifestError(f"{path}: cannot be read ({e})")
    editions, taken = {}, {}
    for n, line in enumerate(lines, 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        where = f"{path}:{n}"
        values = line.split(None, len(FIELDS) - 1)
        if len(values) != len(FIELDS):
            raise ManifestError(f"{where}: {len(values)} columns, not {len(FIELDS)} "
                                f"({' '.join(FIELDS)})")
        edition = dict(zip(FIELDS, values))
        code = edition["code"]
        if not re.fullmatch(r"[A-Z]{2}", code):
            raise ManifestError(f"{where}: the code {code!r} is not two capital letters")
        if code in editions:
            raise ManifestError(f"{where}: the edition {code} is given twice")
        for field in NAMES:
            name = edition[field]
            if field == "document" and name == "-":
                continue
            if not re.fullmatch(r"[A-Za-z0-9][A-Za-z0-9._-]*", name):
                raise ManifestError(f"{where}: the {field} {name!r} is not a plain file name")
            if (field, name) in taken:
                raise ManifestError(f"{where}: the {field} {name} is the edition {taken[field, name]}'s too")
            taken[field, name] = code
        if edition["document"] != "-" and not edition["document"].endswith(".json"):
            raise ManifestError(f"{where}: the document {edition['document']!r} is not a .json file")
        try:
            codecs.lookup(edition["codec"])
        except LookupError:
            raise ManifestError(f"{where}: no code page is named {edition['codec']!r}")
        if edition["bom"] not in ("yes", "no"):
            raise ManifestError(f"{where}: bom is {edition['bom']!r}, not yes or no")
        edition["document"] = None if edition["document"] == "-" else edition["document"]
        edition["bom"] = edition["bom"] == "yes"
        editions[code] = edition
    if not editions:
        raise ManifestError(f"{path}: no edition")
    return editions


def shell_value(edition, field):
    value = edition[field]
    if field == "bom":
        return "yes" if value else "no"
    return "-" if value is None else value


USAGE = "usage: editions.py [--manifest TABLE] list [FIELD...]\n"


def main(argv):
    args = list(argv[1:])
    path = MANIFEST
    if args[:1] == ["--manifest"]:
        if len(args) < 2:
            sys.stderr.write(USAGE)
            return 2
        path, args = args[1], args[2:]
    if args[:1] != ["list"] or any(f not in FIELDS for f in args[1:]):
        sys.stderr.write(USAGE)
        return 2
    try:
        editions = load(path)
    except ManifestError as e:
        sys.stderr.write(f"editions: {e}\n")
        return 1
    for code, edition in editions.items():
        print("\t".join([code] + [shell_value(edition, f) for f in args[1:]]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
