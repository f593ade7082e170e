"""A web-search service in the shape of Serper's: POST /search with an
X-API-KEY header and {"num":..,"q":..}; the reply has an answer box, a
knowledge graph and organic results built from the query. A query holding
"fail" gets a 500, one holding "garbage" a body that is not JSON. GET
/last-search shows the last request (headers and body)."""

import json

from fakes.server import FakeHandler, route


class Handler(FakeHandler):
    @route("POST", "/search")
    def search(self):
        with self.server.lock:
            self.state["last"] = {"headers": {k.lower(): v for k, v in self.headers.items()},
                                  "body": self.body.decode("utf-8", "replace")}
        if self.headers.get("X-API-KEY") != self.options.get("key", "search-key"):
            self.reply_json(403, {"message": "Unauthorized.", "statusCode": 403})
            return
        try:
            request = json.loads(self.body)
            query = request["q"]
        except (ValueError, KeyError, TypeError):
            self.reply_json(400, {"message": "Bad request."})
            return
        if "fail" in query:
            self.reply(500, "<html>oops</html>", content_type="text/html")
            return
        if "garbage" in query:
            self.reply(200, "<html>not json</html>", content_type="text/html")
            return
        organic = [{"title": "Result %d for %s" % (i, query), "link": "https://example.org/%d" % i,
                    "snippet": "Snippet %d." % i, **({"date": "%d hours ago" % i} if i % 2 else {})}
                   for i in range(1, int(request.get("num", 6)) + 3)]
        self.reply_json(200, {"searchParameters": {"q": query},
                              "answerBox": {"answer": "", "snippet": "Cloudy, 4 \u00b0C in %s" % query},
                              "knowledgeGraph": {"title": query, "description": ""},
                              "organic": organic})

    @route("GET", "/last-search")
    def last_search(self):
        self.reply_json(200, self.state.get("last"))
