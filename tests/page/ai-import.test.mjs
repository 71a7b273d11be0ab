// Import of AI-written body markup in the real page: dropped tags, the
// cleaner, the page frame, icon names expanded or reported with
// suggestions, unknown classes, the theme comment, and the dialog's two
// destinations (a new document, or the open one's end as one undo step).
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, inTopModal, closeDialogs, toastText, bodyHtml } from './editing-kit.mjs';

let ed, page, errors, icon;

before(async () => {
  ed = await startEditing();
  ({ page, errors } = ed);
  icon = await page.evaluate(() => ZVX.icons.ids[0].replace(/^svg_/, ''));
});
after(async () => { await ed?.stop(); });
// Chromium reports a handler attribute it blocks as soon as the markup is
// parsed, even in an inert document; the tests check that none ever ran.
const blockedHandler = /^Executing inline event handler violates/;
afterEach(async () => { await closeDialogs(page); assert.deepEqual(errors.filter((e) => !blockedHandler.test(e)), []); });

const build = (text, fixes = {}) => page.evaluate(([t, f]) => ZVX.aiImport.buildPage(t, f), [text, fixes]);

test('build: dropped tags are counted in order, handlers and script URLs are cleaned away', async () => {
  const r = await build('<title>t</title><style>p{}</style><p onclick="window.__hit=1">x <a href="javascript:window.__hit=1">l</a></p>' +
    '<script>window.__hit=1</script><style>b{}</style>');
  assert.deepEqual(Object.entries(r.dropped), [['style', 2], ['script', 1], ['title', 1]]);
  assert.doesNotMatch(r.page, /onclick|javascript:|<script|<style|<title/);
  assert.equal(r.hasContent, true);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
});

test('build: a page already framed gives the same page as its content unframed', async () => {
  const inner = '<header class="page-header"><h1>H</h1></header><p>a</p><div class="page-footer">f</div>';
  const framed = await build('<div class="page"><div class="page-body">' + inner + '</div></div>');
  const bare = await build(inner);
  assert.equal(framed.page, bare.page);
  assert.equal(bare.page, '<div class="page"><header class="page-header"><h1>H</h1></header><div class="page-body"><p>a</p></div>' +
    '<div class="page-footer">f</div></div>');
  assert.equal((await build('  \n ')).hasContent, false);
});

test('icons: known names expand, unknown ones are reported and can be fixed; tree emoji stay', async () => {
  const html = `<div class="illustArea" data-icon="${icon}"></div><span class="ico" data-icon="nosuch"></span>` +
    '<span class="ico" data-icon="nosuch"></span><ul class="fs"><li data-icon="📁">src</li></ul>';
  const r = await build(html);
  assert.deepEqual(r.missing, [{ name: 'nosuch', count: 2 }]);
  assert.match(r.bodyHtml, new RegExp(`<div class="illustArea"><svg [^>]*>\\s*<use xlink:href="#svg_${icon}"`));
  assert.match(r.bodyHtml, /<li data-icon="📁">src<\/li>/);
  const fixed = await build(html, { nosuch: icon });
  assert.deepEqual(fixed.missing, []);
  assert.match(fixed.bodyHtml, /<span class="ico"><span class="illustArea"><svg /);
  const s = await page.evaluate((n) => [ZVX.aiImport.suggest(n)[0], ZVX.aiImport.suggest(''), ZVX.aiImport.suggest(n + 'x', 3).length], icon);
  assert.deepEqual([s[0], s[1], s[2] <= 3], [icon, [], true]);
});

test('theme comment and unknown classes', async () => {
  const r = await page.evaluate(() => [
    ZVX.aiImport.readThemeComment('<!-- Zentrivox: tc-ocean, td-soft -->\n<p>x</p>'),
    ZVX.aiImport.readThemeComment('<!--zentrivox:td-compact-->'),
    ZVX.aiImport.readThemeComment('<!-- Zentrivox: none -->'),
  ]);
  assert.deepEqual(r, [{ tc: 'tc-ocean', td: 'td-soft' }, { tc: '', td: 'td-compact' }, null]);
  const u = await build('<div class="panel zz-made-up"><p class="zz-made-up zvx-x tc-y">a</p><p class="aa-new">b</p></div>');
  assert.deepEqual(u.unknown, [{ name: 'aa-new', count: 1 }, { name: 'zz-made-up', count: 2 }]);
});

