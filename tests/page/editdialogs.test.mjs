// The part editing dialogs in the real page against the real router: the
// text-edit dialog generated from definitions, list, term, time-line,
// progress and bulk editing, and the HTML, link, anchor and spacing dialogs.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, bodyHtml, toastText, closeDialogs } from './editing-kit.mjs';

let s, page;

before(async () => {
  s = await startEditing();
  page = s.page;
});

after(async () => { await s?.stop(); });

afterEach(async () => {
  await closeDialogs(page);
});

// Past the kit's 30/40 ms focus timers and the button's promise chain, on the page's clock.
// Chromium reports its content security policy for an inline handler even
// while parsing it into an inert template; the cleaner removes it after.
const faults = () => s.errors.filter((e) => !/^Executing inline event handler violates/.test(e));
const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
const undoDepth = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const top = () => '#zvx-modal-root > .zvx-modal:last-child';

/** Opens the text-edit dialog of the first frame element matching sel. */
async function openEdit(sel) {
  await page.evaluate((q) => { ZVX.editPartDialogFor(ZVX.docapi.frameDoc().querySelector(q)); }, sel);
  await settle();
}
async function ok() {
  await page.click(top() + ' .zvx-modal-foot button.primary');
  await settle();
}
/** The n-th text input or text area of the top dialog's body. */
const field = (n = 0) => page.locator(top() + ' .zvx-modal-body').locator('textarea, input[type="text"], input[type="number"]').nth(n);

test('OK without a change leaves every catalogue part byte-identical and adds no undo step', async () => {
  const bad = await page.evaluate(async () => {
    const out = [];
    const fd = () => ZVX.docapi.frameDoc();
    for (const def of ZVX.registry) {
      let html;
      try { html = def.html; } catch (e) { html = ''; }
      const list = def.variants && def.variants.length ? def.variants.map((v) => v.html) : html ? [html] : [];
      for (const h of list) {
        if (!ZVX.partOpen.hasTextEdit(def)) continue;
        ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
          '<div class="page"><div class="page-body">' + h + '</div></div></body></html>', null, 't.html');
        ZVX.editor.setMode('edit');
        const el = fd().querySelector('.page-body').firstElementChild;
        if (!el || ZVX.partOf(el) !== def) continue;
        const beforeHtml = fd().querySelector('.page').outerHTML;
        const depth = ZVX.editorKit.state.undoStack.length;
        ZVX.editPartDialogFor(el);
        const okBtn = document.querySelector('#zvx-modal-root > .zvx-modal:last-child .zvx-modal-foot button.primary');
        if (!okBtn) { out.push(def.type + ': no dialog'); continue; }
        okBtn.click();
        await new Promise((r) => setTimeout(r, 0));
        const root = document.getElementById('zvx-modal-root');
        while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
        if (fd().querySelector('.page').outerHTML !== beforeHtml) out.push(def.type + ': changed');
        if (ZVX.editorKit.state.undoStack.length !== depth) out.push(def.type + ': undo step');
      }
    }
    return out;
  });
  assert.deepEqual(bad, []);
  assert.deepEqual(faults(), []);
});

test('line-break fields: two lines in, the same HTML out; decorated headings open as HTML', async () => {
  await loadBody(page, '<h3 class="title-lg">A<br>B</h3><h4 class="title-md"><br>先頭</h4><h5 class="title-sm">X <strong>Y</strong></h5>');
  await openEdit('h3');
  assert.equal(await field().inputValue(), 'A\nB');
  // A changed field writes the same form back: escaped lines joined by <br>.
  await field().fill('A & 1\nB');
  await ok();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('h3').innerHTML), 'A &amp; 1<br>B');
  await openEdit('h3');
  assert.equal(await field().inputValue(), 'A & 1\nB');
  await page.keyboard.press('Escape');
  await openEdit('h4');
  assert.equal(await field().inputValue(), '\n先頭');
  await page.keyboard.press('Escape');
  await openEdit('h5');
  assert.equal(await field().inputValue(), 'X <strong>Y</strong>');
  const hint = await page.locator(top() + ' .fnote').first().textContent();
  assert.match(hint, /^装飾を含むため、インラインHTMLで表示しています。/);
});

