#!/usr/bin/env python3
"""The icon font for Wine: every private-use code point the sources draw has
a drawing in the table, and the drawings are read as the SVG files mean."""
import math
import os
import re
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "icon-font"))
import make_font  # noqa: E402

ICONS = os.path.join(ROOT, "build", "npm", "node_modules", "@fluentui", "svg-icons", "icons")

# A code point written as a number or an escape in C or C++ source: 0xE70B,
# U'\uE711', "\ue7a7", \U0000F5B0, or its UTF-8 bytes "\xEE\x9E\xA7".
_NUMBER = re.compile(r"0[xX]([0-9A-Fa-f]{4})\b|\\u([0-9A-Fa-f]{4})|\\U0000([0-9A-Fa-f]{4})")
_UTF8 = re.compile(r"(?:\\x[0-9A-Fa-f]{2}){3}")
# The middle parts of a GUID are four hex digits too ({0x857cc703, 0xefb4, ...}).
_GUID = re.compile(r"0[xX][0-9A-Fa-f]{8}\s*,\s*0[xX][0-9A-Fa-f]{4}\s*,\s*0[xX][0-9A-Fa-f]{4}")


def private_use(cp):
    return 0xE000 <= cp <= 0xF8FF


def code_points_in(text):
    """The private-use code points a source text writes."""
    text = _GUID.sub("", text)
    found = set()
    for m in _NUMBER.finditer(text):
        found.add(int(next(g for g in m.groups() if g), 16))
    for m in _UTF8.finditer(text):
        raw = bytes(int(h, 16) for h in m.group(0).split("\\x")[1:])
        try:
            found.update(ord(ch) for ch in raw.decode("utf-8"))
        except UnicodeDecodeError:
            pass
    found.update(ord(ch) for ch in text)
    return {cp for cp in found if private_use(cp)}


