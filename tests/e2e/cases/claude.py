"""Claude Code: the bridge's events, the usage scan of its logs, the Claude
view and its watch bubbles."""

import os
import subprocess
import time

from helpers.screen import (FRAME_BOUND, PICTURES, ScreenGrabber, Shot, box_at_rest, convex_hull, drag, hull_span,
                            picture, size_of, start_island, stop_island, top_box, write_png, xdotool)
from helpers.session import check, configure_bridge_port, poll


def case_bridge(s):
    import http.client
    import json
    port = configure_bridge_port(s)
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")

    def request(method, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        try:
            conn.request(method, path, body=body, headers={"Content-Type": "application/json"} if body else {})
            r = conn.getresponse()
            return r.status, r.read()
        finally:
            conn.close()

    deadline = time.monotonic() + 20
    health = None
    while time.monotonic() < deadline and health is None:
        try:
            health = request("GET", "/v1/health")
        except OSError:
            time.sleep(0.2)
    check(health == (200, b'{"app":"velka"}'), "the bridge answers on the configured port")
    reset = str(int(time.time()) + 3600)
    event = {"type": "usage", "session_id": "e2e", "rate_limits": [{"kind": "five_hour", "percent_used": 42.5,
                                                                    "resets_at": reset}]}
    check(request("POST", "/v1/event", json.dumps(event).encode()) == (200, b"{}"), "a usage event is accepted")
    limits = os.path.join(s.local, "Velka", "limits.json")
    want = ('[{"kind":"five_hour","percent_used":42.5,"resets_at":"' + reset + '"}]').encode()
    deadline = time.monotonic() + 10
    saved = None
    while time.monotonic() < deadline and saved != want:
        try:
            with open(limits, "rb") as f:
                saved = f.read()
        except OSError:
            pass
        time.sleep(0.1)
    check(saved == want, "the island applied it and saved the plan limits")
    check(first.poll() is None, "the program is still running")


def amber_pixels(shot, box):
    """How many pixels inside the box are the amber of a failure's sentence
    (255, 159, 10), blended over the island's dark fill."""
    x0, y0, x1, y1 = box
    count = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            r, g, b = shot.pixel(x, y)
            if r > 150 and 0.45 * r < g < 0.75 * r and b < 0.3 * r:
                count += 1
    return count


def case_screen_bridge_port_taken(s):
    """Another program holds the bridge's port when the island starts: the
    Claude tab says so in its header and the log once; freed, the port is
    taken within a few seconds and a session posted then shows."""
    import json
    import socket
    port = configure_bridge_port(s)
    holder = socket.socket()
    holder.bind(("127.0.0.1", port))
    holder.listen(4)
    log = os.path.join(s.local, "Velka", "velka.log")

    def logged():
        try:
            with open(log, encoding="utf-8") as f:
                return [line for line in f.read().splitlines() if "bridge:" in line]
        except OSError:
            return []
    try:
        proc, _ = start_island(s)
        want = (f"bridge: couldn't listen on 127.0.0.1:{port}: the port is in use by another program (10048); "
                "trying again every 5 s, and until then Claude Code sessions won't report to the island")
        lines, took = poll(logged, 30, 0.2)
        check(len(lines) == 1 and lines[0].endswith(" " + want),
              "the log names the port and the reason in one line (%.1f s after the window): %r" % (took, lines))
        check(s.probe_run("tray-choose", "9").returncode == 0, "the tray menu opened for \"Claude usage\"")
        shelf, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > 300 else None)(top_box()), FRAME_BOUND, 0.2)
        check(shelf is not None, "\"Claude usage\" opens the Claude tab (%.1f s): %s" % (took, shelf))
        header = (shelf[0], shelf[1], shelf[2], shelf[1] + 60)
        # The tab's opening settles in a second or two, later on a loaded machine.
        seen = []
        _, took = poll(lambda: seen.append(amber_pixels(Shot(picture("bridge-port-held")), header)) or seen[-1] > 150,
                       FRAME_BOUND, 0.5)
        check(seen[-1] > 150, "its header tells in amber that another program holds the port: %d amber pixels (%.1f s)"
              % (seen[-1], took))
        time.sleep(6)  # more than one try again
        check(len(logged()) == 1, "the log still holds that one line after the next try")
        # A request to the port still reaches the other program, whole, and
        # from this very client: the island took none of its connections.
        client = socket.create_connection(("127.0.0.1", port), timeout=5)
        holder.settimeout(5)
        try:
            other, peer = holder.accept()
        except OSError:
            other, peer = None, None
        check(other is not None and peer == client.getsockname(),
              "the other program takes the connection to its port: from %s, the client at %s"
              % (peer, client.getsockname()))
        request = b"GET /v1/health HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port
        client.sendall(request)
        other.settimeout(5)
        got = b""
        try:
            while len(got) < len(request):
                chunk = other.recv(4096)
                if not chunk:
                    break
                got += chunk
        except OSError:
            pass
        # The client closes first, so the wait after the close falls on its
        # own port, not on the one the bridge is to take.
        client.close()
        time.sleep(0.3)
        other.close()
        check(got == request, "the other program keeps its port meanwhile: the request sent to it reached it whole "
              "(%d of %d bytes)" % (len(got), len(request)))
    finally:
        holder.close()

    def health():
        done = subprocess.run(["curl", "-s", "--max-time", "2", "http://127.0.0.1:%d/v1/health" % port],
                              capture_output=True, text=True, timeout=30)
        return done.stdout == json.dumps({"app": "velka"}, separators=(",", ":"))
    listening, took = poll(health, 30, 0.3)
    check(listening, "once the port is free the bridge answers on it (%.1f s)" % took)
    check(post_with_curl(port, {"type": "session.start", "session_id": "s1", "cwd": "C:\\work\\velka"}),
          "curl posts a session.start event")
    cleared, took = poll(lambda: (lambda shot: shot if amber_pixels(shot, header) < 10 else None)(Shot()), 20, 0.3)
    check(cleared is not None, "the header's sentence goes (%.1f s)" % took)
    time.sleep(1)
    Shot(picture("bridge-port-free"))
    # The title and "1 session" take far less of the line than the sentence
    # did (the panel is 540 wide; the chips beside it are left out).
    shot = Shot()
    ink = [x for x in range(header[0] + 30, header[0] + 500) for y in range(header[1] + 14, header[1] + 48)
           if min(shot.pixel(x, y)) > 90]
    check(ink and max(ink) - header[0] < 300, "and the header counts the session: its text ends at x %s (panel at %d)"
          % (max(ink, default=None), header[0]))
    lines = logged()
    check(len(lines) == 2 and lines[1].endswith(f"bridge: listening on 127.0.0.1:{port} now; "
                                                 "Claude Code sessions report to the island"),
          "the log tells that it listens now: %r" % lines)
    check(proc.poll() is None, "the program is still running")
    stop_island(s, proc)


