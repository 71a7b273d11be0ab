// The user-part library on the real record commands: reading a Parts
// folder that may be filled by hand, saving and renaming records, building
// a record from selected parts, and the insert road that cleans them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors, appData, parts;

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

before(async () => {
  appData = mkdtempSync(join(tmpdir(), 'zvx-uparts-'));
  parts = join(appData, 'Quarnelbury', 'Zentrivox', 'Parts');
  mkdirSync(parts, { recursive: true });
  const put = (file, rec) => writeFileSync(join(parts, file), JSON.stringify(rec));
  put('b.json', { v: 1, id: 'up-b', name: 'いろは', html: '<p>b</p>', extra: 'kept' });
  put('a.json', { v: 1, id: 'up-a', name: 'あいう', html: '<p onclick="window.HIT=1">a<img src="x" onerror="window.HIT=2"></p>' });
  put('nohtml.json', { v: 1, id: 'up-n', name: 'x' });
  put('noid.json', { v: 1, name: 'y', html: '<p>y</p>' });
  writeFileSync(join(appData, 'photo.png'), PNG);
  host = await startHost({ appData });
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  rmSync(appData, { recursive: true, force: true });
});

test('start-up lists the records with an id and HTML, by name', async () => {
  const r = await page.evaluate(() => ({
    ids: ZVX.userParts.list().map((x) => x.id), same: ZVX.userParts.list() === ZVX.userParts.list(),
    b: ZVX.userParts.byId('up-b').name, none: ZVX.userParts.byId('up-n'),
  }));
  assert.deepEqual(r, { ids: ['up-a', 'up-b'], same: true, b: 'いろは', none: null });
});

test('save, rename and remove go through the record files', async () => {
  const r = await page.evaluate(async () => {
    const up = ZVX.userParts;
    const saved = await up.save({ name: 'ううう', singleton: '', html: '<p>new</p>' });
    const first = up.byId(saved.id);
    await new Promise((res) => setTimeout(res, 5));
    const renamed = await up.rename(saved.id, 'ああ');
    const old = await up.rename('up-b', 'いろは2');
    const unknown = await up.rename('up-gone', 'x');
    const order = up.list().map((x) => x.name);
    await up.remove(saved.id);
    let failed = null;
    try { await up.save({ name: 'no html' }); } catch (e) { failed = ZVX.host.errorText(e); }
    return {
      idForm: /^up-[0-9a-z]+-[0-9a-z]{6}$/.test(saved.id), v: saved.v,
      sameId: renamed.id === saved.id, created: renamed.createdAt === first.createdAt,
      updated: renamed.updatedAt > first.updatedAt, iso: /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/.test(saved.createdAt),
      extra: old.extra, unknown, order, after: up.list().map((x) => x.id), failed,
    };
  });
  assert.deepEqual(r, {
    idForm: true, v: 1, sameId: true, created: true, updated: true, iso: true, extra: 'kept', unknown: null,
    order: ['ああ', 'あいう', 'いろは2'], after: ['up-a', 'up-b'], failed: r.failed,
  });
  assert.ok(r.failed, 'a record without HTML is refused');
  const files = readdirSync(parts).sort();
  assert.ok(!files.some((f) => f.startsWith('ああ') || f.startsWith('ううう')), files.join());
  assert.equal(JSON.parse(readFileSync(join(parts, files.find((f) => f.startsWith('いろは2'))), 'utf8')).id, 'up-b');
});

test('a record built from parts is cleaned, embeds its images and names itself', async () => {
  const r = await page.evaluate(async (photo) => {
    ZVX.docapi.newDocument();
    const fd = ZVX.docapi.frameDoc();
    const body = fd.querySelector('.page-body');
    const panel = fd.createElement('div');
    panel.innerHTML = '<div class="panel"><div class="panel-title">パネル　の\n見出しとても長い文字列です</div>' +
      '<p data-zvx-empty="1" onclick="window.HIT=3">x</p><span data-zvx-runtime="1">run</span>' +
      '<img src="data:image/png;base64,AAAA" data-zvx-abspath="' + photo + '"></div>';
    const p2 = fd.createElement('div');
    p2.innerHTML = '<p>二つ目</p><p></p>';
    body.append(panel.firstChild, ...p2.children);
    const els = [...body.children].slice(-3);
    const up = ZVX.userParts;
    const built = await up.build(els);
    const emptyPara = els[2];
    return {
      html: built.html, imgCount: built.imgCount, same0: built.atDpi(0) === built.html,
      name: up.defaultName(els), one: up.defaultName([els[0]]), empty: up.defaultName([emptyPara]),
      none: up.defaultName([]), gone: await up.build([fd.createElement('p')]),
      header: up.singletonOf([fd.querySelector('.page-header')]),
      two: up.singletonOf([fd.querySelector('.page-header'), els[0]]),
      sizes: [1023, 1536, 1572864, -5, 'あ'].map(up.sizeText),
      live: els[0].querySelector('img').getAttribute('src'),
    };
  }, join(appData, 'photo.png'));
  assert.equal(r.html, '<div class="panel"><div class="panel-title">パネル　の\n見出しとても長い文字列です</div><p>x</p>' +
    '<img src="data:image/png;base64,' + PNG.toString('base64') + '"></div>\n<p>二つ目</p>\n<p></p>');
  assert.equal(r.imgCount, 1);
  assert.equal(r.same0, true);
  assert.equal(r.name, 'パネル ほか2個（パネル の 見出しとても）');  // 12 characters, U+3000 is white space too
  assert.equal(r.one, 'パネル（パネル の 見出しとても）');
  assert.equal(r.none, 'パーツ');
  assert.match(r.empty, /^[^（]+$/);
  assert.equal(r.gone, null);
  assert.equal(r.header, 'header');
  assert.equal(r.two, '');
  assert.deepEqual(r.sizes, ['1023 バイト', '2 KB', '1.5 MB', '0 バイト', '3 バイト']);
  assert.equal(r.live, 'data:image/png;base64,AAAA');  // the document keeps its display copy
});

