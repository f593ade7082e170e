"""The tray icon and its menu's commands."""

import os
import subprocess
import time

from helpers.fakes import start_fake, stop_fake
from helpers.screen import FRAME_BOUND, Shot, picture, size_of, start_island, stop_island, top_box, xdotool
from helpers.session import RUN_KEY, check, poll, run_to_end, wait_exit, win_path, write_config
from helpers.text_window import TextWindow


def case_tray_quit(s):
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened")
    check(wait_exit(first) == 0, "\"Quit Halvoran\" ended the program with exit code 0")
    check(s.wait_gone(), "the island window is gone")


def case_tray_start_with_windows(s):
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    s.reg_delete_run_value()
    for expect in (True, False):
        check(s.probe_run("tray-choose", "5").returncode == 0, "the tray menu opened")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            rc, out = s.reg_query(RUN_KEY, "Velka")
            if (rc == 0) == expect:
                break
            time.sleep(0.2)
        if expect:
            check(rc == 0 and ('"%s"' % win_path(s.exe)) in out,
                  "\"Start with Windows\" writes the Run value with the running file, quoted")
        else:
            check(rc != 0, "choosing it again removes the Run value")
    check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened")
    check(wait_exit(first) == 0, "\"Quit Halvoran\" ended the program with exit code 0")


def case_tray_taskbar_created(s):
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    deadline = time.monotonic() + 10
    while s.tray_icons() < 1 and time.monotonic() < deadline:
        time.sleep(0.2)
    check(s.tray_icons() == 1, "the program shows one tray icon")
    # A restarted taskbar broadcasts "TaskbarCreated" to every top-level
    # window; the island adds its icon again, which the shell already has.
    for _ in range(2):
        check(s.probe_run("taskbar-created").returncode == 0, "\"TaskbarCreated\" was broadcast")
        time.sleep(1)
        check(s.tray_icons() == 1, "still one tray icon after the broadcast")
    check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened from that icon")
    check(wait_exit(first) == 0, "\"Quit Halvoran\" ended the program with exit code 0")
    check(s.tray_icons() == 0, "no tray icon is left behind")


def case_tray_move_to_top(s):
    import json
    config = os.path.join(s.roaming, "Velka", "config.json")
    os.makedirs(os.path.dirname(config), exist_ok=True)
    with open(config, "w") as f:
        json.dump({"dock": {"left": 0.25}, "dock_monitor": "\\\\.\\DISPLAY7", "focus_minutes": 40}, f)
    # What writes cut short by a crash of an earlier run left behind.
    os.makedirs(os.path.join(s.local, "Velka"), exist_ok=True)
    stale = [config + ".tmp-1-0", os.path.join(s.local, "Velka", "limits.json.tmp-1-3")]
    for name in stale:
        with open(name, "w") as f:
            f.write("[")
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    deadline = time.monotonic() + 10
    while any(os.path.exists(name) for name in stale) and time.monotonic() < deadline:
        time.sleep(0.2)
    check(not any(os.path.exists(name) for name in stale), "the stale temporary files were removed at start")
    check(s.probe_run("tray-choose", "2").returncode == 0, "the tray menu opened")
    deadline = time.monotonic() + 10
    saved = None
    while time.monotonic() < deadline:
        try:
            with open(config, encoding="utf-8") as f:
                saved = json.load(f)
        except (OSError, ValueError):
            saved = None
        if saved and saved.get("dock") == {"top": 0.5}:
            break
        time.sleep(0.2)
    check(saved is not None and saved.get("dock") == {"top": 0.5}, "\"Move island to top\" wrote dock {\"top\": 0.5}")
    check(saved.get("dock_monitor") == "", "and cleared dock_monitor")
    check(saved.get("focus_minutes") == 40, "the other settings were kept")
    check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened")
    check(wait_exit(first) == 0, "\"Quit Halvoran\" ended the program with exit code 0")


