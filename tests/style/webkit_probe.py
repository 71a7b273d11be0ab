#!/usr/bin/env python3
"""Reads computed styles of the style fixture in WebKitGTK.

Usage: webkit_probe.py FIXTURE_URL CASES_JSON
CASES_JSON is a file with {"probe": <JS function source>, "cases": [...]}.
Prints one JSON list with the value of every case, in order, then exits.
Run under xvfb-run; exits with code 3 when the GI bindings are missing.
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

WIDE = 1100


def main():
    url, cases_path = sys.argv[1], sys.argv[2]
    with open(cases_path, encoding="utf-8") as f:
        data = json.load(f)
    probe, cases = data["probe"], data["cases"]

    win = Gtk.Window()
    win.set_default_size(WIDE, 800)
    view = WebKit2.WebView()
    win.add(view)
    win.show_all()

    loop = GLib.MainLoop()
    state = {"results": [], "error": None}

    def evaluate(script, done):
        def finished(v, res):
            try:
                done(v.evaluate_javascript_finish(res).to_string())
            except GLib.Error as e:
                state["error"] = e.message
                loop.quit()
        view.evaluate_javascript(script, -1, None, None, None, finished)

    # Group by width so that the window is resized once per width.
    groups = {}
    for i, c in enumerate(cases):
        groups.setdefault(c.get("width") or WIDE, []).append(i)
    order = sorted(groups)
    results = [None] * len(cases)

    def run_group(k):
        if k == len(order):
            state["results"] = results
            loop.quit()
            return
        width = order[k]
        win.resize(width, 800)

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
                    GLib.timeout_add(50, lambda: (wait_width(tries + 1), False)[1])
            evaluate("String(window.innerWidth)", got)
        wait_width()

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            run_group(0)

    view.connect("load-changed", on_load)
    GLib.timeout_add_seconds(60, lambda: (state.update(error="timeout"), loop.quit(), False)[2])
    view.load_uri(url)
    loop.run()
    if state["error"]:
        print(state["error"], file=sys.stderr)
        sys.exit(1)
    print(json.dumps(state["results"], ensure_ascii=False))


if __name__ == "__main__":
    main()
