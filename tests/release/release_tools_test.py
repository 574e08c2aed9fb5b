"""Tests of the release tools: reading the editor's view for each edition's help pages,
the deterministic zip and the package checks. Run by scripts/release.sh:

    python3 -m unittest discover -s tests/release -p '*_test.py'

After it has built the help files, scripts/release.sh runs this file again with
TIDEWIRE_RELEASE_GENERATED naming its folder of generated files (one folder per
edition, each with the editor's view and the compiled help file extracted), and every
page of the three help files is checked against the editor's view, and the debugger
output in that view against the guides:

    TIDEWIRE_RELEASE_GENERATED=build/release/generated \
        python3 -m unittest discover -s tests/release -p release_tools_test.py \
        -k TheShippedHelpFiles -k TheShippedDebuggerOutput
"""

import hashlib
import html.parser
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))

import editions  # noqa: E402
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
        model = help_pages.build_model(VIEW, "EN", TYPE_CODES)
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
                self.assertTrue(readme.startswith(b"\xef\xbb\xbf"))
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
                                              os.path.join(d, "languages.json"), "--type-codes",
                                              os.path.join(d, "type-codes.json")]), 1)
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
# What `tidewire-host type-codes` prints: the host's codes in the ACE records, named,
# frozen from the stand-in's output (tests/host/type_codes_wtest.cpp holds the stand-in
# to it).
with open(os.path.join(os.path.dirname(__file__), "fixtures", "type-codes.json"), encoding="utf-8") as f:
    TYPE_CODES = json.load(f)


def generate_help(d, view, edition, out="out", codes=TYPE_CODES):
    """Runs the help generator on VIEW for EDITION in folder D with the type codes
    CODES; its exit status."""
    for name, data in (("view.json", view), ("languages.json", LANGUAGES), ("type-codes.json", codes)):
        with open(os.path.join(d, name), "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
    with open(os.path.join(d, "guide.txt"), "w", encoding="utf-8") as f:
        f.write("## Guide\n\nText.\n")
    # What each entry is for, beside the guide, as the generator needs it.
    with open(os.path.join(d, "entries.txt"), "w", encoding="utf-8") as f:
        f.writelines(f"{kind[:-1]} {a['number']}: For it.\n"
                     for kind in ("actions", "conditions", "expressions") for a in view[kind])
    return help_pages.main(["help_pages.py", os.path.join(d, "view.json"),
                            os.path.join(d, "guide.txt"), os.path.join(d, out), "1.0",
                            "--edition", edition, "--languages", os.path.join(d, "languages.json"),
                            "--type-codes", os.path.join(d, "type-codes.json")])


class TheTypeCodes(unittest.TestCase):
    """The help reads the ACE records' codes through the library's named codes
    (`tidewire-host type-codes`), not through numbers of its own."""

    def test_the_words_follow_the_codes_given(self):
        # The same records read with other codes: a parameter of code 46 is a text only
        # when the codes say so, a condition's flags 0 are triggered only when they say
        # so, an expression's result 2 is a float only when they say so.
        view = {**VIEW, "actions": [ace(0, "Do %0", [(46, "Name")])],
                "conditions": [ace(0, "%o : A", flags=0)],
                "expressions": [ace(0, "E(", [(3, "Name")], flags=2, keyword="E(")]}
        other = json.loads(json.dumps(TYPE_CODES))
        other["parameter"].update(text=46, file=45)
        other["condition_flags"].update(triggered=0x0220, evaluated=0)
        other["result"].update(float=1, text=2)
        cases = [("today's codes", TYPE_CODES, ("type code 46", True, "Float")),
                 ("other codes", other, ("text", False, "Text"))]
        for label, codes, (word, triggered, returns) in cases:
            with self.subTest(label):
                model = help_pages.build_model(view, "EN", help_pages.type_codes(codes))
                actions, conditions, expressions = (k["entries"] for k in model["kinds"])
                self.assertEqual(actions[0]["parameters"], [(word, "Name")])
                self.assertEqual(conditions[0]["triggered"], triggered)
                self.assertEqual(expressions[0]["returns"], returns)

    def test_codes_that_do_not_name_every_type_are_refused(self):
        def changed(change):
            codes = json.loads(json.dumps(TYPE_CODES))
            change(codes)
            return codes
        cases = [("not an object", []),
                 ("a group missing", changed(lambda c: c.pop("result"))),
                 ("a name missing", changed(lambda c: c["parameter"].pop("text"))),
                 ("a code as text", changed(lambda c: c["parameter"].update(text="45"))),
                 ("a truth value", changed(lambda c: c["condition_flags"].update(triggered=False))),
                 ("one code for two names", changed(lambda c: c["result"].update(float=1)))]
        for label, codes in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                self.assertEqual(generate_help(d, VIEW, "EN", codes=codes), 1)
                self.assertFalse(os.path.exists(os.path.join(d, "out")))


SHIPPED_TABLE = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "release", "editions.txt")


