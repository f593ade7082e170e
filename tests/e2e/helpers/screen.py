"""The island on the screen.

The screen cases look at the screen the way a user does: a virtual screen of
their own (1920 x 1080) with a compositing manager, the mouse driven with
xdotool, the root window read back with ImageMagick's import. Whatever is
not the bare root counts as drawn (the compositing manager paints the root
its own grey)."""

import os
import subprocess
import time

from helpers.session import check, poll, wait_exit, win_path


class OwnDisplay:
    def __init__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.name
        self.comp = subprocess.Popen(["xcompmgr", "-n"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        for p in (self.comp, self.xvfb):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()


class Shot:
    """The root window's pixels, RGB, one row after another. The bottom-right
    corner, where none of these cases puts the island, tells the colour of
    the bare root (black at first, the compositing manager's grey once it
    composites)."""
    W, H = 1920, 1080

    def __init__(self, save_as=None):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], capture_output=True,
                             timeout=60).stdout
        self.raw = raw if len(raw) == self.W * self.H * 3 else bytes(self.W * self.H * 3)
        self.root = self.pixel(self.W - 2, self.H - 2)
        # Bytes within 3 of a channel of the root count as root (the input
        # window over the island is all but transparent).
        near = set()
        for c in self.root:
            near.update(range(max(c - 3, 0), min(c + 4, 256)))
        self.near_root = bytes(sorted(near))
        self.hide_tray()
        if save_as:
            subprocess.run(["import", "-window", "root", save_as], timeout=60)

    def hide_tray(self):
        """Wine's stand-in tray window is no part of the island: it reads as root."""
        import re
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30).stdout
        raw = bytearray(self.raw)
        for m in re.finditer(r'"Wine System Tray".*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', tree):
            w, h, x, y = (int(v) for v in m.groups())
            for row in range(max(y, 0), min(y + h, self.H)):
                a, b = max(x, 0), min(x + w, self.W)
                if a < b:
                    raw[(row * self.W + a) * 3:(row * self.W + b) * 3] = bytes(self.root) * (b - a)
        self.raw = bytes(raw)

    def pixel(self, x, y):
        i = (y * self.W + x) * 3
        return tuple(self.raw[i:i + 3])

    def drawn(self, x, y):
        return any(abs(a - b) > 3 for a, b in zip(self.pixel(x, y), self.root))

    def box(self, x0=0, y0=0, x1=None, y1=None):
        """The box (left, top, right, bottom; exclusive) of every pixel that is
        not the root inside the area, or None."""
        x1, y1 = x1 or self.W, y1 or self.H
        left = top = right = bottom = None
        for y in range(y0, y1):
            row = self.raw[(y * self.W + x0) * 3:(y * self.W + x1) * 3]
            lead = len(row) - len(row.lstrip(self.near_root))
            if lead == len(row):
                continue
            trail = len(row) - len(row.rstrip(self.near_root))
            l, r = x0 + lead // 3, x1 - trail // 3
            left = l if left is None else min(left, l)
            right = r if right is None else max(right, r)
            top = y if top is None else top
            bottom = y + 1
        return None if left is None else (left, top, right, bottom)


def size_of(box):
    return (box[2] - box[0], box[3] - box[1]) if box else (0, 0)


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], timeout=30, check=True)


FRAME_BOUND = 60  # seconds; a full frame under Wine's software renderer on a loaded machine is slow


def box_at_rest(region=(), seconds=FRAME_BOUND, gap=0.5):
    """The island's box once two reads `gap` seconds apart agree, or the last
    read when `seconds` run out: an open or growing view's size at rest,
    however long a loaded machine takes its frames to show it."""
    start = time.monotonic()
    last = Shot().box(*region)
    while time.monotonic() - start <= seconds:
        time.sleep(gap)
        now = Shot().box(*region)
        if now and now == last:
            return now
        last = now
    return last


PICTURES = os.environ.get("VELKA_E2E_PICTURES")  # a folder to keep the screenshots in


def picture(name):
    return os.path.join(PICTURES, name + ".png") if PICTURES else None


def near(colour, other, levels):
    return all(abs(a - b) <= levels for a, b in zip(colour, other))


def sliver_box(shot):
    box = shot.box()
    return box if box and size_of(box)[1] < 60 and size_of(box)[0] < 400 else None


def start_island(s):
    proc = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    box, took = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(box is not None, "the collapsed island is drawn (%.1f s after the window)" % took)
    return proc, box


def viewable(name):
    """Whether a window of that name is mapped on the X screen."""
    done = subprocess.run(["xwininfo", "-name", name], capture_output=True, text=True, timeout=30)
    return "IsViewable" in done.stdout


def wait_line(pipe, line, seconds):
    """Reads a process's output (an unbuffered pipe) until it says `line`,
    for `seconds` at most; whether it did."""
    import select
    end = time.monotonic() + seconds
    said = b""
    while (line + "\n").encode() not in said.replace(b"\r", b""):
        left = end - time.monotonic()
        if left <= 0 or not select.select([pipe], [], [], left)[0]:
            return False
        chunk = os.read(pipe.fileno(), 4096)
        if not chunk:
            return False
        said += chunk
    return True


