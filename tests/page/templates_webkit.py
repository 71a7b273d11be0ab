#!/usr/bin/env python3
"""Opens the template dialog in WebKitGTK and reports its thumbnail frames.

Usage: templates_webkit.py PAGE_URL
The page (the test host's application page) is loaded, the template dialog
opened, and once every thumbnail is written one JSON object is printed:
{"frames": [{"sandbox", "html", "painted"}], "hit"}. Run under
xvfb-run; exits with code 3 when the GI bindings are missing.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from webkit_kit import WebKitPage  # noqa: E402

PROBE = """JSON.stringify({
  written: [...document.querySelectorAll('.zvx-tpl-card iframe')].filter((f) => f.contentDocument.querySelector('.page')).length,
  frames: [...document.querySelectorAll('.zvx-tpl-card iframe')].map((f) => ({
    sandbox: f.getAttribute('sandbox'),
    html: f.contentDocument.documentElement.outerHTML,
    painted: f.contentDocument.querySelector('.page') ? f.contentDocument.querySelector('.page').getBoundingClientRect().height : 0
  })),
  hit: String(window.HIT)
})"""


def main():
    url = sys.argv[1]
    page = WebKitPage(1280, 860)
    out = {}

    def poll(left):
        def got(text):
            data = json.loads(text)
            if (data["frames"] and data["written"] >= len(data["frames"])) or left <= 0:
                # Give a script in a frame the time it would need to run.
                page.later(500, lambda: page.evaluate(PROBE, finish))
            else:
                page.later(100, lambda: poll(left - 1))
        page.evaluate(PROBE, got)

    def finish(text):
        out.update(json.loads(text))
        page.done()

    def loaded():
        page.when_ready(lambda: page.evaluate("ZVX.templateDialog({}); 'ok'", lambda _: poll(300)))

    page.run(url, loaded)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