def case_tray_today(s):
    import datetime
    # An earlier note with an open and a done task: the open one carries over.
    folder = os.path.join(s.profile, "Documents", "Velka", "Today")
    os.makedirs(folder)
    earlier = (datetime.date.today() - datetime.timedelta(days=2)).isoformat()
    with open(os.path.join(folder, earlier + ".md"), "w", encoding="utf-8") as f:
        f.write("# Earlier\n\n- [ ] Return library books\n- [x] Pack the gym kit\n")
    # Note writes that a killed run cut short, under the process ids Wine
    # gives the program (the same at every start): they go at the start; the
    # user's own file with a look-alike name stays.
    cut = [os.path.join(folder, "%s.md.tmp-%d-%d" % (day.isoformat(), pid, n))
           for day in (datetime.date.today(), datetime.date.today() + datetime.timedelta(days=1))
           for pid in (32, 36) for n in range(4)]
    own = os.path.join(folder, "draft.txt.tmp-32-0")
    for path in cut + [own]:
        with open(path, "w", encoding="utf-8") as f:
            f.write("- [ ] half a no")
    # The Documents known folder comes from the user's shell folders, which
    # Wine's prefix points at its own home: for this run it is the profile's
    # (REG_SZ, since the profile's name holds "%PATH%").
    shell_folders = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
    code, before = s.reg_query(shell_folders, "Personal")
    previous = None
    for line in before.splitlines() if code == 0 else []:
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == "Personal":
            previous = (parts[1], parts[2])
    run_to_end(["wine", "reg", "add", shell_folders, "/v", "Personal", "/t", "REG_SZ", "/d",
                win_path(os.path.join(s.profile, "Documents")), "/f"])
    note = None
    try:
        first = s.start_program()
        check(s.wait_window(), "the program shows its island window")
        check(s.probe_run("tray-choose", "12").returncode == 0, "the tray menu opened")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and note is None:
            # The program's day is the local day; near midnight either date will do.
            for day in (datetime.date.today(), datetime.date.today() + datetime.timedelta(days=1)):
                path = os.path.join(folder, day.isoformat() + ".md")
                if os.path.isfile(path):
                    note = path
            time.sleep(0.2)
    finally:
        if previous:
            run_to_end(["wine", "reg", "add", shell_folders, "/v", "Personal", "/t", previous[0], "/d",
                        previous[1], "/f"])
        else:
            run_to_end(["wine", "reg", "delete", shell_folders, "/v", "Personal", "/f"])
    check(note is not None, "\"Today\" wrote today's note into the profile's Documents\\Velka\\Today")
    check(not any(os.path.exists(p) for p in cut), "the cut-short note writes of an earlier run are gone")
    check(os.path.exists(own), "a file of the user's own with a look-alike name is left")
    with open(note, encoding="utf-8") as f:
        text = f.read()
    check(text.startswith("# ") and "\n## Notes\n" in text, "the note has its heading and its Notes section")
    check("- [ ] Return library books\n" in text and "Pack the gym kit" not in text,
          "the open task of the earlier note was carried over, the done one was not")
    check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened")
    check(wait_exit(first) == 0, "\"Quit Halvoran\" ended the program with exit code 0")


def case_tray_open_folders(s):
    """"Open Today folder" shows the configured folder in the shell; "Open
    settings file" hands config.json to the shell, and as Wine has no
    program for .json, a message says so with the file's whole path, and
    the log once."""
    notes = os.path.join(s.root, "notes")
    os.makedirs(notes)
    write_config(s, {"today_dir": win_path(notes)})
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")

    def shown_in_shell():
        rows = subprocess.run(["ps", "-eo", "pid,args"], capture_output=True, text=True, timeout=30).stdout
        return [int(r.split(None, 1)[0]) for r in rows.splitlines()[1:]
                if "explorer.exe" in r and r.rstrip().endswith(win_path(notes))]
    check(s.probe_run("tray-choose", "4").returncode == 0, "the tray menu opened")
    shells, took = poll(shown_in_shell, 20, 0.3)
    check(shells, "\"Open Today folder\" opened %s in the shell (%.1f s)" % (win_path(notes), took))
    for pid in shells:
        os.kill(pid, 15)
    config = win_path(os.path.join(s.roaming, "Velka", "config.json"))
    for attempt in range(2):
        check(s.probe_run("tray-choose", "3").returncode == 0, "the tray menu opened")
        shown = s.probe_run("dialog", "20000", "1", timeout=60)
        text = shown.stdout.strip()
        check(shown.returncode == 0 and text == "Couldn't open %s \u2014 no program is set to open .json files." % config,
              "\"Open settings file\" says nothing opened it, and where the file is: %r" % text)
    with open(os.path.join(s.local, "Velka", "velka.log"), encoding="utf-8") as f:
        lines = [line for line in f.read().splitlines() if " shell: " in line]
    check(len(lines) == 1 and ("shell: couldn't open %s: no program is set to open .json files" % config) in lines[0],
          "the log says it once for the two tries: %r" % lines)
    time.sleep(1)
    check(first.poll() is None and s.window_count() == 1, "after \"Open settings file\" the program runs on")
    check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened")
    check(wait_exit(first) == 0, "\"Quit Halvoran\" ended the program with exit code 0")


