"""Starting a fake service from Python tests."""

import contextlib
import os
import subprocess
import sys
import tempfile
import time

PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


@contextlib.contextmanager
def running(service, lifetime=60.0, host="127.0.0.1", options=None, timeout=10.0):
    """Yields the port of a running SERVICE; stops it on leaving."""
    with tempfile.TemporaryDirectory(prefix="velka-fake-") as tmp:
        port_file = os.path.join(tmp, "port")
        cmd = [sys.executable, PACKAGE_DIR, service, "--host", host, "--port-file", port_file,
               "--lifetime", str(lifetime)]
        for key, value in (options or {}).items():
            cmd += ["--set", "%s=%s" % (key, value)]
        proc = subprocess.Popen(cmd)
        try:
            deadline = time.monotonic() + timeout
            while not os.path.exists(port_file):
                if proc.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("fake %s did not start" % service)
                time.sleep(0.05)
            with open(port_file) as f:
                yield int(f.read())
        finally:
            with contextlib.suppress(FileNotFoundError):
                os.remove(port_file)
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
