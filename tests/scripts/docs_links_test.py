"""Every relative link and every path of the checkout named in README.md and docs/
leads somewhere.

A link names a file or folder of the checkout, relative to the document it stands in,
optionally with a "#heading" that must be one of that document's headings (as the
usual Markdown renderers make anchors: lower case, punctuation dropped, blanks turned
into hyphens). Links to web addresses are not followed.

A path is a word of a code span or a code block whose first part is a file or folder
at the top of the checkout (`src/document/parse.cpp`, `scripts/test.sh`,
`tests/faults/`), taken from the top of the checkout; it must name something there.
Globs (`fuzz/*_fuzzer.cpp`) must match something, and a placeholder in angle brackets
(`tests/<subsystem>/`) stands for any one name. Paths under build/ (what the builds
make) and words that are not paths of the checkout (`Mosskit.ini`, `~/.cache/...`)
are not checked.
"""
import glob
import os
import re
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))

LINK = re.compile(r"(?<!\!)\[[^\]]*\]\(([^()\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def documents():
    paths = [os.path.join(TOP, "README.md")]
    docs = os.path.join(TOP, "docs")
    if os.path.isdir(docs):
        for name in sorted(os.listdir(docs)):
            if name.endswith(".md"):
                paths.append(os.path.join(docs, name))
    return paths


def outside_code(text):
    """The lines of a Markdown text that are not inside fenced or indented code, with
    inline code spans removed."""
    lines, fenced = [], False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced or line.startswith("    ") or line.startswith("\t"):
            continue
        lines.append(re.sub(r"`[^`]*`", "", line))
    return lines


def anchors(path):
    """The anchors of a Markdown file's headings."""
    found = set()
    with open(path, encoding="utf-8") as f:
        for line in outside_code(f.read()):
            m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
            if not m:
                continue
            slug = re.sub(r"[^\w\- ]", "", m.group(1).lower()).replace(" ", "-")
            base, n = slug, 1
            while slug in found:
                slug = f"{base}-{n}"
                n += 1
            found.add(slug)
    return found


def links(path):
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(outside_code(f.read()), 1):
            for target in LINK.findall(line):
                yield number, target


def broken(path):
    """(target, reason) for each relative link of `path` that leads nowhere."""
    for _, target in links(path):
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # a web address or another scheme
        file_part, _, anchor = target.partition("#")
        dest = path if file_part == "" else os.path.normpath(
            os.path.join(os.path.dirname(path), file_part))
        if not os.path.exists(dest):
            yield target, "no such file or folder"
        elif anchor and dest.endswith(".md") and anchor not in anchors(dest):
            yield target, f"no heading #{anchor} in {os.path.relpath(dest, TOP)}"


SPAN = re.compile(r"`([^`]+)`")
# Made by the builds and the test command, never committed: named but not checked.
OUTPUTS = {"build"}


def code_words(path):
    """(line number, word) for each word of the code spans and code blocks of `path`."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    fenced, prose = False, []
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if fenced or line.startswith("    ") or line.startswith("\t"):
            for word in line.split():
                yield number, word
        else:
            prose.append((number, line))
    # A code span may run over a line break inside a paragraph.
    joined = "\n".join(line for _, line in prose)
    starts = [0]
    for _, line in prose:
        starts.append(starts[-1] + len(line) + 1)
    for m in SPAN.finditer(joined):
        index = next(i for i in range(len(prose)) if starts[i + 1] > m.start())
        for word in m.group(1).split():
            yield prose[index][0], word


def checkout_path(word, top):
    """The path of the checkout that `word` names (a glob pattern), or None when it
    names none: its first part must be a file or folder at the top of `top`."""
    word = word.strip("\"'(),;.")
    word = re.sub(r":\d+(:\d+)?$", "", word)  # file:line
    word = word.split("#")[0]
    if "/" not in word or word.startswith(("/", "./", "../", "~")) or "://" in word:
        return None
    first = word.split("/")[0]
    if first in OUTPUTS or first == ".git" or not os.path.exists(os.path.join(top, first)):
        return None
    return re.sub(r"<[^<>/]+>", "*", word)


def stale_paths(path, top=TOP):
    """(line, path, reason) for each path of the checkout that `path` names and that
    is not there."""
    for number, word in code_words(path):
        pattern = checkout_path(word, top)
        if pattern is None:
            continue
        full = os.path.join(top, pattern)
        if glob.has_magic(pattern):
            if not glob.glob(full):
                yield number, pattern, "matches nothing"
        elif not os.path.exists(full):
            yield number, pattern, "no such file or folder"
        elif pattern.endswith("/") and not os.path.isdir(full):
            yield number, pattern, "not a folder"


class RelativeLinks(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        problems = []
        for path in documents():
            for target, reason in broken(path):
                problems.append(f"{os.path.relpath(path, TOP)}: ({target}): {reason}")
        self.assertEqual(problems, [])

    def test_a_broken_link_is_found(self):
        # The check itself: a document with one good and two broken links.
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            os.mkdir(os.path.join(d, "docs"))
            with open(os.path.join(d, "docs", "a.md"), "w", encoding="utf-8") as f:
                f.write("# A title\n\n[good](a.md#a-title) [gone](b.md) [no heading](#other)\n"
                        "\n    [in code](c.md)\n")
            found = sorted(t for t, _ in broken(os.path.join(d, "docs", "a.md")))
        self.assertEqual(found, ["#other", "b.md"])


class PathsInCode(unittest.TestCase):
    def test_every_path_named_in_code_is_there(self):
        problems = []
        for path in documents():
            for number, named, reason in stale_paths(path):
                problems.append(f"{os.path.relpath(path, TOP)}:{number}: `{named}`: {reason}")
        self.assertEqual(problems, [])

    def test_stale_paths_are_found(self):
        # The check itself, on a small checkout: which words are paths, and which of
        # those are stale.
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            for name in ("src/document/parse.cpp", "src/host/a_win32.cpp", "fuzz/x_fuzzer.cpp",
                         "scripts/test.sh", "tests/faults/one_wtest.cpp"):
                os.makedirs(os.path.dirname(os.path.join(d, name)), exist_ok=True)
                open(os.path.join(d, name), "w").close()
            os.mkdir(os.path.join(d, "docs"))
            doc = os.path.join(d, "docs", "a.md")
            with open(doc, "w", encoding="utf-8") as f:
                f.write("# A\n\n"
                        "Good: `src/document/parse.cpp`, `src/host/`, `fuzz/*_fuzzer.cpp`,\n"
                        "`tests/<subsystem>/one_wtest.cpp`, `src/document/parse.cpp:12`, a span\n"
                        "over a line break `bash\nscripts/test.sh`.\n"
                        "Not paths: `Mosskit.ini`, `build/windows/bin/x.exe`, `~/.cache/x/y`,\n"
                        "`my/Tidewire.json`, `https://example.org/src/gone`.\n"
                        "Stale: `src/properties/parse.cpp`, `src/*_gone.cpp`,\n"
                        "`scripts/test.sh/`, `tests/<x>/two_wtest.cpp`.\n"
                        "\n    bash scripts/gone.sh\n")
            found = sorted((n, p) for n, p, _ in stale_paths(doc, top=d))
        self.assertEqual(found, [(9, "src/*_gone.cpp"), (9, "src/properties/parse.cpp"),
                                 (10, "scripts/test.sh/"), (10, "tests/*/two_wtest.cpp"),
                                 (12, "scripts/gone.sh")])


if __name__ == "__main__":
    unittest.main()
