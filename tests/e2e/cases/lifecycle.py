"""A second copy, install and uninstall, and state files damaged by an
earlier run."""

import os
import subprocess
import time

from helpers.session import (APP_PATHS_KEY, RUN_KEY, UNINSTALL_KEY, check, clipboard_texts, poll,
                             read_clipboard_file, wait_exit, win_path)


def case_second_copy(s):
    first = s.start_program()
    check(s.wait_window(), "the first copy shows its island window")
    code, seconds = s.run_program(win_path(s.exe))
    check(code == 0, "a second copy exits with code 0")
    check(seconds < 10, "a second copy ends at once (%.1f s)" % seconds)
    check(s.window_count() == 1, "the second copy made no window of its own")
    check(first.poll() is None, "the first copy is still running")
    code, _ = s.run_program(win_path(s.exe), "--uninstall", "--quiet")
    check(code == 0, "--uninstall --quiet with nothing installed succeeds quietly")
    check(wait_exit(first) == 0, "the running copy was closed and exited with code 0")


def case_install_uninstall(s):
    keep = os.path.join(s.local, "Programs", "Other", "keep.txt")
    os.makedirs(os.path.dirname(keep))
    with open(keep, "w") as f:
        f.write("not ours")
    first = s.start_program()
    check(s.wait_window(), "the first copy shows its island window")

    code, _ = s.run_program(win_path(s.exe), "--install", "--quiet")
    check(code == 0, "--install --quiet exits with code 0")
    check(wait_exit(first) == 0, "the running copy was closed by the install and exited with code 0")
    check(os.path.isfile(s.installed_exe), "the program file is in the install folder")
    check(os.path.getsize(s.installed_exe) == os.path.getsize(s.exe), "the installed file is a whole copy")
    check(os.path.isfile(s.shortcut), "the Start menu shortcut exists")
    quoted = '"%s"' % win_path(s.installed_exe)
    rc, out = s.reg_query(UNINSTALL_KEY)
    check(rc == 0, "the uninstall entry exists")
    for name, text in (("DisplayName", "Halvoran"), ("DisplayVersion", "0.1.0"), ("Publisher", "Halvoran"),
                       ("UninstallString", quoted + " --uninstall"),
                       ("QuietUninstallString", quoted + " --uninstall --quiet"),
                       ("InstallLocation", win_path(s.install_dir)), ("NoModify", "0x1")):
        line = next((l for l in out.splitlines() if l.strip().startswith(name + " ")), "")
        check(line.rstrip().endswith(text), "uninstall value %s is %s" % (name, text))
    rc, out = s.reg_query(APP_PATHS_KEY)
    check(rc == 0 and win_path(s.installed_exe) in out, "the App Paths entry names the installed file")
    rc, out = s.reg_query(RUN_KEY, "Velka")
    check(rc == 0 and quoted in out, "the Run value starts the installed file")
    check(s.wait_window(), "the installed copy was started and shows its window")

    # The installed copy removes itself; it runs from inside the folder, so
    # a hidden command deletes the folder once it has ended.
    code, _ = s.run_program(win_path(s.installed_exe), "--uninstall", "--quiet")
    check(code == 0, "--uninstall --quiet of the installed copy exits with code 0")
    check(s.wait_gone(), "the running installed copy was closed")
    deadline = time.monotonic() + 30
    while os.path.exists(s.install_dir) and time.monotonic() < deadline:
        time.sleep(0.25)
    check(not os.path.exists(s.install_dir), "the install folder was removed after the uninstall ended")
    check(os.path.isfile(keep), "a neighbouring folder was left alone")
    check(not os.path.exists(s.shortcut), "the Start menu shortcut was removed")
    check(s.reg_query(UNINSTALL_KEY)[0] != 0, "the uninstall entry was removed")
    check(s.reg_query(APP_PATHS_KEY)[0] != 0, "the App Paths entry was removed")
    check(s.reg_query(RUN_KEY, "Velka")[0] != 0, "the Run value was removed")