def case_usage(s):
    import json
    # USERPROFILE\.claude is the Claude folder when CLAUDE_CONFIG_DIR is unset.
    log = os.path.join(s.profile, ".claude", "projects", "C--work-app", "session-1.jsonl")
    os.makedirs(os.path.dirname(log))
    lines = []
    for n, stamp in enumerate(("2025-03-07T12:00:00.000Z", "2025-03-07T12:00:01.000Z")):
        lines.append(json.dumps({"type": "assistant", "message": {
            "id": "msg_%d" % n, "model": "claude-sonnet-4-5", "usage": {
                "input_tokens": 100, "output_tokens": 50, "cache_creation_input_tokens": 1000,
                "cache_read_input_tokens": 2000}}, "requestId": "req_%d" % n, "timestamp": stamp},
            separators=(",", ":")) + "\n")
    with open(log, "w") as f:
        f.writelines(lines)
    os.environ.pop("CLAUDE_CONFIG_DIR", None)
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    index_path = os.path.join(s.local, "Velka", "usage-index.json")
    deadline = time.monotonic() + 20
    index = None
    while time.monotonic() < deadline and index is None:
        try:
            with open(index_path, encoding="utf-8") as f:
                index = json.load(f)
        except (OSError, ValueError):
            time.sleep(0.2)
    check(index is not None, "the usage scan wrote its index after the first pass")
    files = index["files"]
    check(len(files) == 1 and next(iter(files)).endswith("\\projects\\C--work-app\\session-1.jsonl"),
          "the index knows the one log by its full path")
    check(next(iter(files.values()))["offset"] == os.path.getsize(log), "the whole log was read")
    day = index["days"].get("2025-03-07")
    check(day is not None and day["messages"] == 2 and day["tokens"]["input"] == 200
          and abs(day["cost"] - 0.0108) < 1e-12, "both messages were counted and priced")
    check(first.poll() is None, "the program is still running")


