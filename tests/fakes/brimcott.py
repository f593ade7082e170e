"""A Brimcott school-digest service for the digest client's tests: the
report (ETag and 304), feed pages after a cursor, urgent alerts with cursor,
ETag and 304, agent asks, materials searches that run for a few polls, and
class-file fetches (with or without an ssh hand-over) and their content.

Tests steer it over HTTP without a token:
  POST /_script  {"endpoint": NAME, "replies": [STATUS or {"status", "body",
                  "delay_ms", "cut"}, ...]}   answers the next requests of
                  that endpoint so, one entry each, before the normal answer
  POST /_data    {"report": ..., "digests": [...], "alerts": [...],
                  "withdrawn": [...], "asks": {...}, "file": {...}}
  GET  /_log     every request so far: endpoint, method, path, time, whether
                  the token was right, If-None-Match
Endpoints: report, feed, urgent, asks, materials, file.

Options (--set): token=TEXT (default "test-token"), handover=1 (file fetches
end "downloaded", waiting for the ssh hand-over), content=TEXT.
"""

import datetime
import hashlib
import json
import secrets
import threading
import time

from fakes.scripted import ScriptedHandler
from fakes.server import FakeHandler, route


def today():
    return datetime.date.today().isoformat()


def utc_now_text():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def parse_time(text):
    try:
        return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    except (ValueError, AttributeError):
        return None


def etag_of(value):
    return '"%s"' % hashlib.sha1(json.dumps(value, sort_keys=True).encode()).hexdigest()[:12]


