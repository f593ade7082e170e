#!/usr/bin/env python3
"""Generated covers and their accent colours, computed with colorsys.

Writes each cover as raw premultiplied BGRA8 bytes to DIR/cover-N.bgra and
prints one line per cover:
  cover N WIDTH HEIGHT none
  cover N WIDTH HEIGHT R G B [R G B ...]   accent first, then the palette
and one line per track key:
  track KEY_HEX R G B
The rule: every fifth pixel; alpha under 0.5, value under 0.2 or saturation
under 0.25 skipped; 24 hue bins weighted s*s*v; smoothed peaks at least a
fifth of the strongest; each peak's mean colour with saturation raised to
0.55 and value to 0.88.
"""
import colorsys
import math
import os
import random
import sys


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def accent(pixels):
    bins = [[0.0, 0.0, 0.0, 0.0] for _ in range(24)]
    for at in range(0, len(pixels) - 3, 20):
        b, g, r, a = pixels[at:at + 4]
        a /= 255.0
        if a < 0.5:
            continue
        r, g, b = (min(c / 255.0 / a, 1.0) for c in (r, g, b))
        h, s, v = colorsys.rgb_to_hsv(r, g, b)
        if v < 0.2 or s < 0.25:
            continue
        i = min(int(math.floor(h * 24)), 23)
        w = s * s * v
        bins[i][0] += w
        bins[i][1] += w * r
        bins[i][2] += w * g
        bins[i][3] += w * b
    total = sum(x[0] for x in bins)
    if total / max(1, len(pixels) // 20) < 0.01:
        return None

    def sm(i):
        return bins[i][0] + 0.5 * (bins[(i - 1) % 24][0] + bins[(i + 1) % 24][0])

    peaks = [i for i in range(24) if bins[i][0] > 0 and sm(i) >= sm((i - 1) % 24) and sm(i) > sm((i + 1) % 24)]
    if not peaks:
        return None
    peaks.sort(key=lambda i: -sm(i))
    top = sm(peaks[0])
    out = []
    for i in peaks:
        if sm(i) < 0.2 * top:
            continue
        w, r, g, b = bins[i]
        h, s, v = colorsys.rgb_to_hsv(r / w, g / w, b / w)
        out.append(colorsys.hsv_to_rgb(h, max(s, 0.55), max(v, 0.88)))
    return out


def premultiplied(r, g, b, a):
    """r, g, b from 0 to 255 and an alpha byte: BGRA with premultiplied colour."""
    return [round(b * a / 255), round(g * a / 255), round(r * a / 255), a]


def cover(rng, kind, w, h):
    px = []
    for y in range(h):
        for x in range(w):
            if kind == "grey":
                v = rng.randint(0, 255)
                px += premultiplied(v, v, v, 255)
            elif kind == "dark":
                r, g, b = colorsys.hsv_to_rgb(rng.random(), 1, rng.uniform(0, 0.15))
                px += premultiplied(r * 255, g * 255, b * 255, 255)
            elif kind == "clear":
                px += [0, 0, 0, rng.randint(0, 100)]
            else:
                # A strong hue on most of the cover, a weaker one below it,
                # noise everywhere, some translucent pixels.
                main, second = kind
                pick = rng.random()
                if pick < 0.6:
                    hue = main + rng.uniform(-0.01, 0.01)
                elif pick < 0.85:
                    hue = second + rng.uniform(-0.01, 0.01)
                else:
                    hue = rng.random()
                r, g, b = colorsys.hsv_to_rgb(hue % 1.0, rng.uniform(0.3, 1), rng.uniform(0.3, 1))
                a = 255 if rng.random() < 0.9 else rng.randint(40, 255)
                px += premultiplied(r * 255, g * 255, b * 255, a)
    return bytes(px)


def main():
    out = sys.argv[1]
    rng = random.Random(1307)
    kinds = ["grey", "dark", "clear", (0.02, 0.6), (0.33, 0.5), (0.6, 0.1), (0.95, 0.15), (0.5, 0.52)]
    sizes = [(16, 16), (23, 17), (9, 31), (40, 40), (1, 1), (64, 48), (7, 7), (33, 12)]
    for n, (kind, (w, h)) in enumerate(zip(kinds, sizes)):
        data = cover(rng, kind, w, h)
        with open(os.path.join(out, "cover-%d.bgra" % n), "wb") as f:
            f.write(data)
        colours = accent(data)
        line = "cover %d %d %d" % (n, w, h)
        if colours is None:
            line += " none"
        else:
            for c in colours:
                line += " %.9g %.9g %.9g" % c
        print(line)
    # Without a media session ("-") the hue is 61.
    for key in ["spotify|Song|Band", "|Ünïcode title|Ärtist", "a|b|c", "||", None]:
        hue = 61 if key is None else fnv1a(key.encode("utf-8")) % 360
        name = "-" if key is None else key.encode("utf-8").hex()
        print("track %s %.9g %.9g %.9g" % ((name,) + colorsys.hsv_to_rgb(hue / 360.0, 0.55, 0.92)))


main()
