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
import sys

try:
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import GLib, Gtk, WebKit2
except (ImportError, ValueError) as err:  # bindings not installed
    print(f"gi unavailable: {err}", file=sys.stderr)
    sys.exit(3)

TIMEOUT_S = 60


def main():
    url, probe_path = sys.argv[1], sys.argv[2]
    with open(probe_path, encoding="utf-8") as f:
        data = json.load(f)

    win = Gtk.Window()
    win.set_default_size(1280, 860)
    view = WebKit2.WebView()
    win.add(view)
    win.show_all()

    loop = GLib.MainLoop()
    state = {"results": [], "error": None}

    def fail(msg):
        state["error"] = msg
        loop.quit()

    def evaluate(script, done):
        def finished(v, res):
            try:
                done(v.evaluate_javascript_finish(res).to_string())
            except GLib.Error as e:
                fail(e.message)
        view.evaluate_javascript(script, -1, None, None, None, finished)

    load_doc = ("(function(){ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head>"
                "<body class=\"tc-slate td-comfort\">' + %s + '</body></html>', null, 't.html'); return 'ok';})()"
                % json.dumps(data["fixture"]))

    def run_zoom(k):
        if k == len(data["zooms"]):
            loop.quit()
            return
        script = "(%s)(%s)" % (data["probe"], json.dumps(data["zooms"][k]))

        def got(text):
            state["results"].append(json.loads(text))
            run_zoom(k + 1)
        evaluate(script, got)

    def wait_ready(tries=0):
        def got(v):
            if v == "1":
                evaluate(load_doc, lambda _: GLib.timeout_add(200, lambda: (run_zoom(0), False)[1]))
            elif tries > 200:
                fail("page not ready: " + v)
            else:
                GLib.timeout_add(50, lambda: (wait_ready(tries + 1), False)[1])
        evaluate("String(document.body && document.body.getAttribute('data-zvx-ready'))", got)

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            wait_ready()

    view.connect("load-changed", on_load)
    view.load_uri(url)
    GLib.timeout_add_seconds(TIMEOUT_S, lambda: (fail("timeout"), False)[1])
    loop.run()
    if state["error"]:
        print(state["error"], file=sys.stderr)
        sys.exit(1)
    print(json.dumps(state["results"]))


if __name__ == "__main__":
    main()
