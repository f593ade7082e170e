#!/usr/bin/env python3
"""tools/check-floors.py on trees made for each rule, and on src/ itself."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tools" / "check-floors.py"


def check(tree):
    """Runs the check on a tree {relative path: text}; (exit code, stderr)."""
    with tempfile.TemporaryDirectory() as d:
        for rel, text in tree.items():
            path = Path(d) / "src" / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        run = subprocess.run([sys.executable, str(SCRIPT), d], capture_output=True, text=True, timeout=30)
        return run.returncode, run.stderr


class Links(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("links only lower floors", {
                "base/CMakeLists.txt": "velka_module(base)\n",
                "json/CMakeLists.txt": "velka_module(json DEPS velka_base)\n",
                "app/CMakeLists.txt": "velka_module(app DEPS velka_json velka_base)\n",
            }, []),
            ("a low module links a high one", {
                "base/CMakeLists.txt": "velka_module(base)\n",
                "app/CMakeLists.txt": "velka_module(app DEPS velka_base velka_shell)\n",
                "shell/CMakeLists.txt": "velka_module(shell DEPS velka_app)\n",
            }, ["app/CMakeLists.txt (velka_shell): links shell/ (floor 10) from app/ (floor 7)"]),
            ("a library a sub-folder makes, linked from below", {
                "claude/bridge/CMakeLists.txt": "add_library(velka_claude_bridge STATIC x.cpp)\n",
                "net/CMakeLists.txt": "velka_module(net WIN_LIBS velka_claude_bridge)\n",
            }, ["links claude/ (floor 3) from net/ (floor 2)"]),
            ("a comment names no library", {
                "base/CMakeLists.txt": "# velka_app is built from this\nvelka_module(base)\n",
                "app/CMakeLists.txt": "velka_module(app DEPS velka_base)\n",
            }, []),
            ("one floor linked round in a circle", {
                "json/CMakeLists.txt": "velka_module(json DEPS velka_gfx)\n",
                "gfx/CMakeLists.txt": "velka_module(gfx DEPS velka_ucd)\n",
                "ucd/CMakeLists.txt": "velka_module(ucd DEPS velka_json)\n",
            }, ["in a circle"]),
        ]
        for what, tree, complaints in cases:
            with self.subTest(what):
                code, err = check(tree)
                self.assertEqual(code, 1 if complaints else 0, err)
                for c in complaints:
                    self.assertIn(c, err)

    def test_includes_still_checked(self):
        code, err = check({
            "base/CMakeLists.txt": "velka_module(base)\n",
            "base/a.cpp": '#include "app/app.h"\n',
            "app/app.h": "",
        })
        self.assertEqual(code, 1)
        self.assertIn("base/a.cpp: includes app/", err)

    def test_the_tree_itself(self):
        run = subprocess.run([sys.executable, str(SCRIPT), str(ROOT)], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)


if __name__ == "__main__":
    unittest.main()
