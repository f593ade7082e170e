#!/usr/bin/env python3
"""Start-up of the real Velka.exe under Wine, measured from outside: how long
from starting the program until the island's first pixels are on the
screen, and how much private memory its process holds at start (the idle
sliver, 5 s after start or once the start's work is done, whichever is
later), after Home and a few views were opened, and once
they closed again and 30 s passed.

Not a test: it prints figures. Run it on the display and prefix that
tools/wine-session.sh sets up (DISPLAY, WINEPREFIX), after the first start
in that prefix (the first start of a prefix also starts Wine's services):

    startup_bench.py --probe velka_probe.exe [--runs 5] [--memory [--regions] [--rounds N]] EXE [EXE...]

Several builds given are started in turn, run after run, so that a busy
machine slows them alike. The time is taken from when the program is
started (Wine's own process start included) and also from when its process
appeared, read from /proc. Private memory is the process's private pages
(smaps_rollup), as the system's tools count it; --regions also prints the
mappings whose private memory grew the most from start to after the panels
and what of it was left after the close; --rounds opens and closes the
panels that many times, each round measured.
"""
import argparse
import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
from helpers.screen import Shot, stop_island, xdotool  # noqa: E402  (the end-to-end cases' helpers)
from helpers.session import Session, cpu_seconds, poll, program_pids  # noqa: E402


class Screen:
    """Reads a box of the root window through Xlib, fast enough to poll every
    few milliseconds (a whole-screen capture takes far longer)."""

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("no display")
        self.root = x11.XDefaultRootWindow(self.display)

    def grab(self, x, y, w, h):
        """The box's pixels as 32-bit words, row after row (ZPixmap, 24-bit depth)."""
        image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)
        if not image:
            return None
        # struct XImage (64-bit): four ints, then char* data at 16, ..., and
        # its functions from 88 on, destroy_image the second (XDestroyImage
        # is a macro that calls it).
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p))[0]
        words = (ctypes.c_uint32 * (w * h)).from_address(data)
        pixels = list(words)
        destroy = ctypes.cast(image + 96, ctypes.POINTER(ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)))[0]
        destroy(image)
        return pixels

    def island_drawn(self):
        """Whether anything but the bare root shows where the sliver sits (the
        middle of the top edge); the bottom-right corner tells the root's
        colour, as in the end-to-end cases."""
        corner = self.grab(Shot.W - 2, Shot.H - 2, 1, 1)
        box = self.grab(700, 0, 520, 50)
        if not corner or not box:
            return False
        root = corner[0]
        for p in box:
            if any(abs(((p >> s) & 255) - ((root >> s) & 255)) > 3 for s in (0, 8, 16)):
                return True
        return False

    def island_open(self):
        """Whether anything is drawn well below the sliver (an open view)."""
        corner = self.grab(Shot.W - 2, Shot.H - 2, 1, 1)
        row = self.grab(560, 120, 800, 1)
        if not corner or not row:
            return False
        return any(abs(((p >> k) & 255) - ((corner[0] >> k) & 255)) > 3 for p in row for k in (0, 8, 16))


def process_start(pid):
    """When the process began, on time.monotonic()'s clock."""
    with open("/proc/%d/stat" % pid) as f:
        ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    since_boot = ticks / os.sysconf("SC_CLK_TCK")
    return since_boot - (time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic())


def private_mib(pid):
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total / 1024


def private_regions(pid):
    """Private KiB by mapping: its file's name, or its start address for an
    anonymous one."""
    regions, name = {}, None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if head and "-" in head[0] and not head[0].endswith(":"):
                name = head[5] if len(head) > 5 else "[anon %s]" % head[0].split("-")[0]
            elif head and head[0] in ("Private_Clean:", "Private_Dirty:"):
                regions[name] = regions.get(name, 0) + int(head[1])
    return regions


def print_regions(at_start, after, closed):
    grown = sorted(after, key=lambda k: after[k] - at_start.get(k, 0), reverse=True)
    print("  private memory by mapping, MiB: at start / after the panels / closed and 30 s on")
    for name in grown[:12]:
        if after[name] - at_start.get(name, 0) < 512:
            break
        print("    %8.1f %8.1f %8.1f  %s" % (at_start.get(name, 0) / 1024, after[name] / 1024,
                                            closed.get(name, 0) / 1024, name))


