"""A music-catalogue search answering cover addresses, and the pictures.

  GET /search?term=WORDS&entity=song&limit=1
      {"results": [...]} for the terms of the fixed catalogue below (the
      cover addresses name this server, or the servers given as options),
      {"results": []} for any other term, 400 without entity=song&limit=1.
  GET /art/NAME/300x300bb.png (and /art/plain/cover.png)
      a real PNG, whose size tells the pictures apart; the small
      "100x100bb" names are not served, so only a rewritten address works.
  GET /hop/PLACE/REST
      302 to /REST at PLACE: "here" (a Location of the path alone), "self",
      "other_port", "other_host", or "by_name" (other_port with the name
      localhost for its address); REST may itself be a /hop/ path.

Options: other_port (a base address on this host at another port) and
other_host (one on another loopback host) for the covers held elsewhere.
GET /seen lists every request served, path and raw query, in order."""

import functools
import struct
import zlib

from fakes.seen import SeenRequests
from fakes.server import FakeHandler, route


@functools.lru_cache(maxsize=None)
def png(width, height):
    """An RGB PNG of a blocky gradient, made with the standard library."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + b"".join(bytes((x // 20 * 12, y // 20 * 12, 128)) for x in range(width))
                    for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


PICTURES = {
    "/art/blue-sky/300x300bb.png": (300, 300),
    "/art/lonely/300x300bb.png": (300, 200),
    "/art/plain/cover.png": (120, 80),
}

# Search term: the results, with "{self}", "{other_port}" and "{other_host}"
# standing for those base addresses.
CATALOGUE = {
    "Ann Lee Blue Sky": [{"trackName": "Blue Sky", "artworkUrl100": "{self}/art/blue-sky/100x100bb.png"}],
    " Lonely Title": [{"trackName": "Lonely Title", "artworkUrl100": "{self}/art/lonely/100x100bb.png"}],
    "Kai Night Drive": [{"trackName": "Night Drive", "artworkUrl60": "{self}/art/blue-sky/60x60bb.png"}],
    "Kai Plain Cover": [{"artworkUrl100": "{self}/art/plain/cover.png"}],
    "Kai Gone Picture": [{"artworkUrl100": "{self}/art/gone/100x100bb.png"}],
    "Kai Other Port": [{"artworkUrl100": "{other_port}/art/blue-sky/100x100bb.png"}],
    "Kai Other Host": [{"artworkUrl100": "{other_host}/art/blue-sky/100x100bb.png"}],
    "Kai Hop Here": [{"artworkUrl100": "{self}/hop/here/art/plain/cover.png"}],
    "Kai Hop Other Port": [{"artworkUrl100": "{self}/hop/other_port/art/blue-sky/300x300bb.png"}],
    "Kai Hop Other Host": [{"artworkUrl100": "{self}/hop/other_host/art/blue-sky/300x300bb.png"}],
    "Kai Hop Twice": [{"artworkUrl100": "{self}/hop/other_port/hop/other_host/art/blue-sky/300x300bb.png"}],
    "Kai Hop By Name": [{"artworkUrl100": "{self}/hop/by_name/art/blue-sky/300x300bb.png"}],
}


class Handler(SeenRequests, FakeHandler):
    def _art_dispatch(self):
        if self.command == "GET" and self.path.startswith("/art/"):
            self.picture()
            return
        if self.command == "GET" and self.path.startswith("/hop/"):
            self.hop()
            return
        self._dispatch()

    do_GET = _art_dispatch

    def base(self):
        host, port = self.server.server_address[:2]
        return "http://%s:%d" % ("[%s]" % host if ":" in host else host, port)

    @route("GET", "/search")
    def search(self):
        self.remember()
        if self.query.get("entity") != "song" or self.query.get("limit") != "1" or "term" not in self.query:
            self.reply(400, "bad search")
            return
        term = self.query["term"]
        if term == "Static Broken Radio":
            self.reply(500, "<h1>oops</h1>", content_type="text/html")
            return
        if term == "Static Not Json":
            self.reply(200, "<html>not json</html>", content_type="text/html")
            return
        places = self.places()
        results = [{k: v.format(**places) for k, v in record.items()} for record in CATALOGUE.get(term, [])]
        self.reply_json(200, {"resultCount": len(results), "results": results})

    def places(self):
        other_port = self.options.get("other_port", "http://127.0.0.1:9")
        return {"self": self.base(), "other_port": other_port,
                "other_host": self.options.get("other_host", "http://[::1]:9"),
                "by_name": other_port.replace("//127.0.0.1:", "//localhost:")}

    def hop(self):
        self.remember()
        place, _, rest = self.path[len("/hop/"):].partition("/")
        base = "" if place == "here" else self.places().get(place)
        if base is None:
            self.reply(404, "no such place")
            return
        self.reply(302, "moved\n", headers=[("Location", base + "/" + rest)])

    def picture(self):
        self.remember()
        size = PICTURES.get(self.path)
        if size is None:
            self.reply(404, "no such picture")
            return
        self.reply(200, png(*size), content_type="image/png")
