#!/usr/bin/env python3
"""tools/record-writes.py on small trees made for each kind of write, and on src/ itself."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "tools" / "record-writes.py"

# The two records as the tree declares them: the App holds the frame's one.
RECORDS = {
    "island/frame_output.h": "struct FrameOutput {\n  int last = 0;\n  std::vector<int> hits;\n};\n",
    "app/app.h": "struct App {\n  int mode = 0;\n  FrameOutput frame;\n  std::vector<int> items;\n};\n",
}


def run(tree, *args):
    """Runs the counter on RECORDS plus `tree` {relative path: text}; (exit code, stdout, stderr)."""
    with tempfile.TemporaryDirectory() as d:
        for rel, text in {**RECORDS, **tree}.items():
            path = Path(d) / "src" / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(SCRIPT), *args, d], capture_output=True, text=True, timeout=30)
        return done.returncode, done.stdout, done.stderr


class Check(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("the model writes the App", {"app/a.cpp": "void f(App& app) { app.mode = 1; app.items.push_back(2); }\n"}, []),
            ("the frame writes its record through the App", {
                "frame/f.cpp": "void f(App& app) { app.frame.last = 1; app.frame.hits.clear(); }\n",
            }, []),
            ("the frame writes its record by name", {"frame/f.cpp": "void f(FrameOutput& out) { ++out.last; }\n"}, []),
            ("reads, comparisons and const references write nothing", {
                "shell/s.cpp": "int f(const App& app) { if (app.mode == 2) return app.frame.last; return 0; }\n"
                               "bool g(App& app) { return app.mode != 1 && app.frame.hits.size() >= 1; }\n",
            }, []),
            ("a comment or a text names a write", {
                "shell/s.cpp": "// app.mode = 1;\nconst char* t = \"app.mode = 2\";\nvoid f(App& app) { (void)app; }\n",
            }, []),
            ("the shell writes the App", {"shell/s.cpp": "void f(App& app) { app.mode = 1; }\n"},
             ["src/shell/s.cpp:1: writes App::mode outside src/app"]),
            ("the shell fills an App it made", {
                "shell/s.cpp": "void f() {\n  auto app = std::make_unique<App>();\n  app->items = {};\n}\n",
            }, ["src/shell/s.cpp:3: writes App::items outside src/app"]),
            ("a painter writes the App through an alias", {
                "panels/p.cpp": "void f(App& app) {\n  auto& items = app.items;\n  items.emplace_back(1);\n}\n",
            }, ["src/panels/p.cpp:3: writes App::"]),
            ("the shell writes an element of the App through a typed alias", {
                "shell/s.cpp": "void f(App& app, size_t i) {\n  Item& it = app.items[i];\n  it.seen = true;\n}\n",
            }, ["src/shell/s.cpp:3: writes App::items outside src/app"]),
            ("the shell writes elements of the App in a range-for", {
                "shell/s.cpp": "void f(App& app) {\n  for (Item& it : app.items)\n    it.seen = true;\n}\n",
            }, ["src/shell/s.cpp:3: writes App::items outside src/app"]),
            ("a typed alias of a typed alias", {
                "shell/s.cpp": "void f(App& app) {\n  std::vector<Item>& all = app.items;\n  Item& first = all[0];\n"
                               "  first.seen = 1;\n}\n",
            }, ["src/shell/s.cpp:4: writes App::items outside src/app"]),
            ("const aliases and const range-fors read", {
                "shell/s.cpp": "int f(App& app) {\n  const Item& it = app.items[0];\n  int n = it.seen;\n"
                               "  for (const Item& e : app.items) n += e.seen;\n  for (Item const& e : app.items) n += e.seen;\n"
                               "  return n;\n}\n",
            }, []),
            ("an alias ends with its block: the same name elsewhere is another thing", {
                "shell/s.cpp": "void f(App& app) {\n  for (Item& b : app.items) (void)b;\n}\n"
                               "void g(Other& b) { b.seen = 1; }\n"
                               "void h(App& app) {\n  { Item& b = app.items[0]; (void)b; }\n  int b = 2;\n  b = 3;\n}\n",
            }, []),
            ("the model writes the frame's record", {"app/a.cpp": "void f(App& app) { app.frame.last = 0; }\n"},
             ["src/app/a.cpp:1: writes FrameOutput::last outside src/frame"]),
            ("a field moved out is written", {"frame/f.cpp": "void f(App& app) { auto v = std::move(app.items); }\n"},
             ["src/frame/f.cpp:1: writes App::items outside src/app"]),
            ("the snapshot's samples are counted, not checked", {"snapshot/s.cpp": "void f(App& app) { app.mode = 3; }\n"}, []),
        ]
        for what, tree, complaints in cases:
            with self.subTest(what):
                code, _, err = run(tree, "--check")
                self.assertEqual(code, 1 if complaints else 0, err)
                for c in complaints:
                    self.assertIn(c, err)

    def test_the_table_counts_each_record_by_module(self):
        code, out, _ = run({
            "app/a.cpp": "void f(App& app) { app.mode = 1; app.mode += 2; }\n",
            "frame/f.cpp": "void f(App& app) { app.frame.hits.push_back(1); }\n",
        })
        self.assertEqual(code, 0)
        rows = {line.split()[0]: line.split()[1:] for line in out.splitlines()[1:]}
        self.assertEqual(rows["app"], ["2", "0"])
        self.assertEqual(rows["frame"], ["0", "1"])

    def test_the_tree_itself(self):
        done = subprocess.run([sys.executable, str(SCRIPT), "--check", str(ROOT)], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
