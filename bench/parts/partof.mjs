// partOf over every element of a 5,000-part document, in headless Chromium.
//
// The document is built from the catalogue's own templates that fit
// directly in the page body, repeated until it holds 5,000 parts. The peer
// run in the same invocation answers the same question by the plain scan
// (every predicate in registration order, then the part-position rule with
// another scan for the parent), which is what partOf's candidate index
// replaces. Prints both times and their ratio.
//
//   node bench/parts/partof.mjs [parts=5000] [rounds=7]
import { join } from 'node:path';
import { launchBrowser, repoRoot as root } from '../../tests/page/harness.mjs';

const FILES = ['parts.js', 'parts-text.js', 'parts-layout.js', 'parts-diagram.js', 'parts-web.js'];
const parts = Number(process.argv[2]) || 5000;
const rounds = Number(process.argv[3]) || 7;

const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.setContent('<!DOCTYPE html><html><body></body></html>');
  for (const f of FILES) await page.addScriptTag({ path: join(root, 'frontend', 'js', 'parts', f) });

  const result = await page.evaluate(({ parts, rounds }) => {
    // Templates that stand directly in the page body, plus list items and
    // tiles in their own parents, so that every kind of predicate is exercised.
    const body = document.createElement('div');
    body.className = 'page-body';
    const pageEl = document.createElement('div');
    pageEl.className = 'page';
    pageEl.appendChild(body);
    document.body.appendChild(pageEl);
    const tpls = [];
    for (const d of ZVX.registry) {
      if (d.singleton) continue;
      for (const html of [d.html, ...(d.variants || []).map((v) => v.html)]) {
        if (typeof html === 'string' && ZVX.partFitsIn(html, body)) tpls.push(html);
      }
    }
    const t = document.createElement('template');
    let n = 0;
    while (n < parts) {
      t.innerHTML = tpls[n % tpls.length];
      body.appendChild(t.content.firstElementChild);
      n++;
    }
    const els = [pageEl, ...pageEl.querySelectorAll('*')];

    const time = (fn) => {
      const samples = [];
      for (let r = 0; r < rounds; r++) {
        const t0 = performance.now();
        fn();
        samples.push(performance.now() - t0);
      }
      samples.sort((a, b) => a - b);
      return samples[samples.length >> 1];
    };
    let known = 0;
    const partOfMs = time(() => {
      known = 0;
      for (const el of els) if (ZVX.partOf(el)) known++;
    });
    const K = ZVX.partKit;
    const slotClasses = ['page-body', 'indent', 'block'];
    let scanKnown = 0;
    const scanMs = time(() => {
      scanKnown = 0;
      for (const el of els) {
        if (K.scanPartOf(el)) { scanKnown++; continue; }
        const p = el.parentElement;
        if (!p) continue;
        if (slotClasses.some((c) => p.classList.contains(c))) { scanKnown++; continue; }
        const d = K.scanPartOf(p);
        if (d && d.container && !d.childTarget) scanKnown++;
      }
    });
    return { elements: els.length, known, scanKnown, templates: tpls.length, partOfMs, scanMs };
  }, { parts, rounds });

  const perEl = (result.partOfMs * 1000) / result.elements;
  console.log(`document: ${parts} parts from ${result.templates} templates, ${result.elements} elements, ${result.known} of them parts`);
  console.log(`partOf over every element: ${result.partOfMs.toFixed(1)} ms (median of ${rounds}), ${perEl.toFixed(2)} µs per element`);
  console.log(`peer, plain scan of every predicate: ${result.scanMs.toFixed(1)} ms (${result.scanKnown} parts)`);
  console.log(`ratio partOf / plain scan: ${(result.partOfMs / result.scanMs).toFixed(2)}`);
  if (result.scanKnown !== result.known) {
    console.error('partOf and the plain scan disagree');
    process.exitCode = 1;
  }
} finally {
  await browser.close();
}
