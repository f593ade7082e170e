"""A chat-completions endpoint that streams the way real ones do.

POST /v1/chat/completions picks a scenario by the first word of the last user
message (or the option scenario=NAME) and answers with it: server-sent events
written in several pieces that split lines and UTF-8 characters, error bodies,
a stream cut off midway (also inside a character) or one that stops sending. GET /v1/models lists the
models. GET /streams/NAME gives a scenario's stream as one body, for readers
that want the exact bytes; GET /streams names them all. GET /last-request shows
what the last completion request sent (method, path, headers, body).

The web-search scenario asks for the tool in its first round and, once the
request carries a tool message, answers with the first line of that message,
so a test sees the digest the client sent back."""

import json

from fakes.server import FakeHandler, route

MODELS = ["deepseek-v4.1-flash", "kimi-k2", "minimax-m2-free", "qwen3-coder", "gpt-5-mini", "glm-4.6",
          "claude-haiku-5-5", "vendor-x-contributor"]

MARKDOWN_ANSWER = (
    "The **quadratic formula** solves $ax^2 + bx + c = 0$:\n\n"
    "$$x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}$$\n\n"
    "- the discriminant $b^2 - 4ac$ says how many roots there are\n"
    "- `numpy.roots` finds them numerically\n\n"
    "Gr\u00fc\u00dfe \u2014 \u65e5\u672c\u8a9e \U0001F600"
)


def chunk(delta, finish=None, index=0):
    return {"id": "chatcmpl-fake", "object": "chat.completion.chunk", "created": 1760000000,
            "model": "fake", "choices": [{"index": index, "delta": delta, "finish_reason": finish}]}


def data(value, sep=" ", eol="\n"):
    text = value if isinstance(value, str) else json.dumps(value, ensure_ascii=False)
    return ("data:%s%s%s%s" % (sep, text, eol, eol)).encode("utf-8")


def content_stream(pieces, sep=" ", eol="\n"):
    out = data(chunk({"role": "assistant", "content": ""}), sep, eol)
    for p in pieces:
        out += data(chunk({"content": p}), sep, eol)
    out += data(chunk({}, "stop"), sep, eol) + data("[DONE]", sep, eol)
    return out


def split_every(raw, n):
    return [raw[i:i + n] for i in range(0, len(raw), n)]


def tool_fragments(calls):
    """calls: list of (index, id, name, [argument pieces])."""
    out = data(chunk({"role": "assistant", "content": None}))
    for index, call_id, name, pieces in calls:
        out += data(chunk({"tool_calls": [{"index": index, "id": call_id, "type": "function",
                                           "function": {"name": name, "arguments": ""}}]}))
        for p in pieces:
            out += data(chunk({"tool_calls": [{"index": index, "function": {"arguments": p}}]}))
    return out + data(chunk({}, "tool_calls")) + data("[DONE]")


def scenario_streams():
    """name -> bytes of a 200 event stream (the pieces are cut from it)."""
    s = {}
    s["plain"] = content_stream(["Hello", ", w\u00f6rld", "!"])
    s["markdown"] = content_stream([MARKDOWN_ANSWER[i:i + 9] for i in range(0, len(MARKDOWN_ANSWER), 9)])
    s["crlf"] = content_stream(["Carriage ", "returns \u2713"], sep="", eol="\r\n")
    s["noise"] = (b": keep-alive\n\nevent: message\nid: 7\nretry: 3000\n" + data(chunk({"content": "Only "}))
                  + b"data:\t" + json.dumps(chunk({"content": "data"})).encode() + b"\n\n"
                  + b"dATA: " + json.dumps(chunk({"content": "IGNORED"})).encode() + b"\n\n"
                  + data(chunk({"content": " lines."})) + data({"no": "choices"}) + data("[DONE]"))
    s["reasoning"] = (data(chunk({"role": "assistant", "reasoning_content": "Let me "}))
                      + data(chunk({"reasoning_content": "think \u2026"}))
                      + data(chunk({"content": "Forty-two."})) + data(chunk({}, "stop")) + data("[DONE]"))
    s["reasoning_only"] = (data(chunk({"reasoning_content": "Hmm, "})) + data(chunk({"reasoning_content": "hmm."}))
                           + data(chunk({}, "stop")) + data("[DONE]"))
    s["tools"] = tool_fragments([(1, "call_a1", "web_search", ['{"que', 'ry": "weath', 'er Oslo"}'])])
    s["two_tools"] = (data(chunk({"tool_calls": [
        {"index": 0, "id": "call_0", "type": "function", "function": {"name": "web_search", "arguments": ""}},
        {"index": 1, "id": "call_1", "type": "function", "function": {"name": "web_search", "arguments": "{\""}}]}))
        + data(chunk({"tool_calls": [{"index": 0, "function": {"arguments": "{\"query\":\"a\"}"}}]}))
        + data(chunk({"tool_calls": [{"index": 1, "function": {"arguments": "query\":\"b \u00e9\"}"}}]}))
        + data(chunk({}, "tool_calls")) + data("[DONE]"))
    s["plain_json"] = json.dumps({"id": "x", "choices": [{"message": {"content": "not a stream"}}]}).encode()
    s["invalid_utf8"] = (data(chunk({"content": "before "})) + b"data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe"
                         b"bad\"}}]}\n\n" + data(chunk({"content": " after"})) + data("[DONE]"))
    return s