def case_install_failure_reason(s):
    # A file where the install folder's parent should be: the folder cannot
    # be made, and the message names the file system's own reason.
    with open(os.path.join(s.local, "Programs"), "w") as f:
        f.write("in the way")
    copy = s.start_program_args("--install", "--quiet")
    shown = s.probe_run("dialog", "30000", "1", timeout=60)
    check(shown.returncode == 0, "a failed install shows its message even with --quiet")
    text = shown.stdout.strip()
    check(text.startswith("Halvoran couldn't be installed: couldn't create "), "the message says the folder: " + text)
    check("Bad unit" not in text and text.endswith(")."), "with the reason the file system gave: " + text)
    check(wait_exit(copy) is not None, "the install ended once the message was closed")
    check(not os.path.exists(s.installed_exe), "nothing was installed")


def case_partial_uninstall(s):
    code, _ = s.run_program(win_path(s.exe), "--install", "--quiet")
    check(code == 0, "--install --quiet exits with code 0")
    check(s.wait_window(), "the installed copy runs")
    # A file of the program folder that another program keeps open (sharing
    # nothing) cannot be deleted.
    kept = os.path.join(s.install_dir, "kept-open.txt")
    with open(kept, "w") as f:
        f.write("open elsewhere")
    holder = subprocess.Popen(s.probe_cmd("hold", win_path(kept), "60000"), stdout=subprocess.PIPE, text=True)
    check(holder.stdout.readline().strip() == "held", "another program holds a file of the program folder")
    copy = s.start_program_args("--uninstall", "--quiet")
    shown = s.probe_run("dialog", "30000", "1", timeout=60)
    check(shown.returncode == 0, "a partial uninstall shows its message even with --quiet")
    text = shown.stdout.strip()
    check(text == "Halvoran couldn't be removed completely; still there: %s." % win_path(s.install_dir),
          "the message names what is left: " + text)
    check(wait_exit(copy) is not None, "the uninstall ended once the message was closed")
    check(s.wait_gone(), "the running installed copy was closed")
    check(s.reg_query(UNINSTALL_KEY)[0] != 0, "the uninstall entry was removed all the same")
    holder.kill()
    holder.wait()


def case_reinstall_from_installed(s):
    code, _ = s.run_program(win_path(s.exe), "--install", "--quiet")
    check(code == 0, "--install --quiet exits with code 0")
    check(s.wait_window(), "the installed copy runs")
    stamp = os.path.getmtime(s.installed_exe)
    time.sleep(1.1)
    # The installed copy installs itself: the running copy (itself, from the
    # install folder) is closed, the copy is skipped, the registry written
    # again and the installed copy started anew.
    code, _ = s.run_program(win_path(s.installed_exe), "--install", "--quiet")
    check(code == 0, "--install --quiet from the installed copy exits with code 0")
    check(os.path.getmtime(s.installed_exe) == stamp, "the program file was not copied over itself")
    check(s.wait_window(), "the installed copy was started again")
    check(s.window_count() == 1, "exactly one copy runs")
    code, _ = s.run_program(win_path(s.exe), "--uninstall", "--quiet")
    check(code == 0, "--uninstall --quiet from outside the folder exits with code 0")
    check(s.wait_gone(), "the installed copy was closed")
    check(not os.path.exists(s.install_dir), "the folder was removed at once")


