"""The fake services of tests/fakes, run on 127.0.0.1 for a case."""

import os
import subprocess
import sys

from helpers.session import check, poll, wait_exit


FAKES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fakes")


def start_fake(s, service):
    """A fake service on 127.0.0.1; returns (process, port). Removing its
    port file stops it."""
    port_file = os.path.join(s.root, service + ".port")
    # The lifetime only ends a fake whose case died without stopping it: it
    # outlasts the longest a case may run (CMakeLists.txt), as a case on a
    # loaded machine can run for most of that and must not lose its fake.
    server = subprocess.Popen([sys.executable, FAKES, service, "--port-file", port_file, "--lifetime", "1500"],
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


def start_fake_mood(s):
    """The fake chat endpoint and catalogue search (tests/fakes) on 127.0.0.1."""
    proc, port, port_file = start_fake(s, "mood_services")
    return proc, port_file, "http://127.0.0.1:%s" % port