class TheEditionsTable(unittest.TestCase):
    HEADER = "# code document guide entries readme codec charset bom language_name\n"
    GOOD = ("EN - guide.txt entries.txt README.txt cp1252 windows-1252 no English (United States)\n"
            "FR Tidewire.FR.json guide.FR.txt entries.FR.txt README.FR.txt cp1252 windows-1252 yes French\n")

    def load(self, text):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "editions.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return editions.load(path)

    def test_a_table_is_read_in_its_order_with_its_last_column_whole(self):
        table = self.load(self.HEADER + "\n" + self.GOOD)
        self.assertEqual(list(table), ["EN", "FR"])
        self.assertEqual((table["EN"]["document"], table["EN"]["bom"], table["EN"]["language_name"]),
                         (None, False, "English (United States)"))
        self.assertEqual((table["FR"]["document"], table["FR"]["bom"]), ("Tidewire.FR.json", True))

    def test_each_fault_of_a_table_is_refused_with_its_line(self):
        en, fr = self.GOOD.splitlines(keepends=True)
        cases = [
            ("too few columns", "EN - guide.txt entries.txt\n", ":2: 4 columns, not 9"),
            # The language's name takes the rest of the line: a column left out before it
            # shows as the column next to it.
            ("a column missing", en.replace(" no ", " "), ":2: bom is 'English', not yes or no"),
            ("a code in small letters", en.replace("EN ", "en "), "is not two capital letters"),
            ("an edition twice", en + en.replace("README.txt", "R2.txt"), ":3: the edition EN is given twice"),
            ("two editions' README", en + fr.replace("README.FR.txt", "README.txt"), "is the edition EN's too"),
            ("a path for a name", en.replace("guide.txt", "../guide.txt"), "not a plain file name"),
            ("a document that is not JSON", fr.replace("Tidewire.FR.json", "Tidewire.FR.txt"), "not a .json file"),
            ("an unknown code page", en.replace("cp1252", "cp99999"), "no code page is named"),
            ("a byte-order mark neither yes nor no", en.replace(" no ", " maybe "), "not yes or no"),
            ("no edition", "", "no edition"),
        ]
        for label, body, expected in cases:
            with self.subTest(label):
                with self.assertRaises(editions.ManifestError) as caught:
                    self.load(self.HEADER + body)
                self.assertIn(expected, str(caught.exception))

    def test_the_shipped_table(self):
        # Every edition is a host language of the library, has its words, its files and
        # the code page its viewer's language reads (independent of the table).
        table = editions.load(SHIPPED_TABLE)
        self.assertEqual(set(table), set(LANGUAGES))
        self.assertEqual(set(table), set(help_pages.WORDS))
        for code, edition in table.items():
            with self.subTest(code):
                self.assertEqual(edition["codec"], VIEWER_CODEC[code])
                self.assertEqual({"windows-1252": "cp1252", "shift_jis": "cp932"}[edition["charset"]],
                                 edition["codec"])
                for field in ("guide", "entries"):
                    self.assertTrue(os.path.isfile(edition_file(field, code)), edition[field])
                if edition["document"]:
                    self.assertTrue(os.path.isfile(os.path.join(ROOT, "resources", edition["document"])))

    def test_the_shell_reads_the_table_and_stops_on_a_broken_one(self):
        script = ('set -euo pipefail; shopt -s inherit_errexit; source "$1/scripts/editions.sh"; '
                  'read_editions "$1" || exit 7; '
                  'echo "${editions[*]}|${edition_document[EN]}|${edition_document[FR]}|${edition_readme[JP]}"')
        run = subprocess.run(["bash", "-c", script, "bash", ROOT], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout),
                         (0, "EN FR JP||Tidewire.FR.json|Tidewire-README.JP.txt\n"), run.stderr)
        with tempfile.TemporaryDirectory() as d:
            make_tree(d, {"scripts/editions.sh": package.read_bytes(os.path.join(ROOT, "scripts", "editions.sh")),
                          "scripts/editions.py": package.read_bytes(os.path.join(ROOT, "scripts", "editions.py")),
                          "resources/release/editions.txt": (self.HEADER + "EN - guide.txt\n").encode()})
            run = subprocess.run(["bash", "-c", script, "bash", d], capture_output=True, text=True)
            self.assertEqual(run.returncode, 7, run.stdout)
            self.assertIn("editions.txt:2: 3 columns", run.stderr)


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
            return package.check_view(pages, os.path.join(d, "library-view.json"), edition, help_path,
                                      os.path.join(d, "type-codes.json"))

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
            # A parameter without a title: its page must say it has none.
            ("parameter without a title", setter("actions", 0, "parameters", 0, "title", ""),
             ["action 0 parameters"]),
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
            # The event text is held to the whole bold text of its page, not to a part.
            ("event text followed by more", ("action-00.html", b"<b>Go &lt;Where&gt;</b>",
                                             b"<b>Go &lt;Where&gt; and back</b>"), ["action 0 text"]),
            ("event text with more in a second bold part",
             ("action-00.html", b"<b>Go &lt;Where&gt;</b>", b"<b>Go &lt;Where&gt;</b> <b>and back</b>"),
             ["action 0 text"]),
            ("event text split over two bold parts",
             ("action-00.html", b"<b>Go &lt;Where&gt;</b>", b"<b>Go</b> <b>&lt;Where&gt;</b>"),
             ["action 0 text"]),
            ("heading", ("action-00.html", b"<h1>Action: Go</h1>", b"<h1>Action: Went</h1>"),
             ["action 0 menu text"]),
            # Headings and titles are compared whole and in their letter case.
            ("heading in other letter case", ("action-00.html", b"<h1>Action: Go</h1>", b"<h1>ACTION: GO</h1>"),
             ["action 0 menu text"]),
            ("heading that only ends with the name",
             ("action-00.html", b"<h1>Action: Go</h1>", b"<h1>Action: Undo Go</h1>"), ["action 0 menu text"]),
            ("parameter title inside a longer cell", ("action-00.html", b"<td>Where</td>", b"<td>Where to</td>"),
             ["action 0 parameters"]),
            ("parameter title in other letter case", ("action-00.html", b"<td>Where</td>", b"<td>where</td>"),
             ["action 0 parameters"]),
            ("property title in other letter case",
             ("property-00.html", b"<h1>Property: P</h1>", b"<h1>property: p</h1>"), ["property 0 title"]),
            ("property title inside its heading",
             ("property-00.html", b"<h1>Property: P</h1>", b"<h1>Property: P or Q</h1>"), ["property 0 title"]),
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


