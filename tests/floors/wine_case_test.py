#!/usr/bin/env python3
"""tools/wine-case.py with a stand-in for wine: a program that ends, one that
ends but leaves a process holding its output, one that never ends after its
results."""

import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tools" / "wine-case.py"
SUMMARY = "[==========] 1 test from 1 test suite ran. (5 ms total)\n[  PASSED  ] 1 test.\n"


def run(wine_body, grace="1"):
    """Runs the wrapper with `wine_body` as the shell script named wine (which
    may write the pid of what it leaves to $WINEPREFIX/left.pid); (exit code,
    output, seconds, that pid or None)."""
    with tempfile.TemporaryDirectory() as d:
        wine = Path(d) / "wine"
        wine.write_text("#!/bin/bash\n" + wine_body)
        wine.chmod(0o755)
        env = dict(os.environ, PATH=d + os.pathsep + os.environ["PATH"], VELKA_CASE_GRACE=grace,
                   WINEPREFIX=d)
        started = time.monotonic()
        done = subprocess.run([str(SCRIPT), "case.exe", "--gtest_filter=*"], env=env, capture_output=True, text=True,
                              timeout=60)
        took = time.monotonic() - started
        left = Path(d) / "left.pid"
        pid = int(left.read_text()) if left.exists() else None
        return done.returncode, done.stdout + done.stderr, took, pid


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return Path("/proc/%d" % pid).exists() and "zombie" not in Path("/proc/%d/status" % pid).read_text()


class WineCase(unittest.TestCase):
    def test_a_program_that_ends_gives_its_output_and_code(self):
        code, out, _, _ = run('echo "ran with $*"; echo to-stderr >&2; exit 3\n')
        self.assertEqual(code, 3)
        self.assertIn("ran with case.exe --gtest_filter=*", out)
        self.assertIn("to-stderr", out)
        self.assertNotIn("wine-case:", out)

    def test_a_process_left_holding_the_output_is_named_and_ended(self):
        code, out, took, left = run('printf "%s" "' + SUMMARY + '"; sleep 47 & echo $! >"$WINEPREFIX/left.pid"; exit 0\n')
        self.assertEqual(code, 1, out)
        self.assertIn("[  PASSED  ] 1 test.", out)
        self.assertIn("ended (exit code 0) 1 s ago, but its output is still held open by:", out)
        self.assertRegex(out, r"\d+ \(started \d+ s ago\): sleep 47")
        self.assertLess(took, 20)
        time.sleep(0.2)
        self.assertFalse(alive(left), "the holder was ended")

    def test_a_failed_case_that_leaves_a_process_keeps_its_code(self):
        code, out, _, _ = run("sleep 48 & exit 2\n")
        self.assertEqual(code, 2, out)
        self.assertIn("sleep 48", out)

    def test_a_program_still_running_after_its_results_is_ended(self):
        code, out, took, _ = run('printf "%s" "' + SUMMARY + '"; exec sleep 49\n')
        self.assertEqual(code, 1, out)
        self.assertIn("printed its results 1 s ago but has not ended.", out)
        self.assertLess(took, 20)

    def test_wines_own_desktop_started_from_the_case_is_not_waited_for(self):
        code, out, took, left = run("(exec -a 'C:\\windows\\system32\\explorer.exe /desktop' sleep 46) & "
                                    'echo $! >"$WINEPREFIX/left.pid"; exit 0\n', grace="10")
        self.assertTrue(alive(left))
        os.kill(left, 9)
        self.assertEqual(code, 0, out)
        self.assertIn("wine-case: note: Wine's own C:\\windows\\system32\\explorer.exe /desktop", out)
        self.assertLess(took, 8)

    def test_a_slow_program_without_results_is_waited_for(self):
        code, out, took, _ = run("sleep 2; echo done\n")
        self.assertEqual(code, 0, out)
        self.assertIn("done", out)
        self.assertGreaterEqual(took, 2)


if __name__ == "__main__":
    unittest.main()
