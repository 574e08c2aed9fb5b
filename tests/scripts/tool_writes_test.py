"""The tools' own writes on real file systems: the checker and the stand-in with a
temporary folder on a small tmpfs filled to various levels, and save-edit-data over a
file whose mode forbids writing.

A temporary folder the checker cannot fill is its documented status 2 with the real
cause ("the disk is full"), never "cannot load the library" (status 4) nor a system
error without words ("error 0"), and nothing is left in it. Where mounting is not
allowed, the full-folder tests are reported skipped with mount's reason.
"""

import os
import shutil
import stat
import tempfile
import unittest

import winehost

ROOT = winehost.ROOT
DOCUMENT = os.path.join(ROOT, "resources", "Tidewire.json")


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class FullTemporaryFolder(unittest.TestCase):
    def setUp(self):
        if not winehost.built():
            self.skipTest("the Windows build (build/windows/bin) is missing")
        # Room for the checker's private folder when empty: its copy of itself as a
        # host of another language (1.5 MB) and what the resource writer makes beside it.
        self.temp = winehost.mount_tmpfs(self, "4m")
        library = ["--library", winehost.wine_path(winehost.LIBRARY)]
        document = winehost.wine_path(DOCUMENT)
        self.commands = []
        for exe in (winehost.CHECKER, winehost.HOST):
            self.commands += [
                [exe] + library + ["check", document],
                [exe] + library + ["--host-language", "FR", "check", document],
                [exe] + library + ["--host-language", "FR", "show"],
            ]
        self.commands.append([winehost.HOST, "show"])

    def test_each_level_gives_status_2_and_the_cause_or_works(self):
        # 0 bytes, a few KB, less than the library, and 1.5 to 3 MB, where the copy of
        # the program fits but the resource writer's work does not.
        for free_kb in (0, 4, 64, 300, 1600, 2200, 3000):
            free = winehost.leave_free(self.temp, free_kb)
            results = winehost.run_all(self.commands, temp=self.temp)
            for argv, (status, out, err) in zip(self.commands, results):
                said = out + err
                with self.subTest(free=free, command=" ".join(os.path.basename(a) for a in argv)):
                    self.assertIn(status, (0, 2), said)
                    if status == 2:
                        self.assertIn("the disk is full", said)
                    self.assertNotIn("cannot load the library", said)
                    self.assertNotIn("error 0", said)
                    self.assertNotIn("error 112", said)
                    if free_kb == 0:
                        self.assertEqual(status, 2, "nothing fits in a full folder:\n" + said)
                    if status == 0 and "check" in argv:
                        self.assertIn("Verdict: clean", said)
                    # Every private folder and copy is gone, failures included.
                    self.assertEqual(sorted(os.listdir(self.temp)),
                                     ["filler"] if os.path.exists(os.path.join(self.temp, "filler"))
                                     else [], "left in TEMP")

    def test_with_room_again_everything_works(self):
        winehost.leave_free(self.temp, 0)
        os.remove(os.path.join(self.temp, "filler"))
        for argv, (status, out, err) in zip(self.commands,
                                            winehost.run_all(self.commands, temp=self.temp)):
            with self.subTest(command=" ".join(os.path.basename(a) for a in argv)):
                self.assertEqual(status, 0, out + err)
        self.assertEqual(os.listdir(self.temp), [])


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class ReadOnlyFile(unittest.TestCase):
    def setUp(self):
        if not winehost.built():
            self.skipTest("the Windows build (build/windows/bin) is missing")
        self.folder = tempfile.mkdtemp(prefix="tw-read-only.")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_save_edit_data_and_icon_leave_a_read_only_file_as_it_is(self):
        block = os.path.join(self.folder, "block.bin")
        icon = os.path.join(self.folder, "MakeIconEx.png")
        for path in (block, icon):
            with open(path, "wb") as f:
                f.write(b"the user's own bytes")
            os.chmod(path, 0o444)
        runs = [[winehost.HOST, "save-edit-data", winehost.wine_path(block)],
                [winehost.HOST, "icon", winehost.wine_path(self.folder)]]
        for argv, path, (status, out, err) in zip(runs, (block, icon), winehost.run_all(runs)):
            with self.subTest(command=argv[1]):
                said = out + err
                self.assertEqual(status, 1, said)
                self.assertIn("cannot write %s: the file is read-only" % winehost.wine_path(path),
                              said)
                self.assertNotIn("saved", said.replace("nothing saved", ""))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"the user's own bytes")
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444)
        # Nothing beside them: no part file left behind.
        self.assertEqual(sorted(os.listdir(self.folder)), ["MakeIconEx.png", "block.bin"])


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class FullDiskSave(unittest.TestCase):
    """save-edit-data and icon over older files on a real full disk: the part file
    they write first finds no room, and must not be left behind."""

    def setUp(self):
        if not winehost.built():
            self.skipTest("the Windows build (build/windows/bin) is missing")
        self.disk = winehost.mount_tmpfs(self, "64k")

    def test_a_full_disk_keeps_the_older_files_and_leaves_nothing(self):
        block = os.path.join(self.disk, "block.bin")
        icon = os.path.join(self.disk, "MakeIconEx.png")
        for path in (block, icon):
            with open(path, "wb") as f:
                f.write(b"an older file")
        self.assertEqual(winehost.leave_free(self.disk, 0), 0)
        runs = [[winehost.HOST, "save-edit-data", winehost.wine_path(block)],
                [winehost.HOST, "icon", winehost.wine_path(self.disk)]]
        for argv, path, (status, out, err) in zip(runs, (block, icon), winehost.run_all(runs)):
            with self.subTest(command=argv[1]):
                said = out + err
                self.assertEqual(status, 1, said)
                self.assertIn("cannot write %s: the disk is full" % winehost.wine_path(path), said)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), b"an older file")
        self.assertEqual(sorted(os.listdir(self.disk)), ["MakeIconEx.png", "block.bin", "filler"])


if __name__ == "__main__":
    unittest.main()
