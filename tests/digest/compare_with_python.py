"""The written form of digest.json, compared with Python's json module.

Values are generated here from this file's own transcription of the state
file's key tables. Each value goes to the program in a random input form
(objects with keys shuffled, unknown keys added and empty keys left out,
arrays of the fields cut after their last non-empty one, \\u escapes or raw
UTF-8), and the program writes it back. Its bytes must equal
json.dumps(value, ensure_ascii=False, separators=(",", ":")) with the keys in
table order, except for the digits of 32-bit floats: those are checked to
read back as the same 32-bit value, in no more digits than needed, laid out
plain from 1e-6 to below 1e13 and with an exponent outside that.

usage: compare_with_python.py <digest_rewrite binary> <count>
"""
import json
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile

# key, kind. Kinds: text, otext, u32, ou32, ou8, i64, of32, bool,
# ("list", kind), ("rec", name), ("orec", name).
TABLES = {
    "Saved": [("cursor", "otext"), ("recent", ("list", ("rec", "Digest"))), ("report", ("orec", "Report")),
              ("report_etag", "otext"), ("report_shown", "otext")],
    "Digest": [("id", "text"), ("at", "text"), ("from", "text"), ("to", "text"), ("summary", "text"),
               ("importance", "text"), ("category", "text"), ("items", ("list", ("rec", "DigestChatItem"))),
               ("messages", "u32"), ("conversations", "u32"), ("alert", ("orec", "AssignmentAlert"))],
    "DigestChatItem": [("conversationId", "otext"), ("conversationTitle", "text"), ("line", "text"),
                       ("importance", "text"), ("category", "text")],
    "AssignmentAlert": [("kind", "text"), ("since", "otext"), ("sourceId", "text"), ("title", "text"),
                        ("class", "text"), ("subject", "text"), ("dueAt", "otext"), ("teamsStatus", "text"),
                        ("markedDoneAt", "otext")],
    "Report": [("id", "text"), ("date", "text"), ("at", "text"), ("headline", "text"), ("counts", ("rec", "Counts")),
               ("sections", ("rec", "Sections")), ("sources", ("rec", "Sources")), ("view", ("orec", "View")),
               ("markdown", "text")],
    "Counts": [(k, "u32") for k in
               ("dueToday", "dueTomorrow", "overdue", "newAssignments", "announcements", "importantChats")],
    "Sections": [("dueToday", ("list", ("rec", "Work"))), ("dueTomorrow", ("list", ("rec", "Work"))),
                 ("overdue", ("list", ("rec", "Work"))), ("newAssignments", ("list", ("rec", "Work"))),
                 ("announcements", ("list", ("rec", "Announcement"))), ("chats", ("list", ("rec", "ChatLine"))),
                 ("testPrep", ("list", ("rec", "TestPrep")))],
    "Work": [("sourceId", "text"), ("subject", "text"), ("class", "text"), ("title", "text"), ("dueAt", "text"),
             ("status", "text"), ("points", "of32"), ("estMinutes", "ou32")],
    "Announcement": [(k, "text") for k in ("team", "channel", "line", "importance", "author")],
    "ChatLine": [(k, "text") for k in ("conversationTitle", "line", "importance")],
    "TestPrep": [("subject", "text"), ("topic", "text"), ("testDate", "otext"), ("status", "text"),
                 ("searchId", "otext"), ("kind", "otext")],
    "Sources": [("assignmentsAt", "otext"), ("channelsAt", "otext")],
    "View": [("title", "text"), ("headline", "text"), ("subhead", "otext"), ("tone", "text"),
             ("stats", ("list", ("rec", "Stat"))), ("groups", ("list", ("rec", "Group"))), ("empty", "otext")],
    "Stat": [("key", "text"), ("label", "text"), ("value", "i64"), ("tone", "text")],
    "Group": [("id", "text"), ("title", "text"), ("tone", "text"), ("items", ("list", ("rec", "ViewItem"))),
              ("more", ("orec", "More")), ("note", "otext"), ("date", "otext"), ("code", "otext")],
    "More": [("count", "u32"), ("line", "text"), ("items", ("list", ("rec", "ViewItem")))],
    "ViewItem": [("kind", "text"), ("title", "text"), ("subject", "text"), ("code", "text"),
                 ("due", ("orec", "Due")), ("minutes", "ou32"), ("points", "of32"), ("status", "text"),
                 ("note", "otext"), ("priority", "ou8"), ("from", "text"), ("who", "otext"), ("text", "text"),
                 ("ext", "otext"), ("modified", "otext"), ("file", ("orec", "FileKey")), ("modifiedAt", "otext")],
    "Due": [("at", "text"), ("label", "text"), ("relative", "text"), ("overdue", "bool")],
    "FileKey": [("team", "text"), ("channel", "text"), ("folders", ("list", "text")), ("name", "text")],
}

