#!/usr/bin/python3
"""Builds the icon font that stands in under Wine for the icon families the
program draws its glyphs from: each code point of glyphs.tsv gets the drawing
named there, from the Fluent System Icons SVG files.

    make_font.py ICON_DIR OUT.ttf

Needs Debian's python3-fontforge (hence /usr/bin/python3). The font is made
again only when the table, this script or a drawing it uses has changed: the
digest of those inputs is kept beside the font.
"""
import hashlib
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "glyphs.tsv")
FAMILY = "Velka Icons"

# A square em whose whole height is the line box: the program centres a
# glyph's line box on the point it draws at, so the drawing, filling the em,
# is centred there too.
EM = 2048
ASCENT = 1792
DESCENT = EM - ASCENT


_TOKEN = re.compile(r"[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def _arc_to_cubics(p0, rx, ry, phi_deg, large, sweep, p1):
    """An SVG elliptical arc as cubic segments of at most a quarter turn
    (found through the arc's centre, radii and start and sweep angles)."""
    if p0 == p1:
        return []
    rx, ry = abs(rx), abs(ry)
    if rx == 0 or ry == 0:
        return [(p0, p1, p1)]
    phi = math.radians(phi_deg)
    cos_p, sin_p = math.cos(phi), math.sin(phi)
    dx, dy = (p0[0] - p1[0]) / 2, (p0[1] - p1[1]) / 2
    x1 = cos_p * dx + sin_p * dy
    y1 = -sin_p * dx + cos_p * dy
    scale = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry)
    if scale > 1:
        rx, ry = rx * math.sqrt(scale), ry * math.sqrt(scale)
    num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1
    den = rx * rx * y1 * y1 + ry * ry * x1 * x1
    coef = math.sqrt(max(0.0, num / den)) if den else 0.0
    if large == sweep:
        coef = -coef
    cx1, cy1 = coef * rx * y1 / ry, -coef * ry * x1 / rx
    cx = cos_p * cx1 - sin_p * cy1 + (p0[0] + p1[0]) / 2
    cy = sin_p * cx1 + cos_p * cy1 + (p0[1] + p1[1]) / 2

    def angle(ux, uy, vx, vy):
        a = math.atan2(ux * vy - uy * vx, ux * vx + uy * vy)
        return a

    t1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry)
    dt = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry)
    if not sweep and dt > 0:
        dt -= 2 * math.pi
    elif sweep and dt < 0:
        dt += 2 * math.pi
    n = max(1, math.ceil(abs(dt) / (math.pi / 2) - 1e-9))
    step = dt / n
    k = 4 / 3 * math.tan(step / 4)

    def point(t):
        x, y = rx * math.cos(t), ry * math.sin(t)
        return (cos_p * x - sin_p * y + cx, sin_p * x + cos_p * y + cy)

    def deriv(t):
        x, y = -rx * math.sin(t), ry * math.cos(t)
        return (cos_p * x - sin_p * y, sin_p * x + cos_p * y)

    out = []
    t = t1
    start = p0
    for i in range(n):
        t_next = t + step
        end = p1 if i == n - 1 else point(t_next)
        d0, d1 = deriv(t), deriv(t_next)
        out.append(((start[0] + k * d0[0], start[1] + k * d0[1]), (end[0] - k * d1[0], end[1] - k * d1[1]), end))
        start, t = end, t_next
    return out


def path_contours(d):
    """The closed contours of an SVG path's data, each a start point and a
    list of cubic segments (c1, c2, end), in the SVG's own units. Lines are
    cubics with their control points at their ends; an open subpath is closed,
    as a fill closes it."""
    tokens = _TOKEN.findall(d)
    i = 0
    contours = []
    current = None  # [start, segments]
    pos = start = (0.0, 0.0)
    last_cubic = last_quad = None
    cmd = None

    def num():
        nonlocal i
        v = float(tokens[i])
        i += 1
        return v

    def flag():
        # Arc flags may be written without separators ("a1 1 0 0110 10").
        nonlocal i
        # A flag is one digit, whatever follows it.
        t = tokens[i]
        if t[0] not in "01":
            raise ValueError("arc flag is not 0 or 1: " + t)
        if len(t) > 1:
            tokens[i] = t[1:]
        else:
            i += 1
        return t[0] == "1"

    def close():
        nonlocal current
        if current and current[1]:
            contours.append(current)
        current = None

    def add(c1, c2, end):
        nonlocal current
        if current is None:
            current = [pos, []]
        current[1].append((c1, c2, end))

    while i < len(tokens):
        t = tokens[i]
        if t.isalpha():
            cmd = t
            i += 1
            if cmd in "Zz":
                close()
                pos = start
                last_cubic = last_quad = None
                continue
        elif cmd is None:
            raise ValueError("path data starts with a number")
        rel = cmd.islower()
        ox, oy = pos if rel else (0.0, 0.0)
        c = cmd.upper()
        if c == "M":
            close()
            pos = start = (ox + num(), oy + num())
            current = [pos, []]
            cmd = "l" if rel else "L"  # further pairs are lines
            last_cubic = last_quad = None
            continue
        if c in "LHV":
            if c == "L":
                end = (ox + num(), oy + num())
            elif c == "H":
                end = (ox + num(), pos[1])
            else:
                end = (pos[0], oy + num())
            add(pos, end, end)
            last_cubic = last_quad = None
        elif c in "CS":
            if c == "C":
                c1 = (ox + num(), oy + num())
            else:
                c1 = (2 * pos[0] - last_cubic[0], 2 * pos[1] - last_cubic[1]) if last_cubic else pos
            c2 = (ox + num(), oy + num())
            end = (ox + num(), oy + num())
            add(c1, c2, end)
            last_cubic, last_quad = c2, None
        elif c in "QT":
            if c == "Q":
                q = (ox + num(), oy + num())
            else:
                q = (2 * pos[0] - last_quad[0], 2 * pos[1] - last_quad[1]) if last_quad else pos
            end = (ox + num(), oy + num())
            add((pos[0] + 2 / 3 * (q[0] - pos[0]), pos[1] + 2 / 3 * (q[1] - pos[1])),
                (end[0] + 2 / 3 * (q[0] - end[0]), end[1] + 2 / 3 * (q[1] - end[1])), end)
            last_cubic, last_quad = None, q
        elif c == "A":
            rx, ry, rot = num(), num(), num()
            large, sweep = flag(), flag()
            end = (ox + num(), oy + num())
            for seg in _arc_to_cubics(pos, rx, ry, rot, large, sweep, end):
                add(*seg)
            last_cubic = last_quad = None
        else:
            raise ValueError("unknown path command " + cmd)
        pos = end
    close()
    return contours


