"""The generic HTTP behaviours the client is tested against: a fixed body, a
body past the client's cap, a 404 without a Server header, ETag and 304, a
slow chunked stream, redirects, a cut body, a server that never answers, and
error bodies no one here wrote: control bytes, a gzip'd body, and a proxy's
dumps of the request it passed on."""

import base64
import email.base64mime
import gzip
import json
import subprocess
import time

from fakes.server import FakeHandler, route

FIXED_BODY = "fixed body \u00e9\n"
ETAG = '"v1-5e1f"'


def pattern(n):
    """n deterministic bytes: the test can check any offset."""
    unit = bytes(range(256))
    return (unit * (n // 256 + 1))[:n]


class Handler(FakeHandler):
    @route("GET", "/fixed")
    def fixed(self):
        self.reply(200, FIXED_BODY, headers=[("ETag", ETAG)])

    @route("POST", "/fixed")
    def fixed_post(self):
        self.reply(201, FIXED_BODY)

    @route("GET", "/echo")
    def echo(self):
        self._echo()

    @route("POST", "/echo")
    def echo_post(self):
        self._echo()

    def _echo(self):
        code = int(self.query.get("code", 200))
        if code != 200:
            # A service or a proxy that quotes the refused request's headers
            # back, in name order (Authorization among the first).
            self.reply_json(code, {"refused": dict(sorted((k.lower(), v) for k, v in self.headers.items()))})
            return
        self.reply_json(200, {
            "method": self.command,
            "path": self.path,
            "port": self.server.port,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": self.body.decode("utf-8", "replace"),
        })

    @route("GET", "/hostile")
    def hostile(self):
        # An error as a misbehaving service or a debugging proxy answers it.
        # The dumps quote the request's Authorization line, as written by
        # the tools such proxies print with (hexdump, xxd) and by a MIME
        # encoder.
        shape = self.query.get("shape", "controls")
        echoed = b"Authorization: %s\r\nHost: %s\r\n" % (
            self.headers.get("Authorization", "").encode("latin-1"), self.headers.get("Host", "").encode("latin-1"))
        headers = []
        server = True
        if shape == "controls":
            body = (b"upstream \x1b]0;owned\x07 said \x1b[2J\x1b[31mred\x1b[0m, C1 \x9b" b"2J \xc2\x9b" b"31m,"
                    b" NUL \x00 DEL \x7f BEL \x07\r\nnext line")
        elif shape == "gzip":
            body = gzip.compress(b'{"error":"upstream refused the request"}', mtime=0)
            headers.append(("Content-Encoding", "gzip"))
        elif shape == "server":
            # The Server header itself.
            body = b"refused"
            server = False
            headers.append(("Server", "VelkaFake/1 \x1b]0;owned\x07"))
        elif shape == "base64":
            body = email.base64mime.body_encode(echoed, maxlinelen=76, eol="\r\n").encode()
        elif shape in ("hexdump", "xxd"):
            command = ["hexdump", "-C"] if shape == "hexdump" else ["xxd"]
            body = subprocess.run(command, input=echoed, capture_output=True, check=True).stdout
        elif shape == "hex-json":
            # Spaced hex in groups of two bytes, right inside a JSON string.
            body = json.dumps({"error": {"message": echoed.hex(" ", 2)}}).encode()
        elif shape == "hex-sentence":
            body = b"refused token=" + echoed.hex(" ").encode() + b"."
        elif shape == "base64-w8":
            body = subprocess.run(["base64", "-w", "8"], input=echoed, capture_output=True, check=True).stdout
        elif shape == "base64-fours":
            digits = base64.b64encode(echoed).decode()
            body = ("auth [" + " ".join(digits[i:i + 4] for i in range(0, len(digits), 4)) + "]").encode()
        else:
            self.reply(400, "no such shape\n")
            return
        self.reply(int(self.query.get("code", 502)), body, headers=headers, server=server,
                   content_type="application/octet-stream")

    @route("GET", "/big")
    def big(self):
        n = int(self.query.get("bytes", 20 * 1024 * 1024))
        self.start_reply(200, [("Content-Type", "application/octet-stream"), ("Content-Length", str(n))])
        self.end_headers()
        block = pattern(1 << 20)
        sent = 0
        while sent < n:
            piece = block[: min(len(block), n - sent)]
            self.wfile.write(piece)
            sent += len(piece)

    @route("GET", "/status")
    def status(self):
        code = int(self.query.get("code", 200))
        self.reply(code, self.query.get("body", ""))

    @route("GET", "/not-found")
    def not_found(self):
        self.reply(404, "  Not   Found \n", server=False)

    @route("GET", "/etag")
    def etag(self):
        if self.headers.get("If-None-Match") == ETAG:
            self.reply(304, headers=[("ETag", ETAG)])
        else:
            self.reply(200, "tagged body\n", headers=[("ETag", ETAG)])

    @route("GET", "/long-headers")
    def long_headers(self):
        # 512 units fit the client's header buffer, 513 do not.
        n = int(self.query.get("units", 513))
        self.reply(200, "ok", headers=[("ETag", "e" * n), ("Server", "s" * n)], server=False)

    @route("GET", "/chunked")
    def chunked(self):
        count = int(self.query.get("count", 5))
        delay = int(self.query.get("delay_ms", 300)) / 1000.0
        self.start_reply(200, [("Content-Type", "text/plain"), ("Transfer-Encoding", "chunked")])
        self.end_headers()
        for i in range(count):
            time.sleep(delay)
            data = ("chunk %d\n" % i).encode()
            self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
            self.wfile.flush()
        self.wfile.write(b"0\r\n\r\n")

    @route("GET", "/cut")
    def cut(self):
        # Announces 1000 bytes, sends 500, hangs up.
        self.start_reply(200, [("Content-Type", "application/octet-stream"), ("Content-Length", "1000")])
        self.end_headers()
        self.wfile.write(pattern(500))
        self.wfile.flush()
        self.close_connection = True

    @route("GET", "/silent")
    def silent(self):
        # Reads the request and never answers; bounded by the server's life.
        self.server.stopping.wait(float(self.query.get("seconds", 30)))
        self.close_connection = True

    @route("GET", "/redirect")
    def redirect(self):
        self._redirect()

    @route("POST", "/redirect")
    def redirect_post(self):
        self._redirect()

    @route("GET", "/loop")
    def loop(self):
        # Redirects to itself for ever; /loop-count tells how often it was asked.
        with self.server.lock:
            self.state["loops"] = self.state.get("loops", 0) + 1
        self.reply(302, "again\n", headers=[("Location", "/loop")])

    @route("GET", "/loop-count")
    def loop_count(self):
        self.reply(200, str(self.state.get("loops", 0)))

    def _redirect(self):
        code = int(self.query.get("code", 302))
        self.reply(code, "moved\n", headers=[("Location", self.query["to"])])
