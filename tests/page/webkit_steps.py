#!/usr/bin/env python3
"""Runs a list of page steps in WebKitGTK and reads the screen's pixels.

Usage: webkit_steps.py PAGE_URL STEPS_JSON
STEPS_JSON is a file with {"width": W, "height": H, "steps": [{"script":
<JS expression>, "wait": ms}, ...]}. The page (the test host's application
page) is loaded; each step's script is evaluated, and may return a promise;
its value is JSON text. When that value holds "points" ([[x, y], ...] in the
top page's CSS pixels), the colours of the web view at those points are read
`wait` ms later, after the engine painted. Prints one JSON list with
{"value": ..., "pixels": [[r, g, b], ...]} per step. Run under xvfb-run;
exits with code 3 when the GI bindings are missing.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from webkit_kit import WebKitPage  # noqa: E402
from gi.repository import Gdk  # noqa: E402  (loaded by the kit)


def read_pixels(view, points):
    """The colours at view coordinates, read back from the window system."""
    win = view.get_window()
    alloc = view.get_allocation()
    if win is None or not points:
        return []
    shot = Gdk.pixbuf_get_from_window(win, 0, 0, alloc.width, alloc.height)
    if shot is None:
        return []
    data = shot.get_pixels()
    stride, n = shot.get_rowstride(), shot.get_n_channels()
    out = []
    for x, y in points:
        x, y = int(round(x)), int(round(y))
        if not (0 <= x < shot.get_width() and 0 <= y < shot.get_height()):
            out.append(None)
            continue
        i = y * stride + x * n
        out.append([data[i], data[i + 1], data[i + 2]])
    return out


def main():
    url, steps_path = sys.argv[1], sys.argv[2]
    with open(steps_path, encoding="utf-8") as f:
        data = json.load(f)
    page = WebKitPage(data.get("width", 1280), data.get("height", 860))
    results = []
    steps = data["steps"]

    def run_step(k):
        if k == len(steps):
            page.done()
            return
        step = steps[k]
        # A promise is awaited through a global slot that the poll reads.
        script = ("(function(){window.__zvxStep=undefined;Promise.resolve((function(){return %s;})())"
                  ".then(function(v){window.__zvxStep=JSON.stringify(v===undefined?null:v);},"
                  "function(e){window.__zvxStep=JSON.stringify({error:String(e&&e.stack||e)});});return 'ok';})()"
                  % step["script"])

        def poll(left):
            def got(text):
                if text == "__pending__":
                    if left <= 0:
                        page.fail("step %d never settled" % k)
                        return
                    page.later(20, lambda: poll(left - 1))
                    return
                value = json.loads(text)
                if isinstance(value, dict) and "error" in value and len(value) == 1:
                    page.fail("step %d: %s" % (k, value["error"]))
                    return

                def sample():
                    pts = value.get("points") if isinstance(value, dict) else None
                    results.append({"value": value, "pixels": read_pixels(page.view, pts or [])})
                    run_step(k + 1)
                page.later(step.get("wait", 100), sample)
            page.evaluate("window.__zvxStep===undefined?'__pending__':window.__zvxStep", got)

        page.evaluate(script, lambda _: poll(500))

    page.run(url, lambda: page.when_ready(lambda: run_step(0)))
    print(json.dumps(results))


if __name__ == "__main__":
    main()
