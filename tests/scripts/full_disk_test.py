"""The Android build script on a real full disk: the built Tidewire.mfx, driven by the
host stand-in under Wine, patches a project on a small tmpfs filled to the last byte.

The library's own fault tests fail its file calls through the stand-in; this one lets
the file system fail them, as a user's full build machine would. It mounts the tmpfs
itself (that needs root, or the right to mount); where mounting is not allowed it is
reported skipped with the reason, never passed.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
HOST = os.path.join(ROOT, "build", "windows", "bin", "tidewire-host.exe")
LIBRARY = os.path.join(ROOT, "build", "windows", "bin", "Tidewire.mfx")
FIXTURES = os.path.join(ROOT, "tests", "build_prep", "fixtures")


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def read(path):
    with open(path, "rb") as f:
        return f.read()


class TmpfsProject(unittest.TestCase):
    """A project on a tmpfs of its own; the test classes below say how it is mounted."""

    # The tmpfs's options: its size, and (for a folder that cannot take a new file) its
    # number of files.
    options = "size=64k"

    def setUp(self):
        if not (os.path.isfile(HOST) and os.path.isfile(LIBRARY)):
            self.skipTest("the Windows build (build/windows/bin) is missing")
        self.mount = tempfile.mkdtemp(prefix="tw-full-disk.")
        self.addCleanup(os.rmdir, self.mount)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", self.options, "tmpfs", self.mount],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("a tmpfs cannot be mounted here (mount said: %s)"
                          % (mounted.stderr.strip() or "status %d" % mounted.returncode))
        self.addCleanup(subprocess.run, ["umount", self.mount], check=True)
        self.app = os.path.join(self.mount, "proj", "app")
        os.makedirs(self.app)
        self.script = os.path.join(self.app, "build.gradle")
        self.fresh = read(os.path.join(FIXTURES, "app-build.gradle"))
        with open(self.script, "wb") as f:
            f.write(self.fresh)

    def fill(self):
        """Fills the tmpfs to the last byte and gives the filler's path."""
        filler = os.path.join(self.mount, "filler")
        # dd stops at the first write the file system refuses (and says so: status 1).
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=1024"], capture_output=True)
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=1", "oflag=append", "conv=notrunc"],
                       capture_output=True)
        st = os.statvfs(self.mount)
        self.assertEqual(st.f_bavail, 0, "the tmpfs is not full")
        with self.assertRaises(OSError, msg="the full tmpfs still takes a new file's bytes"):
            with open(os.path.join(self.mount, "probe"), "wb") as f:
                f.write(b"x" * 4096)
                f.flush()
                os.fsync(f.fileno())
        os.remove(os.path.join(self.mount, "probe"))
        return filler

    def prepare(self, status):
        """PrepareAndroidBuild over the project, through the stand-in in a Wine run of its own;
        the stand-in's exit status must be `status`. Gives what it printed."""
        body = ('set -uo pipefail\ncd "$1"\nsource scripts/wine-env.sh\n'
                "wine_start || exit 97\n"
                'wine_run --limit 900 build/windows/bin/tidewire-host.exe android "$2"\n'
                "rc=$?\nwine_stop\nexit $rc\n")
        run = subprocess.run(["bash", "-c", body, "prepare", ROOT, wine_path(os.path.dirname(self.app))],
                             capture_output=True, text=True, timeout=1800)
        self.assertNotEqual(run.returncode, 97, "Wine could not be started: " + run.stderr)
        self.assertEqual(run.returncode, status, "the stand-in's status:\n" + run.stdout + run.stderr)
        return run.stdout



@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class FullDisk(TmpfsProject):
    def test_full_disk_keeps_the_script_and_leaves_nothing(self):
        filler = self.fill()
        said = self.prepare(1)
        self.assertEqual(read(self.script), self.fresh, "the full disk cost the user the script")
        self.assertEqual(sorted(os.listdir(self.app)), ["build.gradle"])
        # The stand-in tells what the library keeps silent: the patch was not written, and
        # why.
        self.assertIn("NOT changed: the library could not replace the script with the text "
                      "above: the disk is full", said)
        # With room again, the next build patches the script exactly as always.
        os.remove(filler)
        self.assertIn("(written)", self.prepare(0))
        self.assertEqual(read(self.script), read(os.path.join(FIXTURES, "app-build.patched.gradle")))
        self.assertEqual(sorted(os.listdir(self.app)), ["build.gradle"])


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class NoRoomForANewFile(TmpfsProject):
    """A file system with bytes free but no file left to make (its four inodes are the
    root, proj, app and the script): the folder cannot take the fresh file the new text is
    written to first."""

    options = "size=1m,nr_inodes=4"

    def test_a_folder_that_cannot_take_a_new_file(self):
        self.assertGreater(os.statvfs(self.mount).f_bavail, 0)
        with self.assertRaises(OSError, msg="the tmpfs still takes a new file"):
            open(os.path.join(self.app, "probe"), "wb").close()
        said = self.prepare(1)
        self.assertEqual(read(self.script), self.fresh)
        self.assertEqual(sorted(os.listdir(self.app)), ["build.gradle"])
        self.assertIn("NOT changed: the library could not replace the script with the text "
                      "above: its folder %s cannot take a new file" % wine_path(self.app), said)


if __name__ == "__main__":
    unittest.main()
