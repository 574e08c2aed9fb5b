"""Android build scripts judged by Groovy's own parser (Debian's groovy, syntax only:
nothing in a script is run), beside the library's patch and the pre-flight checker.

- The library's marker rule (a marker named inside an earlier comment or a string is
  passed over) against what the parser says is a comment, on a generated table.
- Every Android fixture, and every script of a table written as people write them,
  through the stand-in's check-android and then the real step (tidewire-host android,
  the library's PrepareAndroidBuild) under Wine: a script the checker calls clean must
  parse after the build, pass Gradle's two rules for top-level blocks and hold the SDK,
  the plug-in's classpath and the applied plug-in; a warning of Gradle stopping must be
  true of the result; advice, followed as written, must give a clean script.

One JVM reads every script of the run (GradleJudge.java, compiled once).
"""

import json
import os
import random
import re
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
JDK = "/usr/lib/jvm/default-java/bin"
GROOVY_LIB = "/usr/share/groovy/lib"
CLASSPATH = ":".join(os.path.join(GROOVY_LIB, j) for j in
                     ("groovy-2.4.21.jar", "groovy-console.jar", "antlr.jar", "asm.jar"))
PATCH_FILES = os.path.join(ROOT, "build", "native", "bin", "tw_gradle_patch_files")
HOST = os.path.join(ROOT, "build", "windows", "bin", "tidewire-host.exe")
FIXTURES = os.path.join(ROOT, "tests", "build_prep", "fixtures")
RULE_BUILDSCRIPT = "all buildscript {} blocks must appear before any plugins {} blocks in the script"
RULE_PLUGINS = ("only buildscript {} and other plugins {} script blocks are allowed before plugins {} "
                "blocks, no other statements are allowed")

_judge = None