# --- Every page of a help file, read as its viewer reads it ---------------------------

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
GENERATED_ENV = "TIDEWIRE_RELEASE_GENERATED"
# The code page each edition's help viewer reads its files in.
VIEWER_CODEC = {"EN": "cp1252", "FR": "cp1252", "JP": "cp932"}
VOID_TAGS = {"meta", "br", "hr", "img", "link", "input", "param", "col", "area", "base", "wbr"}


def plain(text):
    return " ".join(text.replace("\u00a0", " ").split())


class PageReader(html.parser.HTMLParser):
    """What a page holds: its text, heading, table header cells, anchors and links, and
    every tag closed out of order."""

    def __init__(self, balanced):
        super().__init__(convert_charrefs=True)
        self.balanced = balanced
        self.open, self.problems, self.links, self.ids, self.headers = [], [], [], set(), []
        self.text, self.h1, self.values, self.cells = [], None, [], []
        self.capture = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.values += [v for v in attrs.values() if v]
        self.ids.update(attrs[k] for k in ("id", "name") if attrs.get(k) and tag != "param")
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"] or "")
        if tag == "param" and (attrs.get("name") or "").lower() == "local":
            self.links.append(attrs.get("value") or "")
        if tag in ("th", "td", "h1"):
            self.capture = []
        if tag not in VOID_TAGS:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if tag in VOID_TAGS:
            return
        if tag in ("th", "td", "h1") and self.capture is not None:
            if tag == "th":
                self.headers.append("".join(self.capture))
            elif tag == "td":
                self.cells.append("".join(self.capture))
            else:
                self.h1 = "".join(self.capture)
            self.capture = None
        if self.open and self.open[-1] == tag:
            self.open.pop()
        elif self.balanced:
            self.problems.append(f"</{tag}> closes <{self.open[-1] if self.open else 'nothing'}>")
            if tag in self.open:
                del self.open[len(self.open) - 1 - self.open[::-1].index(tag):]

    def handle_data(self, data):
        self.text.append(data)
        if self.capture is not None:
            self.capture.append(data)


def view_entries(view):
    """(what, kind, name, parameter titles, texts its page must hold) for every action,
    condition, expression and property of the editor's view; KIND is the position of
    its kind in the edition's words (0 to 2 the ACE kinds, 3 a property). An entry is
    named by its menu text, else by its text."""
    def menu_names(entries, found):
        for e in entries or []:
            if "entries" in e:
                menu_names(e["entries"], found)
            elif "number" in e and e["number"] not in found:
                found[e["number"]] = e.get("text", "")
        return found
    for kind, (key, menu) in enumerate((("actions", "action"), ("conditions", "condition"),
                                        ("expressions", "expression"))):
        names = menu_names((view.get("menus") or {}).get(menu), {})
        for ace in view.get(key) or []:
            text = ace.get("keyword") if key == "expressions" else ace.get("text")
            titles = [p["title"] for p in ace.get("parameters") or [] if p.get("title")]
            must = [ace["keyword"]] if key == "expressions" else []
            yield f"{menu} {ace['number']}", kind, names.get(ace["number"]) or text, titles, must
    for number, prop in enumerate(view.get("properties") or []):
        yield (f"property {number}", 3, prop.get("title", ""), [],
               [prop["info"]] if prop.get("info") else [])


def help_file_problems(folder, codec, view, edition="EN"):
    """Every fault of the help file's pages, contents and index in FOLDER: a byte its
    viewer's code page cannot read, a character it cannot show (written as a reference),
    a tag closed out of order, a link that leads outside the help file or to nothing in
    it, a table header cell without text, an entry of the editor's view without its page
    (one headed with the edition's kind word and the entry's name, whole and in its
    letter case) or without a cell that is exactly each of its parameter titles."""
    words = help_pages.WORDS[edition]
    kind_words = [singular for singular, _ in words["kinds"]] + [words["property"][0]]
    problems, pages = [], {}
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith((".html", ".hhc", ".hhk")))
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            raw = f.read()
        try:
            text = raw.decode(codec)
        except UnicodeDecodeError as e:
            problems.append(f"{name}: byte {raw[e.start]:#04x} at {e.start} is not {codec}")
            text = raw.decode(codec, errors="replace")
        reader = PageReader(balanced=name.lower().endswith(".html"))
        reader.feed(text)
        reader.close()
        problems += [f"{name}: {p}" for p in reader.problems]
        if reader.balanced and reader.open:
            problems.append(f"{name}: <{'>, <'.join(reader.open)}> never closed")
        shown = "".join(reader.text) + "".join(reader.values)
        for char in sorted(set(shown)):
            try:
                char.encode(codec)
            except UnicodeEncodeError:
                problems.append(f"{name}: U+{ord(char):04X} ({char}) cannot be written in {codec}")
        problems += [f"{name}: a table header cell without text" for h in reader.headers if not h.strip()]
        pages[name] = reader
    for name, reader in pages.items():
        for link in reader.links:
            target, _, anchor = link.partition("#")
            target = target or name
            if not link or re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:|^/", link):
                problems.append(f"{name}: the link {link!r} leads outside the help file")
            elif target not in pages or not target.lower().endswith(".html"):
                problems.append(f"{name}: the link {link!r} leads to no page of the help file")
            elif anchor and anchor not in pages[target].ids:
                problems.append(f"{name}: the link {link!r} leads to no place in {target}")
    titled = [(plain(r.h1 or ""), r, n) for n, r in pages.items() if n.endswith(".html")]
    for what, kind, name, titles, must in view_entries(view):
        heading = plain(words["page_title"].format(kind=kind_words[kind], name=name))
        found = [(reader, n) for h1, reader, n in titled if name and h1 == heading]
        if len(found) != 1:
            problems.append(f"{what} ({name}) has {len(found)} pages, not one")
            continue
        reader, page = found[0]
        text, cells = plain("".join(reader.text)), {plain(c) for c in reader.cells}
        problems += [f"{what}: its page {page} has no cell {t!r}" for t in titles if plain(t) not in cells]
        problems += [f"{what}: its page {page} does not say {m!r}" for m in must if plain(m) not in text]
    return problems


