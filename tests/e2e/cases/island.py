"""The island itself: the sliver and Home, docking, a full-screen window
over it, and the urgent alert."""

import os
import subprocess
import time

from helpers.fakes import fake_request, start_fake_brimcott, stop_fake
from helpers.screen import (FRAME_BOUND, Shot, click_elsewhere, drag, near, picture, size_of, sliver_box,
                            start_island, stop_island, xdotool)
from helpers.session import check, poll, read_config, win_path, write_config


def case_screen_sliver_and_home(s):
    proc, _ = start_island(s)
    shot = Shot(picture("sliver"))
    box = shot.box()
    w, h = size_of(box)
    centre = (box[0] + box[2]) / 2
    check(abs(centre - 960) <= 3 and box[1] <= 2, "the sliver sits at the middle of the top edge: box %s" % (box,))
    check(shot.box(0, 60) is None, "everything below it is transparent")
    check(shot.box(0, 0, 800) is None and shot.box(1120, 0) is None, "and everything beside it")

    # Resting the pointer on it opens Home.
    xdotool("mousemove", 960, 3)
    opened, took = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(opened is not None, "resting on the sliver opens Home in %.2f s: box %s" % (took, opened,))
    print("figure: hover to Home drawn in %.2f s" % took)
    home = Shot(picture("home")).box()
    check(size_of(home)[0] > 300, "Home is drawn at its size: %s" % (home,))
    xdotool("mousemove", 960, 700)
    time.sleep(1.5)
    check(size_of(Shot().box())[1] > 100, "moving away leaves it open (a click elsewhere closes it)")
    click_elsewhere(s)
    closed, took = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(closed is not None, "a click elsewhere closes it again in %.2f s" % took)

    # A Home row runs its action: the day's plan row opens the Today tab.
    time.sleep(0.6)  # the island does not reopen within 500 ms of closing
    xdotool("mousemove", 960, 3)
    home, _ = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(home is not None, "Home opens again")
    time.sleep(2)  # let the open transition settle
    home = Shot().box()
    # The first row sits 54 below the panel's top, which is 6 below the edge.
    xdotool("mousemove", 960, 6 + 54 + 17, "click", 1)
    changed, took = poll(lambda: (lambda b: b if b and abs(size_of(b)[1] - size_of(home)[1]) > 4 else None)(
        Shot().box()), FRAME_BOUND)
    check(changed is not None, "a click on the plan row opened the Today tab: %s after %s" % (changed, home))
    check(proc.poll() is None, "the program is still running")
    stop_island(s, proc)


def input_window_rect():
    """The input window's place on the screen (x, y, w, h), as X shows it."""
    import re
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30).stdout
    m = re.search(r'"Halvoran input".*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', tree)
    w, h, x, y = (int(v) for v in m.groups())
    return x, y, w, h


def settled_input_window_rect():
    """The input window once it lies exactly over the collapsed pill at the
    top. For 750 ms after the island last changed size it is a larger
    rectangle around it, reaching above the screen's edge, and a point placed
    by that one falls off the pill."""
    rect, took = poll(lambda: (lambda r: r if r[1] == 0 else None)(input_window_rect()), 10, 0.1)
    check(rect is not None, "the input window lies over the pill (%.1f s): %s" % (took, rect))
    return rect


def case_screen_hover_after_press_slid_off(s):
    proc, _ = start_island(s)
    x, y, w, h = settled_input_window_rect()
    cx = x + w // 2
    # Pressed on the pill near its lower edge and slid 4 pixels off it, less
    # than a drag; held there until the system's tracking saw the pointer go,
    # moved once more and let go: a click on the pill.
    xdotool("mousemove", cx, y + h - 3)
    time.sleep(0.15)
    xdotool("mousedown", 1)
    xdotool("mousemove", cx, y + h + 1)
    time.sleep(1.2)
    xdotool("mousemove", cx + 1, y + h + 1)
    time.sleep(0.3)
    xdotool("mouseup", 1)
    home, _ = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(home is not None, "the press is a click on the pill: Home opens")
    click_elsewhere(s)
    closed, _ = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
    check(closed is not None, "the island is the sliver again")
    xdotool("mousemove", cx, 700)
    time.sleep(1)
    xdotool("mousemove", cx, y + 3)
    opened, took = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), 20, 0.1)
    check(opened is not None, "resting on the pill again opens Home (%.1f s)" % took)
    stop_island(s, proc)


