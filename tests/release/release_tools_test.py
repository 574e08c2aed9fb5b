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
        return generate_help(d, view, edition)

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

    def test_the_language_identifier_is_the_librarys(self):
        # The identifier the help file tells its viewer is the one `tidewire-host
        # languages` gives for the edition, however the table changes; an edition the
        # table does not hold is refused rather than guessed.
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "languages.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"EN": 2057, "FR": 3084}, f)
            self.assertEqual(package.main(["package.py", "language-id", path, "FR"]), 0)
            self.assertEqual(help_pages.language_id(path, "EN"), "0x809")
            with self.assertRaises(help_pages.DocumentError):
                help_pages.language_id(path, "JP")
            self.assertEqual(package.main(["package.py", "language-id", path, "JP"]), 1)
            self.assertEqual(generate_help(d, VIEW, "EN"), 0)
            with open(os.path.join(d, "languages.json"), "w", encoding="utf-8") as f:
                json.dump({"EN": 1033}, f)
            self.assertEqual(help_pages.main(["help_pages.py", os.path.join(d, "view.json"),
                                              os.path.join(d, "guide.txt"), os.path.join(d, "o2"),
                                              "--edition", "FR", "--languages",
                                              os.path.join(d, "languages.json")]), 1)
            self.assertEqual(help_pages.main(["help_pages.py", os.path.join(d, "view.json"),
                                              os.path.join(d, "guide.txt"), os.path.join(d, "o3")]), 2)

    def test_a_name_the_viewers_code_page_cannot_hold_is_refused(self):
        view = {**VIEW, "actions": [ace(0, "Envoyer", [(45, "x")])],
                "menus": {**VIEW["menus"], "action": [
                    {"command_id": 25000, "text": "送信", "number": 0, "greyed": False}]}}
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(self.generate(d, view, "FR"), 1)


# What `tidewire-host languages` prints: each edition's Windows language identifier.
LANGUAGES = {"EN": 1033, "FR": 1036, "JP": 1041}


