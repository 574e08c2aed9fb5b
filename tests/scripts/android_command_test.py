"""The stand-in's `android` command on real files: what it says when the library leaves
the build script as it was, a build script that is not a regular file, and two Android
steps at once on one project. The built Tidewire.mfx is driven by tidewire-host under
Wine; every run has a time limit, so a command that hangs fails instead of stopping
the tests.
"""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
HOST = os.path.join(ROOT, "build", "windows", "bin", "tidewire-host.exe")
LIBRARY = os.path.join(ROOT, "build", "windows", "bin", "Tidewire.mfx")
FIXTURES = os.path.join(ROOT, "tests", "build_prep", "fixtures")
FRESH = os.path.join(FIXTURES, "app-build.gradle")
PATCHED = os.path.join(FIXTURES, "app-build.patched.gradle")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def read(path):
    with open(path, "rb") as f:
        return f.read()


# Runs `tidewire-host android` once for each project given, all at the same time, in one
# Wine run (one Wine server, as on one Windows machine); prints each one's exit status
# and output between marks.
RUN_ALL = r"""set -uo pipefail
cd "$1"; shift
source scripts/wine-env.sh
wine_start || exit 97
out=$(mktemp -d)
pids=()
i=0
for project in "$@"; do
  i=$((i + 1))
  wine_run --limit 60 build/windows/bin/tidewire-host.exe android "$project" > "$out/$i" 2>&1 &
  pids+=($!)
done
i=0
for pid in "${pids[@]}"; do
  i=$((i + 1))
  wait "$pid"; echo "=== status $?"; cat "$out/$i"; echo "=== end"
done
rm -rf "$out"
wine_stop
"""


