#!/usr/bin/env python3
"""Applies both theme editors unchanged in WebKitGTK and reports the tokens.

Usage: themes_webkit.py PAGE_URL
A document in tc-ocean and td-ledger is loaded; the computed colour and
design tokens of its body are read, the custom colour dialog and then the
custom design dialog are opened and applied without a change, and the
tokens are read again. Prints one JSON object {before, after, tc, td, base}.
Run under xvfb-run; exits with code 3 when the GI bindings are missing.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from webkit_kit import WebKitPage  # noqa: E402

SETUP = """(() => {
  ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-ocean td-ledger">' +
    '<div class="page"><header class="page-header"><h1 class="title-hero">T</h1></header><div class="page-body">' +
    '<h2 class="title-lg">見出し</h2><table class="table"><tr><td>1</td></tr></table></div></div></body></html>', null, 't.html');
  window.__zvxRead = () => {
    const fd = ZVX.docapi.frameDoc();
    const cs = fd.defaultView.getComputedStyle(fd.body);
    const out = {};
    for (const k of ZVX.colorgen.TOKEN_ORDER.concat(ZVX.designgen.TOKENS)) {
      const v = cs.getPropertyValue(k).trim();
      const c = ZVX.colorgen.hx(v);
      out[k] = c ? ZVX.colorgen.hex(c) : v.toLowerCase().replace(/\\s*,\\s*/g, ',')
        .replace(/#([0-9a-f])([0-9a-f])([0-9a-f])\\b/g, '#$1$1$2$2$3$3');
    }
    return out;
  };
  window.__zvxBefore = window.__zvxRead();
  ZVX.customThemeDialog();
  return 'ok';
})()"""

PRESS = "document.querySelector('#zvx-modal-root > :last-child .zvx-modal-foot button.primary').click(); 'ok'"

REPORT = """JSON.stringify({ before: window.__zvxBefore, after: window.__zvxRead(), tc: ZVX.doc.tc, td: ZVX.doc.td,
  base: ZVX.doc.customDesign && ZVX.doc.customDesign._base,
  open: document.getElementById('zvx-modal-root').children.length })"""


def main():
    url = sys.argv[1]
    page = WebKitPage(1280, 860)
    out = {}

    def finish(text):
        out.update(json.loads(text))
        page.done()

    def step(script, ms, then):
        page.later(ms, lambda: page.evaluate(script, lambda _: then()))

    def loaded():
        page.when_ready(lambda: page.evaluate(SETUP, lambda _: step(PRESS, 400, lambda: step(
            "ZVX.customDesignDialog(); 'ok'", 400, lambda: step(PRESS, 600, lambda: page.later(
                400, lambda: page.evaluate(REPORT, finish)))))))

    page.run(url, loaded)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
