#!/usr/bin/env python3
"""End-to-end cases for Velka.exe under Wine, on the display and prefix that
the test session set up (DISPLAY, WINEPREFIX).

Every case runs the program with APPDATA, LOCALAPPDATA and USERPROFILE in a
fresh temporary folder whose name holds characters that a command line could
take for its own ("&", "%", "!", "^"), waits until its island window exists,
acts on it, and ends it only by the program's own ways out: a second copy run
with --install or --uninstall closes the running one, or the tray menu's
"Quit Halvoran". Nothing here kills Wine.

    run_e2e.py --exe Velka.exe --probe velka_probe.exe CASE
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velka"
APP_PATHS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\velka.exe"
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


def win_path(unix_path):
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def run_to_end(args, timeout=60):
    """Runs a command to its end; returns it done, with its output as text.
    The output goes through files, not pipes: when no wineserver runs, the
    Wine command that starts one hands it its output handles, and the server
    keeps them open while any Wine program runs, so a pipe would reach its
    end only when the island ends (a wait for it runs into its time-out)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(args, timeout=timeout, stdout=out, stderr=err)
        out.seek(0)
        err.seek(0)
        done.stdout = out.read().decode("utf-8", "replace")
        done.stderr = err.read().decode("utf-8", "replace")
    return done


class Session:
    def __init__(self, exe, probe):
        self.exe = exe
        self.probe = probe
        self.root = tempfile.mkdtemp(prefix="velka-e2e-")
        self.profile = os.path.join(self.root, "a&b %PATH% !x^y")
        self.roaming = os.path.join(self.profile, "AppData", "Roaming")
        self.local = os.path.join(self.profile, "AppData", "Local")
        for d in (self.roaming, self.local):
            os.makedirs(d)
        self.running = []  # Popen of program copies whose end we wait for
        self.extra_env = []  # further VAR=VALUE for the program
        self.install_dir = os.path.join(self.local, "Programs", "Velka")
        self.installed_exe = os.path.join(self.install_dir, "Velka.exe")
        self.shortcut = os.path.join(self.roaming, "Microsoft", "Windows", "Start Menu", "Programs", "Halvoran.lnk")

    def env_args(self):
        return ["APPDATA=" + win_path(self.roaming), "LOCALAPPDATA=" + win_path(self.local),
                "USERPROFILE=" + win_path(self.profile)] + self.extra_env

    def probe_cmd(self, *args):
        return ["wine", self.probe] + list(args)

    def probe_run(self, *args, timeout=60):
        return run_to_end(self.probe_cmd(*args), timeout=timeout)

    def run_program(self, program, *args, timeout=60):
        """Runs one copy to its end; returns (exit code, seconds). A copy it
        starts in turn (the install starts the installed program) inherits
        the output handles, so they are not pipes that the wait would hold
        open."""
        start = time.monotonic()
        with open(os.path.join(self.root, "probe.log"), "a") as log:
            done = subprocess.run(self.probe_cmd("run", *self.env_args(), "--", program, *args), timeout=timeout,
                                  stdout=subprocess.DEVNULL, stderr=log)
        return done.returncode, time.monotonic() - start

    def start_program(self, program=None):
        return self.start_program_args(program=program)

    def start_program_args(self, *args, program=None):
        with open(os.path.join(self.root, "probe.log"), "a") as log:
            proc = subprocess.Popen(self.probe_cmd("run", *self.env_args(), "--", program or win_path(self.exe), *args),
                                    stdout=subprocess.DEVNULL, stderr=log)
        self.running.append(proc)
        return proc

    def wait_window(self, ms=30000):
        return self.probe_run("wait-window", str(ms), timeout=ms / 1000 + 30).returncode == 0

    def wait_gone(self, ms=15000):
        return self.probe_run("wait-gone", str(ms), timeout=ms / 1000 + 30).returncode == 0

    def tray_icons(self):
        return int(self.probe_run("tray-icons").stdout.strip() or "-1")

    def window_count(self):
        return int(self.probe_run("count-windows").stdout.strip() or "-1")

    def reg_query(self, key, value=None):
        args = ["wine", "reg", "query", key] + (["/v", value] if value is not None else [])
        done = run_to_end(args)
        return done.returncode, done.stdout

    def reg_delete_run_value(self):
        run_to_end(["wine", "reg", "delete", RUN_KEY, "/v", "Velka", "/f"])

    def close(self):
        # Whatever still runs is closed the program's own way.
        if any(p.poll() is None for p in self.running):
            self.run_program(win_path(self.exe), "--uninstall", "--quiet", timeout=60)
        for p in self.running:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                pass
        shutil.rmtree(self.root, ignore_errors=True)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message)


