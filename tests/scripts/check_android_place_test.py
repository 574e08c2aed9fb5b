"""check-android on real places the build cannot write or should not read, beside what
the real step (tidewire-host android, the library's PrepareAndroidBuild) then does under
Wine: a full disk, a hard-linked script, a pipe in the script's place.

The full disk is a 64 KB tmpfs filled to its last byte (mounting needs root or the right
to mount; where it is not allowed that test is reported skipped with the reason).
"""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
HOST = os.path.join(ROOT, "build", "windows", "bin", "tidewire-host.exe")
FIXTURES = os.path.join(ROOT, "tests", "build_prep", "fixtures")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def host(*runs):
    """Each argument list through the stand-in, in one Wine session; gives (status, output)
    of each."""
    body = ['set -u', 'cd "$1"', 'source scripts/wine-env.sh', 'wine_start || exit 97']
    for args in runs:
        body.append("wine_run --limit 120 build/windows/bin/tidewire-host.exe %s < /dev/null; echo \"@@status $?\""
                    % " ".join("'" + a + "'" for a in args))
    body.append("wine_stop")
    run = subprocess.run(["bash", "-c", "\n".join(body), "host", ROOT], capture_output=True, text=True,
                         timeout=900)
    if run.returncode == 97:
        raise AssertionError("Wine could not be started: " + run.stderr)
    results, output = [], []
    for line in run.stdout.split("\n"):
        if line.startswith("@@status "):
            results.append((int(line.split()[1]), "\n".join(output)))
            output = []
        else:
            output.append(line)
    return results


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class CheckAndroidPlaces(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(HOST):
            self.fail("the Windows build (build/windows/bin/tidewire-host.exe) is missing")
        self.fresh = read(os.path.join(FIXTURES, "app-build.gradle"))

    def project(self, root):
        app = os.path.join(root, "proj", "app")
        os.makedirs(app)
        with open(os.path.join(app, "build.gradle"), "wb") as f:
            f.write(self.fresh)
        return os.path.join(root, "proj"), os.path.join(app, "build.gradle")

    def test_a_full_disk_is_said_first_and_the_build_leaves_the_script(self):
        mount = tempfile.mkdtemp(prefix="tw-check-full.")
        self.addCleanup(os.rmdir, mount)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", mount],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("a tmpfs cannot be mounted here (mount said: %s)"
                          % (mounted.stderr.strip() or "status %d" % mounted.returncode))
        self.addCleanup(subprocess.run, ["umount", mount], check=True)
        folder, script = self.project(mount)
        filler = os.path.join(mount, "filler")
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=1024"], capture_output=True)
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=1", "oflag=append", "conv=notrunc"],
                       capture_output=True)
        self.assertEqual(os.statvfs(mount).f_bavail, 0, "the tmpfs is not full")
        (check, said), (_, built) = host(["check-android", wine_path(folder)], ["android", wine_path(folder)])
        self.assertEqual(check, 1, said)
        self.assertIn("The build would change the script so, but will leave it as it is because the disk "
                      "has no room for the new script:", said)
        self.assertIn("Verdict: 1 warning: the build would change the script, but will leave it as it is "
                      "because the disk has no room for the new script", said)
        self.assertNotIn("The build will change the script so", said)
        self.assertIn("NOT changed", built)
        self.assertEqual(read(script), self.fresh)
        # With room, the checker's heading is the plain one again.
        os.remove(filler)
        ((check, said),) = host(["check-android", wine_path(folder)])
        self.assertEqual(check, 0, said)
        self.assertIn("The build will change the script so:", said)

    def test_a_hard_linked_script_is_said_first(self):
        work = tempfile.mkdtemp(prefix="tw-check-link.")
        self.addCleanup(shutil.rmtree, work)
        folder, script = self.project(work)
        os.link(script, os.path.join(work, "other-name.gradle"))
        (check, said), (_, built) = host(["check-android", wine_path(folder)], ["android", wine_path(folder)])
        self.assertEqual(check, 1, said)
        self.assertIn("The build would change the script so, but will leave it as it is because the script "
                      "has other names (a hard link):", said)
        self.assertIn("NOT changed", built)
        self.assertEqual(read(script), self.fresh)

    def test_a_pipe_in_the_scripts_place_is_named_at_once(self):
        work = tempfile.mkdtemp(prefix="tw-check-fifo.")
        self.addCleanup(shutil.rmtree, work)
        os.makedirs(os.path.join(work, "proj", "app"))
        os.mkfifo(os.path.join(work, "proj", "app", "build.gradle"))
        # No writer ever opens the pipe: a checker that opened it would wait for ever (the
        # run's limit would then end it with another status).
        ((check, said),) = host(["check-android", wine_path(os.path.join(work, "proj"))])
        self.assertEqual(check, 2, said)
        self.assertIn("is not a regular file", said)


if __name__ == "__main__":
    unittest.main()
