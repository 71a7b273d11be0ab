#!/usr/bin/env python3
"""Runs one page scenario in WebKitGTK against the test page host.

Usage: webkit_caret.py PAGE_URL SCENARIO_JS
Waits until the page is ready, evaluates the scenario (an expression whose
value is a JSON text) and prints that text on one line. Run under xvfb-run;
exits with code 3 when the GI bindings are missing.
"""
import sys

try:
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("WebKit2", "4.1")
    from gi.repository import GLib, Gtk, WebKit2
except (ImportError, ValueError) as err:
    print(f"gi unavailable: {err}", file=sys.stderr)
    sys.exit(3)


def main():
    url, scenario_path = sys.argv[1], sys.argv[2]
    with open(scenario_path, encoding="utf-8") as f:
        scenario = f.read()
    win = Gtk.Window()
    win.set_default_size(1280, 860)
    view = WebKit2.WebView()
    win.add(view)
    win.show_all()
    loop = GLib.MainLoop()
    out = {"text": None, "error": None, "tries": 0}

    def evaluate(script, done):
        def finished(v, res):
            try:
                done(v.evaluate_javascript_finish(res).to_string())
            except GLib.Error as e:
                out["error"] = e.message
                loop.quit()
        view.evaluate_javascript(script, -1, None, None, None, finished)

    def poll():
        out["tries"] += 1
        if out["tries"] > 200:
            out["error"] = "page never became ready"
            loop.quit()
            return False
        evaluate("String(document.body && document.body.getAttribute('data-zvx-ready'))", ready)
        return False

    def ready(value):
        if value != "1":
            GLib.timeout_add(100, poll)
            return
        evaluate(scenario, finish)

    def finish(text):
        out["text"] = text
        loop.quit()

    view.load_uri(url)
    GLib.timeout_add(200, poll)
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()
    if out["error"] or out["text"] is None:
        print(out["error"] or "timed out", file=sys.stderr)
        sys.exit(1)
    print(out["text"])


if __name__ == "__main__":
    main()
