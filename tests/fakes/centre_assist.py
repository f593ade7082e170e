"""A chat-completions endpoint that answers the way models answer the
corner-ring settings assistant: one JSON reply (no stream) whose content is
the new rules, sometimes wrapped in prose.

The first word of the user message picks the answer: "music" puts music first
in a fenced block with prose around it, "slow" gives the same after a delay
(so a later request can overtake it), "broken" answers prose without JSON,
"denied" is a 401 with an error message, "failing" a 500 whose message is a
row of filler, as a broken upstream sends. GET /requests lists every completion
request received (headers in lower case, the body), oldest first."""

import json
import time

from fakes.server import FakeHandler, route

MUSIC_FIRST = {
    "rules": [{"source": "music", "on": True, "option": 0}, {"source": "limit", "on": True, "option": 0},
              {"source": "teams", "on": False, "option": 0}],
    "otherwise": 1,
    "summary": "Music now comes first and the Brief is off.",
    "name": "Music First",
}

QUIET = {"rules": [{"source": "limit", "on": True, "option": 0}], "summary": "Only the limit.", "name": "Slow Set"}


def completion(content):
    return {"id": "chatcmpl-fake", "object": "chat.completion", "created": 1760000000, "model": "fake",
            "choices": [{"index": 0, "message": {"role": "assistant", "content": content}, "finish_reason": "stop"}]}


class Handler(FakeHandler):
    @route("POST", "/v1/chat/completions")
    def completions(self):
        with self.server.lock:
            self.state.setdefault("requests", []).append(
                {"headers": {k.lower(): v for k, v in self.headers.items()}, "body": self.body.decode("utf-8")})
        try:
            request = json.loads(self.body.decode("utf-8"))
        except ValueError:
            self.reply_json(400, {"error": {"message": "The body is not JSON."}})
            return
        if self.headers.get("Authorization") != "Bearer " + self.options.get("key", "test-key"):
            self.reply_json(401, {"error": {"message": "Missing or wrong key."}})
            return
        users = [m for m in request.get("messages", []) if isinstance(m, dict) and m.get("role") == "user"]
        text = users[-1].get("content", "") if users else ""
        word = text.split()[0].strip(",.:;!").lower() if isinstance(text, str) and text.split() else ""
        if word == "denied":
            self.reply_json(401, {"error": {"message": "This key may not use that model."}})
        elif word == "failing":
            self.reply_json(500, {"error": {"message": "x" * 300, "type": "server_error"}})
        elif word == "broken":
            self.reply_json(200, completion("I would put music first, but I can't say how."))
        elif word == "slow":
            time.sleep(float(self.options.get("delay", "3")))
            self.reply_json(200, completion(json.dumps(QUIET)))
        else:
            self.reply_json(200, completion("Here you are:\n```json\n" + json.dumps(MUSIC_FIRST, indent=2) +
                                            "\n```\nTell me if you want more."))

    @route("GET", "/requests")
    def requests(self):
        with self.server.lock:
            self.reply_json(200, self.state.get("requests", []))