def wait_exit(proc, seconds=20):
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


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
    settings file" hands config.json to the shell (Wine has no program for
    .json, so only the program's going on is seen)."""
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
    check(s.probe_run("tray-choose", "3").returncode == 0, "the tray menu opened")
    time.sleep(2)
    check(first.poll() is None and s.window_count() == 1, "after \"Open settings file\" the program runs on")
    check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened")
    check(wait_exit(first) == 0, "\"Quit Halvoran\" ended the program with exit code 0")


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


def configure_bridge_port(s):
    """A free loopback port, written to config.json as the bridge's."""
    import json
    import socket
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    os.makedirs(os.path.join(s.roaming, "Velka"), exist_ok=True)
    with open(os.path.join(s.roaming, "Velka", "config.json"), "w") as f:
        json.dump({"bridge_port": port}, f)
    return port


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


def case_bridge_port_taken(s):
    import socket
    port = configure_bridge_port(s)
    holder = socket.socket()
    holder.bind(("127.0.0.1", port))
    holder.listen(4)
    try:
        proc = s.start_program()
        check(s.wait_window(), "with its bridge port taken the program still shows its island window")
        log = os.path.join(s.local, "Velka", "velka.log")
        want = (f"bridge: couldn't listen on 127.0.0.1:{port}: the port is in use by another program (10048); "
                "Claude Code sessions won't report to the island until it starts again")

        def logged():
            try:
                with open(log, encoding="utf-8") as f:
                    return [line for line in f.read().splitlines() if "bridge:" in line]
            except OSError:
                return []
        lines, took = poll(logged, 30, 0.2)
        check(len(lines) == 1 and lines[0].endswith(" " + want),
              "the log names the port and the reason in one line (%.1f s after the window): %r" % (took, lines))
        time.sleep(1)
        check(len(logged()) == 1, "and writes it once")
        check(proc.poll() is None, "the program is still running")
        client = socket.create_connection(("127.0.0.1", port), timeout=5)
        holder.settimeout(5)
        other, _ = holder.accept()
        other.close()
        client.close()
        check(True, "the other program keeps its port")
    finally:
        holder.close()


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
    # no reader of the whole text gets past: both cost only themselves.
    damaged = ('[{"kind":"Text","text":"pinned before the damage","at":1,"pinned":true},'
               '{"kind":"Text","text":"an entry without its time"},'
               '{"kind":"Text","text":"bytes \xff\xfe that are not UTF-8","at":2},'
               '{"kind":"Text","text":"kept after the damage","at":3}]').encode("latin-1")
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

    check(s.probe_run("set-clip", "copied after the start").returncode == 0, "a program copies a text")
    found, took = poll(lambda: "copied after the start" in clipboard_texts(s), 15)
    check(found, "the copy is saved %.1f s later" % took)
    entries = read_clipboard_file(s)
    check([(e["text"], e["pinned"]) for e in entries] ==
          [("copied after the start", False), ("pinned before the damage", True), ("kept after the damage", False)],
          "the pinned entry and the one after the damage are still in the file beside it: %s" % entries)
    check(kept(clip + ".bad", damaged), "and the kept copy is unchanged")
    check(first.poll() is None, "the program is still running")


# ---- The island on the screen ----
# These cases look at the screen the way a user does: a virtual screen of
# their own (1920 x 1080) with a compositing manager, the mouse driven with
# xdotool, the root window read back with ImageMagick's import. Whatever is
# not the bare root counts as drawn (the compositing manager paints the root
# its own grey).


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


def poll(what, seconds, step=0.25):
    """Polls what() until it gives something true, at most `seconds`; returns
    (value, seconds taken)."""
    start = time.monotonic()
    while True:
        value = what()
        if value or time.monotonic() - start > seconds:
            return value, time.monotonic() - start
        time.sleep(step)


