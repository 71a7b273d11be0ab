// The decoration tree and the decoration dialog in the real page: OK
// without an edit hands back the input, deleting and moving keep the text,
// links never nest, the tree's own undo, clipboard and menu, and what the
// decoration dialog writes for each kind.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, closeDialogs, inTopModal, modalCount } from './editing-kit.mjs';

let s, page;
before(async () => {
  s = await startEditing();
  page = s.page;
  await loadBody(page, '<p>x</p>');
});
after(async () => { await s?.stop(); });
afterEach(async () => { await closeDialogs(page); });

const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));

/** Opens the tree on the HTML; OK puts the result in window.__out. */
async function openTree(html) {
  await page.evaluate((h) => {
    window.__out = undefined;
    ZVX.inlineTree.open({ html: h, title: 'テスト', onOk: (out) => { window.__out = out; } });
  }, html);
  await page.waitForFunction(() => document.activeElement && document.activeElement.classList.contains('zvx-itree-tree'));
}
const rows = () => page.$$eval(inTopModal('.zvx-itree-row'), (els) => els.map((e) => e.textContent));
const clickRow = (i) => page.click(inTopModal(`.zvx-itree-row[data-i="${i}"]`));
const okTop = async () => { await page.click(inTopModal('.zvx-modal-foot button.primary')); await settle(); };
const out = () => page.evaluate(() => window.__out);

test('OK without an edit hands back the input, comments and unknown tags included', async () => {
  for (const html of ['a<strong>b</strong>c', '<!-- note -->x&amp;y<x-tag data-a="1">z</x-tag><ruby>漢<rt>かん</rt></ruby>', '',
    '<textarea>\n\n</textarea>']) {
    await openTree(html);
    await okTop();
    assert.equal(await out(), html);
  }
});

test('deleting a decoration keeps its text and joins the seams, caret at the first seam', async () => {
  await openTree('a<strong>b</strong>c');
  assert.deepEqual(await rows(), ['文字a', '太字', '文字b', '文字c']);
  await clickRow(1);
  await page.keyboard.press('Delete');
  await settle();
  assert.deepEqual(await rows(), ['文字abc']);
  const caret = await page.evaluate(() => { const t = document.activeElement; return [t.id, t.selectionStart, t.selectionEnd]; });
  assert.deepEqual(caret, ['zvxItreeText', 1, 1]);
  await okTop();
  assert.equal(await out(), 'abc');
});

test('a new text run stays its own row; moving the only child out removes the emptied decoration', async () => {
  await openTree('a<em>b</em>');
  await clickRow(0);
  await page.keyboard.press('Shift+Alt+Insert');
  await settle();
  assert.deepEqual(await rows(), ['文字a', '文字文字', '斜体', '文字b']);
  await page.focus(inTopModal('.zvx-itree-tree'));
  await page.keyboard.press('Delete');
  await settle();
  assert.deepEqual(await rows(), ['文字a', '斜体', '文字b']);
  await clickRow(2);
  await page.keyboard.press('Control+ArrowLeft');
  await settle();
  assert.deepEqual(await rows(), ['文字a', '文字b']);
  await okTop();
  // No general merging of adjacent runs: two text nodes serialise as one text.
  assert.equal(await out(), 'ab');
});

test('a double click edits the row once, a triple click too', async () => {
  await openTree('a<strong>b</strong>');
  await page.dblclick(inTopModal('.zvx-itree-row[data-i="1"]'));
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  assert.equal(await modalCount(page), 2);
  await closeDialogs(page);
  await openTree('a<strong>b</strong>');
  await page.click(inTopModal('.zvx-itree-row[data-i="1"]'), { clickCount: 3 });
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  await settle();
  assert.equal(await modalCount(page), 2);
});

