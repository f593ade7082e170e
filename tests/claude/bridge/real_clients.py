#!/usr/bin/env python3
"""Drives the bridge listener, running under Wine in bridge_harness.exe, with
real clients from Linux: curl, http.client and raw sockets. Loopback only;
every wait is bounded, and the harness is stopped on every path.

usage: real_clients.py requests|replay|load|idle|stall|flood_SHAPE HARNESS_EXE
  SHAPE: stall, drip, body or resetN (N connections reset a second)
"""
import http.client
import json
import os
import queue
import select
import selectors
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"


def response(status, body):
    return (f"HTTP/1.1 {status}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n{body}").encode()


OK = response("200 OK", "{}")
HEALTH = response("200 OK", '{"app":"velka"}')
BAD = response("400 Bad Request", "{}")
FORBIDDEN = response("403 Forbidden", "{}")
NOT_FOUND = response("404 Not Found", "{}")


class Harness:
    def __init__(self, exe, limits_path=None):
        args = ["wine", exe]
        if limits_path:
            args.append("Z:" + limits_path.replace("/", "\\"))
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        self.events = []
        self.notices = []
        threading.Thread(target=self._read, daemon=True).start()
        line = self._next(60)
        if not line.startswith("port "):
            raise RuntimeError(f"harness did not start: {line!r}")
        self.port = int(line.split()[1])

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if line.startswith("event "):
                self.events.append(line.split(" ", 2)[1:])
            elif line.startswith("notice "):
                self.notices.append(line)
            else:
                self.lines.put(line)
        self.lines.put(None)

    def _next(self, timeout):
        line = self.lines.get(timeout=timeout)
        if line is None:
            raise RuntimeError("harness ended")
        return line

    def wait_events(self, count, timeout=20):
        deadline = time.monotonic() + timeout
        while len(self.events) < count and time.monotonic() < deadline:
            time.sleep(0.02)
        return len(self.events)

    def state(self):
        self.proc.stdin.write(b"state\n")
        self.proc.stdin.flush()
        text = self._next(20)
        if self._next(20) != "end":
            raise RuntimeError("state dump not ended")
        return json.loads(text)

    def mem(self):
        """(working set bytes, private bytes, threads) of the harness."""
        self.proc.stdin.write(b"mem\n")
        self.proc.stdin.flush()
        line = self._next(20)
        if not line.startswith("mem "):
            raise RuntimeError(f"unexpected {line!r}")
        return tuple(int(x) for x in line.split()[1:])

    def close(self):
        try:
            self.proc.stdin.write(b"quit\n")
            self.proc.stdin.flush()
            self.proc.wait(10)
        except Exception:
            pass
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)


def raw_exchange(port, pieces, timeout=12.0):
    """Sends the pieces (bytes, or (bytes, delay) pairs) and reads until the
    server closes. Returns (answer bytes, seconds until closed). A reset or a
    refused send counts as a close."""
    start = time.monotonic()
    s = socket.create_connection((HOST, port), timeout=timeout)
    got = b""
    try:
        for piece in pieces:
            data, delay = piece if isinstance(piece, tuple) else (piece, 0)
            if delay:
                time.sleep(delay)
            s.sendall(data)
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            got += chunk
    except (ConnectionResetError, BrokenPipeError):
        pass
    finally:
        s.close()
    return got, time.monotonic() - start


def curl(args, data=None):
    out = subprocess.run(["curl", "-s", "-i", "--max-time", "15"] + args, input=data,
                         capture_output=True, timeout=20)
    return out.stdout


failures = []


def check(name, cond, detail=""):
    status = "ok  " if cond else "FAIL"
    print(f"{status} {name}" + (f": {detail}" if detail and not cond else ""), flush=True)
    if not cond:
        failures.append(name)


def tool_event(session):
    return json.dumps({"type": "tool", "session_id": session, "tool": "Read"}).encode()


def post(port, body, headers="Content-Type: application/json\r\n", path="/v1/event", host=None):
    host = host or f"127.0.0.1:{port}"
    return (f"POST {path} HTTP/1.1\r\nHost: {host}\r\n{headers}Content-Length: {len(body)}\r\n\r\n").encode() + body


def get(path, host):
    head = f"GET {path} HTTP/1.1\r\n"
    if host is not None:
        head += f"Host: {host}\r\n"
    return (head + "\r\n").encode()