test('dialog: report, a chosen suggestion, and a new document with the comment\'s known theme', async () => {
  await loadBody(page, '<p>old</p>');
  await page.evaluate(() => ZVX.aiImport.openDialog({ confirmDiscard: () => Promise.resolve(true), onLoaded: () => { window.__loaded = 1; } }));
  await page.waitForSelector(inTopModal('#aiText'));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'aiText');
  await page.click(inTopModal('#aiCheck'));
  assert.equal(await page.evaluate(() => document.querySelector('#aiReport').textContent), 'まず HTML を貼り付けてください。');
  await page.fill(inTopModal('#aiText'), '<!-- Zentrivox: tc-nosuch td-soft -->\n<script>x</script><p>本文</p>' +
    `<div class="illustArea" data-icon="${icon}zz"></div>`);
  const sel = await page.evaluate(() => [document.querySelector('#aiTc').value, document.querySelector('#aiTd').value,
    document.querySelector('#aiThemeNote').textContent]);
  assert.deepEqual(sel, ['tc-slate', 'td-soft', '1行目のテーマ指定を読み取りました（tc-nosuch td-soft）。下の欄で変えられます。']);
  await page.click(inTopModal('#aiCheck'));
  const rep = await page.evaluate(() => document.querySelector('#aiReport').textContent);
  assert.match(rep, new RegExp(`見つからないアイコン名（1件）.*${icon}zz（1か所）`));
  assert.match(rep, /取り込まなかったもの<script> 1個/);
  await page.selectOption(inTopModal('select[data-miss="0"]'), icon);
  assert.doesNotMatch(await page.evaluate(() => document.querySelector('#aiReport').textContent), /見つからないアイコン名/);
  await page.click(inTopModal('.zvx-modal-foot button:has-text("取り込む")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  const s = await page.evaluate(() => ({ tc: ZVX.doc.tc, td: ZVX.doc.td, dirty: ZVX.doc.dirty, path: ZVX.doc.path, loaded: window.__loaded,
    icon: !!ZVX.docapi.frameDoc().querySelector('.page-body .illustArea use') }));
  assert.deepEqual(s, { tc: 'tc-slate', td: 'td-soft', dirty: true, path: null, loaded: 1, icon: true });
  assert.equal(await toastText(page), '取り込みました');
});