def case_screen_tray_commands(s):
    """The tray's commands that change what the island shows, one after the
    other in one run; "Quick chat" last, with a question typed into it."""
    import datetime
    import json
    import urllib.request
    server, port, port_file = start_fake(s, "chat_completions")
    notes = os.path.join(s.root, "notes")
    try:
        write_config(s, {"chat_endpoint": "http://127.0.0.1:%d/v1/chat/completions" % port,
                         "today_dir": win_path(notes)})
        s.extra_env = ["VELKA_OPENCODE_GO_KEY=test-key"]
        proc, sliver = start_island(s)
        target = TextWindow(s, 90000)
        try:
            # Places up from the menu's end: each opens a view of its own,
            # so the island's outline changes from one to the next.
            previous = sliver
            for place, name in ((9, "claude-usage"), (8, "clipboard"), (6, "settings"), (10, "review"),
                                (11, "report")):
                check(s.probe_run("tray-choose", str(place)).returncode == 0, "the tray menu opened for " + name)
                shown, took = poll(lambda: (lambda b: b if b and size_of(b)[1] > 60 and b != previous else None)(
                    top_box()), FRAME_BOUND, 0.2)
                check(shown is not None, "\"%s\" opens its view (%.1f s): %s after %s" % (name, took, shown, previous))
                time.sleep(1)
                previous = Shot(picture("tray-" + name)).box(0, 0, Shot.W, 480)
            # With no report yet, "Report" is the Today tab: today's note exists.
            days = [datetime.date.today() + datetime.timedelta(days=d) for d in (0, 1)]
            note, _ = poll(lambda: any(os.path.isfile(os.path.join(notes, d.isoformat() + ".md")) for d in days), 10)
            check(note, "\"Report\" without a report opened today's note in the Today folder")

            check(s.probe_run("tray-choose", "7").returncode == 0, "the tray menu opened for quick chat")
            panel, took = poll(lambda: (lambda b: b if b and size_of(b)[0] > 450 and size_of(b)[1] < 200 else None)(
                top_box()), FRAME_BOUND, 0.2)
            check(panel is not None, "\"Quick chat\" opens the chat (%.1f s): %s" % (took, panel))
            time.sleep(1)
            # Without a window manager the X keyboard follows the pointer.
            xdotool("mousemove", (panel[0] + panel[2]) // 2, panel[3] - 20)
            time.sleep(0.3)
            question = "asked from the tray"
            xdotool("type", "--delay", "60", question)
            time.sleep(1)
            Shot(picture("tray-chat-typed"))
            xdotool("key", "Return")

            def asked():
                try:
                    with urllib.request.urlopen("http://127.0.0.1:%d/last-request" % port, timeout=5) as r:
                        last = json.loads(r.read().decode("utf-8"))
                    body = json.loads((last or {}).get("body") or "{}")
                    return [m.get("content") for m in body.get("messages", []) if m.get("role") == "user"] or None
                except (OSError, ValueError):
                    return None
            users, took = poll(asked, 30, 0.2)
            check(users and users[-1] == question, "the question typed after \"Quick chat\" reached the chat: %s" % users)

            # The menu took the foreground, which ended the typing, so the same
            # command opens quick chat again rather than closing it: the
            # keyboard is the island's once more.
            check(s.probe_run("tray-choose", "7").returncode == 0, "the tray menu opened again")
            time.sleep(2)
            xdotool("mousemove", (panel[0] + panel[2]) // 2, panel[3] - 20)
            time.sleep(0.3)
            xdotool("type", "--delay", "60", "and again")
            xdotool("key", "Return")
            users, took = poll(lambda: (lambda u: u if u and u[-1] == "and again" else None)(asked()), 30, 0.2)
            check(users, "a second question typed after it reached the chat too: %s" % asked())
        finally:
            target.close()
        stop_island(s, proc)
    finally:
        stop_fake(server, port_file)