def click_elsewhere(s):
    """Clicks another program's window, below the island, and closes it once
    the click has come through to it. Under Wine a press is seen only over a
    Wine window, not on the bare root: the program whose window is under the
    pointer reads it from the X server, and the island's hook hears of it on
    its way to that window. A loaded machine can take seconds for either, so
    the window is on the screen before the click and stays until it says it
    was pressed."""
    other = subprocess.Popen(s.probe_cmd("window", "700", "500", "400", "300", str(4 * FRAME_BOUND * 1000)),
                             stdout=subprocess.PIPE, bufsize=0)
    try:
        check(wait_line(other.stdout, "shown", FRAME_BOUND), "another program's window is open")
        on, took = poll(lambda: viewable("cover"), FRAME_BOUND, 0.1)
        check(on, "it is on the screen (%.1f s)" % took)
        xdotool("mousemove", 900, 650, "click", 1)
        start = time.monotonic()
        check(wait_line(other.stdout, "pressed", FRAME_BOUND),
              "a click on it came through (%.1f s)" % (time.monotonic() - start))
    finally:
        other.kill()
        other.wait()


def stop_island(s, proc):
    code, _ = s.run_program(win_path(s.exe), "--uninstall", "--quiet")
    check(code == 0 and wait_exit(proc) == 0, "the running copy was closed")


def drag(points):
    xdotool("mousemove", points[0][0], points[0][1])
    time.sleep(0.3)
    xdotool("mousedown", 1)
    for x, y in points[1:]:
        xdotool("mousemove", x, y)
        time.sleep(0.15)
    time.sleep(0.5)
    xdotool("mouseup", 1)


class ScreenGrabber:
    """Rows 0 to `rows` of the root window, RGB, read straight from the X
    server (XGetImage, what import does, without starting a process per
    shot), fast enough to see a screen every 50 ms."""

    def __init__(self, rows):
        import ctypes
        import ctypes.util

        class XImage(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                        ("bits_per_pixel", ctypes.c_int)]

        self.ctypes = ctypes
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(os.environ["DISPLAY"].encode())
        self.root = self.x.XDefaultRootWindow(self.display)
        self.rows = rows

    def grab(self):
        """The rows as RGB bytes, or None."""
        image = self.x.XGetImage(self.display, self.root, 0, 0, Shot.W, self.rows, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        im = image.contents
        raw = self.ctypes.string_at(im.data, im.bytes_per_line * im.height)
        whole = im.bits_per_pixel == 32 and im.bytes_per_line == Shot.W * 4
        self.x.XDestroyImage(image)
        if not whole:
            return None
        rgb = bytearray(Shot.W * self.rows * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return bytes(rgb)

    def close(self):
        self.x.XCloseDisplay(self.display)


def write_png(path, w, h, rgb):
    import struct
    import zlib

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\0" + rgb[y * w * 3:(y + 1) * w * 3] for y in range(h))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 3)) + chunk(b"IEND", b""))


def convex_hull(points):
    points = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def hull_span(hull, y):
    """Where the row through y crosses the convex polygon: (left, right), or None."""
    xs = []
    for (x0, y0), (x1, y1) in zip(hull, hull[1:] + hull[:1]):
        if y0 == y1:
            if y == y0:
                xs += [x0, x1]
        elif min(y0, y1) <= y <= max(y0, y1):
            xs.append(x0 + (x1 - x0) * (y - y0) / (y1 - y0))
    return (min(xs), max(xs)) if xs else None


def top_box():
    """What is drawn in the top part of the screen, where the island is (the
    other program's window sits below it)."""
    return Shot().box(0, 0, Shot.W, 480)


def sliver_on_top():
    box = top_box()
    return box if box and size_of(box)[1] < 60 and size_of(box)[0] < 400 else None


def open_box(min_height=100):
    return lambda: (lambda b: b if size_of(b)[1] > min_height else None)(Shot().box(0, 0, Shot.W, 480))


def open_corner_dial():
    """Hovers the disc docked at the top-left corner until its dial is out.
    Wine's stand-in tray window lies over the disc's lower half: the pointer
    comes in above it, after a hand's small moves over the disc and away."""
    for step in range(1, 4):
        xdotool("mousemove", 40 + step, 40 + step)
        time.sleep(0.3)
    xdotool("mousemove", 600, 600)
    time.sleep(1)
    xdotool("mousemove", 34, 15)
    dial, took = poll(lambda: Shot().box(0, 70, 70, 170), FRAME_BOUND)
    check(dial is not None, "hovering the corner disc opens the dial (%.1f s)" % took)


def changed_pixels(first, second, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if not near(first.pixel(x, y), second.pixel(x, y), 8))


def moving_shots(name, box, count=4, gap=1.0 / 30):
    """Screenshots in sequence (as quickly as they come, at least `gap`
    apart); true when each differs from the one before inside the box."""
    shots = []
    for n in range(count):
        shots.append(Shot(picture("%s-%d" % (name, n + 1))))
        time.sleep(gap)
    moved = [changed_pixels(a, b, box) for a, b in zip(shots, shots[1:])]
    print("note: %s: pixels that changed from one screenshot to the next: %s" % (name, moved))
    return all(m > 0 for m in moved), shots
