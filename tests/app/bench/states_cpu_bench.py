#!/usr/bin/env python3
"""The real Velka.exe's own CPU under Wine in the island's states, measured
from outside: each state is reached as a user reaches it (on a virtual
screen of its own with a compositing manager, driven with xdotool), then
the program's CPU time (all its threads, user and system, from /proc) is
read over a window of 20 s while nothing is touched, and after it the new
pictures that reach the screen are counted for a few seconds by reading
the island's box of the screen as fast as the display gives it.

Not a test: it prints figures. Run it where tools/wine-session.sh has set up
WINEPREFIX (the display it makes its own):

    states_cpu_bench.py --probe velka_probe.exe [--seconds 20] [--settle 0] [--states a,b] EXE [EXE...]

Several builds given are measured state by state in turn, so that a busy
machine slows them alike. The states:

  corner        the idle corner disc with its ring
  after-dial    the corner disc after its dial opened and collapsed
  dial-open     the dial left open, the pointer away
  mood          the Mood view with a ready playlist, left alone (measured from
                --after-ready seconds after its card and songs are drawn)
  mood-click    not a CPU window: with the playlist shown (--after-ready
                seconds after it is drawn), the time from a click on a song's
                heart until the heart changes on screen, for two clicks
  focus         Home with a focus countdown running
  chat          a quick chat answer streaming at 40 pieces a second (the
                pointer left where it typed, on the input field)
  chat-on       the same with the pointer resting on the answer, where
                the panel holds its height so that Stop stays put
  chat-away     the same with the pointer moved off the island as the
                answer starts, so that the panel grows with it
                (the answer streams for about 22 s: the chat states count
                their pictures before the CPU window, and a window of
                15 s ends before the answer does)
  first-home    the first Home after start: from the hover to the panel
  chat-glide    not a CPU window: the chat-away answer's growing panel, its
                bottom edge read from the screen about a thousand times a
                second for --seconds (at most the answer's 22 s): how often
                the edge moves while it moves and by how many pixels

Beat levels need a media session that plays, which Wine does not have.
"""
import argparse
import datetime
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e"))
sys.path.insert(0, HERE)
# The end-to-end cases' session and helpers.
from cases.mood import read_mood_history  # noqa: E402
from helpers.fakes import start_fake, start_fake_mood, stop_fake  # noqa: E402
from helpers.screen import (FRAME_BOUND, OwnDisplay, Shot, click_elsewhere, open_corner_dial, picture, size_of, sliver_box,  # noqa: E402
                            stop_island, top_box, xdotool)
from helpers.session import Failure, Session, check, cpu_seconds, poll, program_pids, run_to_end, win_path  # noqa: E402
from startup_bench import Screen, private_mib  # noqa: E402

AWAY = (900, 700)  # where the pointer rests, off the island


class Measured(Exception):
    pass


def own_cpu(s):
    pids, _ = poll(lambda: program_pids(s), 10)
    if len(pids) != 1:
        raise Measured("not one Velka.exe process: %s" % pids)
    return pids[0]


def pictures(screen, box, seconds):
    """New pictures a second inside the box (left, top, right, bottom): reads
    of the screen that differ from the read before."""
    import ctypes
    x0, y0, x1, y1 = box

    def grab():
        # As Screen.grab, but the pixels as bytes: compared at once, so the
        # reads keep up with the screen.
        image = screen.x11.XGetImage(screen.display, screen.root, x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF, 2)
        if not image:
            return None
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p))[0]
        pixels = ctypes.string_at(data, (x1 - x0) * (y1 - y0) * 4)
        destroy = ctypes.cast(image + 96, ctypes.POINTER(ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)))[0]
        destroy(image)
        return pixels
    last, changes, reads = None, 0, 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        now = grab()
        reads += 1
        if last is not None and now != last:
            changes += 1
        last = now
        time.sleep(0.002)
    return changes / seconds, reads / seconds


def write_config(s, values):
    folder = os.path.join(s.roaming, "Velka")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(values, f)


def start(s, config):
    write_config(s, config)
    xdotool("mousemove", *AWAY)
    proc = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    return proc


