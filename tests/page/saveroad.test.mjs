// Open and save against the real router: opening by path, the save road
// (stamp question, backup, atomic write, save-as proposal, failures, edits
// during the write, minimal pages with their stylesheet files), the watch
// for outside changes, the already-open question and the close check.
import { test as nodeTest, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  appendFileSync, chmodSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, statSync, unlinkSync,
  writeFileSync, existsSync,
} from 'node:fs';
import { join } from 'node:path';
import { startHost, launchBrowser, openPage } from './harness.mjs';
import { docText, edit, modal, press, closeAllModals, toastText, titles, waitTitle as waitTitleOf } from './saveroad-helpers.mjs';

let host, browser, page, errors, docs, appDir;
// A test that waits for a dialog that never comes fails in seconds, not minutes.
const test = (name, fn, { timeout = 30000 } = {}) => nodeTest(name, { timeout }, fn);

before(async () => {
  host = await startHost();
  appDir = join(host.appData, 'Quarnelbury', 'Zentrivox');
  docs = join(host.appData, 'docs');
  mkdirSync(docs, { recursive: true });
  browser = await launchBrowser();
  // The watch's 5 s timer is taken out of the page so that files changed by
  // a test are looked at only when the test asks; one test runs it itself.
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.addInitScript(() => {
    const real = window.setInterval;
    window.__intervals = [];
    window.setInterval = (fn, ms, ...rest) => {
      if (ms === 5000) { window.__intervals.push(fn); return 0; }
      return real(fn, ms, ...rest);
    };
  });
  page = await context.newPage();
  errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

afterEach(async () => {
  await closeAllModals(page);
  // Every test starts from a clean new document.
  await page.evaluate(() => { ZVX.docapi.newDocument(); });
});

const file = (name, text = docText('本文')) => { const p = join(docs, name); writeFileSync(p, text); return p; };
const open = (p) => page.evaluate((p) => ZVX.openPath(p), p);
const save = (saveAs = false) => page.evaluate((s) => ZVX.doSave(s), saveAs);
const doc = () => page.evaluate(() => ({
  path: ZVX.doc.path, dirty: ZVX.doc.dirty, displayName: ZVX.doc.displayName, stamp: ZVX.doc.fileStamp,
}));
const tempFiles = () => readdirSync(docs).filter((n) => n.endsWith('.tmp'));
const dismissAlert = () => press(page, 'OK');
const waitTitle = (want) => waitTitleOf(page, host, want);

test('opening a file shows it, stores its stamp and says so; bad files leave the document in place', async () => {
  const a = file('open.html', docText('開く文書'));
  assert.equal(await open(a), true);
  const d = await doc();
  assert.equal(d.path, a);
  assert.equal(d.dirty, false);
  assert.deepEqual(d.stamp, { mtime: Math.trunc(statSync(a).mtimeMs), size: statSync(a).size });
  assert.equal(await toastText(page), '開きました: open.html');
  assert.match(await page.evaluate(() => ZVX.docapi.frameDoc().body.textContent), /開く文書/);
  assert.equal(await page.evaluate(() => document.body.classList.contains('zvx-busy-on')), false);

  mkdirSync(join(docs, 'folder.html'), { recursive: true });
  const bad = [
    ['missing', join(docs, 'nothing.html'), /nothing\.html: .*\(os error 2\)/],
    ['not UTF-8', file('sjis.html', Buffer.from([0x3c, 0x70, 0x3e, 0x93, 0xfa, 0x96, 0x7b])), /valid UTF-8/],
    ['no page element', file('plain.html', '<html><body><p>x</p></body></html>'), /./],
    ['a folder', join(docs, 'folder.html'), /os error/],
  ];
  for (const [what, p, detail] of bad) {
    const opening = open(p);
    const m = await modal(page);
    assert.equal(m.title, 'Zentrivox', what);
    assert.match(m.text, /^ファイルを開けませんでした:\n/, what);
    assert.match(m.text, detail, what);
    await dismissAlert();
    assert.equal(await opening, false, what);
    assert.equal((await doc()).path, a, what);
    assert.equal(await page.evaluate(() => document.body.classList.contains('zvx-busy-on')), false, what);
  }
});

test('a long document is veiled before it is built and before it is serialised; a short one keeps the veil\'s delay', async () => {
  const sections = Array.from({ length: 500 }, (_, n) => '<section class="block"><div class="title-section"><span class="sec-no">' +
    (n + 1) + '</span><h2>第' + (n + 1) + '節</h2></div><div class="indent"><p>' + '本文の段落。'.repeat(80) + '</p></div></section>').join('');
  const long = file('long.html', docText('長い文書', '').replace('<p>長い文書</p>', '<p>長い文書</p>' + sections));
  const short = file('short.html', docText('短い文書'));
  /**
   * The veil as the user sees it when `hook` of the document interface is
   * called: opening p (the document is built), or saving it once opened
   * (it is serialised).
   */
  const veilAt = (p, hook, save) => page.evaluate(async ({ p, hook, save }) => {
    if (save) await ZVX.openPath(p);
    const api = ZVX.docapi, orig = api[hook];
    let seen = null;
    api[hook] = function () {
      const el = document.getElementById('zvxBusy');
      seen = { on: el.classList.contains('on'), opacity: getComputedStyle(el).opacity, msg: el.textContent };
      return orig.apply(this, arguments);
    };
    try {
      if (save) return { saved: await ZVX.doSave(false), seen };
      const opened = await ZVX.openPath(p);
      return { opened, seen, after: document.body.classList.contains('zvx-busy-on') };
    } finally { api[hook] = orig; }
  }, { p, hook, save });
  const veilAtBuild = (p) => veilAt(p, 'loadFromHtml', false);
  const veilAtSerialise = (p) => veilAt(p, 'exportPieces', true);
  // Animations stand still, as they do in an engine whose page thread is
  // held: only a veil shown without its delay is on screen.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Animation.enable');
  await cdp.send('Animation.setPlaybackRate', { playbackRate: 0 });
  try {
    assert.deepEqual(await veilAtBuild(long), { opened: true, seen: { on: true, opacity: '1', msg: '開いています…' }, after: false });
    const s = await veilAtBuild(short);
    assert.deepEqual(s, { opened: true, seen: { on: true, opacity: '0', msg: '開いています…' }, after: false });
    // So is the save of a long file, before it is serialised.
    assert.deepEqual(await veilAtSerialise(long), { saved: true, seen: { on: true, opacity: '1', msg: '保存しています…' } });
    assert.deepEqual(await veilAtSerialise(short), { saved: true, seen: { on: true, opacity: '0', msg: '保存しています…' } });
  } finally {
    await cdp.send('Animation.setPlaybackRate', { playbackRate: 1 });
    await cdp.detach();
  }
});

test('saving over the own file backs up the old content, writes atomically and clears the unsaved state', async () => {
  const original = docText('一版目');
  const a = file('a.html', original);
  await open(a);
  await edit(page, '二版目');
  await waitTitle('*a.html - Zentrivox');
  assert.equal(await save(), true);
  const written = readFileSync(a, 'utf8');
  assert.match(written, /二版目/);
  assert.match(written, /<!-- ?zentrivox/i);
  assert.deepEqual(tempFiles(), []);
  const d = await doc();
  assert.equal(d.dirty, false);
  assert.deepEqual(d.stamp, { mtime: Math.trunc(statSync(a).mtimeMs), size: statSync(a).size });
  await waitTitle('a.html - Zentrivox');
  assert.equal(await toastText(page), '保存しました: a.html');
  // The backup holds the content before this save.
  const index = readFileSync(join(appDir, 'backup', 'index.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  const entry = index.filter((e) => e.src === a).at(-1);
  assert.ok(entry, 'a backup entry for the file');
  const backupFile = readdirSync(join(appDir, 'backup'), { recursive: true })
    .map((n) => join(appDir, 'backup', String(n)))
    .find((p) => statSync(p).isFile() && readFileSync(p, 'utf8') === original);
  assert.ok(backupFile, 'a backup file with the previous content');

  // The first save of a file that does not exist yet needs no backup.
  const fresh = join(docs, 'sub', 'fresh.html');
  await host.answer(fresh);
  assert.equal(await save(true), true);
  assert.ok(existsSync(fresh));
  assert.equal(readFileSync(join(appDir, 'backup', 'index.jsonl'), 'utf8').includes('fresh.html'), false);
});

test('long embedded images are saved as pieces, byte for byte the serialised text, and still judged by the cleaner', async () => {
  // Values of 64 Ki characters and more: a PNG, an SVG image's href, one
  // that needs escaping (so is serialised as usual), and a page link the
  // cleaner must drop (a data: page opens as a document of its own).
  const png = 'data:image/png;base64,' + 'iVBORw0KGgo'.repeat(7000);
  const p = file('pieces.html', docText('画像の文書') );
  await open(p);
  await page.evaluate((png) => {
    const fd = ZVX.docapi.frameDoc();
    const body = fd.querySelector('.page');
    const img = fd.createElement('img');
    img.setAttribute('src', png);
    const amp = fd.createElement('img');
    amp.setAttribute('src', 'data:image/svg+xml,' + '%3Csvg%3E&amp;"'.repeat(6000));
    const svg = fd.createElementNS('http://www.w3.org/2000/svg', 'svg');
    const im = fd.createElementNS('http://www.w3.org/2000/svg', 'image');
    im.setAttributeNS('http://www.w3.org/1999/xlink', 'xlink:href', png.replace('iVBOR', 'AAAAA'));
    svg.appendChild(im);
    const a = fd.createElement('a');
    a.setAttribute('href', 'data:text/html;base64,' + 'PHNjcmlwdD4'.repeat(7000));
    a.textContent = '開く';
    body.append(img, amp, svg, a);
  }, png);
  const noStamp = (t) => t.replace(/"savedAt":"[^"]*"/, '');
  const serialised = await page.evaluate(() => {
    const pieces = ZVX.docapi.exportPieces(false, true);
    return { pieces: pieces.length, joined: pieces.join(''), whole: ZVX.docapi.exportHtml(false) };
  });
  assert.ok(serialised.pieces >= 5, 'the two long images come as pieces of their own');
  assert.equal(noStamp(serialised.joined), noStamp(serialised.whole));
  assert.ok(serialised.whole.includes(png), 'the image as it was');
  assert.ok(serialised.whole.includes('&amp;amp;&quot;'), 'the value that needs escaping, escaped');
  assert.equal(serialised.whole.includes('data:text/html'), false, 'the page link is dropped');
  assert.equal(serialised.whole.includes('data:,zvx'), false, 'no placeholder is left');

  // A text that happens to carry a placeholder makes the page serialise whole.
  const clash = await page.evaluate(() => {
    const real = crypto.getRandomValues;
    crypto.getRandomValues = (a) => { a.fill(0xabc); return a; };
    try {
      const p = ZVX.docapi.frameDoc().querySelector('.page p');
      p.textContent = 'data:,zvxabcabc.0.';
      const pieces = ZVX.docapi.exportPieces(false, true);
      return { pieces: pieces.length, joined: pieces.join(''), whole: ZVX.docapi.exportHtml(false) };
    } finally {
      crypto.getRandomValues = real;
    }
  });
  assert.equal(clash.pieces, 1);
  assert.equal(noStamp(clash.joined), noStamp(clash.whole));
  assert.ok(clash.whole.includes('<p>data:,zvxabcabc.0.</p>') && clash.whole.includes(png));

  // The save writes that text.
  await edit(page, '画像の文書・二版');
  assert.equal(await save(), true);
  const expected = await page.evaluate(() => ZVX.docapi.exportHtml(!!ZVX.doc.savedMinimal));
  assert.equal(noStamp(readFileSync(p, 'utf8')), noStamp(expected));
});

test('long values of an opened file are saved as they stand now: changed, moved, or changed while out of the page', async () => {
  const png = (c) => 'data:image/png;base64,' + c.repeat(70000);
  const p = file('kept.html', docText('前</p>\n<figure class="zvx-figure"><img alt="一" src="' + png('A') + '" width="10"></figure>\n' +
    '<figure class="zvx-figure"><img alt="二" src="' + png('B') + '"></figure>\n' +
    '<div><span title="t"><img alt="三" src="' + png('C') + '" height="5"></span></div>\n<p>後'));
  await open(p);
  const noStamp = (t) => t.replace(/"savedAt":"[^"]*"/, '');
  const serialise = () => page.evaluate(() => {
    const pieces = ZVX.docapi.exportPieces(false, true);
    return { pieces: pieces.length, joined: pieces.join(''), whole: ZVX.docapi.exportHtml(false) };
  });
  let s = await serialise();
  assert.ok(s.pieces >= 7, 'each image a piece of its own');
  assert.equal(noStamp(s.joined), noStamp(s.whole));
  for (const c of 'ABC') assert.ok(s.whole.includes(png(c)), c);

  await page.evaluate(async (values) => {
    const imgs = ZVX.docapi.frameDoc().querySelectorAll('.page img');
    imgs[0].setAttribute('src', values.D);  // changed in place
    const box = imgs[1].parentNode;
    imgs[1].remove();  // out and back in one go
    box.appendChild(imgs[1]);
    const holder = imgs[2].parentNode;
    imgs[2].remove();
    await new Promise((r) => setTimeout(r, 0));
    imgs[2].src = values.E;  // changed while out of the page
    await new Promise((r) => setTimeout(r, 0));
    holder.appendChild(imgs[2]);
  }, { D: png('D'), E: png('E') });
  s = await serialise();
  assert.equal(noStamp(s.joined), noStamp(s.whole));
  for (const c of 'DBE') assert.ok(s.joined.includes(png(c)), c);
  for (const c of 'AC') assert.equal(s.joined.includes(png(c)), false, c);

  await edit(page, '画像の文書・二版');
  assert.equal(await save(), true);
  const expected = await page.evaluate(() => ZVX.docapi.exportHtml(!!ZVX.doc.savedMinimal));
  assert.equal(noStamp(readFileSync(p, 'utf8')), noStamp(expected));
  assert.ok(readFileSync(p, 'utf8').includes(png('E')));
});

test('a file changed by another program since opening is overwritten only when the user agrees', async () => {
  const a = file('changed.html');
  await open(a);
  await edit(page, 'わたしの編集');
  appendFileSync(a, '<!-- outside -->');
  const outside = readFileSync(a, 'utf8');
  const refused = save();
  const m = await modal(page);
  assert.equal(m.title, '上書きの確認');
  assert.equal(m.text, '保存先のファイル「changed.html」は、開いたあとに ほかのプログラムによって更新されています。' +
    '\n\nこのまま保存すると、その変更は失われます。上書きしますか？');
  assert.deepEqual(m.buttons, ['上書きする', 'やめる']);
  await press(page, 'やめる');
  assert.equal(await refused, false);
  assert.equal(readFileSync(a, 'utf8'), outside);
  assert.deepEqual(await doc().then((d) => [d.path, d.dirty]), [a, true]);

  const agreed = save();
  await modal(page);
  await press(page, '上書きする');
  assert.equal(await agreed, true);
  assert.match(readFileSync(a, 'utf8'), /わたしの編集/);

  // Deleted outside: no question, the save writes the file again.
  unlinkSync(a);
  await edit(page, 'もう一度');
  assert.equal(await save(), true);
  assert.match(readFileSync(a, 'utf8'), /もう一度/);
});

test('save-as proposes a free name beside the file; a cancelled dialog writes nothing', async () => {
  const a = file('report.html');
  file('report_2.html');
  await open(a);
  assert.equal(await page.evaluate(() => ZVX.defaultSaveTarget()), join(docs, 'report_3.html'));
  await host.answer(null);
  assert.equal(await save(true), false);
  const dialogs = readFileSync(host.trace, 'utf8').split('\n').filter((l) => l.startsWith('dialog save '));
  assert.equal(JSON.parse(dialogs.at(-1).slice('dialog save '.length)).defaultPath, join(docs, 'report_3.html'));

  // Another path: written in full form even from a minimal file, no stamp question.
  appendFileSync(a, '<!-- outside -->');
  const b = join(docs, 'report_3.html');
  await host.answer(b);
  assert.equal(await save(true), true);
  assert.equal((await doc()).path, b);
  assert.match(readFileSync(b, 'utf8'), /<style data-zvx-css>/);
  assert.equal(await page.evaluate(() => ZVX.doc.savedMinimal), false);

  // Names proposed for a document without a path.
  const names = await page.evaluate(() => [
    ['メモ.htm', ''], ['', 'a/b:c*d?"e"<f>|g'], ['', '   '], ['x.HTML', ''], ['notes', ''],
  ].map(([d, t]) => ZVX.files.proposedName(d, t)));
  assert.deepEqual(names, ['メモ.htm', 'a_b_c_d__e__f__g.html', 'document.html', 'x.HTML', 'notes.html']);
  // With a folder to save into (set by an import or a restore), a free name in it.
  file('imported.html');
  const proposal = await page.evaluate((dir) => {
    ZVX.docapi.newDocument();
    ZVX.doc.displayName = 'imported.html';
    ZVX.doc.saveDir = dir + '/';
    return ZVX.defaultSaveTarget();
  }, docs);
  assert.equal(proposal, join(docs, 'imported_2.html'));
});

test('a new document is proposed under its own title, else under its heading', async () => {
  const lastProposal = () => {
    const dialogs = readFileSync(host.trace, 'utf8').split('\n').filter((l) => l.startsWith('dialog save '));
    return JSON.parse(dialogs.at(-1).slice('dialog save '.length)).defaultPath;
  };
  const setTitle = async (title) => {
    await page.evaluate(() => ZVX.headEditDialog());
    await page.fill('#zvx-modal-root .zvx-modal:last-child #hpTitle', title);
    await press(page, 'OK');
  };
  const cases = [
    // [title typed in the head properties, proposed name, saved <title>]
    ['My Own Title', 'My Own Title.html', 'My Own Title'],
    ['報告: 7/1', '報告_ 7_1.html', '報告: 7/1'],
    ['', 'ドキュメントタイトル.html', 'ドキュメントタイトル'],
  ];
  for (const [title, proposed, saved] of cases) {
    await page.evaluate(() => ZVX.docapi.newDocument());
    await setTitle(title);
    const target = join(docs, 'titled-' + cases.findIndex((c) => c[0] === title) + '.html');
    await host.answer(target);
    assert.equal(await save(), true, title);
    assert.equal(lastProposal(), proposed, title);
    assert.match(readFileSync(target, 'utf8'), new RegExp('<title>' + saved + '</title>'), title);
  }
});

test('a write that fails keeps the previous path and the unsaved state', async () => {
  const a = file('keep.html');
  file('blocker', 'a file where a folder would be');
  const cases = [
    ['a folder that is a file', join(docs, 'blocker', 'x.html'), /blocker\/x\.html: .*\(os error 20\)/],
    ['a place nobody writes to', '/proc/x.html', /\/proc\/x\.html: .*\(os error \d+\)/],
    ['a read-only file', join(docs, 'readonly.html'), /readonly\.html: .*\(os error 13\)/],
  ];
  const ro = file('readonly.html', 'protected');
  chmodSync(ro, 0o444);
  try {
    for (const [what, target, detail] of cases) {
      await open(a);
      await edit(page, what);
      await host.answer(target);
      const saving = save(true);
      const m = await modal(page);
      assert.match(m.text, /^保存に失敗しました:\n/, what);
      assert.match(m.text, detail, what);
      // The overlay has ended: the dialog's own button takes a real click.
      assert.equal(await page.evaluate(() => document.body.classList.contains('zvx-busy-on')), false, what);
      await page.click('#zvx-modal-root .zvx-modal-foot button:text-is("OK")', { timeout: 3000 });
      assert.equal(await saving, false, what);
      assert.deepEqual(await doc().then((d) => [d.path, d.dirty]), [a, true], what);
    }
    assert.equal(readFileSync(ro, 'utf8'), 'protected');
    assert.deepEqual(tempFiles(), []);
  } finally {
    chmodSync(ro, 0o644);
  }
});

test('an edit made while the write is pending stays unsaved; a second save waits its turn; a replaced document is not written', async () => {
  const a = file('typing.html');
  await open(a);
  await edit(page, 'before');
  const r = await page.evaluate(async () => {
    const real = ZVX.host.invoke;
    let second;
    ZVX.host.invoke = (cmd, args) => {
      if (cmd === 'write_text_file') {
        // A key typed while the file is written, and Ctrl+S pressed again.
        ZVX.doc.editGen++;
        second = ZVX.doSave(false);
      }
      return real(cmd, args);
    };
    try {
      const first = await ZVX.doSave(false);
      return { first, second: await second, dirty: ZVX.doc.dirty };
    } finally {
      ZVX.host.invoke = real;
    }
  });
  assert.deepEqual(r, { first: true, second: false, dirty: true });

  // Another document took the window's place while the save waited for the
  // images to load: nothing of it goes into this file.
  const before = readFileSync(a, 'utf8');
  const saving = page.evaluate(() => {
    ZVX.doc.hydrating = new Promise((r) => { window.__loaded = r; });
    const p = ZVX.doSave(false);
    setTimeout(() => { ZVX.docapi.newDocument(); window.__loaded(); }, 100);
    return p;
  });
  const m = await modal(page);
  assert.equal(m.text, '保存に失敗しました:\n保存の途中で文書が入れ替わったため、保存をやめました');
  await dismissAlert();
  assert.equal(await saving, false);
  assert.equal(readFileSync(a, 'utf8'), before);
});

test('a failed backup does not stop the save and the save says so', async () => {
  const a = file('nobackup.html', docText('old'));
  await open(a);
  await edit(page, 'new');
  // The local store's folder becomes a file: no backup can be written.
  const local = join(appDir, 'backup');
  mkdirSync(local, { recursive: true });
  renameSync(local, local + '.moved');
  writeFileSync(local, 'blocked');
  try {
    assert.equal(await save(), true);
    assert.match(readFileSync(a, 'utf8'), /new/);
    assert.equal(await toastText(page), '保存しました: nobackup.html／バックアップに失敗しました（前の内容は残っていません）');
  } finally {
    rmSync(local);
    renameSync(local + '.moved', local);
  }
});

test('a minimal page writes its missing stylesheet files, asks before replacing changed ones, never outside its folder', async () => {
  const head = '<link rel="stylesheet" href="css/core.css">\n<link rel="stylesheet" href="css/parts.css">';
  const site = join(docs, 'site');
  mkdirSync(join(site, 'css'), { recursive: true });
  const p = join(site, 'page.html');
  writeFileSync(p, docText('サイト', head));
  writeFileSync(join(site, 'css', 'parts.css'), '/* edited by hand */');
  await open(p);
  await edit(page, 'サイト2');
  const saving = save();
  const m = await modal(page);
  assert.equal(m.title, 'CSS の更新');
  assert.equal(m.text, '次の CSS はページ側の内容がアプリと異なります。最新の内容で上書きしますか？\n\n・css/parts.css');
  await press(page, 'キャンセル');
  assert.equal(await saving, true);
  assert.equal(readFileSync(join(site, 'css', 'parts.css'), 'utf8'), '/* edited by hand */');
  const core = readFileSync(join(site, 'css', 'core.css'), 'utf8');
  assert.ok(core.length > 100, 'core.css written');
  // Written: the four files that were missing; linked: the three the head lacked.
  assert.equal(await toastText(page), '保存しました: page.html／CSS出力 4件（css/）' +
    '／リンク追加 color-themes.css, comfort.css, zentrivox-doc.css');
  const saved = readFileSync(p, 'utf8');
  assert.doesNotMatch(saved, /<style data-zvx-css>/);
  assert.match(saved, /href="css\/core\.css"/);

  // Links that climb out of the page's folder give no plan: nothing is written there.
  const out = join(docs, 'outside');
  const q = join(site, 'climb.html');
  writeFileSync(q, docText('上', '<link rel="stylesheet" href="../outside/core.css">'));
  await open(q);
  await edit(page, '上2');
  assert.equal(await save(), true);
  assert.equal(existsSync(out), false);
});

test('the watch asks once when another program changed the open file, and reloads on request', async () => {
  const a = file('watched.html', docText('元の内容'));
  await open(a);
  // Not awaited to its end: a look that asks ends with the answer.
  const tick = () => page.evaluate(() => { ZVX.checkExternalChange(); }).then(() => page.waitForTimeout(100));
  await tick();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);

  writeFileSync(a, docText('外で変えた内容'));
  await tick();
  let m = await modal(page);
  assert.equal(m.title, 'ファイルが更新されました');
  assert.equal(m.text, '開いているファイル「watched.html」が、ほかのプログラムによって更新されました。\n\n読み込み直しますか？');
  // Changed again while the question is open, and the timer fires twice: still one question.
  appendFileSync(a, '<!-- 2 -->');
  await tick();
  await page.evaluate(() => window.__intervals.forEach((fn) => fn()));
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 1);
  await press(page, 'このままにする');
  await tick();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);

  // A dirty document is warned about its edits; reloading replaces them.
  await edit(page, '画面の編集');
  appendFileSync(a, '<!-- 3 -->');
  await tick();
  m = await modal(page);
  assert.match(m.text, /読み込み直すと、この画面で編集した内容は失われます。読み込み直しますか？$/);
  await press(page, '読み込み直す');
  await page.waitForFunction(() => /読み込み直しました: watched\.html/.test(document.getElementById('zvxToast').textContent));
  assert.match(await page.evaluate(() => ZVX.docapi.frameDoc().body.textContent), /外で変えた内容/);
  assert.equal((await doc()).dirty, false);

  // Deleted outside: nothing is asked and the stored stamp stays.
  const stamp = (await doc()).stamp;
  unlinkSync(a);
  await tick();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  assert.deepEqual((await doc()).stamp, stamp);
});

test('the already-open question names this window or another one; a failing lookup lets the file open', async () => {
  const a = file('twice.html');
  await open(a);
  const ask = page.evaluate((p) => ZVX.confirmAlreadyOpen(p), a);
  let m = await modal(page);
  assert.equal(m.title, 'すでに開いています');
  assert.equal(m.text, '「twice.html」は、このウインドウで開いています。\n\n開き直すと、この画面の編集内容は失われます。開きますか？');
  await press(page, 'キャンセル');
  assert.equal(await ask, false);

  // Another living process that holds the file.
  const other = await startHost({ appData: host.appData });
  try {
    const b = file('elsewhere.html');
    const otherPage = (await openPage(browser, other.url)).page;
    await otherPage.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
    assert.equal(await otherPage.evaluate((p) => ZVX.openPath(p), b), true);
    // The other window names its file once its label is updated, a moment
    // after the open; on a busy machine the question could come first.
    await page.waitForFunction((p) => ZVX.host.invoke('find_open_windows', { path: p })
      .then((r) => r.windows.length > 0), b, { timeout: 10000 });
    const asking = page.evaluate((p) => ZVX.confirmAlreadyOpen(p), b);
    m = await modal(page);
    assert.equal(m.text, '「elsewhere.html」は、ほかのウインドウで開いています。\n\n' +
      'このまま開くと同じファイルを2つのウインドウで編集することになり、あとから保存したほうで上書きされます。\n\n開きますか？');
    await press(page, '開く');
    assert.equal(await asking, true);
  } finally {
    await other.stop();
  }
  assert.equal(await page.evaluate((p) => ZVX.confirmAlreadyOpen(p), join(docs, 'free.html')), true);
}, { timeout: 60000 });  // a second host and page start inside it

test('the close check asks once; cancel and a cancelled save keep the window, discard clears the recovery copy', async () => {
  assert.equal(await page.evaluate(() => ZVX.confirmCloseAndMaybeSave()), true);
  await edit(page, '閉じる前');
  const first = page.evaluate(() => ZVX.confirmCloseAndMaybeSave());
  const m = await modal(page);
  assert.equal(m.title, '終了');
  assert.equal(m.text, '「無題」は変更されています。\n保存しますか？');
  assert.deepEqual(m.buttons, ['保存する', '保存しない', 'キャンセル']);
  assert.equal(await page.evaluate(() => ZVX.confirmCloseAndMaybeSave()), false);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 1);
  await press(page, 'キャンセル');
  assert.equal(await first, false);

  // "保存する" with the save dialog cancelled: the window stays, still dirty.
  await host.answer(null);
  const saving = page.evaluate(() => ZVX.confirmCloseAndMaybeSave());
  await modal(page);
  await press(page, '保存する');
  assert.equal(await saving, false);
  assert.equal((await doc()).dirty, true);

  // "保存しない": this process's recovery copy goes, so no offer follows.
  await page.evaluate(() => ZVX.recoveryFlush());
  const recDir = join(appDir, 'recovery');
  assert.ok(readdirSync(recDir).some((n) => n.endsWith('.html')), 'a recovery copy was written');
  const discarding = page.evaluate(() => ZVX.confirmCloseAndMaybeSave());
  await modal(page);
  await press(page, '保存しない');
  assert.equal(await discarding, true);
  assert.deepEqual(readdirSync(recDir).filter((n) => n.endsWith('.html')), []);
  assert.deepEqual(errors, []);
});