def code_points_of_sources():
    """Each private-use code point in src/, with the files that write it."""
    uses = {}
    for folder, _, files in os.walk(os.path.join(ROOT, "src")):
        for name in files:
            if not name.endswith((".cpp", ".h", ".c", ".inc")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for cp in code_points_in(f.read()):
                    uses.setdefault(cp, []).append(os.path.relpath(path, ROOT))
    return uses


class Sources(unittest.TestCase):
    def test_every_code_point_drawn_has_a_drawing(self):
        table = {cp for cp, _, _ in make_font.read_table()}
        uses = code_points_of_sources()
        self.assertGreater(len(uses), 20, "the scan found the program's icons")
        missing = {"U+%04X" % cp: files for cp, files in sorted(uses.items()) if cp not in table}
        self.assertEqual(missing, {}, "code points with no drawing in tools/icon-font/glyphs.tsv")

    def test_scan_reads_each_way_a_code_point_is_written(self):
        cases = [
            ("draw_glyph(c, 0xE70B, {36, 90}, 12, kIndigo);", {0xE70B}),
            ("draw_glyph(c, on ? U'\\uE711' : U'\\uE8A7', p, 11, k);", {0xE711, 0xE8A7}),
            ('draw_text_box(c, "\\ue7a7", box, s, k);', {0xE7A7}),
            ("constexpr char32_t kPlay = U'\\U0000F5B0';", {0xF5B0}),
            ('const char* k = "\\xEE\\x9E\\xA7";', {0xE7A7}),
            ("const char* k = \"\ue76c\";", {0xE76C}),
            # Not icons: GUID parts, code points past the private-use area,
            # the replacement character's bytes, a longer number.
            ("GUID g = {0x857cc703, 0xefb4, 0x4143, {0x87}};", set()),
            ("GUID g = {\n    0xcace8eac, 0xe86e,\n    0x5f0e, {0x87}};", set()),
            ('if (c == 0xFFFD || s == "\\xEF\\xBF\\xBD" || c == 0xF900) {}', set()),
            ("uint32_t m = 0xE70B0000;", set()),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(code_points_in(text), want)


class Table(unittest.TestCase):
    def test_rows_are_distinct_private_use_code_points_with_a_meaning(self):
        rows = make_font.read_table()
        cps = [cp for cp, _, _ in rows]
        self.assertEqual(len(cps), len(set(cps)), "a code point twice")
        for cp, meaning, icon in rows:
            with self.subTest(cp="U+%04X" % cp):
                self.assertTrue(private_use(cp))
                self.assertTrue(meaning.strip())
                self.assertRegex(icon, r"^[a-z0-9_]+_(16|20|24)_(regular|filled)\.svg$")

    @unittest.skipUnless(os.path.isdir(ICONS), "the icon set is not installed (tools/install-deps.sh)")
    def test_every_drawing_is_in_the_icon_set_and_reads(self):
        for cp, _, icon in make_font.read_table():
            with self.subTest(icon=icon):
                box, contours = make_font.svg_contours(os.path.join(ICONS, icon))
                self.assertEqual(box[2:], [16.0, 16.0])
                self.assertTrue(contours)
                for start, segments in contours:
                    for point in [start] + [p for seg in segments for p in seg]:
                        # Inside the view box, give or take a control point.
                        self.assertTrue(-1 <= point[0] <= 17 and -1 <= point[1] <= 17, point)

    def test_a_bad_row_names_its_line(self):
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "icon-font-bad-table-%d.tsv" % os.getpid())
        with open(path, "w") as f:
            f.write("# code point\tmeaning\ticon\nE70B\tnote\tnote_16_regular.svg\nE711 cancel\n")
        try:
            with self.assertRaisesRegex(ValueError, r":3:"):
                make_font.read_table(path)
        finally:
            os.remove(path)


def ends(contour):
    start, segments = contour
    return [start] + [seg[2] for seg in segments]


class PathData(unittest.TestCase):
    def test_relative_move_after_close_starts_from_the_closed_subpath(self):
        # After "z" the pen is back at the subpath's start (2, 2), not at its
        # last point (12, 12): the inner square lies at (4, 4).
        contours = make_font.path_contours("M2 2h10v10H2zm2 2h2v2h-2z")
        self.assertEqual(len(contours), 2)
        self.assertEqual(ends(contours[0]), [(2, 2), (12, 2), (12, 12), (2, 12)])
        self.assertEqual(ends(contours[1]), [(4, 4), (6, 4), (6, 6), (4, 6)])

    def test_further_pairs_after_a_move_are_lines(self):
        self.assertEqual(ends(make_font.path_contours("m1 1 2 0 0 2z")[0]), [(1, 1), (3, 1), (3, 3)])

    def test_a_subpath_of_nothing_but_a_move_is_dropped(self):
        self.assertEqual(len(make_font.path_contours("M9.5 4zh1zM0 0h1v1z")), 2)

    def test_arcs_lie_on_their_circle(self):
        cases = [
            # half circle of radius 5 about (5, 0), flags apart and run together
            ("M0 0a5 5 0 0 1 10 0z", (5, 0), 5),
            ("M0 0a5 5 0 0110 0z", (5, 0), 5),
            # the short way round, absolute: clockwise on screen about (0, 0),
            # the other way about (3, 3)
            ("M3 0A3 3 0 0 1 0 3z", (0, 0), 3),
            ("M3 0A3 3 0 0 0 0 3z", (3, 3), 3),
            # the long way round: three quarters about (3, 3)
            ("M3 0A3 3 0 1 1 0 3z", (3, 3), 3),
            # radii too small for the ends are scaled up: a half circle
            ("M0 0a1 1 0 0 0 4 0z", (2, 0), 2),
        ]
        for d, centre, r in cases:
            with self.subTest(d=d):
                (start, segments), = make_font.path_contours(d)
                arc = [s for s in segments if s[0] != s[2] or s[1] != s[2]]
                self.assertTrue(arc)
                p = start
                for c1, c2, end in arc:
                    self.assertAlmostEqual(math.dist(end, centre), r, places=6)
                    # The curve's middle is on the circle too (a quarter turn's
                    # cubic strays by under 0.03 % of the radius).
                    mid = tuple(0.125 * a + 0.375 * b + 0.375 * c + 0.125 * e for a, b, c, e in zip(p, c1, c2, end))
                    self.assertAlmostEqual(math.dist(mid, centre), r, delta=r * 3e-4)
                    p = end

    def test_sweep_flag_picks_the_side(self):
        (_, up), = make_font.path_contours("M0 0a5 5 0 0 0 10 0z")
        (_, down), = make_font.path_contours("M0 0a5 5 0 0 1 10 0z")
        # y grows downward: sweep 1 (clockwise on screen) passes above, y < 0.
        self.assertGreater(up[0][2][1], 0)
        self.assertLess(down[0][2][1], 0)

    def test_smooth_and_quadratic_curves(self):
        (_, segs), = make_font.path_contours("M0 0C0 1 1 2 2 2S4 3 4 4Q5 4 6 5T8 8z")
        self.assertEqual(segs[1][0], (3, 2))  # S mirrors the last control point about (2, 2)
        # A quadratic's cubic controls lie 2/3 of the way to its control point.
        q = segs[2]
        self.assertAlmostEqual(q[0][0], 4 + 2 / 3 * (5 - 4))
        self.assertAlmostEqual(q[1][0], 6 + 2 / 3 * (5 - 6))
        # T's control point is Q's (5, 4) mirrored about (6, 5): (7, 6).
        t = segs[3]
        self.assertAlmostEqual(t[0][0], 6 + 2 / 3 * (7 - 6))
        self.assertAlmostEqual(t[0][1], 5 + 2 / 3 * (6 - 5))


if __name__ == "__main__":
    unittest.main()
