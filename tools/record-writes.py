#!/usr/bin/env python3
"""Counts writes to the App and to the FrameOutput, by module of src/.

A heuristic that reads the source as text, not as C++. A name is taken to
stand for a record where a file declares it so without `const`
(`App& app`, `App* app`, `App app`, `FrameOutput& out`), and a reference
declared without `const` to stand for a field of one (`auto& x = app.frame`,
`WatchBubble& b = app.watch_bubbles[i]`, `for (WatchBubble& b :
app.watch_bubbles)`) stands for that field to the end of its block or loop.
A write is an assignment to a field reached through such a name
(`app.mode = ...`, `app.claude.sessions[i].seen += 1`, `++app.turn`), a
mutating call on one (`push_back`, `clear`, `reset`, `emplace` ...) or a
field moved or swapped out (`std::move(app.turn)`). A field of the App whose
type is the FrameOutput counts for the FrameOutput. Writes through a
reference passed on to a function are not seen; the count says where the
assignments are, which is what a reader looking for the owner of a field
meets.

    tools/record-writes.py [ROOT]          the table
    tools/record-writes.py --check [ROOT]  fails when the FrameOutput is
                                           written outside src/frame or the
                                           App outside src/app

The snapshot tool fills sample Apps the way the tests do and is counted but
not checked.
"""

import re
import sys
from pathlib import Path

RECORDS = ["App", "FrameOutput"]
# The one module each record may be written in, and modules whose writes
# are samples, not state.
OWNER = {"App": "app", "FrameOutput": "frame"}
SAMPLES = {"snapshot"}

SOURCES = {".h", ".hpp", ".cpp", ".inc"}
MUTATORS = {
    "push_back", "emplace_back", "push_front", "emplace_front", "pop_back", "pop_front",
    "insert", "emplace", "erase", "clear", "reset", "assign", "swap", "resize",
    "append", "try_emplace", "insert_or_assign", "merge", "splice", "sort",
}
ASSIGN = re.compile(r"\s*(?:<<=|>>=|\+=|-=|\*=|/=|%=|&=|\|=|\^=|=(?!=)|\+\+|--)")
PATH_TAIL = re.compile(r"((?:\s*(?:\.|->)\s*[A-Za-z_]\w*|\s*\[[^\]\n]*\])+)")
SEGMENT = re.compile(r"(?:\.|->)\s*([A-Za-z_]\w*)|\[[^\]\n]*\]")
# A reference declared to stand for a path from a name: its type (`auto`,
# `WatchBubble`, `std::vector<Item>`, with any `const` before it), its name,
# the name it starts from and the path on from there (members, subscripts).
_TYPE = r"(?P<type>(?<![\w:])(?:const\s+)?[A-Za-z_][\w:]*(?:\s*<[^;(){}=]*>)?)"
_FROM = r"\*?\s*(?P<base>[A-Za-z_]\w*)(?P<path>(?:\s*(?:\.|->)\s*\w+|\s*\[[^\]\n]*\])*)"
ALIAS = re.compile(_TYPE + r"\s*&\s*(?P<name>[A-Za-z_]\w*)\s*=(?!=)\s*" + _FROM + r"\s*;")
RANGE_FOR = re.compile(r"\bfor\s*\(\s*" + _TYPE + r"\s*&&?\s*(?P<name>[A-Za-z_]\w*)\s*:\s*" + _FROM + r"\s*\)")


