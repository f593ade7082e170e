#!/usr/bin/env python3
"""Compares the token-usage scan with the public reference tool `ccusage`
on one generated corpus of Claude Code logs.

Both read the same CLAUDE_CONFIG_DIR in the same time zone. Per local day,
input, output, cache-write and cache-read tokens and the cost must agree
exactly (cost to rounding), except for what the corpus manifest lists as
counted differently by design (see usage_corpus.py for each reason):
one-hour cache writes priced at 2x here, growing repeats of a streamed
message counted to their final figure here, a message seen again after
another one or in a second log counted again here, and lines this program
passes over (over 262,144 bytes, blanks after the colons, no line feed yet).

Exit status 0 when they agree, 1 when not, 77 (skipped) when the reference
tool is not installed (tools/install-deps.sh installs it).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--node", default="node")
    ap.add_argument("--ccusage", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--zone", default="America/New_York")
    ap.add_argument("--files", type=int, default=32)
    ap.add_argument("--seed", type=int, default=8)
    a = ap.parse_args()

    if not os.path.exists(a.ccusage) or not shutil.which(a.node or "node"):
        print(f"ccusage not installed at {a.ccusage} (run tools/install-deps.sh); skipped")
        return 77

    shutil.rmtree(a.work, ignore_errors=True)
    claude = os.path.join(a.work, "claude")
    subprocess.run([sys.executable, os.path.join(HERE, "usage_corpus.py"), claude, "--files", str(a.files),
                    "--seed", str(a.seed), "--zone", a.zone], check=True)
    with open(os.path.join(claude, "manifest.json")) as f:
        manifest = json.load(f)

    env = dict(os.environ, TZ=a.zone)
    ours = json.loads(subprocess.run([a.tool, claude, os.path.join(a.work, "index")], env=env, check=True,
                                     capture_output=True, text=True, timeout=60).stdout)

    home = os.path.join(a.work, "home")
    os.makedirs(home, exist_ok=True)
    cc_env = dict(env, CLAUDE_CONFIG_DIR=claude, HOME=home, NO_COLOR="1", LOG_LEVEL="0")
    run = subprocess.run([a.node, a.ccusage, "daily", "--json", "--offline"], env=cc_env, capture_output=True,
                         text=True, timeout=90)
    if run.returncode != 0:
        print("ccusage failed:", run.stderr[-2000:])
        return 1
    theirs = {d["date"]: d for d in json.loads(run.stdout)["daily"]}

    problems = []
    days = sorted(set(ours["days"]) | set(theirs))
    for day in days:
        o = ours["days"].get(day)
        t = theirs.get(day)
        if o is None or t is None:
            problems.append(f"{day}: counted only by {'ccusage' if o is None else 'us'}")
            continue
        expected = manifest["differences"].get(day, {})
        pairs = {
            "input": (o["input"], t["inputTokens"]),
            "output": (o["output"], t["outputTokens"]),
            "cache_creation": (o["cache_write"] + o["cache_write_1h"], t["cacheCreationTokens"]),
            "cache_read": (o["cache_read"], t["cacheReadTokens"]),
        }
        for name, (mine, ref) in pairs.items():
            if mine - ref != expected.get(name, 0):
                problems.append(f"{day} {name}: ours {mine}, ccusage {ref}, by design {expected.get(name, 0):+}")
        cost_gap = o["cost"] - t["totalCost"] - expected.get("cost", 0.0)
        if abs(cost_gap) > 1e-9 * max(1.0, abs(t["totalCost"])):
            problems.append(f"{day} cost: ours {o['cost']!r}, ccusage {t['totalCost']!r}, "
                            f"by design {expected.get('cost', 0.0):+}")

    print(f"{len(days)} days, {ours['files']} logs, {ours['bytes_read']} bytes; "
          f"differences by design: {json.dumps(manifest['reasons'], sort_keys=True)}")
    if len(days) < 15 or sum(d["messages"] for d in ours["days"].values()) < 200:
        problems.append("the corpus is too small to compare")
    for p in problems:
        print("MISMATCH", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
