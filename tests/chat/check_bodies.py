"""The request bodies the chat writes equal Python's json.dumps of the same
values (keys sorted, compact, UTF-8 as it stands), byte for byte."""

import json
import subprocess
import sys

PROBE = sys.argv[1]

SEARCH_TOOL = {"type": "function", "function": {
    "name": "web_search",
    "description": "Search the web (Google). Use it for anything current, recent or time-sensitive, for facts you "
                   "are not sure of, and whenever the user asks you to look something up. Returns titles, links "
                   "and snippets.",
    "parameters": {"type": "object", "required": ["query"], "properties": {
        "query": {"type": "string", "description": "What to search for, as you would type it into Google."}}}}}

AWKWARD = "quote \" backslash \\ tab \t nl \n cr \r bell \x07 del \x7f nul-ish \x01 \u00e9 \u2028 \U0001F600 </script>"

CASES = [
    {"system": "S", "model": "deepseek-v4.1-flash", "context": [["What is 2+2?", ""]], "tools": False},
    {"system": "Brief. Today is Thursday, December 17, 2026.", "model": "kimi-k2",
     "context": [["first", "one"], ["failed turn", ""], [AWKWARD, AWKWARD], ["", ""], ["last", ""]],
     "tools": True},
    {"system": AWKWARD, "model": AWKWARD, "context": [["weather?", ""]], "tools": True,
     "calls": [["call_1", "web_search", "{\"query\": \"Oslo\"}"], ["", "other", ""]],
     "answer": "", "reasoning": "thinking \u2026"},
    {"system": "S", "model": "m", "context": [["q", ""]], "tools": False,
     "calls": [["c", "web_search", "{}"]], "answer": "partial", "reasoning": ""},
]


def expected(case):
    messages = [{"role": "system", "content": case["system"]}]
    for q, a in case["context"]:
        messages.append({"role": "user", "content": q})
        if a:
            messages.append({"role": "assistant", "content": a})
    if case.get("calls"):
        m = {"role": "assistant", "content": case.get("answer", ""), "tool_calls": [
            {"id": i, "type": "function", "function": {"name": n, "arguments": a}} for i, n, a in case["calls"]]}
        if case.get("reasoning"):
            m["reasoning_content"] = case["reasoning"]
        messages.append(m)
    body = {"model": case["model"], "stream": True, "messages": messages}
    if case["tools"]:
        body["tools"] = [SEARCH_TOOL]
    return json.dumps(body, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def main():
    failures = 0
    for n, case in enumerate(CASES):
        got = subprocess.run([PROBE, "body"], input=json.dumps(case).encode(), capture_output=True,
                             check=True).stdout.rstrip(b"\n")
        want = expected(case)
        if got != want:
            failures += 1
            print("case %d differs:\n ours   %r\n python %r" % (n, got, want))
    print("%d passed, %d failed" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
