"""What the top README tells a newcomer to run, run as it stands there."""
import os
import re
import shlex
import signal
import socket
import subprocess
import time

from helpers.fakes import fake_request
from helpers.session import check, poll, wait_exit, win_path, write_config

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
FAKES_SECTION = "## Trying the services with the fakes"
TEN_MINUTES = 600


def readme_fakes_section():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index(FAKES_SECTION)
    end = text.find("\n## ", start + len(FAKES_SECTION))
    return text[start:end if end >= 0 else len(text)]


def readme_fake_commands(section):
    """The fake services' command lines of the section, without their comments."""
    return [line.split("#", 1)[0].strip() for line in section.splitlines()
            if line.startswith("    python3 tests/fakes ")]


def readme_config(section):
    """The first block of `"key": value` lines of the section, as the settings they set."""
    import json
    lines = re.search(r'((?:^    "[a-z_]+": .+\n)+)', section, re.M).group(1)
    return json.loads("{" + lines.strip().rstrip(",") + "}")


def readme_run_environment(section):
    """The VAR=VALUE words before ./tools/run.sh on the section's line that starts it."""
    line = next(l for l in section.splitlines() if l.strip().endswith("./tools/run.sh") and "=" in l)
    return [w for w in shlex.split(line) if re.match(r"^[A-Z_]+=", w)]


def free_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def on_ports(text, ports):
    """The text with each loopback port of the README put on its stand-in."""
    return re.sub(r"127\.0\.0\.1:(\d+)", lambda m: "127.0.0.1:%d" % ports.get(int(m.group(1)), int(m.group(1))), text)


def case_readme_fakes(s):
    """The README's fake services, started by its own command lines, and the
    program with its settings and variables: past ten minutes every fake still
    answers, and the program still reaches them. The README's ports are put
    on free ones (and the program in a prefix and on a screen of its own), so
    that the case runs beside the others: 8765 is the time manager's default,
    which every other copy of the program would otherwise ask."""
    section = readme_fakes_section()
    commands = readme_fake_commands(section)
    check(len(commands) == 4, "the README starts four fakes: %s" % commands)
    readme_ports = [int(re.search(r"--port (\d+)", c).group(1)) for c in commands]
    stand_in = {port: free_port() for port in readme_ports}
    check(re.search(r"`planner_url`\s+already\s+points\s+at\s+8765\s+by\s+default", section) and 8765 in stand_in,
          "the README leaves the time manager at the default 8765")
    fakes = []
    try:
        started = time.monotonic()
        for command in commands:
            words = shlex.split(command)
            at = words.index("--port") + 1
            want = stand_in[int(words[at])]
            words[at] = str(want)
            proc = subprocess.Popen(words, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            fakes.append((words[2], want, proc))
            said = proc.stdout.readline().strip()
            check(said == str(want), "%s listens on the port it was given, %d: %r %s" % (
                words[2], want, said, proc.stderr.read() if proc.poll() is not None else ""))
        ports = {name: port for name, port, _ in fakes}

        config = readme_config(section)
        check(set(config) == {"chat_endpoint", "digest_url"}, "the README sets these keys: %s" % sorted(config))
        config = {k: on_ports(v, stand_in) for k, v in config.items()}
        # The Today note goes to the case's own folder, not the Wine profile's
        # Documents; the bridge to a port no other copy asks for.
        notes = os.path.join(s.root, "notes")
        write_config(s, dict(config, today_dir=win_path(notes), bridge_port=free_port(),
                             planner_url="http://127.0.0.1:%d" % stand_in[8765]))
        s.extra_env = [on_ports(w, stand_in) for w in readme_run_environment(section)]
        check("VELKA_TIME_MANAGER_KEY=test-key" in s.extra_env and
              "VELKA_MOOD_CATALOGUE_URL=http://127.0.0.1:%d" % ports["mood_services"] in s.extra_env,
              "the README's run line carries the keys and the catalogue: %s" % s.extra_env)
        proc = s.start_program()
        check(s.wait_window(), "the program shows its island window")

        while time.monotonic() - started < TEN_MINUTES + 30:
            gone = [name for name, _, p in fakes if p.poll() is not None]
            check(not gone and proc.poll() is None, "%.0f s on, every fake and the program still run: %s"
                  % (time.monotonic() - started, gone or "all"))
            time.sleep(min(60, max(1, TEN_MINUTES + 30 - (time.monotonic() - started))))
        late = started + TEN_MINUTES

        base = {name: "http://127.0.0.1:%d" % port for name, port in ports.items()}
        polled, took = poll(lambda: [e for e in fake_request(base["brimcott"], "GET", "/_log")
                                     if e["t"] > late and e["authorized"]], 60, 1)
        check(polled, "the program's digest polls reach the Brimcott fake with the token past ten minutes: %d" %
              len(polled or []))
        # "Today" in the tray opens today's note and reads the plan again.
        check(s.probe_run("tray-choose", "12").returncode == 0, "the tray menu opened")
        read, took = poll(lambda: [e for e in fake_request(base["tesselwick"], "GET", "/_log")
                                   if e["endpoint"] == "plan" and e["t"] > late], 30, 0.5)
        check(read, "\"Today\" reads the plan from the time manager past ten minutes (%.1f s)" % took)
        # And each answers a request of its own there.
        check(fake_request(base["tesselwick"], "GET", "/api/plan").get("plan"), "the time manager answers")
        check(fake_request(base["mood_services"], "GET", "/seen") is not None, "the mood fake answers")
        import urllib.request
        asked = urllib.request.Request(base["chat_completions"] + "/v1/models",
                                       headers={"Authorization": "Bearer test-key"})
        with urllib.request.urlopen(asked, timeout=10) as reply:
            check(reply.status == 200, "the chat fake answers")
        check(s.probe_run("tray-choose", "1").returncode == 0, "the tray menu opened")
        check(wait_exit(proc) == 0, "\"Quit Halvoran\" ended the program with exit code 0")
    finally:
        for _, _, p in fakes:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for name, _, p in fakes:
            if wait_exit(p, 10) is None:
                p.kill()
                p.wait()