def corner_start(s):
    proc = start(s, {"dock": {"corner": "top-left"}, "card_sounds": False})
    # Below Wine's stand-in tray window, which lies over the disc's upper part.
    disc, took = poll(lambda: Shot().box(0, 40, 80, 80), FRAME_BOUND)
    check(disc is not None, "the collapsed island is a disc in the corner: %s" % (disc,))
    return proc


def open_dial():
    open_corner_dial()
    time.sleep(2)


DIAL_BOX = (0, 0, 180, 180)  # the disc, its ring and the dial round the corner


def state_corner(s):
    proc = corner_start(s)
    time.sleep(3)
    return proc, DIAL_BOX


def state_after_dial(s):
    proc = corner_start(s)
    open_dial()
    xdotool("mousemove", *AWAY)
    time.sleep(0.5)
    click_elsewhere(s)
    gone, _ = poll(lambda: Shot().box(0, 90, 70, 170) is None, FRAME_BOUND)
    check(gone, "a click elsewhere collapsed the dial")
    time.sleep(3)
    return proc, DIAL_BOX


def state_dial_open(s):
    proc = corner_start(s)
    open_dial()
    xdotool("mousemove", *AWAY)
    time.sleep(2)
    check(Shot().box(0, 70, 70, 170) is not None, "the dial stays open with the pointer away")
    return proc, DIAL_BOX


def state_mood(s):
    fake, port_file, base = start_fake_mood(s)
    s.cleanups.append(lambda: stop_fake(fake, port_file))
    s.extra_env = ["VELKA_OPENCODE_GO_KEY=test-key", "VELKA_MOOD_CATALOGUE_URL=" + base]
    proc = start(s, {"chat_endpoint": base + "/mood/valid/chat/completions", "card_sounds": False})
    sliver, _ = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(sliver is not None, "the sliver is drawn")
    xdotool("mousemove", 960, 3)
    home, _ = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(home is not None, "Home opens")
    time.sleep(2)
    home = Shot().box(300, 0, 1700, 1080)
    xdotool("mousemove", home[0] + 18 + 43, home[1] + 18, "click", 1)  # the Mood chip

    def mood_view():
        b = Shot().box(300, 0, 1700, 1080)
        return b if b and size_of(b)[0] > 540 and 250 <= size_of(b)[1] <= 300 else None
    mood, took = poll(mood_view, FRAME_BOUND)
    check(mood is not None, "the Mood chip opens the Mood view (%.1f s)" % took)
    time.sleep(2)
    island_x, island_y = mood[0] + 45, mood[1]
    xdotool("mousemove", island_x + 540 - 22 - 30, island_y + 84, "click", 1)  # "Surprise me"
    lists, took = poll(lambda: read_mood_history(s), 90, 0.5)
    check(lists is not None, "the playlist is made (%.1f s)" % took)
    ready, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > 400 else None)(Shot().box(300, 0, 1700, 1080)),
                       FRAME_BOUND)
    check(ready is not None, "the card and its songs are drawn: %s" % (ready,))
    xdotool("mousemove", *AWAY)
    time.sleep(s.after_ready)
    s.mood_island = (island_x, island_y)
    return proc, ready


def state_mood_click(s):
    proc, _ = state_mood(s)
    island_x, island_y = s.mood_island
    # The first song's heart, as the end-to-end Mood case finds it.
    list_top = 16 + 508 * 184 / 408 + 12 + 42
    heart = (island_x + 540 - 70, int(island_y + list_top + 22))
    box = (heart[0] - 12, heart[1] - 12, 24, 24)
    screen = Screen()
    xdotool("mousemove", *heart)
    time.sleep(1.5)  # whatever the pointer over the row changes has been drawn
    took = []
    for _ in range(2):
        before = screen.grab(*box)
        xdotool("click", 1)
        clicked = time.monotonic()
        shown, _ = poll(lambda: screen.grab(*box) != before, 10, 0.002)
        took.append(1000 * (time.monotonic() - clicked) if shown else float("nan"))
        time.sleep(1.5)
    return proc, None, {"heart on (ms)": took[0], "heart off (ms)": took[1]}


