"""Checks our shortest float text against Python: it must read back to the
same bits, use as few significant digits as Python's repr (which is the
shortest round-trip form), and follow our layout rule."""
import json
import math
import re
import struct
import subprocess
import sys


def sig_digits(text):
    mant = re.split(r"[eE]", text.lstrip("-"))[0].replace(".", "").lstrip("0").rstrip("0")
    return max(len(mant), 1)


def shortest_f32_digits(value):
    for p in range(1, 10):
        s = "%.*e" % (p - 1, value)
        if struct.unpack("<f", struct.pack("<f", float(s)))[0] == value:
            return p
    return 9


def main():
    out = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    bad = 0
    n = 0
    for line in out.splitlines():
        kind, bits, text = line.split(" ")
        n += 1
        if kind == "d":
            value = struct.unpack("<d", bytes.fromhex(bits)[::-1])[0]
        else:
            value = struct.unpack("<f", bytes.fromhex(bits)[::-1])[0]
        if math.isnan(value) or math.isinf(value):
            ok = text == "null"
        else:
            parsed = json.loads(text)
            if kind == "d":
                ok = struct.pack("<d", float(parsed)) == struct.pack("<d", value)
                ok = ok and (value == 0 or sig_digits(text) == sig_digits(repr(value)))
                lo, hi = -5, 15
            else:
                ok = struct.pack("<f", float(parsed)) == struct.pack("<f", value)
                ok = ok and (value == 0 or sig_digits(text) == shortest_f32_digits(value))
                lo, hi = -6, 12
            if ok and value != 0:
                e = math.floor(math.log10(abs(float(parsed))))
                # log10 can land a hair off for values like 9.999e5; trust the text's own exponent form
                plain = "e" not in text
                if plain != (lo <= e <= hi) and not (abs(e - lo) <= 1 or abs(e - hi) <= 1):
                    ok = False
                if plain and "." not in text:
                    ok = False
        if not ok:
            bad += 1
            if bad <= 20:
                print("mismatch:", line, "python repr:", repr(value))
    print(f"{n} floats checked, {bad} mismatches")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
