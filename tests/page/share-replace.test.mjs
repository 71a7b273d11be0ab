// Shared-container replacement in the real page and router: the text
// scanner's ranges, the replacement and its proof, the icon definitions a
// target receives, and the dialog replacing boxes across a folder's saved
// documents with a backup of each file and the open file left alone.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startEditing, inTopModal, closeDialogs, toastText } from './editing-kit.mjs';

let ed, page, errors, docs, appDir;

before(async () => {
  ed = await startEditing();
  ({ page, errors } = ed);
  docs = join(ed.host.appData, 'docs');
  mkdirSync(join(docs, 'sub'), { recursive: true });
  appDir = join(ed.host.appData, 'Quarnelbury', 'Zentrivox');
});
after(async () => { await ed?.stop(); });
afterEach(async () => { await closeDialogs(page); assert.deepEqual(errors, []); });

const sr = (fn, ...args) => page.evaluate(([f, a]) => ZVX.shareReplace[f](...a), [fn, args]);

test('scanner: script text, a "<" before a digit and a quoted ">" do not disturb the ranges', async () => {
  const text = '<div class="a" title="x>y">1 <2\n<script>var s = "</div>";</script>' +
    '<section data-zvx-share="hdr"><div><br><img src=a><p>in</p></div></section>' +
    '<!-- <div data-zvx-share="hdr"> --><div data-zvx-share=\'n&amp;m\'><i data-zvx-share="inner">x</i></div></div>';
  const shares = await sr('findShares', text);
  assert.deepEqual(shares.map((s) => [s.name, s.tag, s.broken, s.outer]), [
    ['hdr', 'section', false, '<section data-zvx-share="hdr"><div><br><img src=a><p>in</p></div></section>'],
    ['n&m', 'div', false, '<div data-zvx-share=\'n&amp;m\'><i data-zvx-share="inner">x</i></div>'],
  ]);
  assert.deepEqual(await sr('checkBalance', text), { ok: true });
});

test('balance check and broken boxes', async () => {
  const cases = [
    ['<div><p>x</p>', { ok: false, reason: '<div> が閉じていません' }],
    ['<div></span></div>', { ok: false, reason: '</span> の相手がいません' }],
    ['<p>a<br/><img src="x"></p><style>p > b {}</style>', { ok: true }],
  ];
  for (const [t, want] of cases) assert.deepEqual(await sr('checkBalance', t), want, t);
  const broken = await sr('findShares', '<div data-zvx-share="a"><p></div>');
  assert.deepEqual(broken.map((s) => [s.name, s.end, s.broken]), [['a', -1, true]]);
  assert.equal(await sr('attrOf', '<div  data-x = "&lt;&#039;&amp;lt;&gt;">', 'data-x'), "<'&lt;>");
  assert.equal(await sr('isZentrivoxHtml', '<!--Zentrivox:doc {} -->'), true);
  assert.equal(await sr('isZentrivoxHtml', '<!-- Zentrivox:docs -->'), false);
});

test('replacement: every box of a name changes, an equal box is counted same, the outside is proven unchanged', async () => {
  const text = 'A<div data-zvx-share="h">old</div>B<div data-zvx-share="h">new</div>C<div data-zvx-share="k">k</div>';
  const r = await sr('replaceShares', text, { h: '<div data-zvx-share="h">new</div>' });
  assert.deepEqual(r, {
    text: 'A<div data-zvx-share="h">new</div>B<div data-zvx-share="h">new</div>C<div data-zvx-share="k">k</div>',
    hits: 2, changed: 1, same: 1, broken: 0,
  });
  assert.equal(await sr('verify', text, r.text, ['h']), true);
  assert.equal(await sr('verify', text, r.text.replace('B', 'b'), ['h']), false);
});

test('icons: the used ids, a new holder after body, nothing added where the definition exists', async () => {
  assert.deepEqual(await sr('usedIconIds', '<use xlink:href="#svg_a"/><use href=\'#svg_b\'/><use href="#x"/><use href="#svg_a"/>'),
    ['svg_a', 'svg_b']);
  const r = await page.evaluate(() => {
    const holder = (ids) => '<div class="cd-icon-sprites" hidden>\n' + ids.map((id) => '<svg id="' + id + '"></svg>').join('\n') + '\n</div>';
    const s = ZVX.shareReplace;
    return [
      s.injectIcons('<html><body class="x">\n<p>t</p></body></html>', ['svg_a'], holder),
      s.injectIcons('<body><div class="cd-icon-sprites"><svg id="svg_a"></svg></div></body>', ['svg_a', 'svg_b'], holder),
      s.injectIcons('<body><div class="cd-icon-sprites"><svg id="svg_a"></svg></div></body>', ['svg_a'], holder),
    ];
  });
  assert.deepEqual(r, [
    { text: '<html><body class="x">\n<div class="cd-icon-sprites" hidden>\n<svg id="svg_a"></svg>\n</div>\n<p>t</p></body></html>', added: 1 },
    { text: '<body><div class="cd-icon-sprites"><svg id="svg_a"></svg>\n<svg id="svg_b"></svg>\n\n</div></body>', added: 1 },
    { text: '<body><div class="cd-icon-sprites"><svg id="svg_a"></svg></div></body>', added: 0 },
  ]);
});

