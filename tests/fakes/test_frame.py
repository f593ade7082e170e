"""The frame every fake service relies on: it stops by itself, stays on
loopback, and serves its routes. Run by ctest in the native build."""

import http.client
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PACKAGE = os.path.dirname(os.path.abspath(__file__))


def start(*args):
    tmp = tempfile.TemporaryDirectory(prefix="velka-fake-test-")
    port_file = os.path.join(tmp.name, "port")
    proc = subprocess.Popen([sys.executable, PACKAGE, "http_basics", "--port-file", port_file, *args],
                            stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while not os.path.exists(port_file):
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            raise AssertionError("the fake did not start")
        time.sleep(0.02)
    with open(port_file) as f:
        return proc, int(f.read()), port_file, tmp


class Frame(unittest.TestCase):
    def test_removing_the_port_file_stops_it(self):
        proc, port, port_file, tmp = start("--lifetime", "30")
        with tmp:
            os.remove(port_file)
            self.assertEqual(proc.wait(timeout=3), 0)

    def test_lifetime_stops_it_even_with_a_request_hanging(self):
        proc, port, port_file, tmp = start("--lifetime", "1")
        with tmp:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            conn.request("GET", "/silent?seconds=30")
            began = time.monotonic()
            self.assertEqual(proc.wait(timeout=5), 0)
            self.assertLess(time.monotonic() - began, 4)
            conn.close()

    def test_only_loopback_addresses(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = subprocess.run([sys.executable, PACKAGE, "http_basics", "--host", "0.0.0.0", "--lifetime", "1",
                                "--port-file", os.path.join(tmp, "port")], capture_output=True, timeout=10)
            self.assertNotEqual(r.returncode, 0)
            self.assertFalse(os.path.exists(os.path.join(tmp, "port")))

    def test_a_fixed_port_when_asked(self):
        # One the system just handed out and took back: free, as a user's
        # chosen port would be. The fake takes it twice in a row, the second
        # time right after the first run on it ended.
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        wanted = probe.getsockname()[1]
        probe.close()
        for run in range(2):
            proc, port, port_file, tmp = start("--lifetime", "20", "--port", str(wanted))
            with tmp:
                try:
                    self.assertEqual(port, wanted, "run %d" % run)
                    conn = http.client.HTTPConnection("127.0.0.1", wanted, timeout=5)
                    conn.request("GET", "/not-found")
                    self.assertEqual(conn.getresponse().status, 404)
                    conn.close()
                finally:
                    os.remove(port_file)
                    self.assertEqual(proc.wait(timeout=3), 0)

    def test_a_taken_port_ends_it_with_the_reason(self):
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        taken = holder.getsockname()[1]
        try:
            with tempfile.TemporaryDirectory() as tmp:
                r = subprocess.run([sys.executable, PACKAGE, "http_basics", "--port", str(taken), "--lifetime", "5",
                                    "--port-file", os.path.join(tmp, "port")], capture_output=True, text=True,
                                   timeout=10)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn("couldn't listen on 127.0.0.1:%d" % taken, r.stderr)
                self.assertFalse(os.path.exists(os.path.join(tmp, "port")))
        finally:
            holder.close()

    def test_routes_and_headers(self):
        proc, port, port_file, tmp = start("--lifetime", "20")
        with tmp:
            try:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
                conn.request("GET", "/not-found")
                r = conn.getresponse()
                self.assertEqual((r.status, r.getheader("Server"), r.read()), (404, None, b"  Not   Found \n"))
                conn.request("GET", "/etag", headers={"If-None-Match": '"v1-5e1f"'})
                r = conn.getresponse()
                self.assertEqual((r.status, r.read()), (304, b""))
                conn.request("GET", "/no-such-route")
                r = conn.getresponse()
                self.assertEqual(r.status, 404)
                r.read()
            finally:
                conn.close()
                os.remove(port_file)
                proc.wait(timeout=3)


if __name__ == "__main__":
    unittest.main()
