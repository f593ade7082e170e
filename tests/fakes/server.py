"""The shared frame of every fake service: a threaded HTTP/1.1 server on a
loopback address that picks a free port (or takes the one it is given),
reports it, and stops by itself."""

import http.server
import json
import os
import socket
import threading
import time
import urllib.parse

LOOPBACK = ("127.0.0.1", "::1", "localhost")


def route(method, path):
    """Binds a handler method to METHOD and PATH (the query is not part of it)."""

    def mark(fn):
        fn._route = (method.upper(), path)
        return fn

    return mark


class FakeHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_header = "VelkaFake/1"

    @classmethod
    def routes(cls):
        table = {}
        for klass in reversed(cls.__mro__):
            for value in vars(klass).values():
                r = getattr(value, "_route", None)
                if r:
                    table[r] = value
        return table

    # -- request side
    def _dispatch(self):
        split = urllib.parse.urlsplit(self.path)
        self.route_path = split.path
        self.query = {k: v[-1] for k, v in urllib.parse.parse_qs(split.query, keep_blank_values=True).items()}
        length = int(self.headers.get("Content-Length") or 0)
        self.body = self.rfile.read(length) if length else b""
        fn = self.routes().get((self.command, split.path))
        if fn is None:
            self.reply(404, b"no such fake route\n")
            return
        fn(self)

    do_GET = _dispatch
    do_POST = _dispatch
    do_PUT = _dispatch
    do_DELETE = _dispatch

    @property
    def options(self):
        return self.server.options

    @property
    def state(self):
        return self.server.state

    # -- reply side
    def start_reply(self, status, headers=(), server=True):
        """Status line and headers; no Server header when server is False."""
        self.send_response_only(status)
        if server:
            self.send_header("Server", self.server_header)
        for name, value in headers:
            self.send_header(name, value)

    def reply(self, status, body=b"", headers=(), server=True, content_type="text/plain; charset=utf-8"):
        if isinstance(body, str):
            body = body.encode("utf-8")
        headers = list(headers)
        if body or status not in (204, 304):
            headers.append(("Content-Type", content_type))
        if status not in (204, 304):
            headers.append(("Content-Length", str(len(body))))
        self.start_reply(status, headers, server)
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def reply_json(self, status, value, headers=()):
        self.reply(status, json.dumps(value, ensure_ascii=False), headers, content_type="application/json")

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


class FakeServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, handler, host="127.0.0.1", options=None, verbose=False, port=0):
        if host not in LOOPBACK:
            raise SystemExit("fakes: only loopback addresses, not %r" % host)
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        # A fixed port is taken again right after the last run on it ended,
        # while its closed connections still wait out their time.
        self.allow_reuse_address = port != 0
        super().__init__((host, port), handler)
        self.options = dict(options or {})
        self.state = {}
        self.lock = threading.Lock()  # for handlers that change state
        self.verbose = verbose
        self.stopping = threading.Event()

    @property
    def port(self):
        return self.server_address[1]

    def serve_until(self, lifetime, port_file=None):
        """Serves until the lifetime is over or the port file is removed."""
        if port_file:
            tmp = port_file + ".tmp"
            with open(tmp, "w") as f:
                f.write("%d\n" % self.port)
            os.replace(tmp, port_file)
        worker = threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
        worker.start()
        deadline = time.monotonic() + lifetime
        try:
            while time.monotonic() < deadline:
                if port_file and not os.path.exists(port_file):
                    break
                time.sleep(0.1)
        except KeyboardInterrupt:
            pass
        self.stopping.set()
        self.shutdown()
        self.server_close()