# A float to be written by the program: its 32-bit value, compared apart.
class F32:
    def __init__(self, value):
        self.value = value


def f32(x):
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:  # rounds beyond the largest float
        return math.copysign(math.inf, x)


FLOAT_MAX = f32(3.4028234663852886e38)


CHARS = ["a", "Z", "0", " ", '"', "\\", "/", "\n", "\t", "\r", "\b", "\f", "\x00", "\x01", "\x1f", "\x7f",
         "\u00e9", "\u65e5", "\U0001F600", "\u2028", "\ufeff", "u00", "{", "]", ","]


class Gen:
    def __init__(self, rng):
        self.rng = rng
        self.depth = 0

    def text(self):
        return "".join(self.rng.choice(CHARS) for _ in range(self.rng.randrange(6)))

    def u(self, top):
        return self.rng.choice([0, 1, top, self.rng.randrange(top + 1)])

    def float32(self):
        r = self.rng.random()
        if r < 0.2:
            return self.rng.choice([0.0, -0.0, f32(1.1), f32(0.1), 3.0, f32(1e13), f32(1e-7), f32(1e-6),
                                    f32(1e12), f32(3.4028234663852886e38), f32(1e-45), math.inf, -math.inf])
        if r < 0.5:
            return self.rng.randrange(100000) / 4.0
        while True:  # any finite bit pattern
            v = struct.unpack("<f", struct.pack("<I", self.rng.getrandbits(32)))[0]
            if not math.isnan(v):
                return v

    def value(self, kind):
        """(canonical value, value as the program reads it back)"""
        opt = self.rng.randrange(3) == 0
        if kind == "text":
            return self.text()
        if kind == "otext":
            return None if opt else self.text()
        if kind == "u32":
            return self.u(4294967295)
        if kind == "ou32":
            return None if opt else self.u(4294967295)
        if kind == "ou8":
            return None if opt else self.u(255)
        if kind == "i64":
            return self.rng.choice([0, -4, -2**63, 2**63 - 1, self.rng.randrange(-2**63, 2**63)])
        if kind == "bool":
            return self.rng.random() < 0.5
        if kind == "of32":
            return None if opt else F32(self.float32())
        if kind[0] == "list":
            n = self.rng.randrange(2 if self.depth > 4 else 4)
            self.depth += 1
            out = [self.value(kind[1]) for _ in range(n)]
            self.depth -= 1
            return out
        if kind[0] == "orec" and opt:
            return None
        return self.record(kind[1])

    def record(self, name):
        return {key: self.value(kind) for key, kind in TABLES[name]}


EMPTY = {"text": "", "otext": None, "u32": 0, "ou32": None, "ou8": None, "i64": 0, "bool": False, "of32": None}


def is_empty(v, kind):
    """Whether v is what an absent key gives for this kind."""
    if isinstance(kind, tuple):
        return v == [] if kind[0] == "list" else kind[0] == "orec" and v is None
    return v is EMPTY[kind] if EMPTY[kind] is None else (v == EMPTY[kind] and type(v) is type(EMPTY[kind]))


def leaf_json(rng, v):
    if isinstance(v, F32):
        if math.isinf(v.value):
            return "-1e40" if v.value < 0 else "1e40"  # beyond single precision: read as the largest float
        return repr(v.value)
    return json.dumps(v, ensure_ascii=rng.random() < 0.5)


def encode_input(rng, v, kind):
    """The value as some input form the reading rules accept."""
    if isinstance(kind, tuple) and kind[0] == "list":
        return "[" + ",".join(encode_input(rng, e, kind[1]) for e in v) + "]"
    if isinstance(kind, tuple) and kind[0] in ("rec", "orec"):
        if v is None:
            return "null"
        table = TABLES[kind[1]]
        ws = rng.choice(["", " ", "\t\r "])  # no line feed: one state per line
        if rng.random() < 0.5:
            values = [encode_input(rng, v[k], kd) for k, kd in table]
            # Trailing fields at their empty value may be left off.
            cut = len(table)
            while cut > 0 and is_empty(v[table[cut - 1][0]], table[cut - 1][1]) and rng.random() < 0.7:
                cut -= 1
            return "[" + ws + ("," + ws).join(values[:cut]) + ws + "]"
        members = [(k, encode_input(rng, v[k], kd)) for k, kd in table
                   if not (is_empty(v[k], kd) and rng.random() < 0.3)]
        members.append(("Unknown" + str(rng.randrange(9)), '[{"a":[null,true,1.5e300]},"x"]'))
        if table[0][0].upper() != table[0][0]:
            members.append((table[0][0].upper(), "17"))
        rng.shuffle(members)
        return "{" + ws + ("," + ws).join(json.dumps(k, ensure_ascii=rng.random() < 0.5) + ws + ":" + ws + m
                                          for k, m in members) + ws + "}"
    return leaf_json(rng, v)


