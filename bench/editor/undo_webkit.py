#!/usr/bin/env python3
"""Committing a word typed in place and undoing it, in a document of
100,000 paragraphs, in WebKitGTK.

  ours   the application page of the test host (zvx-invoke --serve, the
         real page and router): a paragraph near the top opened in place,
         three letters typed, the edit committed (one history step), then
         ZVX.editor.undo()
  peer   the bare whole-page snapshot road on the same page right after:
         the page's outer HTML parsed into a template and put in place of
         the page (what any history of whole-page snapshots does at least)

Each time is the call itself and the two animation frames after it (the
engine's style, layout and paint of what changed). Builds take turns,
ROUNDS times; medians in ms.

  bench/editor/undo_webkit.py [BUILD_DIR=build] [OTHER_BUILD] [ROUNDS=3]

Needs the GI bindings of WebKitGTK; run under xvfb-run -a.
"""
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from webkit_kit import WebKitPage, WebKit2  # noqa: E402
from typing_webkit import host  # noqa: E402  (the test host of a build, as the typing bench starts it)

N = 100000

SCRIPT = r"""
(async function () {
  var fd = ZVX.docapi.frameDoc();
  function frames() { return new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); }); }
  async function timed(f) { var t0 = performance.now(); f(); var t1 = performance.now(); await frames(); return [t1 - t0, performance.now() - t1]; }
  var el = fd.querySelectorAll('.page-body > p')[5];
  ZVX.editor.select([el]);
  ZVX.inlineEdit.startForSelection(el);
  await frames();
  fd.execCommand('insertText', false, 'xyz');
  await frames();
  var commit = await timed(function () { ZVX.inlineEdit.commit(); });
  await new Promise(function (r) { setTimeout(r, 500); });
  var undo = await timed(function () { ZVX.editor.undo(); });
  var undone = fd.querySelectorAll('.page-body > p')[5].textContent.indexOf('xyz') < 0;
  await new Promise(function (r) { setTimeout(r, 500); });
  var snapshot = await timed(function () {
    var page = fd.querySelector('.page'), tpl = fd.createElement('template');
    tpl.innerHTML = page.outerHTML;
    page.replaceWith(tpl.content.firstElementChild);
  });
  window.__out = JSON.stringify({ commit: commit, undo: undo, snapshot: snapshot, undone: undone });
})(); 'ok'
"""


def document():
    ps = "".join("<p>段落 %d の本文です。長い文書を開いて編集できるかを確かめる文です。</p>\n" % i for i in range(1, N + 1))
    return ('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
            ps + "</div></div></body></html>")


def measure(build):
    proc, url = host(build)
    page = WebKitPage(1400, 860)
    page.view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    out = {}

    def got(v):
        out.update(json.loads(v))
        page.done()

    def poll():
        page.poll("String(window.__out || '')", got)

    def ready():
        page.evaluate("ZVX.docapi.loadFromHtml(%s, null, 't.html'); 'ok'" % json.dumps(document()),
                      lambda _: page.later(2000, lambda: page.evaluate(SCRIPT, lambda _: page.later(500, poll))))

    try:
        page.run(url, lambda: page.when_ready(ready), timeout_s=300)
    finally:
        page.win.destroy()
        proc.terminate()
        proc.wait()
    return out


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    other = sys.argv[2] if len(sys.argv) > 2 else None
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    builds = [("ours", build)] + ([("before", other)] if other else [])
    got = {}
    for r in range(rounds):
        for name, b in (builds if r % 2 == 0 else builds[::-1]):
            got.setdefault(name, []).append(measure(b))
    print("%d paragraphs, %d round(s); load average %.1f at the end; ms as call + the two frames after it (medians)" % (
        N, rounds, os.getloadavg()[0]))
    med = lambda rows, k, i: statistics.median(row[k][i] for row in rows)  # noqa: E731
    for name, _ in builds:
        rows = got[name]
        print("  %-7s commit %4.0f + %4.0f   undo %4.0f + %4.0f (undone in %d of %d)   peer snapshot %4.0f + %4.0f" % (
            name, med(rows, "commit", 0), med(rows, "commit", 1), med(rows, "undo", 0), med(rows, "undo", 1),
            sum(1 for row in rows if row["undone"]), len(rows), med(rows, "snapshot", 0), med(rows, "snapshot", 1)))


if __name__ == "__main__":
    main()