/** A saved document as the editor writes it, with the given body. */
const saved = (body) => '<!DOCTYPE html>\r\n<html lang="ja">\n<head><meta charset="UTF-8">\n<!-- Zentrivox:doc {"v":1} -->\n' +
  '<script>var t = "<div>";</script></head>\n<body class="tc-slate td-comfort">\n  <div class="page"><div class="page-body">\n' + body +
  '\n  </div></div>\n</body>\n</html>\n';

test('dialog: three files replaced in place with a backup each; the open file, others and broken ones untouched', async () => {
  const NEW = '<div class="panel" data-zvx-share="hdr"><p>新しいお知らせ</p></div>';
  const files = {
    a: saved('<p>a</p>\n    <div   data-zvx-share="hdr"  class="panel"><p>old A</p></div>\n<p>tail a</p>'),
    b: saved('<div data-zvx-share="hdr"><p>old B1</p></div><p>mid</p><div data-zvx-share="hdr"><p>old B2</p></div>'),
    'sub/c': saved('<section><div data-zvx-share="hdr">old C</div></section>'),
    same: saved(NEW),
    broken: saved('<div data-zvx-share="hdr"><p>x</div>'),
    plain: '<html><body><div data-zvx-share="hdr">not ours</div></body></html>',
    other: saved('<div data-zvx-share="footer">f</div>'),
  };
  const paths = {};
  for (const [k, v] of Object.entries(files)) { paths[k] = join(docs, k + '.html'); writeFileSync(paths[k], v); }
  const openPath = join(docs, 'open.html');
  const openText = saved(NEW);
  writeFileSync(openPath, openText);
  await page.evaluate(([text, p]) => { ZVX.docapi.loadFromHtml(text, p); ZVX.editor.setMode('edit'); }, [openText, openPath]);

  await page.evaluate(() => ZVX.shareReplace.dialog());
  await page.waitForSelector(inTopModal('#srFind'));
  const head = await page.evaluate(() => ({
    shares: [...document.querySelectorAll('.zvx-sr-share')].map((l) => l.textContent.trim()),
    dir: document.querySelector('#srDir').value,
  }));
  assert.deepEqual(head, { shares: ['hdr 新しいお知らせ'], dir: docs });
  await page.click(inTopModal('#srFind'));
  await page.waitForFunction(() => /^対象/.test(document.querySelector('#srStatus').textContent));
  const rows = () => page.evaluate(() => [...document.querySelectorAll('.zvx-sr-row')].map((r) => [
    r.querySelector('.zvx-sr-name').textContent, r.querySelector('.zvx-sr-hits').textContent,
    r.querySelector('.zvx-sr-note').textContent, r.querySelector('input').disabled]));
  assert.deepEqual(await rows(), [
    ['a.html', '1 個（hdr）', '', false],
    ['b.html', '2 個（hdr）', '', false],
    ['broken.html', '1 個（hdr）', 'タグの対応が取れません（</div> の相手がいません）', true],
    ['open.html', '1 個（hdr）', '編集中のファイル', true],
    ['same.html', '1 個（hdr）', '', false],
    ['c.html', '1 個（hdr）', '', false],
  ]);
  assert.equal(await page.evaluate(() => document.querySelector('#srStatus').textContent), '対象 4 ファイル / 器 5 個（対象外 2）');

  await page.click(inTopModal('.zvx-modal-foot button:has-text("共有コンテナ置換")'));
  await page.waitForSelector(inTopModal('.zvx-dialog-msg'));
  assert.match(await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-dialog-msg').textContent),
    /^4 個のファイルの中の共有コンテナを、この文書の中身で置き換えます。共有名: hdr★書き換える前の中身は、すべてバックアップします/);
  await page.click(inTopModal('.zvx-modal-foot button:has-text("置き換える")'));
  await page.waitForFunction(() => /置き換えました/.test(document.querySelector('#srStatus').textContent));
  assert.equal(await page.evaluate(() => document.querySelector('#srStatus').textContent), '3 ファイルを置き換えました（1 ファイルは見送り）');
  assert.equal(await toastText(page), '3 ファイルを置き換えました／見送り 1');
  assert.deepEqual((await rows()).map((r) => r[2]), ['置換 1 個', '置換 2 個', 'タグの対応が取れません（</div> の相手がいません）',
    '編集中のファイル', '変更なし（中身が同じ）', '置換 1 個']);

  const swap = (text, re) => text.replace(re, NEW);
  assert.equal(readFileSync(paths.a, 'utf8'), swap(files.a, /<div {3}data-zvx-share="hdr" {2}class="panel"><p>old A<\/p><\/div>/));
  assert.equal(readFileSync(paths.b, 'utf8'), files.b.replace(/<div data-zvx-share="hdr"><p>old B\d<\/p><\/div>/g, NEW));
  assert.equal(readFileSync(paths['sub/c'], 'utf8'), swap(files['sub/c'], /<div data-zvx-share="hdr">old C<\/div>/));
  for (const k of ['same', 'broken', 'plain', 'other']) assert.equal(readFileSync(paths[k], 'utf8'), files[k], k);
  assert.equal(readFileSync(openPath, 'utf8'), openText);
  const index = readFileSync(join(appDir, 'backup', 'index.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.deepEqual(index.map((e) => e.src).sort(), [paths.a, paths.b, paths['sub/c']].sort());
});

test('dialog: with backups switched off the confirmation warns and files are written without backups', async () => {
  const p = join(docs, 'off.html');
  const text = saved('<div data-zvx-share="note">old</div>');
  writeFileSync(p, text);
  await page.evaluate(() => {
    ZVX.docapi.loadFromHtml('<html><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
      '<div data-zvx-share="note">fresh</div></div></div></body></html>', null, 'x.html');
    Object.assign(ZVX.settings, { backupOff: true });
  });
  await page.evaluate(() => ZVX.shareReplace.dialog());
  await page.waitForSelector(inTopModal('#srFind'));
  await page.fill(inTopModal('#srDir'), join(docs, 'missing-folder'));
  await page.click(inTopModal('#srFind'));
  await page.waitForSelector(inTopModal('.zvx-dialog-msg'));
  assert.match(await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-dialog-msg').textContent),
    /^フォルダを読めませんでした:/);
  await page.click(inTopModal('.zvx-modal-foot button'));
  await page.fill(inTopModal('#srDir'), docs);
  await page.uncheck(inTopModal('#srSub'));
  await page.click(inTopModal('#srFind'));
  await page.waitForFunction(() => /^対象/.test(document.querySelector('#srStatus').textContent));
  const before = existsSync(join(appDir, 'backup', 'index.jsonl')) ? readFileSync(join(appDir, 'backup', 'index.jsonl'), 'utf8') : '';
  await page.click(inTopModal('.zvx-modal-foot button:has-text("共有コンテナ置換")'));
  await page.waitForSelector(inTopModal('.zvx-dialog-msg'));
  assert.match(await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-dialog-msg').textContent),
    /★★「バックアップを行う」が外れています。/);
  await page.click(inTopModal('.zvx-modal-foot button:has-text("置き換える")'));
  await page.waitForFunction(() => /置き換えました/.test(document.querySelector('#srStatus').textContent));
  assert.equal(readFileSync(p, 'utf8'), text.replace('<div data-zvx-share="note">old</div>', '<div data-zvx-share="note">fresh</div>'));
  const after = existsSync(join(appDir, 'backup', 'index.jsonl')) ? readFileSync(join(appDir, 'backup', 'index.jsonl'), 'utf8') : '';
  assert.equal(after, before);
  await page.evaluate(() => { ZVX.settings.backupOff = false; });
});

test('dialog: a document without shares says so; nothing ticked is refused', async () => {
  await page.evaluate(() => {
    ZVX.docapi.loadFromHtml('<html><body class="tc-slate td-comfort"><div class="page"><div class="page-body"><p>x</p></div></div></body></html>', null, 'y.html');
    ZVX.shareReplace.dialog();
  });
  await page.waitForSelector(inTopModal('#srFind'));
  assert.equal(await page.evaluate(() => document.querySelector('.zvx-sr-empty').textContent), 'この文書には共有名の付いた共有コンテナがありません。');
  await page.click(inTopModal('#srFind'));
  assert.equal(await toastText(page), '配る共有コンテナを選んでください');
});
