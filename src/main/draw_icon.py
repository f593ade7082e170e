#!/usr/bin/env python3
"""Draws the program icon and writes it as PNG files and one .ico holding them.

The picture: a blue rounded square; on it a black pill holding an orange sound
wave and a small dot, framed by two thin pill-shaped rings. Every shape is a
signed-distance function, sampled several times per pixel, so each size is
drawn afresh rather than scaled from another.

    draw_icon.py OUT_DIR        writes OUT_DIR/velka-<size>.png and OUT_DIR/velka.ico
"""
import math
import os
import struct
import sys
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]

BLUE_TOP = (56, 128, 246)
BLUE_BOTTOM = (29, 78, 216)
RING = (191, 219, 254)
PILL = (12, 12, 14)
ORANGE = (251, 146, 60)


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def capsule(px, py, cx, cy, half_len, radius):
    u = abs(px - cx) - half_len
    dy = py - cy
    return (math.hypot(u, dy) if u > 0 else abs(dy)) - radius


def wave_distance(px, py):
    # A sine wave whose height swells in the middle, from x0 to x1.
    x0, x1, cy = 0.27, 0.63, 0.5

    def f(x):
        t = (x - x0) / (x1 - x0)
        env = math.sin(math.pi * t)
        return cy + 0.085 * env * math.sin(2 * math.pi * 2.5 * t)

    if px < x0:
        return math.hypot(px - x0, py - f(x0))
    if px > x1:
        return math.hypot(px - x1, py - f(x1))
    h = 1e-4
    slope = (f(px + h) - f(px - h)) / (2 * h)
    return abs(py - f(px)) / math.sqrt(1 + slope * slope)


def coverage(d, aa):
    return min(max(0.5 - d / aa, 0.0), 1.0)


def over(dst, colour, alpha):
    r, g, b, a = dst
    na = alpha + a * (1 - alpha)
    if na <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda c, d: (c * alpha + d * a * (1 - alpha)) / na
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), na)


def shade(x, y, aa):
    px = (0.0, 0.0, 0.0, 0.0)
    body = coverage(rounded_box(x, y, 0.5, 0.5, 0.47, 0.47, 0.2), aa)
    if body > 0:
        t = y
        blue = tuple(BLUE_TOP[i] * (1 - t) + BLUE_BOTTOM[i] * t for i in range(3))
        px = over(px, blue, body)
    ring_w = max(0.018, aa * 0.9)
    for half_len, radius, alpha in ((0.25, 0.215, 0.55), (0.27, 0.27, 0.3)):
        d = abs(capsule(x, y, 0.5, 0.5, half_len, radius)) - ring_w / 2
        c = coverage(d, aa) * alpha * body
        if c > 0:
            px = over(px, RING, c)
    pill = coverage(capsule(x, y, 0.5, 0.5, 0.24, 0.16), aa)
    if pill > 0:
        px = over(px, PILL, pill)
        wave = coverage(wave_distance(x, y) - max(0.028, aa * 0.6), aa) * pill
        if wave > 0:
            px = over(px, ORANGE, wave)
        dot = coverage(math.hypot(x - 0.705, y - 0.5) - 0.042, aa) * pill
        if dot > 0:
            px = over(px, ORANGE, dot)
    return px


def render(size):
    n = 4 if size <= 64 else 3
    aa = 1.0 / size
    rows = []
    for row in range(size):
        line = bytearray()
        for col in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (col + (sx + 0.5) / n) / size
                    y = (row + (sy + 0.5) / n) / size
                    r, g, b, a = shade(x, y, aa)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            k = n * n
            a = acc[3] / k
            if a > 0:
                rgb = [min(255, round(acc[i] / acc[3])) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            line += bytes(rgb + [min(255, round(a * 255))])
        rows.append(bytes(line))
    return rows


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return header + entries + blobs


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    images = []
    for size in SIZES:
        data = png_bytes(size, render(size))
        with open(os.path.join(out, "velka-%d.png" % size), "wb") as f:
            f.write(data)
        images.append((size, data))
    with open(os.path.join(out, "velka.ico"), "wb") as f:
        f.write(ico_bytes(images))


if __name__ == "__main__":
    main()
