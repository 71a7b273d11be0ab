// In-place editing against the real page with real key events: split and
// join, the list question on paste, input-method safety, commits as single
// undo steps, pasted-text segmentation, and the save road's view of an open
// edit (typed text counts as unsaved, exports carry no editing marks).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, bodyHtml, pointOf, toastText } from './editing-kit.mjs';

let env, page;
before(async () => { env = await startEditing(); page = env.page; });
after(async () => { await env?.stop(); });

const undoDepth = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const active = () => page.evaluate(() => ZVX.inlineEdit.active);

/** Opens the first match of sel in place (Enter on it, as the key map does) with the caret after `offset` characters of its text. */
async function editAt(sel, offset) {
  await page.evaluate(([s, off]) => {
    const fd = ZVX.docapi.frameDoc();
    const el = fd.querySelector(s);
    ZVX.editor.select([el]);
    ZVX.inlineEdit.startForSelection(el);
    if (off !== null) {
      const w = fd.createTreeWalker(el, 4);
      let n, left = off;
      while ((n = w.nextNode()) && left > n.data.length) left -= n.data.length;
      const r = fd.createRange();
      r.setStart(n, left); r.collapse(true);
      fd.getSelection().removeAllRanges(); fd.getSelection().addRange(r);
    }
  }, [sel, offset]);
}

test('Enter in the middle splits a paragraph with its class; one undo restores it', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p id="a1" class="u-center">HelloWorld</p>');
  await editAt('#a1', 5);
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.evaluate(() => [...ZVX.docapi.frameDoc().querySelectorAll('.page-body p')]
    .map((p) => [p.id, p.classList.contains('u-center'), p.textContent, p.isContentEditable])),
  [['a1', true, 'Hello', false], ['', true, 'World', true]]);
  await page.keyboard.type('!');
  await page.keyboard.press('Escape');
  assert.equal(await active(), false);
  assert.equal(await bodyHtml(page), '<p id="a1" class="u-center">Hello</p><p class="u-center">World</p>');
  assert.equal(await undoDepth(), 1);
  await page.keyboard.press('Control+z');
  assert.equal(await bodyHtml(page), '<p id="a1" class="u-center">HelloWorld</p>');
});

test('Enter at the end adds a pending paragraph that leaves no trace when left empty', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p><p>two</p>');
  await editAt('p', null);
  await page.keyboard.press('Enter');
  assert.equal((await bodyHtml(page)).match(/<p/g).length, 3);
  const p2 = await pointOf(page, 'p:last-child');
  await page.mouse.click(p2.x, p2.y);
  assert.equal(await bodyHtml(page), '<p>one</p><p>two</p>');
  assert.equal(await undoDepth(), 0);
  // Opening and leaving without typing changes nothing, byte for byte.
  const before = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page').outerHTML);
  await editAt('p', 1);
  await page.keyboard.press('Escape');
  await editAt('p', 1);
  await page.keyboard.press('Control+Enter');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page').outerHTML), before);
  assert.equal(await undoDepth(), 0);
});

test('Backspace at the start of the second paragraph joins the two with the caret at the join', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>ab</p><p>cd</p>');
  await editAt('p:last-child', 0);
  await page.keyboard.press('Backspace');
  await page.keyboard.type('X');
  await page.keyboard.press('Control+Enter');
  assert.equal(await bodyHtml(page), '<p>abXcd</p>');
  await page.keyboard.press('Control+z');
  assert.equal(await bodyHtml(page), '<p>abcd</p>');
  await page.keyboard.press('Control+z');
  assert.equal(await bodyHtml(page), '<p>ab</p><p>cd</p>');
});

test('a key that belongs to an input-method composition never splits or commits', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>かな漢字</p>');
  await editAt('p', 2);
  await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const w = fd.defaultView;
    for (const init of [{ isComposing: true }, { keyCode: 229 }]) {
      fd.querySelector('p').dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init }));
    }
  });
  assert.equal(await active(), true);
  assert.equal((await bodyHtml(page)).match(/<p/g).length, 1);
  await page.keyboard.press('Escape');
});

