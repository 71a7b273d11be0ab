#!/usr/bin/env python3
"""Typing in place in WebKitGTK: the time from one typed character to the
next drawn frame, in the editor's page against a bare WebKitGTK page.

  peer   a web view with the same paragraphs as a plain page and the first
         paragraph editable, nothing else running; for a long document
         (100,000 paragraphs) the paragraphs after the first screens are
         left undrawn (display: none), as the editor leaves them until the
         view nears them, so both sides draw the same
  ours   the application page of the test host (zvx-invoke --serve, the
         real page and router) with the document opened and the first
         paragraph's in-place edit open, formatting marks shown

Both views draw in software, as the editor's window does. A character goes
in through the editing command a key would run (insertText); the time is
taken to the second animation frame after it, so the page's own redraw
(the overlay follows on the next frame) and the engine's repaint both
count. 40 characters per document; medians and 90th percentiles in ms.

  bench/editor/typing_webkit.py [BUILD_DIR=build] [OTHER_BUILD]

With OTHER_BUILD (a build from before a change), its page runs too, in the
same run. Needs the GI bindings of WebKitGTK; run under xvfb-run.
"""
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from webkit_kit import WebKitPage, WebKit2  # noqa: E402

SIZES = (90, 400, 100000)
# Over this many blocks the editor draws only the first DRAWN at first
# (js/document/laterblocks.js); the peer leaves the same ones undrawn.
LONG_OVER, DRAWN = 1500, 300
KEYS = 40

# Types KEYS characters into the open field and leaves the sorted times in
# window.__typing. `field` finds the field in `doc`.
TYPING = r"""
(function (doc, field, keys) {
  var w = doc.defaultView, times = [];
  function frame() { return new Promise(function (r) { w.requestAnimationFrame(function () { w.requestAnimationFrame(r); }); }); }
  (async function () {
    await frame(); await frame();
    field.focus();
    var r = doc.createRange(); r.selectNodeContents(field); r.collapse(false);
    doc.getSelection().removeAllRanges(); doc.getSelection().addRange(r);
    for (var i = 0; i < keys; i++) {
      var t0 = performance.now();
      doc.execCommand('insertText', false, 'a');
      await frame();
      times.push(performance.now() - t0);
    }
    times.sort(function (a, b) { return a - b; });
    window.__typing = JSON.stringify(times);
  })();
})
"""


def paragraphs(n):
    return '<p id="a1">最初の段落です。</p>' + "".join(
        "<p>段落 %d の本文です。印刷すると複数のページになります。</p>" % i for i in range(2, n + 1))


def peer_script(n):
    body = paragraphs(n).replace('<p id="a1">', '<p id="a1" contenteditable="true">')
    head = ""
    if n > LONG_OVER:
        head = "<style>[data-later]{display:none}</style>"
        cut = 0
        for _ in range(DRAWN):
            cut = body.index("</p>", cut) + 4
        body = body[:cut] + body[cut:].replace("<p>", "<p data-later>")
    html = ('<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8">' + head + '</head><body><div class="page">' +
            body + "</div></body></html>")
    return html, "(%s)(document, document.getElementById('a1'), %d)" % (TYPING, KEYS)


def ours_script(n):
    doc = ('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page">' +
           paragraphs(n) + "</div></body></html>")
    return ("(function () {"
            "ZVX.docapi.loadFromHtml(%s, null, 't.html');"
            "var fd = ZVX.docapi.frameDoc(), el = fd.querySelector('#a1');"
            "ZVX.editor.select([el]); ZVX.inlineEdit.startForSelection(el);"
            "(%s)(fd, el, %d); return 'ok'; })()" % (json.dumps(doc), TYPING, KEYS))


def measure(url, script, ready):
    """Runs one view on url, then script (once the page is ready); the sorted times."""
    page = WebKitPage(1400, 860)
    page.view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    out = {}

    def got(v):
        out["times"] = json.loads(v)
        page.done()

    def poll():
        page.poll("String(window.__typing || '')", got)

    def start():
        page.later(500, lambda: page.evaluate(script, lambda _: page.later(300, poll)))

    page.run(url, lambda: page.when_ready(start) if ready else start(), timeout_s=120)
    page.win.destroy()
    return out["times"]


def host(build):
    """Starts the test host of a build; (process, page url)."""
    data = tempfile.mkdtemp(prefix="zvx-typing-")
    proc = subprocess.Popen([os.path.join(build, "bin", "zvx-invoke"), "--serve", "0"],
                            env={**os.environ, "APPDATA": data, "XDG_DATA_HOME": os.path.join(data, "data"), "XDG_CONFIG_HOME": os.path.join(data, "config")}, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return proc, proc.stdout.readline().strip()


def summary(times):
    return "median %6.1f  p90 %6.1f" % (times[len(times) // 2], times[int(len(times) * 0.9)])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    other = sys.argv[2] if len(sys.argv) > 2 else None
    builds = [("ours", build)] + ([("before", other)] if other else [])
    hosts = {name: host(b) for name, b in builds}
    try:
        for n in SIZES:
            html, script = peer_script(n)
            print("%d paragraphs" % n)
            # A file, not a data: address: the long document's page is ten megabytes.
            with tempfile.NamedTemporaryFile("w", suffix=".html", encoding="utf-8", delete=False) as f:
                f.write(html)
            peer_url = "file://" + urllib.parse.quote(f.name)
            try:
                print("  peer    %s" % summary(measure(peer_url, script, False)))
            finally:
                os.remove(f.name)
            for name, _ in builds:
                url = hosts[name][1]
                print("  %-7s %s" % (name, summary(measure(url, ours_script(n), True))))
            sys.stdout.flush()
    finally:
        for proc, _ in hosts.values():
            proc.terminate()
            proc.wait()


if __name__ == "__main__":
    main()