test('prose fields: readability line feeds vanish, Shift+Enter gives a br, typed script and onclick are cleaned', async () => {
  await loadBody(page, '<p>前<br>後</p>');
  await openEdit('p');
  assert.equal(await field().inputValue(), '前<br>\n後');
  await field().fill('日本\n語 and\nmore<br>\nend <b onclick="alert(1)">b</b><script>alert(2)</script>');
  await field().press('End');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('z');
  await ok();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('p').innerHTML),
    '日本語 and more<br>end <b>b</b><br>z');
  assert.equal(await undoDepth() > 0, true);
});

test('emptying a paragraph deletes it in one undo step; a picture-only paragraph stays', async () => {
  await loadBody(page, '<p>一</p><p>消す</p><p><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt=""></p>');
  const depth = await undoDepth();
  await openEdit('p:nth-child(2)');
  await field().fill('  &nbsp; <b></b> ');
  await ok();
  assert.equal(await toastText(page), '空になったので段落を削除しました');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.page-body > p').length), 2);
  assert.equal(await undoDepth(), depth + 1);
  await page.evaluate(() => ZVX.editor.undo());
  assert.match(await bodyHtml(page), /<p>消す<\/p>/);
  await openEdit('p:nth-child(3)');
  await ok();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.page-body > p').length), 3);
});

test('options, colours and attributes: enableWhen keeps its value, an emptied style goes, Base64 round trip', async () => {
  await loadBody(page, '<p><span class="badge bc-soft th-x" style="--bd-bg:#112233">b</span></p>' +
    '<p><span class="zvx-mailcopy" data-m=""><button type="button" class="mc-btn">コピー</button></span></p>');
  await openEdit('.badge');
  const sel = page.locator(top() + ' select');
  // The theme option depends on the custom background: disabled while it is set.
  const themeDisabled = () => page.evaluate((q) => [...document.querySelectorAll(q + ' select')].map((x) => x.disabled), top());
  assert.ok((await themeDisabled()).some(Boolean));
  await page.locator(top() + ' .zvx-colorrow').first().locator('button').click();
  assert.ok(!(await themeDisabled()).some(Boolean));
  await ok();
  const badge = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.badge').outerHTML);
  assert.equal(badge, '<span class="badge bc-soft th-x">b</span>');
  void sel;

  await openEdit('.zvx-mailcopy');
  const mail = page.locator(top() + ' .zvx-modal-body input[type="text"]').nth(0);
  await mail.fill('山田@例え.jp');
  await ok();
  const m = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.zvx-mailcopy').getAttribute('data-m'));
  assert.equal(Buffer.from(m, 'base64').toString('utf8'), '山田@例え.jp');
  await openEdit('.zvx-mailcopy');
  assert.equal(await page.locator(top() + ' .zvx-modal-body input[type="text"]').nth(0).inputValue(), '山田@例え.jp');
});

test('list, time-line and term lines: unchanged text touches nothing, a rebuild keeps item attributes', async () => {
  await loadBody(page, '<div class="tags"><span class="tag" id="t1" data-k="1">一\n   二</span><span class="tag">三</span></div>' +
    '<ul class="timeline"><li><span class="when">4月</span> 要件</li></ul>' +
    '<dl class="term-list"><dt>用語</dt><dd>説明</dd></dl>');
  await openEdit('.tags');
  assert.equal(await field().inputValue(), '一 二\n三');
  await ok();
  assert.match(await bodyHtml(page), /<span class="tag" id="t1" data-k="1">一\n   二<\/span>/);
  await openEdit('.tags');
  await field().fill('甲\n\n乙\n丙');
  await ok();
  assert.match(await bodyHtml(page), /<div class="tags"><span class="tag" id="t1" data-k="1">甲<\/span><span class="tag">乙<\/span><span class="tag">丙<\/span><\/div>/);
  // Every item removed, then two lines: two tags again.
  await openEdit('.tags');
  await field().fill('');
  await ok();
  await openEdit('.tags');
  await field().fill('x\ny');
  await ok();
  assert.match(await bodyHtml(page), /<div class="tags"><span class="tag">x<\/span><span class="tag">y<\/span><\/div>/);

  await openEdit('.timeline');
  assert.equal(await field().inputValue(), '4月|要件');
  await field().fill('5月|実装|試験\n線なし');
  await ok();
  assert.match(await bodyHtml(page), /<li><span class="when">5月<\/span> 実装\|試験<\/li><li><span class="when"><\/span> 線なし<\/li>/);

  await openEdit('.term-list');
  await field().fill('A|B|C\nD');
  await ok();
  assert.match(await bodyHtml(page), /<dl class="term-list"><dt>A<\/dt><dd>B\|C<\/dd><dt>D<\/dt><dd><\/dd><\/dl>/);
});