test('the selected row is scrolled into the tree\'s view, the dialog stays where it is', async () => {
  await openTree('<b>x</b>'.repeat(80));
  await clickRow(0);
  const seen = await page.evaluate(() => {
    const tree = document.activeElement;
    for (let i = 0; i < 150; i++) tree.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
    const row = tree.querySelector('.zvx-itree-row.sel').getBoundingClientRect(), box = tree.getBoundingClientRect();
    return { index: +tree.querySelector('.sel').dataset.i, inside: row.top >= box.top && row.bottom <= box.top + tree.clientHeight + 1,
      scrolled: tree.scrollTop > 0, body: document.querySelector('#zvx-modal-root .zvx-modal-body').scrollTop };
  });
  assert.deepEqual(seen, { index: 150, inside: true, scrolled: true, body: 0 });
});

test('links never nest: moving in and pasting inside are refused', async () => {
  await openTree('<a href="#1">x</a><a href="#2">y</a>');
  await clickRow(2);
  assert.equal(await page.isDisabled(inTopModal('button[data-act="into"]')), true);
  await page.keyboard.press('Control+ArrowRight');
  assert.deepEqual(await rows(), ['リンク#1', '文字x', 'リンク#2', '文字y']);
  await page.keyboard.press('Control+c');
  assert.match(await toastText(page), /^コピーしました: リンク（中身ごと）/);
  await clickRow(0);
  await page.keyboard.press('Control+Shift+V');
  assert.equal(await toastText(page), 'ここには貼り付けられません（リンクの中にリンクは置けません）');
  // Inside a text row nothing can go.
  await clickRow(1);
  await page.keyboard.press('Control+Shift+V');
  assert.equal(await toastText(page), 'この行の中には入れられません（中身を持てる装飾を選んでください）');
  assert.deepEqual(await rows(), ['リンク#1', '文字x', 'リンク#2', '文字y']);
});

test('the clipboard outlives the dialog: copy in one opening, paste in another', async () => {
  await openTree('<strong>keep</strong>');
  await clickRow(0);
  await page.keyboard.press('Control+c');
  await closeDialogs(page);
  await openTree('z');
  await clickRow(0);
  await page.keyboard.press('Control+Alt+V');
  assert.equal(await toastText(page), '貼り付けました（後ろ）');
  await okTop();
  assert.equal(await out(), 'z<strong>keep</strong>');
});

test('typing into one row is one undo step; another row makes its own; 200 steps at most', async () => {
  await openTree('p<b>q</b>');
  await clickRow(0);
  await page.focus('#zvxItreeText');
  await page.keyboard.type('abc');
  await clickRow(2);
  await page.focus('#zvxItreeText');
  await page.keyboard.type('d');
  await clickRow(0);
  await page.focus('#zvxItreeText');
  await page.keyboard.type('e');
  assert.deepEqual(await rows(), ['文字pabce', '太字', '文字qd']);
  await page.focus(inTopModal('.zvx-itree-tree'));
  await page.keyboard.press('Control+z');
  assert.deepEqual(await rows(), ['文字pabc', '太字', '文字qd']);
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await rows(), ['文字p', '太字', '文字q']);
  await page.keyboard.press('Control+y');
  assert.deepEqual(await rows(), ['文字pabc', '太字', '文字q']);
  await closeDialogs(page);

  await openTree('x<b>y</b>');
  await clickRow(0);
  // The same keys as pressed, sent in one go from the page.
  await page.evaluate(() => {
    const tree = document.activeElement;
    const key = (k) => tree.dispatchEvent(new KeyboardEvent('keydown', { key: k, ctrlKey: true, bubbles: true, cancelable: true }));
    for (let i = 0; i < 201; i++) key(i % 2 ? 'ArrowUp' : 'ArrowDown');
    for (let i = 0; i < 201; i++) key('z');
  });
  // The oldest step was dropped: the state after the first move remains.
  assert.deepEqual(await rows(), ['太字', '文字y', '文字x']);
  assert.equal(await page.isDisabled(inTopModal('button[data-act="undo"]')), true);
});

