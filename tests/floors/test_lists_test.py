#!/usr/bin/env python3
"""How CTest reads a test program's list of cases (velka_tests in
cmake/velka.cmake), on a small project of its own whose program lists its
cases as a GoogleTest program does: one of its suites reads the screen. The
list is read while the tree is being configured again, from a program that
takes longer to list than a minute, and from one that cannot list."""

import json
import os
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(lists CXX)
include(%s/cmake/velka.cmake)
enable_testing()
include(GoogleTest)
add_library(velka_testsupport INTERFACE)
add_library(velka_testmain INTERFACE)
add_library(GTest::gmock INTERFACE IMPORTED)
add_subdirectory(cases)
# A configure that stops here (after every list's rule was made) until told
# to go on, as a configure on a loaded machine takes its time.
if(DEFINED ENV{LISTS_PAUSE_UNTIL})
  file(WRITE "$ENV{LISTS_PAUSE_UNTIL}.paused" "")
  execute_process(COMMAND python3 -c
    "import os, sys, time\\nfor _ in range(2400):\\n  if os.path.exists(sys.argv[1]): break\\n  time.sleep(0.05)"
    "$ENV{LISTS_PAUSE_UNTIL}")
endif()
""" % ROOT

CASES = "velka_tests(lists SCREEN_SUITES Screen)\n"

# Lists as a GoogleTest program does, for the filter it is given: the screen
# suite's reading names it, the rest's leaves it out (a filter from "-").
PROGRAM = r"""#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  bool list = false;
  std::string filter;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--gtest_list_tests")) list = true;
    if (!std::strncmp(argv[i], "--gtest_filter=", 15)) filter = argv[i] + 15;
  }
  if (!list) return 0;
  if (std::getenv("LISTS_FAIL")) {
    std::puts("this program cannot list its cases");
    return 3;
  }
  const bool screen = filter.rfind('-', 0) != 0;
  if (const char* delay = std::getenv("LISTS_DELAY"); delay && screen)
    std::this_thread::sleep_for(std::chrono::seconds(std::atoi(delay)));
  std::fputs(screen ? "Screen.\n  Shows\n" : "Plain.\n  Adds\n  Takes\n", stdout);
  return 0;
}
"""

CASE_NAMES = ["Plain.Adds", "Plain.Takes", "Screen.Shows"]


class TestLists(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        src = Path(cls.dir.name) / "src"
        (src / "cases").mkdir(parents=True)
        (src / "CMakeLists.txt").write_text(PROJECT)
        (src / "cases" / "CMakeLists.txt").write_text(CASES)
        (src / "cases" / "lister.cpp").write_text(PROGRAM)
        cls.build = Path(cls.dir.name) / "build"
        for command in (["cmake", "-S", str(src), "-B", str(cls.build), "-G", "Ninja", "-DVELKA_SANITIZE=OFF"],
                        ["cmake", "--build", str(cls.build)]):
            done = subprocess.run(command, capture_output=True, text=True, timeout=300)
            assert done.returncode == 0, done.stdout + done.stderr
        cls.program = cls.build / "cases" / "velka_lists_tests"

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def listed(self, **env):
        """ctest -N's cases, by name with their properties, and its exit
        code and output."""
        done = subprocess.run(["ctest", "--test-dir", str(self.build), "-N", "--show-only=json-v1"],
                              capture_output=True, text=True, timeout=600, env=dict(os.environ, **env))
        cases = {}
        if done.returncode == 0:
            for test in json.loads(done.stdout)["tests"]:
                cases[test["name"]] = {p["name"]: p["value"] for p in test.get("properties", [])}
        return cases, done.returncode, done.stdout + done.stderr

    def built_again(self):
        """As a new build of the program leaves it: newer than its list."""
        later = time.time() + 2
        os.utime(self.program, (later, later))

    def test_cases_carry_their_reading_properties(self):
        cases, code, out = self.listed()
        self.assertEqual(code, 0, out)
        self.assertEqual(sorted(cases), CASE_NAMES)
        self.assertEqual(cases["Screen.Shows"]["RESOURCE_LOCK"], ["velka_screen"])
        self.assertEqual(cases["Screen.Shows"]["COST"], 500)
        for name in CASE_NAMES:
            self.assertEqual(cases[name]["TIMEOUT"], 60, name)
            self.assertEqual(cases[name]["LABELS"], ["lists"], name)
        self.assertNotIn("RESOURCE_LOCK", cases["Plain.Adds"])

    def test_the_list_read_while_the_tree_is_configured_again_is_the_last_one(self):
        self.assertEqual(sorted(self.listed()[0]), CASE_NAMES)
        go = Path(self.dir.name) / "go"
        configure = subprocess.Popen(["cmake", str(self.build)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, env=dict(os.environ, LISTS_PAUSE_UNTIL=str(go)))
        try:
            for _ in range(1200):
                if Path(str(go) + ".paused").exists() or configure.poll() is not None:
                    break
                time.sleep(0.05)
            self.assertTrue(Path(str(go) + ".paused").exists(), "the configure never reached its pause")
            cases, code, out = self.listed()
            self.assertEqual(code, 0, out[-3000:])
            self.assertNotIn("recursion", out)
            self.assertEqual(sorted(cases), CASE_NAMES)
        finally:
            go.write_text("")
            configure.communicate(timeout=120)
            Path(str(go) + ".paused").unlink(missing_ok=True)
            go.unlink(missing_ok=True)
        self.assertEqual(configure.returncode, 0)
        self.assertEqual(sorted(self.listed()[0]), CASE_NAMES)

    def test_a_list_that_takes_more_than_a_minute_is_read(self):
        self.built_again()
        started = time.monotonic()
        cases, code, out = self.listed(LISTS_DELAY="65")
        self.assertEqual(code, 0, out)
        self.assertEqual(sorted(cases), CASE_NAMES)
        self.assertGreaterEqual(time.monotonic() - started, 65)

    def test_a_list_that_cannot_be_read_fails_once_and_is_read_again_next_time(self):
        self.built_again()
        _, code, out = self.listed(LISTS_FAIL="1")
        self.assertNotEqual(code, 0)
        self.assertEqual(out.count("Error running test executable."), 1, out)
        self.assertEqual(out.count("this program cannot list its cases"), 1, out)
        self.assertNotIn("recursion", out)
        # Nothing was kept of the failed reading.
        self.assertEqual(sorted(self.listed()[0]), CASE_NAMES)


if __name__ == "__main__":
    unittest.main()
