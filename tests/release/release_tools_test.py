"""Tests of the release tools: reading the editor's view for each edition's help pages,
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


def ace(number, text, parameters=(), flags=0, float_flags=0, keyword=None):
    entry = {"number": number, "text": text,
             "record": {"code": number, "flags": flags, "param_count": len(parameters),
                        "float_flags": float_flags},
             "parameters": [{"type": t, "title": title} for t, title in parameters]}
    if keyword is not None:
        entry["keyword"] = keyword
    return entry


# The editor's view as `tidewire-host show --json` gives it, cut to what the help reads.
VIEW = {
    "initialize": 0,
    "about": {"name": "Tidewire", "author": "A", "copyright": "C", "comment": "Push",
              "url": "https://x/", "help_file": "Help/a.chm", "dependencies": []},
    "menus": {
        "action": [{"submenu": "Sub", "entries": [
            {"command_id": 25001, "text": "Second", "number": 1, "greyed": False},
            {"separator": True},
            {"command_id": 25000, "text": "First", "number": 0, "greyed": False}]},
            {"command_id": 25000, "text": "Again", "number": 0, "greyed": False}],
        "condition": [], "expression": None},
    "actions": [ace(0, "Do %0 %1", [(22, "How often"), (22, "How far")], float_flags=2),
                ace(1, "Two"), ace(2, "Three", [(1234, "Odd")])],
    "conditions": [ace(0, "%o : A"), ace(1, "%o : B", flags=0x0220)],
    "expressions": [ace(0, "E(", [(3, "Name")], flags=2, keyword="E(")],
    "properties": [
        {"type": "Checkbox", "title": "P", "info": "help", "default_value": None, "checked": True,
         "create_parameter": None},
        {"type": "Combo Box", "title": "", "info": "", "default_value": 1, "checked": None,
         "create_parameter": {"items": ["x", "y"]}}],
    "run_infos": {"identifier": "TDWR"},
    "messages": [],
}


class ReadingTheEditorsView(unittest.TestCase):
    def test_model_is_what_the_editor_shows(self):
        model = help_pages.build_model(VIEW)
        actions, conditions, expressions = (k["entries"] for k in model["kinds"])
        # Menu texts by number, submenus included; the first item of a number wins; an
        # ACE in no menu is named by its text.
        self.assertEqual([(a["name"], a["in_menu"]) for a in actions],
                         [("First", True), ("Second", True), ("Three", False)])
        # Parameter codes as words; the float flags' bit makes a number a fraction.
        self.assertEqual(actions[0]["parameters"], [("whole number", "How often"), ("number", "How far")])
        self.assertEqual(actions[2]["parameters"], [("type code 1234", "Odd")])
        self.assertEqual(help_pages.event_text(actions[0]), "Do <How often> <How far>")
        # Condition flags 0 are a triggered condition's.
        self.assertEqual([c["triggered"] for c in conditions], [True, False])
        self.assertEqual((expressions[0]["title"], expressions[0]["returns"]), ("E(", "Float"))
        self.assertEqual(expressions[0]["parameters"], [("text", "Name")])
        self.assertEqual([(p["title"], p["default"]) for p in model["properties"]],
                         [("P", True), ("Property 1", "y")])

    def test_a_view_with_messages_or_a_failed_initialisation_is_refused(self):
        for label, change in [("messages", {"messages": [{"caption": "c", "text": "t"}]}),
                              ("initialisation", {"initialize": -1}),
                              ("not a view", {"about": None})]:
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "view.json")
                with open(path, "w", encoding="utf-8") as f:
                    json.dump({**VIEW, **change}, f)
                with self.assertRaises(help_pages.DocumentError):
                    help_pages.load_view(path)


class TheEditions(unittest.TestCase):
    def generate(self, d, view, edition):
        with open(os.path.join(d, "view.json"), "w", encoding="utf-8") as f:
            json.dump(view, f, ensure_ascii=False)
        with open(os.path.join(d, "guide.txt"), "w", encoding="utf-8") as f:
            f.write("## Guide\n\nText.\n")
        return help_pages.main(["help_pages.py", os.path.join(d, "view.json"),
                                os.path.join(d, "guide.txt"), os.path.join(d, "out"), "1.0",
                                "--edition", edition])

    def test_each_edition_in_its_viewers_language_and_code_page(self):
        japanese = {**VIEW, "about": {**VIEW["about"], "help_file": "Help/a.JP.chm"},
                    "actions": [ace(0, "タグを送信（キー %0）", [(45, "キー")])]}
        french = {**VIEW, "actions": [ace(0, "Définir l’abonnement à %0", [(22, "Mode\u00a0: 0")])]}
        cases = [("EN", VIEW, "cp1252", "0x409", "Actions", b"Action"),
                 ("FR", french, "cp1252", "0x40c", "Actions", "Définir l’abonnement".encode("cp1252")),
                 ("JP", japanese, "cp932", "0x411", "アクション", "タグを送信".encode("cp932"))]
        for edition, view, codec, lcid, plural, in_page in cases:
            with self.subTest(edition), tempfile.TemporaryDirectory() as d:
                self.assertEqual(self.generate(d, view, edition), 0)
                out = os.path.join(d, "out")
                hhp = package.read_bytes(os.path.join(out, "help", "Tidewire.hhp")).decode(codec)
                self.assertIn(f"Language={lcid} ", hhp)
                toc = package.read_bytes(os.path.join(out, "help", "toc.hhc")).decode(codec)
                self.assertIn(f'value="{plural}"', toc)
                page = package.read_bytes(os.path.join(out, "help", "action-00.html"))
                self.assertIn(in_page, page)
                readme = package.read_bytes(os.path.join(out, "README.txt"))
                self.assertEqual(readme.startswith(b"\xef\xbb\xbf"), edition != "EN")
                readme.decode("utf-8")

    def test_a_name_the_viewers_code_page_cannot_hold_is_refused(self):
        view = {**VIEW, "actions": [ace(0, "Envoyer", [(45, "x")])],
                "menus": {**VIEW["menus"], "action": [
                    {"command_id": 25000, "text": "送信", "number": 0, "greyed": False}]}}
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(self.generate(d, view, "FR"), 1)


class TheHelpAgainstTheLibrary(unittest.TestCase):
    MODEL_VIEW = {**VIEW, "about": {**VIEW["about"], "help_file": "Help/a.chm"},
                  "menus": {"action": [{"submenu": "Sub", "entries": [
                      {"command_id": 25000, "text": "Go", "number": 0, "greyed": False}]}],
                      "condition": [], "expression": []},
                  "actions": [ace(0, "Go %0", [(45, "Where")])],
                  "conditions": [ace(0, "%o : On it")],
                  "expressions": [ace(0, "Val(", flags=1, keyword="Val(")],
                  "properties": [{"type": "Checkbox", "title": "P", "info": "help",
                                  "checked": False, "create_parameter": None}]}
    VIEW = """== About ==