def claude_projects(s, days=40):
    """Claude Code's project logs under USERPROFILE\.claude: a few messages a
    day for the last `days` days, more on some, none on others."""
    import datetime
    import json
    log = os.path.join(s.profile, ".claude", "projects", "C--work-velka", "session-1.jsonl")
    os.makedirs(os.path.dirname(log))
    today = datetime.datetime.now(datetime.timezone.utc).replace(hour=12, minute=0, second=0, microsecond=0)
    lines = []
    for back in range(days):
        if back % 5 == 3:
            continue
        for n in range(1 + (back * 7) % 4):
            stamp = (today - datetime.timedelta(days=back, minutes=n)).strftime("%Y-%m-%dT%H:%M:%S.000Z")
            lines.append(json.dumps({"type": "assistant", "requestId": "req_%d_%d" % (back, n), "timestamp": stamp,
                                     "message": {"id": "msg_%d_%d" % (back, n), "model": "claude-sonnet-4-5",
                                                 "usage": {"input_tokens": 2000 * (1 + back % 3), "output_tokens": 900,
                                                           "cache_creation_input_tokens": 5000,
                                                           "cache_read_input_tokens": 40000 * (1 + back % 6)}}},
                                    separators=(",", ":")) + "\n")
    with open(log, "w") as f:
        f.writelines(lines)
    os.environ.pop("CLAUDE_CONFIG_DIR", None)


def post_with_curl(port, event):
    import json
    done = subprocess.run(["curl", "-s", "-X", "POST", "-H", "Content-Type: application/json", "--data-binary", "@-",
                           "http://127.0.0.1:%d/v1/event" % port], input=json.dumps(event), capture_output=True,
                          text=True, timeout=30)
    return done.stdout == "{}"


def watch_windows():
    """The "Halvoran session" windows on the screen: (x, y, w, h) each."""
    import re
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=30).stdout
    return [tuple(int(v) for v in (m.group(3), m.group(4), m.group(1), m.group(2)))
            for m in re.finditer(r'"Halvoran session".*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', tree)]


def open_claude_session_view(s, label):
    """Hover, the Claude row of Home, then the activity band: the session page."""
    time.sleep(0.8)
    xdotool("mousemove", 960, 3)
    home, _ = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(home is not None, "Home opens (%s)" % label)
    time.sleep(1.5)
    xdotool("mousemove", 960, 6 + 54 + 17, "click", 1)
    time.sleep(1)
    overview = box_at_rest((0, 0, 1700))
    Shot(picture("claude-overview-" + label))
    check(overview is not None and size_of(overview)[1] < 200, "the Claude row opens the Claude view: %s" % (overview,))
    xdotool("mousemove", 960, 6 + 55, "click", 1)
    # (left of x 1700, where the bubbles sit)
    page, _ = poll(lambda: (lambda b: b if b and size_of(b)[1] > size_of(overview)[1] + 40 else None)(
        Shot().box(0, 0, 1700)), FRAME_BOUND)
    check(page is not None, "the activity band opens the session page: %s" % (page,))
    # The Pop out button is placed from the page's foot: read once the page
    # stands still, however slowly a loaded machine shows it growing.
    page = box_at_rest((0, 0, 1700))
    Shot(picture("claude-session-" + label))
    return overview, page


