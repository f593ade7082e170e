"""Mood playlists against the fake chat endpoint and catalogue."""

import math
import os
import time

from helpers.fakes import fake_request, start_fake_mood, stop_fake
from helpers.screen import FRAME_BOUND, Shot, near, picture, size_of, start_island, stop_island, xdotool
from helpers.session import check, poll, read_app_json


FAILED_ORANGE = (255, 159, 10)  # a failure's sentence


def read_mood_history(s):
    history = read_app_json(s, "mood_history.json")
    return (history.get("lists") or None) if isinstance(history, dict) else None


def open_mood_view(s, mode="valid"):
    """Home and its Mood chip, with the fake model answering in `mode`;
    returns (the program, the Mood view's box)."""
    import json
    folder = os.path.join(s.roaming, "Velka")
    os.makedirs(folder, exist_ok=True)
    base = s.mood_base
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump({"chat_endpoint": base + "/mood/%s/chat/completions" % mode}, f)
    s.extra_env = ["VELKA_OPENCODE_GO_KEY=test-key", "VELKA_MOOD_CATALOGUE_URL=" + base]
    proc, _ = start_island(s)

    # Home, then its Mood chip: the second of the three chips left of the
    # island (Usage, Mood, Today), on the island's top row.
    xdotool("mousemove", 960, 3)
    home, _ = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
    check(home is not None, "Home opens")
    time.sleep(2)  # the chips spring into place
    home = Shot().box(300, 0, 1700, 1080)
    xdotool("mousemove", home[0] + 18 + 43, home[1] + 18, "click", 1)

    def mood_view():
        b = mood_middle()
        return b if b and size_of(b)[0] > 540 and 250 <= size_of(b)[1] <= 300 else None
    mood, took = poll(mood_view, FRAME_BOUND)
    check(mood is not None, "the Mood chip opens the Mood view (%.1f s): %s" % (took, mood))
    time.sleep(2)
    return proc, mood


def open_ready_playlist(s, history=None):
    """Home, its Mood chip, a mood and the playlist the fake services make for
    it; returns (the program, the Mood view's box) with the songs drawn.
    `history`: the bytes of a mood_history.json from an earlier run, put in
    place before the start; the playlist is the first record not in it."""
    import re
    earlier_ids = set()
    if history is not None:
        folder = os.path.join(s.roaming, "Velka")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "mood_history.json"), "wb") as f:
            f.write(history)
        earlier_ids = {int(n) for n in re.findall(rb'"id":(\d+)', history)}
    proc, mood = open_mood_view(s)
    Shot(picture("mood-idle"))
    island_x, island_y = mood[0] + 45, mood[1]

    # A click on the field enters the mood input; a typed mood and Enter.
    xdotool("mousemove", island_x + 200, island_y + 84, "click", 1)
    time.sleep(1)
    xdotool("type", "--delay", "60", "late-night drive")
    time.sleep(0.5)
    Shot(picture("mood-typed"))
    xdotool("key", "Return")
    thinking, took = poll(lambda: (lambda b: b if b and size_of(b)[1] < 282 - 3 else None)(mood_middle()), 20, 0.2)
    print("note: the Thinking view %s (%.1f s)" % ("was seen" if thinking else "was not caught", took))
    if thinking:
        Shot(picture("mood-thinking"))

    def made():
        lists = read_mood_history(s)
        return lists if lists and lists[-1].get("id") not in earlier_ids else None
    lists, took = poll(made, 30, 0.5)
    if lists is None:
        # Typing does not reach the island here: the same road from a button.
        print("note: the typed mood made no playlist; \"Surprise me\" instead")
        xdotool("mousemove", island_x + 540 - 22 - 30, island_y + 84, "click", 1)
        lists, took = poll(made, 90, 0.5)
    check(lists is not None, "the playlist is made and its record written to mood_history.json (%.1f s)" % took)

    def ready_view():
        b = mood_middle()
        return b if b and size_of(b)[1] > 400 else None
    ready, took = poll(ready_view, FRAME_BOUND)
    check(ready is not None, "the card and its songs are drawn (%.1f s): %s" % (took, ready))
    return proc, mood


