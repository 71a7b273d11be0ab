// File label, recovery copy and recovery offer, printing with its close
// guard, and drag and drop, against the real router. The page's clock is
// Playwright's: it runs at real speed, and a test jumps over the 5 s and
// 1200 ms waits instead of sleeping through them.
import { test as nodeTest, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startHost, launchBrowser } from './harness.mjs';
import { docText, edit, modal, press, closeAllModals, toastText, titles, waitTitle } from './saveroad-helpers.mjs';

let host, browser, page, errors, docs, appDir, recDir, ownPid;
const test = (name, fn) => nodeTest(name, { timeout: 30000 }, fn);

before(async () => {
  host = await startHost();
  appDir = join(host.appData, 'Quarnelbury', 'Zentrivox');
  recDir = join(appDir, 'recovery');
  docs = join(host.appData, 'docs');
  mkdirSync(docs, { recursive: true });
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.clock.install();
  await page.goto(host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
  // This process's id: the name of its open-file record. The page sends the
  // record without waiting for it, so it may land just after the ready mark.
  const record = () => (existsSync(join(appDir, 'openwin'))
    ? readdirSync(join(appDir, 'openwin')).find((n) => n.endsWith('.json')) : undefined);
  for (let i = 0; i < 200 && !record(); i++) await new Promise((r) => setTimeout(r, 25));
  ownPid = Number(record().replace('.json', ''));
  // Records the commands the page sends, without changing them.
  await page.evaluate(() => {
    const real = ZVX.host.invoke;
    window.__calls = [];
    ZVX.host.invoke = (cmd, args) => { window.__calls.push([cmd, args]); return real(cmd, args); };
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

afterEach(async () => {
  await closeAllModals(page);
  await page.evaluate(() => { ZVX.docapi.newDocument(); });
});

const calls = (name) => page.evaluate((name) => {
  const list = window.__calls.filter((c) => !name || c[0] === name);
  window.__calls = window.__calls.filter((c) => name && c[0] !== name);
  return list;
}, name);
const copies = () => (existsSync(recDir) ? readdirSync(recDir).filter((n) => n.endsWith('.html')).sort() : []);
const file = (name, text = docText('本文')) => { const p = join(docs, name); writeFileSync(p, text); return p; };
const settle = () => page.waitForTimeout(150);
// The copy is written by the router on its own time: wait for what must
// come instead of guessing how long a loaded machine takes.
const ownCopyText = () => { try { return readFileSync(join(recDir, ownPid + '.html'), 'utf8'); } catch { return ''; } };
const until = async (what, ok) => {
  for (let i = 0; i < 120 && !ok(); i++) await page.waitForTimeout(25);
  assert.ok(ok(), what);
};

test('label, title, open-file record and unsaved state follow the document; a run of edits reports once', async () => {
  await calls();
  await edit(page, '一');
  await edit(page, '二');
  await edit(page, '三');
  await settle();
  const label = await page.evaluate(() => {
    const el = document.getElementById('fileLabel');
    return [el.textContent, el.title, el.classList.contains('dirty')];
  });
  assert.deepEqual(label, ['● 無題', '無題', true]);
  await waitTitle(page, host, '*無題 - Zentrivox');
  assert.equal((await titles(host)).filter((t) => t === '*無題 - Zentrivox').length, 1, 'the title is sent once');
  assert.deepEqual((await calls('set_dirty_state')).map((c) => c[1]), [{ dirty: true, name: '無題' }]);

  const a = file('label.html');
  await page.evaluate((p) => ZVX.openPath(p), a);
  await settle();
  assert.deepEqual(await page.evaluate(() => document.getElementById('fileLabel').textContent), a);
  await waitTitle(page, host, 'label.html - Zentrivox');
  assert.deepEqual((await calls('mark_open_file')).map((c) => c[1].path), [a]);
  assert.deepEqual((await calls('set_dirty_state')).map((c) => c[1]), [{ dirty: false, name: 'label.html' }]);
  await edit(page, '四');
  await settle();
  await waitTitle(page, host, '*label.html - Zentrivox');
  assert.deepEqual(await calls('mark_open_file'), []);
});

test('the recovery copy comes 5 s after the last edit, at once on leaving the window, and goes with a save', async () => {
  const a = file('rec.html');
  await page.evaluate((p) => ZVX.openPath(p), a);
  await calls();
  await edit(page, '打鍵1');
  await page.clock.fastForward(4000);
  await edit(page, '打鍵2');
  await page.clock.fastForward(4000);
  await settle();
  assert.deepEqual(copies(), [], 'nothing while typing');
  await page.clock.fastForward(1100);
  // The copy's text is written before its record: both must be there.
  await until('the copy after 5 s', () => /打鍵2/.test(ownCopyText()) && existsSync(join(recDir, ownPid + '.json')));
  assert.deepEqual(copies(), [ownPid + '.html']);
  const meta = JSON.parse(readFileSync(join(recDir, ownPid + '.json'), 'utf8'));
  assert.deepEqual([meta.pid, meta.name, meta.path], [ownPid, 'rec.html', a]);

  // Leaving the window 2 s after an edit writes at once; leaving again writes nothing.
  await edit(page, '打鍵3');
  await page.clock.fastForward(2000);
  await calls();
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await until('the copy on leaving the window', () => /打鍵3/.test(ownCopyText()));
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await settle();
  assert.equal((await calls('write_recovery')).length, 1);

  // Leaving the window while a copy is being written: the edits made
  // meanwhile follow as soon as that write ends, not after the timer.
  await page.evaluate(async () => {
    const real = ZVX.host.invoke;
    let release;
    const gate = new Promise((r) => { release = r; });
    window.__releaseWrite = () => { ZVX.host.invoke = real; release(); };
    ZVX.host.invoke = (cmd, args) => (cmd === 'write_recovery' ? gate.then(() => real(cmd, args)) : real(cmd, args));
  });
  await edit(page, '書込中1');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await edit(page, '書込中2');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.evaluate(() => window.__releaseWrite());
  await until('the edits made during a write', () => /書込中2/.test(ownCopyText()));

  // While referenced images still load, the copy waits for them.
  await page.evaluate(() => { window.__hydrated = null; ZVX.doc.hydrating = new Promise((r) => { window.__hydrated = r; }); });
  await edit(page, '画像待ち');
  await page.clock.fastForward(5100);
  await settle();
  assert.doesNotMatch(readFileSync(join(recDir, ownPid + '.html'), 'utf8'), /画像待ち/);
  await page.evaluate(() => window.__hydrated());
  await page.clock.fastForward(5100);
  await until('the copy once the images loaded', () => /画像待ち/.test(ownCopyText()));

  // Saving reports the clean state and deletes the copy.
  await calls();
  assert.equal(await page.evaluate(() => ZVX.doSave(false)), true);
  await settle();
  assert.deepEqual((await calls('set_dirty_state')).map((c) => c[1].dirty), [false]);
  await until('the copy goes with the save', () => copies().length === 0);
});

test('a copy another process left under this process\'s id is never cleared by this one', async () => {
  mkdirSync(recDir, { recursive: true });
  writeFileSync(join(recDir, ownPid + '.html'), docText('前の持ち主'));
  writeFileSync(join(recDir, ownPid + '.json'), JSON.stringify({ pid: ownPid, name: 'old.html', path: null, at: '2026-01-01T00:00:00Z' }));
  await edit(page, 'x');
  await page.evaluate(() => { ZVX.docapi.newDocument(); return ZVX.recoveryClear(); });
  await settle();
  assert.equal(readFileSync(join(recDir, ownPid + '.html'), 'utf8'), docText('前の持ち主'));
  for (const ext of ['html', 'json']) (await import('node:fs')).unlinkSync(join(recDir, ownPid + '.' + ext));
});

test('the recovery offer lists the copies of ended processes, newest first; later, discard and restore', async () => {
  mkdirSync(recDir, { recursive: true });
  const target = file('crashed.html');
  const leave = (pid, name, path, at, body) => {
    writeFileSync(join(recDir, pid + '.html'), docText(body));
    writeFileSync(join(recDir, pid + '.json'), JSON.stringify({ pid, name, path, at }));
  };
  leave(4000001, 'old.html', null, '2026-12-15T01:00:00Z', '古い控え');
  leave(4000002, 'crashed.html', target, '2026-12-16T01:00:00Z', '新しい控え');

  // "あとで" keeps both.
  let offer = page.evaluate(() => ZVX.offerRecovery());
  let m = await modal(page);
  assert.equal(m.title, '前回の文書を復元しますか？');
  assert.deepEqual(m.buttons, ['この控えを破棄', 'あとで', '復元する']);
  assert.match(m.text, /^保存せずに終了した文書が 2 件あります（シャットダウン・強制終了・電源断など）。復元すると、その時点の内容で開きます。/);
  const rows = await page.evaluate(() => [...document.querySelectorAll('.zvx-recrow')].map((r) => ({
    pid: r.querySelector('input[name="recPick"]').value, checked: r.querySelector('input').checked,
    name: r.querySelector('b').textContent, text: r.textContent,
  })));
  assert.deepEqual(rows.map((r) => [r.pid, r.checked, r.name]), [['4000002', true, 'crashed.html'], ['4000001', false, 'old.html']]);
  assert.match(rows[0].text, new RegExp(target.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + ' — .+・\\d+ バイト$'));
  // The Japanese form of the date whatever the machine's locale (this
  // browser's is English).
  assert.match(rows[0].text, / — 2026\/12\/1[56] \d{1,2}:\d{2}:\d{2}・/);
  assert.deepEqual(await page.evaluate(() => [ZVX.autosave.timeText('2026-01-02T03:04:05'), ZVX.autosave.timeText('x')]),
    ['2026/01/02 3:04:05', '']);
  assert.doesNotMatch(m.text, /いま開いている/);
  await press(page, 'あとで');
  await offer;
  assert.deepEqual(copies(), ['4000001.html', '4000002.html']);

  // "この控えを破棄" deletes the chosen one only.
  offer = page.evaluate(() => ZVX.offerRecovery());
  await modal(page);
  await page.check('.zvx-recrow input[value="4000001"]');
  await press(page, 'この控えを破棄');
  await offer;
  assert.equal(await toastText(page), '控えを破棄しました');
  assert.deepEqual(copies(), ['4000002.html']);

  // "復元する": a new unsaved document without a path; the copy becomes this process's own.
  await page.evaluate((p) => ZVX.openPath(p), file('current.html'));
  offer = page.evaluate(() => ZVX.offerRecovery());
  m = await modal(page);
  assert.match(m.text, /※ 復元すると、いま開いている「current\.html」は閉じます。/);
  await page.keyboard.press('Control+Enter');
  await offer;
  await settle();
  const d = await page.evaluate(() => ({ path: ZVX.doc.path, dirty: ZVX.doc.dirty, name: ZVX.doc.displayName, saveDir: ZVX.doc.saveDir }));
  assert.deepEqual(d, { path: null, dirty: true, name: 'crashed.html', saveDir: docs + '/' });
  assert.match(await page.evaluate(() => ZVX.docapi.frameDoc().body.textContent), /新しい控え/);
  assert.equal(await toastText(page), '復元しました（まだ保存されていません）');
  await waitTitle(page, host, '*crashed.html - Zentrivox');
  assert.deepEqual(copies(), [ownPid + '.html']);
  assert.equal(await page.evaluate(() => ZVX.defaultSaveTarget()), join(docs, 'crashed_2.html'));
  // Nothing left to offer: no dialog.
  await page.evaluate(() => ZVX.offerRecovery());
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  await page.evaluate(() => ZVX.recoveryClear());
});

test('printing: the native flag first, images left to load when seen loaded, only the frame prints, the guard holds the close for 1200 ms after', async () => {
  await calls();
  const r = await page.evaluate(async () => {
    const fw = document.getElementById('docFrame').contentWindow;
    const order = [];
    const realInvoke = ZVX.host.invoke;
    ZVX.host.invoke = (cmd, args) => {
      if (cmd === 'set_printing') order.push(['flag ' + args.on, args.paper, args.orientation].filter(Boolean).join(' '));
      return realInvoke(cmd, args);
    };
    // The print dialog opens with the document's paper (the native side
    // hears it with the flag).
    const keep = ZVX.doc.settings;
    ZVX.doc.settings = Object.assign({}, keep, { paper: 'b5', orientation: 'landscape' });
    // An image an opened file left to load when seen, as the open marks it.
    const img = fw.document.createElement('img');
    img.setAttribute('loading', 'lazy');
    img.setAttribute('data-zvx-lazy', '1');
    img.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    fw.document.querySelector('.page').appendChild(img);
    fw.print = () => order.push(img.hasAttribute('loading') || !img.naturalWidth ? 'frame print, image not loaded' : 'frame print');
    window.print = () => order.push('page print');
    const sel = document.getElementById('selColorTheme');
    sel.focus();
    await ZVX.doPrint();
    const during = { printing: ZVX.printing, blocks: ZVX.printBlocksClose(), focusKept: document.activeElement === sel };
    fw.dispatchEvent(new Event('afterprint'));
    img.remove();
    ZVX.host.invoke = realInvoke;
    ZVX.doc.settings = keep;
    return { order, during, after: { printing: ZVX.printing, blocks: ZVX.printBlocksClose() } };
  });
  assert.deepEqual(r.order, ['flag true b5 landscape', 'frame print', 'flag false']);
  assert.deepEqual(r.during, { printing: true, blocks: true, focusKept: false });
  assert.deepEqual(r.after, { printing: false, blocks: true });
  await page.clock.fastForward(1250);
  assert.equal(await page.evaluate(() => ZVX.printBlocksClose()), false);

  // Printing while the user edits in the document frame: the print goes on
  // until the main window gets the focus back (no "afterprint" here); a
  // frame that cannot print makes the whole page print instead.
  const r2 = await page.evaluate(async () => {
    const fw = document.getElementById('docFrame').contentWindow;
    const order = [];
    fw.focus();
    fw.print = () => { throw new Error('no printing here'); };
    window.print = () => order.push('page print');
    await ZVX.doPrint();
    const printing = ZVX.printing;
    window.dispatchEvent(new Event('focus'));
    return { order, printing, after: ZVX.printing, blocks: ZVX.printBlocksClose() };
  });
  assert.deepEqual(r2, { order: ['page print'], printing: true, after: false, blocks: true });
  await page.clock.fastForward(1250);
});

// ---- Drag and drop ------------------------------------------------------

const drop = async (paths) => {
  await host.emit('zvx:file-dropped', { paths });
  await page.waitForTimeout(300);
};

test('the road of dropped paths, by what is open and what was dropped', async () => {
  const cases = [
    [['/d/a.html'], { receiver: false, modal: false }, 'open'],
    [['/d/A.HTM', '/d/b.md'], { receiver: false, modal: false }, 'open'],
    [['/d/b.md', '/d/c.markdown'], { receiver: false, modal: false }, 'markdown'],
    [['/d/p.png'], { receiver: false, modal: false }, 'nothing'],
    [['/d/p.png'], { receiver: true, modal: true }, 'target'],
    [['/d/a.html'], { receiver: true, modal: true }, 'target'],
    [['/d/a.html'], { receiver: false, modal: true }, 'blocked'],
    [['/d/ファイル.md'], { receiver: false, modal: false }, 'markdown'],
  ];
  const got = await page.evaluate((list) => list.map(([paths, at]) => ZVX.dnd.roadOf(paths, at)), cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
});

test('dropped paths: a dialog\'s picker takes them first, by kind; behind a dialog nothing opens', async () => {
  await page.evaluate(() => {
    window.__got = [];
    const dlg = ZVX.openModal({ title: 'テスト', body: '<div class="zvx-imgpick" id="v"></div><div class="zvx-imgpick" id="p"></div>' });
    const v = dlg.body.querySelector('#v'), p = dlg.body.querySelector('#p');
    v.__zvxOnDropPath = (x) => window.__got.push(['video', x]);
    v.__zvxDropAccept = (x) => /\.mp4$/.test(x);
    p.__zvxOnDropPath = (x) => window.__got.push(['poster', x]);
    p.__zvxDropAccept = (x) => /\.png$/.test(x);
  });
  await calls();
  await drop(['/m/movie.mp4', '/m/other.png']);
  await drop(['/m/poster.png']);
  await drop(['/m/sound.wav']);  // nobody wants it: the last of all
  assert.deepEqual(await page.evaluate(() => window.__got), [
    ['video', '/m/movie.mp4'], ['poster', '/m/poster.png'], ['poster', '/m/sound.wav'],
  ]);
  const sent = (await calls()).map((c) => c[0]);
  assert.ok(sent.includes('filedrop_offscreen') && sent.includes('focus_main'), sent.join());
  await closeAllModals(page);

  // Two dialogs with pickers: the topmost one's takes the file, never the one under it.
  await page.evaluate(() => {
    window.__got = [];
    for (const name of ['under', 'top']) {
      const dlg = ZVX.openModal({ title: name, body: '<div class="zvx-imgpick"></div>' });
      dlg.body.querySelector('.zvx-imgpick').__zvxOnDropPath = (x) => window.__got.push([name, x]);
    }
  });
  await drop(['/m/photo.png']);
  assert.deepEqual(await page.evaluate(() => window.__got), [['top', '/m/photo.png']]);
  await closeAllModals(page);

  // A dialog without a picker over one with a picker: the toast, nothing taken.
  await page.evaluate(() => {
    window.__got = [];
    const dlg = ZVX.openModal({ title: 'picker', body: '<div class="zvx-imgpick"></div>' });
    dlg.body.querySelector('.zvx-imgpick').__zvxOnDropPath = (x) => window.__got.push(x);
    ZVX.openModal({ title: '設定', body: '<input id="y">' });
  });
  await drop(['/m/photo.png']);
  assert.equal(await toastText(page), '開いている画面を閉じてから操作してください');
  assert.deepEqual(await page.evaluate(() => window.__got), []);
  await closeAllModals(page);

  // A dialog without a picker: the toast, and the document stays.
  await page.evaluate(() => ZVX.openModal({ title: '設定', body: '<input id="x">' }));
  await drop([file('behind.html')]);
  assert.equal(await toastText(page), '開いている画面を閉じてから操作してください');
  assert.equal(await page.evaluate(() => ZVX.doc.path), null);
});

test('dropped documents: here into a fresh window, otherwise into new windows 500 ms apart', async () => {
  await page.evaluate(() => {
    window.__spawned = [];
    ZVX.host.spawnNewWindow = (path, cascade) => { window.__spawned.push([path, cascade, Date.now()]); return Promise.resolve(true); };
  });
  const [a, b, c] = ['d1.html', 'd2.html', 'd3.html'].map((n) => file(n));
  const cases = [
    { what: 'three on a fresh window', dirty: false, paths: [a, b, c], here: a, spawned: [[b, 0], [c, 1]] },
    { what: 'one on a dirty window', dirty: true, paths: [a], here: null, spawned: [[a, 0]] },
    { what: 'HTML and Markdown together', dirty: false, paths: [join(docs, 'n.md'), b], here: b, spawned: [] },
  ];
  for (const k of cases) {
    await page.evaluate(() => { ZVX.docapi.newDocument(); window.__spawned = []; });
    if (k.dirty) await edit(page, 'edits');
    await host.emit('zvx:file-dropped', { paths: k.paths });
    await page.waitForFunction((n) => window.__spawned.length >= n, k.spawned.length);
    await page.waitForTimeout(200);
    const r = await page.evaluate(() => ({ path: ZVX.doc.path, spawned: window.__spawned, modals: document.querySelectorAll('.zvx-modal').length }));
    assert.equal(r.modals, 0, k.what + ': no question');
    assert.equal(k.here ? r.path : (k.dirty ? r.path : null), k.here ?? null, k.what);
    assert.deepEqual(r.spawned.map((s) => [s[0], s[1]]), k.spawned, k.what);
    for (let i = 1; i < r.spawned.length; i++) assert.ok(r.spawned[i][2] - r.spawned[i - 1][2] >= 500, k.what + ': spaced');
  }

  // Neither kind, and a folder: the toast.
  mkdirSync(join(docs, 'a-folder'), { recursive: true });
  for (const paths of [[join(docs, 'notes.txt')], [join(docs, 'a-folder')]]) {
    await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
    await drop(paths);
    assert.equal(await toastText(page), 'HTML / Markdown をドロップするか、画像編集中に画像をドロップしてください');
  }
});

test('a file drag arms the file-drop window once; a cancel disarms it; a page drop opens without a path', async () => {
  await calls();
  const drag = (type, target = 'window') => page.evaluate(([type, target]) => {
    const dt = new DataTransfer();
    dt.items.add(new File([''], 'x.html', { type: 'text/html' }));
    const ev = new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true });
    (target === 'frame' ? ZVX.docapi.frameDoc() : window).dispatchEvent(ev);
    return ev.defaultPrevented;
  }, [type, target]);
  await drag('dragenter');
  assert.equal(await drag('dragover'), true, 'the web view must not open the file itself');
  await drag('dragover');
  await settle();
  assert.equal((await calls('filedrop_over_main')).length, 1);
  await host.emit('zvx:file-drop-cancel', null);
  await settle();
  assert.ok((await calls('filedrop_offscreen')).length >= 1);
  await page.evaluate(() => { ZVX.hookFrameDnD(); ZVX.hookFrameDnD(); });
  await drag('dragover', 'frame');
  await settle();
  assert.equal((await calls('filedrop_over_main')).length, 1, 'armed again from the frame');

  // A plain page drop (no path known): opens as an unsaved document; the
  // frame's handler runs once even when hooked twice.
  await page.evaluate(() => {
    window.__loads = 0;
    const real = ZVX.docapi.loadFromHtml;
    ZVX.docapi.loadFromHtml = function () { window.__loads++; return real.apply(this, arguments); };
    window.__restoreLoad = () => { ZVX.docapi.loadFromHtml = real; };
  });
  await page.evaluate((text) => {
    const dt = new DataTransfer();
    dt.items.add(new File([text], 'dropped.html', { type: 'text/html' }));
    ZVX.docapi.frameDoc().dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, docText('落とした文書'));
  await page.waitForFunction(() => /開きました: dropped\.html/.test(document.getElementById('zvxToast').textContent));
  const r = await page.evaluate(() => { window.__restoreLoad(); return { loads: window.__loads, path: ZVX.doc.path, name: ZVX.doc.displayName }; });
  assert.deepEqual(r, { loads: 1, path: null, name: 'dropped.html' });
  assert.equal(await toastText(page), '開きました: dropped.html（保存時に保存先を指定してください）');

  // A dropped file of another kind.
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File(['x'], 'photo.png', { type: 'image/png' }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  });
  await settle();
  assert.equal(await toastText(page), 'HTML（.html / .htm）または Markdown（.md）のファイルをドロップしてください');
  assert.deepEqual(errors, []);
});
