// Decorated fields of the text-edit dialog in the real page: Insert wraps
// exactly the selected characters, a selection cutting a decoration is
// refused and changes nothing, the right-click menu runs one action per
// choice and Escape closes only the menu, and line fields act on one item.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, bodyHtml, closeDialogs, inTopModal, modalCount } from './editing-kit.mjs';

let s, page;
before(async () => { s = await startEditing(); page = s.page; });
after(async () => { await s?.stop(); });
afterEach(async () => { await closeDialogs(page); });

const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
const FIELD = '#zvx-modal-root > .zvx-modal:first-child .zvx-modal-body textarea';

/** Loads the body, opens the text-edit dialog of the first match of sel. */
async function openEdit(body, sel) {
  await loadBody(page, body);
  await page.evaluate((q) => { ZVX.editPartDialogFor(ZVX.docapi.frameDoc().querySelector(q)); }, sel);
  await page.waitForSelector(FIELD);
  await settle();
}
/** Selects [a, b) of the field (b defaults to a). */
const selectIn = (a, b = a) => page.evaluate(([sel, x, y]) => {
  const f = document.querySelector(sel);
  f.focus();
  f.setSelectionRange(x, y);
}, [FIELD, a, b]);
const value = () => page.inputValue(FIELD);
const caret = () => page.$eval(FIELD, (f) => [f.selectionStart, f.selectionEnd]);
const okTop = async () => { await page.click(inTopModal('.zvx-modal-foot button.primary')); await settle(); };
const kindSelect = () => page.locator(inTopModal('.zvx-deco-form')).getByLabel('装飾の種類', { exact: true });
/** Opens the field's menu at its middle without moving the caret. */
const fieldMenu = () => page.evaluate((sel) => {
  const f = document.querySelector(sel);
  const b = f.getBoundingClientRect();
  f.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: b.left + 20, clientY: b.top + 10 }));
}, FIELD);

test('Insert wraps exactly the selected characters, a character reference counting as one; Ctrl+Z takes it back', async () => {
  await openEdit('<p>AB&amp;CD</p>', 'p');
  assert.equal(await value(), 'AB&amp;CD');
  await selectIn(1, 8);
  await page.keyboard.press('Insert');
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  assert.equal(await page.inputValue(inTopModal('.zvx-deco-form textarea')), 'B&C');
  await kindSelect().selectOption('strong');
  await okTop();
  const want = 'A<strong>B&amp;C</strong>D';
  assert.equal(await value(), want);
  assert.deepEqual(await caret(), [want.length - 1, want.length - 1]);
  await page.keyboard.press('Control+z');
  assert.equal(await value(), 'AB&amp;CD');
  await page.keyboard.press('Control+Shift+z');
  await okTop();
  assert.equal(await bodyHtml(page), '<p>' + want + '</p>');
});

test('a selection across the middle of a decoration is refused and leaves the field; whole siblings are wrapped', async () => {
  await openEdit('<p>a<strong>bc</strong>d</p>', 'p');
  const before = await value();
  await selectIn(10, 21);
  await page.keyboard.press('Insert');
  await page.waitForSelector(inTopModal('.zvx-dialog-msg'));
  assert.equal(await page.textContent(inTopModal('.zvx-dialog-msg')),
    '選んだ範囲が装飾の途中にかかっているため、そのままでは囲めません。装飾の内側だけを選ぶか、「装飾一覧…」で編集してください。');
  await okTop();
  assert.equal(await value(), before);
  assert.equal(await modalCount(page), 1);

  await selectIn(1, before.length);
  await page.keyboard.press('Insert');
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  assert.equal(await page.isDisabled(inTopModal('.zvx-deco-form textarea')), true);
  await kindSelect().selectOption('em');
  await okTop();
  assert.equal(await value(), 'a<em><strong>bc</strong>d</em>');
});

test('menu: two right clicks and one choice run once; edit at the caret; Escape closes only the menu', async () => {
  await openEdit('<p>x<em>yz</em></p>', 'p');
  await selectIn(6);
  await fieldMenu();
  await fieldMenu();
  const labels = await page.$$eval('#zvxInlineCtx > .ci', (els) => els.map((e) => e.firstElementChild.textContent));
  assert.deepEqual(labels, ['切り取り', 'コピー', '貼り付け', 'すべて選択', 'カーソル位置に装飾を追加…', 'ここにある装飾を編集', '装飾一覧…']);
  await page.click('#zvxInlineCtx > .ci:has-text("カーソル位置に装飾を追加…")');
  await settle();
  assert.equal(await modalCount(page), 2);
  await page.keyboard.press('Escape');
  await settle();

  await fieldMenu();
  await page.hover('#zvxInlineCtx .has-sub');
  await page.click('#zvxInlineCtx .zvx-inlinesub .ci:has-text("斜体")');
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  await kindSelect().selectOption('strong');
  await okTop();
  assert.equal(await value(), 'x<strong>yz</strong>');

  await fieldMenu();
  assert.equal(await page.isVisible('#zvxInlineCtx'), true);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#zvxInlineCtx'), false);
  assert.equal(await modalCount(page), 1, 'the text-edit dialog and its edits stay');
  assert.equal(await value(), 'x<strong>yz</strong>');
});

