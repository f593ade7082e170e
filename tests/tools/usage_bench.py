#!/usr/bin/env python3
"""Benchmark of the token-usage scan beside `ccusage daily --json --offline`
on a large generated corpus (about 1 GB in a few thousand logs by default).
Not a test: it prints the figures. Build the tool without sanitizers first:

    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKA_SANITIZE=OFF
    cmake --build build/bench --target velka_usage_scan_tool
    tests/tools/usage_bench.py --tool build/bench/tests/claude/usage/velka_usage_scan_tool \
        --ccusage build/npm/node_modules/ccusage/dist/index.js --work build/usage-bench

Figures: a cold scan with an empty index, a restart with the index after one
line was appended (it must read only that line's bytes), one watch round
that reads one appended line, ccusage on the same folder, and peak memory of
each; the cold scan is repeated on a tenth of the corpus to show whether
memory grows with the size of the logs.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, env):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    _, status, usage = os.wait4(proc.pid, 0)
    out = proc.stdout.read()
    proc.stdout.close()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{cmd[0]} failed with {proc.returncode}")
    # wait4's peak counts the pages the child had before its exec, that is
    # this Python process's (about 14 MiB): right for a program far larger
    # than that (ccusage), not for our scan tool, which reports the peak of
    # its own memory (VmHWM) instead.
    return out, time.monotonic() - start, usage.ru_maxrss  # KiB


def corpus(path, files, mb, zone):
    if not os.path.exists(os.path.join(path, "manifest.json")):
        subprocess.run([sys.executable, os.path.join(HERE, "usage_corpus.py"), path, "--files", str(files),
                        "--target-mb", str(mb), "--zone", zone, "--seed", "11"], check=True)
    size = 0
    logs = []
    for root, _, names in os.walk(os.path.join(path, "projects")):
        for n in names:
            if n.endswith(".jsonl"):
                logs.append(os.path.join(root, n))
                size += os.path.getsize(logs[-1])
    return sorted(logs), size


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--node", default="node")
    ap.add_argument("--ccusage", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--files", type=int, default=3000)
    ap.add_argument("--mb", type=int, default=1024)
    ap.add_argument("--zone", default="America/New_York")
    a = ap.parse_args()
    env = dict(os.environ, TZ=a.zone)
    os.makedirs(a.work, exist_ok=True)
    results = {}

    for label, files, mb in (("tenth", a.files // 10, a.mb // 10), ("full", a.files, a.mb)):
        claude = os.path.join(a.work, f"claude-{label}")
        logs, size = corpus(claude, files, mb, a.zone)
        index = os.path.join(a.work, f"index-{label}")
        shutil.rmtree(index, ignore_errors=True)
        out, wall, _ = run([a.tool, claude, index], env)
        cold = json.loads(out)
        results[label] = {"logs": len(logs), "bytes": size, "cold_s": wall, "cold_rss_kib": cold["peak_rss_kib"],
                          "cold_bytes_read": cold["bytes_read"]}
        if label != "full":
            continue
        line_file = os.path.join(a.work, "line.jsonl")
        with open(line_file, "w") as f:
            f.write(json.dumps({"type": "assistant", "message": {"id": "msg_bench", "model": "claude-sonnet-4-5",
                                "usage": {"input_tokens": 100, "output_tokens": 50}}, "requestId": "req_bench",
                                "timestamp": "2025-03-10T12:00:00.000Z"}, separators=(",", ":")) + "\n")
        line_bytes = os.path.getsize(line_file)
        with open(logs[len(logs) // 2], "a") as f, open(line_file) as g:
            f.write(g.read())
        out, wall, _ = run([a.tool, claude, index], env)
        restart = json.loads(out)
        results[label].update(restart_s=wall, restart_rss_kib=restart["peak_rss_kib"], restart_bytes_read=restart["bytes_read"],
                              appended_line_bytes=line_bytes)
        out, wall, _ = run([a.tool, claude, index, "--append", logs[len(logs) // 3], line_file], env)
        appended = json.loads(out)
        results[label].update(append_round_ms=appended["append_ms"], append_round_bytes=appended["append_bytes"])
        home = os.path.join(a.work, "home")
        os.makedirs(home, exist_ok=True)
        cc_env = dict(env, CLAUDE_CONFIG_DIR=claude, HOME=home, NO_COLOR="1")
        _, wall, rss = run([a.node, a.ccusage, "daily", "--json", "--offline"], cc_env)
        results[label].update(ccusage_s=wall, ccusage_rss_kib=rss)

    full = results["full"]
    print(json.dumps(results, indent=1))
    print(f"cold scan {full['cold_s']:.2f} s vs ccusage {full['ccusage_s']:.2f} s: "
          f"{full['ccusage_s'] / full['cold_s']:.1f}x faster; restart {full['restart_s']:.3f} s reading "
          f"{full['restart_bytes_read']} bytes (the appended line is {full['appended_line_bytes']}); "
          f"one appended line in {full['append_round_ms']:.2f} ms; peak memory {full['cold_rss_kib'] / 1024:.1f} MiB "
          f"(a tenth of the logs: {results['tenth']['cold_rss_kib'] / 1024:.1f} MiB), "
          f"ccusage {full['ccusage_rss_kib'] / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