Name:      Tidewire
Comment:   Push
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

    def check(self, view, edition="EN"):
        with tempfile.TemporaryDirectory() as d:
            model = help_pages.build_model(self.MODEL_VIEW, edition)
            make_tree(d, {"model.json": json.dumps(model).encode(), "view.txt": view.encode()})
            return package.check_view(os.path.join(d, "model.json"), os.path.join(d, "view.txt"))

    def test_agreement_and_each_kind_of_disagreement(self):
        cases = [
            ("same", {}, []),
            ("about text", {"Comment:   Push": "Comment:   Pull"}, ["comment"]),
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

    def test_an_editions_help_is_compared_kind_by_kind_whatever_its_words(self):
        # The Japanese help names the kinds in Japanese; the stand-in in English.
        for edition in ("FR", "JP"):
            with self.subTest(edition):
                self.assertEqual(self.check(self.VIEW, edition), [])
        self.assertEqual(len(self.check(self.VIEW.replace('"Where"', '"X"'), "JP")), 1)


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
    def make(self, d, toc_links, system_toc=b"toc.hhc\0", listed=("index.html", "a.html"),
             lcid=None):
        pages = os.path.join(d, "pages")
        extracted = os.path.join(d, "extracted")
        make_tree(pages, {"index.html": b"<p>i</p>", "a.html": b"<p>a</p>"})
        toc = "".join(f'<li><object type="text/sitemap"><param name="Name" value="{n}">'
                      f'<param name="Local" value="{n}"></object>' for n in toc_links)
        system = b"\3\0\0\0" + b"\0\0" + len(system_toc).to_bytes(2, "little") + system_toc
        system += b"\2\0\x0b\0index.html\0"
        system += b"\4\0\x24\0" + (0x411).to_bytes(4, "little") + bytes(32)
        make_tree(extracted, {"index.html": b"<p>i</p>", "a.html": b"<p>a</p>",
                              "toc.hhc": toc.encode(), "#SYSTEM": system})
        with open(os.path.join(d, "pages.txt"), "w") as f:
            f.write("index.html\na.html\n")
        with open(os.path.join(d, "listing.txt"), "w") as f:
            f.writelines(f"   1   0   10   normal file\t\t/{n}\n" for n in listed)
        return package.check_chm(pages, os.path.join(d, "pages.txt"), extracted,
                                 os.path.join(d, "listing.txt"), lcid)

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
            ("the edition's language", {"lcid": "0x411"}, []),
            ("another language", {"lcid": "0x40c"}, ["language 0x411, not 0x40c"]),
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
