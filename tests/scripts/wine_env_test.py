"""Tests of scripts/wine-env.sh: runs of Wine that leave each other alone.

Each case drives the sourced helpers through bash, as the scripts do, with real Wine
programs: a batch file that waits for a file to appear plays a long test program.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Waits (pinging itself once a second) until RELEASE exists, then exits with 7, a status
# of its own that tells a program that finished from one that was stopped.
WAITER = """@echo off
:wait
if exist "%~dp0release" exit /b 7
ping -n 2 127.0.0.1 >nul
goto wait
"""


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.2)
    return False


@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "Wine is not installed")
class WineRuns(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wine-env-test.")
        with open(os.path.join(self.dir, "waiter.bat"), "w", newline="\r\n") as f:
            f.write(WAITER)
        self.waiter = wine_path(os.path.join(self.dir, "waiter.bat"))
        self.procs = []

    def tearDown(self):
        open(os.path.join(self.dir, "release"), "w").close()
        self.tearDown_orphan()
        for p in self.procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(60)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def bash(self, body):
        """Starts a run: bash with wine-env.sh sourced and a started prefix, then BODY."""
        script = (
            "set -euo pipefail\nshopt -s inherit_errexit\n"
            f"cd '{ROOT}'\nsource scripts/wine-env.sh\n"
            "trap wine_stop EXIT\nwine_start\n"
            f"echo \"$WINEPREFIX\" > \"{self.dir}/prefix.$$\"\n" + body)
        p = subprocess.Popen(["bash", "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.procs.append(p)
        return p

    def prefix_of(self, p):
        path = os.path.join(self.dir, f"prefix.{p.pid}")
        self.assertTrue(wait_for(lambda: os.path.exists(path), 300), "the run did not start Wine")
        with open(path) as f:
            return f.read().strip()

    def run_waiter(self):
        """A run whose one program waits for the release file; prints its status."""
        p = self.bash(f"rc=0; wine_run --limit 300 cmd /c '{self.waiter}' || rc=$?\necho \"status $rc\"\n")
        prefix = self.prefix_of(p)
        # The waiter runs once its run's services are up and cmd has started.
        self.assertTrue(wait_for(lambda: self.has_process(prefix, "cmd.exe"), 120),
                        "the waiting program did not start")
        return p, prefix

    @staticmethod
    def has_process(prefix, name):
        out = subprocess.run(["bash", "-c", f"source '{ROOT}/scripts/wine-env.sh'; wine_processes '{prefix}'"],
                             capture_output=True, text=True).stdout
        return name in out

    def release_and_finish(self, p):
        open(os.path.join(self.dir, "release"), "w").close()
        out, err = p.communicate(timeout=300)
        return out, err

    def test_a_second_run_neither_shares_nor_stops_the_first(self):
        first, first_prefix = self.run_waiter()
        # A whole second run, start to end, while the first one's program runs.
        second = self.bash("wine_run --limit 120 cmd /c exit 3 || echo \"second $?\"\n")
        out2, err2 = second.communicate(timeout=300)
        self.assertEqual(second.returncode, 0, err2)
        self.assertIn("second 3", out2)
        out, err = self.release_and_finish(first)
        self.assertIn("status 7", out, err)
        with open(os.path.join(self.dir, f"prefix.{second.pid}")) as f:
            second_prefix = f.read().strip()
        self.assertNotEqual(first_prefix, second_prefix)
        self.assertFalse(os.path.exists(second_prefix), "the second run left its prefix")
        self.assertFalse(os.path.exists(first_prefix), "the first run left its prefix")

    def test_output_that_cannot_be_written_is_not_a_program_that_finished(self):
        # A program that ends well (cmd /c echo) whose output goes to a full device, on
        # the standard output and through --out: the output is lost, and so is the run.
        run = self.bash("rc=0; wine_run --limit 120 cmd /c echo lost >/dev/full || rc=$?\n"
                        "echo \"stdout $rc\"\n"
                        "rc=0; wine_run --limit 120 --out /dev/full cmd /c echo lost || rc=$?\n"
                        "echo \"out $rc\"\n"
                        "rc=0; wine_run --limit 120 cmd /c echo kept || rc=$?\n"
                        "echo \"kept $rc\"\n")
        out, err = run.communicate(timeout=300)
        self.assertEqual(run.returncode, 0, err)
        self.assertIn("stdout 6", out, err)
        self.assertIn("out 6", out, err)
        self.assertIn("kept 0", out, err)
        self.assertEqual(err.count("could not be written in full"), 2, err)

    def test_a_program_whose_server_ends_its_programs_did_not_finish(self):
        p, prefix = self.run_waiter()
        env = dict(os.environ, WINEPREFIX=prefix)
        subprocess.run(["wineserver", "-k"], env=env, check=False)
        out, err = p.communicate(timeout=300)
        self.assertIn("status 125", out, err)
        self.assertIn("did not finish", err)

    def test_a_program_at_its_time_limit_is_stopped(self):
        p = self.bash(f"rc=0; wine_run --limit 5 cmd /c '{self.waiter}' || rc=$?\necho \"status $rc\"\n")
        out, err = p.communicate(timeout=300)
        self.assertIn("status 124", out, err)
        self.assertIn("time limit of 5 s", err)

    def test_a_killed_run_leaves_nothing_that_breaks_the_next(self):
        p, prefix = self.run_waiter()
        self.orphan = prefix
        os.kill(p.pid, signal.SIGKILL)  # the script alone: its program and server live on
        p.wait(60)
        p.stdout.close()  # the orphaned program holds the other ends
        p.stderr.close()
        # A prefix of a run that ended long ago and whose server has gone.
        runs = os.path.dirname(prefix)
        stale = os.path.join(runs, "run-4194303-1")
        os.makedirs(os.path.join(stale, "drive_c"), exist_ok=True)
        nxt = self.bash("wine_run --limit 120 --out \"$WINEPREFIX.out\" cmd /c echo fine\n"
                        "cat \"$WINEPREFIX.out\"; rm -f \"$WINEPREFIX.out\"\n")
        out, err = nxt.communicate(timeout=300)
        self.assertEqual(nxt.returncode, 0, err)
        self.assertEqual(out.strip(), "fine")  # no carriage return either
        self.assertFalse(os.path.exists(stale), "the ended run's prefix was not removed")
        self.assertTrue(os.path.exists(prefix), "the killed run's prefix was removed under its live server")

    def tearDown_orphan(self):
        prefix = getattr(self, "orphan", None)
        if prefix:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), check=False)
            subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=prefix), check=False)
            shutil.rmtree(prefix, ignore_errors=True)


class WinePaths(unittest.TestCase):
    def test_paths(self):
        cases = [
            ("/a/b c/d.json", "Z:\\a\\b c\\d.json"),
            ("/", "Z:\\"),
            ("rel/x", "Z:\\tmp\\rel\\x"),
        ]
        for given, expected in cases:
            with self.subTest(given=given):
                out = subprocess.run(["bash", "-c", f"source '{ROOT}/scripts/wine-env.sh'; cd /tmp; wine_path '{given}'"],
                                     capture_output=True, text=True, check=True).stdout
                self.assertEqual(out.rstrip("\n"), expected)


if __name__ == "__main__":
    unittest.main()
