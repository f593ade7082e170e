"""A case's session: the program run under Wine with a profile folder of its
own, the probe (velka_probe.exe) that looks at its windows and tray, and the
small checks every case uses.

Every case runs the program with APPDATA, LOCALAPPDATA and USERPROFILE in a
fresh temporary folder whose name holds characters that a command line could
take for its own ("&", "%", "!", "^"), waits until its island window exists,
acts on it, and ends it only by the program's own ways out: a second copy run
with --install or --uninstall closes the running one, or the tray menu's
"Quit Halvoran". Nothing here kills Wine."""

import os
import shutil
import subprocess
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


def poll(what, seconds, step=0.25):
    """Polls what() until it gives something true, at most `seconds`; returns
    (value, seconds taken)."""
    start = time.monotonic()
    while True:
        value = what()
        if value or time.monotonic() - start > seconds:
            return value, time.monotonic() - start
        time.sleep(step)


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


def read_clipboard_file(s):
    return read_app_json(s, "clipboard.json")


def clipboard_texts(s):
    return [item["text"] for item in read_clipboard_file(s) or []]


def write_config(s, values):
    import json
    folder = os.path.join(s.roaming, "Velka")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(values, f)


def die_with_parent():
    """For a helper process: the kernel ends it when the test's own process
    ends, however that ends (a time-out kills it outright)."""
    import ctypes
    import signal
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def program_pids(s):
    """The Linux processes running this session's program (Wine runs each
    copy as one); other sessions' copies on the machine are not counted,
    nor the same program run in another prefix (the README case's copy runs
    beside the rest)."""
    exe = win_path(s.exe).lower().encode()
    prefix = b"WINEPREFIX=" + os.environ.get("WINEPREFIX", "").encode()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
            if not argv or argv[0].lower() != exe:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if prefix in env:
            pids.append(int(entry))
    return pids


def cpu_seconds(pid):
    """The CPU time a process has used, all its threads, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