def state_focus(s):
    notes = os.path.join(s.root, "notes")
    os.makedirs(notes)
    today = datetime.date.today()
    for day in (today, today + datetime.timedelta(days=1)):  # the program's day is the local day
        with open(os.path.join(notes, day.isoformat() + ".md"), "w", encoding="utf-8") as f:
            f.write("# %s\n\n- [ ] Write the essay\n\n## Notes\n" % day.isoformat())
    proc = start(s, {"today_dir": win_path(notes), "focus_minutes": 25, "card_sounds": False})
    sliver, _ = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(sliver is not None, "the sliver is drawn")
    check(s.probe_run("tray-choose", "12").returncode == 0, "the tray menu opened for Today")
    tab, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > 100 else None)(top_box()),
                     FRAME_BOUND, 0.2)
    check(tab is not None, "\"Today\" opens the Today tab: %s" % (tab,))
    time.sleep(2)
    tab = top_box()
    shot = Shot(picture("focus-today-tab"))
    # The task's focus button sits at the right end of the first row, 79
    # below the panel's top, its middle 60 in from the panel's right edge:
    # where the panel's black inside ends (the chips beside it reach down
    # to that height, so what is drawn does not end there).
    row = tab[1] + 79
    right = next((x for x in range(960, Shot.W) if shot.pixel(x, tab[1] + 40) != (0, 0, 0)), None)
    clicked = right is not None
    if clicked:
        xdotool("mousemove", right - 60, row)
        time.sleep(0.5)
        xdotool("click", 1)
    check(clicked, "a focus button was found on the task's row")
    time.sleep(1.5)
    Shot(picture("focus-started"))
    # Closed with a click elsewhere; the session runs on, shown as a dot.
    click_elsewhere(s)
    sliver, took = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(sliver is not None, "the island collapsed to the sliver (%.1f s)" % took)
    xdotool("mousemove", *AWAY)
    time.sleep(1)
    xdotool("mousemove", 960, 3)
    home, took = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(top_box()),
                      FRAME_BOUND, 0.1)
    check(home is not None, "Home opens with the countdown")
    xdotool("mousemove", *AWAY)
    time.sleep(3)
    Shot(picture("focus-home"))
    return proc, home


def state_chat(s, pointer=None):
    server, port, port_file = start_fake(s, "chat_completions")
    s.cleanups.append(lambda: stop_fake(server, port_file))
    s.extra_env = ["VELKA_OPENCODE_GO_KEY=test-key"]
    s.pictures_first = True
    proc = start(s, {"chat_endpoint": "http://127.0.0.1:%d/v1/chat/completions" % port, "card_sounds": False})
    sliver, _ = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(sliver is not None, "the sliver is drawn")
    check(s.probe_run("tray-choose", "7").returncode == 0, "the tray menu opened for quick chat")
    panel, took = poll(lambda: (lambda b: b if b and size_of(b)[0] > 450 and size_of(b)[1] < 200 else None)(
        top_box()), FRAME_BOUND, 0.2)
    check(panel is not None, "\"Quick chat\" opens the chat: %s" % (panel,))
    time.sleep(1)
    # Without a window manager the X keyboard follows the pointer.
    xdotool("mousemove", (panel[0] + panel[2]) // 2, panel[3] - 20)
    time.sleep(0.3)
    xdotool("type", "--delay", "40", "steady how do tides work?")  # the first word picks the fake's answer
    xdotool("key", "Return")
    grown, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > size_of(panel)[1] + 20 else None)(
        top_box()), 30, 0.2)
    check(grown is not None, "the answer streams into the panel (%.1f s)" % took)
    if pointer == "on":
        # Onto the answer, a few pixels at a time as a hand moves, so the
        # island sees the pointer come to rest on it.
        box = top_box()
        x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        for dx in (-6, -3, 0):
            xdotool("mousemove", x + dx, y)
            time.sleep(0.05)
    elif pointer == "away":
        xdotool("mousemove", *AWAY)
    time.sleep(0.3)
    return proc, (grown[0], grown[1], grown[2], min(grown[3] + 300, 1080))


def state_chat_on(s):
    return state_chat(s, "on")


