#!/usr/bin/env python3
"""Reads computed styles of the style fixture in WebKitGTK.

Usage: webkit_probe.py FIXTURE_URL CASES_JSON
CASES_JSON is a file with {"probe": <JS function source>, "cases": [...]}.
Prints one JSON list with the value of every case, in order, then exits.
Run under xvfb-run; exits with code 3 when the GI bindings are missing.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from webkit_kit import WebKitPage  # noqa: E402

WIDE = 1100


def main():
    url, cases_path = sys.argv[1], sys.argv[2]
    with open(cases_path, encoding="utf-8") as f:
        data = json.load(f)
    probe, cases = data["probe"], data["cases"]

    page = WebKitPage(WIDE, 800)
    evaluate = page.evaluate
    state = {"results": []}

    # Group by width so that the window is resized once per width.
    groups = {}
    for i, c in enumerate(cases):
        groups.setdefault(c.get("width") or WIDE, []).append(i)
    order = sorted(groups)
    results = [None] * len(cases)

    def run_group(k):
        if k == len(order):
            state["results"] = results
            page.done()
            return
        width = order[k]
        page.win.resize(width, 800)

        def wait_width(tries=0):
            def got(v):
                if int(float(v)) == width or tries > 100:
                    batch = [cases[i] for i in groups[width]]
                    script = "JSON.stringify((%s).map(%s))" % (json.dumps(batch), probe)

                    def got_values(text):
                        for i, v in zip(groups[width], json.loads(text)):
                            results[i] = v
                        run_group(k + 1)
                    evaluate(script, got_values)
                else:
                    page.later(50, lambda: wait_width(tries + 1))
            evaluate("String(window.innerWidth)", got)
        wait_width()

    page.run(url, lambda: run_group(0))
    print(json.dumps(state["results"], ensure_ascii=False))


if __name__ == "__main__":
    main()