def mood_middle():
    """The middle of the screen: the island and its chips, not the corner's tray."""
    return Shot().box(300, 0, 1700, 1080)


def case_screen_mood(s):
    fake, port_file, s.mood_base = start_fake_mood(s)
    try:
        # A history an earlier run wrote, with one record damaged at the byte
        # level: the record before it must still be there after the next save.
        def written(id, title, hour):
            return ('{"id":%d,"when":{"day":1,"hour":%d,"minute":5},"asked":"rain","brief":"",'
                    '"title":"%s","vibe":"","songs":[],"verdict":null}' % (id, hour, title))
        earlier = '{"lists":[%s,%s]}' % (written(7, "rain before the damage", 20),
                                         written(8, "bytes \xff that are not UTF-8", 21))
        proc, mood = open_ready_playlist(s, earlier.encode("latin-1"))
        island_x, island_y = mood[0] + 45, mood[1]
        lists = read_mood_history(s)
        check([r["title"] for r in lists[:-1]] == ["rain before the damage"],
              "the earlier record that reads is kept beside it, the damaged one is not: %s"
              % [r["title"] for r in lists])
        history = os.path.join(s.roaming, "Velka", "mood_history.json")
        with open(history + ".bad", "rb") as f:
            check(f.read() == earlier.encode("latin-1"), "the damaged history is kept aside as it was")
        record = lists[-1]
        check([song["title"] for song in record["songs"]] == ["Plastic Love", "Stay With Me", "Ride on Time"],
              "the record holds the catalogue's songs: %s" % [song["title"] for song in record["songs"]])
        seen = fake_request(s.mood_base, "GET", "/seen")
        check(any("/mood/valid/chat/completions" in str(r) for r in seen) and
              any("smartbox_new.fcg" in str(r) for r in seen), "the model and the catalogue were asked")
        time.sleep(3)
        ready = Shot(picture("mood-ready"))
        # The cover under the card is brightest at its top-right corner, and
        # nothing of it shows beside the card's rounded rim there: the radio's
        # edge over the dark panel is never bluer than it is red.
        w = 540 - 32
        radius = 18 * w / 408
        right, top = island_x + 16 + w, island_y + 16
        cx, cy = right - radius, top + radius
        beside = [(x, y, ready.pixel(x, y)) for y in range(int(top) - 2, int(cy) + 1)
                  for x in range(int(cx), int(right) + 3)
                  if math.hypot(x + 0.5 - cx, y + 0.5 - cy) >= radius - 1.5
                  and ready.pixel(x, y)[2] > ready.pixel(x, y)[0] + 20]
        check(not beside, "no pixel of the cover beside the card's top-right corner: %s" % beside)

        # The heart of the first song: 70 from the right, 22 below the list's top.
        list_top = 16 + 508 * 184 / 408 + 12 + 42
        xdotool("mousemove", island_x + 540 - 70, int(island_y + list_top + 22), "click", 1)
        liked, took = poll(lambda: (lambda l: l if l and l[-1]["songs"][0]["liked"] else None)(read_mood_history(s)),
                           FRAME_BOUND)
        check(liked is not None, "a heart on the first song writes the like to mood_history.json (%.1f s)" % took)
        time.sleep(2)
        Shot(picture("mood-hearted"))

        # No QQ Music runs here: a pressed song says so in its own row, in
        # place of its reason, and the log has one line for it.
        def rows_saying_it():
            shot = Shot()
            rows = []
            for row in range(3):
                top = int(island_y + list_top + 48 * row + 23)
                if any(near(shot.pixel(x, y), FAILED_ORANGE, 40)
                       for y in range(top, top + 17) for x in range(island_x + 54, island_x + 54 + 240)):
                    rows.append(row)
            return rows
        for pressed, (x, y) in (("the third song's play button", (island_x + 540 - 36, int(island_y + list_top + 96 + 22))),
                                ("Play", (island_x + 50, int(island_y + list_top - 42 + 16)))):
            want = [2] if pressed.startswith("the third") else [0]
            xdotool("mousemove", x, y, "click", 1)
            rows, took = poll(lambda: (lambda r: r if r == want else None)(rows_saying_it()), FRAME_BOUND, 0.5)
            check(rows == want, "%s: the song's row says it could not play (%.1f s): rows %s"
                  % (pressed, took, rows_saying_it()))
            time.sleep(1)
            Shot(picture("mood-not-played-" + ("third" if want == [2] else "play")))
        with open(os.path.join(s.local, "Velka", "velka.log"), encoding="utf-8") as f:
            lines = [line for line in f if "didn't play" in line]
        check(len(lines) == 1 and lines[0].rstrip("\n").endswith(
            " mood: song 1 of \u201cNeon Rain\u201d (Plastic Love / Mariya Takeuchi) didn't play: "
            "Open QQ Music first; the playlist plays in it."),
            "the log tells it once while it goes on failing: %s" % lines)
        check(proc.poll() is None, "the program is still running")
        stop_island(s, proc)
    finally:
        stop_fake(fake, port_file)


