#!/usr/bin/env python3
"""Runs one page scenario in WebKitGTK against the test page host.

Usage: webkit_caret.py PAGE_URL SCENARIO_JS
Waits until the page is ready, evaluates the scenario (an expression whose
value is a JSON text) and prints that text on one line. Run under xvfb-run;
exits with code 3 when the GI bindings are missing.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from webkit_kit import WebKitPage  # noqa: E402


def main():
    url, scenario_path = sys.argv[1], sys.argv[2]
    with open(scenario_path, encoding="utf-8") as f:
        scenario = f.read()
    page = WebKitPage(1280, 860)
    out = {"text": None}

    def finish(text):
        out["text"] = text
        page.done()

    page.run(url, lambda: page.when_ready(lambda: page.evaluate(scenario, finish), every_ms=100))
    if out["text"] is None:
        print("timed out", file=sys.stderr)
        sys.exit(1)
    print(out["text"])


if __name__ == "__main__":
    main()