PLACEHOLDER = "\x00\x00F32\x00\x00"


def canonical(v, floats):
    """The value for json.dumps: floats become a placeholder string, one
    beyond single precision the largest float of its sign, as the program
    reads it."""
    if isinstance(v, F32):
        floats.append(math.copysign(FLOAT_MAX, v.value) if math.isinf(v.value) else v.value)
        return PLACEHOLDER
    if isinstance(v, dict):
        return {k: canonical(e, floats) for k, e in v.items()}
    if isinstance(v, list):
        return [canonical(e, floats) for e in v]
    return v


def sig_digits(token):
    mant = re.split(r"e", token.lstrip("-"))[0].replace(".", "").lstrip("0").rstrip("0")
    return max(len(mant), 1)


def fewest_digits(value):
    for p in range(1, 10):
        if f32(float("%.*e" % (p - 1, value))) == value:
            return p
    return 9


PLAIN = re.compile(r"-?\d+\.\d+")
EXPONENT = re.compile(r"-?\d(\.\d+)?e[-+][1-9]\d*")


def decimal_exponent(token):
    """E of the first significant digit, from the text itself."""
    t = token.lstrip("-")
    if "e" in t:
        return int(t.split("e")[1])
    whole, frac = t.split(".")
    if whole.lstrip("0"):
        return len(whole.lstrip("0")) - 1
    return -(len(frac) - len(frac.lstrip("0")) + 1)


def check_float(token, value):
    if f32(float(token)) != value or math.copysign(1, float(token)) != math.copysign(1, value):
        return "reads back as another value"
    if value == 0:
        return None if token == ("-0.0" if math.copysign(1, value) < 0 else "0.0") else "zero written wrong"
    exp = decimal_exponent(token)
    if -6 <= exp <= 12:
        if not PLAIN.fullmatch(token):
            return "should be plain decimal"
    elif not EXPONENT.fullmatch(token):
        return "should have an exponent"
    if sig_digits(token) > fewest_digits(value):
        return "more digits than needed"
    return None


def main():
    binary, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(20261216)
    cases = []
    for _ in range(count):
        value = Gen(rng).record("Saved")
        cases.append((value, encode_input(rng, value, ("rec", "Saved"))))

    fd, path = tempfile.mkstemp(suffix=".jsonl")
    try:
        with os.fdopen(fd, "wb") as f:
            for _, text in cases:
                f.write(text.encode("utf-8") + b"\n")
        out = subprocess.run([binary, path], check=True, capture_output=True, timeout=60).stdout
    finally:
        os.unlink(path)

    lines = out.split(b"\n")
    assert lines[-1] == b"", "output does not end with a line break"
    lines = lines[:-1]
    assert len(lines) == len(cases), "%d outputs for %d inputs" % (len(lines), len(cases))

    failures = 0
    floats_checked = 0
    for i, ((value, text), got) in enumerate(zip(cases, lines)):
        floats = []
        want = json.dumps(canonical(value, floats), ensure_ascii=False, separators=(",", ":")).encode("utf-8")
        quoted = json.dumps(PLACEHOLDER).encode("utf-8")
        parts = want.split(quoted)
        pattern = b"(-?[0-9][0-9.e+-]*)".join(re.escape(p) for p in parts)
        m = re.fullmatch(pattern, got, re.S)
        problem = None
        if got.startswith(b"ERROR"):
            problem = got.decode("utf-8", "replace")
        elif not m:
            at = next((k for k in range(min(len(want), len(got))) if want[k] != got[k]), min(len(want), len(got)))
            problem = "bytes differ at %d: want %r, got %r" % (at, want[max(0, at - 60):at + 40],
                                                               got[max(0, at - 60):at + 40])
        else:
            for token, f in zip(m.groups(), floats):
                why = check_float(token.decode(), f)
                floats_checked += 1
                if why:
                    problem = "float %r for %r: %s" % (token, f, why)
                    break
        if problem:
            failures += 1
            if failures <= 3:
                print("case %d: %s" % (i, problem))
                print("  input: %s" % text[:2000])
                print("  want:  %s" % want[:2000])
                print("  got:   %s" % got[:2000])
    print("%d states, %d floats compared, %d failures" % (len(cases), floats_checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
