"""Tests of scripts/json-parser.sh: setup builds json-parser only from verified
tarballs and with every one of the package's fixes applied."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DOWNLOADS = os.path.join(ROOT, "build", "third_party", "download")
ORIG = "libjsonparser_1.1.0.orig.tar.gz"
DEBIAN = "libjsonparser_1.1.0-2.debian.tar.xz"


def sourced(call):
    """Runs CALL with json-parser.sh sourced; gives (status, standard error)."""
    r = subprocess.run(["bash", "-c", f"set -uo pipefail; source '{ROOT}/scripts/json-parser.sh'; {call}"],
                       capture_output=True, text=True)
    return r.returncode, r.stderr


def patch_text(old, new, context_before, context_after):
    return ("--- a/a.txt\n+++ b/a.txt\n@@ -1,3 +1,3 @@\n"
            f" {context_before}\n-{old}\n+{new}\n {context_after}\n")


class Fixes(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="json-parser-test.")
        self.src = os.path.join(self.dir, "src")
        self.patches = os.path.join(self.dir, "patches")
        os.makedirs(self.src)
        os.makedirs(self.patches)
        with open(os.path.join(self.src, "a.txt"), "w") as f:
            f.write("one\ntwo\nthree\nfour\nfive\nsix\nseven\n")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def add(self, name, text):
        with open(os.path.join(self.patches, name), "w") as f:
            f.write(text)

    def text(self):
        with open(os.path.join(self.src, "a.txt")) as f:
            return f.read()

    def test_fixes_apply_in_name_order(self):
        self.add("0002-then.patch", patch_text("TWO", "2", "one", "three"))
        self.add("0001-first.diff", patch_text("two", "TWO", "one", "three"))
        status, err = sourced(f"json_parser_apply_fixes '{self.src}' '{self.patches}'")
        self.assertEqual(status, 0, err)
        self.assertEqual(self.text(), "one\n2\nthree\nfour\nfive\nsix\nseven\n")

    def test_a_fix_that_does_not_apply_stops_with_its_name(self):
        self.add("0001-good.patch", patch_text("two", "TWO", "one", "three"))
        # Its first hunk would apply, its second does not: nothing of it may be applied.
        self.add("0002-bad.patch", patch_text("three", "THREE", "TWO", "four")
                 + "@@ -5,3 +5,3 @@\n five\n-no such line\n+x\n seven\n")
        self.add("0003-later.patch", patch_text("four", "FOUR", "three", "five").replace("-1,3 +1,3", "-3,3 +3,3"))
        status, err = sourced(f"json_parser_apply_fixes '{self.src}' '{self.patches}'")
        self.assertNotEqual(status, 0)
        self.assertIn("0002-bad.patch", err)
        self.assertEqual(self.text(), "one\nTWO\nthree\nfour\nfive\nsix\nseven\n")


@unittest.skipUnless(os.path.isfile(os.path.join(DOWNLOADS, ORIG)) and os.path.isfile(os.path.join(DOWNLOADS, DEBIAN)),
                     "json-parser's source package has not been downloaded (scripts/setup.sh does it)")
class Tarballs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="json-parser-test.")
        self.downloads = os.path.join(self.dir, "download")
        shutil.copytree(DOWNLOADS, self.downloads)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_the_package_as_downloaded_unpacks_with_its_fixes(self):
        out = os.path.join(self.dir, "json-parser")
        status, err = sourced(f"json_parser_unpack '{self.downloads}' '{out}'")
        self.assertEqual(status, 0, err)
        self.assertFalse(os.path.exists(out + ".tmp"))
        with open(os.path.join(out, "json.c"), encoding="latin-1") as f:
            json_c = f.read()
        # The fix for a truncated \u escape, which the package's series leaves out, is in.
        self.assertIn("if (end - state.ptr <= 4 ||", json_c)
        self.assertTrue(os.path.isfile(os.path.join(out, "json.h")))

    def test_a_missing_or_altered_tarball_stops_with_its_name(self):
        for name, change in [(ORIG, "alter"), (DEBIAN, "alter"), (DEBIAN, "remove")]:
            with self.subTest(tarball=name, change=change):
                shutil.rmtree(self.downloads)
                shutil.copytree(DOWNLOADS, self.downloads)
                path = os.path.join(self.downloads, name)
                if change == "remove":
                    os.remove(path)
                else:
                    with open(path, "r+b") as f:
                        f.seek(100)
                        byte = f.read(1)
                        f.seek(100)
                        f.write(bytes([byte[0] ^ 1]))
                out = os.path.join(self.dir, "json-parser")
                status, err = sourced(f"json_parser_unpack '{self.downloads}' '{out}'")
                self.assertNotEqual(status, 0)
                self.assertIn(name, err)
                self.assertFalse(os.path.exists(out), "sources were made from an unverified tarball")


if __name__ == "__main__":
    unittest.main()