class Judge:
    """One JVM running GradleJudge: a path in, one JSON line out."""

    def __init__(self):
        self.classes = tempfile.mkdtemp(prefix="tw-groovy-judge.")
        subprocess.run([os.path.join(JDK, "javac"), "-nowarn", "-cp", CLASSPATH, "-d", self.classes,
                        os.path.join(HERE, "groovy", "GradleJudge.java")],
                       check=True, capture_output=True, text=True)
        self.jvm = subprocess.Popen([os.path.join(JDK, "java"), "-cp", CLASSPATH + ":" + self.classes,
                                     "GradleJudge"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    text=True, encoding="utf-8")

    def read(self, path):
        self.jvm.stdin.write(path + "\n")
        self.jvm.stdin.flush()
        return json.loads(self.jvm.stdout.readline())

    def text(self, text):
        with tempfile.NamedTemporaryFile("wb", suffix=".gradle", delete=False) as f:
            f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
        try:
            return self.read(f.name)
        finally:
            os.remove(f.name)

    def close(self):
        self.jvm.stdin.close()
        self.jvm.wait(timeout=60)
        shutil.rmtree(self.classes, ignore_errors=True)


def judge():
    global _judge
    if _judge is None:
        _judge = Judge()
    return _judge


def tearDownModule():
    if _judge is not None:
        _judge.close()


def have_groovy():
    return os.path.isfile(os.path.join(JDK, "javac")) and os.path.isfile(os.path.join(GROOVY_LIB, "groovy-console.jar"))


def clean(result):
    return (result["parsed"] and result["rule"] == "ok" and result["sdk"] and result["classpath"]
            and result["applied"])


# ---- The marker rule against the parser ------------------------------------------------

MARKER = "//Googlelibs"
# Lines as people write them, each holding the marker somewhere or nowhere.
FRAGMENTS = [
    "// Libraries go above the //Googlelibs line.",
    "/* //Googlelibs */",
    "/* open\n //Googlelibs\n*/",
    "def s = \"//Googlelibs\"",
    "def t = 'http://x' //Googlelibs",
    "def u = '''\n//Googlelibs\n'''",
    "def v = \"\"\"${ \"}\" }\n//Googlelibs\"\"\"",
    "def w = /a\\/b/ //Googlelibs",
    "def w2 = ~/ //Googlelibs /",
    "def x = 4 / 2 //Googlelibs",
    "def x2 = (4) / 2 /* //Googlelibs */",
    "def y = $/ //Googlelibs $/ /$",
    "def z = \"${ 1 } //Googlelibs\"",
    "//Googlelibs",
    "    //Googlelibs",
    "\t//Googlelibs",
    "foo() //Googlelibs",
    "def q = \"it's\" // it's //Googlelibs",
    "// it's",
    "def e = \"a\\\" //Googlelibs\"",
    "android { }",
    "dependencies {\n    implementation 'a:b:1'\n}",
]


def occurrences(text):
    at = text.find(MARKER)
    while at != -1:
        yield at
        at = text.find(MARKER, at + 1)


@unittest.skipUnless(have_groovy(), "Groovy or its JDK is missing: scripts/setup.sh installs them")
class MarkerRuleAgainstTheParser(unittest.TestCase):
    def test_the_insert_goes_where_the_parser_sees_the_first_marker_comment(self):
        if not os.path.isfile(PATCH_FILES):
            self.fail("the native build (build/native/bin/tw_gradle_patch_files) is missing")
        rng = random.Random(37)
        scripts = []
        for _ in range(250):
            lines = [rng.choice(FRAGMENTS) for _ in range(rng.randint(1, 4))]
            scripts.append("\n".join(lines) + "\n")
        work = tempfile.mkdtemp(prefix="tw-marker-rule.")
        self.addCleanup(shutil.rmtree, work)
        paths = []
        for i, text in enumerate(scripts):
            paths.append(os.path.join(work, "s%03d.gradle" % i))
            with open(paths[-1], "w", newline="") as f:
                f.write(text)
        subprocess.run([PATCH_FILES] + paths, check=True)
        insert = 'implementation "com.onesignal:OneSignal:[4.0.0, 4.99.99]"\r\n'
        judged = 0
        for path, text in zip(paths, scripts):
            base = judge().text(text)
            if not base["parsed"]:
                continue
            judged += 1
            # An occurrence is the marker comment when a call put in front of it is code
            # to the parser (a call, or a parse it breaks); inside a comment the parse is
            # unchanged, inside a string a constant changes but no call appears.
            first_code = None
            for at in occurrences(text):
                probe = judge().text(text[:at] + ";ZQX();" + text[at:])
                if probe["parsed"] and (probe["ast"] == base["ast"] or "this.ZQX()" not in probe["ast"]):
                    continue
                first_code = at
                break
            expected = text if first_code is None else text[:first_code] + insert + text[first_code:]
            with open(path + ".patched", newline="") as f:
                self.assertEqual(f.read(), expected, "script:\n" + text)
            line_start = text.rfind("\n", 0, first_code) + 1 if first_code is not None else 0
            # (Groovy 2.4 reads the line after a "~/.../" pattern as going on with it, so a
            # line inserted there does not parse whatever the marker rule.)
            previous = text[text.rfind("\n", 0, max(line_start - 1, 0)) + 1:line_start]
            if first_code is not None and not text[line_start:first_code].strip() and "~/" not in previous:
                self.assertTrue(judge().text(expected)["parsed"], expected)
        self.assertGreater(judged, 200, "too few generated scripts parse to judge the rule")


# ---- Scripts through check-android and the real step ------------------------------------

PLUGINS_APP = "plugins {\n    id 'com.android.application'\n}\n"
ANDROID = "android {\n    compileSdkVersion 33\n}\n"
DEPS = "dependencies {\n    implementation 'androidx.appcompat:appcompat:1.6.1'\n    //Googlelibs\n}\n"

# name, app/build.gradle (None: none), extra files, checker status, what the result is:
#   clean   the checker says clean; the built script must be clean to the parser
#   stops   Gradle's rule broken in the built script, as the checker warned
#   second  a second SDK declaration, as warned
#   left    a part left out, as warned
#   none    no script the build handles (exit 2)
# and whether the checker's advice is to be followed and judged again.
CASES = [
    ("generated, CR LF", open(os.path.join(FIXTURES, "app-build.gradle"), newline="").read(), {}, 0, "clean", False),
    ("generated, LF, indented markers",
     "  //AddPrePlugins\napply plugin: 'com.android.application'\n" + ANDROID + DEPS, {}, 0, "clean", False),
    ("buildscript and apply, markers on their lines",
     "buildscript {\n    repositories { google() }\n}\n//AddPrePlugins\napply plugin: 'com.android.application'\n"
     + ANDROID + DEPS, {}, 0, "clean", False),
    ("why 1: marker before plugins {}", "//AddPrePlugins\n" + PLUGINS_APP + ANDROID + DEPS, {}, 1, "stops", True),
    ("marker after plugins {}", PLUGINS_APP + "//AddPrePlugins\n" + ANDROID + DEPS, {}, 1, "stops", True),
    ("plugins {} with a version, marker after it",
     "plugins {\n    id 'com.android.application' version '8.1.0' apply true\n    id 'kotlin-android'\n}\n"
     "//AddPrePlugins\n" + ANDROID + DEPS, {}, 1, "stops", True),
    ("apply line there, buildscript block not, marker after plugins {}",
     PLUGINS_APP + "apply plugin: \"com.onesignal.androidsdk.onesignal-gradle-plugin\"\n//AddPrePlugins\n"
     + ANDROID + DEPS, {}, 1, "stops", True),
    ("why 2: markers named in a comment",
     "// Libraries go above the //Googlelibs line; plug-ins above //AddPrePlugins.\r\n//AddPrePlugins\r\n"
     "apply plugin: 'com.android.application'\r\n" + ANDROID + DEPS, {}, 0, "clean", False),
    ("why 3: SDK in map notation",
     "//AddPrePlugins\napply plugin: 'com.android.application'\ndependencies {\n"
     "    implementation group: 'com.onesignal', name: 'OneSignal', version: '5.1.6'\n    //Googlelibs\n}\n",
     {}, 1, "second", False),
    ("SDK in a version catalog",
     "//AddPrePlugins\napply plugin: 'com.android.application'\ndependencies {\n"
     "    implementation libs.onesignal\n    //Googlelibs\n}\n", {}, 1, "second", False),
    ("why 4: Kotlin script only", None, {"build.gradle.kts": "plugins { id(\"com.android.application\") }\n"},
     2, "none", False),
    ("plugins {} through a version-catalog alias, markers as generated",
     "//AddPrePlugins\nplugins {\n    alias(libs.plugins.android.application)\n}\n" + ANDROID + DEPS,
     {}, 1, "stops", True),
    ("plugins {} naming the plug-in's id with a version, markers as generated",
     "//AddPrePlugins\nplugins {\n    id 'com.android.application'\n"
     "    id 'com.onesignal.androidsdk.onesignal-gradle-plugin' version '0.14.0'\n}\n" + ANDROID + DEPS,
     {}, 0, "clean", False),
    ("buildscript with ext and a jitpack repository, then apply",
     "buildscript {\n    ext.kotlin_version = '1.8.22'\n    repositories {\n        google()\n"
     "        maven { url 'https://jitpack.io' } // mirrors: //AddPrePlugins goes below\n    }\n}\n"
     "//AddPrePlugins\napply plugin: 'com.android.application'\napply plugin: 'kotlin-android'\n"
     "android {\n    signingConfigs {\n        release { storeFile file('C:/keys//release.jks') }\n    }\n}\n"
     + DEPS, {}, 0, "clean", False),
    ("tabs, LF, a block comment before the dependencies",
     "//AddPrePlugins\napply plugin: 'com.android.application'\n\nandroid {\n\tcompileSdk 34\n}\n"
     "/* Libraries: the build puts OneSignal above //Googlelibs */\ndependencies {\n"
     "\timplementation 'androidx.core:core:1.12.0'\n\t//Googlelibs\n}\n", {}, 0, "clean", False),
    ("markers missing", "apply plugin: 'com.android.application'\n" + ANDROID, {}, 1, "left", False),
    ("block comment holding the markers",
     "/* //AddPrePlugins\n   //Googlelibs */\napply plugin: 'com.android.application'\n", {}, 1, "left", False),
]


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def run_all(commands):
    """Runs each (argument list, output file) with the stand-in in one Wine session; gives
    the exit statuses in order."""
    body = ['set -u', 'cd "$1"', 'source scripts/wine-env.sh', 'wine_start || exit 97']
    for args, out in commands:
        quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in args)
        body.append("wine_run --limit 300 --out '%s' build/windows/bin/tidewire-host.exe %s < /dev/null; echo $? >> '%s.status'"
                    % (out, quoted, out))
    body.append("wine_stop")
    run = subprocess.run(["bash", "-c", "\n".join(body), "run", ROOT], capture_output=True, text=True,
                         timeout=3600)
    if run.returncode == 97:
        raise AssertionError("Wine could not be started: " + run.stderr)
    statuses = []
    for _, out in commands:
        with open(out + ".status") as f:
            statuses.append(int(f.read().split()[-1]))
    return statuses


