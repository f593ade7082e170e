"""What the island costs while it only shows itself: the program's own CPU
time over a stretch, with screenshots that show it still moving."""

import os
import time

from cases.keyboard import open_chat_to_type, rest_pointer_on
from cases.mood import mood_middle, open_ready_playlist
from helpers.fakes import start_fake, start_fake_mood, stop_fake
from helpers.screen import (FRAME_BOUND, Shot, changed_pixels, moving_shots, near, picture, size_of,
                            stop_island, top_box, xdotool)
from helpers.session import check, cpu_seconds, poll, program_pids


# Share of one core. The ring's 27 pictures a second cost about 1.7 ms
# each under Wine on a quiet machine here, nearly all of it in Wine's own
# handling of the window update, so an unchanged program measures 4.5-5.4 %
# from one run to the next (the build from before the frame clock's last
# changes measures the same); the limit leaves room for that and still fails
# on what it guards against: frames drawn through the device instead of put
# together from kept rasters, or a frame clock that runs at 60 a second.
IDLE_CORNER_CPU = 0.07


IDLE_WINDOW = 20  # seconds measured


def case_screen_idle_corner_cpu(s):
    import json
    os.makedirs(os.path.join(s.roaming, "Velka"), exist_ok=True)
    with open(os.path.join(s.roaming, "Velka", "config.json"), "w") as f:
        json.dump({"dock": {"corner": "top-left"}}, f)
    xdotool("mousemove", 900, 700)  # away from the corner, so that it stays collapsed
    proc = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    disc, took = poll(lambda: (lambda b: b if b and b[0] < 20 and b[1] < 20 and size_of(b)[0] < 80 else None)(
        Shot().box()), FRAME_BOUND)
    check(disc is not None, "the collapsed island is a disc in the corner: %s" % (disc,))
    pids, _ = poll(lambda: program_pids(s), 10)
    check(len(pids) == 1, "one Velka.exe process: %s" % pids)
    time.sleep(3)  # start-up work and the ring's entrance are over
    # The ring keeps turning: shots a moment apart differ round the disc.
    first = Shot(picture("corner-ring-1"))
    time.sleep(0.25)
    second = Shot(picture("corner-ring-2"))
    x0, y0, x1, y1 = disc
    moved = sum(1 for y in range(y0, y1) for x in range(x0, x1) if not near(first.pixel(x, y), second.pixel(x, y), 8))
    check(moved > 0, "the ring still turns on screen")
    Shot(picture("corner-ring-3"))
    # Its own CPU time, so a loaded machine makes it no costlier.
    before = cpu_seconds(pids[0])
    time.sleep(IDLE_WINDOW)
    used = cpu_seconds(pids[0]) - before
    print("figure: idle corner island %.2f s of CPU in %d s (%.1f %% of a core)" % (used, IDLE_WINDOW,
                                                                                 100 * used / IDLE_WINDOW))
    check(used <= IDLE_CORNER_CPU * IDLE_WINDOW, "the idle corner island costs at most %d %% of a core: %.2f s in %d s"
          % (100 * IDLE_CORNER_CPU, used, IDLE_WINDOW))
    stop_island(s, proc)


# Shares of one core. The open dial costs 0.10 of a core at 31 frames a
# second, put together from kept rasters where only its comets and star
# change: the limit fails on a frame clock at the display's rate or frames
# that put its whole ring together again (0.21), let alone frames drawn
# through the device (2.3 cores). The Mood view's drifting cover (2.7 cores
# before; now 0.07 in most runs, but 0.4-0.7 in some on a quiet machine,
# for a reason not yet found) keeps one core.
DIAL_OPEN_CPU = 0.16


MOOD_PLAYLIST_CPU = 1.0


def own_cpu_over(s, what, limit):
    """The program's own CPU time over IDLE_WINDOW seconds, printed and
    checked against `limit` (a share of one core)."""
    own_cpu_over_window(s, what, limit, IDLE_WINDOW)


def own_cpu_over_window(s, what, limit, window):
    pids, _ = poll(lambda: program_pids(s), 10)
    check(len(pids) == 1, "one Velka.exe process: %s" % pids)
    before = cpu_seconds(pids[0])
    time.sleep(window)
    used = cpu_seconds(pids[0]) - before
    print("figure: %s %.2f s of CPU in %d s (%.1f %% of a core)" % (what, used, window, 100 * used / window))
    check(used <= limit * window, "%s costs at most %d %% of a core: %.2f s in %d s"
          % (what, 100 * limit, used, window))


