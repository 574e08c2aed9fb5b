"""The stand-in's flash command on real folders made from the Unix side: the Flash
folder the library really used, and every file the build folder does not hold whole
(missing, cut or stale) with the reason the stand-in can tell, exit status 1.

What the report must list is worked out here from the Unix side alone: each file of
the Flash folder (names beginning with a dot are left out by design) whose copy in the
build folder is not there under exactly its name with exactly its bytes. The report is
held to that list both ways, so a file it misses and a file it wrongly names both fail.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import winehost


def tree_files(top):
    """Every file below `top` by its path from there, with Windows' separators, skipping
    names that begin with a dot at every depth; folder links are followed."""
    found = {}
    for folder, folders, files in os.walk(top, followlinks=True):
        folders[:] = [d for d in folders if not d.startswith(".")]
        for name in files:
            if name.startswith("."):
                continue
            path = os.path.join(folder, name)
            found[os.path.relpath(path, top).replace(os.sep, "\\")] = path
    return found


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def not_whole(flash, build):
    """The files of `flash` that `build` does not hold whole, from the Unix side."""
    out = set()
    for name, path in tree_files(flash).items():
        unix = name.replace("\\", "/") if "\\" not in os.path.basename(path) else None
        copy = os.path.join(build, unix) if unix is not None else None
        if copy is None or not os.path.isfile(copy) or read(copy) != read(path):
            out.add(name)
    return out


def reported(out):
    """The report's lines below its heading: name -> (what, the rest of the line)."""
    lines = out.split("\n")
    rows = {}
    if not any(l.startswith("Not whole in the build folder") for l in lines):
        return rows
    start = next(k for k, l in enumerate(lines) if l.startswith("Not whole in the build folder"))
    for line in lines[start + 1:]:
        if not line.strip():
            continue
        what, rest = line[:8].strip(), line[9:]
        name, _, why = rest.partition(": ")
        if " (" in name and not name.endswith(" ") and name.endswith(")"):
            name = name[:name.rindex(" (")]
        rows[name] = (what, why)
    return rows