test('term lists: crossing the separator is refused, a description is decorated, a typed "|" is written back escaped', async () => {
  await openEdit('<dl class="term-list"><dt>用語</dt><dd>説明。</dd></dl>', 'dl');
  assert.equal(await value(), '用語|説明。');
  await selectIn(1, 4);
  await page.keyboard.press('Insert');
  await page.waitForSelector(inTopModal('.zvx-dialog-msg'));
  assert.match(await page.textContent(inTopModal('.zvx-dialog-msg')), /^この欄は「1行＝1項目」です。項目の区切り（改行や「|」）をまたいだままでは/);
  await okTop();
  await selectIn(3, 5);
  await page.keyboard.press('Insert');
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  await kindSelect().selectOption('strong');
  await okTop();
  assert.equal(await value(), '用語|<strong>説明</strong>。');

  // Keys were pressed in the field: the tree opens on the item at the caret.
  await selectIn(1);
  await page.click(inTopModal('.zvx-fieldtools button'));
  await page.waitForSelector(inTopModal('.zvx-itree-row'));
  assert.equal(await page.textContent(inTopModal('.zvx-modal-head h2')), '装飾一覧 — 項目（1行目・用語： 用語）');
  assert.deepEqual(await page.$$eval(inTopModal('#zvxItreePick option'), (os) => os.map((o) => o.textContent)),
    ['1行目・用語： 用語', '1行目・説明： 説明。']);
  await page.click(inTopModal('.zvx-itree-row'));
  await page.fill('#zvxItreeText', '用|語');
  await okTop();
  assert.equal(await value(), '用&#124;語|<strong>説明</strong>。');
  await okTop();
  assert.equal(await bodyHtml(page), '<dl class="term-list"><dt>用|語</dt><dd><strong>説明</strong>。</dd></dl>');
});

test('check list lines: the mark is not part of the item; the picker switches items keeping the edit', async () => {
  await loadBody(page, '<ul class="list-check"><li class="done"><p>完了</p></li><li><p>未完</p></li></ul>');
  await page.evaluate(() => ZVX.bulkListDialog(ZVX.docapi.frameDoc().querySelector('ul')));
  await page.waitForSelector(FIELD);
  assert.equal(await value(), '[x] 完了\n未完');
  await page.click(inTopModal('.zvx-fieldtools button'));
  await page.waitForSelector(inTopModal('.zvx-itree-row'));
  assert.deepEqual(await page.$$eval(inTopModal('.zvx-itree-row'), (els) => els.map((e) => e.textContent)), ['文字完了']);
  await page.click(inTopModal('.zvx-itree-row'));
  await page.fill('#zvxItreeText', '済み');
  await page.selectOption(inTopModal('#zvxItreePick'), '1');
  await page.waitForFunction(() => document.querySelector('#zvx-modal-root > .zvx-modal:last-child h2').textContent.includes('2行目'));
  assert.equal(await value(), '[x] 済み\n未完');
  await page.click(inTopModal('.zvx-modal-foot button:not(.primary)'));
  await settle();
  assert.equal(await value(), '[x] 済み\n未完');
});

test('a plain heading turns into HTML right before a decoration, the selection carried over; an empty line field has no items', async () => {
  await openEdit('<h3 class="title-lg">A&amp;<br>B</h3>', 'h3');
  assert.equal(await value(), 'A&\nB');
  await selectIn(3, 4);
  await page.keyboard.press('Insert');
  await page.waitForSelector(inTopModal('.zvx-deco-form'));
  assert.equal(await page.inputValue(inTopModal('.zvx-deco-form textarea')), 'B');
  await kindSelect().selectOption('strong');
  await okTop();
  assert.equal(await value(), 'A&amp;<br><strong>B</strong>');
  await okTop();
  assert.equal(await bodyHtml(page), '<h3 class="title-lg">A&amp;<br><strong>B</strong></h3>');

  await loadBody(page, '<ul class="list-disc"><li><p>x</p></li></ul>');
  await page.evaluate(() => ZVX.bulkListDialog(ZVX.docapi.frameDoc().querySelector('ul')));
  await page.waitForSelector(FIELD);
  await page.fill(FIELD, '');
  await page.click(inTopModal('.zvx-fieldtools button'));
  assert.equal(await page.textContent('#zvxToast'), '項目がありません');
  assert.equal(await modalCount(page), 1);
});
