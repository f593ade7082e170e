"""What the steerable fakes share: replies queued per endpoint over
POST /_script, and the request log read back over GET /_log.

A queued reply is a status or {"status", "body", "delay_ms", "drop", "cut"}:
"body" is text or JSON, "delay_ms" waits first (cut short when the server
stops), "drop" closes the connection with no reply at all, "cut" sends the
headers and the body but promises 1000 bytes more and closes."""

import json
import socket

from fakes.server import route


class ScriptedHandler:
    """Mixed into a FakeHandler ahead of it."""

    def log_seen(self, entry):
        with self.server.lock:
            self.state.setdefault("log", []).append(entry)

    def scripted(self, endpoint):
        """Answers from the script when one is queued; True when it did."""
        with self.server.lock:
            queue = self.state.setdefault("scripts", {}).get(endpoint) or []
            step = queue.pop(0) if queue else None
        if step is None:
            return False
        if isinstance(step, int):
            step = {"status": step}
        if step.get("delay_ms"):
            self.server.stopping.wait(step["delay_ms"] / 1000.0)
        if step.get("drop"):
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return True
        status = step.get("status", 200)
        body = step.get("body", "")
        if not isinstance(body, str):
            body = json.dumps(body)
        if step.get("cut"):
            raw = body.encode()
            self.start_reply(status, [("Content-Type", "application/json"),
                                      ("Content-Length", str(len(raw) + 1000))])
            self.end_headers()
            self.wfile.write(raw)
            self.wfile.flush()
            self.close_connection = True
            return True
        self.reply(status, body, content_type="application/json")
        return True

    @route("POST", "/_script")
    def set_script(self):
        spec = json.loads(self.body)
        with self.server.lock:
            self.state.setdefault("scripts", {}).setdefault(spec["endpoint"], []).extend(spec["replies"])
        self.reply_json(200, {"ok": True})

    @route("GET", "/_log")
    def get_log(self):
        with self.server.lock:
            log = list(self.state.get("log", []))
        self.reply_json(200, log)
