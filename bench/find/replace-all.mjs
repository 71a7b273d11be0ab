// Replace-all of 10,000 matches in a 1 MB document, in headless Chromium.
//
// The document is 5,000 paragraphs of about 200 characters, each with two
// matches and some inline formatting. Three runs on fresh copies:
//   replace-all  the find panel's replace-all (the flat text kept up to
//                date between passes, the document walked once)
//   per-pass     the same replacement rebuilding the flat text from the
//                document before every pass (the plain reading of the
//                algorithm); run on a tenth of the document by default,
//                since it grows with matches x document size
//   text-nodes   a plain lower bound: String.replace on every text node,
//                which cannot find matches that cross formatting
// Prints the times and the ratios against the two baselines.
//
//   node bench/find/replace-all.mjs [paragraphs=5000] [perPassShare=0.1]
import { join } from 'node:path';
import { launchBrowser, repoRoot as root } from '../../tests/page/harness.mjs';

const paragraphs = Number(process.argv[2]) || 5000;
const share = Number(process.argv[3]) || 0.1;

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setContent('<!DOCTYPE html><html><body></body></html>');
  await page.evaluate(() => { window.ZVX = { toast() {}, esc: (s) => String(s) }; });
  for (const f of ['editor-access.js', 'find.js']) await page.addScriptTag({ path: join(root, 'frontend', 'js', 'editor', f) });
  const result = await page.evaluate(({ paragraphs, share }) => {
    const F = ZVX.findPanel._;
    const para = 'Lorem ipsum dolor sit amet, needle consectetur <b>adipiscing</b> elit, sed do eiusmod tempor ' +
      'incididunt ut labore et <i>dolore magna</i> aliqua, needle ut enim ad minim veniam quis nostrud.';
    const make = (n) => {
      const f = document.createElement('iframe');
      document.body.appendChild(f);
      f.contentDocument.open();
      f.contentDocument.write('<div class="page">' + Array(n).fill('<p>' + para + '</p>').join('') + '</div>');
      f.contentDocument.close();
      return f;
    };
    const re = () => F.compile({ query: 'needle', regex: false, wholeWord: false, caseSensitive: false }, null);
    const time = (fn) => { const t0 = performance.now(); const n = fn(); return [performance.now() - t0, n]; };

    const perPass = (pg, r, repl) => {
      const doc = pg.ownerDocument;
      let cursor = 0, n = 0;
      for (let pass = 0; pass < 19999; pass++) {
        const flat = F.buildFlat(pg);
        r.lastIndex = cursor;
        const m = r.exec(flat.text);
        if (!m) break;
        const s = m.index, e = s + m[0].length;
        let i = 0;
        while (i + 1 < flat.segs.length && flat.segs[i + 1].s <= s) i++;
        let j = i;
        while (j + 1 < flat.segs.length && flat.segs[j + 1].s <= e - 1) j++;
        const range = doc.createRange();
        range.setStart(flat.segs[i].node, s - flat.segs[i].s);
        range.setEnd(flat.segs[j].node, e - flat.segs[j].s);
        range.deleteContents();
        range.insertNode(doc.createTextNode(repl));
        n++;
        cursor = s + repl.length;
      }
      return n;
    };

    const out = {};
    let f = make(paragraphs);
    out.bytes = f.contentDocument.querySelector('.page').outerHTML.length;
    [out.fastMs, out.fastCount] = time(() => F.replaceAllIn(f.contentDocument.querySelector('.page'), re(), 'pin', false));
    f.remove();

    f = make(paragraphs);
    [out.nodesMs, out.nodesCount] = time(() => {
      const w = f.contentDocument.createTreeWalker(f.contentDocument.querySelector('.page'), 4);
      let n = 0;
      for (let t = w.nextNode(); t; t = w.nextNode()) {
        const r = re();
        t.data = t.data.replace(r, () => { n++; return 'pin'; });
      }
      return n;
    });
    f.remove();

    const small = Math.max(1, Math.round(paragraphs * share));
    f = make(small);
    [out.fastSmallMs] = time(() => F.replaceAllIn(f.contentDocument.querySelector('.page'), re(), 'pin', false));
    f.remove();
    f = make(small);
    [out.perPassMs, out.perPassCount] = time(() => perPass(f.contentDocument.querySelector('.page'), re(), 'pin'));
    f.remove();
    out.small = small;
    return out;
  }, { paragraphs, share });
  const r = (x) => x.toFixed(1);
  console.log(`document ${(result.bytes / 1e6).toFixed(2)} MB, ${result.fastCount} matches`);
  console.log(`replace-all    ${r(result.fastMs)} ms`);
  console.log(`text-nodes     ${r(result.nodesMs)} ms   (${result.nodesCount} replaced; ratio replace-all / text-nodes ${(result.fastMs / result.nodesMs).toFixed(2)})`);
  console.log(`per-pass       ${r(result.perPassMs)} ms on ${result.small} paragraphs (${result.perPassCount} matches); ` +
    `replace-all there ${r(result.fastSmallMs)} ms; ratio per-pass / replace-all ${(result.perPassMs / result.fastSmallMs).toFixed(1)}`);
} finally {
  await browser.close();
}