def fixture_help(folder, files):
    make_tree(folder, {n: data if isinstance(data, bytes) else data.encode("cp1252")
                       for n, data in files.items()})


class EveryPageOfAHelpFile(unittest.TestCase):
    VIEW = {"menus": {"action": [{"command_id": 25000, "text": "Go", "number": 0}]},
            "actions": [ace(0, "Go %0", [(45, "Where")])],
            "properties": [{"title": "Speed", "info": "How fast"}]}
    PAGES = {
        "index.html": '<html><body><h1>Help</h1><a href="a.html">Go</a> '
                      '<a href="p.html#more">Speed</a></body></html>',
        "a.html": '<html><body><h1>Action: Go</h1><table><tr><th>#</th><th>Asked for</th></tr>'
                  '<tr><td>1</td><td>Where</td></tr></table><a href="index.html">up</a></body></html>',
        "p.html": '<html><body><h1>Property: Speed</h1><p>How fast</p>'
                  '<table><tr><th scope="row">Type</th><td>x</td></tr></table>'
                  '<h2 id="more">More</h2></body></html>',
        "toc.hhc": '<ul><li><object type="text/sitemap"><param name="Local" value="a.html">'
                   '</object><li><object type="text/sitemap"><param name="Local" value="p.html">'
                   '</object></ul>',
    }

    def test_a_sound_help_file_and_each_fault(self):
        cases = [
            ("sound", {}, []),
            ("a byte the code page cannot read",
             {"a.html": b"<h1>Action: Go</h1>\x81<table><tr><td>Where</td></tr></table>"},
             ["byte 0x81", "U+FFFD"]),
            ("a character the code page cannot show", {"p.html": ("How fast", "How fast &#12316;")},
             ["U+301C"]),
            ("a link to a missing page", {"index.html": ('href="a.html"', 'href="b.html"')},
             ["'b.html' leads to no page"]),
            ("a link to a missing place", {"index.html": ("#more", "#less")},
             ["'p.html#less' leads to no place in p.html"]),
            ("a link out of the help file", {"a.html": ('href="index.html"', 'href="https://x/"')},
             ["leads outside the help file"]),
            ("a contents entry to nothing", {"toc.hhc": ('value="p.html"', 'value="q.html"')},
             ["toc.hhc: the link 'q.html'"]),
            ("an empty header row", {"p.html": ('<th scope="row">Type</th>', "<th></th>")},
             ["a table header cell without text"]),
            ("a tag left open", {"a.html": ("</table>", "")}, ["</body> closes <table>"]),
            ("an entry without its page", {"a.html": ("Action: Go", "Action: Run")},
             ["action 0 (Go) has 0 pages"]),
            ("a page without a parameter", {"a.html": ("<td>Where</td>", "<td>There</td>")},
             ["has no cell 'Where'"]),
            # Headings and parameter titles whole and in their letter case.
            ("a heading in other letter case", {"a.html": ("Action: Go", "Action: GO")},
             ["action 0 (Go) has 0 pages"]),
            ("a heading that only ends with the name", {"a.html": ("Action: Go", "Action: Undo Go")},
             ["action 0 (Go) has 0 pages"]),
            ("another kind's heading", {"p.html": ("Property: Speed", "Action: Speed")},
             ["property 0 (Speed) has 0 pages"]),
            ("a parameter title inside a longer cell", {"a.html": ("<td>Where</td>", "<td>Where to</td>")},
             ["has no cell 'Where'"]),
            ("a parameter title in other letter case", {"a.html": ("<td>Where</td>", "<td>where</td>")},
             ["has no cell 'Where'"]),
            ("a property page without its help line", {"p.html": ("How fast", "")},
             ["does not say 'How fast'"]),
        ]
        for label, changes, expected in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                files = dict(self.PAGES)
                for name, change in changes.items():
                    files[name] = change if isinstance(change, bytes) else files[name].replace(*change)
                fixture_help(d, files)
                problems = help_file_problems(d, "cp1252", self.VIEW)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, part in zip(problems, expected):
                    self.assertIn(part, problem)


def edition_file(field, edition):
    """The edition's guide or entries file, as the editions' table names it."""
    return os.path.join(ROOT, "resources", "release", editions.load()[edition][field])


# What every entry page of each edition says of Android, in the edition's words.
NO_ANDROID_CODE = {
    "EN": "The package carries no code that runs inside an Android application",
    "FR": "Le paquet ne contient aucun code qui s’exécute dans une application Android",
    "JP": "このパッケージには、Android アプリケーションの中で動くコードは含まれていません。",
}


