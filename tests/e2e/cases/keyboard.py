"""Hotkeys and typing: the Clipboard tab, quick chat, Win+Space and a hotkey
that another program holds."""

import os
import subprocess
import time

from helpers.fakes import start_fake, stop_fake
from helpers.screen import (FRAME_BOUND, Shot, box_at_rest, near, open_box, picture, size_of, sliver_on_top,
                            start_island, stop_island, top_box, xdotool)
from helpers.session import check, clipboard_texts, poll, write_config
from helpers.text_window import TextWindow


def case_screen_clipboard(s):
    proc, sliver = start_island(s)
    # A text another Windows program copies.
    check(s.probe_run("set-clip", "alpha from another program").returncode == 0, "a program copies a text")
    found, took = poll(lambda: "alpha from another program" in clipboard_texts(s), 15)
    check(found, "it is in clipboard.json %.1f s later" % took)
    # Marked by its source: left alone.
    marks = [("ExcludeClipboardContentFromMonitorProcessing", "00"), ("CanIncludeInClipboardHistory", "00000000"),
             ("CanIncludeInClipboardHistory", "0100")]
    for i, (fmt, hex_bytes) in enumerate(marks):
        s.probe_run("set-clip", "secret %d" % i, fmt, hex_bytes)
        time.sleep(1)
    s.probe_run("set-clip", "gamma after the marked ones")
    found, _ = poll(lambda: "gamma after the marked ones" in clipboard_texts(s), 15)
    check(found, "the next ordinary copy is captured")
    check(not any(t.startswith("secret") for t in clipboard_texts(s)),
          "texts marked with the exclusion format or a history flag of 0 (or too short) are not: %s"
          % clipboard_texts(s))

    # Alt+V opens the Clipboard tab over another program's window.
    target = TextWindow(s, 25000)
    try:
        xdotool("key", "alt+v")
        tab, took = poll(open_box(), FRAME_BOUND, 0.1)
        check(tab is not None, "Alt+V opens the Clipboard tab in %.2f s: %s" % (took, tab))
        time.sleep(1.5)
        Shot(picture("clipboard-tab"))
        tab = top_box()
        check(size_of(tab)[1] >= 80 + 2 * 40 - 4, "with a row for each of the two texts: %s" % (tab,))
    finally:
        target.close()
    stop_island(s, proc)


def copy_two_texts(s):
    s.probe_run("set-clip", "alpha from another program")
    found, _ = poll(lambda: "alpha from another program" in clipboard_texts(s), 15)
    check(found, "a copied text is in the history")
    s.probe_run("set-clip", "beta, copied later")
    found, _ = poll(lambda: "beta, copied later" in clipboard_texts(s), 15)
    check(found, "and a second one")