def case_damaged_state_files(s):
    # Damaged state files: the program starts with what reads and keeps each
    # file as it was aside before anything can replace it. A pinned clipboard
    # entry beside a bad one is still on disk after the next copy.
    # Writes that a killed run cut short go at the start, whatever process id
    # they carry (Wine may give the program the same one at every start).
    roaming, local = os.path.join(s.roaming, "Velka"), os.path.join(s.local, "Velka")
    for folder in (roaming, local):
        os.makedirs(folder, exist_ok=True)
    history = os.path.join(roaming, "mood_history.json")
    bad = '{"lists":[{"id":1,"title":"kept","when":{"day":1,"hour":2}}]}'.encode()
    clip = os.path.join(roaming, "clipboard.json")
    # One entry that does not read and one damaged at the byte level, which
    # no reader of the whole text gets past: both cost only themselves. The
    # file was saved again by an editor as "UTF-8 with BOM", and no comma is
    # left between the last two entries.
    damaged = ('\ufeff'.encode() +
               ('[{"kind":"Text","text":"pinned before the damage","at":1,"pinned":true},'
                '{"kind":"Text","text":"an entry without its time"},'
                '{"kind":"Text","text":"bytes \xff\xfe that are not UTF-8","at":2,"pinned":false}'
                '{"kind":"Text","text":"kept after the damage","at":3,"pinned":false}]').encode("latin-1"))
    warnings = os.path.join(local, "warnings-off.json")
    warnings_damaged = b'["wifi",1e400,"battery"]'
    stale = [os.path.join(roaming, "clipboard.json.tmp-32-360"), os.path.join(local, "limits.json.tmp-32-408"),
             os.path.join(roaming, "config.json.tmp-33-0")]
    for path, data in [(history, bad), (clip, damaged), (warnings, warnings_damaged)] + [(p, b"{") for p in stale]:
        with open(path, "wb") as f:
            f.write(data)
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")

    def kept(path, data):
        try:
            with open(path, "rb") as f:
                return f.read() == data
        except OSError:
            return False
    found, _ = poll(lambda: kept(history + ".bad", bad) and kept(clip + ".bad", damaged)
                    and kept(warnings + ".bad", warnings_damaged), 10)
    check(found, "the unreadable history, the damaged clipboard history and the damaged switched-off warnings are "
                 "kept aside as they were")
    check(kept(history, bad), "the history itself is left as it was until the next save")
    check(not any(os.path.exists(p) for p in stale), "the cut-short writes of an earlier run are gone")
    with open(os.path.join(local, "velka.log"), encoding="utf-8", errors="replace") as f:
        log = f.read()
    for path in (history, clip, warnings):
        lines = [line for line in log.splitlines() if "state: " in line and "is damaged" in line and
                 line.endswith(win_path(path + ".bad"))]
        check(len(lines) == 1, "the log says once where the damaged %s went: %s" % (os.path.basename(path), lines))

    check(s.probe_run("set-clip", "copied after the start").returncode == 0, "a program copies a text")
    found, took = poll(lambda: "copied after the start" in clipboard_texts(s), 15)
    check(found, "the copy is saved %.1f s later" % took)
    entries = read_clipboard_file(s)
    check([(e["text"], e["pinned"]) for e in entries] ==
          [("copied after the start", False), ("pinned before the damage", True), ("kept after the damage", False)],
          "the pinned entry and the one after the damage are still in the file beside it: %s" % entries)
    check(kept(clip + ".bad", damaged), "and the kept copy is unchanged")
    check(first.poll() is None, "the program is still running")