STREAMS = scenario_streams()
GAPS_ANSWER = ["It comes ", "in bits \u2014 ", "and gaps, ", "gr\u00fc\u00dfe ", "\u65e5\u672c", " and all."]
# How each scenario is written: the size of the pieces (small ones split
# lines and characters), and a pause between them.
PIECES = {"markdown": 7, "crlf": 5, "invalid_utf8": 3, "plain": 11}

ERRORS = {
    "error_401": (401, "application/json", json.dumps({"error": {"message": "Invalid API key.",
                                                                 "type": "auth"}})),
    "error_429": (429, "application/json", json.dumps({"message": "Slow down: 20 requests a minute."})),
    "error_500": (500, "text/html", "<!doctype html><html><body><h1>502 Bad Gateway</h1></body></html>"),
}


class Handler(FakeHandler):
    def handle(self):
        # Streaming clients hang up on kept-alive connections as they like.
        try:
            super().handle()
        except (ConnectionResetError, BrokenPipeError):
            pass

    def _scenario(self, request):
        if self.options.get("scenario"):
            return self.options["scenario"]
        users = [m for m in request.get("messages", []) if isinstance(m, dict) and m.get("role") == "user"]
        text = users[-1].get("content", "") if users else ""
        word = text.split()[0].lower() if isinstance(text, str) and text.split() else ""
        known = set(STREAMS) | set(ERRORS) | {"search", "cut", "cut_utf8", "stall", "slow", "steady", "second",
                                              "error_echo", "gaps", "gaps_cut"}
        return word if word in known else "markdown"

    def _stream(self, pieces, delay=0.0, finish=True):
        """Each piece as one chunk, written whole after the pause."""
        self._stream_framed([(b"%x\r\n%s\r\n" % (len(p), p), delay) for p in pieces], finish)

    def _stream_framed(self, writes, finish=True):
        """Writes the chunked body's own bytes as given, (bytes, pause
        before) each, so that a chunk's size line, its data and its line
        end can come apart as a loaded machine delivers them."""
        self.start_reply(200, [("Content-Type", "text/event-stream"), ("Cache-Control", "no-cache"),
                               ("Transfer-Encoding", "chunked")])
        self.end_headers()
        for raw, pause in writes:
            if pause:
                self.server.stopping.wait(pause)
            self.wfile.write(raw)
            self.wfile.flush()
        if finish:
            self.wfile.write(b"0\r\n\r\n")
        self.close_connection = not finish

    @route("POST", "/v1/chat/completions")
    def completions(self):
        try:
            request = json.loads(self.body.decode("utf-8"))
        except ValueError:
            self.reply_json(400, {"error": {"message": "The body is not JSON."}})
            return
        with self.server.lock:
            self.state["last"] = {"method": self.command, "path": self.path,
                                  "headers": {k.lower(): v for k, v in self.headers.items()},
                                  "body": self.body.decode("utf-8")}
            self.state["count"] = self.state.get("count", 0) + 1
        if self.headers.get("Authorization") != "Bearer " + self.options.get("key", "test-key"):
            self.reply_json(401, {"error": {"message": "Missing or wrong key."}})
            return
        name = self._scenario(request)
        if name == "error_echo":
            # A gateway that quotes the refused request's key back.
            self.reply_json(403, {"error": {"message": "Refused: Authorization: "
                                            + self.headers.get("Authorization", "")}})
        elif name in ERRORS:
            status, ctype, body = ERRORS[name]
            self.reply(status, body, content_type=ctype)
        elif name == "search":
            tool = [m for m in request["messages"] if m.get("role") == "tool"]
            if not tool:
                self._stream(split_every(tool_fragments([(0, "call_s", "web_search",
                                                          ['{"query": ', '"Oslo weather today"}'])]), 13))
            else:
                first = tool[-1].get("content", "").split("\n")[0]
                self._stream(split_every(content_stream(["From the web: ", first, "\n\n[Source](https://example.org/oslo)"]), 9))
        elif name == "cut":
            raw = content_stream(["This answer ", "is cut ", "off here", " and never ends"])
            self._stream(split_every(raw[: len(raw) // 2], 16), finish=False)
        elif name == "cut_utf8":
            # Two whole pieces of answer in pieces that split characters,
            # then the third cut inside a character, and the connection drops.
            raw = content_stream(["Gr\u00fc\u00dfe \u2014 ", "\u65e5\u672c", "\u8a9e and more"])
            self._stream(split_every(raw[: raw.index("\u8a9e".encode("utf-8")) + 1], 5), finish=False)
        elif name in ("stall", "slow"):
            # "stall" sends a little and then nothing until the client gives
            # up; "slow" streams for a few seconds (for Stop).
            pieces = ["Thinking about it ", "slowly"] + [" and more"] * 40
            raw = content_stream(pieces)
            if name == "stall":
                first_two = raw.index(b"\n\n", raw.index(b"\n\n") + 2) + 2
                self._stream([raw[:first_two]], finish=False)
                self.server.stopping.wait(float(self.options.get("stall_seconds", 40)))
            else:
                self._stream(split_every(raw, 60), delay=0.15)
        elif name == "steady":
            # An answer that streams for about 22 s at 40 pieces a second,
            # a word or two each, as a fast model sends a long answer.
            words = ("The moon's pull raises the sea on the side that faces it, and the earth's turn carries "
                     "each shore through two bulges a day. ").split(" ")
            pieces = [data(chunk({"role": "assistant", "content": ""}))]
            pieces += [data(chunk({"content": words[i % len(words)] + " "})) for i in range(880)]
            pieces.append(data(chunk({}, "stop")) + data("[DONE]"))
            self._stream(pieces, delay=0.025)
        elif name in ("gaps", "gaps_cut"):
            # A whole answer that arrives in bits and gaps: the size line,
            # the data (cut in two) and the line end of each
            # chunk come apart, and the sender falls silent for a second
            # and a half twice: between two chunks and inside one.
            # "gaps_cut" drops the connection after the second silence.
            raw = content_stream(GAPS_ANSWER)
            writes = []
            for n, piece in enumerate(split_every(raw, 45)):
                cut = len(piece) // 2
                writes += [(b"%x\r\n" % len(piece), 1.5 if n == 2 else 0.02), (piece[:cut], 0.02),
                           (piece[cut:], 1.5 if n == 14 else 0.02), (b"\r\n", 0.02)]
                if name == "gaps_cut" and n == 14:
                    writes.pop()
                    break
            self._stream_framed(writes, finish=name == "gaps")
        elif name == "second":
            self._stream([content_stream(["Second answer."])])
        else:
            raw = STREAMS[name]
            self._stream(split_every(raw, PIECES.get(name, 23)), delay=0.002)

    @route("GET", "/v1/models")
    def models(self):
        if self.headers.get("Authorization") != "Bearer " + self.options.get("key", "test-key"):
            self.reply_json(401, {"error": {"message": "Missing or wrong key."}})
            return
        self.reply_json(200, {"object": "list", "data": [{"id": m, "object": "model"} for m in MODELS]})

    @route("GET", "/streams")
    def stream_names(self):
        self.reply_json(200, sorted(STREAMS))

    @route("GET", "/last-request")
    def last_request(self):
        self.reply_json(200, self.state.get("last"))

    @route("GET", "/count")
    def count(self):
        self.reply(200, str(self.state.get("count", 0)))

    def do_GET(self):  # noqa: N802 - http.server's naming
        if self.path.startswith("/streams/"):
            name = self.path[len("/streams/"):]
            if name in STREAMS:
                self.reply(200, STREAMS[name], content_type="text/event-stream")
            else:
                self.reply(404, b"no such stream\n")
            return
        self._dispatch()