class TheGeneratedPages(unittest.TestCase):
    """The help generator's pages for every edition, from a view with the marks each
    edition's deprecated properties carry and the edition's own guide."""
    MARKS = {"EN": "(deprecated)", "FR": "(obsolète)", "JP": "（非推奨）"}
    ENTRIES = ("action 0: For going.\ncondition 0: For seeing.\ncondition 1: For testing.\n"
               "expression 0: A value.\nproperty 1: Use the action instead.\n")

    def view(self, edition):
        return {**VIEW,
                "menus": {"action": [{"command_id": 25000, "text": "Go", "number": 0}],
                          "condition": [], "expression": []},
                "actions": [ace(0, "Go %0", [(45, "Where")])],
                "conditions": [ace(0, "%o : A"), ace(1, "%o : B", flags=0x0220)],
                "expressions": [ace(0, "E(", [(3, "Name")], flags=1, keyword="E(")],
                "properties": [
                    {"type": "Combo Box", "title": "Mode", "info": "How", "default_value": 1,
                     "checked": None, "create_parameter": {"items": ["x", "y"]}},
                    {"type": "Checkbox", "title": "Old " + self.MARKS[edition], "info": "Was",
                     "checked": True, "create_parameter": None}]}

    def generate(self, d, edition, entries=ENTRIES):
        view = self.view(edition)
        make_tree(d, {"view.json": json.dumps(view).encode(), "entries.txt": entries.encode(),
                      "languages.json": json.dumps(LANGUAGES).encode(),
                      "type-codes.json": json.dumps(TYPE_CODES).encode()})
        status = help_pages.main(["help_pages.py", os.path.join(d, "view.json"),
                                  edition_file("guide", edition), os.path.join(d, "out"),
                                  "1.0", "--edition", edition,
                                  "--entries", os.path.join(d, "entries.txt"),
                                  "--languages", os.path.join(d, "languages.json"),
                                  "--type-codes", os.path.join(d, "type-codes.json")])
        return status, view

    def test_every_page_of_each_edition_reads_right_and_says_what_is_deprecated(self):
        for edition, codec in VIEWER_CODEC.items():
            with self.subTest(edition), tempfile.TemporaryDirectory() as d:
                status, view = self.generate(d, edition)
                self.assertEqual(status, 0)
                folder = os.path.join(d, "out", "help")
                self.assertEqual(help_file_problems(folder, codec, view, edition), [])
                deprecated = help_pages.WORDS[edition]["deprecated"]
                pages = [package.read_bytes(os.path.join(folder, f"property-0{n}.html")).decode(codec)
                         for n in range(2)]
                self.assertNotIn(deprecated, pages[0])
                self.assertIn(deprecated, pages[1])
                self.assertIn("Use the action instead.", pages[1])
                self.assertIn("For going.", package.read_bytes(
                    os.path.join(folder, "action-00.html")).decode(codec))
                # Every entry page says, in a paragraph of its own under a heading of its
                # own, that nothing of the package runs inside an Android application.
                for page_name in ("action-00.html", "condition-00.html", "condition-01.html",
                                  "expression-00.html"):
                    page = package.read_page(os.path.join(folder, page_name))
                    said = [p for p in page.paragraphs if NO_ANDROID_CODE[edition] in p]
                    self.assertEqual(len(said), 1, (page_name, page.paragraphs))
                    self.assertTrue(said[0].startswith(NO_ANDROID_CODE[edition]), said)
                    text = package.read_bytes(os.path.join(folder, page_name)).decode(codec)
                    self.assertRegex(text, r"<h2>[^<]*Android[^<]*</h2><p>")

    def test_entries_that_leave_out_or_invent_an_entry_are_refused(self):
        cases = [
            ("an action left out", self.ENTRIES.replace("action 0: For going.\n", "")),
            ("an entry the view lacks", self.ENTRIES + "action 1: For nothing.\n"),
            ("a deprecated property without its advice",
             self.ENTRIES.replace("property 1: Use the action instead.\n", "")),
            ("an unknown kind", self.ENTRIES + "widget 0: What?\n"),
            ("an entry without text", self.ENTRIES + "property 0:\n"),
            ("an entry given twice", self.ENTRIES + "action 0: Again.\n"),
            ("a continued line with nothing above", "    For going.\n" + self.ENTRIES),
        ]
        for label, entries in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                self.assertEqual(self.generate(d, "EN", entries)[0], 1)

    def test_a_text_over_several_lines(self):
        cases = [("English", "action 0: For going\n    there.\n", "For going there."),
                 ("Japanese", "action 0: 行くための\n    アクションです。\n", "行くためのアクションです。"),
                 ("Japanese then Latin", "action 0: キーは\n    OneSignal の\n    設定です。\n",
                  "キーは OneSignal の設定です。"),
                 ("comments and blank lines", "# note\naction 0: For\n# note\n    going.\n\n",
                  "For going.")]
        for label, text, expected in cases:
            with self.subTest(label), tempfile.TemporaryDirectory() as d:
                make_tree(d, {"e.txt": text.encode()})
                self.assertEqual(help_pages.load_entries(os.path.join(d, "e.txt")),
                                 {("action", 0): expected})


def document_entries(path):
    """The entries of a description document that need a text: every action, condition
    and expression, and every property marked deprecated in the English document."""
    with open(path, encoding="utf-8") as f:
        document = json.loads("".join(l for l in f if not l.lstrip().startswith("//")))
    language = next(v for k, v in document.items() if isinstance(v, dict))
    needed = {(kind[:-1].lower(), n) for kind in ("Actions", "Conditions", "Expressions")
              for n in range(len(language[kind]))}
    return needed, {("property", n) for n, p in enumerate(language["Properties"])
                    if "(deprecated)" in p["Title"]}


class TheShippedEntries(unittest.TestCase):
    def test_each_edition_describes_every_entry_of_the_document_in_its_code_page(self):
        needed, deprecated = document_entries(os.path.join(ROOT, "resources", "Tidewire.json"))
        for edition, codec in VIEWER_CODEC.items():
            with self.subTest(edition):
                entries = help_pages.load_entries(edition_file("entries", edition))
                self.assertEqual({k for k in entries if k[0] != "property"}, needed)
                self.assertLessEqual(deprecated, set(entries))
                for text in entries.values():
                    text.encode(codec)