def case_screen_claude(s):
    port = configure_bridge_port(s)
    claude_projects(s)
    proc, _ = start_island(s)
    reset = str(int(time.time()) + 2 * 3600)
    week = str(int(time.time()) + 4 * 86400)
    first = [
        {"type": "session.start", "session_id": "s1", "cwd": "C:\\work\\velka"},
        {"type": "turn.start", "session_id": "s1", "text": "Draw the watch windows and <b>stack</b> the sections"},
        {"type": "tool", "session_id": "s1", "tool": "Read", "summary": "src/app/app.h"},
        {"type": "tool", "session_id": "s1", "tool": "Grep", "summary": "claude_panel_height"},
        {"type": "agent.start", "session_id": "s1", "id": "t1", "kind": "Explore",
         "description": "find the callers"},
        {"type": "todos", "session_id": "s1", "todos": [
            {"content": "Read the state", "status": "completed"},
            {"content": "Draw the panel", "status": "in_progress", "active_form": "Drawing the panel"},
            {"content": "Look at it", "status": "pending"}]},
        {"type": "tool", "session_id": "s1", "tool": "Edit", "summary": "src/panels/claude_panel.cpp"},
        {"type": "usage", "session_id": "s1", "context_percent": 38,
         "rate_limits": [{"kind": "five_hour", "percent_used": 63, "resets_at": reset},
                         {"kind": "seven_day", "percent_used": 22, "resets_at": week}]},
    ]
    for e in first:
        check(post_with_curl(port, e), "curl posts a %s event" % e["type"])
    time.sleep(1)

    _, page = open_claude_session_view(s, "s1")
    # "Pop out" sits at the page's bottom right: right edge 22 in, 22 above
    # the bottom, 30 high (the box holds a shadow of up to 10 below).
    left, bottom = page[0], page[3]
    panel_left = 960 - 200
    xdotool("mousemove", panel_left + 400 - 22 - 30, bottom - 10 - 22 - 15, "click", 1)
    windows, took = poll(lambda: watch_windows() or None, 30)
    check(windows is not None and len(windows) == 1, "\"Pop out\" makes a \"Halvoran session\" window (%.1f s): %s"
          % (took, windows))
    collapsed, _ = poll(lambda: (lambda b: b if b and size_of(b)[1] < 60 else None)(Shot().box(0, 0, 1700)),
                        FRAME_BOUND)
    check(collapsed is not None, "and the island collapses: %s" % (collapsed,))
    x, y, w, h = windows[0]
    check((w, h) == (70, 70), "the bubble's window is the 46-unit circle with a 12-unit margin")
    time.sleep(1.5)
    shot = Shot(picture("watch-bubble"))
    cx, cy = x + 35, y + 35
    check(shot.drawn(cx, cy), "the bubble is drawn at its centre")
    # The window's corners lie outside the circle and its shadow (which
    # reaches 10 units beyond it).
    outside = [(x + 4, y + 4), (x + w - 5, y + 4), (x + 4, y + h - 5), (x + w - 5, y + h - 5)]
    check(all(not shot.drawn(px, py) for px, py in outside),
          "outside its circle the window shows the screen below: %s" % [shot.pixel(px, py) for px, py in outside])
    check(shot.pixel(x + 14, y + 14)[0] < shot.root[0], "its soft shadow darkens the screen just outside the circle")
    check(all(shot.drawn(px, py) for px, py in ((cx - 21, cy), (cx + 21, cy), (cx, cy - 21), (cx, cy + 21))),
          "its ring reaches the circle's edge")
    check(x + 12 == 1920 - 10 - 46, "the bubble sits 10 from the right edge: window at x %d" % x)

    # The first session finishes its turn; a second one starts and is
    # popped out next to the first.
    check(post_with_curl(port, {"type": "turn.complete", "session_id": "s1", "duration_ms": 61000}),
          "curl posts the end of the first turn")
    second = [
        {"type": "session.start", "session_id": "s2", "cwd": "C:\\work\\api"},
        {"type": "turn.start", "session_id": "s2", "text": "Run the test suite"},
        {"type": "tool", "session_id": "s2", "tool": "WebSearch", "summary": "mingw GetDpiForWindow"},
    ]
    for e in second:
        check(post_with_curl(port, e), "curl posts a %s event for the second session" % e["type"])
    time.sleep(1)
    _, page = open_claude_session_view(s, "s2")
    xdotool("mousemove", panel_left + 400 - 22 - 30, page[3] - 10 - 22 - 15, "click", 1)
    windows, took = poll(lambda: (lambda w: w if len(w) == 2 else None)(watch_windows()), 30)
    check(windows is not None, "a second bubble: %s" % (windows,))
    first_bubble = min(windows, key=lambda r: r[1])
    second_bubble = max(windows, key=lambda r: r[1])
    check(second_bubble[0] == first_bubble[0] and second_bubble[1] - first_bubble[1] == 58,
          "it is pushed one step (46 + 12) below the first: %s" % (windows,))
    time.sleep(1.5)
    Shot(picture("watch-two"))

    # Dragged to the middle of the screen it stays there; dragged back near
    # the first bubble it snaps: to the edge, into the first one's column
    # and one step below it.
    bx, by = second_bubble[0] + 35, second_bubble[1] + 35
    drag([(bx, by)] + [(bx - 120 * i, by + 30 * i) for i in range(1, 8)])
    time.sleep(1.5)
    moved = [w for w in watch_windows() if w[1] != first_bubble[1]]
    check(len(moved) == 1 and abs(moved[0][0] - (bx - 840 - 35)) <= 2,
          "dragged away it stays where it was dropped: %s" % (moved,))
    mx, my = moved[0][0] + 35, moved[0][1] + 35
    target = (first_bubble[0] + 35 - 30, first_bubble[1] + 35 + 20)
    drag([(mx, my)] + [(mx + (target[0] - mx) * i // 6, my + (target[1] - my) * i // 6) for i in range(1, 7)])
    snapped, took = poll(lambda: (lambda w: w if w and w[0] == first_bubble[0] and w[1] - first_bubble[1] == 58
                                  else None)(next((w for w in watch_windows() if w[1] != first_bubble[1]), None)), 10)
    check(snapped is not None, "dropped near the first it snaps below it (%.1f s): %s" % (took, watch_windows()))
    Shot(picture("watch-snapped"))

    # A click opens the card; "Close" flies it back into the island.
    xdotool("mousemove", snapped[0] + 35, snapped[1] + 35, "click", 1)
    card, took = poll(lambda: (lambda w: w if w and w[2] > 300 else None)(
        next((w for w in watch_windows() if w[1] != first_bubble[1] or w[2] > 300), None)), 30)
    check(card is not None, "a click opens the bubble into its card (%.1f s): %s" % (took, card))
    time.sleep(2)
    Shot(picture("watch-card"))
    # Its header shrinks it back into the bubble; another click opens it.
    xdotool("mousemove", card[0] + card[2] // 2, card[1] + 12 + 30, "click", 1)
    shrunk, took = poll(lambda: (lambda w: w if len(w) == 2 and all(r[2] == 70 for r in w) else None)(
        watch_windows()), 30)
    check(shrunk is not None, "a click on the card's header shrinks it back (%.1f s): %s" % (took, shrunk))
    time.sleep(1)
    xdotool("mousemove", snapped[0] + 35, snapped[1] + 35, "click", 1)
    card, _ = poll(lambda: (lambda w: w if w and w[2] > 300 else None)(
        next((w for w in watch_windows() if w[2] > 300), None)), 30)
    check(card is not None, "and a click opens it again: %s" % (card,))
    time.sleep(2)
    cx0, cy0, cw, chh = card
    xdotool("mousemove", cx0 + cw - 12 - 22 - 30, cy0 + chh - 12 - 22 - 15, "click", 1)
    if PICTURES:
        time.sleep(0.5)
        Shot(picture("watch-closing"))
    gone, took = poll(lambda: (lambda w: w if len(w) == 1 else None)(watch_windows()), 30)
    check(gone is not None, "\"Close\" removes it (%.1f s); the first bubble stays: %s" % (took, gone))
    time.sleep(1)
    Shot(picture("watch-closed"))

    # The usage tab: the overview's meter line opens it.
    time.sleep(0.8)
    xdotool("mousemove", 960, 3)
    home, _ = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(home is not None, "Home opens once more")
    time.sleep(1.5)
    xdotool("mousemove", 960, 6 + 54 + 17, "click", 1)
    time.sleep(2)
    xdotool("mousemove", 960, 6 + 64 + 12 + 8, "click", 1)
    shelf, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > 400 else None)(Shot().box()), FRAME_BOUND)
    check(shelf is not None, "the meters open the usage tab (%.1f s): %s" % (took, shelf,))
    time.sleep(2)
    Shot(picture("usage-tab"))
    check(proc.poll() is None, "the program is still running")
    stop_island(s, proc)


def case_screen_watch_close(s):
    """A bubble dragged to the lower left of the screen, opened and closed:
    seen every 50 ms while it flies into the island, it is never drawn
    outside the way from where it was to the island."""
    import threading
    port = configure_bridge_port(s)
    claude_projects(s)
    proc, _ = start_island(s)
    for e in [{"type": "session.start", "session_id": "s1", "cwd": "C:\\work\\velka"},
              {"type": "turn.start", "session_id": "s1", "text": "Close the bubble"},
              {"type": "tool", "session_id": "s1", "tool": "Read", "summary": "src/app/app.h"}]:
        check(post_with_curl(port, e), "curl posts a %s event" % e["type"])
    time.sleep(1)
    _, page = open_claude_session_view(s, "close")
    time.sleep(1)
    page = Shot().box(0, 0, 1700)
    panel_left = 960 - 200
    xdotool("mousemove", panel_left + 400 - 22 - 30, page[3] - 10 - 22 - 15, "click", 1)
    windows, _ = poll(lambda: (lambda ws: ws if ws and ws[0][2] == 70 else None)(watch_windows()), 30)
    check(windows is not None and len(windows) == 1, "\"Pop out\" makes a bubble: %s" % (watch_windows(),))
    island, _ = poll(lambda: (lambda b: b if b and size_of(b)[1] < 60 else None)(Shot().box(0, 0, 1700)),
                     FRAME_BOUND)
    check(island is not None, "and the island collapses: %s" % (island,))
    time.sleep(1.5)

    # Dragged to the lower left, far from the island at the top.
    x, y, w, h = windows[0]
    bx, by = x + w // 2, y + h // 2
    drag([(bx, by)] + [(bx - (bx - 300) * i // 8, by + (800 - by) * i // 8) for i in range(1, 9)])
    moved, _ = poll(lambda: (lambda ws: ws[0] if ws and abs(ws[0][0] + 35 - 300) <= 3 else None)(watch_windows()),
                    10)
    check(moved is not None, "the bubble stays where it was dropped: %s" % (watch_windows(),))
    time.sleep(1)
    xdotool("mousemove", moved[0] + 35, moved[1] + 35, "click", 1)
    card, took = poll(lambda: (lambda ws: ws[0] if ws and ws[0][2] > 300 else None)(watch_windows()), 30)
    check(card is not None, "a click opens its card (%.1f s): %s" % (took, card))
    time.sleep(2)
    before = Shot(picture("watch-close-card"))
    island = before.box(0, 0, Shot.W, 100)
    check(island is not None and island[3] < 80, "the collapsed island is at the top: %s" % (island,))

    # The way: everything between the card's window (the bubble shrinks
    # inside it first) and the island with the landing place beside it (the
    # collapsed island's rectangle is wider than its drawn sliver; the
    # landing square is 8 beyond it, 46 wide, with its shadow).
    cx, cy, cw, ch = card
    il, it, ir, ib = island[0] - 200, 0, island[2] + 200, island[3] + 64
    corners = [(cx, cy), (cx + cw, cy), (cx, cy + ch), (cx + cw, cy + ch), (il, it), (ir, it), (il, ib), (ir, ib)]
    hull = convex_hull(corners)
    slack = 12
    rows = min(cy + ch + 40, Shot.H)
    grabber = ScreenGrabber(rows)
    shots = []
    done = threading.Event()

    def keep_grabbing():
        start = time.monotonic()
        while not done.is_set() and time.monotonic() - start < 6:
            at = time.monotonic()
            raw = grabber.grab()
            if raw:
                shots.append((at - start, raw))
            time.sleep(max(0.0, 0.05 - (time.monotonic() - at)))

    grabbing = threading.Thread(target=keep_grabbing)
    grabbing.start()
    try:
        # "Close" at the card's bottom right.
        xdotool("mousemove", cx + cw - 12 - 22 - 30, cy + ch - 12 - 22 - 15, "click", 1)
        gone, took = poll(lambda: not watch_windows(), 15, 0.1)
        time.sleep(0.5)
    finally:
        done.set()
        grabbing.join()
        grabber.close()
    check(gone, "\"Close\" removes the bubble (%.1f s)" % took)
    check(len(shots) >= 10, "the screen was seen through the close: %d shots" % len(shots))
    gaps = sorted(b[0] - a[0] for a, b in zip(shots, shots[1:]))
    print("watch close: %d shots, median gap %.0f ms, longest %.0f ms" % (
        len(shots), 1000 * gaps[len(gaps) // 2], 1000 * gaps[-1]))

    near_root = before.near_root
    wrong = []
    flown = 0
    for n, (at, raw) in enumerate(shots):
        # Wine's stand-in tray window is no part of it.
        seen = Shot.__new__(Shot)
        seen.H, seen.raw, seen.root = rows, raw, before.root
        seen.hide_tray()
        raw = seen.raw
        if PICTURES:
            write_png(os.path.join(PICTURES, "watch-close-%02d.png" % n), Shot.W, rows, raw)
        outside = None
        between = False
        for row in range(rows):
            line = raw[row * Shot.W * 3:(row + 1) * Shot.W * 3]
            lead = len(line) - len(line.lstrip(near_root))
            if lead == len(line):
                continue
            left, right = lead // 3, Shot.W - (len(line) - len(line.rstrip(near_root))) // 3
            span = hull_span(hull, row + 0.5)
            if span is None or left < span[0] - slack or right > span[1] + slack:
                outside = outside or (left, row, right, span)
            if row > island[3] + slack and row < cy - slack:
                between = True
        if outside:
            wrong.append("%.2f s: drawn from x %d to %d on row %d, the way there is %s" % (
                at, outside[0], outside[2], outside[1], outside[3]))
        flown += between
    check(flown > 0, "the bubble was seen on its way to the island")
    # Wine moves an X window before it puts the window's new pixels there,
    # so one shot may catch the old picture at the new place for the 10 to
    # 40 ms between; a window moved first and drawn later shows it for a
    # frame's time and more (half a second here), in shot after shot.
    print("shots outside the way:", wrong)
    check(len(wrong) <= 1, "the closing bubble stays on its way to the island: " + "; ".join(wrong[:6]))
    check(proc.poll() is None, "the program is still running")
    stop_island(s, proc)