def close_panels(s):
    """Closes the open view as a user does: a click on another program."""
    other = subprocess.Popen(s.probe_cmd("window", "700", "500", "400", "300", "8000"), stdout=subprocess.PIPE,
                             text=True)
    try:
        other.stdout.readline()
        xdotool("mousemove", 900, 650, "click", 1)
        time.sleep(0.5)
    finally:
        other.kill()
        other.wait()
    xdotool("mousemove", 900, 700)


def one_start(s, screen, memory, regions=False, rounds=1):
    """Starts the program, waits for its first pixels, and ends it its own
    way; returns the figures of this start."""
    xdotool("mousemove", 900, 700)  # away from the sliver, so that nothing opens
    gone, _ = poll(lambda: not screen.island_drawn(), 20, 0.1)
    if not gone:
        raise RuntimeError("something is still drawn where the sliver goes")
    started = time.monotonic()
    proc = s.start_program()
    shown = None
    while time.monotonic() - started < 60:
        if screen.island_drawn():
            shown = time.monotonic()
            break
        time.sleep(0.005)
    figures = {}
    pids, _ = poll(lambda: program_pids(s), 10)
    if shown is not None:
        figures["from start"] = shown - started
        if pids:
            figures["from its process"] = shown - process_start(pids[0])
    if memory and pids:
        time.sleep(max(0.0, 5 - (time.monotonic() - started)))
        # The device's warm-up soon after start loads and compiles much of
        # the graphics stack; on a busy machine it is still running 5 s in,
        # and the figure at start would leave out tens of MiB it holds for
        # good. The start is the sliver at rest: under a tenth of a core.
        for _ in range(30):
            before = cpu_seconds(pids[0])
            time.sleep(1)
            if cpu_seconds(pids[0]) - before < 0.1:
                break
        figures["at rest after"] = time.monotonic() - started
        figures["private at start"] = private_mib(pids[0])
        at_start = private_regions(pids[0]) if regions else None
        for round in range(rounds):
            # A second round shows whether what stays is room the next
            # opening takes again, or grows with every opening.
            named = "" if round == 0 else ", round %d" % (round + 1)
            xdotool("mousemove", 960, 3)  # Home opens under the resting pointer
            time.sleep(2.5)
            xdotool("mousemove", 900, 700)
            for place in (9, 8, 6, 10):  # the tray's Claude usage, Clipboard, Settings, Review
                s.probe_run("tray-choose", str(place))
                time.sleep(2.5)
            figures["private after panels" + named] = private_mib(pids[0])
            after = private_regions(pids[0]) if regions else None
            close_panels(s)
            poll(lambda: not screen.island_open(), 20, 0.2)
            time.sleep(30)
            figures["private closed, 30 s on" + named] = private_mib(pids[0])
            if regions:
                print_regions(at_start, after, private_regions(pids[0]))
    stop_island(s, proc)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--memory", action="store_true", help="also the private memory at start and after panels")
    parser.add_argument("--regions", action="store_true", help="with --memory: the mappings that grew the most")
    parser.add_argument("--rounds", type=int, default=1, help="with --memory: open and close the panels this often")
    parser.add_argument("exes", nargs="+")
    args = parser.parse_args()
    screen = Screen()
    sessions = {exe: Session(os.path.abspath(exe), os.path.abspath(args.probe)) for exe in args.exes}
    results = {exe: [] for exe in args.exes}
    try:
        for exe, s in sessions.items():
            one_start(s, screen, False)  # the first start in a profile writes its files
        for run in range(args.runs):
            for exe, s in sessions.items():
                figures = one_start(s, screen, args.memory, args.regions, args.rounds)
                print("%s, run %d: %s" % (exe, run + 1, ", ".join("%s %.3f" % kv for kv in figures.items())),
                      flush=True)
                results[exe].append(figures)
    finally:
        for s in sessions.values():
            s.close()
    for exe, runs in results.items():
        print("== %s (median of %d)" % (exe, len(runs)))
        names = ["from start", "from its process", "at rest after", "private at start"]
        for round in range(args.rounds):
            named = "" if round == 0 else ", round %d" % (round + 1)
            names += ["private after panels" + named, "private closed, 30 s on" + named]
        for name in names:
            values = [r[name] for r in runs if name in r]
            if values:
                unit = "MiB" if name.startswith("private") else "s"
                print("  %-34s %8.3f %s   (%s)" % (name, statistics.median(values), unit,
                                                   " ".join("%.3f" % v for v in values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
