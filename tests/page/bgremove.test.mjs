// The background removal dialog in the real page against the native
// command: the live preview (one request per pause, the newest shown), and
// the insertion of a fresh full-size run as one figure after the selection,
// from view mode too, in Chromium and in WebKitGTK.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startEditing, loadBody, inTopModal as top, closeModals, modalCount } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page, dir, photo;

before(async () => {
  ed = await startEditing();
  page = ed.page;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-bg-'));
  // 2000 × 1000: a red disc on white, larger than the working copy.
  const url = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 2000; c.height = 1000;
    const g = c.getContext('2d');
    g.fillStyle = '#ffffff'; g.fillRect(0, 0, 2000, 1000);
    g.fillStyle = '#e53935'; g.beginPath(); g.arc(1000, 500, 300, 0, 7); g.fill();
    return c.toDataURL('image/png');
  });
  photo = path.join(dir, 'photo.png');
  fs.writeFileSync(photo, Buffer.from(url.split(',')[1], 'base64'));
});
after(async () => { await ed?.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
afterEach(async () => {
  await page.evaluate(() => { if (window.__realInvoke) { ZVX.host.invoke = window.__realInvoke; delete window.__realInvoke; } });
  await closeModals(page);
});

const status = () => page.textContent(top('.zit-status'));
const idle = () => page.waitForFunction(() => /^透過PNG: \d+ KB（挿入時は高解像度で再処理）$/.test(document.querySelector('#zvx-modal-root .zit-status').textContent) &&
  document.querySelector('#zvx-modal-root .zit-busy').hidden, null, { timeout: 20000 });
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);

async function openWith(file) {
  await page.evaluate(() => {
    window.__calls = [];
    if (!window.__realInvoke) window.__realInvoke = ZVX.host.invoke;
    ZVX.host.invoke = function (cmd, args) {
      if (cmd === 'remove_bg_to_png') window.__calls.push({ maxSize: args.maxSize, tolerance: args.tolerance, feather: args.feather });
      return window.__realInvoke.apply(this, arguments);
    };
    ZVX.imageBgDialog();
  });
  await page.waitForSelector(top('.zvx-bg-drop'));
  if (file) {
    await page.evaluate((p) => document.querySelector('#zvx-modal-root .zvx-bg-drop').__zvxOnDropPath(p), file);
    await idle();
  }
}
const naturalSize = (src) => page.evaluate((s) => new Promise((r) => { const i = new Image(); i.onload = () => r([i.naturalWidth, i.naturalHeight]); i.src = s; }), src);

test('the preview: one request after the slider stops, at 640, transparent where the background was', async () => {
  await loadBody(page, '<p>本文</p>');
  await openWith(photo);
  assert.deepEqual(await page.evaluate(() => window.__calls), [{ maxSize: 640, tolerance: 13, feather: true }]);
  const png = await page.getAttribute(top('.zit-prev img.zit-out'), 'src');
  assert.deepEqual(await naturalSize(png), [640, 320]);
  const corner = await page.evaluate((s) => new Promise((r) => {
    const i = new Image();
    i.onload = () => { const c = document.createElement('canvas'); c.width = i.width; c.height = i.height; const g = c.getContext('2d'); g.drawImage(i, 0, 0);
      r([g.getImageData(2, 2, 1, 1).data[3], g.getImageData(320, 160, 1, 1).data[3]]); };
    i.src = s;
  }), png);
  assert.deepEqual(corner, [0, 255]);

  // Five quick slider moves: one more request, with the last value.
  await page.evaluate(() => {
    const s = document.querySelector('#zvx-modal-root [data-o="tolerance"]');
    for (const v of [20, 30, 40, 50, 60]) { s.value = String(v); s.dispatchEvent(new Event('input', { bubbles: true })); }
  });
  await page.waitForFunction(() => window.__calls.length === 2, null, { timeout: 10000 });
  await idle();
  assert.deepEqual(await page.evaluate(() => window.__calls.map((c) => c.tolerance)), [13, 60]);
  assert.equal(await page.textContent(top('.zit-right .zit-row label b')), '60');
});

test('inserting: a fresh 1400 run as one figure after the selection, in edit mode, as one undo step', async () => {
  await loadBody(page, '<p id="a">一</p><p id="b">二</p>');
  await page.evaluate(() => { ZVX.editor.select([ZVX.docapi.frameDoc().getElementById('a')]); ZVX.editor.setMode('view'); });
  const before = await steps();
  await openWith(photo);
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0, null, { timeout: 20000 });
  const got = await page.evaluate(() => {
    const pb = ZVX.docapi.frameDoc().querySelector('.page-body');
    const fig = pb.querySelector('figure');
    return { order: [...pb.children].map((e) => e.id || e.className), cap: fig.querySelector('figcaption').textContent,
      alt: fig.querySelector('img').getAttribute('alt'), src: fig.querySelector('img').src, mode: ZVX.editor.mode, toast: document.getElementById('zvxToast').textContent };
  });
  assert.deepEqual(got.order, ['a', 'zvx-figure sz-m al-center', 'b']);
  assert.deepEqual([got.cap, got.alt, got.mode, got.toast], ['キャプション', '', 'edit', '背景を透過した画像を挿入しました']);
  assert.deepEqual(await naturalSize(got.src), [1400, 700]);
  assert.deepEqual(await page.evaluate(() => window.__calls.map((c) => c.maxSize)), [640, 1400]);
  assert.equal(await steps(), before + 1);

  // Nothing selected: after the page body's last element; an empty body takes it inside.
  for (const [body, want] of [['<p id="a">一</p><p id="b">二</p>', ['a', 'b', 'zvx-figure sz-m al-center']], ['', ['zvx-figure sz-m al-center']]]) {
    await loadBody(page, body);
    await page.evaluate(() => ZVX.editor.select([]));
    await openWith(photo);
    await page.click(top('.zvx-modal-foot button.primary'));
    await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0, null, { timeout: 20000 });
    assert.deepEqual(await page.evaluate(() => [...ZVX.docapi.frameDoc().querySelector('.page-body').children].map((e) => e.id || e.className)), want);
  }

  // Without an image nothing is inserted and the dialog stays.
  await openWith(null);
  await page.click(top('.zvx-modal-foot button.primary'));
  assert.equal(await status(), '先に画像を選択してください');
  assert.equal(await modalCount(page), 1);
});