test('progress: the number rewrites the first percentage of the text only', async () => {
  const cases = [
    ['進捗 62%', 80, '進捗 80%'],
    ['62 ％', 80, '80 ％'],
    ['完了', 80, '完了'],
    ['<span style="width:62%">a</span> 10%', 5, '<span style="width:62%">a</span> 5%'],
    ['1.5% と 2%', 3, '3% と 2%'],
  ];
  const got = await page.evaluate((cs) => cs.map(([t, n]) => ZVX.syncPercentText(t, n)), cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
  await loadBody(page, '<div class="progress"><span style="width:62%;">62%</span></div>');
  await openEdit('.progress');
  await field(0).fill('150');
  assert.equal(await field(1).inputValue(), '100%');
  await ok();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.progress > span').style.width), '100%');
});

test('bulk input: check marks, the question about rich items, the start number', async () => {
  await loadBody(page, '<ul class="list-check"><li class="done"><p>済み</p></li><li><p>未</p></li></ul>' +
    '<ol class="list-decimal" start="3"><li><p>a</p></li><li><div class="tablewrap"><table class="table"><tbody><tr><td>x</td></tr></tbody></table></div></li></ol>');
  await page.evaluate(() => { ZVX.bulkListDialog(ZVX.docapi.frameDoc().querySelector('.list-check')); });
  await settle();
  assert.equal(await field().inputValue(), '[x] 済み\n未');
  await field().fill('[X] 新\n次');
  await ok();
  assert.equal(await toastText(page), '項目を入れ替えました');
  assert.match(await bodyHtml(page), /<ul class="list-check"><li class="done"><p>新<\/p><\/li><li><p>次<\/p><\/li><\/ul>/);

  // An item holding a table: asked first, naming one item; cancel leaves the list.
  const beforeList = await bodyHtml(page);
  await page.evaluate(() => { ZVX.bulkListDialog(ZVX.docapi.frameDoc().querySelector('.list-decimal')); });
  await settle();
  assert.match(await page.locator(top() + ' .zvx-dialog-msg').textContent(), /項目が 1 個あります。/);
  await page.click(top() + ' .zvx-modal-foot button:not(.warn)');
  await settle();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  assert.equal(await bodyHtml(page), beforeList);

  await page.evaluate(() => { ZVX.bulkListDialog(ZVX.docapi.frameDoc().querySelector('.list-decimal')); });
  await settle();
  await page.click(top() + ' .zvx-modal-foot button.warn');
  await settle();
  assert.equal(await page.locator(top() + ' input[type="number"]').inputValue(), '3');
  await page.locator(top() + ' input[type="number"]').fill('1');
  await ok();
  assert.match(await bodyHtml(page), /<ol class="list-decimal"><li><p>a<\/p><\/li><li><p>/);
});

test('HTML dialog: one root for a part, any content for a custom part, dangerous markup removed', async () => {
  await loadBody(page, '<p id="keep">x</p><div class="zvx-custom"><p>c</p></div>');
  await page.evaluate(() => { ZVX.editHtmlDialog(ZVX.docapi.frameDoc().querySelector('#keep')); });
  await settle();
  await page.fill(top() + ' textarea', '<p>one</p><p>two</p>');
  await ok();
  assert.equal(await toastText(page), 'ルート要素は1つにしてください');
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 1);
  await page.fill(top() + ' textarea', '<p onclick="alert(1)">one <a href="javascript:alert(1)">l</a><script>alert(2)</script></p>');
  await ok();
  assert.match(await bodyHtml(page), /^<p>one <a>l<\/a><\/p>/);

  await page.evaluate(() => { ZVX.editHtmlDialog(ZVX.docapi.frameDoc().querySelector('.zvx-custom')); });
  await settle();
  assert.equal(await page.inputValue(top() + ' textarea'), '<p>c</p>');
  await page.fill(top() + ' textarea', '<p>1</p><p>2</p><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onerror="alert(1)">');
  await ok();
  assert.match(await bodyHtml(page), /<div class="zvx-custom"><p>1<\/p><p>2<\/p><img src="data:image\/gif;base64,R0lGODlhAQABAAAAACw="><\/div>/);
});