test('dialog: appending to the open document is one undo step; empty input is refused', async () => {
  await loadBody(page, '<p>mine</p>');
  await page.evaluate(() => ZVX.aiImport.openDialog({}));
  await page.waitForSelector(inTopModal('#aiText'));
  await page.click(inTopModal('.zvx-modal-foot button:has-text("取り込む")'));
  assert.equal(await toastText(page), 'HTML を貼り付けてください');
  await page.fill(inTopModal('#aiText'), '<style>x</style>');
  await page.click(inTopModal('.zvx-modal-foot button:has-text("取り込む")'));
  assert.equal(await toastText(page), '取り込める中身が見つかりませんでした');
  await page.fill(inTopModal('#aiText'), '<p>a</p><div class="block"><p>b</p></div>');
  await page.check(inTopModal('input[name="aiWhere"][value="append"]'));
  await page.click(inTopModal('.zvx-modal-foot button:has-text("取り込む")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  assert.equal(await bodyHtml(page), '<p>mine</p><p>a</p><div class="block"><p>b</p></div>');
  assert.equal(await toastText(page), 'いまの文書の末尾へ取り込みました');
  await page.evaluate(() => ZVX.editor.undo());
  assert.equal(await bodyHtml(page), '<p>mine</p>');
});

// A whole chat answer as users paste it: sentences, the fence, the theme comment below its first line.
const answer = (tc, td) => 'はい、ご依頼の案内文を作りました。\n下のコードブロックをコピーしてください。\n\n```html\n' +
  `<!-- Zentrivox: ${tc} ${td} -->\n<h2 class="title-lg">案内</h2>\n<p>本文です。</p>\n` + '```\n\nほかに直したいところがあれば教えてください。\n';

test('a whole chat answer: the one fenced HTML block is the document, its theme read, the rest reported', async () => {
  const [tc, td] = await page.evaluate(() => {
    const v = (t) => (Array.isArray(t) ? t[0] : t && t.value !== undefined ? t.value : t);
    return [v(ZVX.docapi.COLOR_THEMES.at(-1)), v(ZVX.docapi.DESIGN_THEMES.at(-1))];
  });
  assert.notEqual(tc, 'tc-slate');
  const r = await build(answer(tc, td));
  assert.equal(r.bodyHtml, '<h2 class="title-lg">案内</h2><p>本文です。</p>');
  assert.deepEqual([r.fenced, r.chatLines, r.stray, r.theme], [true, 3, [], { tc, td }]);
  // A cut-off answer whose fence never closes still gives its block; tildes fence too.
  assert.equal((await build('説明です。\n~~~html\n<p>a</p>\n')).bodyHtml, '<p>a</p>');

  await loadBody(page, '<p>old</p>');
  await page.evaluate(() => ZVX.aiImport.openDialog({ confirmDiscard: () => Promise.resolve(true) }));
  await page.waitForSelector(inTopModal('#aiText'));
  await page.fill(inTopModal('#aiText'), answer(tc, td));
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#aiTc').value, document.querySelector('#aiTd').value]), [tc, td]);
  await page.click(inTopModal('#aiCheck'));
  const rep = await page.evaluate(() => document.querySelector('#aiReport').textContent);
  assert.match(rep, /コードブロックの HTML だけを取り込みます.*その外の文章（3 行）は取り込みません。/);
  assert.match(rep, /問題は見つかりませんでした/);
  await page.click(inTopModal('.zvx-modal-foot button:has-text("取り込む")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  assert.equal(await bodyHtml(page), '<h2 class="title-lg">案内</h2><p>本文です。</p>');
  assert.deepEqual(await page.evaluate(() => [ZVX.doc.tc, ZVX.doc.td]), [tc, td]);

  // A text put in without an input event still gives its theme to the import.
  await page.evaluate(() => ZVX.aiImport.openDialog({ confirmDiscard: () => Promise.resolve(true) }));
  await page.waitForSelector(inTopModal('#aiText'));
  await page.evaluate((t) => { document.querySelector('#aiText').value = t; }, answer('tc-slate', 'td-comfort'));
  await page.click(inTopModal('.zvx-modal-foot button:has-text("取り込む")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  assert.deepEqual(await page.evaluate(() => [ZVX.doc.tc, ZVX.doc.td]), ['tc-slate', 'td-comfort']);
});

test('the check names what is not the document: sentences outside the markup, several HTML blocks', async () => {
  await page.evaluate(() => ZVX.aiImport.openDialog({}));
  await page.waitForSelector(inTopModal('#aiText'));
  const report = async (text) => {
    await page.fill(inTopModal('#aiText'), text);
    await page.click(inTopModal('#aiCheck'));
    return page.evaluate(() => document.querySelector('#aiReport').textContent);
  };
  // Sentences around bare markup, and a fence that is not HTML: no success is claimed.
  const bare = await report('以下が文書です。\n<p>本文</p>\n```\n気に入ったら保存してください。');
  assert.match(bare, /HTML の外にある文章（2か所）/);
  assert.match(bare, /「以下が文書です。」/);
  assert.doesNotMatch(bare, /問題は見つかりませんでした/);
  const two = await report('前半です。\n```html\n<p>a</p>\n```\n後半です。\n```html\n<p>b</p>\n```\n');
  assert.match(two, /HTML のコードブロックが 2 個あります/);
  assert.doesNotMatch(two, /問題は見つかりませんでした/);
  // Markup alone is still fine.
  assert.match(await report('<p>本文</p>'), /^問題は見つかりませんでしたそのまま取り込めます。$/);
});