test('Escape hides the menu first, then cancels; one menu choice runs once', async () => {
  await page.evaluate(() => { ZVX.inlineTree.clipboard.node = null; });
  await openTree('a<strong>b</strong>');
  const row = await page.$(inTopModal('.zvx-itree-row[data-i="1"]'));
  await row.click({ button: 'right' });
  await row.click({ button: 'right' });
  assert.equal(await page.isVisible('.zvx-itree-ctx'), true);
  const items = await page.$$eval('.zvx-itree-ctx .ci', (els) => els.map((e) => e.firstChild.textContent));
  assert.deepEqual(items, ['前に装飾を追加…', '後ろに装飾を追加…', '中に装飾を追加…', '前に文字を追加', '後ろに文字を追加', '中に文字を追加',
    'コピー', '切り取り', '貼り付け（クリップボードが空）', 'この装飾を編集…', '削除（この装飾だけ・中身は残す）', '中身ごと削除',
    '上へ移動', '下へ移動', '中へ入れる', '外へ出す']);
  await page.click('.zvx-itree-ctx .ci:has-text("前に文字を追加")');
  assert.deepEqual(await rows(), ['文字a', '文字文字', '太字', '文字b']);
  await page.focus(inTopModal('.zvx-itree-tree'));
  await page.click(inTopModal('.zvx-itree-row[data-i="0"]'), { button: 'right' });
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('.zvx-itree-ctx'), false);
  assert.equal(await modalCount(page), 1);
  await page.keyboard.press('Escape');
  assert.equal(await modalCount(page), 0);
  assert.equal(await out(), undefined);
});

/* ---- the decoration dialog ---- */

/** Opens the decoration dialog on the HTML of one element (or a new one); OK puts its outerHTML in window.__deco. */
async function openDeco(html, extra = {}) {
  await page.evaluate(([h, x]) => {
    window.__deco = undefined;
    const tpl = document.createElement('template');
    tpl.innerHTML = h || '';
    ZVX.decoDialog.open({ el: h ? tpl.content.firstElementChild : null, text: x.text, ancestorKinds: x.ancestors,
      onOk: (el) => { window.__deco = el.outerHTML; } });
  }, [html, extra]);
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  await settle();
}
const top = (label) => page.locator(inTopModal('.zvx-deco-form')).getByLabel(label, { exact: true });
const deco = () => page.evaluate(() => window.__deco);

test('text-style settings: weight, nothing set, custom colour over theme colour, free size over the list', async () => {
  await openDeco(null, { text: 'T' });
  await top('太さ').selectOption('700');
  await okTop();
  assert.equal(await deco(), '<span style="font-weight: 700;">T</span>');

  await openDeco('<span style="color: red">T</span>');
  await top('文字色（カスタム）').fill('');
  await okTop();
  assert.equal(await deco(), '<span>T</span>');

  await openDeco('<span style="color: var(--ink)">T</span>');
  assert.equal(await top('文字色').inputValue(), 'var(--ink)');
  assert.equal(await top('テーマの指定').isDisabled(), false);
  await top('テーマの指定').selectOption({ index: 1 });
  await top('文字色（カスタム）').fill('#ff0000');
  assert.equal(await top('テーマの指定').isDisabled(), true);
  await top('サイズを自由に指定').fill('1.2em');
  await top('文字サイズ').selectOption('2em');
  await okTop();
  assert.equal(await deco(), '<span style="color: rgb(255, 0, 0); font-size: 1.2em;">T</span>');

  // Untouched: the element comes back exactly, hand-written style and all.
  await openDeco('<span style="color:var(--ink);font-weight:600" class="tc-ocean">T</span>');
  assert.equal(await top('太さ').inputValue(), '600');
  await okTop();
  assert.equal(await deco(), '<span style="color:var(--ink);font-weight:600" class="tc-ocean">T</span>');
});

