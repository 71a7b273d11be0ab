// A saved file looks in a browser exactly as the document looks in the
// editor's frame: the frame holds the whole style library, the file only
// what the export selected and minified, so a rule the selection missed
// shows as a pixel difference. The document holds every part of the
// registry that stands directly in the page body, in two colour and design
// themes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, dir;
const WIDTH = 1100;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-render-'));
  host = await startHost();
  browser = await launchBrowser();
  ({ page } = await openPage(browser, host.url, { width: WIDTH + 40, height: 900 }));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/**
 * Builds the document in the frame and lays the frame out at WIDTH and the
 * full height of its content, so that neither view has a scroll bar.
 * Resolves to { html, height } with the exported full-form file.
 */
async function buildDocument(tc, td, half) {
  return page.evaluate(([tc, td, width, half]) => {
    const api = ZVX.docapi;
    api.newDocument();
    api.setTheme(tc, td);
    const fd = api.frameDoc();
    const body = fd.querySelector('.page-body');
    // Runtime parts change their page when the saved file starts them, which the edit frame never does.
    const runtimeSel = api.RUNTIME.filter((e) => e.sel).map((e) => e.sel).join(',');
    const t = document.createElement('template');
    let count = 0, seen = 0;
    for (const d of ZVX.registry || []) {
      if (d.singleton) continue;
      for (const html of [d.html, ...(d.variants || []).map((v) => v.html)]) {
        if (typeof html !== 'string' || !ZVX.partFitsIn(html, body)) continue;
        if (seen++ % 2 !== half) continue;
        t.innerHTML = html;
        // Fixed-position parts sit in the viewport, not in the page: a tall frame and a tall window place them apart.
        if (t.content.querySelector(runtimeSel) || t.content.querySelector('img[src]:not([src^="data:"]), video, audio, .pagetop')) continue;
        body.appendChild(fd.importNode(t.content, true));
        count++;
      }
    }
    // The frame as a reader sees it: view mode, without the editor's marks and frames.
    if (ZVX.editor && typeof ZVX.editor.setMode === 'function') ZVX.editor.setMode('view');
    const frame = document.getElementById('docFrame');
    frame.style.cssText = `position:static;flex:none;width:${width}px;height:200px;display:block`;
    frame.parentElement.style.cssText = 'flex:none;overflow:visible;height:auto';
    const height = Math.ceil(fd.documentElement.scrollHeight);
    frame.style.height = height + 'px';
    return { html: api.exportHtml(false), height, count };
  }, [tc, td, WIDTH, half]);
}

// Antialiased edges of gradients and round shapes (the pie charts) come out
// a few levels apart between a frame and a top-level page, now and then a
// lone pixel further; a rule the export missed moves or recolours whole
// areas, thousands of pixels. The computed styles below are compared exactly.
const NOISE = 24;
const STRAY_PIXELS = 100;

/** Every element's computed style below the page, standard properties only, in document order. */
const computedStyles = () => [document.querySelector('.page'), ...document.querySelectorAll('.page *')].map((el) => {
  const cs = getComputedStyle(el);
  const out = [];
  for (let i = 0; i < cs.length; i++) if (!cs[i].startsWith('--')) out.push(cs[i] + ':' + cs.getPropertyValue(cs[i]));
  return el.tagName + '.' + el.getAttribute('class') + ' ' + out.join(';');
});

/** Pixels whose colour differs beyond the noise between two PNG screenshots, counted in the page. */
function diffPixels(a, b) {
  return page.evaluate(async ([a, b, noise]) => {
    const load = (src) => new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = reject;
      img.src = 'data:image/png;base64,' + src;
    });
    const [ia, ib] = await Promise.all([load(a), load(b)]);
    if (ia.width !== ib.width || ia.height !== ib.height) return { size: [ia.width, ia.height, ib.width, ib.height] };
    const px = (img) => {
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return g.getImageData(0, 0, img.width, img.height).data;
    };
    const da = px(ia), db = px(ib);
    let diff = 0, firstY = -1;
    for (let i = 0; i < da.length; i += 4) {
      if (Math.max(Math.abs(da[i] - db[i]), Math.abs(da[i + 1] - db[i + 1]), Math.abs(da[i + 2] - db[i + 2])) > noise) {
        diff++;
        if (firstY < 0) firstY = Math.floor(i / 4 / ia.width);
      }
    }
    return { diff, firstY, total: da.length / 4 };
  }, [a.toString('base64'), b.toString('base64'), NOISE]);
}

// Each theme pair shows every other template, so that both together show all of them.
for (const [tc, td, half] of [['tc-slate', 'td-comfort', 0], ['tc-noir', 'td-QuarnelburyHtmlDocument', 1]]) {
  test(`the saved file looks like the editor frame (${tc}, ${td})`, async () => {
    const { html, height, count } = await buildDocument(tc, td, half);
    assert.ok(count > 20, `${count} parts on the page`);
    // The whole frame inside the viewport: parts of a frame outside it are not painted.
    const top = await page.evaluate(() => Math.ceil(document.getElementById('docFrame').getBoundingClientRect().top));
    await page.setViewportSize({ width: WIDTH + 40, height: top + height + 20 });
    const frameShot = await page.locator('#docFrame').screenshot({ animations: 'disabled' });
    await page.setViewportSize({ width: WIDTH + 40, height: 900 });
    const file = path.join(dir, `${tc}.html`);
    fs.writeFileSync(file, html);
    const view = await browser.newPage({ viewport: { width: WIDTH, height } });
    try {
      await view.goto(pathToFileURL(file).href);
      await view.evaluate(() => document.fonts.ready);
      const fileShot = await view.screenshot({ animations: 'disabled' });
      if (process.env.ZVX_KEEP_SHOTS) {
        fs.writeFileSync(path.join(process.env.ZVX_KEEP_SHOTS, `${tc}-frame.png`), frameShot);
        fs.writeFileSync(path.join(process.env.ZVX_KEEP_SHOTS, `${tc}-file.png`), fileShot);
      }
      // The same computed style on every element, which names the element where the two part.
      const framePage = await (await page.$('#docFrame')).contentFrame().then((f) => f.evaluate(computedStyles));
      const filePage = await view.evaluate(computedStyles);
      assert.equal(filePage.length, framePage.length, 'same elements');
      const first = filePage.findIndex((s, i) => s !== framePage[i]);
      assert.equal(first, -1, first < 0 ? '' : `element ${first} differs:\nframe ${framePage[first]}\nfile  ${filePage[first]}`);
      // And the same pixels, which also cover what computed styles do not show.
      const d = await diffPixels(frameShot, fileShot);
      assert.deepEqual(d.size, undefined, 'same size');
      assert.ok(d.diff <= STRAY_PIXELS, `${d.diff} of ${d.total} pixels differ, first at y=${d.firstY}`);
    } finally {
      await view.close();
    }
  });
}
