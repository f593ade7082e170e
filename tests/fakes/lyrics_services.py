"""The two lyrics services of the lyrics lookup, in one process (their paths
do not overlap, so one base address can stand for both):

The synced-lyrics database:
  GET /api/get?artist_name=A&track_name=T[&duration=S]
      200 with a track object ("syncedLyrics" text or null), or 404 with an
      error object. A catalogue track with a length misses when S is more
      than 2 s away from it, as the real database matches lengths.
  GET /api/search?track_name=T&artist_name=A    200 with an array of tracks.
The music-streaming service:
  GET /api/search/get?s=WORDS&type=1&limit=5    {"result": {"songs": [...]}}
  GET /api/song/lyric?id=N&lv=1                 {"lrc": {"lyric": "..."}}
A request without the query keys its service needs gets a 400.

The catalogue is fixed; its tracks are named after the step of the lookup
that finds (or fails to find) their lyrics. GET /seen lists every request
served, path and raw query, in order."""

from fakes.seen import SeenRequests
from fakes.server import FakeHandler, route

NOT_FOUND = (404, {"code": 404, "name": "TrackNotFound", "message": "Failed to find specified track"})
NO_SONGS = (200, {"result": {"songCount": 0}, "code": 200})


def ok(value):
    return (200, value)


def track(lyrics, **more):
    return {"id": 1, "trackName": "t", "artistName": "a", "syncedLyrics": lyrics, **more}


def lrc(*lines):
    return "".join("[%s]%s\n" % line for line in lines)


# (artist, title): the database's answers. "length" is the track's length in
# seconds for the get; "get" and "search" its replies (default: not found,
# and an empty array).
SYNCED = {
    # Found by the direct get (one line is enough there); tags are no lines.
    ("Ann Lee", "Blue Sky"): {
        "length": 213,
        "get": ok(track("[ar:Ann Lee]\n[00:01.00]Blue sky\n[00:04.50]so high\n", duration=213)),
        "search": ok([track(lrc(("00:09.00", "found by the search")))]),
    },
    ("周杰伦", "晴天"): {"length": 269, "get": ok(track(lrc(("00:29.10", "故事的小黄花"))))},
    # The get has no synced text; the search's first usable entry is the
    # fifth, and the one after it must not be taken.
    ("Mira", "Paper Moon"): {
        "get": ok(track(None, plainLyrics="Paper moon")),
        "search": ok([
            track(None),
            7,
            {"plainLyrics": "Paper moon"},
            track("no stamps at all"),
            track("[00:03.00]Paper moon\r\n[00:06.50]  over the sea  \r\n"),
            track(lrc(("00:01.00", "too late"))),
        ]),
    },
    # Failures of the database that pass on to the streaming service.
    ("Static", "Broken Radio"): {"get": (500, "<h1>Internal Server Error</h1>"), "search": (503, "busy")},
    ("Static", "Not Json"): {"get": ok("<html>maintenance</html>"), "search": ok("[{")},
}

# The streaming service's search words ("TITLE ARTIST"): its reply.
SONGS = {
    # The first song is another one; the first that matches is the second.
    "Night Drive Kai": ok({"result": {"songs": [
        {"name": "Daydrive", "id": 1},
        {"name": "Night Drive (Remastered)", "id": 4242},
        {"name": "Night Drive", "id": 5},
    ]}}),
    # Its first match has two lines only; the second match is never asked.
    "Short Song Kai": ok({"result": {"songs": [{"name": "Short Song", "id": 77}, {"name": "Short Song", "id": 78}]}}),
    "Broken Radio Static": ok({"result": {"songs": [{"name": "Broken Radio", "id": 900}]}}),
    "Lost Lyric Static": ok({"result": {"songs": [{"name": "Lost Lyric", "id": 901}]}}),
    "Not Json Static": ok({"result": {"songs": [{"name": "Not Json", "id": 902}]}}),
    "Lonely Title ": ok({"result": {"songs": [{"name": "Lonely Title", "id": 31}]}}),
}

THREE = lrc(("00:00.50", "one"), ("00:02.00", "two"), ("00:03.50", "three"))

# Song id: the lyric reply.
LYRICS = {
    4242: ok({"lrc": {"version": 3, "lyric": lrc(("00:03.50", "on"), ("00:00.50", "Night"), ("00:02.00", "drive"))}}),
    5: ok({"lrc": {"lyric": lrc(("00:00.10", "the wrong song"))}}),
    77: ok({"lrc": {"lyric": lrc(("00:01.00", "short"), ("00:02.00", "song"))}}),
    78: ok({"lrc": {"lyric": THREE}}),
    900: ok({"lrc": {"lyric": THREE}}),
    901: (500, {"code": 500}),
    902: ok("<html>"),
    31: ok({"lrc": {"lyric": "[ti:Lonely Title]\n" + THREE}}),
}


class Handler(SeenRequests, FakeHandler):
    def answer(self, reply):
        status, body = reply
        if isinstance(body, str):
            self.reply(status, body, content_type="text/html")
        else:
            self.reply_json(status, body)

    def has(self, *keys):
        if all(k in self.query for k in keys):
            return True
        self.reply(400, "missing query keys")
        return False

    @route("GET", "/api/get")
    def get(self):
        self.remember()
        if not self.has("artist_name", "track_name"):
            return
        entry = SYNCED.get((self.query["artist_name"], self.query["track_name"]), {})
        duration = self.query.get("duration")
        if duration is not None and "length" in entry:
            if not duration.isdigit() or abs(int(duration) - entry["length"]) > 2:
                self.answer(NOT_FOUND)
                return
        self.answer(entry.get("get", NOT_FOUND))

    @route("GET", "/api/search")
    def search(self):
        self.remember()
        if not self.has("track_name", "artist_name"):
            return
        entry = SYNCED.get((self.query["artist_name"], self.query["track_name"]), {})
        self.answer(entry.get("search", ok([])))

    @route("GET", "/api/search/get")
    def song_search(self):
        self.remember()
        if not self.has("s") or self.query.get("type") != "1" or self.query.get("limit") != "5":
            self.reply(400, "bad search")
            return
        self.answer(SONGS.get(self.query["s"], NO_SONGS))

    @route("GET", "/api/song/lyric")
    def song_lyric(self):
        self.remember()
        if self.query.get("lv") != "1" or not self.query.get("id", "").isdigit():
            self.reply(400, "bad lyric request")
            return
        self.answer(LYRICS.get(int(self.query["id"]), (404, {"code": 404})))