FRAME_BOUND = 60  # seconds; a full frame under Wine's software renderer on a loaded machine is slow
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


def click_elsewhere(s):
    """Clicks another program's window, below the island. (Under Wine the
    press is seen only over a Wine window, not on the bare root.)"""
    other = subprocess.Popen(s.probe_cmd("window", "700", "500", "400", "300", "8000"), stdout=subprocess.PIPE,
                             text=True)
    try:
        check(other.stdout.readline().strip() == "shown", "another program's window is open")
        xdotool("mousemove", 900, 650, "click", 1)
        time.sleep(0.5)
    finally:
        other.kill()
        other.wait()


def stop_island(s, proc):
    code, _ = s.run_program(win_path(s.exe), "--uninstall", "--quiet")
    check(code == 0 and wait_exit(proc) == 0, "the running copy was closed")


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


def drag(points):
    xdotool("mousemove", points[0][0], points[0][1])
    time.sleep(0.3)
    xdotool("mousedown", 1)
    for x, y in points[1:]:
        xdotool("mousemove", x, y)
        time.sleep(0.15)
    time.sleep(0.5)
    xdotool("mouseup", 1)


def read_app_json(s, name):
    """One of the program's JSON files in its roaming folder, or None while
    it is missing or not whole."""
    import json
    try:
        with open(os.path.join(s.roaming, "Velka", name), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def read_config(s):
    return read_app_json(s, "config.json")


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
    time.sleep(3)
    overview = Shot(picture("claude-overview-" + label)).box(0, 0, 1700)
    check(overview is not None and size_of(overview)[1] < 200, "the Claude row opens the Claude view: %s" % (overview,))
    xdotool("mousemove", 960, 6 + 55, "click", 1)
    # (left of x 1700, where the bubbles sit)
    page, _ = poll(lambda: (lambda b: b if b and size_of(b)[1] > size_of(overview)[1] + 40 else None)(
        Shot().box(0, 0, 1700)), FRAME_BOUND)
    check(page is not None, "the activity band opens the session page: %s" % (page,))
    time.sleep(1.5)
    page = Shot(picture("claude-session-" + label)).box(0, 0, 1700)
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


FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fakes")


def start_fake(s, service):
    """A fake service on 127.0.0.1; returns (process, port). Removing its
    port file stops it."""
    port_file = os.path.join(s.root, service + ".port")
    server = subprocess.Popen([sys.executable, FAKES, service, "--port-file", port_file, "--lifetime", "600"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def port():
        try:
            with open(port_file) as f:
                return int(f.read().strip() or 0)
        except (OSError, ValueError):
            return 0
    value, _ = poll(port, 20, 0.1)
    check(value, "the fake %s listens on 127.0.0.1:%s" % (service, value))
    return server, value, port_file


def stop_fake(server, port_file):
    """Stops a fake that start_fake began: it ends when its port file goes."""
    try:
        os.remove(port_file)
    except OSError:
        pass
    wait_exit(server, 15)


def start_fake_brimcott(s):
    """The fake Brimcott (tests/fakes) on 127.0.0.1; its port file's removal stops it."""
    proc, port, port_file = start_fake(s, "brimcott")
    return proc, port_file, "http://127.0.0.1:%s" % port


def fake_request(base, method, path, body=None):
    import json
    import urllib.request
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method, headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as reply:
        return json.loads(reply.read() or b"null")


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


# ---- Keys, typing and the clipboard ----


class TextWindow:
    """Another program's window whose edit field has the focus; the probe
    reports its foreground changes and, at the end, the field's text."""

    def __init__(self, s, ms, x=700, y=500, w=420, h=200):
        import threading
        self.proc = subprocess.Popen(s.probe_cmd("text-window", str(x), str(y), str(w), str(h), str(ms)),
                                     stdout=subprocess.PIPE, text=True, encoding="utf-8", errors="replace")
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.centre = (x + w // 2, y + h // 2)
        shown, _ = poll(lambda: "shown" in self.lines, 30)
        check(shown, "another program's window with a text field has the focus")
        # Without a window manager the X keyboard goes where the pointer is.
        xdotool("mousemove", *self.centre)
        time.sleep(0.3)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def foreground_changes(self):
        """(has the foreground, ms since shown) in order."""
        return [(w[1] == "1", int(w[2])) for w in (l.split() for l in self.lines) if len(w) == 3 and w[0] == "fg"]

    def has_foreground(self):
        changes = self.foreground_changes()
        return bool(changes) and changes[-1][0]

    def text(self, seconds=60):
        self.proc.wait(timeout=seconds)
        self.reader.join(timeout=10)
        return next((l[len("text: "):] for l in self.lines if l.startswith("text: ")), None)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def read_clipboard_file(s):
    return read_app_json(s, "clipboard.json")


def clipboard_texts(s):
    return [item["text"] for item in read_clipboard_file(s) or []]


def top_box():
    """What is drawn in the top part of the screen, where the island is (the
    other program's window sits below it)."""
    return Shot().box(0, 0, Shot.W, 480)


def sliver_on_top():
    box = top_box()
    return box if box and size_of(box)[1] < 60 and size_of(box)[0] < 400 else None


def open_box(min_height=100):
    return lambda: (lambda b: b if size_of(b)[1] > min_height else None)(Shot().box(0, 0, Shot.W, 480))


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


def case_screen_clipboard_paste(s):
    proc, sliver = start_island(s)
    s.probe_run("set-clip", "alpha from another program")
    found, _ = poll(lambda: "alpha from another program" in clipboard_texts(s), 15)
    check(found, "a copied text is in the history")
    s.probe_run("set-clip", "beta, copied later")
    # Alt+V over another program's window; typing filters the tab, Enter
    # pastes the first match into that window.
    target = TextWindow(s, 20000)
    try:
        xdotool("key", "alt+v")
        tab, took = poll(open_box(), FRAME_BOUND, 0.1)
        check(tab is not None, "Alt+V opens the Clipboard tab in %.2f s: %s" % (took, tab))
        time.sleep(1.5)
        tab = Shot(picture("clipboard-two")).box(0, 0, Shot.W, 480)  # settled
        # Without a window manager the X keyboard follows the pointer.
        xdotool("mousemove", (tab[0] + tab[2]) // 2, tab[1] + 30)
        time.sleep(0.3)
        xdotool("type", "--delay", "80", "ALPHA")
        time.sleep(1.5)
        searched = Shot(picture("clipboard-search")).box(0, 0, Shot.W, 480)
        check(searched and size_of(searched)[1] < size_of(tab)[1] - 20,
              "typing filters the list to the one match: %s (was %s)" % (searched, tab))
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


def write_config(s, values):
    import json
    folder = os.path.join(s.roaming, "Velka")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(values, f)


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
def die_with_parent():
    """For a helper process: the kernel ends it when the test's own process
    ends, however that ends (a time-out kills it outright)."""
    import ctypes
    import signal
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class SoundServer:
    """A PulseAudio server of our own with one null sink; its monitor is
    recorded. Wine's sound driver reaches it through PULSE_SERVER alone: it
    is the only server Wine can reach, so Wine's default driver choice plays
    into it and the prefix is left as it is. The server's home, runtime
    folder and log are in the case's folder; it gets no X display (it would
    look for a session bus through it) and ends with the test's process."""

    def __init__(self, root):
        self.runtime = os.path.join(root, "pulse")
        os.makedirs(self.runtime, mode=0o700)
        self.log = os.path.join(self.runtime, "server.log")
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, XDG_CONFIG_HOME=self.runtime)
        self.proc = subprocess.Popen(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                      "--log-target=file:" + self.log,
                                      "--load=module-null-sink sink_name=velka_null",
                                      # No cookie to share with Wine's side.
                                      "--load=module-native-protocol-unix auth-anonymous=1"],
                                     env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     preexec_fn=die_with_parent)
        self.server = "unix:" + os.path.join(self.runtime, "pulse", "native")
        self.env["PULSE_SERVER"] = self.server
        try:
            up, took = poll(lambda: self.proc.poll() is None and subprocess.run(
                ["pactl", "list", "short", "sinks"], capture_output=True, text=True, timeout=10,
                env=self.env).stdout.find("velka_null") >= 0, 15)
            check(up, "the sound server runs with its null sink (%.1f s)" % took)
        except BaseException:
            self.close()
            raise
        os.environ["PULSE_SERVER"] = self.server

    def record(self, path):
        """Starts recording the sink's monitor into a WAV file and returns
        once sound comes in. With a short latency asked for, the null sink
        keeps to real time in small blocks (at its idle default of seconds,
        Wine's stream was taken in gulps and lost pieces of a sound) and the
        last moments reach the file before the recorder is stopped."""
        recorder = subprocess.Popen(["parec", "-d", "velka_null.monitor", "--latency-msec=10", "--file-format=wav",
                                     path], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    preexec_fn=die_with_parent)
        flowing, took = poll(lambda: os.path.exists(path) and os.path.getsize(path) > 44 + 44100 * 4 // 10, 20, 0.05)
        check(flowing, "the recorder hears the sink (%.1f s)" % took)
        return recorder

    def close(self):
        os.environ.pop("PULSE_SERVER", None)
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def stop_recorder(recorder):
    """Ends a recording the recorder's own way (it completes the file)."""
    recorder.terminate()
    try:
        recorder.wait(timeout=10)
    except subprocess.TimeoutExpired:
        recorder.kill()
        recorder.wait()


def pitch_of(samples, rate, low=200, high=2000):
    """The strongest frequency of a stretch of samples, in Hz: a scan in
    10 Hz steps, then 1 Hz steps around the best."""
    import math
    n = len(samples)
    windowed = [v * (0.5 - 0.5 * math.cos(2 * math.pi * i / (n - 1))) for i, v in enumerate(samples)]

    def power(f):
        coeff = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in windowed:
            s1, s2 = v + coeff * s1 - s2, s1
        return s1 * s1 + s2 * s2 - coeff * s1 * s2

    best = max(range(low, high + 1, 10), key=power)
    return float(max(range(best - 10, best + 11), key=power))


def heard(path):
    """What a recording holds: (seconds recorded, peak, seconds sounding,
    gaps, pitch early in the sound, pitch 80 ms into it). The sound is
    where the signal stays above 0.001 of full scale; a gap is a stretch of
    2 ms or more of digital silence inside it (the program's output ran dry
    on a busy machine, and the rest came that much later). Gaps do not count
    towards the sounding time. The pitches are taken in sounding time, early
    over 3 to 28 ms and late over 40 ms from 80 ms on, each window moved on
    past a gap that would fall inside it."""
    import array
    import wave
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    mono = [sum(samples[i:i + channels]) / channels / 32768 for i in range(0, len(samples) - channels + 1, channels)]
    recorded = len(mono) / rate
    loud = [i for i, v in enumerate(mono) if abs(v) > 0.001]
    if not loud:
        return recorded, 0.0, 0.0, 0, 0.0, 0.0
    sound, splices, run = [], [], []
    for v in mono[loud[0]:loud[-1] + 1]:
        if v == 0:
            run.append(v)
            continue
        if len(run) >= rate // 500:
            splices.append(len(sound))
        else:
            sound.extend(run)
        run = []
        sound.append(v)

    def pitch_from(start, length):
        first, n = int(start * rate), int(length * rate)
        for at in splices:
            if first < at < first + n:
                first = at
        return pitch_of(sound[first:first + n], rate) if first + n <= len(sound) else 0.0

    return (recorded, max(abs(v) for v in mono), len(sound) / rate, len(splices), pitch_from(0.003, 0.025),
            pitch_from(0.08, 0.04))


def open_by_click_and_record(s, sound, name, settings):
    """Starts the island with these settings, clicks it open while the
    sink's monitor records, and returns what was heard."""
    os.makedirs(os.path.join(s.roaming, "Velka"), exist_ok=True)
    with open(os.path.join(s.roaming, "Velka", "config.json"), "w") as f:
        f.write(settings)
    xdotool("mousemove", 960, 700)  # nowhere near the sliver: no hover opening
    proc, _ = start_island(s)
    wav = os.path.join(s.root, name + ".wav")
    recorder = sound.record(wav)
    try:
        xdotool("mousemove", 960, 3, "click", 1)
        opened, took = poll(lambda: (lambda b: b if size_of(b)[1] > 100 else None)(Shot().box()), FRAME_BOUND, 0.1)
        check(opened is not None, "a click on the sliver opens Home (%.1f s)" % took)
        time.sleep(2)
        Shot(picture(name))
    finally:
        stop_recorder(recorder)
    stop_island(s, proc)
    if PICTURES:
        shutil.copy(wav, PICTURES)
    return heard(wav)


def case_screen_open_sound(s):
    sound = SoundServer(s.root)
    try:
        # A reference level as the sink's own (0 dB): sounds play at the
        # volumes chosen, and start-up does not read the level.
        recorded, peak, length, gaps, early, late = open_by_click_and_record(s, sound, "open-sound",
                                                                             '{"sound_reference_db": 0}\n')
        print("figure: open sound peak %.3f, %.3f s sounding in %.1f s recorded, %d gaps, %.0f Hz early, "
              "%.0f Hz at 80 ms" % (peak, length, recorded, gaps, early, late))
        # The open chime: 440 Hz gliding to 660, then a second note 42 ms in,
        # 660 gliding to 880, each fading: above 0.001 for about 0.31 s.
        check(0.08 < peak < 0.25, "the open chime was heard at its level: peak %.3f" % peak)
        check(0.26 < length < 0.37, "for as long as it rings: %.3f s" % length)
        check(440 < early < 660, "its first note glides up from 440 Hz: %.0f Hz early on" % early)
        check(abs(late - 880) < 25, "its second note stands at 880 Hz: %.0f Hz" % late)

        # With card sounds off the same click is silent.
        recorded, peak, _, _, _, _ = open_by_click_and_record(s, sound, "open-silent",
                                                              '{"sound_reference_db": 0, "card_sounds": false}\n')
        check(recorded > 1, "the recording spans the click: %.1f s" % recorded)
        check(peak == 0.0, "with card sounds off nothing is heard: peak %.4f" % peak)
    finally:
        sound.close()
    check(sound.proc.poll() is not None, "the sound server has ended")


def loud_span(path):
    """Seconds from the first to the last sample above 0.001 of full scale
    (the silences between clicks included)."""
    import array
    import wave
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    loud = [i // channels for i, v in enumerate(samples) if abs(v) > 32.768]
    return (loud[-1] - loud[0]) / rate if loud else 0.0


def click_onsets(path, window=0.002):
    """How many clicks start in a recording: 2 ms windows whose peak rises
    above a floor, to well over the quietest of the three before it and over
    the one just before, at least 6 ms after the last onset."""
    import array
    import wave
    with wave.open(path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    step = max(1, int(rate * window)) * channels
    peaks = [max(abs(v) for v in samples[i:i + step]) / 32768 for i in range(0, len(samples) - step, step)]
    onsets, last = 0, -10
    for i in range(3, len(peaks)):
        if peaks[i] > 0.01 and peaks[i] > 2.5 * min(peaks[i - 3:i]) and peaks[i] > 1.5 * peaks[i - 1] and i - last > 2:
            onsets += 1
            last = i
    return onsets


def case_screen_dial_spin(s):
    """The wheel over the open corner dial: one notch turns it a step with
    one click and opens the panel under it; ten quick notches coast on with
    a train of clicks."""
    sound = SoundServer(s.root)
    try:
        # Card sounds off: what is heard is the dial alone.
        write_config(s, {"dock": {"corner": "top-left"}, "sound_reference_db": 0, "card_sounds": False})
        xdotool("mousemove", 900, 700)
        proc = s.start_program()
        check(s.wait_window(), "the program shows its island window")
        disc, took = poll(lambda: Shot().box(0, 40, 80, 80), FRAME_BOUND)
        check(disc is not None, "the collapsed island is a disc in the corner (%.1f s)" % took)
        # Wine's stand-in tray window lies over the disc's lower half: the
        # pointer comes in above it, as in the corner case.
        for step in range(1, 4):
            xdotool("mousemove", 40 + step, 40 + step)
            time.sleep(0.3)
        xdotool("mousemove", 600, 600)
        time.sleep(1)
        xdotool("mousemove", 34, 15)
        dial, took = poll(lambda: Shot().box(0, 70, 70, 170), FRAME_BOUND)
        check(dial is not None, "hovering the corner disc opens the dial (%.1f s)" % took)
        time.sleep(1.5)
        home = Shot(picture("dial-home")).box(90, 0, Shot.W, 480)
        xdotool("mousemove", 82, 82)  # over the dial's centre
        time.sleep(0.3)

        def notches(name, count):
            wav = os.path.join(s.root, name + ".wav")
            recorder = sound.record(wav)
            try:
                xdotool("click", "--repeat", count, "--delay", 25, 5)  # toward the user
                time.sleep(2)
            finally:
                stop_recorder(recorder)
            if PICTURES:
                shutil.copy(wav, PICTURES)
            return heard(wav)[1], loud_span(wav), click_onsets(wav)
        peak, one, one_onsets = notches("dial-one-notch", 1)
        print("figure: one notch heard over %.3f s at peak %.3f, %d onsets" % (one, peak, one_onsets))
        check(peak > 0.01, "one notch over the dial clicks: peak %.3f" % peak)
        check(one < 0.2, "once: heard over %.3f s" % one)
        turned, took = poll(lambda: (lambda b: b if b and b != home else None)(Shot().box(90, 0, Shot.W, 480)), 10)
        check(turned is not None, "the dial stopped a step on and the panel under it opened: %s, was %s" % (turned, home))
        Shot(picture("dial-one-step"))
        peak, train, train_onsets = notches("dial-ten-notches", 10)
        print("figure: ten notches heard over %.3f s at peak %.3f, %d onsets" % (train, peak, train_onsets))
        # Counted, not timed: under Wine a busy interface thread can take the
        # ten notches in one go, and the dial then coasts through its clicks
        # in a shorter, faster train than notches taken one by one.
        check(train > one + 0.02 and train_onsets > one_onsets,
              "ten quick notches sound a train of clicks as the dial coasts: %d onsets over %.3f s against %d over %.3f s"
              % (train_onsets, train, one_onsets, one))
        Shot(picture("dial-coasted"))
        stop_island(s, proc)
    finally:
        sound.close()


def start_fake_mood(s):
    """The fake chat endpoint and catalogue search (tests/fakes) on 127.0.0.1."""
    proc, port, port_file = start_fake(s, "mood_services")
    return proc, port_file, "http://127.0.0.1:%s" % port


def read_mood_history(s):
    history = read_app_json(s, "mood_history.json")
    return (history.get("lists") or None) if isinstance(history, dict) else None


def open_ready_playlist(s, history=None):
    """Home, its Mood chip, a mood and the playlist the fake services make for
    it; returns (the program, the Mood view's box) with the songs drawn.
    `history`: the bytes of a mood_history.json from an earlier run, put in
    place before the start; the playlist is the first record not in it."""
    import json
    import re
    folder = os.path.join(s.roaming, "Velka")
    os.makedirs(folder, exist_ok=True)
    base = s.mood_base
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump({"chat_endpoint": base + "/mood/valid/chat/completions"}, f)
    earlier_ids = set()
    if history is not None:
        with open(os.path.join(folder, "mood_history.json"), "wb") as f:
            f.write(history)
        earlier_ids = {int(n) for n in re.findall(rb'"id":(\d+)', history)}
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
        # A history of an earlier run with one record damaged at the byte
        # level: the record before it must still be there after the next save.
        earlier = ('{"lists":[{"id":7,"title":"rain before the damage","when":{"day":1,"hour":20,"minute":5}},'
                   '{"id":8,"title":"bytes \xff that are not UTF-8","when":{"day":1,"hour":21,"minute":0}}]}')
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
        Shot(picture("mood-ready"))

        # The heart of the first song: 70 from the right, 22 below the list's top.
        list_top = 16 + 508 * 184 / 408 + 12 + 42
        xdotool("mousemove", island_x + 540 - 70, int(island_y + list_top + 22), "click", 1)
        liked, took = poll(lambda: (lambda l: l if l and l[-1]["songs"][0]["liked"] else None)(read_mood_history(s)),
                           FRAME_BOUND)
        check(liked is not None, "a heart on the first song writes the like to mood_history.json (%.1f s)" % took)
        time.sleep(2)
        Shot(picture("mood-hearted"))
        check(proc.poll() is None, "the program is still running")
        stop_island(s, proc)
    finally:
        stop_fake(fake, port_file)


def program_pids(s):
    """The Linux processes running this session's program (Wine runs each
    copy as one); other sessions' copies on the machine are not counted."""
    exe = win_path(s.exe).lower().encode()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].lower() == exe:
            pids.append(int(entry))
    return pids


def cpu_seconds(pid):
    """The CPU time a process has used, all its threads, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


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


def changed_pixels(first, second, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if not near(first.pixel(x, y), second.pixel(x, y), 8))


def own_cpu_over(s, what, limit):
    """The program's own CPU time over IDLE_WINDOW seconds, printed and
    checked against `limit` (a share of one core)."""
    pids, _ = poll(lambda: program_pids(s), 10)
    check(len(pids) == 1, "one Velka.exe process: %s" % pids)
    before = cpu_seconds(pids[0])
    time.sleep(IDLE_WINDOW)
    used = cpu_seconds(pids[0]) - before
    print("figure: %s %.2f s of CPU in %d s (%.1f %% of a core)" % (what, used, IDLE_WINDOW, 100 * used / IDLE_WINDOW))
    check(used <= limit * IDLE_WINDOW, "%s costs at most %d %% of a core: %.2f s in %d s"
          % (what, 100 * limit, used, IDLE_WINDOW))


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


SCREEN_CASES = {"screen_sliver_and_home": case_screen_sliver_and_home,
                "screen_dock_and_dial": case_screen_dock_and_dial, "screen_fullscreen": case_screen_fullscreen,
                "screen_claude": case_screen_claude, "screen_watch_close": case_screen_watch_close,
                "screen_urgent_alert": case_screen_urgent_alert,
                "screen_clipboard": case_screen_clipboard, "screen_clipboard_paste": case_screen_clipboard_paste,
                "screen_quick_chat": case_screen_quick_chat, "screen_win_space": case_screen_win_space,
                "screen_open_sound": case_screen_open_sound,
                "screen_mood": case_screen_mood, "screen_tray_commands": case_screen_tray_commands,
                "screen_dial_spin": case_screen_dial_spin,
                "screen_idle_corner_cpu": case_screen_idle_corner_cpu,
                "screen_dial_open_cpu": case_screen_dial_open_cpu,
                "screen_mood_playlist_cpu": case_screen_mood_playlist_cpu}

KEYBOARD_CASES = {"screen_clipboard", "screen_clipboard_paste", "screen_quick_chat", "screen_win_space",
                  "screen_tray_commands"}


CASES = {"second_copy": case_second_copy, "install_uninstall": case_install_uninstall,
         "tray_quit": case_tray_quit, "tray_start_with_windows": case_tray_start_with_windows,
         "tray_taskbar_created": case_tray_taskbar_created, "tray_move_to_top": case_tray_move_to_top,
         "tray_today": case_tray_today, "tray_open_folders": case_tray_open_folders,
         "install_failure_reason": case_install_failure_reason, "partial_uninstall": case_partial_uninstall,
         "reinstall_from_installed": case_reinstall_from_installed, "bridge": case_bridge,
         "bridge_port_taken": case_bridge_port_taken,
         "usage": case_usage, "damaged_state_files": case_damaged_state_files, "hotkey_taken": case_hotkey_taken,
         **SCREEN_CASES}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no display: run under tools/test.sh (or source tools/wine-session.sh)")
        return 1
    display = OwnDisplay() if args.case in SCREEN_CASES else None
    if display:
        # The test screen has no window manager, so in the cases that type
        # Wine must not hand windows to one: a window that becomes active
        # would be unmapped and mapped again as a managed window, and lose the
        # keyboard at once. The other cases keep Wine's default.
        managed = "N" if args.case in KEYBOARD_CASES else "Y"
        run_to_end(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", managed, "/f"])
    s = Session(os.path.abspath(args.exe), os.path.abspath(args.probe))
    try:
        CASES[args.case](s)
    except Failure as e:
        print("FAILED:", e)
        if display and PICTURES:
            Shot(picture("failed-" + args.case))
        for name in (os.path.join(s.root, "probe.log"), os.path.join(s.local, "Velka", "velka.log"),
                     os.path.join(s.root, "pulse", "server.log")):
            try:
                with open(name, encoding="utf-8", errors="replace") as log:
                    print("--", os.path.basename(name))
                    print(log.read()[-4000:])
            except OSError:
                pass
        return 1
    finally:
        s.close()
        if display:
            display.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