def suite_requests(h):
    p = h.port
    me = f"127.0.0.1:{p}"
    posted = set()

    def padded(session, total):
        base = {"type": "tool", "session_id": session, "tool": "Read", "pad": ""}
        base["pad"] = "x" * (total - len(json.dumps(base, separators=(",", ":"))))
        body = json.dumps(base, separators=(",", ":")).encode()
        assert len(body) == total
        return body

    def head_of(total):
        start = f"GET /v1/health HTTP/1.1\r\nHost: {me}\r\nX-Pad: ".encode()
        return start + b"a" * (total - len(start) - 4) + b"\r\n\r\n"

    rows = [
        ("health", get("/v1/health", me), HEALTH, None),
        ("health via localhost", get("/v1/health", f"localhost:{p}"), HEALTH, None),
        ("host without port", get("/v1/health", "127.0.0.1"), FORBIDDEN, None),
        ("host in capitals", get("/v1/health", f"LOCALHOST:{p}"), FORBIDDEN, None),
        ("other port", get("/v1/health", f"127.0.0.1:{p + 1}"), FORBIDDEN, None),
        ("no host", get("/v1/health", None), FORBIDDEN, None),
        ("empty origin", f"GET /v1/health HTTP/1.1\r\nHost: {me}\r\nOrigin:\r\n\r\n".encode(), FORBIDDEN, None),
        ("origin on an event", post(p, tool_event("r-origin"), "Content-Type: application/json\r\nOrigin: http://x\r\n"),
         FORBIDDEN, None),
        ("event", post(p, tool_event("r-event")), OK, "r-event"),
        ("content type with parameters", post(p, tool_event("r-param"), "Content-Type: application/json; charset=utf-8\r\n"),
         OK, "r-param"),
        ("content type in capitals", post(p, tool_event("r-caps"), "Content-Type: Application/JSON\r\n"), FORBIDDEN, None),
        ("no content type", post(p, tool_event("r-none"), ""), FORBIDDEN, None),
        ("wrong content type", post(p, tool_event("r-text"), "Content-Type: text/plain\r\n"), FORBIDDEN, None),
        ("post to health", post(p, tool_event("r-ph"), path="/v1/health"), NOT_FOUND, None),
        ("get of event", get("/v1/event", me), NOT_FOUND, None),
        ("health with a query", get("/v1/health?x=1", me), NOT_FOUND, None),
        ("other method", f"DELETE /v1/event HTTP/1.1\r\nHost: {me}\r\n\r\n".encode(), FORBIDDEN, None),
        ("lower-case method", get("/v1/health", me).replace(b"GET", b"get", 1), FORBIDDEN, None),
        ("unknown event", post(p, b'{"type":"nope","session_id":"r-nope"}'), BAD, None),
        ("trailing data", post(p, tool_event("r-trail") + b" x"), BAD, None),
        ("trailing white space", post(p, tool_event("r-ws") + b" \r\n\t"), OK, "r-ws"),
        ("no content length",
         f"POST /v1/event HTTP/1.1\r\nHost: {me}\r\nContent-Type: application/json\r\n\r\n".encode(), BAD, None),
        ("bytes beyond the body", post(p, tool_event("r-beyond")) + b"GARBAGE", OK, "r-beyond"),
        ("body of 262,144 bytes", post(p, padded("r-big", 262144)), OK, "r-big"),
        ("body of 262,145 bytes", post(p, padded("r-over", 262145)), b"", None),
        ("head over 16,384 bytes", f"GET /v1/health HTTP/1.1\r\nHost: {me}\r\nX: ".encode() + b"a" * 17000, b"", None),
        ("head of 16,384 bytes", head_of(16384), HEALTH, None),
        ("head of 16,385 bytes", head_of(16385), b"", None),
        ("head of 20,480 bytes", head_of(20480), b"", None),
    ]
    for name, request, want, session in rows:
        got, _ = raw_exchange(p, [request])
        check(f"raw: {name}", got == want, f"got {got[:120]!r}")
        if session and got == want:
            posted.add(session)

    # A complete head that does not parse is not waited on.
    for name, head in [("no path", f"GET\r\nHost: {me}\r\n\r\n".encode()),
                       ("not UTF-8", f"GET /v1/health HTTP/1.1\r\nHost: {me}\r\nX: ".encode() + b"\xff\r\n\r\n")]:
        got, secs = raw_exchange(p, [head])
        check(f"head with {name} closed at once without answer", got == b"" and secs < 1.5,
              f"{got[:40]!r} after {secs:.1f} s")

    # Slow clients, side by side: silence, one byte and then silence, a
    # request sent whole 3 s after connecting, and a trickle under the
    # per-read limit.
    results = {}

    def silent():
        results["silent"] = raw_exchange(p, [])

    def late():
        results["late"] = raw_exchange(p, [(get("/v1/health", me), 3.0)])

    def one_byte():
        results["one byte"] = raw_exchange(p, [b"G"])

    def trickle():
        req = get("/v1/health", me)
        results["trickle"] = raw_exchange(p, [(bytes([b]), 0.6) for b in req])

    threads = [threading.Thread(target=f) for f in (silent, one_byte, late, trickle)]
    for t in threads:
        t.start()

    # Real clients meanwhile.
    check("curl: health", curl([f"http://{me}/v1/health"]) == HEALTH)
    check("curl: event", curl(["-H", "Content-Type: application/json", "--data-binary", "@-",
                               f"http://{me}/v1/event"], tool_event("r-curl")) == OK)
    posted.add("r-curl")
    check("curl: origin refused", curl(["-H", "Origin: http://example.invalid", f"http://{me}/v1/health"]) == FORBIDDEN)
    check("curl: form content type refused", curl(["--data-binary", "@-", f"http://{me}/v1/event"],
                                                   tool_event("r-form")) == FORBIDDEN)
    conn = http.client.HTTPConnection(HOST, p, timeout=10)
    conn.request("GET", "/v1/health")
    r = conn.getresponse()
    check("http.client: health", r.status == 200 and r.read() == b'{"app":"velka"}' and
          r.getheader("Content-Type") == "application/json" and r.getheader("Connection") == "close")
    conn.close()
    conn = http.client.HTTPConnection(HOST, p, timeout=10)
    conn.request("POST", "/v1/event", body=tool_event("r-httpclient"), headers={"Content-Type": "application/json"})
    r = conn.getresponse()
    check("http.client: event", r.status == 200 and r.read() == b"{}")
    conn.close()
    posted.add("r-httpclient")

    for t in threads:
        t.join(20)
    got, secs = results["silent"]
    check("client that sends nothing cut at 5 s without answer", got == b"" and 4.5 <= secs <= 8,
          f"{got!r} after {secs:.1f}s")
    got, secs = results["late"]
    check("client that sends its request 3 s after connecting is answered", got == HEALTH,
          f"{got!r} after {secs:.1f}s")
    got, secs = results["one byte"]
    check("client silent after one byte cut at 5 s without answer", got == b"" and 4.5 <= secs <= 8,
          f"{got!r} after {secs:.1f}s")
    got, secs = results["trickle"]
    check("trickling client cut at 5 s without answer", got == b"" and 4.5 <= secs <= 8, f"{got!r} after {secs:.1f}s")

    h.wait_events(len(posted))
    time.sleep(0.3)
    state = h.state()
    seen = {s["id"] for s in state["sessions"]}
    check("exactly the accepted events were posted", seen == posted and state["applied"] == len(posted),
          f"{sorted(seen ^ posted)} applied {state['applied']}")


