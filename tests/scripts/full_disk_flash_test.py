"""The Flash copy on a real full disk: the built Tidewire.mfx, driven by the host
stand-in's `flash` command under Wine, copies its Flash folder into a build folder on a
small tmpfs with little or no room left.

The library's own fault tests fail its file calls through the stand-in; this one lets
the file system fail them, as a user's full build machine would. Whatever room is left,
no file of the build folder may be cut: each is the Flash folder's whole copy, an older
copy byte for byte, or absent, and no temporary file stays behind. The stand-in's
printed report is not read: the files on the disk are checked. The test mounts the
tmpfs itself (that needs root, or the right to mount); where mounting is not allowed it
is reported skipped with the reason, never passed.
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

# The Flash folder: three files of 100,000 bytes, three small ones and a sub-folder.
BIG = ["big1.bin", "big2.bin", "big3.bin"]
FLASH = {name: bytes((i * 7 + n) % 251 for i in range(100000)) for n, name in enumerate(BIG)}
FLASH.update({
    "a.txt": b"small a\n",
    "b.swc": bytes(range(256)) * 8,
    "c.as": b"package {}\n" * 300,
    os.path.join("sub", "inner.bin"): b"inner" * 700,
})
# What older copies in the build folder hold: other bytes, about half as many, so that
# a copy written over them in place needs room too.
OLDER = {name: bytes(len(data) // 2 + 1) for name, data in FLASH.items()}


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def tree(folder):
    """Every file under `folder` (relative path to bytes), every folder as None."""
    found = {}
    for here, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(here, name), folder)] = None
        for name in files:
            path = os.path.join(here, name)
            found[os.path.relpath(path, folder)] = read(path)
    return found


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class FlashOnAFullDisk(unittest.TestCase):
    def setUp(self):
        if not (os.path.isfile(HOST) and os.path.isfile(LIBRARY)):
            self.skipTest("the Windows build (build/windows/bin) is missing")
        # The library with its Flash folder beside it, on an ordinary disk.
        self.installed = tempfile.mkdtemp(prefix="tw-flash-installed.")
        self.addCleanup(shutil.rmtree, self.installed)
        self.library = os.path.join(self.installed, "Tidewire.mfx")
        shutil.copyfile(LIBRARY, self.library)
        for name, data in FLASH.items():
            write(os.path.join(self.installed, "Tidewire.Flash", name), data)
        self.mount = tempfile.mkdtemp(prefix="tw-flash-full-disk.")
        self.addCleanup(os.rmdir, self.mount)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", self.mount],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("a tmpfs cannot be mounted here (mount said: %s)"
                          % (mounted.stderr.strip() or "status %d" % mounted.returncode))
        self.addCleanup(subprocess.run, ["umount", self.mount], check=True)
        self.build = os.path.join(self.mount, "build")
        self.filler = os.path.join(self.mount, "filler")

    def free(self):
        st = os.statvfs(self.mount)
        return st.f_bavail * st.f_frsize

    def leave_free(self, room):
        """Fills the tmpfs until `room` bytes are left (0: to the last byte)."""
        with open(self.filler, "ab") as f:
            f.write(bytes(max(self.free() - room, 0)))
        if room == 0:
            # dd stops at the first write the file system refuses (and says so: status 1).
            subprocess.run(["dd", "if=/dev/zero", "of=" + self.filler, "bs=1", "oflag=append",
                            "conv=notrunc"], capture_output=True)
        self.assertLessEqual(self.free(), room, "the tmpfs has more room than asked")

    def flash(self):
        """The stand-in's flash command over the build folder, in a Wine run of its own."""
        body = ('set -uo pipefail\ncd "$1"\nsource scripts/wine-env.sh\n'
                "wine_start || exit 97\n"
                'TW_MFX="$2" wine_run --limit 900 build/windows/bin/tidewire-host.exe flash "$3"\n'
                "rc=$?\nwine_stop\nexit $rc\n")
        run = subprocess.run(["bash", "-c", body, "flash", ROOT, wine_path(self.library),
                              wine_path(self.build)], capture_output=True, text=True, timeout=1800)
        self.assertNotEqual(run.returncode, 97, "Wine could not be started: " + run.stderr)
        # Whether the stand-in calls a file left out a failure is its own report's business;
        # a crash or a hang is not.
        self.assertIn(run.returncode, (0, 1), "the stand-in's status:\n" + run.stdout + run.stderr)

    def check_nothing_cut(self, older):
        """Each file of the build folder is whole (the Flash folder's copy), the older copy
        when there was one, or absent; nothing else is there. Gives the names copied."""
        found = tree(self.build)
        copied = []
        for name, data in FLASH.items():
            held = found.pop(name, None)
            if held == data:
                copied.append(name)
                continue
            what = "absent" if held is None else "%d of its %d bytes" % (len(held), len(data))
            if older:
                self.assertTrue(held == OLDER[name], "%s: the older copy was not kept (%s)"
                                % (name, what))
            else:
                self.assertTrue(held is None, "%s was cut: %s" % (name, what))
        found.pop("sub", None)
        self.assertEqual(sorted(found), [], "left in the build folder")
        return copied

    def test_each_file_whole_or_not_at_all(self):
        # (room left, older copies in the build folder first)
        for room, older in [(150 * 1024, False), (60 * 1024, True), (0, True), (0, False)]:
            with self.subTest(room=room, older=older):
                if os.path.exists(self.filler):
                    os.remove(self.filler)  # left by a case that failed
                shutil.rmtree(self.build, ignore_errors=True)
                os.makedirs(self.build)
                if older:
                    for name, data in OLDER.items():
                        write(os.path.join(self.build, name), data)
                self.leave_free(room)
                self.flash()
                copied = self.check_nothing_cut(older)
                # The disk really was too small for the whole folder.
                self.assertLess(len([n for n in copied if n in BIG]), len(BIG), copied)
                # With room again, the next build gets every file whole.
                os.remove(self.filler)
                self.flash()
                self.assertEqual(self.check_nothing_cut(False), list(FLASH))


if __name__ == "__main__":
    unittest.main()
