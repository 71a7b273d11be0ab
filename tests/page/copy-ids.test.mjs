// Ids of copied parts in the real page: duplicating (Ctrl+D) and pasting a
// part with an anchor, a link to itself, a labelled field and a drawing
// that paints with its own gradient. The copies get ids of their own with
// their inner references following; the original and the links from
// elsewhere keep theirs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, pointOf } from './editing-kit.mjs';

let ed, page, errors;
before(async () => { ed = await startEditing(); ({ page, errors } = ed); });
after(async () => { await ed?.stop(); });

const SECTION = '<section class="block" id="s2"><div class="title-section"><span class="sec-no">2</span><h2>手順</h2></div>' +
  '<div class="indent"><p><a href="#s2">この節の先頭へ</a> <a href="#top">文書の先頭へ</a></p>' +
  '<p><label for="q2">名前</label><input id="q2" aria-describedby="q2-help other"><span id="q2-help">半角で</span></p>' +
  '<svg width="20" height="20" viewBox="0 0 20 20"><defs><linearGradient id="g1"><stop offset="0"/></linearGradient></defs>' +
  '<rect width="20" height="20" fill="url(#g1)" style="stroke: url(&quot;#g1&quot;)"/></svg></div></section>';
const DOC = '<p id="top"><a href="#s2">手順へ</a></p>' + SECTION;

/** For every section: its id and what its inner references point at. */
const sections = () => page.evaluate(() => [...ZVX.docapi.frameDoc().querySelectorAll('section.block')].map((s) => ({
  id: s.id,
  self: s.querySelector('a').getAttribute('href'),
  top: s.querySelectorAll('a')[1].getAttribute('href'),
  label: s.querySelector('label').htmlFor,
  input: s.querySelector('input').id,
  described: s.querySelector('input').getAttribute('aria-describedby'),
  help: s.querySelector('span[id]').id,
  gradient: s.querySelector('linearGradient').id,
  fill: s.querySelector('rect').getAttribute('fill'),
  stroke: s.querySelector('rect').style.stroke,
})));

const allIds = () => page.evaluate(() => [...ZVX.docapi.frameDoc().querySelectorAll('[id]')].map((e) => e.id));

function expected(suffix) {
  const id = (base) => base + suffix;
  return {
    id: id('s2'), self: '#' + id('s2'), top: '#top', label: id('q2'), input: id('q2'),
    described: id('q2-help') + ' other', help: id('q2-help'), gradient: id('g1'),
    fill: `url(#${id('g1')})`, stroke: `url("#${id('g1')}")`,
  };
}

test('Ctrl+D five times gives five copies with ids of their own, paired inside each copy', async () => {
  await loadBody(page, DOC);
  // A click puts the keys in the document; the section is then selected as a whole.
  const at = await pointOf(page, 'section.block h2');
  await page.mouse.click(at.x, at.y);
  await page.evaluate(() => ZVX.editor.select([ZVX.docapi.frameDoc().getElementById('s2')]));
  for (let i = 0; i < 5; i++) await page.keyboard.press('Control+d');
  const list = await sections();
  assert.equal(list.length, 6);
  // Each copy follows the part it was made from, which the copy then replaces as the selection.
  assert.deepEqual(list, ['', '-2', '-3', '-4', '-5', '-6'].map(expected));
  const ids = await allIds();
  assert.equal(new Set(ids).size, ids.length, 'no id twice: ' + ids.join(' '));
  // The link from outside still goes to the original.
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('#top a').getAttribute('href')), '#s2');
  await page.evaluate(() => ZVX.editor.undo());
  assert.equal((await sections()).length, 5);
  assert.deepEqual(errors, []);
});

test('pasting a part twice, and two copies of it at once, brings no id the document has', async () => {
  await loadBody(page, DOC);
  await page.evaluate(async (html) => {
    await ZVX.host.invoke('clipboard_write_text', { text: '<!--zvx-parts-->\n' + html + '\n' + html + '\n<!--/zvx-parts-->' });
    ZVX.editor.select([ZVX.docapi.frameDoc().querySelector('#top')]);
    await ZVX.editor.paste('after');
  }, SECTION);
  const list = await sections();
  assert.deepEqual(list.map((s) => s.id), ['s2-2', 's2-3', 's2']);
  assert.deepEqual(list[0], expected('-2'));
  // Each copy's references go to its own targets.
  assert.deepEqual(list[1], expected('-3'));
  const ids = await allIds();
  assert.equal(new Set(ids).size, ids.length, 'no id twice: ' + ids.join(' '));
  // A part without a clash comes in as it is.
  await loadBody(page, '<p>only</p>');
  await page.evaluate(async (html) => {
    await ZVX.host.invoke('clipboard_write_text', { text: '<!--zvx-parts-->\n' + html + '\n<!--/zvx-parts-->' });
    ZVX.editor.select([]);
    await ZVX.editor.paste();
  }, SECTION);
  assert.deepEqual(await sections(), [expected('')]);
});

test('Markdown with footnotes inserted twice: each insert\'s references go to its own notes', async () => {
  await loadBody(page, '<p>start</p>');
  const r = await page.evaluate(async () => {
    const html = ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html', { text: 'A[^1]\n\n[^1]: note\n' }), { keepTitle: true }).html;
    ZVX.editor.insertHtmlRelative(null, html, 'inside');
    ZVX.editor.insertHtmlRelative(null, html, 'inside');
    const fd = ZVX.docapi.frameDoc();
    return [...fd.querySelectorAll('a[href^="#"]')].map((a) => [a.closest('[id]').id, a.getAttribute('href')]);
  });
  assert.deepEqual(r, [['fnref-1', '#fn-1'], ['fn-1', '#fnref-1'], ['fnref-2', '#fn-2'], ['fn-2', '#fnref-2']]);
});