class Handler(ScriptedHandler, FakeHandler):
    server_header = "FakeBrimcott/1"

    # -- shared state
    def data(self):
        with self.server.lock:
            d = self.state.setdefault("data", None)
            if d is None:
                d = self.state["data"] = {
                    "report": {"id": "rep-" + today(), "date": today(), "at": utc_now_text(),
                               "headline": "Two things due today",
                               "counts": {"dueToday": 2, "dueTomorrow": 0, "overdue": 0,
                                          "newAssignments": 1, "announcements": 0, "importantChats": 0},
                               "view": {"title": "Today", "headline": "Two things due", "tone": "calm",
                                        "groups": [{"id": "g1", "title": "Biology", "tone": "calm", "code": "BI",
                                                    "date": today(), "items": [{"kind": "assignment",
                                                                                "title": "Cell diagram",
                                                                                "priority": 1}]}]}},
                    "digests": [{"id": "d1", "at": utc_now_text(), "importance": "important",
                                 "summary": "Class moved to room 4"}],
                    "alerts": [],
                    "withdrawn": [],
                    "asks": {"asks": [], "active": [], "panelUrl": ""},
                    "file": {"name": "Notes.pdf"},
                    "materials_polls": 2,
                }
            return d

    def log_request_seen(self, endpoint):
        entry = {
            "endpoint": endpoint,
            "method": self.command,
            "path": self.path,
            "t": time.monotonic(),
            "authorized": self.authorized(),
            "if_none_match": self.headers.get("If-None-Match"),
        }
        self.log_seen(entry)

    def authorized(self):
        token = self.options.get("token", "test-token")
        return self.headers.get("Authorization") == "Bearer " + token

    def begin(self, endpoint):
        """Logs the request; answers a script or a bad token. True when the
        normal answer should follow."""
        self.log_request_seen(endpoint)
        if self.scripted(endpoint):
            return False
        if not self.authorized():
            self.reply_json(401, {"error": "token refused"})
            return False
        return True

    def reply_tagged(self, value):
        tag = etag_of(value)
        if self.headers.get("If-None-Match") == tag:
            self.reply(304, headers=[("ETag", tag)])
        else:
            self.reply_json(200, value, headers=[("ETag", tag)])

    # -- control
    @route("POST", "/_data")
    def set_data(self):
        spec = json.loads(self.body)
        d = self.data()
        with self.server.lock:
            d.update(spec)
        self.reply_json(200, {"ok": True})

    # -- the service
    @route("GET", "/api/report/latest")
    def report(self):
        if self.begin("report"):
            self.reply_tagged(self.data()["report"])

    @route("GET", "/api/digests")
    def feed(self):
        if not self.begin("feed"):
            return
        d = self.data()
        since = parse_time(self.query.get("since", ""))
        limit = int(self.query.get("limit", "50"))
        entries = [e for e in d["digests"] if since is None or (parse_time(e.get("at")) or since) > since]
        now = datetime.datetime.now(datetime.timezone.utc)
        self.reply_json(200, {
            "digests": entries[:limit],
            "lastTick": (now - datetime.timedelta(minutes=10)).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "nextTick": (now + datetime.timedelta(minutes=5)).strftime("%Y-%m-%dT%H:%M:%SZ"),
        })

    @route("GET", "/api/urgent")
    def urgent(self):
        if not self.begin("urgent"):
            return
        d = self.data()
        since = parse_time(self.query.get("since", ""))
        alerts = [a for a in d["alerts"] if since is None or (parse_time(a.get("at")) or since) > since]
        self.reply_tagged({"alerts": alerts, "withdrawn": d["withdrawn"]})

    @route("GET", "/api/agent-asks")
    def asks(self):
        if self.begin("asks"):
            self.reply_tagged(self.data()["asks"])

    @route("POST", "/api/materials")
    def materials_start(self):
        if not self.begin("materials"):
            return
        request = json.loads(self.body or b"{}")
        search_id = "s-" + secrets.token_hex(4)
        record = {"id": search_id, "status": "running", "request": request, "teams": ["Year 9"],
                  "scanned": {"folders": 0, "files": 0}, "materials": []}
        with self.server.lock:
            self.state.setdefault("searches", {})[search_id] = {"record": record, "polls": 0}
        self.reply_json(202, record)

    @route("GET", "/api/materials")
    def materials_poll(self):
        if not self.begin("materials"):
            return
        polls_needed = self.data()["materials_polls"]
        with self.server.lock:
            job = self.state.setdefault("searches", {}).get(self.query.get("id", ""))
            if job is not None:
                job["polls"] += 1
                if job["polls"] >= polls_needed:
                    job["record"]["status"] = "done"
                    job["record"]["materials"] = [{"team": "Year 9", "channel": "Biology", "folders": ["Unit 3"],
                                                   "name": "Cells.pdf", "ext": "pdf", "priority": 1,
                                                   "why": "covers the test"}]
                record = dict(job["record"])
        if job is None:
            self.reply_json(404, {"error": "no such search"})
            return
        self.reply_tagged(record)

    @route("POST", "/api/materials/file")
    def file_start(self):
        if not self.begin("file"):
            return
        key = json.loads(self.body or b"{}")
        fetch_id = secrets.token_hex(8)
        name = self.data()["file"].get("name", key.get("name", ""))
        with self.server.lock:
            self.state.setdefault("fetches", {})[fetch_id] = {"polls": 0, "name": name, "key": key}
        self.reply_json(200, {"id": self.data()["file"].get("id", fetch_id), "status": "running", "name": name})

    @route("GET", "/api/materials/file")
    def file_poll(self):
        if not self.begin("file"):
            return
        fetch_id = self.query.get("id", "")
        with self.server.lock:
            fetch = self.state.setdefault("fetches", {}).get(fetch_id)
            if fetch is not None:
                fetch["polls"] += 1
        if fetch is None:
            self.reply_json(404, {"error": "no such fetch"})
            return
        if self.query.get("content") == "1":
            content = self.options.get("content", "class file content\n").encode()
            self.reply(200, content, content_type="application/octet-stream")
            return
        status = "running" if fetch["polls"] < 2 else ("downloaded" if self.options.get("handover") else "done")
        self.reply_json(200, {"id": fetch_id, "status": status, "name": fetch["name"]})