class FlashFixture(unittest.TestCase):
    """A copy of the built library in a folder of its own, the Flash folders beside it."""

    def setUp(self):
        if not winehost.built():
            self.skipTest("the Windows build (build/windows/bin) is missing")
        self.top = tempfile.mkdtemp(prefix="tw-flash.")
        self.addCleanup(shutil.rmtree, self.top, True)
        self.lib = os.path.join(self.top, "lib")
        os.makedirs(self.lib)
        shutil.copy(winehost.LIBRARY, os.path.join(self.lib, "Tidewire.mfx"))

    def flash_folder(self, name="Tidewire.Flash"):
        folder = os.path.join(self.lib, name)
        os.makedirs(folder)
        return folder

    def flash(self, build, *options):
        argv = [winehost.HOST, "--library", winehost.wine_path(os.path.join(self.lib, "Tidewire.mfx"))]
        argv += list(options) + ["flash", winehost.wine_path(build) + "\\"]
        return winehost.run_all([argv])[0]

    def check_report(self, flash, build, status, out, reasons):
        """The report lists exactly what the Unix side finds not whole, each with the
        words of `reasons` (name -> words); nothing not whole is said to be added."""
        expected = not_whole(flash, build)
        rows = reported(out)
        self.assertEqual(set(rows), expected, out)
        self.assertEqual(status, 1 if expected else 0, out)
        for name, words in reasons.items():
            self.assertIn(name, rows, out)
            self.assertIn(words, rows[name][1], "%s: %s" % (name, out))
        for line in out.split("\n"):
            if line.startswith(("added ", "replaced ")):
                self.assertNotIn(line.split(None, 1)[1], expected, out)


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class FlashReport(FlashFixture):
    def test_names_windows_cannot_hold_and_an_unreadable_source_are_named(self):
        flash = self.flash_folder()
        names = ["x?", "st*r", "CON", "nul.txt", "dot.", "blank ", "Case", "case", "ok.txt",
                 ".hidden", "a\\b.txt", "locked.bin"]
        for name in names:
            with open(os.path.join(flash, name), "wb") as f:
                f.write(("%s: its own bytes" % name).encode())
        os.makedirs(os.path.join(flash, "sub"))
        os.makedirs(os.path.join(flash, ".git"))
        for path in ("sub/inner.bin", ".git/config"):
            with open(os.path.join(flash, path), "wb") as f:
                f.write(b"inner")
        os.chmod(os.path.join(flash, "locked.bin"), 0)
        # A file that opens but cannot be read, even by root: every read of it fails.
        os.symlink("/proc/self/mem", os.path.join(flash, "unreadable.bin"))
        build = os.path.join(self.top, "build")
        os.makedirs(build)
        status, out, err = self.flash(build)
        self.assertIn("Flash folder: %s\\Tidewire.Flash (beside the library, for a host of "
                      "language EN)" % winehost.wine_path(self.lib), out)
        cannot = "Windows cannot hold the name"
        reasons = {
            "x?": cannot + " (it holds ?)",
            "st*r": cannot + " (it holds *)",
            "CON": cannot + " (CON names a device)",
            "nul.txt": cannot + " (nul names a device)",
            "dot.": cannot + " (it ends with a dot)",
            "blank ": cannot + " (it ends with a blank)",
            "a\\b.txt": "its name holds \\ or /, which Windows reads as a path: the library "
                        "leaves such names out by design",
            "unreadable.bin": "the file of the Flash folder cannot be read",
        }
        # Only one of Case and case can be in the build folder, holding either's bytes.
        for name in ("Case", "case"):
            if name in not_whole(flash, build):
                reasons[name] = "Windows holds only one of names that differ only in case"
        self.check_report(flash, build, status, out, reasons)
        self.assertEqual(status, 1)
        # As root the mode of locked.bin does not stop reading: it is copied whole (the
        # same mode for another user: FlashReportAsAnotherUser).
        if os.geteuid() == 0:
            self.assertNotIn("locked.bin", reported(out))
        self.assertNotIn(".hidden", out)
        self.assertNotIn(".git", out)
        self.assertIn("added    ok.txt", out)

    def test_the_flash_folder_the_library_uses_is_named(self):
        # A copy of the stand-in in a program folder of its own, with Flash folders
        # beside the library, in the program's folder and in its Data/Runtime folder.
        program = os.path.join(self.top, "program")
        os.makedirs(os.path.join(program, "Data", "Runtime"))
        host = os.path.join(program, "tidewire-host.exe")
        shutil.copy(winehost.HOST, host)
        places = {
            "beside": os.path.join(self.lib, "Tidewire.%s"),
            "program": os.path.join(program, "Tidewire.%s"),
            "runtime": os.path.join(program, "Data", "Runtime", "Tidewire.%s"),
        }
        cases = [
            # (the Flash folders there, host language, the one the library takes, words)
            ([("beside", "Flash"), ("beside", "FR.Flash")], "FR", ("beside", "FR.Flash"),
             "beside the library, for a host of language FR"),
            ([("beside", "Flash"), ("beside", "FR.Flash")], "EN", ("beside", "Flash"),
             "beside the library, for a host of language EN"),
            ([("beside", "Flash"), ("program", "JP.Flash")], "JP", ("program", "JP.Flash"),
             "in the host program's folder, for a host of language JP"),
            ([("beside", "Flash"), ("runtime", "FR.Flash")], "FR", ("runtime", "FR.Flash"),
             "in the host program's Data\\Runtime folder, for a host of language FR"),
            ([("program", "Flash"), ("runtime", "Flash")], "EN", ("program", "Flash"),
             "in the host program's folder, for a host of language EN"),
        ]
        for k, (present, language, chosen, words) in enumerate(cases):
            for where, name in present:
                folder = places[where] % name
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                with open(os.path.join(folder, "which.txt"), "w") as f:
                    f.write("%s %s" % (where, name))
            build = os.path.join(self.top, "build%d" % k)
            os.makedirs(build)
            run = [[host, "--library", winehost.wine_path(os.path.join(self.lib, "Tidewire.mfx")),
                     "--host-language", language, "flash", winehost.wine_path(build) + "\\"]]
            status, out, err = winehost.run_all(run)[0]
            with self.subTest(case=k):
                self.assertEqual(status, 0, out + err)
                path = places[chosen[0]] % chosen[1]
                shown = winehost.wine_path(path)
                if chosen[0] != "beside":
                    # The library forms the path as the program folder, "/", the rest.
                    inside = shown[len(winehost.wine_path(program)) + 1:]
                    shown = winehost.wine_path(program) + "/" + inside.replace("\\", "/")
                self.assertIn("Flash folder: %s (%s)" % (shown, words), out)
                with open(os.path.join(build, "which.txt")) as f:
                    self.assertEqual(f.read(), "%s %s" % chosen)
            for where, name in present:
                shutil.rmtree(places[where] % name)
        # None anywhere: said, and nothing to report.
        status, out, err = self.flash(os.path.join(self.top, "build0"))
        self.assertEqual(status, 0, out + err)
        self.assertIn("Flash folder: none (the library looked for Tidewire.EN.Flash and "
                      "Tidewire.Flash", out)


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class FlashReportOnRealDisks(FlashFixture):
    """A full tmpfs and a read-only mount as build folders (mounted here: where that is
    not allowed, skipped with mount's reason)."""

    def test_a_full_disk_is_named_for_each_file_not_whole(self):
        flash = self.flash_folder()
        for k in (1, 2, 3):
            with open(os.path.join(flash, "big%d.bin" % k), "wb") as f:
                f.write(bytes([k]) * 100000)
        for name in ("a.txt", "b.txt", "c.txt"):
            with open(os.path.join(flash, name), "wb") as f:
                f.write(name.encode() * 3)
        os.makedirs(os.path.join(flash, "sub"))
        with open(os.path.join(flash, "sub", "inner.bin"), "wb") as f:
            f.write(b"i" * 5000)
        disk = winehost.mount_tmpfs(self, "512k")
        build = os.path.join(disk, "build")
        os.makedirs(build)
        winehost.leave_free(disk, 150)
        status, out, err = self.flash(build)
        expected = not_whole(flash, build)
        self.assertTrue(expected, "150 KB took the whole Flash folder:\n" + out)
        self.check_report(flash, build, status, out,
                          {name: "the disk is full" for name in expected})
        # Over older whole copies: each one the library could not replace is named.
        os.remove(os.path.join(disk, "filler"))
        for name, path in tree_files(flash).items():
            copy = os.path.join(build, name.replace("\\", "/"))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            with open(copy, "wb") as f:
                f.write(b"an older copy")
        winehost.leave_free(disk, 150)
        status, out, err = self.flash(build)
        expected = not_whole(flash, build)
        self.assertTrue(expected, out)
        self.check_report(flash, build, status, out,
                          {name: "the disk is full" for name in expected})

    def test_a_read_only_build_folder_is_named(self):
        flash = self.flash_folder()
        for name in ("kept.txt", "new.txt"):
            with open(os.path.join(flash, name), "wb") as f:
                f.write(b"the Flash folder's " + name.encode())
        build = os.path.join(self.top, "build")
        os.makedirs(build)
        with open(os.path.join(build, "kept.txt"), "wb") as f:
            f.write(b"an older copy")
        os.chmod(os.path.join(build, "kept.txt"), 0o444)
        # As root a file's mode stops no write: a read-only bind mount does.
        mounted = subprocess.run(["mount", "--bind", build, build], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("a bind mount cannot be made here (mount said: %s)" % mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", build], check=True)
        remounted = subprocess.run(["mount", "-o", "remount,bind,ro", build], capture_output=True,
                                   text=True)
        if remounted.returncode != 0:
            self.skipTest("the bind mount cannot be made read-only (mount said: %s)"
                          % remounted.stderr.strip())
        status, out, err = self.flash(build)
        self.check_report(flash, build, status, out, {
            "kept.txt": "its copy in the build folder is read-only",
            "new.txt": "the folder takes no new file",
        })
        self.assertEqual(reported(out)["kept.txt"][0], "stale")
        self.assertEqual(reported(out)["new.txt"][0], "missing")


NOBODY = 65534


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class FlashReportAsAnotherUser(unittest.TestCase):
    """A file and a folder of the Flash folder that the user who builds may not read
    (mode 000): root reads them anyway, so the stand-in runs as the unprivileged user
    nobody, in a Wine prefix of that user's own (Wine takes no other user's)."""

    def setUp(self):
        if not winehost.built():
            self.skipTest("the Windows build (build/windows/bin) is missing")
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("running as another user needs root and setpriv")
        self.top = tempfile.mkdtemp(prefix="tw-flash-nobody.")
        self.addCleanup(shutil.rmtree, self.top, True)
        os.chmod(self.top, 0o755)
        self.home = os.path.join(self.top, "home")
        os.makedirs(self.home)
        os.chown(self.home, NOBODY, NOBODY)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home,
                    "WINEPREFIX": os.path.join(self.home, "prefix"), "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"}
        made = self.as_nobody(["wineboot", "-i"])
        if made.returncode != 0:
            self.skipTest("no Wine prefix can be made for nobody (wineboot said: %s)"
                          % made.stderr.strip()[-300:])
        # That prefix's own server, ended with the test.
        self.addCleanup(self.as_nobody, ["wineserver", "-k"])

    def as_nobody(self, argv, timeout=600):
        return subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                               "--clear-groups"] + argv, env=self.env, capture_output=True,
                              text=True, timeout=timeout, cwd=self.home)

    def test_what_the_user_may_not_read_is_named(self):
        lib = os.path.join(self.top, "lib")
        flash = os.path.join(lib, "Tidewire.Flash")
        os.makedirs(os.path.join(flash, "closed"))
        shutil.copy(winehost.LIBRARY, lib)
        for name, text in (("open.txt", "open"), ("locked.txt", "secret"),
                           ("closed/inner.txt", "inner")):
            with open(os.path.join(flash, name), "w") as f:
                f.write(text)
        os.chmod(os.path.join(flash, "locked.txt"), 0)
        os.chmod(os.path.join(flash, "closed"), 0)
        program = os.path.join(self.home, "tidewire-host.exe")
        shutil.copy(winehost.HOST, program)
        build = os.path.join(self.home, "build")
        os.makedirs(build)
        for path in (program, build):
            os.chown(path, NOBODY, NOBODY)
        done = self.as_nobody(["wine", program, "--library",
                               winehost.wine_path(os.path.join(lib, "Tidewire.mfx")), "flash",
                               winehost.wine_path(build) + "\\"])
        out = done.stdout.replace("\r", "")
        self.assertEqual(done.returncode, 1, out + done.stderr)
        rows = reported(out)
        self.assertEqual(rows, {
            "locked.txt": ("missing", "the file of the Flash folder cannot be read (access denied)"),
            "closed\\": ("missing", "the folder cannot be read (access denied)"),
        }, out)
        self.assertIn("added    open.txt", out)
        self.assertEqual(sorted(os.listdir(build)), ["open.txt"])


if __name__ == "__main__":
    unittest.main()