def read(path):
    with open(path, encoding="utf-8", errors="replace", newline="") as f:
        return f.read()


def follow_advice(script, output):
    """The advice of check-android's output applied as written: the lines it gives for the
    top of the script first, and the id line inside the plugins {} block."""
    lines = output.split("\n")
    start = next(i for i, l in enumerate(lines) if l.rstrip().endswith("above the plugins {} block, the lines"))
    block = []
    for line in lines[start + 1:]:
        if not line.startswith("        "):
            break
        block.append(line[8:])
    advised = "\n".join(block) + "\n" + script
    id_line = next((l.strip() for l in lines if l.strip().startswith('id "com.onesignal')), None)
    if id_line:
        m = re.search(r"^[ \t]*plugins[ \t]*\{[^\n]*\n", advised, re.M)
        advised = advised[:m.end()] + "    " + id_line + "\n" + advised[m.end():]
    return advised


@unittest.skipUnless(have_groovy(), "Groovy or its JDK is missing: scripts/setup.sh installs them")
@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class CheckerAndBuildJudgedByTheParser(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(HOST):
            self.fail("the Windows build (build/windows/bin/tidewire-host.exe) is missing")
        self.work = tempfile.mkdtemp(prefix="tw-judged.")
        self.addCleanup(shutil.rmtree, self.work)

    def project(self, name, script, extra):
        app = os.path.join(self.work, name, "app")
        os.makedirs(app)
        if script is not None:
            with open(os.path.join(app, "build.gradle"), "w", newline="") as f:
                f.write(script)
        for file, text in extra.items():
            with open(os.path.join(app, file), "w", newline="") as f:
                f.write(text)
        return os.path.join(self.work, name)

    def check_then_build(self, projects):
        commands = []
        for i, folder in enumerate(projects):
            commands.append((["check-android", wine_path(folder)], os.path.join(self.work, "check%d.out" % i)))
            commands.append((["android", wine_path(folder)], os.path.join(self.work, "build%d.out" % i)))
        statuses = run_all(commands)
        return [(statuses[2 * i], read(commands[2 * i][1])) for i in range(len(projects))]

    def test_each_case_checked_built_and_parsed(self):
        folders = [self.project("p%02d" % i, c[1], c[2]) for i, c in enumerate(CASES)]
        results = self.check_then_build(folders)
        advised = []
        for (name, script, _, status, outcome, advice), folder, (got, said) in zip(CASES, folders, results):
            with self.subTest(name):
                self.assertEqual(got, status, said)
                built = os.path.join(folder, "app", "build.gradle")
                if outcome == "none":
                    self.assertIn("the build changes only app\\build.gradle", said)
                    continue
                result = judge().read(built)
                if outcome == "clean":
                    self.assertIn("Verdict: clean", said)
                    self.assertTrue(clean(result), "%s\n%s" % (said, result))
                elif outcome == "stops":
                    self.assertTrue(result["parsed"], result)
                    self.assertNotEqual(result["rule"], "ok", said)
                    self.assertIn('Gradle will then stop with "%s"' % result["rule"], said)
                elif outcome == "second":
                    self.assertIn("a second declaration", said)
                    self.assertEqual(read(built).count('implementation "com.onesignal:OneSignal:'), 1)
                elif outcome == "left":
                    self.assertIn("the build will not make all of its changes", said)
                    self.assertFalse(result["sdk"] and result["classpath"] and result["applied"])
                if advice:
                    advised.append((name, follow_advice(script, said)))
        # The advice followed mechanically, then checked, built and parsed again.
        folders = [self.project("a%02d" % i, text, {}) for i, (_, text) in enumerate(advised)]
        for (name, text), folder, (got, said) in zip(advised, folders, self.check_then_build(folders)):
            with self.subTest("advice followed: " + name):
                self.assertEqual(got, 0, text + "\n" + said)
                self.assertTrue(clean(judge().read(os.path.join(folder, "app", "build.gradle"))), said)

    def test_the_frozen_patched_fixture_parses_and_passes_the_rules(self):
        self.assertTrue(clean(judge().read(os.path.join(FIXTURES, "app-build.patched.gradle"))))
        self.assertFalse(judge().read(os.path.join(FIXTURES, "app-build.gradle"))["sdk"])


if __name__ == "__main__":
    unittest.main()