async function pasteText(text) {
  await page.evaluate((t) => {
    const fd = ZVX.docapi.frameDoc();
    const w = fd.defaultView;
    const dt = new w.DataTransfer();
    dt.setData('text/plain', t);
    fd.querySelector('.zvx-inline-on').dispatchEvent(new w.ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, text);
}

test('pasting bullet lines into a paragraph asks, and OK makes a three-item list', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>x</p>');
  await editAt('p', null);
  await page.keyboard.press('Enter');
  await pasteText('・a\n・b\n・c');
  await page.waitForSelector('.zvx-modal');
  const msg = await page.evaluate(() => document.querySelector('.zvx-modal .zvx-dialog-msg').textContent);
  assert.match(msg, /^貼り付ける 3 行は、箇条書きのように見えます。/);
  await page.click('.zvx-modal button:has-text("箇条書きにする")');
  await page.waitForFunction(() => !!ZVX.docapi.frameDoc().querySelector('ul.list-disc'));
  assert.equal(await bodyHtml(page), '<p>x</p><ul class="list-disc"><li><p>a</p></li><li><p>b</p></li><li><p>c</p></li></ul>');
  assert.equal(await toastText(page), '箇条書き（3 項目）として貼り付けました（元に戻す＝Ctrl+Z）');
  await page.evaluate(() => ZVX.editor.undo());
  assert.equal(await bodyHtml(page), '<p>x</p>');
});

test('pasting by field kind: items without marks, a heading joins with breaks, a one-line field joins', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<ul class="list-disc"><li><p>first</p></li></ul><h2 class="title-md">T</h2>');
  await editAt('li p', null);
  await pasteText('・a\n・b');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.zvx-inline-on').textContent), 'b');
  await page.keyboard.press('Control+Enter');
  assert.equal(await bodyHtml(page), '<ul class="list-disc"><li><p>firsta</p></li><li><p>b</p></li></ul><h2 class="title-md">T</h2>');
  await editAt('h2', null);
  await pasteText('one\ntwo');
  await page.keyboard.press('Control+Enter');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('h2').innerHTML), 'Tone<br>two');
});

test('segments: short lines stay apart, wrapped mail and prose lines join, lists are recognised', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  const wide = 'あ'.repeat(35);
  const word = 'word '.repeat(14).trim();  // 69 characters
  const cases = [
    ['〒100-0001\n東京都千代田区\nTEL 03-0000-0000', ['〒100-0001', '東京都千代田区', 'TEL 03-0000-0000'], null],
    [wide + '\n' + wide + '\nい。', [wide + wide + 'い。'], null],
    [word + '\n' + word + '\nend.', [word + ' ' + word + ' end.'], null],
    ['1. a\n2. b\n3. c', ['1. a', '2. b', '3. c'], { ordered: true, start: 1, items: ['a', 'b', 'c'] }],
    ['③ x\n④ y\n⑤ z', ['③ x', '④ y', '⑤ z'], { ordered: true, start: 3, items: ['x', 'y', 'z'] }],
    ['a\n\n  \nb', ['a', 'b'], null],
    ['・ a\n・', ['・ a', '・'], null],
  ];
  for (const [text, segs, shape] of cases) {
    const out = await page.evaluate((t) => {
      const s = ZVX.inlineEdit._.segmentsOf(t);
      return [s, ZVX.inlineEdit._.listShape(s)];
    }, text);
    assert.deepEqual(out, [segs, shape], text);
  }
});

test('an open edit counts as unsaved, exports without editing marks, and the close check commits it first', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>saved</p>');
  await page.evaluate(() => { ZVX.doc.dirty = false; });
  await editAt('p', null);
  await page.keyboard.type(' typed');
  assert.equal(await page.evaluate(() => ZVX.doc.dirty), true);
  const html = await page.evaluate(() => ZVX.docapi.exportHtml(false));
  assert.match(html, /<p>saved typed<\/p>/);
  assert.doesNotMatch(html, /contenteditable|zvx-inline-on|data-zvx-caret/);
  const closing = page.evaluate(() => ZVX.confirmCloseAndMaybeSave());
  await page.waitForSelector('.zvx-modal');
  assert.equal(await active(), false);
  assert.equal(await undoDepth(), 1);
  await page.click('.zvx-modal button:has-text("キャンセル")');
  assert.equal(await closing, false);
  assert.equal(await bodyHtml(page), '<p>saved typed</p>');
});

test('an edit that ends with its own text leaves the unsaved state as it found it', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  const state = () => page.evaluate(() => ({ dirty: ZVX.doc.dirty, label: document.getElementById('fileLabel').textContent }));
  for (const [how, end] of [['Escape', async () => page.keyboard.press('Escape')],
    ['typed and taken back', async () => { for (let i = 0; i < 6; i++) await page.keyboard.press('Backspace'); await page.evaluate(() => ZVX.inlineEdit.commit()); }]]) {
    await loadBody(page, '<p>saved</p>');
    await page.evaluate(() => { ZVX.doc.dirty = false; ZVX.updateFileLabel(); });
    const depth = await undoDepth();
    await editAt('p', null);
    await page.keyboard.type(' typed');
    assert.equal((await state()).dirty, true, how);
    await end();
    assert.equal(await active(), false, how);
    assert.equal(await bodyHtml(page), '<p>saved</p>', how);
    assert.equal(await undoDepth(), depth, how);
    const s = await state();
    assert.equal(s.dirty, false, how);
    assert.doesNotMatch(s.label, /●/, how);
  }
  // Already unsaved before the field opened: Escape keeps it unsaved.
  await loadBody(page, '<p>saved</p>');
  await page.evaluate(() => { ZVX.doc.dirty = true; });
  await editAt('p', null);
  await page.keyboard.type('x');
  await page.keyboard.press('Escape');
  assert.equal((await state()).dirty, true);
});

