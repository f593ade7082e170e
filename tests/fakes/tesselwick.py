"""A Tesselwick time-manager service for the plan client's tests: today's
plan (GET /api/plan) with its assignments and blocks, and done marks
(POST /api/blocks/{key}/done with "Authorization: Bearer KEY"): 200 marks
the block done, 401 for a wrong or missing key, 409 for a key not in the
plan, 503 when started with key="" (no API key set).

Tests steer it over HTTP without a key:
  POST /_script  {"endpoint": "plan" or "done", "replies": [STATUS or
                  {"status", "body", "delay_ms", "drop"}, ...]}   answers the
                  next requests of that endpoint so, one entry each, before
                  the normal answer ("drop": the connection is closed with
                  no reply at all)
  GET  /_log     every request so far: endpoint, method, raw path, key
                  (the decoded block key), whether the key was right, and
                  the time
Options (--set): key=TEXT (default "test-key"; empty: no key set).
"""

import datetime
import time
import urllib.parse

from fakes.scripted import ScriptedHandler
from fakes.server import FakeHandler, route

DONE_PREFIX = "/api/blocks/"
DONE_SUFFIX = "/done"


def plan_of(today):
    tomorrow = (today + datetime.timedelta(days=1)).isoformat()
    later = (today + datetime.timedelta(days=5)).isoformat()
    day = today.isoformat()
    return {
        "today": day,
        "assignments": [
            {"id": "a-essay", "title": "Persuasive essay outline", "subjectMarker": "EN", "subjectName": "English",
             "dueDate": tomorrow},
            {"id": "a-maths", "title": "Problem set 7", "subjectMarker": "MA", "subjectName": "Mathematics",
             "dueDate": later},
        ],
        "plan": {"days": [
            {"date": (today - datetime.timedelta(days=1)).isoformat(),
             "blocks": [{"key": "yesterday", "assignmentId": "a-essay", "minutes": 20}]},
            {"date": day, "blocks": [
                {"key": "essay 1/2", "assignmentId": "a-essay", "start": "16:00", "end": "16:45", "minutes": 45,
                 "status": "planned"},
                {"key": "maths-1", "assignmentId": "a-maths", "minutes": 30, "status": "planned"},
            ]},
        ]},
    }


class Handler(ScriptedHandler, FakeHandler):
    server_header = "FakeTesselwick/1"

    def blocks(self):
        with self.server.lock:
            if "plan" not in self.state:
                self.state["plan"] = plan_of(datetime.date.today())
            return self.state["plan"]

    def key_right(self):
        key = self.options.get("key", "test-key")
        return bool(key) and self.headers.get("Authorization") == "Bearer " + key

    def log_request(self, endpoint, key=None):
        self.log_seen({"endpoint": endpoint, "method": self.command, "path": self.path, "key": key,
                       "authorized": self.key_right(), "t": time.monotonic()})

    def _dispatch(self):
        path = urllib.parse.urlsplit(self.path).path
        if self.command == "POST" and path.startswith(DONE_PREFIX) and path.endswith(DONE_SUFFIX):
            length = int(self.headers.get("Content-Length") or 0)
            self.body = self.rfile.read(length) if length else b""
            raw_key = path[len(DONE_PREFIX):-len(DONE_SUFFIX)]
            self.mark_done(raw_key)
            return
        super()._dispatch()

    do_GET = _dispatch
    do_POST = _dispatch

    def mark_done(self, raw_key):
        # The key must arrive as one segment, so "/" inside it is "%2F".
        key = urllib.parse.unquote(raw_key) if "/" not in raw_key else None
        self.log_request("done", key)
        if self.scripted("done"):
            return
        if not self.options.get("key", "test-key"):
            self.reply_json(503, {"error": "no API key set"})
            return
        if not self.key_right():
            self.reply_json(401, {"error": "key refused"})
            return
        plan = self.blocks()
        with self.server.lock:
            for day in plan["plan"]["days"]:
                if day["date"] != plan["today"]:
                    continue
                for block in day["blocks"]:
                    if block["key"] == key:
                        block["status"] = "done"
                        self.reply_json(200, {"ok": True})
                        return
        self.reply_json(409, {"error": "no such block"})

    @route("GET", "/api/plan")
    def plan(self):
        self.log_request("plan")
        if self.scripted("plan"):
            return
        self.reply_json(200, self.blocks())
