#!/usr/bin/env python3
"""Reference values for the colour tests, computed with Python's colorsys.

Prints one line per case:
  argb R G B A PACKED      the packing of a colour for the composition layer
  accent R G B OR OG OB    the accent colour made from a bin's mean colour
Inputs are printed as float32 values (repr of the rounded float) so both
sides start from the same numbers.
"""
import colorsys
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def byte(v):
    x = f32(f32(v) * f32(255.0))  # one float32 multiply, as the program does
    if not x > 0:
        return 0
    if x >= 255:
        return 255
    return int(x)


def argb(r, g, b, a):
    return byte(a) | byte(r) << 8 | byte(g) << 16 | byte(b) << 24


colours = [
    (1, 0.5, 0, 0.999), (1, 1, 1, 1), (0, 0, 0, 0), (-0.2, 1.5, 0.25, 0.5),
    (0.2, 0.4, 0.6, 0.8), (0.999, 0.001, 0.5, 0.25), (0.1, 0.9, 0.3, 1),
    (0.55, 0.55, 0.2, 1), (0.3, 0.2, 0.9, 1), (0.9, 0.1, 0.6, 1), (0.5, 0.5, 0.5, 1),
    (0.05, 0.02, 0.01, 1), (0.95, 0.94, 0.90, 1), (0.2, 0.6, 0.6, 1), (0.6, 0.2, 0.2, 1),
    (0.0, 0.0, 1.0, 1), (0.7, 0.95, 0.1, 1), (0.33, 0.66, 0.99, 1), (0.12, 0.5, 0.08, 1),
    (0.8, 0.35, 0.05, 1), (0.45, 0.05, 0.7, 1),
]

for r, g, b, a in colours:
    r, g, b, a = f32(r), f32(g), f32(b), f32(a)
    print('argb %r %r %r %r %d' % (r, g, b, a, argb(r, g, b, a)))

for r, g, b, _ in colours:
    r, g, b = f32(r), f32(g), f32(b)
    if min(r, g, b) < 0 or max(r, g, b) > 1:
        continue
    h, s, v = colorsys.rgb_to_hsv(r, g, b)
    s = max(s, 0.55)
    v = max(v, 0.88)
    orr, og, ob = colorsys.hsv_to_rgb(h, s, v)
    print('accent %r %r %r %r %r %r' % (r, g, b, orr, og, ob))