def source(*path):
    with open(os.path.join(ROOT, *path), encoding="utf-8") as f:
        return f.read()


def c_literals(text):
    """The values of the C string literals in TEXT, adjacent literals joined, the
    build's setting for the plug-in portal put in for its macro: one value per
    comma-separated field."""
    portal = re.search(r'#define TW_GRADLE_PLUGIN_PORTAL_MAVEN "([^"]*)"',
                       source("src", "build_prep", "build_settings.h")).group(1)
    fields, current = [], None
    for token in re.finditer(r'"((?:[^"\\]|\\.)*)"|TW_GRADLE_PLUGIN_PORTAL_MAVEN|(,)', text):
        if token.group(2):
            if current is not None:
                fields.append(current)
            current = None
            continue
        piece = portal if token.group(1) is None else \
            token.group(1).encode("latin-1").decode("unicode_escape")
        current = (current or "") + piece
    if current is not None:
        fields.append(current)
    return fields


def library_gradle_inserts():
    """The three lines the library inserts into app\\build.gradle, formatted as it formats
    them, read from the library's own table."""
    code = source("src", "build_prep", "gradle_patch.cpp")
    table = re.search(r"constexpr GradlePatch kTable\[kGradlePatchCount\] = \{(.*?)\n\};", code, re.S).group(1)
    fields = c_literals(table)
    assert len(fields) == 12, fields
    return [fields[k + 1].replace("%s", fields[k + 2]) for k in range(0, 12, 4)]


def guide_listings(edition):
    return [b[1] for b in help_pages.guide_blocks(source("resources", "release",
            "guide.txt" if edition == "EN" else f"guide.{edition}.txt")) if b[0] == "pre"]


def shipped_languages():
    """The names of the language objects of the shipped description documents."""
    names = set()
    for name in ("Tidewire.json", "Tidewire.FR.json", "Tidewire.JP.json"):
        text = "".join(l for l in source("resources", name).splitlines(True)
                       if not l.lstrip().startswith("//"))
        names |= {k for k, v in json.loads(text).items() if isinstance(v, dict)}
    return names


class TheGuides(unittest.TestCase):
    """What each edition's guide says, against what the library and the shipped
    documents do."""

    def test_the_android_listings_are_the_librarys_inserts(self):
        # Each insert as the guide shows it: a tab written <TAB>, one listing line per
        # line (each ends with CR LF in the script, which the text says in words).
        inserts = library_gradle_inserts()
        self.assertEqual(len(inserts), 3)
        for insert in inserts:
            self.assertTrue(insert.endswith("\r\n") and "\n" not in insert.replace("\r\n", ""), insert)
        for edition in ("EN", "FR", "JP"):
            with self.subTest(edition):
                listings = guide_listings(edition)
                for insert in inserts:
                    shown = insert[:-2].replace("\t", "<TAB>").replace("\r\n", "\n")
                    self.assertIn(shown, listings)

    def test_every_command_example_names_what_the_shipped_documents_hold(self):
        # `--language NAME` and the Mosskit.ini list must name language objects that the
        # shipped documents have, letter for letter ("Francais" is not "Français").
        languages = shipped_languages()
        for edition in ("EN", "FR", "JP"):
            with self.subTest(edition):
                listings = "\n".join(guide_listings(edition))
                named = re.findall(r"--language (\S+)", listings)
                named += [n for line in re.findall(r"^Languages=(.*)$", listings, re.M)
                          for n in line.split(";")]
                self.assertGreaterEqual(len(named), 2, listings)
                self.assertEqual([n for n in named if n not in languages], [])

    def test_the_android_line_of_every_entry_page_points_at_a_section_of_the_guide(self):
        for edition in ("EN", "FR", "JP"):
            with self.subTest(edition):
                words = help_pages.WORDS[edition]
                headings = {b[2] for b in help_pages.guide_blocks(source(
                    "resources", "release", "guide.txt" if edition == "EN" else f"guide.{edition}.txt"))
                    if b[0] == "h"}
                open_quote, close_quote = {"EN": ('"', '"'), "FR": ("«\u00a0", "\u00a0»"),
                                           "JP": ("「", "」")}[edition]
                for line in words["android"]:
                    cited = re.findall(re.escape(open_quote) + "(.+?)" + re.escape(close_quote), line)
                    self.assertEqual(len(cited), 1, line)
                    self.assertIn(cited[0], headings)

    def test_every_type_the_library_takes_is_explained_in_each_edition(self):
        # The names of the library's own table of property types; those it takes are
        # the numbers 1 to 25 whose names do not begin with "!".
        code = source("src", "document", "property_types.cpp")
        rows = re.findall(r'\{"([^"]+)", (\d+), S::', code)
        self.assertEqual(len(rows), 28)
        taken = [name for name, number in rows if 1 <= int(number) <= 25 and not name.startswith("!")]
        for edition in ("EN", "FR", "JP"):
            with self.subTest(edition):
                model = {"edition": edition, "properties": [
                    {"number": n, "type": t, "title": t} for n, t in
                    enumerate(taken + [t.upper() for t in taken] + ["Custom thing"])]}
                help_pages.explain_types(model)
                for prop in model["properties"]:
                    self.assertIn(prop["type"], prop["type_explained"])
                model["properties"].append({"number": 99, "type": "Editbox Folder", "title": "x"})
                with self.assertRaises(help_pages.DocumentError):
                    help_pages.explain_types(model)


