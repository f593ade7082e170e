"""The mood worker's two services: a non-streamed chat-completions endpoint
answering the brief and playlist prompts, and QQ Music's catalogue search.

Chat: POST /mood/MODE/chat/completions, where MODE picks the playlist answer
(valid, prose, invalid, nosongs, stray, error). The brief prompt always gets a
brief. The key must come as "Bearer test-key" (else 401 with an error object).
Catalogue: GET /splcloud/fcgi-bin/smartbox_new.fcg?format=json&key=TITLE+ARTIST
with the Referer header (else 403); hits are the catalogue songs whose name the
key holds. GET /seen lists the requests served, with their headers."""

import json

from fakes.server import FakeHandler, route

KEY = "test-key"
BRIEF = "Slow,  warm\n\nlate-night  city pop,\u3000 70-90 BPM."

CATALOGUE = [
    {"name": "Plastic Love", "id": "1001", "singer": "Mariya Takeuchi"},
    {"name": "Stay With Me", "id": "1002", "singer": "Miki Matsubara"},
    {"name": "Stay With Me (Live)", "id": "1012", "singer": "Someone Else"},
    {"name": "晴天", "id": "97773", "singer": "周杰伦"},
    {"name": "Ride on Time", "id": "1003", "singer": "Tatsuro Yamashita"},
    {"name": "Bad Id", "id": "12x", "singer": "Nobody"},
]

TRACKS = [
    {"title": "Plastic Love", "artist": "Mariya Takeuchi", "reason": "The city at night."},
    {"title": "Missing Song", "artist": "Nobody", "reason": "Not in the catalogue."},
    {"title": "Stay With Me", "artist": "Miki Matsubara", "reason": "Spare: a late classic."},
    {"title": "Ride on Time", "artist": "Tatsuro Yamashita", "reason": "Rolling groove."},
]

PLAYLIST = {"title": "Neon Rain", "vibe": "Wet streets and warm synths.", "card": " Radio",
            "design": "synthwave", "palette": ["#FF2D95", "nope", "#00E5FF"], "tracks": TRACKS}


def playlist_answer(mode):
    text = json.dumps(PLAYLIST, ensure_ascii=False)
    return {
        "valid": text,
        "prose": "Here you go!\n```json\n" + text + "\n```\nEnjoy.",
        "invalid": '{"title": "Broken", "tracks": [}',
        "nosongs": json.dumps({"title": "Empty", "tracks": [{"title": "  "}]}),
        "stray": text + " and a stray } here",
    }[mode]


class Handler(FakeHandler):
    def _mood_dispatch(self):
        if self.command == "POST" and self.path.startswith("/mood/") and self.path.endswith("/chat/completions"):
            self.body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            self.route_path = self.path
            self.chat(self.path.split("/")[2])
            return
        self._dispatch()

    do_GET = _mood_dispatch
    do_POST = _mood_dispatch

    def remember(self, kind):
        with self.server.lock:
            self.state.setdefault("seen", []).append({
                "kind": kind, "path": self.path,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": self.body.decode("utf-8", "replace"),
            })

    def chat(self, mode):
        self.remember("chat")
        if self.headers.get("Authorization") != "Bearer " + KEY:
            self.reply_json(401, {"error": {"message": "bad key"}})
            return
        messages = json.loads(self.body)["messages"]
        if messages[0]["content"].startswith("You are a music director"):
            content = BRIEF
        elif mode == "error":
            self.reply_json(500, {"message": "x" * 300})
            return
        else:
            content = playlist_answer(mode)
        self.reply_json(200, {"choices": [{"message": {"role": "assistant", "content": content}}]})

    @route("GET", "/splcloud/fcgi-bin/smartbox_new.fcg")
    def search(self):
        self.remember("search")
        if self.headers.get("Referer") != "https://y.qq.com/" or self.query.get("format") != "json":
            self.reply(403, "no referer")
            return
        key = self.query.get("key", "").lower()
        hits = [song for song in CATALOGUE if song["name"].lower().split(" (")[0] in key]
        self.reply_json(200, {"code": 0, "data": {"song": {"count": len(hits), "itemlist": hits}}})

    @route("GET", "/seen")
    def seen(self):
        self.reply_json(200, self.state.get("seen", []))