test('the main steps work in WebKitGTK: preview, then the figure after the selection', async (t) => {
  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  const doc = '<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body"><p id="a">一</p><p id="b">二</p></div></div></body></html>';
  const steps = [
    { script: `(ZVX.docapi.loadFromHtml(${JSON.stringify(doc)}, null, 't.html'), ZVX.editor.setMode('edit'),
      ZVX.editor.select([ZVX.docapi.frameDoc().getElementById('a')]), ZVX.imageBgDialog(),
      document.querySelector('.zvx-bg-drop').__zvxOnDropPath(${JSON.stringify(photo)}), 'ok')`, wait: 0 },
    { script: `new Promise((r) => { const go = () => { const s = document.querySelector('.zit-status').textContent;
      if (/^透過PNG/.test(s) || /エラー/.test(s)) r(s); else setTimeout(go, 50); }; go(); })`, wait: 0 },
    { script: `(document.querySelector('#zvx-modal-root .zvx-modal-foot button.primary').click(), new Promise((r) => { const go = () => {
      if (!document.getElementById('zvx-modal-root').children.length) r([...ZVX.docapi.frameDoc().querySelector('.page-body').children].map((e) => e.id || e.className));
      else setTimeout(go, 50); }; go(); }))`, wait: 0 },
  ];
  const r = await runWebkitSteps(ed.host.url, steps);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  assert.match(r.results[1].value, /^透過PNG: \d+ KB/);
  assert.deepEqual(r.results[2].value, ['a', 'zvx-figure sz-m al-center', 'b']);
});