def case_screen_mood_failure(s):
    """A model that fails with a message of filler: the view says the status
    alone in amber, the typed mood stays in the field for Enter to ask
    again, and the log tells the failure once while it goes on."""
    fake, port_file, s.mood_base = start_fake_mood(s)
    try:
        proc, mood = open_mood_view(s, "error")
        island_x, island_y = mood[0] + 45, mood[1]
        log = os.path.join(s.local, "Velka", "velka.log")

        def failure_lines():
            try:
                with open(log, encoding="utf-8") as f:
                    return [line.rstrip("\n")[20:] for line in f if " mood: a playlist request" in line]
            except OSError:
                return []

        def said_in_amber():
            shot = Shot()
            return any(near(shot.pixel(x, y), FAILED_ORANGE, 40)
                       for y in range(island_y + 192, island_y + 228, 2) for x in range(island_x + 22, island_x + 400, 3))

        xdotool("mousemove", island_x + 200, island_y + 84, "click", 1)
        time.sleep(1)
        xdotool("type", "--delay", "60", "late-night drive")
        time.sleep(0.5)
        for attempt in (1, 2):
            xdotool("key", "Return")
            lines, took = poll(lambda: (lambda l: l if len(l) >= 1 else None)(failure_lines()), 30, 0.5)
            check(lines is not None, "try %d: the failure is logged (%.1f s)" % (attempt, took))
            said, took = poll(said_in_amber, FRAME_BOUND, 0.3)
            check(said, "try %d: the view says it failed, in amber (%.1f s)" % (attempt, took))
            time.sleep(1)
            Shot(picture("mood-failed-%d" % attempt))
            # The field keeps the mood: a click in it and Enter ask again.
            xdotool("mousemove", island_x + 200, island_y + 84, "click", 1)
            time.sleep(1)
            Shot(picture("mood-failed-%d-field" % attempt))
        seen = [r for r in fake_request(s.mood_base, "GET", "/seen") if "/mood/error/" in str(r)]
        asked = [str(r) for r in seen if "late-night drive" in str(r)]
        check(len(asked) >= 4, "both tries asked the model with the typed mood (%d requests)" % len(asked))
        lines = failure_lines()
        address = s.mood_base.split("//")[1]
        check(lines == ["mood: a playlist request to http://%s/\u2026 failed: The model answered with an error (500)"
                        % address], "the log tells it once, the status alone after it: %s" % lines)
        check(proc.poll() is None, "the program is still running")
        stop_island(s, proc)
    finally:
        stop_fake(fake, port_file)
