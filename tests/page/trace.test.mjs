// The image trace dialog in the real page against the real tracer: the
// traced SVG made ready and placed in its frame, the working copy and the
// sizes sent, the newest preview winning, the controls that dim, and
// saving as a user icon (inside the frame a group, sticking out a nested
// clipping svg), in Chromium and in WebKitGTK.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startEditing, loadBody, inTopModal as top, closeModals, modalCount } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page, dir;

before(async () => {
  ed = await startEditing();
  page = ed.page;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-trace-'));
});
after(async () => { await ed?.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
afterEach(async () => {
  await page.evaluate(() => { if (window.__realInvoke) { ZVX.host.invoke = window.__realInvoke; delete window.__realInvoke; } });
  await closeModals(page);
});

/** Writes a PNG of w × h (a blue disc and a red box on white) and returns its path. */
async function pngFile(name, w, h) {
  const url = await page.evaluate(([a, b]) => {
    const c = document.createElement('canvas');
    c.width = a; c.height = b;
    const g = c.getContext('2d');
    g.fillStyle = '#ffffff'; g.fillRect(0, 0, a, b);
    g.fillStyle = '#1e88e5'; g.beginPath(); g.arc(a / 2, b / 2, Math.min(a, b) / 4, 0, 7); g.fill();
    g.fillStyle = '#e53935'; g.fillRect(a / 10, b * 0.7, a / 5, b / 5);
    return c.toDataURL('image/png');
  }, [w, h]);
  const file = path.join(dir, name);
  fs.writeFileSync(file, Buffer.from(url.split(',')[1], 'base64'));
  return file;
}

/** Records every image-tool call ({cmd, maxSize, ...}) made from now on. */
const recordCalls = () => page.evaluate(() => {
  window.__calls = [];
  if (!window.__realInvoke) window.__realInvoke = ZVX.host.invoke;
  ZVX.host.invoke = function (cmd, args) {
    if (cmd === 'trace_image_to_svg' || cmd === 'remove_bg_to_png') window.__calls.push({ cmd, maxSize: args.maxSize, colorMode: args.colorMode });
    return window.__realInvoke.apply(this, arguments);
  };
});

const naturalSize = (src) => page.evaluate((s) => new Promise((r) => { const i = new Image(); i.onload = () => r([i.naturalWidth, i.naturalHeight]); i.src = s; }), src);

async function openDialog() {
  await page.evaluate(() => { window.__t = ZVX.imageTraceDialog(); });
  await page.waitForSelector(top('.zvx-trace-drop'));
}
const state = () => page.evaluate(() => window.__t.traceState());
const status = () => page.textContent(top('.zit-status'));
async function dropPath(file) {
  await page.evaluate((p) => document.querySelector('#zvx-modal-root .zvx-trace-drop').__zvxOnDropPath(p), file);
}
const waitPreview = () => page.waitForFunction(() => /^プレビュー: \d+ KB/.test(document.querySelector('#zvx-modal-root .zit-status').textContent) &&
  document.querySelector('#zvx-modal-root .zit-busy').hidden, null, { timeout: 20000 });

test('the traced text is made ready and placed in its frame', async () => {
  const got = await page.evaluate(() => {
    const S = ZVX.traceSvg;
    const raw = '<?xml version="1.0" encoding="UTF-8"?>\n<!-- Generator -->\n<svg version="1.1" xmlns="http://www.w3.org/2000/svg" width="400" height="200">\n' +
      '<path d="M0 0L10 0L10 10Z" fill="#000000" transform="translate(100,50)"/>\n</svg>\n';
    const fin = S.finalise(raw);
    const rel = { x: 0.25, y: 0.25, w: 0.5, h: 0.5 };   // the object: 200 × 100 at (100, 50)
    const aspect = S.objectAspect(rel, S.viewBoxOf(fin));
    const frame = S.frameSize(1);
    const place = S.fit(frame, aspect, 8);
    const inside = S.composite(fin, rel, place, frame, aspect);
    const out = S.composite(fin, rel, { x: -100, y: 300, w: 500 }, frame, aspect);
    return {
      fin, kept: S.finalise('<svg viewBox="0 0 5 5" width="9" height="9"></svg>'),
      aspect, frames: [S.frameSize(4 / 3), S.frameSize(3 / 4)], place, inside, out,
    };
  });
  assert.ok(got.fin.startsWith('<!-- Generator -->\n<svg version="1.1" xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">\n<path '), got.fin);
  assert.equal(got.kept, '<svg viewBox="0 0 5 5" width="9" height="9"></svg>');
  assert.equal(got.aspect, 2);
  assert.deepEqual(got.frames, [{ w: 4000 / 3, h: 1000 }, { w: 1000, h: 4000 / 3 }]);
  assert.deepEqual(got.place, { x: 80, y: 290, w: 840 });
  // Inside the frame: one group with translate and scale, never a nested svg.
  assert.match(got.inside, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="0 0 1000 1000" preserveAspectRatio="xMidYMid meet"><g transform="translate\(-340,80\) scale\(4.2\)">\n<path /);
  assert.equal((got.inside.match(/<svg/g) || []).length, 1);
  // Sticking out: a nested svg clips it, numbers to two decimals.
  assert.match(got.out, /<svg x="-100" y="300" width="500" height="250" viewBox="100 50 200 100" preserveAspectRatio="xMidYMid meet">\n<path/);
});

test('the newest preview wins: an older result that arrives late is dropped, a queued one is never sent', async () => {
  const got = await page.evaluate(async () => {
    const held = [], shown = [], sent = [];
    const runner = ZVX.imageIntake.latestRunner(10, () => new Promise((resolve) => { sent.push(held.length); held.push(resolve); }),
      { show: (v) => shown.push(v), fail: () => shown.push('fail'), busy: () => {} });
    const tick = () => new Promise((r) => setTimeout(r, 0));
    runner.now();                  // A, sent and held
    await tick();
    runner.now();                  // B, waits its turn
    const c = runner.now();        // C, overtakes B
    await tick();
    held[0]('A');
    await tick();
    held[1]('C');
    await c;
    return { shown, sent: held.length };
  });
  assert.deepEqual(got, { shown: ['C'], sent: 2 });
});

test('an image becomes a working copy, previews at 480, and a typed name survives the next image', async () => {
  const big = await pngFile('photo.png', 2400, 1800);
  const small = await pngFile('logo.png', 300, 200);
  await recordCalls();
  await openDialog();
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('zvx-trace-drop')), true);
  await dropPath(big);
  await waitPreview();
  let st = await state();
  assert.equal(st.name, 'photo');
  const size = await page.evaluate((src) => new Promise((r) => { const i = new Image(); i.onload = () => r([i.naturalWidth, i.naturalHeight]); i.src = src; }), st.image);
  assert.deepEqual(size, [1200, 900]);
  assert.deepEqual(await page.evaluate(() => window.__calls.map((c) => c.maxSize)), [480]);
  assert.ok(st.trace && st.place, JSON.stringify(st));

  // "白黒" dims the layering and traces in binary; "ピクセル" dims the curve sliders.
  await page.click(top('button[data-p="colorMode"][data-v="bw"]'));
  await page.click(top('button[data-p="mode"][data-v="pixel"]'));
  const dims = await page.evaluate(() => ['hierarchical', 'cornerThreshold', 'segmentLength', 'spliceThreshold', 'filterSpeckle']
    .map((k) => document.querySelector(`#zvx-modal-root [data-row="${k}"]`).classList.contains('dim')));
  assert.deepEqual(dims, [true, true, true, true, false]);
  await page.waitForFunction(() => window.__calls.length === 2 && document.querySelector('#zvx-modal-root .zit-busy').hidden, null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.__calls[1].colorMode), 'bw');

  // A typed name stays; an automatic one follows the file.
  await page.fill(top('.zit-name'), '自分の名前');
  await dropPath(small);
  await waitPreview();
  assert.equal((await state()).name, '自分の名前');
  await page.fill(top('.zit-name'), '');
  await dropPath(big);
  await waitPreview();
  assert.equal((await state()).name, 'photo');

  // A file that is not an image is refused in the dialog's words.
  const txt = path.join(dir, 'note.txt');
  fs.writeFileSync(txt, 'not an image');
  await dropPath(txt);
  await page.waitForFunction(() => /画像/.test(document.querySelector('#zvx-modal-root .zit-status').textContent), null, { timeout: 10000 });
  assert.match(await status(), /^(画像ファイルを選択してください|画像を読み込めません: .+)$/);
});

