#!/usr/bin/env python3
"""Keys typed in place in a long document, by kind, in WebKitGTK with real
key events: a letter that leaves its line as it was, a letter that wraps
the line, and Enter (which splits the paragraph).

  ours   the application page of the test host (zvx-invoke --serve, the
         real page and router) with a document of 100,000 paragraphs and a
         paragraph near the top open in place, formatting marks shown
  peer   a web view with the same paragraphs as a plain page (those after
         the first screens undrawn, as the editor leaves them) and the same
         paragraph editable, nothing else running: letters only, since its
         Enter does other work

Keys go to the window through xdotool, 0.2 s apart (1.5 s after an Enter). Each key's time is
taken from its keydown to the second animation frame after it (as the
editor's own key trace does); the web process's CPU time per key comes
from /proc. Medians and 90th percentiles in ms; builds and the peer take
turns, ROUNDS times.

  bench/editor/keys_webkit.py [BUILD_DIR=build] [OTHER_BUILD] [ROUNDS=2]

With DUMP=1 in the environment, each run's keys are printed in order
(l letter, w wrap, E Enter, with their ms).

Needs the GI bindings of WebKitGTK and xdotool; run under xvfb-run -a.
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from webkit_kit import WebKitPage, WebKit2, GLib  # noqa: E402
from typing_webkit import host  # noqa: E402  (the test host of a build, as the typing bench starts it)

N = 100000
DRAWN = 300          # blocks the editor draws at first in a long document
AT = 5               # the paragraph typed in
# Letters: 60 into the paragraph opened ("m" is wide: its line wraps on the
# way), then three times Enter and 20 into the new paragraph.
KEYS = ["m"] * 60 + (["Return"] + ["m"] * 20) * 3

TEXT = "段落 %d の本文です。長い文書を開いて編集できるかを確かめる文です。"

# Notes each key's kind and time in window.__keys: [kind, ms]. The field's
# height is read after each key's frames, never at a keydown: a layout
# forced there would be a cost of the probe's own.
PROBE = r"""
(function (doc, field) {
  var w = doc.defaultView, out = [];
  window.__keys = out;
  function height() { var f = field(); return f ? f.getBoundingClientRect().height : 0; }
  var last = height();
  doc.addEventListener('keydown', function (e) {
    var t0 = e.timeStamp;
    w.requestAnimationFrame(function () { w.requestAnimationFrame(function () {
      var ms = w.performance.now() - t0, h = height();
      out.push([e.key === 'Enter' ? 'Enter' : Math.abs(h - last) > 0.5 ? 'wrap' : 'letter', ms]);
      last = h;
    }); });
  }, true);
})
"""


def paragraphs():
    return "".join("<p>%s</p>\n" % (TEXT % i) for i in range(1, N + 1))


def ours_script():
    doc = ('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
           paragraphs() + "</div></div></body></html>")
    return ("(function () {"
            "ZVX.docapi.loadFromHtml(%s, null, 't.html');"
            "var fd = ZVX.docapi.frameDoc(), el = fd.querySelectorAll('.page-body > p')[%d];"
            "ZVX.editor.select([el]); ZVX.inlineEdit.startForSelection(el);"
            "(%s)(fd, function () { return ZVX.inlineEdit.currentField(); });"
            "return String(ZVX.inlineEdit.active); })()" % (json.dumps(doc), AT, PROBE))


def peer_page():
    body = ""
    for i, line in enumerate(paragraphs().split("\n")[:-1]):
        attrs = ' id="f" contenteditable="true"' if i == AT else (" data-later" if i >= DRAWN else "")
        body += line.replace("<p>", "<p%s>" % attrs, 1)
    html = ('<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><style>[data-later]{display:none}</style></head>'
            '<body><div class="page">' + body + "</div></body></html>")
    script = ("(function () { var f = document.getElementById('f'); f.focus();"
              "var r = document.createRange(); r.selectNodeContents(f); r.collapse(false);"
              "getSelection().removeAllRanges(); getSelection().addRange(r);"
              "(%s)(document, function () { return f; }); return 'true'; })()" % PROBE)
    return html, script


def web_cpu_ms():
    """CPU time of this process's web processes, in ms."""
    total = 0
    for pid in subprocess.run(["pgrep", "-P", str(os.getpid())], capture_output=True, text=True).stdout.split():
        try:
            with open("/proc/%s/comm" % pid) as f:
                if "WebKitWebProces" not in f.read():
                    continue
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total * 1000.0 / os.sysconf("SC_CLK_TCK")