def send_event(port, event, use_curl=False):
    body = json.dumps(event).encode()
    if use_curl:
        return curl(["-H", "Content-Type: application/json", "--data-binary", "@-",
                     f"http://127.0.0.1:{port}/v1/event"], body) == OK
    conn = http.client.HTTPConnection(HOST, port, timeout=10)
    conn.request("POST", "/v1/event", body=body, headers={"Content-Type": "application/json"})
    r = conn.getresponse()
    ok = r.status == 200 and r.read() == b"{}"
    conn.close()
    return ok


def suite_replay(h, limits_path):
    p = h.port
    far = "2030-01-01T00:00:00Z"
    week = str(int(time.time()) + 6 * 86400)
    first = [
        {"type": "session.start", "session_id": "s1", "cwd": "C:\\work\\site\\"},
        {"type": "usage", "session_id": "s1", "cost_usd": 0.5, "context_percent": 10,
         "rate_limits": [{"kind": "five_hour", "percent_used": 20, "resets_at": far},
                         ["seven_day", 5.5, week]]},
        {"type": "turn.start", "session_id": "s1", "text": "Fix the build"},
        {"type": "turn.start", "session_id": "s2"},
        {"type": "tool", "session_id": "s1", "tool": "Read", "summary": " src/main.cpp "},
        {"type": "tool.end", "session_id": "s1"},
        {"type": "tool", "session_id": "s1", "tool": "Bash", "summary": "cd app && cargo test"},
        {"type": "tool", "session_id": "s1", "tool": "mcp__github__create_issue"},
        {"session_id": "s1", "id": "t1", "kind": "Explore", "description": "look around", "type": "agent.start"},
        {"type": "tool", "session_id": "s1", "tool": "Grep", "agent_id": "a1"},
        {"type": "agent.link", "session_id": "s1", "id": "t1", "agent_id": "a1", "model": "haiku"},
        {"type": "tool", "session_id": "s1", "tool": "Read", "summary": "x.md", "agent_id": "a1"},
        ["agent.start", "s1", "t2", None, "watch the build", True],
        {"type": "agents", "session_id": "s1", "agents": [{"id": "bg-x", "status": "running"}, {"id": "t1"}]},
        {"type": "agent.end", "session_id": "s1", "id": "t1", "ok": True},
        {"type": "todos", "session_id": "s1", "todos": [
            {"content": "Build", "status": "completed"},
            {"content": "Test", "status": "in_progress", "active_form": "Testing"},
            {"content": "Ship", "status": "pending"}]},
        {"type": "compact", "session_id": "s1", "done": False},
        {"type": "tool", "session_id": "s1", "tool": "WebSearch"},
        {"type": "compact", "session_id": "s1", "done": True},
    ]
    started = time.monotonic()
    for i, e in enumerate(first):
        check(f"replay event {i} accepted", send_event(p, e, use_curl=(i % 4 == 0)))
        if e == {"type": "turn.start", "session_id": "s2"}:
            # Both turns have begun once this is answered; a loaded machine
            # can take a while over the events before it.
            started = time.monotonic()
    h.wait_events(len(first))
    mid = h.state()
    s1 = next(s for s in mid["sessions"] if s["id"] == "s1")
    check("session named after its folder", s1["name"] == "site")
    check("working with its prompt", s1["working"] and s1["prompt"] == "Fix the build")
    check("activity cleared by the finished compaction", s1["activity"] is None and s1["tool_kind"] == "Compact")
    check("recent ring holds the four newest", len(s1["recent"]) == 4 and s1["recent"][-3:] == ["Running tests|Test", "Using github|Tool", "Searching the web|Web"],
          s1["recent"])
    agents = {a["id"]: a for a in s1["agents"]}
    check("subagent linked with its pending tool", agents["t1"]["tool_count"] == 2 and agents["t1"]["model"] == "haiku"
          and agents["t1"]["recent"] == ["Searching the code|Search", "Reading x.md|Read"], agents["t1"])
    check("subagent ended", agents["t1"]["ended"])
    check("background subagents", agents["t2"]["background"] and agents["bg-x"]["background"]
          and agents["bg-x"]["agent_id"] == "bg-x" and agents["bg-x"]["kind"] == "general-purpose")
    check("todos", s1["todos"] == {"done": 1, "total": 3, "current": "Testing"}, s1["todos"])
    check("word index", s1["word_index"] == 1)
    check("five-hour limit", mid["five_hour"]["known"] and mid["five_hour"]["percent_used"] == 20
          and mid["five_hour"]["resets_at"] == 1893456000, mid["five_hour"])
    check("weekly limit", mid["seven_day"]["known"] and mid["seven_day"]["percent_used"] == 5.5
          and mid["seven_day"]["resets_at"] == int(week))
    with open(limits_path, "rb") as f:
        saved = f.read()
    want = ('[{"kind":"five_hour","percent_used":20.0,"resets_at":"2030-01-01T00:00:00Z"},'
            '{"kind":"seven_day","percent_used":5.5,"resets_at":"' + week + '"}]').encode()
    check("limits.json written compactly", saved == want, saved)

    time.sleep(max(0.0, 2.3 - (time.monotonic() - started)))
    second = [
        {"type": "turn.complete", "session_id": "s1", "duration_ms": 2300, "reason": "end_turn", "cost_usd": 0.75},
        {"type": "usage", "session_id": "s1", "rate_limits": [{"kind": "five_hour", "percent_used": 25}]},
        {"type": "session.end", "session_id": "s2"},
    ]
    for i, e in enumerate(second):
        check(f"replay event {len(first) + i} accepted", send_event(p, e))
    h.wait_events(len(first) + len(second))
    after = h.state()
    notices = after["notices"]
    check("two turn notices", len(notices) == 2, notices)
    if len(notices) == 2:
        check("turn notice with the turn's cost", notices[0]["name"] == "site" and notices[0]["elapsed_ms"] >= 2000
              and notices[0]["cost_usd"] is not None and abs(notices[0]["cost_usd"] - 0.25) < 1e-9, notices[0])
        check("session end notice without cost", notices[1]["name"] == "Claude" and notices[1]["cost_usd"] is None,
              notices[1])
    s1 = next(s for s in after["sessions"] if s["id"] == "s1")
    check("idle after the turn", not s1["working"] and s1["activity"] is None and s1["prompt"] == "Fix the build")
    check("only running background subagents outlive the turn",
          sorted(a["id"] for a in s1["agents"]) == ["bg-x", "t2"], s1["agents"])
    check("pace samples", after["pace_samples"] == 2)
    check("ended session removed", [s["id"] for s in after["sessions"]] == ["s1"])
    check("every event applied", after["applied"] == len(first) + len(second) and after["bridge_heard"])

    check("session end", send_event(p, {"type": "session.end", "session_id": "s1"}))
    h.wait_events(len(first) + len(second) + 1)
    final = h.state()
    check("no session left, no notice for an idle end", final["sessions"] == [] and len(final["notices"]) == 2)


