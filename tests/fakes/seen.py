"""The request log of the fakes whose tests check which addresses were asked
for, in what order and how they were encoded: GET /seen lists the path with
its raw query of every request served before it (not /seen itself)."""

from fakes.server import route


class SeenRequests:
    """Mixed into a FakeHandler ahead of it; handlers call remember()."""

    def remember(self):
        with self.server.lock:
            self.state.setdefault("seen", []).append(self.path)

    @route("GET", "/seen")
    def seen(self):
        with self.server.lock:
            seen = list(self.state.get("seen", []))
        self.reply_json(200, seen)
