// applyChange and undo on a document of 5,000 parts, in headless Chromium
// against the test page host (the real page and router).
//
// The document is built from the catalogue's templates that stand directly
// in the page body, repeated to 5,000 parts. Each round changes one
// paragraph's text through ZVX.editor.applyChange and then undoes it. The
// peer, run on the same page in the same invocation, is the bare whole-page
// snapshot road: take the page's outer HTML, change the text, and put the
// snapshot back through a template (each followed by the layout), without normalisers, selection marks,
// dirty mark or overlay. Its time is the floor of any snapshot history, so
// the ratio is what the editor's own steps cost on top.
//
//   node bench/editor/change-undo.mjs [parts=5000] [rounds=30]
//   (ZVX_BIN_DIR selects the build's bin folder, as for the page tests)
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { startHost, launchBrowser, openPage } = await import(join(here, '..', '..', 'tests', 'page', 'harness.mjs'));

const parts = Number(process.argv[2]) || 5000;
const rounds = Number(process.argv[3]) || 30;

const host = await startHost();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 20000 });
  const result = await page.evaluate(({ parts, rounds }) => {
    // The document: registry templates that fit the page body.
    const probe = document.createElement('div');
    probe.className = 'page-body';
    const tpls = [];
    for (const d of ZVX.registry) {
      if (d.singleton || d.fixed) continue;
      for (const html of [d.html, ...(d.variants || []).map((v) => v.html)]) {
        if (typeof html === 'string' && html.trim() && ZVX.partFitsIn(html, probe)) tpls.push(html);
      }
    }
    const body = [];
    for (let i = 0; i < parts; i++) body.push(i % 3 === 0 ? '<p>段落 ' + i + '</p>' : tpls[i % tpls.length]);
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
      body.join('\n') + '</div></div></body></html>', null, 'bench.html');
    const fd = document.getElementById('docFrame').contentDocument;
    const count = fd.querySelectorAll('.page-body > *').length;
    const ed = ZVX.editor;
    const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];

    const change = [], undo = [];
    for (let r = 0; r < rounds; r++) {
      const p = fd.querySelector('.page-body > p');
      ed.select([p]);
      let t0 = performance.now();
      ed.applyChange(() => { p.textContent = 'changed ' + r; });
      change.push(performance.now() - t0);
      t0 = performance.now();
      ed.undo();
      undo.push(performance.now() - t0);
    }

    const peerChange = [], peerUndo = [];
    for (let r = 0; r < rounds; r++) {
      const page = fd.querySelector('.page');
      let t0 = performance.now();
      const snap = page.outerHTML;
      page.querySelector('.page-body > p').textContent = 'changed ' + r;
      void fd.body.offsetHeight;  // as the editor, which lays out to draw its frames
      peerChange.push(performance.now() - t0);
      t0 = performance.now();
      const tpl = fd.createElement('template');
      tpl.innerHTML = snap;
      page.replaceWith(tpl.content.firstElementChild);
      void fd.body.offsetHeight;  // the peer also pays for the new layout
      peerUndo.push(performance.now() - t0);
    }
    return {
      count, bytes: fd.querySelector('.page').outerHTML.length,
      change: median(change), undo: median(undo), peerChange: median(peerChange), peerUndo: median(peerUndo),
    };
  }, { parts, rounds });
  const f = (ms) => ms.toFixed(2) + ' ms';
  console.log(`document: ${result.count} parts in the page body, ${(result.bytes / 1024).toFixed(0)} KiB of page HTML; ${rounds} rounds, medians`);
  console.log(`applyChange  editor ${f(result.change)}   snapshot peer ${f(result.peerChange)}   ratio ${(result.change / result.peerChange).toFixed(1)}`);
  console.log(`undo         editor ${f(result.undo)}   snapshot peer ${f(result.peerUndo)}   ratio ${(result.undo / result.peerUndo).toFixed(1)}`);
} finally {
  await browser.close();
  await host.stop();
}