HELD_AT_ONCE = 256  # kBridgeMaxConnections


def suite_load(h):
    p = h.port
    me = f"127.0.0.1:{p}"
    raw_exchange(p, [get("/v1/health", me)])  # the listener's threads are all up once it answers
    mem_start = h.mem()

    # Forty clients each send their head a byte a second (each is cut at 5 s
    # and comes back at once) while a health check is made every 0.5 s.
    stop = threading.Event()
    cut = [0]

    def trickler():
        req = get("/v1/health", me)
        while not stop.is_set():
            try:
                s = socket.create_connection((HOST, p), timeout=10)
            except OSError:
                stop.wait(0.2)
                continue
            try:
                for b in req:
                    s.sendall(bytes([b]))
                    # Waits a second, or less when the server ends the connection.
                    readable, _, _ = select.select([s], [], [], 1.0)
                    if stop.is_set():
                        break
                    if readable and not s.recv(1):
                        cut[0] += 1
                        break
            except OSError:
                cut[0] += 1
            finally:
                s.close()

    tricklers = [threading.Thread(target=trickler, daemon=True) for _ in range(40)]
    for t in tricklers:
        t.start()
    time.sleep(1.0)
    health = []
    lock = threading.Lock()

    def health_check():
        t0 = time.monotonic()
        try:
            got, _ = raw_exchange(p, [get("/v1/health", me)], timeout=3)
        except OSError:
            got = b""
        with lock:
            health.append((got == HEALTH, time.monotonic() - t0))

    checks = []
    for i in range(12):
        t = threading.Thread(target=health_check)
        t.start()
        checks.append(t)
        if i == 6:
            mem_trickling = h.mem()
        time.sleep(0.5)
    for t in checks:
        t.join(10)
    stop.set()
    for t in tricklers:
        t.join(10)
    in_time = sum(1 for ok, secs in health if ok and secs <= 3)
    secs = sorted(secs for _, secs in health)
    print(f"trickle: {in_time} of {len(health)} health checks answered within 3 s while 40 clients trickled, "
          f"slowest {secs[-1] * 1000:.0f} ms; {cut[0]} trickling connections cut; "
          f"threads {mem_start[2]} at rest, {mem_trickling[2]} meanwhile", flush=True)
    check("at least 90 % of health checks answered within 3 s while 40 clients trickle",
          in_time >= 0.9 * len(health) and len(health) == 12, f"{in_time} of {len(health)}")
    check("trickling clients hold no thread each", mem_trickling[2] <= mem_start[2] + 2,
          f"{mem_start[2]} threads at rest, {mem_trickling[2]} with 40 clients held")

    # Two hundred posts at once, as when many sessions end together.
    applied_before = h.state()["applied"]
    burst = 200
    t0 = time.monotonic()
    socks = [socket.create_connection((HOST, p), timeout=20) for _ in range(burst)]
    for i, s in enumerate(socks):
        s.sendall(post(p, tool_event(f"burst-{i}")))
    answers = []
    read_until = time.monotonic() + 30
    for s in socks:
        got = b""
        try:
            s.settimeout(max(0.1, read_until - time.monotonic()))
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                got += chunk
        except OSError:
            pass
        s.close()
        answers.append(got)
    elapsed = time.monotonic() - t0
    answered = sum(1 for a in answers if a == OK)
    h.wait_events(applied_before + burst, timeout=20)
    applied = h.state()["applied"] - applied_before
    print(f"burst: {answered} of {burst} posts sent at once answered 200 in {elapsed:.2f} s, {applied} applied",
          flush=True)
    check("200 posts sent at once are all answered 200", answered == burst, f"{answered} answered")
    check("and every one of them is applied", applied == burst, f"{applied} applied")

    # More silent connections than are held at once: a health check behind
    # them is answered at once, the oldest silent one giving way to it.
    silent = [socket.create_connection((HOST, p), timeout=20) for _ in range(HELD_AT_ONCE + 8)]
    time.sleep(0.3)
    got, secs = raw_exchange(p, [get("/v1/health", me)], timeout=15)
    check("a health check behind more silent connections than are held is answered at once",
          got == HEALTH and secs <= 1.5, f"{got[:40]!r} after {secs:.1f} s")
    for s in silent:
        s.close()

    # Sixteen slow clients keep connections busy while four clients post 50
    # events each, one after another.
    applied_before = h.state()["applied"]
    stop = threading.Event()
    slow_rounds = [0]

    def slow():
        while not stop.is_set():
            try:
                raw_exchange(p, [(b"G", 0)] + [(b"E", 0.9)] * 4, timeout=8)
            except OSError:
                pass
            slow_rounds[0] += 1

    slow_threads = [threading.Thread(target=slow, daemon=True) for _ in range(16)]
    for t in slow_threads:
        t.start()
    time.sleep(0.5)

    per_client, clients = 50, 4
    latencies = []
    bad = []
    lock = threading.Lock()

    def fast(c):
        for i in range(per_client):
            body = json.dumps({"type": "tool", "session_id": f"load-{c}", "tool": "Bash",
                               "summary": f"cargo test {i}"}).encode()
            t0 = time.monotonic()
            got, _ = raw_exchange(p, [post(p, body)], timeout=10)
            dt = time.monotonic() - t0
            with lock:
                latencies.append(dt)
                if got != OK:
                    bad.append(got[:60])

    t0 = time.monotonic()
    fast_threads = [threading.Thread(target=fast, args=(c,)) for c in range(clients)]
    for t in fast_threads:
        t.start()
    for t in fast_threads:
        t.join(90)
    elapsed = time.monotonic() - t0
    stop.set()
    total = per_client * clients
    h.wait_events(applied_before + total, timeout=20)
    state = h.state()
    latencies.sort()
    print(f"load: {total} events from {clients} clients in {elapsed:.2f} s = {total / elapsed:.0f} events/s, "
          f"latency p50 {latencies[len(latencies) // 2] * 1000:.1f} ms, p99 {latencies[int(len(latencies) * 0.99)] * 1000:.1f} ms, "
          f"max {latencies[-1] * 1000:.1f} ms; {slow_rounds[0]} slow-client connections cut meanwhile", flush=True)
    check("every well-formed event answered 200", not bad, f"{len(bad)} bad, first {bad[:1]}")
    check("no event lost", state["applied"] - applied_before == total,
          f"applied {state['applied'] - applied_before} of {total}")
    loaded = sorted(s["id"] for s in state["sessions"] if s["id"].startswith("load-"))
    check("every client's session present", loaded == [f"load-{c}" for c in range(clients)], loaded)
    for t in slow_threads:
        t.join(12)
    mem_end = h.mem()
    grown = (mem_end[0] - mem_start[0]) / 2**20
    # Wine counts no private bytes; the working set is what it measures.
    print(f"memory: working set {mem_start[0] / 2**20:.1f} MiB at start, {mem_end[0] / 2**20:.1f} MiB after the load; "
          f"threads {mem_start[2]} -> {mem_end[2]}", flush=True)
    check("memory stays bounded", grown < 32, f"working set grew {grown:.1f} MiB")
    check("no thread left behind", mem_end[2] <= mem_start[2] + 2, f"{mem_start[2]} -> {mem_end[2]}")


