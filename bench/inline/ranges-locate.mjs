// Source ranges and caret lookup of the inline model on a 100 KB field
// with 3,000 elements, in headless Chromium, against two peers:
//   ranges        ZVX.inline.ranges (shallow clones for the tags, one
//                 scratch copy per parent for text)
//   outer/inner   the plain reading of the measuring: outerHTML and
//                 innerHTML of every element (grows with nesting depth)
//   parse5        parse5's parser with source locations in node, the same
//                 offsets from the text (start-up left out: warmed first)
//   locate        ZVX.inline.locate for 1,000 offsets over one ranges list
// Every figure is the median of the runs; the ratios are against ranges.
//
//   node bench/inline/ranges-locate.mjs [elements=3000] [runs=7]
import { join } from 'node:path';
import { parseFragment } from 'parse5';
import { launchBrowser, repoRoot as root } from '../../tests/page/harness.mjs';

const elements = Number(process.argv[2]) || 3000;
const runs = Number(process.argv[3]) || 7;

/** A field of nested decorations: text with references, links, bold, spans with style, line breaks. */
function field(n) {
  const words = 'Lorem &amp; 日本語 ';
  let html = '', made = 0, k = 0;
  while (made < n) {
    const kind = k++ % 5;
    if (kind === 0) { html += words + '<strong>' + words + '<em>強調 &lt;x&gt;</em></strong>'; made += 2; }
    else if (kind === 1) { html += '<a href="https://example.com/?a=1&amp;b=' + k + '">' + words + '</a><br>'; made += 2; }
    else if (kind === 2) { html += '<span style="color: var(--accent); font-size: 1.2em;">' + words + '<span class="mark">m</span></span>'; made += 2; }
    else if (kind === 3) { html += '<ruby>漢字<rt>かんじ</rt></ruby>' + words; made += 2; }
    else { html += '<span class="badge">新</span>' + words; made += 1; }
  }
  return html;
}

const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
const html = field(elements);

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setContent('<!DOCTYPE html><html><body></body></html>');
  await page.evaluate(() => { window.ZVX = {}; });
  await page.addScriptTag({ path: join(root, 'frontend', 'js', 'dialogs', 'inline-model.js') });
  const r = await page.evaluate(({ html, runs }) => {
    const I = ZVX.inline;
    const model = I.parse(html);
    const count = model.frag.querySelectorAll('*').length;
    /** The plain reading: every element's outer and inner HTML measured. */
    function outerInner(m) {
      const out = [];
      const scratch = document.createElement('div');
      (function walk(list, at, depth) {
        for (const n of list) {
          if (n.nodeType === 3) { scratch.textContent = n.data; const l = scratch.innerHTML.length; out.push([at, at + l]); at += l; }
          else if (n.nodeType === 8) { at += n.data.length + 7; }
          else if (n.nodeType === 1) {
            const outer = n.outerHTML.length, inner = n.innerHTML.length;
            const close = I.VOID_TAGS.includes(n.localName) ? 0 : n.localName.length + 3;
            const start = at + outer - inner - close;
            walk(n.childNodes, start, depth + 1);
            out.push([at, at + outer]);
            at += outer;
          }
        }
        return at;
      })(m.frag.childNodes, 0, 0);
      return out;
    }
    const time = (fn) => { const t0 = performance.now(); fn(); return performance.now() - t0; };
    const rangesMs = [], plainMs = [], locateMs = [];
    let list = null;
    for (let i = 0; i < runs; i++) {
      rangesMs.push(time(() => { list = I.ranges(model); }));
      plainMs.push(time(() => outerInner(model)));
      const len = html.length;
      locateMs.push(time(() => { for (let j = 0; j < 1000; j++) I.locate(model, (j * 7919) % len, list); }));
    }
    return { bytes: html.length, count, rangesMs, plainMs, locateMs, same: list.length };
  }, { html, runs });

  parseFragment(html, { sourceCodeLocationInfo: true });
  const p5 = [];
  for (let i = 0; i < r.rangesMs.length; i++) {
    const t0 = performance.now();
    parseFragment(html, { sourceCodeLocationInfo: true });
    p5.push(performance.now() - t0);
  }
  const ranges = median(r.rangesMs);
  const line = (name, ms) => `${name.padEnd(12)} ${ms.toFixed(2).padStart(9)} ms   ${(ms / ranges).toFixed(2)}x ranges`;
  console.log(`field: ${(r.bytes / 1024).toFixed(1)} KB, ${r.count} elements, ${r.same} ranges, median of ${runs} runs`);
  console.log(line('ranges', ranges));
  console.log(line('outer/inner', median(r.plainMs)));
  console.log(line('parse5', median(p5)));
  console.log(line('locate x1000', median(r.locateMs)));
} finally {
  await browser.close();
}