def case_screen_bottom_edge_row(s):
    """Docked at the bottom, the screen's last row is the island's, as the
    first row is at the top: a pointer thrown down to the edge under the
    pill rests on it and opens Home."""
    write_config(s, {"dock": {"bottom": 0.5}})
    proc, pill = start_island(s)
    check(pill[3] >= Shot.H - 4, "the collapsed island sits at the bottom edge: %s" % (pill,))
    # The input window over the pill once it takes the pill's exact shape,
    # 750 ms after the island last changed size (until then it is a larger
    # rectangle about the pill).
    rect, took = poll(lambda: (lambda r: r if r[1] > Shot.H - 100 and r[3] < 60 else None)(input_window_rect()), 10,
                      0.1)
    check(rect is not None, "the input window lies over the pill (%.1f s): %s" % (took, rect))
    x, y, w, h = rect
    check(y + h >= Shot.H, "it reaches the screen's last row, %d: %s" % (Shot.H - 1, rect))
    cx = (pill[0] + pill[2]) // 2
    xdotool("mousemove", cx, 600)
    time.sleep(0.5)
    xdotool("mousemove", cx, Shot.H + 40)  # thrown past the edge: the pointer stops on its last row
    opened, took = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(opened is not None, "resting on the screen's last row under the pill opens Home (%.1f s): %s"
          % (took, opened))
    Shot(picture("bottom-edge-home"))
    stop_island(s, proc)


# Where a drop leaves the island, what config.json then says of its dock,
# and the point it is let go at: on the island where it comes to rest.
DROPS = [
    ("the middle of the screen", (800, 500), "float"),
    ("the top edge", (500, 6), "top"),
    ("the top-left corner", (40, 40), {"corner": "top-left"}),
    ("the left edge", (15, 300), "left"),
    ("the bottom-left corner", (40, 1040), {"corner": "bottom-left"}),
    ("the bottom edge", (1300, 1065), "bottom"),
    ("the bottom-right corner", (1880, 1040), {"corner": "bottom-right"}),
    ("the right edge", (1905, 700), "right"),
    ("the top-right corner", (1880, 40), {"corner": "top-right"}),
]


def docked_as(dock, wanted):
    if isinstance(wanted, dict):
        return dock == wanted
    return isinstance(dock, dict) and list(dock) == [wanted]


def area(box):
    w, h = size_of(box)
    return w * h