def closed_by_bridge(s):
    """Whether the bridge has closed a held socket found readable (it never
    answers one)."""
    try:
        return not s.recv(1)
    except BlockingIOError:
        return False
    except OSError:
        return True


IDLE_SOCKETS = 600
# How long the bridge waits for a held connection's head (kBridgeReadTimeout):
# a request answered within it was not kept waiting for a holder's socket to
# run out its time.
READ_LIMIT = 5.0


def suite_idle(h, first=b""):
    """Local sockets that connect and send `first` (nothing, or one byte) and
    then stall, each opened again as soon as the bridge closes it, more than
    the bridge holds at once: the hooks' health checks and events are all
    answered meanwhile, each before a held socket could have been cut by its
    own read limit. With silent holders a request that pauses half-way keeps
    its slot and is answered; a client that has begun its head cannot be told
    from holders that send a byte each, so with those it is not asked to."""
    p = h.port
    me = f"127.0.0.1:{p}"
    kind = "silent" if not first else f"{len(first)}-byte"
    # Hooks have posted before: the first event is the one that learns what
    # the system's table of connections tells.
    check("an event before the held sockets", raw_exchange(p, [post(p, tool_event("idle-first"))])[0] == OK)
    stop = threading.Event()
    held = [0]
    reopened = [0]
    # The holders' own bound, whatever happens: longer than the requests can
    # take even when each of them waits its whole limit.
    until = time.monotonic() + 90

    def hold():
        sel = selectors.DefaultSelector()

        def open_one():
            try:
                s = socket.create_connection((HOST, p), timeout=5)
                if first:
                    s.sendall(first)
            except OSError:
                return False
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ)
            return True

        for _ in range(IDLE_SOCKETS):
            held[0] += open_one()
        while not stop.is_set() and time.monotonic() < until and reopened[0] < 200_000:
            for key, _ in sel.select(0.1):
                s = key.fileobj
                if not closed_by_bridge(s):
                    continue
                sel.unregister(s)
                s.close()
                reopened[0] += 1
                open_one()
        for key in list(sel.get_map().values()):
            key.fileobj.close()
        sel.close()

    holder = threading.Thread(target=hold, daemon=True)
    holder.start()
    settle = time.monotonic() + 10
    while held[0] < IDLE_SOCKETS and time.monotonic() < settle:
        time.sleep(0.05)
    time.sleep(0.5)  # every slot is held and the rest queue up

    # A client that sends half its head, pauses under the per-read limit and
    # sends the rest, meanwhile: it keeps its slot while the silent ones churn.
    paused = {}

    def pause_half_way():
        req = get("/v1/health", me)
        paused["got"] = raw_exchange(p, [req[:10], (req[10:], 3.0)], timeout=8)

    pauser = threading.Thread(target=pause_half_way)
    if not first:
        pauser.start()

    answers = []

    def timed(request, want):
        t0 = time.monotonic()
        try:
            got, _ = raw_exchange(p, [request], timeout=READ_LIMIT)
        except OSError:
            got = b""
        return got == want, time.monotonic() - t0

    for i in range(6):
        answers.append(("health", *timed(get("/v1/health", me), HEALTH)))
        answers.append(("event", *timed(post(p, tool_event(f"idle-{i}")), OK)))
    if not first:
        pauser.join(12)
    stop.set()
    holder.join(15)

    slowest = max(secs for _, _, secs in answers)
    in_time = sum(1 for _, ok, secs in answers if ok and secs < READ_LIMIT)
    print(f"held: {in_time} of {len(answers)} health checks and events answered within {READ_LIMIT:.0f} s while "
          f"{held[0]} {kind} sockets were held, slowest {slowest * 1000:.0f} ms; {reopened[0]} held sockets "
          f"closed by the bridge and opened again", flush=True)
    check(f"every health check and event answered beside {IDLE_SOCKETS} {kind} sockets before one could run out "
          f"its {READ_LIMIT:.0f} s", held[0] == IDLE_SOCKETS and in_time == len(answers),
          f"{[(what, ok, round(secs, 2)) for what, ok, secs in answers]}")
    if not first:
        got, secs = paused.get("got", (b"", 0.0))
        check("a request that pauses 3 s half-way keeps its slot and is answered",
              got == HEALTH and secs <= 4.5, f"{got[:40]!r} after {secs:.1f} s")
    # Answered in time or not, each event sent is applied once.
    h.wait_events(7)
    applied = h.state()["applied"]
    check("every event sent is applied once", applied == 7, f"{applied} applied of 7")



