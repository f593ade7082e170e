#!/usr/bin/env python3
"""Writes a corpus of Claude Code project logs for the token-usage tests.

The logs look like the real ones: several projects and sessions, sidechain
lines and subagent files, four models, five-minute and one-hour cache writes,
assistant messages written as several lines while they stream, tool results,
summaries, malformed and oversized lines, and days that cross midnight and a
daylight-saving change in the chosen zone.

Next to the logs it writes manifest.json: per local day, what the program
counts differently from the public reference tool `ccusage` by design
(ours minus theirs), with the reasons, so that a comparison can require
everything else to agree exactly.

    usage_corpus.py OUT [--files N] [--target-mb M] [--seed S] [--zone Z]
"""

import argparse
import datetime as dt
import json
import os
import random
import uuid
import zoneinfo

# Dollars per million tokens (input, output). Both tables agree on these four
# models; cache writes cost 1.25 times the input price in both, except that
# this program charges one-hour writes 2 times (the reference tool does not
# know them), and cache reads 0.1 times.
MODELS = {
    "claude-sonnet-4-5-20250929": (3.0, 15.0),
    "claude-haiku-4-5-20251001": (1.0, 5.0),
    "claude-opus-4-1-20250805": (15.0, 75.0),
    "claude-opus-4-5-20251101": (5.0, 25.0),
}
MODEL_WEIGHTS = [6, 3, 1, 2]
MAX_LINE = 262144


def our_cost(model, t):
    p_in, p_out = MODELS[model]
    five = t["cache_creation"] - t["one_hour"]
    return (t["input"] * p_in + five * p_in * 1.25 + t["one_hour"] * p_in * 2 + t["cache_read"] * p_in * 0.1
            + t["output"] * p_out) / 1e6


def their_cost(model, t):
    p_in, p_out = MODELS[model]
    return (t["input"] * p_in + t["cache_creation"] * p_in * 1.25 + t["cache_read"] * p_in * 0.1
            + t["output"] * p_out) / 1e6


def iso(instant):
    return instant.strftime("%Y-%m-%dT%H:%M:%S.") + f"{instant.microsecond // 1000:03d}Z"