def case_screen_hover_after_drop(s):
    # The first hover after a drop opens the island once the pointer has
    # been off it, wherever the drop left it. After the drop a hand on the
    # mouse moves a little over the island (the move asks for the leave and
    # the hover), rests there until Wine's first look has found it at rest,
    # then goes off for 0.3 s and comes back to exactly where it was: Wine
    # looks again only a hover time (1.5 s) after its first look, so it
    # sees neither the leave nor, as it hears of no move to the point it
    # last heard of, the way back. Only the island's own looks see both.
    hover = 1.5
    write_config(s, {"hover_ms": int(hover * 1000)})
    proc, box = start_island(s)
    collapsed = area(box) * 2  # the pill, the disc or the edge's sliver, with room
    lost = []
    for what, (x, y), dock in DROPS:
        cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        drag([(cx, cy)] + [(cx + (x - cx) * i // 4, cy + (y - cy) * i // 4) for i in range(1, 4)] + [(x, y)])
        released = time.monotonic()
        # Moved once the input window lies over the island where it rests,
        # 750 ms after the drop.
        time.sleep(0.8)
        xdotool("mousemove", x + 1, y + 1)
        time.sleep(max(0.0, released + 0.8 + hover + 0.5 - time.monotonic()))
        xdotool("mousemove", 1500, 300)
        time.sleep(0.3)
        xdotool("mousemove", x + 1, y + 1)
        saved, _ = poll(lambda: (lambda d: d if docked_as(d, dock) else None)((read_config(s) or {}).get("dock")),
                        30)
        check(saved is not None, "a drop at %s docked it at %s: %s" % ((x, y), what, (read_config(s) or {}).get("dock")))
        opened, took = poll(lambda: (lambda b: b if area(b) > 4 * collapsed else None)(Shot().box()), FRAME_BOUND,
                            0.1)
        print("at %s: %s %.1f s after the pointer came back" % (what, "opened" if opened else "nothing opened", took))
        if opened:
            Shot(picture("hover-after-drop-" + what.replace(" ", "-")))
            click_elsewhere(s)
        else:
            lost.append(what)
        box, _ = poll(lambda: (lambda b: b if b and area(b) <= collapsed else None)(Shot().box()), FRAME_BOUND)
        check(box is not None, "the island is collapsed at %s again" % what)
    check(not lost, "resting on the island again opened it after every drop" + (", not at " + ", ".join(lost)
                                                                               if lost else ""))
    stop_island(s, proc)


def case_screen_dock_and_dial(s):
    proc, box = start_island(s)
    # Pressed on the sliver and dragged to the left edge.
    path = [(960, 3)] + [(960 - i * 120, 3 + i * 67) for i in range(1, 8)] + [(15, 540)]
    drag(path)
    saved, took = poll(lambda: (lambda c: c if c and c.get("dock") == {"left": 0.5} else None)(read_config(s)), 30)
    check(saved is not None, "the drop wrote dock {\"left\": 0.5} to config.json (%.1f s)" % took)
    check(saved.get("dock_monitor") == "", "on the primary monitor, dock_monitor is empty")
    left, took = poll(lambda: (lambda b: b if b and b[0] <= 2 and size_of(b)[1] > size_of(b)[0] else None)(
        Shot().box()), FRAME_BOUND)
    check(left is not None, "the island is drawn on the left edge: %s" % (left,))
    stop_island(s, proc)
    xdotool("mousemove", 900, 700)  # off the island, so that it stays collapsed

    proc = s.start_program()
    check(s.wait_window(), "the program starts again")
    left, took = poll(lambda: (lambda b: b if b and b[0] <= 2 and size_of(b)[1] > size_of(b)[0] else None)(
        Shot().box()), FRAME_BOUND)
    check(left is not None, "after the restart the island is drawn on the left edge: %s" % (left,))
    Shot(picture("left-edge"))
    middle = (left[1] + left[3]) / 2
    check(abs(middle - 540) < 6, "in the middle of it (centre y %.0f)" % middle)

    # From the left edge into the top-left corner.
    x, y = (left[0] + left[2]) // 2, int(middle)
    drag([(x, y)] + [(x + 10, y - i * 60) for i in range(1, 8)] + [(40, 40)])
    saved, took = poll(lambda: (lambda c: c if c and c.get("dock") == {"corner": "top-left"} else None)(
        read_config(s)), 30)
    check(saved is not None, "the corner drop wrote dock {\"corner\": \"top-left\"}")
    disc, took = poll(lambda: (lambda b: b if b and b[0] < 20 and b[1] < 20 and size_of(b)[0] < 80 else None)(
        Shot().box()), FRAME_BOUND)
    check(disc is not None, "the collapsed island is a disc in the corner: %s" % (disc,))
    Shot(picture("corner-disc"))
    # Below the disc and its ring's glow, where the dial's lower bubbles would be.
    check(Shot().box(0, 90, 70, 170) is None, "no dial while it is collapsed")
    # A dropped island opens on hover only once the pointer has left it; a
    # hand on the mouse moves a little over it first.
    for step in range(1, 4):
        xdotool("mousemove", 40 + step, 40 + step)
        time.sleep(0.3)
    xdotool("mousemove", 600, 600)
    time.sleep(1)
    # Above Wine's stand-in tray window, which lies over the disc's lower half.
    xdotool("mousemove", (disc[0] + disc[2]) // 2, 15)
    dial, took = poll(lambda: Shot().box(0, 70, 70, 170), FRAME_BOUND)
    check(dial is not None, "opening it shows the dial's items around the corner (%.1f s): %s" % (took, dial))
    time.sleep(2)
    Shot(picture("corner-dial"))
    # Turned a notch at a time, with its clicks: without a sound device the
    # log says so once, not once a turn.
    for _ in range(4):
        xdotool("mousemove", (disc[0] + disc[2]) // 2, 15, "click", 5)
        time.sleep(1.5)
    with open(os.path.join(s.local, "Velka", "velka.log"), encoding="utf-8") as f:
        failed = [line for line in f if "dial sound failed" in line]
    check(len(failed) <= 1, "a sound output that fails is logged once while it goes on failing: %s" % failed)
    stop_island(s, proc)


def case_screen_fullscreen(s):
    proc, box = start_island(s)
    cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
    sliver_colour = Shot().pixel(cx, cy)
    cover = subprocess.Popen(s.probe_cmd("cover", "120000"), stdout=subprocess.PIPE, text=True)
    try:
        check(cover.stdout.readline().strip() == "covered", "a captionless window covers the whole monitor")
        hidden, took = poll(lambda: s.probe_run("island-shown").stdout.strip() == "0", 30)
        check(hidden, "the island hides (%.1f s)" % took)
        blue, _ = poll(lambda: Shot().pixel(cx, cy) == (0, 0, 255), FRAME_BOUND)
        check(blue, "where the sliver was, the covering window shows")
        check(s.probe_run("close-cover").returncode == 0 and cover.stdout.readline().strip() == "closing",
              "the covering window's program quits")
        cover.wait(timeout=60)
        check(s.probe_run("foreground-changed").returncode == 0, "the island is told the foreground changed")
        shown, took = poll(lambda: s.probe_run("island-shown").stdout.strip() == "1", 30)
        check(shown, "the island shows again (%.1f s)" % took)
        # Drawn anew rather than kept, the pill may blend a level apart.
        back, _ = poll(lambda: near(Shot().pixel(cx, cy), sliver_colour, 3), FRAME_BOUND)
        check(back, "and the sliver is drawn again (%s, was %s)" % (Shot().pixel(cx, cy), sliver_colour))
    finally:
        cover.kill()
        cover.wait()
    stop_island(s, proc)


def is_red(pixel):
    r, g, b = pixel
    return r > 200 and g < 110 and b < 100


def red_pixels(shot, box):
    """How many pixels of the box are the panels' red (255, 69, 58)."""
    n = 0
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2], 2):
            n += is_red(shot.pixel(x, y))
    return n


def case_screen_urgent_alert(s):
    import json
    fake, port_file, base = start_fake_brimcott(s)
    try:
        stamp = lambda offset: time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(time.time() + offset))
        fake_request(base, "POST", "/_data", {"alerts": [{
            "id": "u-e2e", "at": stamp(-90), "kind": "school-now", "author": "Ms Okafor",
            "conversationTitle": "Year 10 notices", "headline": "Lockdown drill at 10:30: stay in your classroom",
            "why": "Every form tutor reads this out before first period.", "action": "Stay where you are",
            "excerpt": "Please make sure every student knows where to go", "expiresAt": stamp(3600),
            "teamsUrl": "https://teams.microsoft.com/l/message/1"}]})
        folder = os.path.join(s.roaming, "Velka")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"digest_url": base + "/api/digests"}, f)
        s.extra_env = ["VELKA_DIGEST_TOKEN=test-token"]
        proc = s.start_program()
        try:
            shown = s.wait_window()
        except subprocess.TimeoutExpired:
            shown = False
        check(shown, "the program shows its island window")

        def urgent_view():
            shot = Shot()
            box = shot.box()
            return (shot, box) if box and size_of(box)[1] > 150 and red_pixels(shot, box) > 200 else None
        found, took = poll(urgent_view, FRAME_BOUND + 30, 0.5)
        check(found is not None, "the urgent alert opened the urgent view on screen in %.1f s" % took)
        shot, box = found
        Shot(picture("urgent"))
        w, h = size_of(box)
        check(420 <= w <= 470, "the urgent view is drawn at its width: box %s" % (box,))
        log = fake_request(base, "GET", "/_log")
        urgent = [e for e in log if e["endpoint"] == "urgent"]
        check(urgent and all(e["authorized"] for e in urgent), "the alert came from the urgent endpoint, with the token")

        # "Dismiss" sits 8 left of the red "Open Teams" at the bottom of the
        # card (the island's rim is red too: only its inside is searched).
        time.sleep(1.5)  # let the open transition settle
        shot = Shot()
        box = shot.box()
        inside = range(box[0] + 20, box[2] - 20)
        row = next(y for y in range(box[3] - 20, box[1], -1) if sum(is_red(shot.pixel(x, y)) for x in inside) > 40)
        button_y = row - 14
        x1 = next(x for x in inside if is_red(shot.pixel(x, button_y)))
        xdotool("mousemove", x1 - 8 - 30, button_y, "click", 1)
        closed, took = poll(lambda: sliver_box(Shot()), FRAME_BOUND)
        check(closed is not None, "\"Dismiss\" closes the urgent view in %.1f s" % took)
        dismissed = os.path.join(s.roaming, "Velka", "urgent-dismissed.json")
        stored, _ = poll(lambda: os.path.exists(dismissed) and "u-e2e" in open(dismissed, encoding="utf-8").read(), 10)
        check(stored, "and urgent-dismissed.json keeps the dismissal")
        check(proc.poll() is None, "the program is still running")
        stop_island(s, proc)
    finally:
        stop_fake(fake, port_file)


