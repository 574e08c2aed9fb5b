"""Every relative link in README.md and docs/ leads somewhere.

A link names a file or folder of the checkout, relative to the document it stands in,
optionally with a "#heading" that must be one of that document's headings (as the
usual Markdown renderers make anchors: lower case, punctuation dropped, blanks turned
into hyphens). Links to web addresses are not followed.
"""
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


if __name__ == "__main__":
    unittest.main()