class TheReadme(unittest.TestCase):
    def test_wrapping(self):
        cases = [
            ("words", "aaa bbb ccc ddd", 7, ["aaa bbb", "ccc ddd"]),
            ("a code span stays whole", "see `a b c` now", 8, ["see", "`a b c`", "now"]),
            ("a word longer than the line", "x abcdefghij y", 5, ["x", "abcdefghij", "y"]),
            ("Japanese between characters, two columns each", "あいうえお", 4, ["あい", "うえ", "お"]),
            ("no line starts with closing punctuation", "あい。うえ", 4, ["あ", "い。", "うえ"]),
            ("no line ends with opening punctuation", "あい「う」", 6, ["あい", "「う」"]),
            ("Latin inside Japanese", "キーは OneSignal の設定", 12, ["キーは", "OneSignal の", "設定"]),
        ]
        for label, text, width, expected in cases:
            with self.subTest(label):
                self.assertEqual(help_pages.wrap(text, "", width=width), expected)
        self.assertEqual(help_pages.wrap("aaa bbb ccc", "- ", width=7), ["- aaa", "  bbb", "  ccc"])

    def test_each_editions_readme_fits_notepad_and_keeps_every_word(self):
        for edition in ("EN", "FR", "JP"):
            with self.subTest(edition), tempfile.TemporaryDirectory() as d:
                status, _ = TheGeneratedPages().generate(d, edition)
                self.assertEqual(status, 0)
                with open(os.path.join(d, "out", "README.txt"), encoding="utf-8-sig", newline="") as f:
                    readme = f.read()
                self.assertNotIn("\n", readme.replace("\r\n", ""))
                listed = {"    " + line for block in guide_listings(edition) for line in block.split("\n")}
                long = [line for line in readme.split("\r\n")
                        if help_pages.columns(line) > 80 and line not in listed]
                self.assertEqual(long, [])
                # Wrapping only moves line ends: the guide's text is all there, in order.
                guide = source("resources", "release", "guide.txt" if edition == "EN" else f"guide.{edition}.txt")
                self.assertIn("".join(guide.split()), "".join(readme.split()))


def page_statements(page):
    """What a help page says, statement by statement, as plain text: each paragraph and
    table cell, and each heading together with the one paragraph that follows it
    ("On Windows" and what is said under it)."""
    body = page.split("<body>", 1)[1]
    body = re.sub(r'<p class="nav">.*?</p>', "", body)

    def text(fragment):
        return html.unescape(re.sub(r"<[^>]+>", "", fragment)).strip()
    statements = [text(m) for m in re.findall(r"<(?:p|td)>(.*?)</(?:p|td)>", body, re.S)]
    statements += [(text(h), text(p)) for h, p in re.findall(r"<h2>([^<]*)</h2>\s*<p>(.*?)</p>", body, re.S)]
    return [t for t in statements if t]


def squeezed(text):
    """TEXT without its blanks and line ends, which wrapping moves."""
    return "".join(text.split())


class TheReadmeReference(unittest.TestCase):
    """The README's reference says of each entry what the entry's help page says."""

    def test_each_entry_holds_every_statement_of_its_help_page(self):
        for edition, codec in VIEWER_CODEC.items():
            with self.subTest(edition), tempfile.TemporaryDirectory() as d:
                status, _ = TheGeneratedPages().generate(d, edition)
                self.assertEqual(status, 0)
                out = os.path.join(d, "out")
                readme = package.read_bytes(os.path.join(out, "README.txt")).decode("utf-8-sig")
                reference = readme.split(f"\r\n## {help_pages.WORDS[edition]['reference']}\r\n", 1)[1]
                # Each entry's part of the reference: from its line "- " to the next one.
                parts = re.split(r"\r\n(?=- )|\r\n(?=###)", reference)
                colon = help_pages.WORDS[edition]["colon"]
                with open(os.path.join(out, "model.json"), encoding="utf-8") as f:
                    model = json.load(f)
                pages = [(e["page"], f"- {e['number']}{colon}{e['name']}")
                         for kind in model["kinds"] for e in kind["entries"]]
                pages += [(p["page"], f"- {p['title']}") for p in model["properties"]]
                for name, head in pages:
                    page = package.read_bytes(os.path.join(out, "help", name)).decode(codec)
                    part = [x for x in parts if x.startswith(head)]
                    self.assertEqual(len(part), 1, (name, head))
                    statements = page_statements(page)
                    self.assertGreater(len(statements), 3, name)
                    for statement in statements:
                        said = colon.join(statement) if isinstance(statement, tuple) else statement
                        self.assertIn(squeezed(said), squeezed(part[0]), (name, said))

    def test_a_readme_with_text_beyond_ascii_starts_with_a_byte_order_mark(self):
        # Notepad reads a UTF-8 file without a mark in the ANSI code page: "Français" in
        # the English README's Languages= line would come out wrong.
        for edition in VIEWER_CODEC:
            with self.subTest(edition), tempfile.TemporaryDirectory() as d:
                status, _ = TheGeneratedPages().generate(d, edition)
                self.assertEqual(status, 0)
                readme = package.read_bytes(os.path.join(d, "out", "README.txt"))
                if any(b >= 0x80 for b in readme):
                    self.assertTrue(readme.startswith(b"\xef\xbb\xbf"))


# The files of the package, as the release's zip lists them (frozen from a release;
# scripts/release.sh holds the guides to the zip it makes).
with open(os.path.join(os.path.dirname(__file__), "fixtures", "package-files.txt"), encoding="utf-8") as f:
    PACKAGE_FILES = f.read().split()


