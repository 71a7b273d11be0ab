#!/usr/bin/env python3
"""Runs the editor's frame-placement probe in WebKitGTK.

Usage: editor_webkit.py PAGE_URL PROBE_JSON
PROBE_JSON is a file with {"probe": <JS function source>, "fixture": <body
HTML>, "zooms": [...]}. The page (the test host's application page) is
loaded, the fixture opened as a document, and the probe run once per zoom.
Prints one JSON list of the probe's results, then exits. Run under
xvfb-run; exits with code 3 when the GI bindings are missing.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from webkit_kit import WebKitPage  # noqa: E402


def main():
    url, probe_path = sys.argv[1], sys.argv[2]
    with open(probe_path, encoding="utf-8") as f:
        data = json.load(f)
    page = WebKitPage(1280, 860)
    results = []

    load_doc = ("(function(){ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head>"
                "<body class=\"tc-slate td-comfort\">' + %s + '</body></html>', null, 't.html'); return 'ok';})()"
                % json.dumps(data["fixture"]))

    def run_zoom(k):
        if k == len(data["zooms"]):
            page.done()
            return
        script = "(%s)(%s)" % (data["probe"], json.dumps(data["zooms"][k]))

        def got(text):
            results.append(json.loads(text))
            run_zoom(k + 1)
        page.evaluate(script, got)

    def loaded():
        page.when_ready(lambda: page.evaluate(load_doc, lambda _: page.later(200, lambda: run_zoom(0))))

    page.run(url, loaded)
    print(json.dumps(results))


if __name__ == "__main__":
    main()
