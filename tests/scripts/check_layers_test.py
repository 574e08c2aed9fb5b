"""Tests of the layering check (scripts/check_layers.py) on small trees with a README
whose Layout table the check reads. (The test command runs the check itself on the
checkout's own tree.)"""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))

import check_layers  # noqa: E402

# Three floors: `low` at the bottom, `side` beside `mid`, `top` over everything.
TABLE = """\
| folder | what it holds | may use |
|---|---|---|
| `src/low/` | the bottom | nothing |
| `src/mid/` | the middle | `low` |
| `src/side/` | beside the middle | `low` |
| `src/top/` | everything's user | every folder above |
"""


class Tree:
    def __init__(self, table=TABLE, files=None):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.write("README.md", "# X\n\n## Layout\n\nThe folders.\n\n" + table + "\n## Notes\n")
        base = {
            "src/low/a.h": "#pragma once\n#include \"json.h\"\n",
            "src/low/a.cpp": "#include \"low/a.h\"\n#include \"b.h\"\n",
            "src/low/b.h": "#pragma once\n",
            "src/mid/m.cpp": "#include \"low/a.h\"\n#include <vector>\n",
            "src/side/s.cpp": "#include \"../low/b.h\"\n",
            "src/top/t.cpp": "#include \"mid/m.h\"\n#include \"side/s.h\"\n#include \"low/a.h\"\n",
            "src/top/x.def": "#include \"mid/not_read.h\"\n",
        }
        base.update(files or {})
        for path, text in base.items():
            if text is not None:
                self.write(path, text)

    def write(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)

    def faults(self):
        return check_layers.check(self.root)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.dir.cleanup()


class Layering(unittest.TestCase):
    def test_a_tree_that_follows_its_table(self):
        with Tree() as t:
            self.assertEqual(t.faults(), [])

    def test_includes_the_table_does_not_allow(self):
        cases = [
            ("up the floors", "src/low/up.cpp", "// x\n#include \"mid/m.h\"\n",
             "src/low/up.cpp:2: #include \"mid/m.h\": runs up the floors "
             "(src/low/ is below src/mid/; it may use: nothing)"),
            ("sideways", "src/side/s.cpp", "#include \"mid/m.h\"\n",
             "src/side/s.cpp:1: #include \"mid/m.h\": crosses sideways to src/mid/, "
             "which src/side/ may not use (it may use: low)"),
            ("relative path", "src/mid/r.h", "  #  include \"../top/t.h\"\n",
             "src/mid/r.h:1: #include \"../top/t.h\": runs up the floors "
             "(src/mid/ is below src/top/; it may use: low)"),
            ("a file not there yet", "src/low/n.cpp", "#include \"top/later.h\"\n",
             "src/low/n.cpp:1: #include \"top/later.h\": runs up the floors "
             "(src/low/ is below src/top/; it may use: nothing)"),
            # The include path holds src/, so angle brackets reach its folders as well.
            ("angle brackets up the floors", "src/low/ang.cpp", "#include <top/t.cpp>\n",
             "src/low/ang.cpp:1: #include <top/t.cpp>: runs up the floors "
             "(src/low/ is below src/top/; it may use: nothing)"),
            ("angle brackets sideways, not there yet", "src/side/ang.h", " # include <mid/later.h>\n",
             "src/side/ang.h:1: #include <mid/later.h>: crosses sideways to src/mid/, "
             "which src/side/ may not use (it may use: low)"),
        ]
        for name, path, text, fault in cases:
            with self.subTest(name), Tree(files={path: text}) as t:
                self.assertEqual(t.faults(), [fault])

    def test_folders_and_files_the_table_does_not_name(self):
        with Tree(files={"src/rules/r.cpp": "#include \"low/a.h\"\n",
                         "src/loose.cpp": "#include \"low/a.h\"\n",
                         "src/empty/.keep": ""}) as t:
            self.assertEqual(t.faults(), [
                "src/empty/: a folder that the Layout table of README.md does not name",
                "src/rules/: a folder that the Layout table of README.md does not name",
                "src/loose.cpp: a file in no folder of the Layout table",
            ])
        with Tree(table=TABLE.replace("| `src/top/`", "| `src/gone/` | x | nothing |\n| `src/top/`")) as t:
            self.assertEqual(t.faults(), ["README.md: the Layout table names src/gone/, which is not there"])

    def test_the_table_decides(self):
        # Letting `side` use `mid` in the README is all it takes for the include to pass.
        include = {"src/side/s.cpp": "#include \"mid/m.h\"\n"}
        with Tree(table=TABLE.replace("beside the middle | `low`", "beside the middle | `low`, `mid`"),
                  files=include) as t:
            self.assertEqual(t.faults(), [])
        # Moving `mid` above `top` makes top's include of it run up the floors.
        moved = TABLE.replace("| `src/mid/` | the middle | `low` |\n", "") + "| `src/mid/` | the middle | `low` |\n"
        with Tree(table=moved) as t:
            self.assertEqual(t.faults(), [
                "src/top/t.cpp:1: #include \"mid/m.h\": runs up the floors "
                "(src/top/ is below src/mid/; it may use: low, side)"])

    def test_a_table_that_lets_a_folder_use_one_above_it(self):
        table = TABLE.replace("| the bottom | nothing |", "| the bottom | `top` |")
        with Tree(table=table) as t:
            self.assertEqual(t.faults(), [
                "README.md:9: src/low/ may use \"`top`\", which is not a folder below it in the table"])
        with Tree(table="| folder | holds |\n|---|---|\n| `src/low/` | x |\n") as t:
            self.assertEqual(t.faults(), [
                "README.md: the Layout section has no table \"| folder | what it holds | may use |\" with rows"])

    def test_angle_brackets_are_found_on_the_include_path_only(self):
        # <b.h> is not looked for beside the file, so it names no file of src/ (nor does
        # a system header); <low/a.h> from above is allowed like its quoted form.
        with Tree(files={"src/mid/q.cpp": "#include <b.h>\n#include <windows.h>\n#include <vector>\n",
                         "src/top/q.cpp": "#include <low/a.h>\n#include <mid/m.cpp>\n"}) as t:
            self.assertEqual(t.faults(), [])

    def test_a_circle_of_includes(self):
        with Tree(files={"src/low/a.h": "#pragma once\n#include \"low/c.h\"\n",
                         "src/low/c.h": "#include \"a.h\"\n"}) as t:
            self.assertEqual(t.faults(), ["include circle: src/low/a.h -> src/low/c.h -> src/low/a.h"])
        with Tree(files={"src/low/a.h": "#pragma once\n#include <low/c.h>\n",
                         "src/low/c.h": "#include \"a.h\"\n"}) as t:
            self.assertEqual(t.faults(), ["include circle: src/low/a.h -> src/low/c.h -> src/low/a.h"])

    def test_the_command_says_what_it_found(self):
        with Tree(files={"src/low/up.cpp": "#include \"top/t.h\"\n"}) as t:
            out = os.path.join(t.root, "out.txt")
            with open(out, "w") as f:
                saved, sys.stdout = sys.stdout, f
                try:
                    status = check_layers.main(["check_layers.py", t.root])
                finally:
                    sys.stdout = saved
            with open(out) as f:
                lines = f.read().splitlines()
        self.assertEqual(status, 1)
        self.assertEqual(lines[-1], "layering: 1 fault(s) against the Layout table of README.md")


if __name__ == "__main__":
    unittest.main()
