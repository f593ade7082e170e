"""Our stream assembler against a real reader of the same protocol: every
stream of the fake chat endpoint is read by the openai package's streaming
client (over HTTP from the running fake) and by chat_probe (from the same
bytes, fed whole, byte by byte and cut at every offset); the answer, the
reasoning and the tool calls must agree."""

import json
import os
import subprocess
import sys
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from fakes.launch import running  # noqa: E402

PROBE, NPM = sys.argv[1], os.path.abspath(sys.argv[2])
SKIPPED = 77
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openai_reader.mjs")


def ours(raw):
    r = subprocess.run([PROBE, "stream"], input=raw, capture_output=True, timeout=120)
    if r.returncode != 0:
        return {"probe_failed": r.stderr.decode(errors="replace")}
    return json.loads(r.stdout)


def main():
    if not os.path.isdir(os.path.join(NPM, "node_modules", "openai")):
        # Skipped, like the other checks against npm tools, in a tree where
        # tools/install-deps.sh has not run.
        print("openai is not installed in %s: run tools/install-deps.sh" % NPM)
        return SKIPPED
    with running("chat_completions", lifetime=300) as port:
        base = "http://127.0.0.1:%d" % port
        names = json.load(urllib.request.urlopen(base + "/streams"))
        raws = {name: urllib.request.urlopen(base + "/streams/" + name).read() for name in names}
        theirs = json.loads(subprocess.run(["node", READER, NPM, str(port), *names], capture_output=True,
                                           check=True, timeout=240).stdout)
    failures = 0
    for name in names:
        mine, other = ours(raws[name]), theirs[name]
        if "error" in other and name == "plain_json":
            # openai's reader refuses a reply without chunks; ours shows
            # nothing and ends: there is nothing to compare.
            if mine != {"content": "", "reasoning": "", "tool_calls": []}:
                failures += 1
                print("%s: ours %r" % (name, mine))
            continue
        if mine != other:
            failures += 1
            print("%s differs:\n ours   %r\n openai %r" % (name, mine, other))
    checked = len(names)
    print("%d passed, %d failed" % (checked - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