def search_the_two(opens, what, name):
    """`opens()` opens the Clipboard tab over the two texts; "ALPHA" typed
    with the pointer on it filters its list to the one match."""
    opens()
    tab, took = poll(open_box(), FRAME_BOUND, 0.1)
    check(tab is not None, "%s opens the Clipboard tab in %.2f s: %s" % (what, took, tab))
    time.sleep(1.5)
    tab = Shot(picture(name + "-two")).box(0, 0, Shot.W, 480)  # settled
    # Without a window manager the X keyboard follows the pointer.
    xdotool("mousemove", (tab[0] + tab[2]) // 2, tab[1] + 30)
    time.sleep(0.3)
    xdotool("type", "--delay", "80", "ALPHA")
    searched, took = poll(lambda: (lambda b: b if b and size_of(b)[1] < size_of(tab)[1] - 20 else None)(
        Shot().box(0, 0, Shot.W, 480)), FRAME_BOUND, 0.2)
    check(searched is not None, "typing filters the list to the one match (%.1f s): %s (was %s)"
          % (took, searched, tab))
    Shot(picture(name + "-search"))


def case_screen_clipboard_paste(s):
    proc, sliver = start_island(s)
    copy_two_texts(s)
    # Alt+V over another program's window; typing filters the tab, Enter
    # pastes the first match into that window.
    target = TextWindow(s, 20000)
    try:
        search_the_two(lambda: xdotool("key", "alt+v"), "Alt+V", "clipboard")
        check(not target.has_foreground(), "while typing, the island has the keyboard")
        xdotool("key", "Return")
        closed, took = poll(sliver_on_top, FRAME_BOUND)
        check(closed is not None, "Enter collapses the island (%.1f s)" % took)
        back, _ = poll(target.has_foreground, 10)
        check(back, "the window the user was in has the foreground again: %s" % target.foreground_changes())
        text = target.text()
        check(text == "alpha from another program", "the first match was pasted into it: %r" % text)
    finally:
        target.close()
    check(clipboard_texts(s).count("alpha from another program") == 1,
          "pasting put no second copy into the history: %s" % clipboard_texts(s))
    stop_island(s, proc)


def case_screen_tray_clipboard_escape(s):
    """The Clipboard tab chosen in the tray menu takes the keys as Alt+V's
    does: typing filters its list, and Escape closes it."""
    proc, _ = start_island(s)
    copy_two_texts(s)
    # Under Wine the input window loses the keys again the first time a
    # command of the menu gives them to it, quick chat's as much as the
    # search's: quick chat, chosen in the menu, has had them once before.
    check(s.probe_run("tray-choose", "7").returncode == 0, "the tray menu opened for \"Quick chat\"")
    shown, _ = poll(open_box(60), FRAME_BOUND, 0.2)
    check(shown is not None, "\"Quick chat\" opens the chat: %s" % (shown,))
    time.sleep(1)
    search_the_two(lambda: check(s.probe_run("tray-choose", "8").returncode == 0, "the tray menu opened"),
                   "\"Clipboard\" in the tray", "tray-clipboard")
    xdotool("key", "Escape")
    closed, took = poll(sliver_on_top, FRAME_BOUND)
    check(closed is not None, "Escape closes the tab (%.1f s)" % took)
    stop_island(s, proc)


def case_hotkey_taken(s):
    holder = subprocess.Popen(s.probe_cmd("hotkey", "0x1", "0x56", "90000"), stdout=subprocess.PIPE, text=True)
    try:
        check(holder.stdout.readline().strip() == "held", "another program holds Alt+V")
        proc = s.start_program()
        start = time.monotonic()
        check(s.wait_window(), "the program shows its island window")
        log = os.path.join(s.local, "Velka", "velka.log")

        def logged():
            try:
                with open(log, encoding="utf-8") as f:
                    return "hotkeys taken by another app, not bound: Alt+V" in f.read()
            except OSError:
                return False
        time.sleep(20)
        check(not logged(), "nothing is logged while the attempts go on")
        found, _ = poll(logged, 70, 1)
        took = time.monotonic() - start
        check(found, "after the retries the log says the hotkey is taken (%.0f s after start)" % took)
        check(took > 50, "only once 20 attempts 3 s apart are over")
        with open(log, encoding="utf-8") as f:
            check(f.read().count("hotkeys taken") == 1, "the line is written once")
        check(proc.poll() is None, "the program is still running")
    finally:
        holder.kill()
        holder.wait()


def case_screen_quick_chat(s):
    import json
    import urllib.request
    server, port, port_file = start_fake(s, "chat_completions")
    try:
        write_config(s, {"chat_endpoint": "http://127.0.0.1:%d/v1/chat/completions" % port})
        s.extra_env = ["VELKA_OPENCODE_GO_KEY=test-key"]
        proc, sliver = start_island(s)
        target = TextWindow(s, 60000)
        try:
            xdotool("key", "alt+c")
            # The empty chat is one wide line: the input with its model.
            panel, took = poll(lambda: (lambda b: b if size_of(b)[0] > 450 else None)(top_box()), FRAME_BOUND, 0.1)
            check(panel is not None, "Alt+C opens quick chat in %.2f s: %s" % (took, panel))
            time.sleep(1.5)
            empty = Shot(picture("chat-empty")).box(0, 0, Shot.W, 480)
            panel = empty
            # Without a window manager the X keyboard follows the pointer.
            xdotool("mousemove", (panel[0] + panel[2]) // 2, panel[3] - 20)
            time.sleep(0.3)
            question = "plain question: what colour is the sky?"
            xdotool("type", "--delay", "60", question)
            time.sleep(1.5)
            typed = Shot(picture("chat-typed"))
            xdotool("key", "Return")

            def asked():
                try:
                    with urllib.request.urlopen("http://127.0.0.1:%d/last-request" % port, timeout=5) as r:
                        last = json.loads(r.read().decode("utf-8"))
                    if not last:
                        return None
                    body = json.loads(last.get("body") or "{}")
                    return [m.get("content") for m in body.get("messages", []) if m.get("role") == "user"]
                except (OSError, ValueError):
                    return None
            users, took = poll(asked, 30, 0.2)
            check(users and users[-1] == question, "Enter sent the typed question to the chat server: %s" % users)
            time.sleep(3)
            answered = Shot(picture("chat-answer")).box(0, 0, Shot.W, 480)
            check(answered and size_of(answered)[1] > size_of(empty)[1],
                  "the answer is drawn below the question: %s (empty panel %s)" % (answered, empty))
            check(not target.has_foreground(), "while typing, the island has the keyboard")
            # "Copy" under the answer puts it on the clipboard and at the
            # front of the history.
            xdotool("mousemove", answered[0] + 262, answered[3] - 50, "click", 1)
            copied, _ = poll(lambda: s.probe_run("get-clip").stdout.strip() == "Hello, w\u00f6rld!", 10)
            check(copied, "\"Copy\" puts the answer on the clipboard: %r" % s.probe_run("get-clip").stdout)
            front, _ = poll(lambda: clipboard_texts(s)[:1] == ["Hello, w\u00f6rld!"], 10)
            check(front, "and at the front of clipboard.json: %s" % clipboard_texts(s))
            xdotool("mousemove", (panel[0] + panel[2]) // 2, panel[3] - 20)
            time.sleep(0.3)
            xdotool("key", "Escape")
            closed, took = poll(sliver_on_top, FRAME_BOUND)
            check(closed is not None, "Escape closes quick chat (%.1f s)" % took)
            back, _ = poll(target.has_foreground, 10)
            check(back, "the other program has the foreground again: %s" % target.foreground_changes())
        finally:
            target.close()
        stop_island(s, proc)
    finally:
        stop_fake(server, port_file)


def case_screen_win_space(s):
    proc, sliver = start_island(s)
    target = TextWindow(s, 30000)

    def close_and_type(panel, keys, what, key):
        """With the pointer on the open panel, `keys` end the typing; the
        other program is in front again and, with the pointer on it, `key`
        types there."""
        xdotool("mousemove", (panel[0] + panel[2]) // 2, panel[1] + 30)
        time.sleep(0.3)
        xdotool(*keys)
        closed, took = poll(sliver_on_top, FRAME_BOUND)
        check(closed is not None, "%s closes it (%.1f s)" % (what, took))
        back, _ = poll(target.has_foreground, 10)
        check(back, "the other program has the keyboard again: %s" % target.foreground_changes())
        xdotool("mousemove", *target.centre)
        time.sleep(0.3)
        xdotool("type", key)
        time.sleep(0.5)

    try:
        # A Space alone still types in other programs.
        xdotool("type", "--delay", "60", "a b")
        # Held down, Space repeats (a second press without a release).
        xdotool("keydown", "super", "keydown", "space", "keydown", "space", "keydown", "space", "keyup", "space",
                "keyup", "super")
        panel, took = poll(lambda: (lambda b: b if size_of(b)[0] > 450 else None)(top_box()), FRAME_BOUND, 0.1)
        check(panel is not None, "Win+Space opens quick chat in %.2f s: %s" % (took, panel))
        time.sleep(2)
        panel = top_box()
        check(size_of(panel)[0] > 450, "and it stays open: the repeats did not close it again: %s" % (panel,))
        check(not target.has_foreground(), "and takes the keyboard for its input")
        close_and_type(panel, ("keydown", "super", "key", "space", "keyup", "super"), "Win+Space again", "c")

        # A hotkey held for a moment (shorter than the display's key repeat):
        # its releases come after the island took the keyboard, so the other
        # program's last key is older than that.
        time.sleep(0.6)  # the island does not reopen within 500 ms of closing
        xdotool("keydown", "alt", "keydown", "v")
        time.sleep(0.4)
        xdotool("keyup", "v", "keyup", "alt")
        tab, took = poll(open_box(), FRAME_BOUND, 0.1)
        check(tab is not None, "a held Alt+V opens the Clipboard tab (%.1f s)" % took)
        taken, _ = poll(lambda: not target.has_foreground(), 5)
        check(taken, "and takes the keyboard for its search")
        time.sleep(1)
        close_and_type(tab, ("key", "Escape"), "Escape", "d")
        text = target.text()
        check(text == "a bcd", "no Space of the Win+Space presses reached it, and after each close its keys did: %r"
              % text)
    finally:
        target.close()
    stop_island(s, proc)


def open_chat_to_type(s, port, ms):
    """Quick chat on the fake chat service, opened with Alt+C over another
    program's window, the pointer on its input so that typing reaches it;
    returns (the program, that window, the panel's box)."""
    write_config(s, {"chat_endpoint": "http://127.0.0.1:%d/v1/chat/completions" % port, "card_sounds": False})
    s.extra_env = ["VELKA_OPENCODE_GO_KEY=test-key"]
    proc, sliver = start_island(s)
    target = TextWindow(s, ms)
    xdotool("key", "alt+c")
    panel, took = poll(lambda: (lambda b: b if b and size_of(b)[0] > 450 else None)(top_box()), FRAME_BOUND, 0.1)
    check(panel is not None, "Alt+C opens quick chat in %.2f s: %s" % (took, panel))
    time.sleep(1.5)
    panel = top_box()
    # Without a window manager the X keyboard follows the pointer.
    xdotool("mousemove", (panel[0] + panel[2]) // 2, panel[3] - 20)
    time.sleep(0.3)
    return proc, target, panel


def rest_pointer_on(x, y):
    """The pointer comes to rest at (x, y) a few pixels at a time, as a hand
    moves, so that the island sees it come to rest there."""
    for dx in (-6, -3, 0):
        xdotool("mousemove", x + dx, y)
        time.sleep(0.05)


# Quick chat's panel, 520 wide, docked at the top in the screen's middle;
# "Stop" stands at its foot's right end while an answer streams.
CHAT_LEFT, CHAT_RIGHT = 960 - 260, 960 + 260


def stop_shown(shot):
    """Whether "Stop" is drawn at the foot of the panel's black inside (the
    answer's lines end above its row)."""
    foot = next((y + 1 for y in range(479, 0, -1) if near(shot.pixel(960, y), (0, 0, 0), 12)), None)
    return foot is not None and any(sum(shot.pixel(x, y)) > 240 for y in range(foot - 30, foot - 12)
                                    for x in range(CHAT_RIGHT - 56, CHAT_RIGHT - 24))


def answer_over(seconds, look=None):
    """Waits until no Stop shows in three looks running, which a frame
    caught while the panel's foot moves does not fake; `look` sees each
    shot. Returns (over, seconds taken)."""
    quiet = [0]

    def over():
        shot = Shot()
        if look:
            look(shot)
        quiet[0] = 0 if stop_shown(shot) else quiet[0] + 1
        return quiet[0] >= 3

    return poll(over, seconds, 0.1)


def ask_slow(panel):
    """Asks the fake for its answer of a few seconds from the open panel;
    returns the box of the panel once the answer streams into it."""
    xdotool("type", "--delay", "40", "slow tell me about it")
    xdotool("key", "Return")
    grown, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > size_of(panel)[1] + 20 else None)(
        top_box()), 30, 0.1)
    check(grown is not None, "the answer streams into the panel (%.1f s)" % took)
    return grown


def case_screen_chat_held_past_end(s):
    """A "slow" answer with the pointer resting on it: the panel keeps its
    size while it streams and once it has ended, so nothing springs under
    a still hand, and takes the answer's room when the pointer leaves."""
    server, port, port_file = start_fake(s, "chat_completions")
    try:
        proc, target, panel = open_chat_to_type(s, port, 90000)
        try:
            grown = ask_slow(panel)
            rest_pointer_on(960, (grown[1] + grown[3]) // 2)
            time.sleep(0.5)
            held = top_box()
            shot = Shot(picture("chat-held-streaming"))
            check(stop_shown(shot), "it still streams, Stop at the panel's foot: %s" % (held,))
            ended, took = poll(lambda: not stop_shown(Shot()), 60, 0.2)
            check(ended, "the answer ends under the pointer (%.1f s)" % took)
            time.sleep(2)  # a spring to a new size would be over
            after = Shot(picture("chat-held-ended")).box(0, 0, Shot.W, 480)
            check(after == held, "the panel keeps its size under the still pointer: %s, then %s" % (held, after))
            xdotool("mousemove", *target.centre)
            full, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > size_of(held)[1] + 20 else None)(
                top_box()), FRAME_BOUND, 0.2)
            check(full is not None, "the pointer gone, the panel takes the answer's room (%.1f s): %s" % (took, full))
            Shot(picture("chat-held-left"))
        finally:
            target.close()
        stop_island(s, proc)
    finally:
        stop_fake(server, port_file)


def chat_asked(port):
    """How many questions the fake chat service has been asked."""
    import urllib.request
    with urllib.request.urlopen("http://127.0.0.1:%d/count" % port, timeout=5) as r:
        return int(r.read().decode() or 0)


def case_screen_chat_held_after_return(s):
    """The pointer goes off over the bare screen while an answer takes its
    room, then comes back to the very pixel on the input line it left from,
    where Wine hears no move, and the next question is asked without moving:
    the panel comes down to the new question and keeps that size while its
    answer streams, where it grew back under the still hand."""
    server, port, port_file = start_fake(s, "chat_completions")
    try:
        proc, target, panel = open_chat_to_type(s, port, 90000)
        at = ((panel[0] + panel[2]) // 2, panel[3] - 20)  # on the input line, where typing began
        try:
            grown = ask_slow(panel)
            xdotool("mousemove", 200, 800)  # the bare screen: no window of any program
            ended, took = answer_over(60)
            check(ended, "the first answer ends with the pointer away (%.1f s)" % took)
            full = box_at_rest((0, 0, Shot.W, 480))
            check(size_of(full)[1] > size_of(grown)[1], "it took its room: %s" % (full,))
            Shot(picture("chat-return-away"))
            xdotool("mousemove", *at)
            time.sleep(0.3)  # the pointer is back where the keys go to the island
            xdotool("type", "--delay", "40", "slow once more")
            xdotool("key", "Return")
            down, took = poll(lambda: (lambda b: b if b and size_of(b)[1] < size_of(full)[1] - 40 else None)(
                top_box()), FRAME_BOUND, 0.1)
            check(down is not None, "the panel comes down to the next question, asked without a move (%.1f s): %s"
                  % (took, down))
            heights = []

            def look(shot):
                heights.append(size_of(shot.box(0, 0, Shot.W, 480))[1])
                if len(heights) == 4 and picture("chat-return-streaming"):
                    Shot(picture("chat-return-streaming"))

            ended, took = answer_over(90, look)
            check(ended and len(heights) > 8, "the second answer streams and ends (%.1f s, %d looks)"
                  % (took, len(heights)))
            Shot(picture("chat-return-ended"))
            low = heights.index(min(heights))
            check(max(heights[low:]) <= heights[low] + 2,
                  "once down at %d px the panel kept its size under the still pointer while the answer streamed: %s"
                  % (heights[low], heights))
        finally:
            target.close()
        stop_island(s, proc)
    finally:
        stop_fake(server, port_file)


def case_screen_chat_failure_logged(s):
    """Quick chat's own failures: the panel says it, and the log tells it
    once a streak, naming the service's address and never its key, the way
    every other service's failure is logged."""
    server, port, port_file = start_fake(s, "chat_completions")
    try:
        proc, target, panel = open_chat_to_type(s, port, 90000)
        log = os.path.join(s.local, "Velka", "velka.log")

        def failure_lines():
            try:
                with open(log, encoding="utf-8") as f:
                    return [line.rstrip("\n")[20:] for line in f if " chat: a question to " in line]
            except OSError:
                return []

        at = "chat: a question to http://127.0.0.1:%d/\u2026 failed: " % port
        try:
            for n, question in enumerate(("error_500 please", "error_500 once more", "error_echo please"), 1):
                xdotool("type", "--delay", "40", question)
                xdotool("key", "Return")
                served, took = poll(lambda: chat_asked(port) >= n, 30, 0.2)
                check(served, "%r reached the chat service (%.1f s)" % (question, took))
                time.sleep(2)  # its failure is drawn and logged by now
                Shot(picture("chat-failure-%d" % n))
            lines = failure_lines()
            check(len(lines) == 2 and lines[0] == at + "OpenCode Go answered 500.",
                  "the same failure twice is logged once, a new one once more: %s" % lines)
            check(lines[1].startswith(at) and "[hidden]" in lines[1] and "test-key" not in lines[1],
                  "the key the gateway quoted is hidden in its line: %s" % lines[1])
            with open(log, encoding="utf-8") as f:
                check("test-key" not in f.read(), "the key is nowhere in the log")
        finally:
            target.close()
        stop_island(s, proc)
    finally:
        stop_fake(server, port_file)


CARET = (217, 119, 87)  # the caret's colour
AMBER = (255, 159, 10)  # a failure's sentence


def case_screen_review_failure(s):
    """A search for class materials that fails: the Review view says why in
    amber, and its field, which holds what was typed, shows its caret and
    takes Enter at once, asking again without a click."""
    from helpers.fakes import fake_request, start_fake_brimcott
    fake, port_file, base = start_fake_brimcott(s)
    try:
        fake_request(base, "POST", "/_script", {"endpoint": "materials", "replies": [500] * 10})
        write_config(s, {"digest_url": base + "/api/digests", "card_sounds": False})
        s.extra_env = ["VELKA_DIGEST_TOKEN=test-token"]
        proc, sliver = start_island(s)
        check(s.probe_run("tray-choose", "10").returncode == 0, "the tray menu opened for Review")
        view, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > 100 else None)(top_box()), FRAME_BOUND, 0.2)
        check(view is not None, "\"Review\" opens its view (%.1f s): %s" % (took, view))
        time.sleep(1.5)
        view = top_box()
        field_y = view[1] + 90
        # Without a window manager the X keyboard follows the pointer.
        xdotool("mousemove", 960, field_y)
        time.sleep(0.3)
        xdotool("type", "--delay", "60", "Biology: cells")
        xdotool("key", "Return")

        def searches():
            return [e for e in fake_request(base, "GET", "/_log")
                    if e.get("endpoint") == "materials" and e.get("method") == "POST"]

        def seen(colour, y0, y1):
            shot = Shot()
            return any(near(shot.pixel(x, y), colour, 40) for y in range(y0, y1) for x in range(760, 1200, 2))

        first, took = poll(lambda: len(searches()) >= 1, 30, 0.3)
        check(first, "Enter asks the service (%.1f s)" % took)
        said, took = poll(lambda: seen(AMBER, view[1] + 118, view[1] + 140), FRAME_BOUND, 0.3)
        check(said, "the view says the search failed, in amber (%.1f s)" % took)
        Shot(picture("review-failed"))
        # The caret blinks: it shows in one shot or another of a second.
        caret, took = poll(lambda: seen(CARET, field_y - 12, field_y + 12), 3, 0.1)
        check(caret, "the field shows its caret after the failure (%.1f s)" % took)
        xdotool("key", "Return")
        again, took = poll(lambda: len(searches()) >= 2, 30, 0.3)
        check(again, "Enter alone asks again (%.1f s): %d searches" % (took, len(searches())))
        stop_island(s, proc)
    finally:
        stop_fake(fake, port_file)

