// Export of a large document, in the real page (headless Chromium against
// the test page host): 1,000 parts from the registry's own templates and 30
// embedded images of about 1 MB each. The lower bound run in the same
// invocation is the bare outerHTML of the same page element, which every
// export has to produce anyway; the export adds the cleaning copy, the
// style selection, the sprite and the runtime block on top of it.
//
//   node bench/document/export.mjs [BUILD_DIR=build] [parts=1000] [images=30] [rounds=7]
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { existsSync } from 'node:fs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', '..', 'build'));
const parts = Number(process.argv[3]) || 1000;
const images = Number(process.argv[4]) || 30;
const rounds = Number(process.argv[5]) || 7;
if (!existsSync(join(build, 'bin', 'zvx-invoke'))) {
  console.error(`missing ${join(build, 'bin', 'zvx-invoke')}: build the project first`);
  process.exit(1);
}
process.env.ZVX_BIN_DIR = join(build, 'bin');
const { startHost, openPage, launchBrowser } = await import('../../tests/page/harness.mjs');

const host = await startHost();
// gc() between samples: a 35 MB string left from the previous sample must not be collected inside the next.
const browser = await launchBrowser({ extraArgs: ['--js-flags=--expose-gc'] });
try {
  const { page } = await openPage(browser, host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 20000 });
  const r = await page.evaluate(({ parts, images, rounds }) => {
    const api = ZVX.docapi;
    api.newDocument();
    const fd = api.frameDoc();
    const body = fd.querySelector('.page-body');
    const tpls = [];
    for (const d of ZVX.registry || []) {
      if (d.singleton) continue;
      for (const html of [d.html, ...(d.variants || []).map((v) => v.html)]) {
        if (typeof html === 'string' && ZVX.partFitsIn(html, body)) tpls.push(html);
      }
    }
    const t = document.createElement('template');
    for (let n = 0; n < parts; n++) {
      t.innerHTML = tpls[n % tpls.length];
      body.appendChild(fd.importNode(t.content, true));
    }
    // Noise does not compress: 512 x 512 random pixels make a PNG of about 1 MB.
    const canvas = document.createElement('canvas');
    canvas.width = 512; canvas.height = 512;
    const g = canvas.getContext('2d');
    const img = g.createImageData(512, 512);
    let imageBytes = 0;
    const blocks = body.children;
    for (let k = 0; k < images; k++) {
      for (let i = 0; i < img.data.length; i++) img.data[i] = (i & 3) === 3 ? 255 : (Math.random() * 256) | 0;
      g.putImageData(img, 0, 0);
      const url = canvas.toDataURL('image/png');
      imageBytes += url.length;
      const fig = fd.createElement('figure');
      fig.className = 'zvx-figure';
      fig.innerHTML = '<img alt="">';
      fig.firstChild.setAttribute('src', url);
      body.insertBefore(fig, blocks[Math.floor((k * blocks.length) / images)] || null);
    }
    const livePage = fd.querySelector('.page');
    // The three runs take turns in every round, so that a slow moment of the machine hits all of them.
    const runs = { bare: () => livePage.outerHTML, full: () => api.exportHtml(false), minimal: () => api.exportHtml(true) };
    const samples = { bare: [], full: [], minimal: [] };
    const sizes = {};
    for (let i = 0; i < rounds; i++) {
      for (const k of Object.keys(runs)) {
        if (typeof gc === 'function') gc();
        const t0 = performance.now();
        sizes[k] = runs[k]().length;
        samples[k].push(performance.now() - t0);
      }
    }
    const median = (k) => {
      const list = samples[k].slice().sort((a, b) => a - b);
      return { ms: list[list.length >> 1], size: sizes[k] };
    };
    const bare = median('bare'), full = median('full'), minimal = median('minimal');
    return { templates: tpls.length, elements: livePage.querySelectorAll('*').length, imageBytes, bare, full, minimal };
  }, { parts, images, rounds });

  const mb = (n) => (n / 1048576).toFixed(1) + ' MB';
  console.log(`document: ${parts} parts from ${r.templates} templates, ${r.elements} elements, ${images} images (${mb(r.imageBytes)} of data URLs)`);
  console.log(`lower bound, bare outerHTML of the page: ${r.bare.ms.toFixed(1)} ms (median of ${rounds}), ${mb(r.bare.size)}`);
  console.log(`exportHtml(false), full form:           ${r.full.ms.toFixed(1)} ms, ${mb(r.full.size)}`);
  console.log(`exportHtml(true), minimal form:         ${r.minimal.ms.toFixed(1)} ms, ${mb(r.minimal.size)}`);
  console.log(`ratio full export / outerHTML: ${(r.full.ms / r.bare.ms).toFixed(2)}; minimal / outerHTML: ${(r.minimal.ms / r.bare.ms).toFixed(2)}`);
} finally {
  await browser.close();
  await host.stop();
}