def run_android(*projects):
    """The stand-in's android command on each project (Unix paths), at the same time;
    gives a list of (status, output)."""
    run = subprocess.run(["bash", "-c", RUN_ALL, "run", ROOT] + [wine_path(p) for p in projects],
                         capture_output=True, text=True, timeout=600)
    if run.returncode == 97:
        raise AssertionError("Wine could not be started: " + run.stderr)
    results = []
    for part in run.stdout.split("=== status ")[1:]:
        status, _, rest = part.partition("\n")
        results.append((int(status), rest.split("=== end")[0]))
    if len(results) != len(projects):
        raise AssertionError("the runs did not all report:\n" + run.stdout + run.stderr)
    return results


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class AndroidCommand(unittest.TestCase):
    def setUp(self):
        if not (os.path.isfile(HOST) and os.path.isfile(LIBRARY)):
            self.skipTest("the Windows build (build/windows/bin) is missing")
        self.top = tempfile.mkdtemp(prefix="tw-android.")
        self.addCleanup(shutil.rmtree, self.top, ignore_errors=True)

    def project(self, name, script=FRESH):
        """A project folder holding app/build.gradle copied from `script` (or nothing when
        None); gives the folder and the script's path."""
        folder = os.path.join(self.top, name)
        os.makedirs(os.path.join(folder, "app"))
        path = os.path.join(folder, "app", "build.gradle")
        if script is not None:
            shutil.copyfile(script, path)
        return folder, path

    def test_a_script_that_is_not_a_regular_file_is_refused_at_once(self):
        # A FIFO that another program holds open blocks whoever reads it (a read waits
        # for that program to write), a device never ends, and a socket cannot be read:
        # each gets a message and exit 1, at once.
        folders = {}
        folder, path = self.project("fifo", None)
        os.mkfifo(path)
        held = os.open(path, os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, held)
        folders[folder] = "is a pipe (a FIFO), not a regular file"
        folder, path = self.project("device", None)
        os.symlink("/dev/zero", path)
        folders[folder] = "is a device, not a regular file"
        folder, path = self.project("socket", None)
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        listening.bind(path)
        folders[folder] = "is not a regular file (it cannot be opened as one: "
        for (status, said), (folder, expected) in zip(run_android(*folders), folders.items()):
            with self.subTest(os.path.basename(folder)):
                self.assertEqual(status, 1, said)
                self.assertIn(expected, said)
                self.assertEqual(os.listdir(os.path.join(folder, "app")), ["build.gradle"])

    def test_the_message_names_the_cause(self):
        cases = []
        # Read-only (no write bit): the build never replaces it.
        folder, path = self.project("read-only")
        os.chmod(path, 0o444)
        cases.append((folder, [path], "NOT changed: the library could not replace the script "
                      "with the text above: it is marked read-only;"))
        # A second name (a hard link), which a new file would part from the script.
        folder, path = self.project("hard-link")
        os.link(path, os.path.join(self.top, "other-name.gradle"))
        cases.append((folder, [path, os.path.join(self.top, "other-name.gradle")],
                      "it has other names (a hard link)"))
        # A project folder whose script path needs 260 characters: the library takes 259
        # (with the terminator, 260), so it never reads it.
        prefix = wine_path(self.top) + "\\"
        name = "p" * (260 - len(prefix) - len("\\app\\build.gradle"))
        folder, path = self.project(name)
        self.assertEqual(len(wine_path(path)), 260)
        cases.append((folder, [path], "its path (260 characters) is longer than the library "
                      "takes (259 at most), so it never read it"))
        results = run_android(*[c[0] for c in cases])
        for (status, said), (folder, paths, expected) in zip(results, cases):
            with self.subTest(os.path.basename(folder)[:20]):
                self.assertEqual(status, 1, said)
                self.assertIn(expected, said)
                for p in paths:
                    self.assertEqual(read(p), read(FRESH))
                self.assertEqual(os.listdir(os.path.join(folder, "app")), ["build.gradle"])
        os.chmod(os.path.join(self.top, "read-only", "app", "build.gradle"), 0o644)

    def test_two_android_steps_at_once(self):
        # Two builds of one project at once: each may find the script open in the other or
        # already patched by it. The script is patched exactly every time, nothing is left
        # beside it, and neither says it failed: each says what it saw.
        said_by_kind = {}
        for round_ in range(30):
            folder, path = self.project("both%d" % round_)
            results = run_android(folder, folder)
            self.assertEqual(read(path), read(PATCHED), "round %d" % round_)
            self.assertEqual(os.listdir(os.path.join(folder, "app")), ["build.gradle"])
            for status, said in results:
                self.assertEqual(status, 0, "round %d:\n%s" % (round_, said))
                self.assertNotIn("NOT changed", said)
                last = [line for line in said.splitlines() if line and line[0] not in "-+ @"][-1]
                kind = last.split(": ", 1)[-1].split(";")[0]
                said_by_kind[kind] = said_by_kind.get(kind, 0) + 1
        # Seen in each run: "(written)" from both or one, the other "changed by another
        # program meanwhile (another build, it seems)".
        self.assertIn("(written)", said_by_kind, said_by_kind)

    def test_a_script_held_open_by_another_program(self):
        # A Windows program holds the script open for about three seconds (ping's standard
        # input), so the library cannot replace it. Alone, the stand-in says so (exit 1,
        # the script as it was); when another build patches the script while it waits,
        # it says that the script is patched (exit 0).
        body = r"""set -uo pipefail
cd "$1"
source scripts/wine-env.sh
wine_start || exit 97
script="$2\app\build.gradle"
host=build/windows/bin/tidewire-host.exe
wine_run --limit 60 cmd /c "ping -n 4 127.0.0.1 > nul < $script" &
holder=$!
sleep 0.5
if [ "$3" = alone ]; then
  wine_run --limit 60 "$host" android "$2"; echo "=== status $?"
  wait "$holder"
else
  wine_run --limit 60 "$host" android "$2" > "$4" 2>&1 &
  first=$!
  wait "$holder"
  wine_run --limit 60 "$host" android "$2" > /dev/null 2>&1; echo "=== second $?"
  wait "$first"; echo "=== status $?"; cat "$4"
fi
wine_stop
"""
        for case in ("alone", "with another build"):
            with self.subTest(case):
                folder, path = self.project(case.replace(" ", "-"))
                out = os.path.join(self.top, "first-" + case.replace(" ", "-") + ".txt")
                run = subprocess.run(["bash", "-c", body, "held", ROOT, wine_path(folder),
                                      case.split()[0], out],
                                     capture_output=True, text=True, timeout=600)
                said = run.stdout
                self.assertEqual(os.listdir(os.path.join(folder, "app")), ["build.gradle"])
                if case == "alone":
                    self.assertIn("=== status 1", said)
                    self.assertIn("NOT changed: the library could not replace the script with "
                                  "the text above: another program had the script open", said)
                    self.assertEqual(read(path), read(FRESH))
                else:
                    self.assertIn("=== second 0", said)
                    self.assertIn("=== status 0", said)
                    self.assertIn("changed by another program meanwhile (another build, it "
                                  "seems); this build's library did not write it: another "
                                  "program had the script open", said)
                    self.assertIn("the script is patched, exactly as this build would have "
                                  "patched it", said)
                    self.assertEqual(read(path), read(PATCHED))


if __name__ == "__main__":
    unittest.main()
