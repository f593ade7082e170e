#!/usr/bin/env python3
"""Fails when an include or a link in src/ points up a floor.

Every module folder of src/ stands on one floor; a file may include files of
its own module and of modules on lower floors, and a module's libraries
(every velka_* target its CMakeLists.txt files name) may be its own and those
of lower floors. Modules on one floor may include or link each other as long
as the folders do not do so round in a circle. A module folder missing from
the list fails too, so a new module is given its floor when it is added.
"""

import re
import sys
from pathlib import Path

# Lowest first. The root README describes each module.
FLOORS = [
    ["base", "qqcmd"],
    ["json", "ucd", "gfx"],
    ["appfiles", "net", "comp", "cards", "math"],
    ["md", "chat", "media", "sound", "digest", "claude", "scene"],
    ["daytext", "today", "centre", "mood"],
    ["settings", "island"],
    ["dock"],
    ["app"],
    ["panels"],
    ["frame"],
    ["shell", "snapshot"],
    ["main"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.MULTILINE)
SOURCES = {".h", ".hpp", ".c", ".cpp", ".inc"}
TARGET = re.compile(r"\bvelka_[A-Za-z0-9_]+")
# A target a module makes: velka_module(NAME ...) or add_library(velka_NAME ...).
DEFINES = [re.compile(r"\bvelka_module\(\s*([A-Za-z0-9_]+)"), re.compile(r"\badd_library\(\s*velka_([A-Za-z0-9_]+)")]


def cmake_text(path):
    """The file without its comments."""
    return "\n".join(line.split("#", 1)[0] for line in path.read_text(encoding="utf-8").splitlines())


def link_edges(src, floor, problems):
    """(module, module it links, CMakeLists.txt that names the library) for
    every library of another module that a module's build files name."""
    owner = {}  # target -> module
    files = sorted(src.rglob("CMakeLists.txt"))
    for path in files:
        module = path.relative_to(src).parts[0]
        text = cmake_text(path)
        for pattern in DEFINES:
            for name in pattern.findall(text):
                owner["velka_" + name] = module
    found = []
    for path in files:
        rel = path.relative_to(src)
        module = rel.parts[0]
        if len(rel.parts) == 1:
            continue
        for target in sorted(set(TARGET.findall(cmake_text(path)))):
            other = owner.get(target)
            if other is None or other == module:
                continue
            if module not in floor or other not in floor:
                continue  # reported by the include check
            found.append((module, other, f"{rel} ({target})"))
    return found


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    src = root / "src"
    floor = {m: i for i, ms in enumerate(FLOORS) for m in ms}
    problems = []
    edges = {}  # (from module, to module) -> one file that makes the edge

    for path in sorted(p for p in src.rglob("*") if p.is_file() and p.suffix in SOURCES):
        rel = path.relative_to(src)
        module = rel.parts[0]
        if len(rel.parts) == 1:
            continue
        if module not in floor:
            problems.append(f"{rel}: module '{module}' has no floor in tools/check-floors.py")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target == module or not (src / target).is_dir():
                continue
            if target not in floor:
                problems.append(f"{rel}: includes module '{target}', which has no floor")
            elif floor[target] > floor[module]:
                problems.append(f"{rel}: includes {target}/ (floor {floor[target]}) from {module}/ (floor {floor[module]})")
            elif floor[target] == floor[module]:
                edges.setdefault((module, target), str(rel))

    for module, other, where in link_edges(src, floor, problems):
        if floor[other] > floor[module]:
            problems.append(f"{where}: links {other}/ (floor {floor[other]}) from {module}/ (floor {floor[module]})")
        elif floor[other] == floor[module]:
            edges.setdefault((module, other), where)

    # Same-floor includes and links must not go round in a circle.
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    state = {}

    def visit(m, trail):
        state[m] = 1
        for n in sorted(graph.get(m, ())):
            if state.get(n) == 1:
                ring = trail[trail.index(n):] + [n] if n in trail else [m, n]
                steps = ", ".join(f"{x} -> {y} ({edges[(x, y)]})" for x, y in zip(ring, ring[1:]))
                problems.append(f"modules on one floor include each other in a circle: {steps}")
            elif n not in state:
                visit(n, trail + [n])
        state[m] = 2

    for m in sorted(graph):
        if m not in state:
            visit(m, [m])

    for p in problems:
        print(f"check-floors: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