# How the hooks' requests fare beside a local flood: the share answered
# within 2 s, as a hook needs, and within READ_LIMIT.
QUICK = 2.0
# The summary of every fourth request of the hooks beside a flood, in bytes.
LARGE_EVENT = 60_000


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * share))]


def suite_flood(h, shape, resets_per_s=0):
    """Local sockets that hold the bridge's slots in one of three shapes, each
    opened again as soon as the bridge closes it: `stall` sends one byte and
    then nothing, `drip` sends a request head a byte every 200 ms, `body`
    sends a whole POST head announcing a body of 100,000 bytes and then one
    byte of it every 200 ms; or, with `resets_per_s`, connections reset as
    soon as they are made. Meanwhile hooks send health checks and events
    (every other event some 60,000 bytes long), each on its own, and each
    must be answered before a held socket could run out its own limit.
    Prints the share answered within 2 s, p50 and p95."""
    p = h.port
    me = f"127.0.0.1:{p}"
    check("an event before the flood", raw_exchange(p, [post(p, tool_event("flood-first"))])[0] == OK)
    stop = threading.Event()
    held = [0]
    reopened = [0]
    resets = [0]
    until = time.monotonic() + 80
    body_head = (f"POST /v1/event HTTP/1.1\r\nHost: {me}\r\nContent-Type: application/json\r\n"
                 f"Content-Length: 100000\r\n\r\n").encode()
    drip_bytes = get("/v1/health", me)

    def hold():
        sel = selectors.DefaultSelector()
        sent = {}

        def open_one():
            try:
                s = socket.create_connection((HOST, p), timeout=5)
                if shape == "stall":
                    s.sendall(b"G")
                elif shape == "body":
                    s.sendall(body_head)
                else:
                    s.sendall(drip_bytes[:1])
            except OSError:
                return False
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ)
            sent[s] = 1
            return True

        def cut(s):
            sel.unregister(s)
            sent.pop(s, None)
            s.close()
            reopened[0] += 1

        for _ in range(IDLE_SOCKETS):
            held[0] += open_one()
        next_drip = time.monotonic() + 0.2
        while not stop.is_set() and time.monotonic() < until:
            for key, _ in sel.select(max(0.0, min(0.1, next_drip - time.monotonic()))):
                s = key.fileobj
                if not closed_by_bridge(s):
                    continue
                cut(s)
                open_one()
            if shape != "stall" and time.monotonic() >= next_drip:
                next_drip += 0.2
                for s in list(sent):
                    n = sent[s]
                    piece = b"x" if shape == "body" else drip_bytes[n % len(drip_bytes):n % len(drip_bytes) + 1]
                    try:
                        s.send(piece)
                        sent[s] = n + 1
                    except BlockingIOError:
                        pass
                    except OSError:
                        cut(s)
                        open_one()
        for key in list(sel.get_map().values()):
            key.fileobj.close()
        sel.close()

    def reset():
        linger = struct.pack("ii", 1, 0)
        due = time.monotonic()
        while not stop.is_set() and time.monotonic() < until:
            try:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, linger)
                s.settimeout(2)
                s.connect((HOST, p))
                s.close()
                resets[0] += 1
            except OSError:
                pass
            due += 1.0 / resets_per_s
            stop.wait(max(0.0, due - time.monotonic()))

    flood = threading.Thread(target=reset if resets_per_s else hold, daemon=True)
    flood.start()
    if not resets_per_s:
        settle = time.monotonic() + 10
        while held[0] < IDLE_SOCKETS and time.monotonic() < settle:
            time.sleep(0.05)
    time.sleep(1.0)  # every slot is held and the rest queue up
    started = resets[0], time.monotonic()

    answers = []
    lock = threading.Lock()

    def timed(what, request, want):
        t0 = time.monotonic()
        try:
            got, _ = raw_exchange(p, [request], timeout=10)
        except OSError:
            got = b""
        with lock:
            answers.append((what, got == want, time.monotonic() - t0))

    askers = []
    events = 0
    for i in range(40):
        if i % 4 == 3:
            # A hook's event can be large: its body comes in many reads.
            events += 1
            body = json.dumps({"type": "tool", "session_id": f"flood-{i}", "tool": "Edit",
                               "summary": "x" * LARGE_EVENT}).encode()
            args = ("event", post(p, body), OK)
        elif i % 2:
            events += 1
            args = ("event", post(p, tool_event(f"flood-{i}")), OK)
        else:
            args = ("health", get("/v1/health", me), HEALTH)
        t = threading.Thread(target=timed, args=args)
        t.start()
        askers.append(t)
        time.sleep(0.25)
    for t in askers:
        t.join(15)
    rate = (resets[0] - started[0]) / (time.monotonic() - started[1])
    stop.set()
    flood.join(15)

    secs = [s for _, ok, s in answers if ok] or [float("inf")]
    quick = sum(1 for _, ok, s in answers if ok and s <= QUICK)
    in_time = sum(1 for _, ok, s in answers if ok and s < READ_LIMIT)
    beside = (f"{resets[0]} connections reset at once ({rate:.0f} a second)" if resets_per_s else
              f"{held[0]} {shape} sockets held, {reopened[0]} closed by the bridge and opened again")
    print(f"flood {shape if not resets_per_s else 'reset'}: {quick} of {len(answers)} health checks and events "
          f"answered within {QUICK:.0f} s, {in_time} within {READ_LIMIT:.0f} s, p50 {percentile(secs, 0.5) * 1000:.0f} ms, "
          f"p95 {percentile(secs, 0.95) * 1000:.0f} ms, beside {beside}", flush=True)
    check(f"every health check and event answered within {READ_LIMIT:.0f} s beside the flood",
          in_time == len(answers) == 40, f"{[(what, ok, round(s, 2)) for what, ok, s in answers]}")
    if resets_per_s:
        check(f"the flood reached {resets_per_s // 2} resets a second", rate >= resets_per_s / 2, f"{rate:.0f}")
    h.wait_events(events + 1)
    applied = h.state()["applied"]
    check("every event sent is applied once", applied == events + 1, f"{applied} applied of {events + 1}")


def main():
    suite, exe = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        limits = os.path.join(tmp, "limits.json")
        h = Harness(exe, limits)
        try:
            if suite == "requests":
                suite_requests(h)
            elif suite == "replay":
                suite_replay(h, limits)
            elif suite == "load":
                suite_load(h)
            elif suite == "idle":
                suite_idle(h)
            elif suite == "stall":
                suite_idle(h, first=b"G")
            elif suite.startswith("flood_"):
                shape = suite[len("flood_"):]
                if shape.startswith("reset"):
                    suite_flood(h, "reset", int(shape[len("reset"):]))
                else:
                    suite_flood(h, shape)
            else:
                raise SystemExit(f"unknown suite {suite}")
        finally:
            h.close()
    if failures:
        print(f"{len(failures)} failed: {failures}")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