def state_chat_away(s):
    return state_chat(s, "away")


def edge_moves(screen, box, seconds):
    """The bottom edge of what is drawn down a column through the middle
    of the box: the lowest pixel that is not the bare root, read about a
    thousand times a second. A move is a read whose edge stands elsewhere
    than the read before; moves closer than GAP together are one burst
    (a line's growth), whose time counts as moving."""
    x = (box[0] + box[2]) // 2
    top, bottom = box[1], min(box[3] + 400, 1080)
    rows = bottom - top
    import ctypes
    root = screen.grab(Shot.W - 2, Shot.H - 2, 1, 1)[0]
    # Bytes within 3 of a channel of the root count as root, as in Shot.
    near = set([(root >> 24) & 255])
    for k in (0, 8, 16):
        c = (root >> k) & 255
        near.update(range(max(c - 3, 0), min(c + 4, 256)))
    near = bytes(sorted(near))

    def edge():
        image = screen.x11.XGetImage(screen.display, screen.root, x, top, 1, rows, 0xFFFFFFFF, 2)
        if not image:
            return None
        data = ctypes.cast(image + 16, ctypes.POINTER(ctypes.c_void_p))[0]
        pixels = ctypes.string_at(data, rows * 4)
        destroy = ctypes.cast(image + 96, ctypes.POINTER(ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)))[0]
        destroy(image)
        drawn = len(pixels.rstrip(near))
        return top + (drawn + 3) // 4 if drawn else None
    GAP = 0.2
    moves, reads = [], 0
    last = edge()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        now = edge()
        reads += 1
        if now is not None and last is not None and now != last:
            moves.append((time.monotonic(), now - last))
        if now is not None:
            last = now
        time.sleep(0.0005)
    moving, counted, steps, firsts, bursts = 0.0, 0, [], [], 0
    for i, (t, step) in enumerate(moves):
        if i and t - moves[i - 1][0] < GAP:
            moving += t - moves[i - 1][0]
            counted += 1
            steps.append(abs(step))
        else:
            bursts += 1
            firsts.append(abs(step))
    steps.sort()
    return {"edge moves/s while moving": counted / moving if moving else 0.0,
            "largest step after the first (px)": float(steps[-1]) if steps else 0.0,
            "median step (px)": float(steps[len(steps) // 2]) if steps else 0.0,
            "steps over 5 px after the first": float(sum(1 for v in steps if v > 5)),
            "largest first step (px)": float(max(firsts)) if firsts else 0.0,
            "bursts": float(bursts), "moves": float(len(moves)), "moving (s)": moving,
            "edge reads/s": reads / seconds}


def state_chat_glide(s):
    proc, box = state_chat(s, "away")
    return proc, None, edge_moves(Screen(), box, min(s.seconds, 18))


def state_first_home(s):
    """Not a CPU window: the time from resting the pointer on the sliver
    until Home is drawn, the first time after start and the second."""
    proc = start(s, {})
    screen = Screen()
    sliver, _ = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(sliver is not None, "the sliver is drawn")
    time.sleep(5)  # start-up is over
    took = []
    for _ in range(2):

        def home_drawn():
            rows = screen.grab(660, 90, 600, 1)  # a row well below the sliver, inside Home
            corner = screen.grab(Shot.W - 2, Shot.H - 2, 1, 1)
            return rows and corner and any(abs(((p >> k) & 255) - ((corner[0] >> k) & 255)) > 3
                                           for p in rows for k in (0, 8, 16))
        xdotool("mousemove", 960, 3)
        hovered = time.monotonic()
        shown, _ = poll(home_drawn, FRAME_BOUND, 0.005)
        took.append(time.monotonic() - hovered if shown else float("nan"))
        time.sleep(2)
        xdotool("mousemove", *AWAY)
        click_elsewhere(s)
        poll(lambda: sliver_box(Shot()), FRAME_BOUND)
        time.sleep(2)
    return proc, None, {"first Home (s)": took[0], "second Home (s)": took[1]}


STATES = {"corner": ("idle corner disc with its ring", state_corner),
          "after-dial": ("corner disc after its dial opened and collapsed", state_after_dial),
          "dial-open": ("dial left open, pointer away", state_dial_open),
          "mood": ("Mood view with a ready playlist, left alone", state_mood),
          "mood-click": ("a heart clicked in the Mood view's playlist", state_mood_click),
          "focus": ("Home with a focus countdown running", state_focus),
          "chat": ("chat answer streaming at 40 pieces a second", state_chat),
          "chat-on": ("chat answer streaming, pointer resting on it", state_chat_on),
          "chat-away": ("chat answer streaming, pointer away", state_chat_away),
          "first-home": ("first Home after start (hover to panel)", state_first_home),
          "chat-glide": ("growing chat panel's edge, pointer away", state_chat_glide)}


def measure(exe, probe, state, seconds, screen, label, after_ready, settle=0):
    s = Session(exe, probe)
    s.cleanups = []
    s.after_ready = after_ready
    s.seconds = seconds
    proc = None
    try:
        got = STATES[state][1](s)
        proc, box = got[0], got[1]
        if len(got) > 2:
            return got[2]
        pid = own_cpu(s)
        time.sleep(settle)
        Shot(picture("%s-%s-start" % (state, label)))  # the state as the window begins
        # An answer ends: its pictures are counted while it still streams.
        first = getattr(s, "pictures_first", False)
        if first:
            per_second, reads = pictures(screen, box, 3)
        before = cpu_seconds(pid)
        time.sleep(seconds)
        used = cpu_seconds(pid) - before
        figures = {"CPU s": used, "% of a core": 100 * used / seconds}
        if not first:
            per_second, reads = pictures(screen, box, 3)
        figures["pictures/s"] = per_second
        figures["screen reads/s"] = reads
        figures["private MiB"] = private_mib(pid)
        Shot(picture("%s-%s" % (state, label)))
        return figures
    finally:
        if proc is not None and proc.poll() is None:
            stop_island(s, proc)
        for done in s.cleanups:
            done()
        s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--after-ready", type=float, default=3,
                        help="mood, mood-click: seconds from the drawn playlist to the measure")
    parser.add_argument("--settle", type=float, default=0,
                        help="seconds the state is left alone before its window (a countdown in its second minute)")
    parser.add_argument("--states", default=",".join(STATES), help="comma-separated: " + ", ".join(STATES))
    parser.add_argument("exes", nargs="+")
    args = parser.parse_args()
    states = [x for x in args.states.split(",") if x]
    for x in states:
        if x not in STATES:
            parser.error("no state %r" % x)
    display = OwnDisplay()
    # No window manager on this screen: Wine must not hand windows to one, or
    # the island loses the keyboard as it takes it (quick chat types).
    run_to_end(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"])
    results = {}
    try:
        time.sleep(3)  # the compositing manager paints the root before the first state
        screen = Screen()
        for state in states:
            for run in range(args.runs):
                for n, exe in enumerate(args.exes):
                    exe = os.path.abspath(exe)
                    load = os.getloadavg()[0]
                    try:
                        figures = measure(exe, os.path.abspath(args.probe), state, args.seconds, screen, "exe%d" % (n + 1),
                                          args.after_ready, args.settle)
                    except (Failure, Measured) as e:
                        figures = {"failed": str(e)}
                    figures["load"] = load
                    results.setdefault((state, exe), []).append(figures)
                    print("%-12s %s: %s" % (state, exe, ", ".join(
                        "%s %s" % (k, ("%.2f" % v) if isinstance(v, float) else v) for k, v in figures.items())),
                        flush=True)
    finally:
        display.close()
    print("== medians (%g s windows; load is the 1-minute average as each began)" % args.seconds)
    for (state, exe), runs in results.items():
        names = [k for k in runs[0] if k != "failed"]
        parts = []
        for name in names:
            values = [r[name] for r in runs if isinstance(r.get(name), float)]
            if values:
                parts.append("%s %.2f" % (name, statistics.median(values)))
        failed = [r["failed"] for r in runs if "failed" in r]
        print("%-50s %s: %s%s" % (STATES[state][0], exe, ", ".join(parts),
                                  ("  FAILED: " + failed[0]) if failed else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