test('link dialog: script-scheme addresses are refused, a new window sets target and rel', async () => {
  await loadBody(page, '<p><a class="btn" href="#">押す</a></p>');
  await page.evaluate(() => { ZVX.linkDialog(ZVX.docapi.frameDoc().querySelector('a')); });
  await settle();
  await page.fill(top() + ' #zvxLinkHref', ' java\tscript:alert(1)');
  await ok();
  assert.match(await toastText(page), /このリンク先は使えません/);
  await page.fill(top() + ' #zvxLinkHref', 'https://example.com/');
  await page.check(top() + ' #zvxLinkBlank');
  await ok();
  assert.match(await bodyHtml(page), /<a class="btn" href="https:\/\/example.com\/" target="_blank" rel="noopener">押す<\/a>/);
});

// What the cleaner takes out of a link is refused by the dialog, with its
// own message; data: addresses of images, files and text stay links.
const LINK_CASES = [
  ['data:text/html,<script>alert(1)</script>', false],
  ['  DATA:Text/HTML;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==', false],
  ['data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>', false],
  ['data:application/xhtml+xml,<html/>', false],
  ['vbscript:msgbox(1)', false],
  ['data:image/png;base64,iVBORw0KGgo=', true],
  ['data:text/plain,hello', true],
  ['mailto:a@example.com', true],
];

test('link dialog: addresses the cleaner refuses (script schemes, data: pages) are refused with the dialog message', async () => {
  for (const [href, taken] of LINK_CASES) {
    await loadBody(page, '<p><a class="btn" href="#">押す</a></p>');
    await page.evaluate(() => { ZVX.linkDialog(ZVX.docapi.frameDoc().querySelector('a')); });
    await settle();
    await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
    await page.fill(top() + ' #zvxLinkHref', href);
    await ok();
    const stored = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('a').getAttribute('href'));
    if (taken) {
      assert.equal(stored, href.trim(), href);
    } else {
      assert.equal(await toastText(page), 'このリンク先は使えません（スクリプトを実行するアドレスです）', href);
      assert.equal(stored, '#', href);
      assert.equal(await page.inputValue(top() + ' #zvxLinkHref'), href, 'the dialog keeps the text: ' + href);
      await closeDialogs(page);
    }
  }
});