def strip(text):
    """The text with comments, string and character literals blanked."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(" " * (j - i))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""')
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)  # a digit separator: 20'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def record_fields(src):
    """{record: {field: record}} for fields of one record whose type is another."""
    nested = {r: {} for r in RECORDS}
    for path in sorted(p for p in src.rglob("*.h")):
        text = strip(path.read_text(encoding="utf-8", errors="replace"))
        for record in RECORDS:
            m = re.search(r"\bstruct\s+" + record + r"\s*\{", text)
            if not m:
                continue
            depth, j = 1, m.end()
            while j < len(text) and depth:
                depth += {"{": 1, "}": -1}.get(text[j], 0)
                j += 1
            body = text[m.end():j]
            for other in RECORDS:
                if other == record:
                    continue
                for f in re.finditer(r"(?<![\w:])(?:std::optional<\s*)?" + other + r"\s*>?\s+(\w+)\s*[;{=]", body):
                    nested[record][f.group(1)] = other
    return nested


def scope_end(text, at, statement=False):
    """Where the scope of a name declared at `at` ends: the close of the block
    around it, or with `statement` the end of the statement that starts
    there (a loop's body, braced or not)."""
    depth, j, n = 0, at, len(text)
    if statement:
        # Past the loop's parentheses to its body.
        j = text.find("(", at)
        j = n if j < 0 else j
        parens = 0
        while j < n:
            parens += {"(": 1, ")": -1}.get(text[j], 0)
            j += 1
            if parens == 0:
                break
        while j < n and text[j].isspace():
            j += 1
        if j < n and text[j] != "{":
            k = text.find(";", j)
            return n if k < 0 else k + 1
    while j < n:
        c = text[j]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth < 0 or (statement and depth == 0):
                return j + 1
        j += 1
    return n


def binding_at(names, name, at):
    """(record, path) the name stands for at `at`: the innermost declaration
    whose scope holds it, else None."""
    best = None
    for record, prefix, start, end in names.get(name, []):
        if start <= at < end and (best is None or start >= best[2]):
            best = (record, prefix, start)
    return None if best is None else best[:2]


def bound_names(text, nested):
    """{name: [(record, path, start, end)]}: every name the file binds to a
    record it may write, to the fields `path` of it, between start and end."""
    names = {}
    whole = len(text)
    for record in RECORDS:
        decl = re.compile(r"(?<![\w:])(?<!const )(?:velka::)?" + record + r"\s*(?:&&?|\*)?\s*(?:const\s*)?([A-Za-z_]\w*)\s*[,;)=({\[]")
        for m in decl.finditer(text):
            before = text[max(0, m.start() - 6):m.start()]
            if "const" in before:
                continue
            names[m.group(1)] = [(record, [], 0, whole)]
        owned = re.compile(r"(?:std::)?(?:unique_ptr|shared_ptr|optional)<\s*" + record + r"\s*>\s*&?\s*([A-Za-z_]\w*)\s*[,;)=({]"
                           r"|\bauto\s+([A-Za-z_]\w*)\s*=\s*std::make_(?:unique|shared)<\s*" + record + r"\s*>")
        for m in owned.finditer(text):
            if "const" in text[max(0, m.start() - 6):m.start()]:
                continue
            names[m.group(1) or m.group(2)] = [(record, [], 0, whole)]
    # Aliases: `auto& x = app.field`, `Bubble& x = app.bubbles[i]`, `auto& x =
    # *app.field` and `for (Bubble& x : app.bubbles)`: x stands for the field
    # (an element of it) to the end of its block or loop. Taken in the order
    # they stand, so that an alias of an alias is seen too.
    found = sorted([(m, pattern is RANGE_FOR) for pattern in (ALIAS, RANGE_FOR) for m in pattern.finditer(text)],
                   key=lambda f: f[0].start())
    for m, loop in found:
        if re.search(r"\bconst\b", m.group("type")) or re.match(r"\s*const\b", text[m.end("type"):]):
            continue
        base = binding_at(names, m.group("base"), m.start("base"))
        if base is None:
            continue
        record, prefix = base
        segs = prefix + [s for s in SEGMENT.findall(m.group("path")) if s]
        if segs and segs[0] in nested.get(record, {}):
            record, segs = nested[record][segs[0]], segs[1:]
        names.setdefault(m.group("name"), []).append(
            (record, segs[:1], m.start("name"), scope_end(text, m.start(), statement=loop)))
    return names


def writes_in(text, names, nested):
    """[(record, field, line)] of the writes in one file."""
    found = []
    if not names:
        return found
    pattern = re.compile(r"(?<![\w.>:])(" + "|".join(map(re.escape, sorted(names, key=len, reverse=True))) + r")\b")
    declared = {start for bindings in names.values() for _, _, start, _ in bindings if start}
    for m in pattern.finditer(text):
        bound = binding_at(names, m.group(1), m.start())
        if bound is None or m.start() in declared:
            continue  # not a record here, or an alias being declared
        record, prefix = bound
        tail = PATH_TAIL.match(text, m.end())
        segs = prefix + ([s for s in SEGMENT.findall(tail.group(1)) if s] if tail else [])
        end = tail.end() if tail else m.end()
        if not segs:
            continue
        if segs[0] in nested.get(record, {}):
            record = nested[record][segs[0]]
            segs = segs[1:] or ["*"]  # the nested record itself: counted when it is assigned
        rest = text[end:]
        line = text.count("\n", 0, m.start()) + 1
        before = text[max(0, m.start() - 12):m.start()]
        is_write = False
        field = segs[0]
        if segs[-1] in MUTATORS and rest.lstrip().startswith("(") and len(segs) > 1:
            is_write = True
        elif ASSIGN.match(rest):
            is_write = True
        elif re.search(r"(?:\+\+|--)\s*$", before):
            is_write = True
        elif re.search(r"std::(?:move|exchange|swap)\s*\(\s*$", before) or re.search(
                r"std::swap\s*\([^;()]*,\s*$", before):
            is_write = True
        if is_write:
            found.append((record, field, line))
    return found


def count(root):
    src = root / "src"
    nested = record_fields(src)
    table = {}  # (record, module) -> [(file, line, field)]
    for path in sorted(p for p in src.rglob("*") if p.is_file() and p.suffix in SOURCES):
        rel = path.relative_to(src)
        if len(rel.parts) < 2:
            continue
        text = strip(path.read_text(encoding="utf-8", errors="replace"))
        names = bound_names(text, nested)
        for record, field, line in writes_in(text, names, nested):
            table.setdefault((record, rel.parts[0]), []).append((str(rel), line, field))
    return table


def main(argv):
    check = "--check" in argv
    verbose = "-v" in argv
    args = [a for a in argv if not a.startswith("-")]
    root = Path(args[0]) if args else Path(__file__).resolve().parent.parent
    table = count(root)
    if not check:
        modules = sorted({m for _, m in table})
        width = max([len(m) for m in modules] + [6])
        print(f"{'module':<{width}}  " + "  ".join(f"{r:>11}" for r in RECORDS))
        for m in modules:
            print(f"{m:<{width}}  " + "  ".join(f"{len(table.get((r, m), [])):>11}" for r in RECORDS))
        if verbose:
            for (record, module), hits in sorted(table.items()):
                for file, line, field in hits:
                    print(f"{record} {file}:{line} {field}")
        return 0
    problems = []
    for (record, module), hits in sorted(table.items()):
        if module == OWNER[record] or module in SAMPLES:
            continue
        for file, line, field in hits:
            problems.append(f"src/{file}:{line}: writes {record}::{field} outside src/{OWNER[record]}")
    for p in problems:
        print(f"record-writes: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