def generate_help(d, view, edition, out="out"):
    """Runs the help generator on VIEW for EDITION in folder D; its exit status."""
    for name, data in (("view.json", view), ("languages.json", LANGUAGES)):
        with open(os.path.join(d, name), "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
    with open(os.path.join(d, "guide.txt"), "w", encoding="utf-8") as f:
        f.write("## Guide\n\nText.\n")
    return help_pages.main(["help_pages.py", os.path.join(d, "view.json"),
                            os.path.join(d, "guide.txt"), os.path.join(d, out), "1.0",
                            "--edition", edition, "--languages", os.path.join(d, "languages.json")])


class TheHelpAgainstTheLibrary(unittest.TestCase):
    """The help pages as generated (and shipped) against the library's own view of the
    edition: a fault planted in either side is named."""
    MODEL_VIEW = {**VIEW, "about": {**VIEW["about"], "help_file": "Help\\a.chm"},
                  "menus": {"action": [{"submenu": "Sub", "entries": [
                      {"command_id": 25000, "text": "Go", "number": 0, "greyed": False}]}],
                      "condition": [], "expression": []},
                  "actions": [ace(0, "Go %0", [(45, "Where")])],
                  "conditions": [ace(0, "%o : On it")],
                  "expressions": [ace(0, "Val(", flags=1, keyword="Val(")],
                  "properties": [{"type": "Checkbox", "title": "P", "info": "help",
                                  "checked": False, "create_parameter": None}]}

    def check(self, edition="EN", view_change=None, page_change=None, help_path="Help/a.chm"):
        """Generates the pages of MODEL_VIEW, lets VIEW_CHANGE alter the library's view
        and PAGE_CHANGE (page name, old text, new text, or a page name alone to remove
        it) a page, and returns check_view's problems."""
        with tempfile.TemporaryDirectory() as d:
            self.assertEqual(generate_help(d, self.MODEL_VIEW, edition), 0)
            pages = os.path.join(d, "out", "help")
            view = json.loads(json.dumps(self.MODEL_VIEW))
            if view_change:
                view_change(view)
            with open(os.path.join(d, "library-view.json"), "w", encoding="utf-8") as f:
                json.dump(view, f, ensure_ascii=False)
            if page_change:
                path = os.path.join(pages, page_change[0])
                if len(page_change) == 1:
                    os.remove(path)
                else:
                    data = package.read_bytes(path)
                    self.assertIn(page_change[1], data)
                    with open(path, "wb") as f:
                        f.write(data.replace(page_change[1], page_change[2]))
            return package.check_view(pages, os.path.join(d, "library-view.json"), edition, help_path)

    def assert_problems(self, problems, expected):
        self.assertEqual(len(problems), len(expected), problems)
        for problem, start in zip(problems, expected):
            self.assertTrue(problem.startswith(start), problem)

    def test_agreement_and_each_fault_of_the_library(self):
        def setter(*path_and_value):
            *path, key, value = path_and_value
            def change(view):
                target = view
                for step in path:
                    target = target[step]
                if value is None:
                    del target[key]
                else:
                    target[key] = value
            return change
        cases = [
            ("same", None, []),
            ("about text", setter("about", "comment", "Pull"), ["comment"]),
            ("help file", setter("about", "help_file", "Help/b.chm"), ["help file"]),
            ("action text", setter("actions", 0, "text", "Run %0"), ["action 0 text"]),
            # The event list names the parameter, so its text disagrees too.
            ("parameter", setter("actions", 0, "parameters", 0, "title", "Whither"),
             ["action 0 text", "action 0 parameters"]),
            ("submenu text", setter("menus", "action", 0, "entries", 0, "text", "Run"),
             ["action 0 menu text"]),
            ("condition flags", setter("conditions", 0, "record", "flags", 0x0220), ["condition 0 flags"]),
            ("unknown condition flags", setter("conditions", 0, "record", "flags", 7), ["condition 0 flags"]),
            ("expression result", setter("expressions", 0, "record", "flags", 0), ["expression 0 result"]),
            ("property", setter("properties", 0, "title", "Q"), ["property 0 title"]),
            ("property type", setter("properties", 0, "type", "Edit box"), ["property 0 type"]),
            ("missing ACE", setter("expressions", []),
             ["the help's page expression-00.html is about no expression"]),
        ]
        for label, change, expected in cases:
            with self.subTest(label):
                self.assert_problems(self.check(view_change=change), expected)

    def test_every_label_missing_from_the_library_view_is_named(self):
        cases = [
            ("about comment", lambda v: v["about"].pop("comment"), ["the library's view has no about/comment"]),
            ("the properties", lambda v: v.pop("properties"),
             ["the library's view has no properties", "the help's page property-00.html"]),
            ("a parameter title", lambda v: v["actions"][0]["parameters"][0].pop("title"),
             ["the library's view has no actions[0]/parameters[0]/title"]),
            ("an expression keyword", lambda v: v["expressions"][0].pop("keyword"),
             ["the library's view has no expressions[0]/keyword"]),
            ("condition flags", lambda v: v["conditions"][0]["record"].pop("flags"),
             ["the library's view has no conditions[0]/record/flags"]),
            ("a number given as text", lambda v: v["actions"][0].update(number="0"),
             ["the library's view has no actions[0]/number", "the help's page action-00.html"]),
        ]
        for label, change, expected in cases:
            with self.subTest(label):
                self.assert_problems(self.check(view_change=change), expected)

    def test_each_fault_of_the_pages(self):
        cases = [
            ("parameter cell", ("action-00.html", b"<td>Where</td>", b"<td>Whither</td>"),
             ["action 0 parameters"]),
            ("event text", ("action-00.html", b"<b>Go &lt;Where&gt;</b>", b"<b>Go there</b>"),
             ["action 0 text"]),
            ("heading", ("action-00.html", b"<h1>Action: Go</h1>", b"<h1>Action: Went</h1>"),
             ["action 0 menu text"]),
            ("property help line", ("property-00.html", b"<p>help</p>", b"<p>hint</p>"),
             ["property 0 help line"]),
            ("object name", ("condition-00.html", b'<a href="index.html">Tidewire</a>',
                             b'<a href="index.html">Tidewyre</a>'), ["object name on condition-00.html"]),
            ("a missing page", ("expression-00.html",), ["expression 0: the help has no page"]),
            ("an unlinked page", ("index.html", b'href="action-00.html"', b'href="action-01.html"'),
             ["action 0: the overview does not link"]),
        ]
        for label, change, expected in cases:
            with self.subTest(label):
                self.assert_problems(self.check(page_change=change), expected)

    def test_each_edition_is_read_in_its_own_words_and_code_page(self):
        for edition in ("FR", "JP"):
            with self.subTest(edition):
                self.assertEqual(self.check(edition), [])
                self.assert_problems(
                    self.check(edition, view_change=lambda v: v["conditions"][0]["record"].update(flags=0x0220)),
                    ["condition 0 flags"])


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
