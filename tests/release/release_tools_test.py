"""Tests of the release tools: reading the description document for the help pages,
the deterministic zip and the package checks. Run by scripts/release.sh:

    python3 -m unittest discover -s tests/release -p '*_test.py'
"""

import hashlib
import json
import os
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))

import help_pages  # noqa: E402
import package  # noqa: E402


class ReadingTheDocument(unittest.TestCase):
    def test_comments_are_removed_by_the_library_rules(self):
        cases = [
            # text, what the JSON reads as after comment removal
            ('{"a": 1} // note\n', {"a": 1}),
            ('{"a": "x // y"}\n', {"a": "x // y"}),
            ('{"a": "x /* y */"}\n', {"a": "x /* y */"}),
            ('{"a": "q\\" // still text"}\n', {"a": 'q" // still text'}),
            ('{"a": "ends in \\\\"} // comment\n', {"a": "ends in \\"}),
            ('{/* several\nlines */"a": 2}', {"a": 2}),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(json.loads(help_pages.strip_comments(text)), expected)
        # The search for the closing "*/" starts right after the opening "/".
        self.assertEqual(help_pages.strip_comments('1/*/2'), "12")
        self.assertEqual(help_pages.strip_comments('a/*x\ny*/b'), "a\nb")

    def test_broken_comments_are_reported(self):
        for text in ('{"a": 1} // no line end', '{"a": 1} /* never closed\n'):
            with self.subTest(text=text):
                with self.assertRaises(help_pages.DocumentError):
                    help_pages.strip_comments(text)

    def test_model_follows_the_library_reading_rules(self):
        root = json.loads(json.dumps({
            "Identifier": "TDWR",
            "Dependencies": "",
            "No About": {"Actions": [{"Title": "ignored"}]},
            "Deutsch": {
                "About": {"Name": "Tidewire", "Help": "Help/x.chm"},
                "ActionMenu": [["Sub", [1, "Second"], "Separator", [0, "First"]], [0, "Again"]],
                "Actions": [{"Title": "Do %0", "Parameters": [["Integer", "How often"]]},
                            {"Title": "Two"}, "not an object"],
                "Conditions": [{"Title": "A", "Triggered": True}, {"Title": "B", "Triggered": 1}],
                "Expressions": [{"Title": "E(", "Returns": "Float"}],
                "Properties": [{"Title": "P", "Type": "Checkbox", "DefaultState": True}],
            },
        }), object_pairs_hook=help_pages.first_member_wins)
        model = help_pages.build_model(root)
        self.assertEqual(model["language"], "Deutsch")
        actions, conditions, expressions = (k["entries"] for k in model["kinds"])
        self.assertEqual([(a["name"], a["in_menu"]) for a in actions],
                         [("First", True), ("Second", True), ("Action 2", False)])
        self.assertEqual(actions[0]["parameters"], [("Integer", "How often")])
        self.assertEqual(help_pages.event_text(actions[0]), "Do <How often>")
        # Only the JSON literal true makes a condition triggered.
        self.assertEqual([c["triggered"] for c in conditions], [True, False])
        self.assertEqual(expressions[0]["returns"], "Float")
        self.assertEqual(model["properties"][0]["default"], True)

    def test_the_first_member_of_a_name_wins(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "doc.json")
            with open(path, "w") as f:
                f.write('{"Identifier": "TDWR", "L": {"About": {"Name": "One", "Name": "Two"}}}')
            self.assertEqual(help_pages.build_model(help_pages.load_document(path))
                             ["about"]["Name"], "One")


class TheHelpAgainstTheLibrary(unittest.TestCase):
    MODEL_DOC = {
        "Identifier": "TDWR", "Dependencies": "",
        "L": {"About": {"Name": "Tidewire", "Help": "Help/a.chm"},
              "ActionMenu": [["Sub", [0, "Go"]]],
              "Actions": [{"Title": "Go %0", "Parameters": [["Text", "Where"]]}],
              "Conditions": [{"Title": "%o : On it", "Triggered": True}],
              "Expressions": [{"Title": "Val(", "Returns": "Text"}],
              "Properties": [{"Title": "P", "Info": "help", "Type": "Checkbox"}]},
    }
    VIEW = """== About ==
Name:      Tidewire
Help file: Help/a.chm
== Menus ==
Action menu:
  Sub >
    [25000] Go -> number 0
Condition menu:
  (empty)
Expression menu:
  (empty)
== Actions, conditions and expressions ==
Action 0: "Go %0"
  record: 00 00 00 00 01 00 2D 00 00 00
  Code 0, Flags 0x0000, 1 parameter(s), float flags 0x0000 (before it)
  parameter 0: type 45, "Where"
Condition 0: "%o : On it"
  Code 0, Flags 0x0000, 0 parameter(s), float flags 0x0000 (before it)
Expression 0: "Val("
  keyword: "Val("
  Code 0, Flags 0x0001, 0 parameter(s), float flags 0x0000 (before it)
== Property sheet ==
0x80000  Checkbox (type code 1010)
         title: P
         info: help
"""

    def check(self, view):
        with tempfile.TemporaryDirectory() as d:
            model = help_pages.build_model(self.MODEL_DOC)
            make_tree(d, {"model.json": json.dumps(model).encode(), "view.txt": view.encode()})
            return package.check_view(os.path.join(d, "model.json"), os.path.join(d, "view.txt"))

    def test_agreement_and_each_kind_of_disagreement(self):
        cases = [
            ("same", {}, []),
            ("action text", {'Action 0: "Go %0"': 'Action 0: "Run %0"'}, ["Action 0 text"]),
            ("parameter", {'"Where"': '"Whither"'}, ["Action 0 parameters"]),
            ("submenu text", {"] Go ->": "] Run ->"}, ["Action 0 menu text"]),
            ("condition flags", {"Code 0, Flags 0x0000, 0": "Code 0, Flags 0x0220, 0"},
             ["Condition 0 flags"]),
            ("expression result", {"Flags 0x0001": "Flags 0x0000"}, ["Expression 0 result"]),
            ("property", {"title: P": "title: Q"}, ["property 0 title"]),
            ("missing ACE", {'Expression 0: "Val("': "gone"}, ["number of expressions"]),
        ]
        for label, changes, expected in cases:
            view = self.VIEW
            for old, new in changes.items():
                view = view.replace(old, new)
            with self.subTest(label):
                problems = self.check(view)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertTrue(problem.startswith(start), problem)


def make_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


class TheZip(unittest.TestCase):
    FILES = {"b/two.txt": b"two", "a/one.bin": b"\x00\x01", "top.txt": b"top"}

    def test_same_files_give_the_same_zip_whatever_their_dates_and_modes(self):
        with tempfile.TemporaryDirectory() as d:
            first, second = os.path.join(d, "x"), os.path.join(d, "elsewhere", "y")
            make_tree(first, self.FILES)
            make_tree(second, dict(reversed(list(self.FILES.items()))))
            os.utime(os.path.join(second, "top.txt"), (1, 1))
            os.chmod(os.path.join(second, "a/one.bin"), 0o755)
            package.write_zip(first, os.path.join(d, "1.zip"), 1700000000)
            package.write_zip(second, os.path.join(d, "2.zip"), 1700000000)
            self.assertEqual(package.read_bytes(os.path.join(d, "1.zip")),
                             package.read_bytes(os.path.join(d, "2.zip")))
            with zipfile.ZipFile(os.path.join(d, "1.zip")) as z:
                self.assertEqual(z.namelist(), sorted(self.FILES))
                self.assertEqual({i.date_time for i in z.infolist()}, {(2023, 11, 14, 22, 13, 20)})

    def test_check_zip_finds_each_mismatch_with_the_hash_list(self):
        def sums(files):
            return "".join(f"{hashlib.sha256(data).hexdigest()}  {name}\n"
                           for name, data in files.items()).encode()
        good = {"a.txt": b"a", "b/c.txt": b"c"}
        cases = [
            ("matching", good, sums(good), []),
            ("extra file", {**good, "d.txt": b"d"}, sums(good), ["d.txt is in the zip"]),
            ("missing file", {"a.txt": b"a"}, sums(good), ["b/c.txt is listed"]),
            ("changed file", {**good, "a.txt": b"A"}, sums(good), ["a.txt does not have"]),
            ("broken list", good, sums(good) + b"nonsense\n", ["unreadable line"]),
        ]
        for label, files, listing, expected in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                make_tree(os.path.join(d, "t"), {**files, "SUMS": listing})
                package.write_zip(os.path.join(d, "t"), os.path.join(d, "p.zip"), 0)
                problems = package.check_zip(os.path.join(d, "p.zip"), "SUMS")
                self.assertEqual(len(problems), len(expected), problems)
                for problem, start in zip(problems, expected):
                    self.assertIn(start, problem)


class TheHelpFileCheck(unittest.TestCase):
    def make(self, d, toc_links, system_toc=b"toc.hhc\0", listed=("index.html", "a.html")):
        pages = os.path.join(d, "pages")
        extracted = os.path.join(d, "extracted")
        make_tree(pages, {"index.html": b"<p>i</p>", "a.html": b"<p>a</p>"})
        toc = "".join(f'<li><object type="text/sitemap"><param name="Name" value="{n}">'
                      f'<param name="Local" value="{n}"></object>' for n in toc_links)
        system = b"\3\0\0\0" + b"\0\0" + len(system_toc).to_bytes(2, "little") + system_toc
        system += b"\2\0\x0b\0index.html\0"
        make_tree(extracted, {"index.html": b"<p>i</p>", "a.html": b"<p>a</p>",
                              "toc.hhc": toc.encode(), "#SYSTEM": system})
        with open(os.path.join(d, "pages.txt"), "w") as f:
            f.write("index.html\na.html\n")
        with open(os.path.join(d, "listing.txt"), "w") as f:
            f.writelines(f"   1   0   10   normal file\t\t/{n}\n" for n in listed)
        return package.check_chm(pages, os.path.join(d, "pages.txt"), extracted,
                                 os.path.join(d, "listing.txt"))

    def test_cases(self):
        cases = [
            ("sound", {}, []),
            ("page left out of the contents", {"toc_links": ["index.html"]},
             ["page a.html is missing from the table of contents"]),
            ("contents link to nothing", {"toc_links": ["index.html", "a.html", "b.html"]},
             ["links b.html"]),
            ("no contents named", {"system_toc": b"\0"}, ["names no table of contents"]),
            ("page not in the file", {"listed": ["index.html"]},
             ["page a.html is not in the help file's listing"]),
        ]
        for label, args, expected in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                args.setdefault("toc_links", ["index.html", "a.html"])
                problems = self.make(d, **args)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, part in zip(problems, expected):
                    self.assertIn(part, problem)


if __name__ == "__main__":
    unittest.main()