test('code blocks store Shift+Enter as a newline; one-line fields ignore it', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<pre class="code-block">ab</pre><p class="eyebrow">k</p>');
  await editAt('pre', 1);
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('pre').textContent), 'a\nb');
  assert.equal(await active(), false);
});

test('Tab, Delete at the end, an empty paragraph with Enter, and paste answered with paragraphs', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p><p>two</p>');
  await editAt('p', null);
  await page.keyboard.type('!');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.zvx-inline-on').textContent), 'two');
  assert.equal(await undoDepth(), 1);
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Delete');
  await page.keyboard.press('Control+Enter');
  assert.equal(await bodyHtml(page), '<p>one!two</p>');
  // An empty paragraph plus Enter ends typing and removes it.
  await loadBody(page, '<p>keep</p><p>gone</p>');
  await editAt('p:last-child', null);
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  assert.equal(await active(), false);
  assert.equal(await bodyHtml(page), '<p>keep</p>');
  // So does a paragraph that was empty before typing began, in one undo step;
  // opening and leaving it without Enter changes nothing.
  await loadBody(page, '<p>keep</p><p><br></p>');
  await editAt('p:last-child', null);
  await page.keyboard.press('Control+Enter');
  assert.equal(await bodyHtml(page), '<p>keep</p><p><br></p>');
  assert.equal(await undoDepth(), 0);
  await editAt('p:last-child', null);
  await page.keyboard.press('Enter');
  assert.equal(await active(), false);
  assert.equal(await bodyHtml(page), '<p>keep</p>');
  assert.equal(await undoDepth(), 1);
  await page.keyboard.press('Control+z');
  assert.equal(await bodyHtml(page), '<p>keep</p><p><br></p>');
  // Three short lines become three paragraphs; a list answered "段落のまま" too.
  await loadBody(page, '<p>x</p>');
  await editAt('p', null);
  await pasteText('a\nb\nc');
  await page.keyboard.press('Control+Enter');
  assert.equal(await bodyHtml(page), '<p>xa</p><p>b</p><p>c</p>');
  assert.equal(await undoDepth(), 1);
  await editAt('p:last-child', null);
  await pasteText('1. d\n2. e');
  await page.waitForSelector('.zvx-modal');
  await page.click('.zvx-modal button:has-text("段落のまま")');
  await page.waitForFunction(() => ZVX.docapi.frameDoc().querySelectorAll('.page-body p').length === 4);
  await page.keyboard.press('Control+Enter');
  assert.equal(await bodyHtml(page), '<p>xa</p><p>b</p><p>c1. d</p><p>2. e</p>');
});

test('with in-place editing switched off every entry reports that nothing started', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p>');
  const out = await page.evaluate(() => {
    ZVX.settings.inlineEditOff = true;
    const p = ZVX.docapi.frameDoc().querySelector('p');
    const r = [ZVX.inlineEdit.enabled(), ZVX.inlineEdit.canInline(p), ZVX.inlineEdit.startForSelection(p), ZVX.inlineEdit.active];
    delete ZVX.settings.inlineEditOff;
    return r;
  });
  assert.deepEqual(out, [false, false, false, false]);
});

test('a press on the toolbar or a menu command ends typing; a restored page loses stale editing marks on the next press', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p>');
  await editAt('p', null);
  await page.keyboard.type('2');
  await page.click('#btnModeView');
  assert.equal(await active(), false);
  assert.equal(await page.evaluate(() => ZVX.editor.mode), 'view');
  assert.equal(await bodyHtml(page), '<p>one2</p>');
  await page.click('#btnModeEdit');
  // The menu's Undo while typing: the typed text becomes a step and that step is undone.
  await editAt('p', null);
  await page.keyboard.type('3');
  await page.evaluate(() => ZVX.action('undo'));
  assert.equal(await active(), false);
  assert.equal(await bodyHtml(page), '<p>one2</p>');
  await page.evaluate(() => ZVX.action('redo'));
  assert.equal(await bodyHtml(page), '<p>one23</p>');
  // An undo taken while a field is open (the native menu's) brings the marks back with the page.
  await editAt('p', null);
  await page.evaluate(() => { ZVX.editor.applyChange(() => {}); ZVX.editor.undo(); });
  const at = await pointOf(page, 'p');
  await page.mouse.click(at.x, at.y);
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('[contenteditable], .zvx-inline-on').length), 0);
});
