"""Runs the built Windows programs under Wine from the Unix side, for the tests that
make their own file systems (a small tmpfs, a read-only mount, names Windows cannot
hold): every program of one call runs in one Wine run of its own (scripts/wine-env.sh),
and each gives back its exit status and what it printed."""

import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
BIN = os.path.join(ROOT, "build", "windows", "bin")
HOST = os.path.join(BIN, "tidewire-host.exe")
CHECKER = os.path.join(BIN, "tidewire-check.exe")
LIBRARY = os.path.join(BIN, "Tidewire.mfx")

# The status the script gives when Wine itself could not be started.
WINE_DID_NOT_START = 97


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def built():
    return all(os.path.isfile(p) for p in (HOST, CHECKER, LIBRARY))


def run_all(runs, temp=None, limit=300):
    """Runs each of `runs` (a list of argument lists: a program's Unix path, then its
    arguments) in one Wine run, with TEMP and TMP set to the Unix folder `temp` when one
    is given. Gives a list of (status, standard output, standard error)."""
    with tempfile.TemporaryDirectory(prefix="tw-winehost.") as scratch:
        lines = ["set -uo pipefail", 'cd "$1"', "source scripts/wine-env.sh",
                 "wine_start || exit %d" % WINE_DID_NOT_START]
        for k, argv in enumerate(runs):
            out = os.path.join(scratch, "%d.out" % k)
            err = os.path.join(scratch, "%d.err" % k)
            program = wine_path(argv[0])
            words = " ".join(_quoted_for_cmd(a) for a in argv[1:])
            if temp is not None:
                # Wine gives a program the TEMP of its own registry, whatever the Unix
                # environment says; the system's command interpreter sets it for one run.
                t = wine_path(temp)
                command = ["cmd", "/c", "set TEMP=%s&& set TMP=%s&& %s %s" % (t, t, program, words)]
            else:
                command = [argv[0]] + list(argv[1:])
            lines.append("wine_run --limit %d --out %s --err %s %s < /dev/null; echo $? > %s"
                         % (limit, _sh(out), _sh(err), " ".join(_sh(c) for c in command),
                            _sh(out + ".status")))
        lines.append("wine_stop")
        script = "\n".join(lines) + "\n"
        done = subprocess.run(["bash", "-c", script, "winehost", ROOT], capture_output=True,
                              text=True, timeout=limit * (len(runs) + 2))
        if done.returncode == WINE_DID_NOT_START:
            raise RuntimeError("Wine could not be started: " + done.stderr)
        results = []
        for k in range(len(runs)):
            out = os.path.join(scratch, "%d.out" % k)
            with open(out + ".status") as f:
                status = int(f.read().strip())
            results.append((status, _read(out), _read(os.path.join(scratch, "%d.err" % k))))
        return results


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


def _sh(word):
    return "'" + word.replace("'", "'\\''") + "'"


def _quoted_for_cmd(word):
    return '"%s"' % word if (" " in word or not word) else word


def mount_tmpfs(test, size):
    """Mounts a tmpfs of `size` (mount's words: "256k") for the test and gives its
    folder; skips the test, with mount's own message, where mounting is not allowed."""
    folder = tempfile.mkdtemp(prefix="tw-tmpfs.")
    test.addCleanup(os.rmdir, folder)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        test.skipTest("a tmpfs cannot be mounted here (mount said: %s)"
                      % (mounted.stderr.strip() or "status %d" % mounted.returncode))
    test.addCleanup(subprocess.run, ["umount", folder], check=True)
    return folder


def leave_free(folder, kilobytes):
    """Fills the tmpfs at `folder` until `kilobytes` KB are free (0: to the last byte)."""
    filler = os.path.join(folder, "filler")
    if os.path.exists(filler):
        os.remove(filler)
    st = os.statvfs(folder)
    fill = (st.f_bavail * st.f_frsize) // 1024 - kilobytes
    if fill > 0:
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=1024", "count=%d" % fill],
                       capture_output=True)
    if kilobytes == 0:
        # dd stops at the first write the file system refuses (status 1).
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=1024", "oflag=append",
                        "conv=notrunc"], capture_output=True)
        subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=1", "oflag=append",
                        "conv=notrunc"], capture_output=True)
    st = os.statvfs(folder)
    return st.f_bavail * st.f_frsize