def amber_pixels(shot, x0, y0, x1, y1):
    """How many pixels of the box are drawn in the panels' amber (255, 159,
    10) over the dark panel, anti-aliased edges included."""
    n = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = shot.pixel(x, y)
            n += r > 110 and 0.45 * r < g < 0.78 * r and b < 0.3 * r
    return n


def bright_pixels(shot, x0, y0, x1, y1):
    """Pixels of the box in the white of a title (every channel high)."""
    n = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            n += min(shot.pixel(x, y)) > 200
    return n


def plan_log_lines(s):
    try:
        with open(os.path.join(s.local, "Velka", "velka.log"), encoding="utf-8") as f:
            return [line[20:].rstrip("\n") for line in f if line[20:].startswith("plan: ")]
    except OSError:
        return []


def case_screen_plan_unread(s):
    """The time manager answering 503, then a plan, then stopped: Home's plan
    row and the Today tab's first row say in amber that the plan could not be
    read (where "Nothing planned" was drawn), a good read takes it back, and a
    later failure keeps the plan read before it, marked. One log line each."""
    from helpers.fakes import start_fake
    from helpers.session import write_config
    fake, port, port_file = start_fake(s, "tesselwick")
    base = "http://127.0.0.1:%d" % port
    try:
        fake_request(base, "POST", "/_script", {"endpoint": "plan", "replies": [503]})
        write_config(s, {"planner_url": base, "today_dir": win_path(os.path.join(s.root, "notes"))})
        proc, _ = start_island(s)
        # Home is 380 wide about the middle, its panel 6 below the edge; the
        # plan row (alone on an empty Home) is its first, 54 below that.
        home_left, row_top = 960 - 190, 6 + 54

        def open_home():
            xdotool("mousemove", 960, 700)
            time.sleep(0.6)
            xdotool("mousemove", 960, 3)
            opened, _ = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
            check(opened is not None, "Home opens")
            time.sleep(2)  # the open transition settles and the plan's answer is in

        def plan_row_texts(name):
            shot = Shot(picture(name))
            left = (home_left + 52, row_top + 4, home_left + 52 + 160, row_top + 30)
            return amber_pixels(shot, *left), bright_pixels(shot, *left)

        def today_row_amber(name):
            # The Today tab: 540 wide, its body 22 in and 58 down; the first row.
            shot = Shot(picture(name))
            return amber_pixels(shot, 960 - 270 + 26, 6 + 58 + 4, 960 - 270 + 26 + 200, 6 + 58 + 26)

        open_home()
        amber, bright = plan_row_texts("plan-503-home")
        check(amber > 60 and bright < 10, "Home's plan row says the plan failed, in amber (%d amber, %d white px)"
              % (amber, bright))
        xdotool("mousemove", 960, row_top + 17, "click", 1)
        time.sleep(2)
        check(today_row_amber("plan-503-today") > 60, "the Today tab's first row says so too")
        check(plan_log_lines(s) == ["plan: the time manager at %s answered HTTP 503" % base],
              "one log line: %s" % plan_log_lines(s))
        click_elsewhere(s)

        # 30 s after the first read the next opening reads again: the plan.
        first_read = [e for e in fake_request(base, "GET", "/_log") if e["endpoint"] == "plan"][0]["t"]
        time.sleep(max(0, first_read + 31 - time.monotonic()))
        open_home()
        amber, bright = plan_row_texts("plan-good-home")
        check(amber < 10 and bright > 40, "a good read shows the block's title in white (%d amber, %d white px)"
              % (amber, bright))

        # The time manager stopped: the block stays, the Today tab says why.
        stop_fake(fake, port_file)
        fake = None
        click_elsewhere(s)
        time.sleep(31)
        open_home()
        amber, bright = plan_row_texts("plan-down-home")
        check(bright > 40, "the block read before is still on Home (%d white px)" % bright)
        xdotool("mousemove", 960, row_top + 17, "click", 1)
        time.sleep(2)
        check(today_row_amber("plan-down-today") > 60, "the Today tab's first row says the plan is not current")
        check(plan_log_lines(s)[1:] == ["plan: no answer from the time manager at %s" % base],
              "one more log line: %s" % plan_log_lines(s))
        check(proc.poll() is None, "the program is still running")
        stop_island(s, proc)
    finally:
        if fake:
            stop_fake(fake, port_file)