def case_damaged_edited_state_files(s):
    # State files an editor saved (line ends of CR LF, indented, keys in
    # another order, a key of the user's, an entry without "pinned"), each
    # then damaged by one byte: every entry that reads whole is kept, and
    # the next copy keeps them in the clipboard history beside it.
    import json
    roaming, local = os.path.join(s.roaming, "Velka"), os.path.join(s.local, "Velka")
    for folder in (roaming, local):
        os.makedirs(folder, exist_ok=True)

    def editor_text(records):
        return json.dumps(records, indent=4, ensure_ascii=False).replace("\n", "\r\n").encode()
    clip = os.path.join(roaming, "clipboard.json")
    entries = [{"pinned": True, "at": 1, "text": "pinned in the edited file", "kind": "Text"},
               {"kind": "Link", "text": "https://example.org/without-a-pin", "at": 2},
               {"note": "mine", "at": 3, "text": "const x = {\"a\": 1};", "kind": "Code", "pinned": False},
               {"at": 4, "pinned": False, "kind": "Text", "text": "the last one, its comma lost"}]
    text = editor_text(entries)
    lost_comma = text.rindex(b"},")
    clip_damaged = text[:lost_comma + 1] + text[lost_comma + 2:]
    limits = os.path.join(local, "limits.json")
    limit_entries = [{"resets_at": "2999-01-01T00:00:00Z", "percent_used": 41.5, "kind": "five_hour"},
                     {"kind": "seven_day", "percent_used": 12.0, "resets_at": "2999-01-05T00:00:00Z", "by": "hand"}]
    text = editor_text(limit_entries)
    limits_damaged = text[:text.index(b'"percent_used"')] + b"\xff" + text[text.index(b'"percent_used"'):]
    for path, data in [(clip, clip_damaged), (limits, limits_damaged)]:
        with open(path, "wb") as f:
            f.write(data)
    first = s.start_program()
    check(s.wait_window(), "the program shows its island window")

    def file_bytes(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None
    found, _ = poll(lambda: file_bytes(clip + ".bad") == clip_damaged and file_bytes(limits + ".bad") == limits_damaged,
                    10)
    check(found, "both damaged files are kept aside as they were")
    found, _ = poll(lambda: file_bytes(limits) == b'[{"kind":"seven_day","percent_used":12.0,'
                                                  b'"resets_at":"2999-01-05T00:00:00Z"}]', 10)
    check(found, "the weekly limit after the damaged byte is applied and written again: %s" % file_bytes(limits))

    check(s.probe_run("set-clip", "copied after the start").returncode == 0, "a program copies a text")
    found, took = poll(lambda: "copied after the start" in clipboard_texts(s), 15)
    check(found, "the copy is saved %.1f s later" % took)
    saved = [(e["text"], e["pinned"]) for e in read_clipboard_file(s)]
    check(saved == [("copied after the start", False), ("pinned in the edited file", True),
                    ("https://example.org/without-a-pin", False), ('const x = {"a": 1};', False),
                    ("the last one, its comma lost", False)],
          "every entry of the edited file is still in the file beside the copy: %s" % saved)
    check(first.poll() is None, "the program is still running")


def case_folder_in_place(s):
    # A folder where a state file belongs: the program runs, and the log says
    # once, at the start, that nothing is saved there; the saves that fail
    # later add no line of their own.
    roaming, local = os.path.join(s.roaming, "Velka"), os.path.join(s.local, "Velka")
    folders = [os.path.join(roaming, "clipboard.json"), os.path.join(roaming, "mood_history.json"),
               os.path.join(local, "limits.json"), os.path.join(local, "usage-index.json")]
    for folder in folders:
        os.makedirs(os.path.join(folder, "inside"), exist_ok=True)
    log = os.path.join(local, "velka.log")

    def log_text():
        try:
            with open(log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def lines_naming(folder):
        name = os.path.basename(folder)
        return [line for line in log_text().splitlines()
                if line.endswith(name + " is a folder, not a file: nothing is saved to it until it is moved away")]
    program = s.start_program()
    check(s.wait_window(), "the program shows its island window")
    found, took = poll(lambda: all(lines_naming(f) for f in folders), 15)
    check(found, "the log names each folder %.1f s after the start: %s" % (took, log_text()))
    check(s.probe_run("set-clip", "copied with no file to keep it").returncode == 0, "a program copies a text")
    check(s.probe_run("set-clip", "copied once more").returncode == 0, "and copies another")
    time.sleep(3)
    for folder in folders:
        check(len(lines_naming(folder)) == 1, "one line for %s, however often it is saved: %s" % (folder, log_text()))
        check(os.path.isdir(os.path.join(folder, "inside")), "the folder %s is left as it was" % folder)
    check(program.poll() is None, "the program is still running")