class Corpus:
    def __init__(self, out, seed, zone, files, target_bytes):
        self.rng = random.Random(seed)
        self.out = out
        self.zone = zoneinfo.ZoneInfo(zone)
        self.files = files
        self.target_bytes = target_bytes
        self.differences = {}  # day -> counters, ours minus theirs
        self.reasons = {}
        self.filler = "".join(self.rng.choice("abcdefghij klmnopqrstuvwxyz\u00e9\u65e5") for _ in range(4096))
        # 2025-03-01 .. 2025-03-20 UTC: New York changes to daylight time on 9 March.
        self.start = dt.datetime(2025, 3, 1, 0, 0, tzinfo=dt.timezone.utc)
        self.span = dt.timedelta(days=20)

    # ---- bookkeeping of the by-design differences ----

    def local_day(self, instant):
        return instant.astimezone(self.zone).strftime("%Y-%m-%d")

    def differ(self, instant, reason, tokens, cost, sign=1):
        day = self.differences.setdefault(self.local_day(instant), {
            "input": 0, "output": 0, "cache_creation": 0, "cache_read": 0, "cost": 0.0})
        for k in ("input", "output", "cache_creation", "cache_read"):
            day[k] += sign * tokens.get(k, 0)
        day["cost"] += cost
        self.reasons[reason] = self.reasons.get(reason, 0) + 1

    # ---- line shapes ----

    def text(self, n):
        if n <= len(self.filler):
            i = self.rng.randrange(0, len(self.filler) - n + 1)
            return self.filler[i:i + n]
        return (self.filler * (n // len(self.filler) + 1))[:n]

    def tokens(self):
        r = self.rng
        creation = r.choice([0, 0, r.randrange(100, 40000)])
        one_hour = 0
        if creation and r.random() < 0.3:
            one_hour = creation if r.random() < 0.5 else r.randrange(0, creation)
        return {"input": r.randrange(1, 3000), "output": r.randrange(1, 8000), "cache_creation": creation,
                "cache_read": r.choice([0, r.randrange(1000, 190000)]), "one_hour": one_hour}

    def usage(self, t):
        return {"input_tokens": t["input"], "cache_creation_input_tokens": t["cache_creation"],
                "cache_read_input_tokens": t["cache_read"],
                "cache_creation": {"ephemeral_5m_input_tokens": t["cache_creation"] - t["one_hour"],
                                   "ephemeral_1h_input_tokens": t["one_hour"]},
                "output_tokens": t["output"], "service_tier": "standard"}

    def base(self, session, kind, instant, sidechain):
        return {"parentUuid": str(uuid.UUID(int=self.rng.getrandbits(128))), "isSidechain": sidechain,
                "userType": "external", "cwd": session["cwd"], "sessionId": session["id"], "version": "2.0.14",
                "gitBranch": "main", "type": kind, "uuid": str(uuid.UUID(int=self.rng.getrandbits(128))),
                "timestamp": iso(instant)}

    def assistant(self, session, instant, model, msg_id, req_id, t, block, sidechain=False, text_len=None):
        line = self.base(session, "assistant", instant, sidechain)
        content = ({"type": "text", "text": self.text(text_len or self.rng.randrange(20, 1500))} if block == 0 else
                   {"type": "tool_use", "id": "toolu_" + self.hex(24), "name": "Bash",
                    "input": {"command": "ls -la \"src/\u00e9t\u00e9\"\n", "description": "List"}})
        line["message"] = {"id": msg_id, "type": "message", "role": "assistant", "model": model,
                           "content": [content], "stop_reason": None, "stop_sequence": None, "usage": self.usage(t)}
        line["requestId"] = req_id
        return line

    def user(self, session, instant, size, sidechain=False):
        line = self.base(session, "user", instant, sidechain)
        line["message"] = {"role": "user", "content": [
            {"tool_use_id": "toolu_" + self.hex(24), "type": "tool_result", "content": self.text(size)}]}
        return line

    def hex(self, n):
        return "".join(self.rng.choice("0123456789abcdef") for _ in range(n))

    @staticmethod
    def dump(obj):
        return json.dumps(obj, ensure_ascii=False, separators=(",", ":")) + "\n"

    # ---- sessions ----

    def write_session(self, path, session, count, sidechain_share, subagent=False):
        """Writes one log; returns the instants and lines of a few messages
        that a resumed session may copy."""
        r = self.rng
        lines = []
        copyable = []
        instant = self.start + dt.timedelta(seconds=r.randrange(0, int(self.span.total_seconds())))
        if not subagent:
            lines.append(self.dump({"type": "summary", "summary": "Fix the build", "leafUuid": str(uuid.uuid4())}))
        for _ in range(count):
            instant += dt.timedelta(seconds=r.randrange(5, 900), milliseconds=r.randrange(0, 1000))
            sidechain = subagent or r.random() < sidechain_share
            model = r.choices(list(MODELS), MODEL_WEIGHTS)[0]
            msg_id = "msg_01" + self.hex(22)
            req_id = "req_011C" + self.hex(20)
            t = self.tokens()
            user_size = r.choice([50, 200, 2000, 20000]) if not self.target_bytes else r.choice(
                [200, 2000, 20000, 60000])
            lines.append(self.dump(self.user(session, instant, user_size, sidechain)))
            instant += dt.timedelta(milliseconds=r.randrange(300, 20000))
            roll = r.random()
            first = self.dump(self.assistant(session, instant, model, msg_id, req_id, t, 0, sidechain))
            lines.append(first)
            if t["one_hour"]:
                self.differ(instant, "one-hour cache writes cost 2x the input price here, 1.25x there", {},
                            our_cost(model, t) - their_cost(model, t))
            if roll < 0.45:
                # streamed: the same usage on every content block
                for block in range(1, r.randrange(2, 4)):
                    lines.append(self.dump(self.assistant(session, instant + dt.timedelta(milliseconds=block * 40),
                                                          model, msg_id, req_id, t, block, sidechain)))
            elif roll < 0.55:
                # streamed with growing output: this program counts the final
                # figure, the reference tool keeps the first line it saw
                grown = dict(t, output=t["output"] + r.randrange(1, 500))
                lines.append(self.dump(self.assistant(session, instant + dt.timedelta(milliseconds=80), model,
                                                      msg_id, req_id, grown, 1, sidechain)))
                extra = {"output": grown["output"] - t["output"]}
                p_out = MODELS[model][1]
                self.differ(instant, "a repeated line with more output adds its growth here; there the first "
                            "line of a message id and request id counts", extra, extra["output"] * p_out / 1e6)
            elif roll < 0.57 and len(lines) > 3:
                # interleaved: another message between two lines of one message
                other = self.assistant(session, instant + dt.timedelta(milliseconds=50), model,
                                       "msg_01" + self.hex(22), "req_011C" + self.hex(20), self.tokens(), 0, sidechain)
                ot = {k: other["message"]["usage"][k2] for k, k2 in (("input", "input_tokens"),
                      ("output", "output_tokens"), ("cache_creation", "cache_creation_input_tokens"),
                      ("cache_read", "cache_read_input_tokens"))}
                ot["one_hour"] = other["message"]["usage"]["cache_creation"]["ephemeral_1h_input_tokens"]
                lines.append(self.dump(other))
                if ot["one_hour"]:
                    self.differ(instant, "one-hour cache writes cost 2x the input price here, 1.25x there", {},
                                our_cost(model, ot) - their_cost(model, ot))
                lines.append(first)
                self.differ(instant, "a message seen again after another one counts again here (only the last "
                            "message of a log is remembered); there every repeat of an id is dropped", t,
                            our_cost(model, t))
            if r.random() < 0.05:
                copyable.append((instant, first, model, t))
            if r.random() < 0.01:
                lines.append("{\"type\":\"assistant\",\"message\":{\"id\":\"broken\n")  # torn write
            if r.random() < 0.01:
                lines.append("not json at all \u00e9\n")
        if r.random() < 0.3:
            # A turn with no real model and no tokens, as Claude Code writes
            # for errors: neither side counts anything.
            synthetic = self.assistant(session, instant, "<synthetic>", "msg_" + str(uuid.uuid4()), "req_none",
                                       {"input": 0, "output": 0, "cache_creation": 0, "cache_read": 0,
                                        "one_hour": 0}, 0)
            lines.append(self.dump(synthetic))
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.writelines(lines)
        return copyable

    def special_lines(self, session_dir, session):
        """Lines the two sides count differently on purpose, in a log of their own."""
        r = self.rng
        path = os.path.join(session_dir, str(uuid.UUID(int=r.getrandbits(128))) + ".jsonl")
        instant = self.start + dt.timedelta(days=3, hours=r.randrange(0, 24))
        lines = []
        model = "claude-sonnet-4-5-20250929"
        # An oversized assistant line: too long for this program to parse.
        t = self.tokens()
        big = self.assistant(session, instant, model, "msg_01" + self.hex(22), "req_011C" + self.hex(20), t, 0,
                             text_len=MAX_LINE + 1000)
        lines.append(self.dump(big))
        self.differ(instant, "lines over 262,144 bytes are passed over here", t, -their_cost(model, t), -1)
        # An oversized tool result, which neither side counts.
        lines.append(self.dump(self.user(session, instant, MAX_LINE + 5000)))
        # A pretty-printed assistant line: the quick text test here needs the
        # compact form Claude Code writes.
        t = self.tokens()
        pretty = self.assistant(session, instant, model, "msg_01" + self.hex(22), "req_011C" + self.hex(20), t, 0)
        lines.append(json.dumps(pretty, ensure_ascii=False, separators=(", ", ": ")) + "\n")
        self.differ(instant, "lines written with blanks after the colons are not counted here", t,
                    -their_cost(model, t), -1)
        # A normal line so that the log has ordinary content too.
        t = self.tokens()
        lines.append(self.dump(self.assistant(session, instant, model, "msg_01" + self.hex(22),
                                              "req_011C" + self.hex(20), t, 0)))
        if t["one_hour"]:
            self.differ(instant, "one-hour cache writes cost 2x the input price here, 1.25x there", {},
                        our_cost(model, t) - their_cost(model, t))
        # The last line, still being written: no line feed yet.
        t = self.tokens()
        last = self.assistant(session, instant, model, "msg_01" + self.hex(22), "req_011C" + self.hex(20), t, 0)
        lines.append(self.dump(last).rstrip("\n"))
        self.differ(instant, "a last line without its line feed waits here until the line is complete", t,
                    -their_cost(model, t), -1)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.writelines(lines)

    def write(self):
        r = self.rng
        projects = os.path.join(self.out, "projects")
        n_projects = max(2, min(12, self.files // 40 + 2))
        per_file = 40
        if self.target_bytes:
            # roughly 32 KB per message pair with the tool results drawn above
            per_file = max(10, self.target_bytes // max(1, self.files) // 24000)
        written = 0
        project_dirs = []
        for p in range(n_projects):
            cwd = f"/home/user/work/project-{p}" + ("-\u00e9t\u00e9" if p == 1 else "")
            name = cwd.replace("/", "-").replace(".", "-")
            project_dirs.append((os.path.join(projects, name), cwd))
        copies = []
        while written < self.files:
            pdir, cwd = project_dirs[written % n_projects]
            session = {"id": str(uuid.UUID(int=r.getrandbits(128))), "cwd": cwd}
            os.makedirs(pdir, exist_ok=True)
            path = os.path.join(pdir, session["id"] + ".jsonl")
            copies += self.write_session(path, session, r.randrange(per_file // 2 + 1, per_file * 3 // 2 + 2), 0.1)
            written += 1
            if r.random() < 0.3 and written < self.files:
                agent_dir = os.path.join(pdir, session["id"], "subagents")
                os.makedirs(agent_dir, exist_ok=True)
                self.write_session(os.path.join(agent_dir, "agent-" + self.hex(8) + ".jsonl"), session,
                                   r.randrange(3, per_file // 2 + 4), 1.0, subagent=True)
                written += 1
        # A resumed session that begins with copies of earlier messages.
        pdir, cwd = project_dirs[0]
        session = {"id": str(uuid.UUID(int=r.getrandbits(128))), "cwd": cwd}
        with open(os.path.join(pdir, session["id"] + ".jsonl"), "w", encoding="utf-8", newline="") as f:
            for instant, line, model, t in copies[:20]:
                f.write(line)
                self.differ(instant, "a message copied into another log counts in both logs here; there once",
                            t, our_cost(model, t))
        self.special_lines(project_dirs[1][0], {"id": str(uuid.uuid4()), "cwd": project_dirs[1][1]})
        # Files that are not logs.
        with open(os.path.join(project_dirs[0][0], "notes.JSONL"), "w") as f:
            f.write(self.dump(self.assistant(session, self.start, "claude-haiku-4-5-20251001", "msg_x", "req_x",
                                             self.tokens(), 0)))
        manifest = {"zone": str(self.zone), "differences": self.differences, "reasons": self.reasons}
        with open(os.path.join(self.out, "manifest.json"), "w") as f:
            json.dump(manifest, f, indent=1, sort_keys=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--files", type=int, default=24)
    ap.add_argument("--target-mb", type=int, default=0)
    ap.add_argument("--seed", type=int, default=8)
    ap.add_argument("--zone", default="America/New_York")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    Corpus(a.out, a.seed, a.zone, a.files, a.target_mb * 1024 * 1024).write()


if __name__ == "__main__":
    main()