test('the last file given wins in both dialogs, also when an earlier one finishes later', async () => {
  const big = await pngFile('first-big.png', 4000, 3000);
  const small = await pngFile('last-small.png', 300, 600);
  const dialogs = [
    { open: 'imageTraceDialog', drop: '.zvx-trace-drop', state: 'traceState' },
    { open: 'imageBgDialog', drop: '.zvx-bg-drop', state: 'bgState' },
  ];
  for (const d of dialogs) {
    // The big file's read is held until the small one is shown.
    await page.evaluate(([bigPath, d]) => {
      window.__held = null;
      window.__bigUrl = null;
      window.__bigDecode = null;
      if (!window.__realRead) window.__realRead = ZVX.host.readFileDataUrl;
      ZVX.host.readFileDataUrl = (p) => {
        const r = window.__realRead.call(ZVX.host, p);
        if (p !== bigPath) return r;
        const outer = new Promise((resolve) => { window.__held = () => resolve(r); });
        window.__bigRead = outer.then((u) => { window.__bigUrl = u; }, () => {});
        return outer;
      };
      if (!window.__realDecode) window.__realDecode = ZVX.imgData.decode;
      ZVX.imgData.decode = (src) => {
        const d = window.__realDecode.call(ZVX.imgData, src);
        if (src === window.__bigUrl) window.__bigDecode = d;
        return d;
      };
      window.__d = ZVX[d.open]();
    }, [big, d]);
    await page.waitForSelector(top(d.drop));
    await page.evaluate(([a, b, sel]) => {
      const el = document.querySelector('#zvx-modal-root ' + sel);
      el.__zvxOnDropPath(a);
      el.__zvxOnDropPath(b);
    }, [big, small, d.drop]);
    await page.waitForFunction((st) => !!window.__d[st]().image && !!window.__held, d.state, { timeout: 20000 });
    const shownSize = async () => naturalSize(await page.evaluate((st) => window.__d[st]().image, d.state));
    assert.deepEqual(await shownSize(), [300, 600], d.open);
    // Now the first file arrives: it must not replace the last one.
    // Once its read is in, it is either dropped at once or scaled (a decode
    // started by then); wait for that scaling to end as well.
    await page.evaluate(async () => {
      window.__held();
      await window.__bigRead;
      await new Promise((r) => setTimeout(r, 0));
      if (window.__bigDecode) {
        await window.__bigDecode;
        await new Promise((r) => setTimeout(r, 0));
      }
    });
    assert.deepEqual(await shownSize(), [300, 600], d.open);
    if (d.state === 'traceState') assert.equal((await page.evaluate(() => window.__d.traceState())).name, 'last-small');
    await page.evaluate(() => {
      ZVX.host.readFileDataUrl = window.__realRead;
      ZVX.imgData.decode = window.__realDecode;
    });
    await closeModals(page);
  }
});