test('anchor ids: cleaning, unique ids, the id dialog and renaming with the links in one undo step', async () => {
  const ids = await page.evaluate(() => {
    const d = document.implementation.createHTMLDocument('');
    d.body.innerHTML = '<p id="sec-1x"></p><p id="sec-1x-2"></p>';
    return [ZVX.sanitizeAnchorId('  概要 と #a.b/c  '), ZVX.uniqueAnchorId(d, '1x'), ZVX.uniqueAnchorId(d, ''),
      ZVX.uniqueAnchorId(d, '-x'), ZVX.uniqueAnchorId(d, 'x'.repeat(60)).length];
  });
  assert.deepEqual(ids, ['概要-と-abc', 'sec-1x-3', 'sec', 'sec--x', 50]);

  await loadBody(page, '<h3 class="title-lg" id="a">A</h3><p id="b">B</p><p><a href="#b">1</a> <a href="#b">2</a> <a href="#b">3</a> <a href="#bb">x</a></p>');
  await page.evaluate(() => { ZVX.anchorIdDialog(ZVX.docapi.frameDoc().querySelector('h3')); });
  await settle();
  await page.fill(top() + ' #zvxAnchorId', 'b');
  await ok();
  assert.equal(await toastText(page), 'アンカーID #b-2 を設定しました');

  await page.evaluate(() => { ZVX.anchorListDialog(); });
  await settle();
  const rows = await page.evaluate(() => [...document.querySelectorAll('.zvx-anchorlist-row:not(.zvx-anchorlist-head)')]
    .map((r) => [r.querySelector('input').value, r.querySelector('.zvx-anchorlist-count').textContent]));
  assert.deepEqual(rows, [['b-2', '0'], ['b', '3']]);
  const depth = await undoDepth();
  const idField = page.locator('.zvx-anchorlist-row input').nth(1);
  await idField.fill('本文<b>');
  await idField.press('Enter');
  assert.equal(await toastText(page), 'IDを #本文b に改名しました（参照リンクも更新）');
  assert.match(await bodyHtml(page), /<p id="本文b">B<\/p><p><a href="#本文b">1<\/a><a href="#本文b">2<\/a><a href="#本文b">3<\/a><a href="#bb">x<\/a>/);
  assert.equal(await undoDepth(), depth + 1);
  await page.keyboard.press('Escape');
  await page.evaluate(() => ZVX.editor.undo());
  assert.match(await bodyHtml(page), /<p id="b">B<\/p><p><a href="#b">1<\/a><a href="#b">2<\/a><a href="#b">3<\/a>/);
});

test('spacing: theme steps as class and variable, none removes both, raw values and the normaliser', async () => {
  await loadBody(page, '<p id="s1">a</p><p id="s2" style="padding-block: 3px 9px">b</p>' +
    '<div class="block" style="padding-inline: calc(var(--space) * .5); margin-block: 12px"><p>c</p></div>');
  await page.evaluate(() => { ZVX.spaceDialog(ZVX.docapi.frameDoc().querySelector('#s1'), '段落'); });
  await settle();
  assert.equal(await page.locator(top() + ' h2').textContent(), '余白を調整 — 段落');
  await page.selectOption(top() + ' select[data-row="0"]', 's');
  await ok();
  assert.equal(await toastText(page), '余白を設定しました');
  assert.match(await bodyHtml(page), /<p id="s1" class="zvx-sp-pb" style="--zvx-pb: calc\(var\(--space\) \* .5\);">a<\/p>/);
  await page.evaluate(() => { ZVX.spaceDialog(ZVX.docapi.frameDoc().querySelector('#s1')); });
  await settle();
  assert.equal(await page.inputValue(top() + ' select[data-row="0"]'), 's');
  await page.click(top() + ' .zvx-space-reset');
  await ok();
  assert.match(await bodyHtml(page), /<p id="s1">a<\/p>/);

  await page.evaluate(() => { ZVX.spaceDialog(ZVX.docapi.frameDoc().querySelector('#s2')); });
  await settle();
  assert.equal(await page.locator(top() + ' select[data-row="0"] option:checked').textContent(), 'そのまま（3px 9px）');
  await ok();
  assert.match(await bodyHtml(page), /<p id="s2" style="padding-block: 3px 9px">b<\/p>/);

  const n = await page.evaluate(() => ZVX.normalizeSpacing(ZVX.docapi.frameDoc().querySelector('.page')));
  assert.equal(n, 0);  // already normalised when the document was loaded
  const fresh = await page.evaluate(() => {
    const d = document.createElement('div');
    d.innerHTML = '<p style="padding-inline: calc(var(--space) * .5); margin-block: 12px; color: red">x</p><p style="padding-block: 3px 9px">y</p>';
    return [ZVX.normalizeSpacing(d), d.innerHTML];
  });
  assert.deepEqual(fresh, [2, '<p style="color: red; --zvx-pi: calc(var(--space) * .5); --zvx-mb: 12px;" class="zvx-sp-pi zvx-sp-mb">x</p>' +
    '<p style="padding-block: 3px 9px">y</p>']);
  assert.match(await bodyHtml(page), /<div class="block zvx-sp-pi zvx-sp-mb" style="--zvx-pi: calc\(var\(--space\) \* .5\); --zvx-mb: 12px;">/);
  assert.deepEqual(faults(), []);
});