def measure(url, script, ready, keys):
    """One view on url; script (once ready) opens the field; then the keys. [(kind, ms)], CPU ms per key."""
    page = WebKitPage(1400, 860)
    page.view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    out = {}

    def finish():
        def got(v):
            out["keys"] = json.loads(v)
            out["cpu"] = web_cpu_ms() - out["cpu0"]
            page.done()
        page.evaluate("JSON.stringify(window.__keys || [])", got)

    def drive():
        time.sleep(1.5)
        win = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(os.getpid())],
                             capture_output=True, text=True).stdout.split()
        if win:
            subprocess.run(["xdotool", "windowactivate", "--sync", win[-1]], capture_output=True)
        time.sleep(0.5)
        out["cpu0"] = web_cpu_ms()
        for k in keys:
            subprocess.run(["xdotool", "key", k])
            # An Enter holds the page for most of a second: the next key waits, so it is not timed in its queue.
            time.sleep(1.5 if k == "Return" else 0.2)
        time.sleep(1.0)
        GLib.idle_add(lambda: (finish(), False)[1])

    def opened(v):
        if v != "true":
            page.fail("nothing open for typing: " + v)
            return
        threading.Thread(target=drive, daemon=True).start()

    def start():
        page.later(300, lambda: page.evaluate(script, lambda v: page.later(1500, lambda: opened(v))))

    page.run(url, lambda: page.when_ready(start) if ready else start(), timeout_s=300)
    page.win.destroy()
    return out["keys"], out["cpu"] / max(1, len(keys))


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(len(v) * p))] if v else float("nan")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    other = sys.argv[2] if len(sys.argv) > 2 else None
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 2
    builds = [("ours", build)] + ([("before", other)] if other else [])
    hosts = {name: host(b) for name, b in builds}
    html, peer_script = peer_page()
    with tempfile.NamedTemporaryFile("w", suffix=".html", encoding="utf-8", delete=False) as f:
        f.write(html)
    peer_url = "file://" + urllib.parse.quote(f.name)
    letters = [k for k in KEYS if k != "Return"]
    runs = [("peer", None)] + builds
    got = {}
    try:
        for r in range(rounds):
            for name, _ in (runs if r % 2 == 0 else runs[::-1]):
                if name == "peer":
                    keys, cpu = measure(peer_url, peer_script, False, letters)
                else:
                    keys, cpu = measure(hosts[name][1], ours_script(), True, KEYS)
                if os.environ.get("DUMP"):
                    print(name, " ".join("%s:%.0f" % (k[0][0], k[1]) for k in keys), flush=True)
                got.setdefault(name, {"keys": [], "cpu": []})
                got[name]["keys"] += keys
                got[name]["cpu"].append(cpu)
    finally:
        os.remove(f.name)
        for proc, _ in hosts.values():
            proc.terminate()
            proc.wait()
    print("%d paragraphs, %d round(s); load average %.1f at the end" % (N, rounds, os.getloadavg()[0]))
    for name, _ in runs:
        g = got[name]
        parts = []
        for kind in ("letter", "wrap", "Enter"):
            v = [ms for k, ms in g["keys"] if k == kind]
            if v:
                parts.append("%s %d: p50 %5.1f p90 %5.1f" % (kind, len(v), pct(v, 0.5), pct(v, 0.9)))
        print("  %-7s web process CPU %.1f ms/key (median of rounds) | %s" % (
            name, sorted(g["cpu"])[len(g["cpu"]) // 2], " | ".join(parts)))


if __name__ == "__main__":
    main()