test('a link decoration refuses what the cleaner refuses, with the link message', async () => {
  for (const [href, taken] of [['data:text/html,<script>alert(1)</script>', false], ['javascript:alert(1)', false],
    ['https://example.com/', true]]) {
    await openDeco('<a href="#">リンク</a>');
    await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
    await top('リンク先アドレス（href）').fill(href);
    await okTop();
    if (taken) {
      assert.equal(await deco(), '<a href="' + href + '">リンク</a>');
    } else {
      assert.equal(await deco(), undefined, href);
      assert.equal(await page.evaluate(() => document.getElementById('zvxToast').textContent),
        'このリンク先は使えません（スクリプトを実行するアドレスです）', href);
      await page.keyboard.press('Escape');
    }
  }
});

test('kinds: ruby reading, kind changes that keep or ask, links not offered inside links, empty text refused', async () => {
  await openDeco('<ruby>名古屋<rt>なごや</rt></ruby>');
  assert.equal(await page.inputValue(inTopModal('.zvx-deco-form textarea')), '名古屋');
  await top('読み（ふりがな）').fill('');
  await okTop();
  assert.equal(await deco(), '<ruby>名古屋</ruby>');

  await openDeco('<strong>a<u>b</u></strong>');
  assert.equal(await page.isDisabled(inTopModal('.zvx-deco-form textarea')), true);
  await top('装飾の種類').selectOption('em');
  await settle();
  assert.equal(await modalCount(page), 1, 'kept content needs no question');
  await top('装飾の種類').selectOption('br');
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.match(await page.textContent(inTopModal('.zvx-dialog-msg')), /「改行」には文字を入れられません/);
  await page.click(inTopModal('.zvx-modal-foot button.warn'));
  await settle();
  await okTop();
  assert.equal(await deco(), '<br>');

  await openDeco('<span class="zvx-ff ff-text"><input type="text" class="ff-in" value=""></span>');
  await top('装飾の種類').selectOption('ff-check');
  await settle();
  assert.equal(await modalCount(page), 1, 'an untouched component is exchanged without a question');
  await closeDialogs(page);

  await openDeco(null, { text: 'x', ancestors: ['link'] });
  const kinds = await page.$$eval(inTopModal('.zvx-deco-form select option'), (os) => os.map((o) => o.value));
  assert.equal(kinds.includes('link'), false);
  assert.equal(kinds.includes('strong'), true);
  await closeDialogs(page);

  await openDeco('<strong>x</strong>');
  await page.fill(inTopModal('.zvx-deco-form textarea'), '');
  await page.click(inTopModal('.zvx-modal-foot button.primary'));
  await settle();
  assert.equal(await toastText(page), '対象のテキストを入力してください');
  assert.equal(await modalCount(page), 1);
  assert.equal(await deco(), undefined);
});

test('a registered part is set up in its own dialog on the working copy; cancelling leaves the document', async () => {
  await loadBody(page, '<p>x<span class="badge">新</span></p>');
  const depth = await page.evaluate(() => ZVX.editorKit.state.undoStack.length);
  await page.evaluate(() => {
    window.__dlg = ZVX.decoDialog.open({ el: ZVX.docapi.frameDoc().querySelector('.badge'), onOk: () => {} });
  });
  await page.click(inTopModal('.zvx-deco-settings button'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.equal(await page.textContent(inTopModal('h2')), 'テキストを編集 — バッジ');
  await page.evaluate(() => {
    const sel = document.querySelector('#zvx-modal-root > .zvx-modal:last-child select');
    sel.selectedIndex = sel.options.length - 1;
    sel.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await okTop();
  assert.notEqual(await page.evaluate(() => window.__dlg.element().className), 'badge');
  await page.click(inTopModal('.zvx-modal-foot button:not(.primary)'));
  await settle();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('p').innerHTML), 'x<span class="badge">新</span>');
  assert.equal(await page.evaluate(() => ZVX.editorKit.state.undoStack.length), depth);
  await loadBody(page, '<p>x</p>');
});