class TheRemovalList(unittest.TestCase):
    """Each guide's list of what to delete on uninstalling, against the package's files."""

    def test_each_guide_names_every_file_of_the_package_and_nothing_else(self):
        for edition in VIEWER_CODEC:
            with self.subTest(edition):
                guide = source("resources", "release", editions.load()[edition]["guide"])
                self.assertEqual(package.removal_problems(
                    guide, help_pages.WORDS[edition]["removing"], PACKAGE_FILES), [])

    def test_each_fault_of_a_list(self):
        names = ["A/x.mfx", "A/y.json", "Help/T/t.json", "Help/T/u.json", "SUMS.txt"]
        good = "## Removing\n\nDelete:\n\n- `A\\x.mfx`, `A\\y.json`;\n- the folder `Help\\T`;\n- `SUMS.txt`.\n"
        cases = [
            ("sound", good, []),
            ("a file left out", good.replace(", `A\\y.json`", ""),
             ["A/y.json is in the package but not in the list"]),
            ("the hash list left out", good.replace("- `SUMS.txt`.\n", ""),
             ["SUMS.txt is in the package but not in the list"]),
            ("a name the package does not hold", good.replace("`SUMS.txt`", "`SUMS.txt`, `Help\\U`"),
             ["`Help/U` is in the list of files to delete but the package holds no such"]),
            ("a list under another heading", good.replace("## Removing", "## Installing"), None),
        ]
        for label, guide, expected in cases:
            with self.subTest(label):
                if expected is None:
                    with self.assertRaises(package.Failure):
                        package.removal_problems(guide, "Removing", names)
                    continue
                problems = package.removal_problems(guide, "Removing", names)
                self.assertEqual(len(problems), len(expected), problems)
                for problem, part in zip(problems, expected):
                    self.assertIn(part, problem)


class TheGuidesWords(unittest.TestCase):
    """What the guides say of the debugger output and of the console, against the
    library's code and the code pages themselves."""

    def test_the_debugger_output_quoted_is_what_the_traced_conversions_write(self):
        # The pieces a trace of the App ID is made of, from the conversions' own code.
        literals = [m.encode("latin-1").decode("unicode_escape") for m in re.findall(
            r'"((?:[^"\\]|\\.)*)"', source("src", "text", "encodings_for_properties.cpp"))]
        for piece in ("Converted UTF8 To Wide: [", "Converted Wide To UTF8: [", "] to ["):
            self.assertIn(piece, literals)
        for edition in VIEWER_CODEC:
            with self.subTest(edition):
                guide = source("resources", "release", editions.load()[edition]["guide"])
                quoted = re.findall(r"`([^`]+)`", guide)
                heads = [q for q in quoted if q.startswith("Converted ")]
                self.assertGreaterEqual(len(heads), 2)
                self.assertEqual([h for h in heads if h not in literals], [])
                self.assertIn("] to [", quoted)

    def test_the_code_page_advised_for_french_output_holds_every_character_of_the_french_texts(self):
        french = source("resources", "Tidewire.FR.json")
        self.assertRaises(UnicodeEncodeError, "’".encode, "cp850")  # the reason for the advice
        for edition in VIEWER_CODEC:
            with self.subTest(edition):
                guide = source("resources", "release", editions.load()[edition]["guide"])
                advised = re.findall(r"`chcp (\d+)`", guide)
                self.assertEqual(len(advised), 1, advised)
                missing = sorted({c for c in french if c.encode(f"cp{advised[0]}", "replace") == b"?"
                                  and c != "?"})
                self.assertEqual(missing, [], f"code page {advised[0]}")
                self.assertIn("`--utf8`", guide)


class TheShippedHelpFiles(unittest.TestCase):
    """The three compiled help files of the package, as the help file reader extracted
    them, against the editor's view they were made from (run by scripts/release.sh)."""

    def test_every_page_of_the_three_help_files(self):
        generated = os.environ[GENERATED_ENV]
        for edition, codec in VIEWER_CODEC.items():
            with self.subTest(edition):
                folder = os.path.join(generated, edition)
                with open(os.path.join(folder, "view.json"), encoding="utf-8") as f:
                    view = json.load(f)
                self.assertEqual(help_file_problems(os.path.join(folder, "chm-extracted"), codec, view,
                                                    edition), [])


class TheShippedDebuggerOutput(unittest.TestCase):
    """What the packaged library writes to the debugger output, as the host stand-in saw
    it for each edition's view (run by scripts/release.sh), against what the guides say:
    the App ID's text in five pieces, when the property sheet reads it and when the run
    object is created."""

    def test_the_app_ids_trace_is_as_the_guides_describe_it(self):
        generated = os.environ[GENERATED_ENV]
        heads = set()
        for edition in VIEWER_CODEC:
            with self.subTest(edition):
                with open(os.path.join(generated, edition, "view.json"), encoding="utf-8") as f:
                    view = json.load(f)
                app_id = view["properties"][0]["default_value"]
                self.assertTrue(app_id)
                sections = {}
                for piece in view["debug_output"]:
                    sections.setdefault(piece["section"], []).append(piece["line"])
                self.assertEqual(sorted(sections), ["Property sheet", "Run time"])
                for pieces in sections.values():
                    self.assertEqual(pieces[1:], [app_id, "] to [", app_id, "]\n"])
                    heads.add(pieces[0])
        for edition in VIEWER_CODEC:
            with self.subTest(edition):
                quoted = re.findall(r"`([^`]+)`", source("resources", "release",
                                                          editions.load()[edition]["guide"]))
                self.assertEqual([h for h in heads if h not in quoted], [])


def load_tests(loader, tests, pattern):
    # The shipped help files and views exist once scripts/release.sh has built them; it
    # names them in the environment. Without them those classes are left out rather
    # than skipped.
    if os.environ.get(GENERATED_ENV):
        return tests
    kept = unittest.TestSuite()
    for group in tests:
        if not any(isinstance(t, (TheShippedHelpFiles, TheShippedDebuggerOutput)) for t in group):
            kept.addTest(group)
    return kept


if __name__ == "__main__":
    unittest.main()