test('saving: a group inside the frame, a nested clipping svg outside it, the settings of the newest trace', async () => {
  const file = await pngFile('mark.png', 400, 300);
  await openDialog();
  // Without an image, and without a name.
  await page.click(top('.zvx-modal-foot button.primary'));
  assert.equal(await status(), '先に画像を選択してください');
  await dropPath(file);
  await waitPreview();
  await page.fill(top('.zit-name'), '');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForSelector(top('.zvx-dialog-msg'));
  assert.equal(await page.textContent(top('.zvx-dialog-msg')), 'アイコン名を入力してください。');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.fill(top('.zit-name'), 'mark');

  // A slider changed and save pressed at once: the save waits for the new trace.
  await recordCalls();
  await page.evaluate(() => {
    const s = document.querySelector('#zvx-modal-root [data-p="colorPrecision"]');
    s.value = '3';
    s.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('#zvx-modal-root .zvx-modal-foot button.primary').click();
  });
  await page.waitForFunction(() => /^ユーザーアイコンに保存しました: mark$/.test(document.querySelector('#zvx-modal-root .zit-status').textContent), null, { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.__calls.map((c) => c.maxSize)), [480, 900]);
  assert.equal(await modalCount(page), 1, 'the dialog stays open');
  assert.match(await page.evaluate(() => document.getElementById('zvxToast').textContent), /^ユーザーアイコンに保存しました: mark（パレットの「ユーザー」から使えます）$/);
  const icon = fs.readFileSync(path.join(ed.host.appData, 'Quarnelbury', 'Zentrivox', 'icons', 'mark.svg'), 'utf8');
  assert.match(icon, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="0 0 1000 1000" preserveAspectRatio="xMidYMid meet"><g transform="translate\(/);
  assert.equal((icon.match(/<svg/g) || []).length, 1);
  assert.ok(await page.evaluate(() => ZVX.icons && ZVX.icons.userIds ? ZVX.icons.userIds.some((id) => /mark/.test(id)) : true));

  // Dragged half out of the frame with the mouse: saved again under a new name, clipped.
  const box = await page.evaluate(() => {
    const r = document.querySelector('#zvx-modal-root .zit-over rect[stroke-dasharray]').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width };
  });
  await page.mouse.move(box.x, box.y);
  await page.mouse.down();
  await page.mouse.move(box.x + box.w * 0.8, box.y, { steps: 4 });
  await page.mouse.up();
  assert.ok((await state()).place.x > 500);
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => /^ユーザーアイコンに保存しました: mark_2$/.test(document.querySelector('#zvx-modal-root .zit-status').textContent), null, { timeout: 20000 });
  const clipped = fs.readFileSync(path.join(ed.host.appData, 'Quarnelbury', 'Zentrivox', 'icons', 'mark_2.svg'), 'utf8');
  assert.match(clipped, /^<svg [^>]*viewBox="0 0 1000 1000"[^>]*><svg x="[\d.]+" y="[\d.]+" width="[\d.]+" height="[\d.]+" viewBox="[^"]+" preserveAspectRatio="xMidYMid meet">/);

  // A free frame dragged at its corner changes its ratio; the object keeps its frame coordinates.
  await page.click(top('button[data-p="aspect"][data-v="free"]'));
  const before = await state();
  const h = await page.evaluate(() => { const r = document.querySelector('#zvx-modal-root .zit-over rect[data-h="frame"]').getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  await page.mouse.move(h.x, h.y);
  await page.mouse.down();
  await page.mouse.move(h.x + 60, h.y - 80, { steps: 3 });
  await page.mouse.up();
  const afterDrag = await state();
  assert.ok(afterDrag.frame.w > afterDrag.frame.h && afterDrag.frame.h === 1000, JSON.stringify(afterDrag.frame));
  assert.deepEqual(afterDrag.place, before.place);
});

// The main steps in WebKitGTK: the dialog opens, a dropped path is traced
// natively, the preview is measured and placed.
test('the trace preview works in WebKitGTK', async (t) => {
  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  const file = await pngFile('wk.png', 320, 240);
  const steps = [
    { script: `(window.__t = ZVX.imageTraceDialog(), document.querySelector('.zvx-trace-drop').__zvxOnDropPath(${JSON.stringify(file)}), 'ok')`, wait: 0 },
    { script: `new Promise((r) => { const go = () => { const s = document.querySelector('.zit-status').textContent;
      if (/^プレビュー/.test(s) || /エラー/.test(s)) r({ status: s, st: window.__t.traceState() }); else setTimeout(go, 50); }; go(); })`, wait: 0 },
  ];
  const r = await runWebkitSteps(ed.host.url, steps);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  const { status: s, st } = r.results[1].value;
  assert.match(s, /^プレビュー: \d+ KB/);
  assert.equal(st.name, 'wk');
  assert.ok(st.place.w > 100 && st.trace.aspect > 1, JSON.stringify(st));
});