def case_screen_dial_open_cpu(s):
    import json
    os.makedirs(os.path.join(s.roaming, "Velka"), exist_ok=True)
    with open(os.path.join(s.roaming, "Velka", "config.json"), "w") as f:
        json.dump({"dock": {"corner": "top-left"}}, f)
    xdotool("mousemove", 900, 700)
    proc = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    disc, took = poll(lambda: (lambda b: b if b and b[0] < 20 and b[1] < 20 and size_of(b)[0] < 80 else None)(
        Shot().box()), FRAME_BOUND)
    check(disc is not None, "the collapsed island is a disc in the corner: %s" % (disc,))
    time.sleep(2)
    # Resting on the disc opens the dial (above Wine's stand-in tray window,
    # which lies over the disc's lower half); then the pointer goes away.
    xdotool("mousemove", (disc[0] + disc[2]) // 2, 15)
    dial, took = poll(lambda: Shot().box(0, 70, 70, 170), FRAME_BOUND)
    check(dial is not None, "resting on the disc opens the dial (%.1f s): %s" % (took, dial))
    xdotool("mousemove", 900, 700)
    time.sleep(3)  # its springs settle; the comets and the star turn on
    whole = Shot().box(0, 0, 400, 400)
    check(whole is not None and size_of(whole)[0] > 150, "the dial is still open: %s" % (whole,))
    moving, _ = moving_shots("dial-open", whole)
    check(moving, "the comets move from one screenshot to the next")
    own_cpu_over(s, "the dial left open", DIAL_OPEN_CPU)
    after = Shot(picture("dial-open-after")).box(0, 70, 70, 170)
    check(after is not None, "the dial is open all the while: %s" % (after,))
    stop_island(s, proc)


def case_screen_mood_playlist_cpu(s):
    fake, port_file, s.mood_base = start_fake_mood(s)
    try:
        proc, mood = open_ready_playlist(s)
        xdotool("mousemove", 960, 1000)  # away from the island, which stays open
        time.sleep(3)
        ready = mood_middle()
        check(ready is not None and size_of(ready)[1] > 400, "the playlist is still shown: %s" % (ready,))
        # The cover drifts there and back over 11 s each way, eased: near
        # either end it stands all but still for a second or two and the
        # frame clock shows it in half-pixel steps, and a shot after the turn
        # can match one before it. So each shot is compared with the first
        # until one differs, over more than the slow stretch round a turn
        # (on a loaded machine the first change has come 5.6 s on).
        first = Shot(picture("mood-drift-1"))
        started = time.monotonic()
        moved, shots = 0, 1
        while moved == 0 and time.monotonic() - started < 12:
            time.sleep(0.5)
            shots += 1
            moved = changed_pixels(first, Shot(picture("mood-drift-%d" % shots)), ready)
        print("note: the Mood view: %d pixels changed %.1f s after the first shot"
              % (moved, time.monotonic() - started))
        check(moved > 0, "the cover drifts on screen")
        own_cpu_over(s, "the Mood view with a ready playlist", MOOD_PLAYLIST_CPU)
        check(proc.poll() is None, "the program is still running")
        stop_island(s, proc)
    finally:
        stop_fake(fake, port_file)


# Share of one core. A long answer streaming into quick chat, 40 pieces a
# second, with the pointer resting on the panel (which then keeps the
# height it showed Stop at and scrolls the answer inside it): 0.10-0.15 of
# a core when its frames are put together from the answer's kept pixels,
# 0.8-1.2 when every frame goes through the device.
CHAT_HELD_CPU = 0.35
CHAT_WINDOW = 12  # seconds measured: the answer streams for some 22 s


def case_screen_chat_held_cpu(s):
    server, port, port_file = start_fake(s, "chat_completions")
    try:
        proc, target, panel = open_chat_to_type(s, port, 90000)
        s.cleanups = getattr(s, "cleanups", []) + [target.close]
        xdotool("type", "--delay", "40", "steady how do tides work?")  # the fake's long, steady answer
        xdotool("key", "Return")
        grown, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > size_of(panel)[1] + 20 else None)(
            top_box()), 30, 0.2)
        check(grown is not None, "the answer streams into the panel (%.1f s)" % took)
        rest_pointer_on((grown[0] + grown[2]) // 2, (grown[1] + grown[3]) // 2)
        time.sleep(1)
        held = top_box()
        first = Shot(picture("chat-held-1"))
        own_cpu_over_window(s, "an answer streaming into quick chat under the pointer", CHAT_HELD_CPU, CHAT_WINDOW)
        after = top_box()
        check(changed_pixels(first, Shot(picture("chat-held-2")), held) > 0, "the answer went on streaming")
        check(after == held, "the panel kept its size under the pointer: %s, then %s" % (held, after))
        stop_island(s, proc)
    finally:
        for done in getattr(s, "cleanups", []):
            done()
        stop_fake(server, port_file)