def svg_contours(path):
    """The contours of every path of an SVG file, with its view box."""
    root = ET.parse(path).getroot()
    box = [float(v) for v in root.get("viewBox", "0 0 16 16").replace(",", " ").split()]
    contours = []
    for el in root.iter():
        if el.tag.endswith("}path") or el.tag == "path":
            contours += path_contours(el.get("d", ""))
    return box, contours


def read_table(path=TABLE):
    """(code point, meaning, icon file) for each line of the table."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3:
                raise ValueError(f"{path}:{n}: want code point, meaning and icon file, tab-separated")
            rows.append((int(fields[0], 16), fields[1], fields[2]))
    return rows


def inputs_digest(rows, icon_dir):
    h = hashlib.sha256()
    for path in (TABLE, os.path.abspath(__file__)):
        with open(path, "rb") as f:
            h.update(f.read())
    for _, _, name in rows:
        with open(os.path.join(icon_dir, name), "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def draw(glyph, box, contours):
    """Draws the contours into the glyph, the view box's height filling the
    em (its top at the ascent), centred across the advance."""
    bx, by, bw, bh = box
    k = EM / bh
    left = (EM - bw * k) / 2

    def at(p):
        return (round(left + (p[0] - bx) * k), round(ASCENT - (p[1] - by) * k))

    pen = glyph.glyphPen()
    for start, segments in contours:
        pen.moveTo(at(start))
        for c1, c2, end in segments:
            if c1 == c2 == end or (c1 == start and c2 == end):
                pen.lineTo(at(end))
            else:
                pen.curveTo(at(c1), at(c2), at(end))
            start = end
        pen.closePath()
    pen = None
    # The drawings fill by the non-zero rule; a font's outlines are read by
    # their direction: merge what overlaps, then set outer and inner ways.
    glyph.removeOverlap()
    glyph.correctDirection()


def build(rows, icon_dir, out):
    import fontforge

    font = fontforge.font()
    font.encoding = "UnicodeFull"
    font.em = EM
    font.ascent, font.descent = ASCENT, DESCENT
    font.fontname = FAMILY.replace(" ", "") + "-Regular"
    font.familyname = FAMILY
    font.fullname = FAMILY
    font.weight = "Regular"
    font.copyright = "Drawings: Fluent System Icons, MIT License"
    for attr in ("os2_winascent", "os2_typoascent", "hhea_ascent"):
        setattr(font, attr, ASCENT)
    for attr in ("os2_windescent", "hhea_descent"):
        setattr(font, attr, DESCENT)
    font.os2_typodescent = -DESCENT
    font.os2_typolinegap = font.hhea_linegap = 0
    for attr in ("os2_winascent_add", "os2_windescent_add", "os2_typoascent_add", "os2_typodescent_add",
                 "hhea_ascent_add", "hhea_descent_add"):
        setattr(font, attr, False)
    font.os2_use_typo_metrics = True

    # A space, so that a layout of the font alone has a glyph to measure.
    font.createChar(0x20, "space").width = EM
    for code, _, name in rows:
        glyph = font.createChar(code, "uni%04X" % code)
        draw(glyph, *svg_contours(os.path.join(icon_dir, name)))
        glyph.width = EM
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp.ttf"
    font.generate(tmp, flags=("opentype",))
    os.replace(tmp, out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    icon_dir, out = argv[1], argv[2]
    rows = read_table()
    missing = [name for _, _, name in rows if not os.path.isfile(os.path.join(icon_dir, name))]
    if missing:
        print("make_font: no such icon in %s: %s" % (icon_dir, " ".join(missing)), file=sys.stderr)
        return 1
    digest = inputs_digest(rows, icon_dir)
    stamp = out + ".inputs"
    try:
        with open(stamp) as f:
            if f.read().strip() == digest and os.path.isfile(out):
                return 0
    except OSError:
        pass
    build(rows, icon_dir, out)
    with open(stamp, "w") as f:
        f.write(digest + "\n")
    print("make_font: %s (%d icons)" % (out, len(rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