test('a code block that starts with a blank line keeps it in its record and when inserted again', async () => {
  const r = await page.evaluate(async () => {
    ZVX.docapi.newDocument();
    ZVX.editor.setMode('edit');
    const fd = ZVX.docapi.frameDoc();
    const pre = fd.createElement('pre');
    pre.className = 'code-block';
    pre.textContent = '\n\n  art';
    fd.querySelector('.page-body').appendChild(pre);
    const built = await ZVX.userParts.build([pre]);
    ZVX.editor.insertHtmlRelative(pre, built.html, 'after');
    return [...fd.querySelectorAll('pre')].map((p) => p.textContent);
  });
  assert.deepEqual(r, ['\n\n  art', '\n\n  art']);
});

test('a hand-made record is cleaned on its way into the document', async () => {
  const r = await page.evaluate(() => {
    ZVX.docapi.newDocument();
    ZVX.editor.insertHtmlRelative(null, ZVX.userParts.byId('up-a').html, 'after');
    const fd = ZVX.docapi.frameDoc();
    const p = [...fd.querySelectorAll('.page-body p')].pop();
    return { html: p.outerHTML, hit: window.HIT || 0 };
  });
  assert.equal(r.hit, 0);
  assert.doesNotMatch(r.html, /onclick|onerror/);
});

test('the save dialog stores the selected part as a record', async () => {
  await page.evaluate(() => {
    ZVX.docapi.newDocument();
    const fd = ZVX.docapi.frameDoc();
    const p = fd.createElement('p');
    p.textContent = '保存する段落';
    fd.querySelector('.page-body').appendChild(p);
    window.PARA = p;
    ZVX.saveUserPartDialog([p]);
  });
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'upName');
  const offered = await page.evaluate(() => document.getElementById('upName').value);
  await page.fill('#upName', '段落の部品');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('.zvx-modal'));
  const r = await page.evaluate(() => {
    const rec = ZVX.userParts.list().find((x) => x.name === '段落の部品');
    return rec && { html: rec.html, singleton: rec.singleton, toast: document.getElementById('zvxToast').textContent };
  });
  assert.match(offered, /（保存する段落）$/);
  assert.deepEqual(r, { html: '<p>保存する段落</p>', singleton: '', toast: 'ユーザーパーツ「段落の部品」を保存しました' });
  assert.deepEqual(errors.filter((e) => !/Content Security Policy|Failed to load resource/.test(e)), []);
});

test('a referenced image is measured and reduced at the file\'s own size, not the screen copy\'s', async () => {
  // A 2400 x 1200 file behind a 240 x 120 screen copy, shown 480 CSS px wide.
  const big = join(appData, 'big.png');
  const url = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 2400; c.height = 1200;
    const g = c.getContext('2d');
    g.fillStyle = '#369'; g.fillRect(0, 0, 2400, 1200); g.fillStyle = '#fc0'; g.fillRect(100, 100, 900, 500);
    return c.toDataURL('image/png');
  });
  writeFileSync(big, Buffer.from(url.split(',')[1], 'base64'));
  const r = await page.evaluate(async (path) => {
    const fd = ZVX.docapi.frameDoc();
    const small = document.createElement('canvas');
    small.width = 240; small.height = 120;
    const fig = fd.createElement('figure');
    fig.className = 'zvx-figure';
    fig.innerHTML = '<img style="width:480px" data-zvx-abspath="' + path + '" src="' + small.toDataURL('image/png') + '">';
    fd.querySelector('.page-body').appendChild(fig);
    await fig.querySelector('img').decode();
    const built = await ZVX.userParts.build([fig]);
    const html = await built.atDpi(150);
    const t = document.createElement('template');
    t.innerHTML = html;
    const img = await ZVX.imgData.decode(t.content.querySelector('img').getAttribute('src'));
    fig.remove();
    return { maxDpi: built.maxDpi, overCount: built.overCount, width: img && img.naturalWidth };
  }, big);
  // The screen copy alone would give a tenth of the file's resolution (under 150 dpi, nothing to reduce).
  assert.ok(r.maxDpi > 400, `measured ${r.maxDpi} dpi`);
  assert.equal(r.overCount, 1);
  const want = 2400 * 150 / r.maxDpi;
  assert.ok(Math.abs(r.width - want) <= 3, `reduced to ${r.width} px, expected about ${want.toFixed(0)}`);
});
