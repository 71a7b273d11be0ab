// The layered block editor in the real page: catalogue blocks survive open
// and OK unchanged, the content layer element is never rebuilt, and the
// model writes only what differs (backdrop rule for white text, free
// height, patterns, wave lines, stacking order, image focus and size).
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = () => page.click(top('.zvx-modal-foot button.primary'));
const settle = () => nextFrames(page);
const modals = () => modalCount(page);
const snapshot = () => page.evaluate(() => ({
  html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''), undo: ZVX.editorKit.state.undoStack.length,
}));

/** Opens the editor on the first block, the content layer marked so that a rebuilt one shows. */
async function openOn(html) {
  if (html !== undefined) await loadBody(page, html);
  await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.zvx-layers');
    const body = el.querySelector(':scope > .lay.body');
    if (body) body.__kept = true;
    ZVX.openerOf(el).open();
  });
  await settle();
}
const block = () => page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.zvx-layers').outerHTML);
const bodyKept = () => page.evaluate(() => !!ZVX.docapi.frameDoc().querySelector('.zvx-layers > .lay.body').__kept);

/** The block written from a model in memory: `change` (model, arg) edits the parsed model. */
function rewrite(html, change, arg) {
  return page.evaluate(([h, fn, a]) => {
    const box = document.createElement('div');
    box.innerHTML = h;
    const el = box.firstElementChild;
    const m = ZVX.layersEditor.parseLayers(el);
    (0, eval)('(' + fn + ')')(m, a);
    ZVX.layersEditor.applyTo(el, m);
    return el.outerHTML;
  }, [html, String(change), arg]);
}

test('every catalogue layered block survives open and OK byte for byte, without an undo step', async () => {
  const cases = await page.evaluate(() => ['layers', 'layers-header'].flatMap((type) => {
    const d = ZVX.registry.find((x) => x.type === type && x.layersEdit);
    return [d.html, ...(d.variants || []).map((v) => v.html)];
  }));
  assert.ok(cases.length >= 10, String(cases.length));
  for (const html of cases) {
    await loadBody(page, '');
    await page.evaluate((h) => ZVX.editor.insertHtmlRelative(null, h, 'inside'), html);
    const before = await snapshot();
    await openOn();
    assert.equal(await modals(), 1, html);
    await pressOk();
    await settle();
    assert.deepEqual(await snapshot(), before, html);
    if (html.includes('lay body')) assert.ok(await bodyKept(), html);
    assert.equal(await toastText(page), 'レイヤーブロックを反映しました');
  }
});

test('a change rewrites the block in one undo step and keeps the content layer and foreign classes', async () => {
  await openOn('<div class="zvx-layers h-m ink-light mt-2 avoid"><div class="lay bg" style="--lay-bg:var(--accent)" data-bg="solid" data-c1="var(--accent)"></div>' +
    '<div class="lay wave at-bottom" style="--lay-wh:70px;--lay-wave:var(--surface)" data-wave="soft"><svg viewBox="0 0 1200 120"></svg></div>' +
    '<div class="lay body pos-c-c mw extra"><p>本文</p></div></div>');
  const undo = (await snapshot()).undo;
  // Hiding the only colour layer: the wave alone is no backdrop for white text.
  await page.click(top('.ly-layer:nth-child(3) .ly-eye'));
  assert.match(await page.getAttribute(top('.ly-layer:nth-child(3)'), 'class'), /\boff\b/);
  await pressOk();
  await settle();
  assert.equal((await snapshot()).undo, undo + 1);
  assert.ok(await bodyKept());
  const html = await block();
  assert.match(html, /^<div class="zvx-layers h-m mt-2 avoid">/);
  assert.match(html, /<div class="lay bg hidden"/);
  assert.match(html, /<div class="lay body pos-c-c mw extra"><p>本文<\/p><\/div><\/div>$/);
  // The untouched wave keeps its own (hand-written) svg.
  assert.match(html, /<svg viewBox="0 0 1200 120"><\/svg>/);
});

test('the model writes only what differs', async () => {
  const BG = '<div class="lay bg" style="--lay-bg:var(--accent)" data-bg="solid" data-c1="var(--accent)"></div>';
  const BODY = '<div class="lay body pos-c-c mw"><p>x</p></div>';
  const base = `<div class="zvx-layers h-s ink-light">${BG}${BODY}</div>`;

  // White text needs a visible bg, image or pattern layer.
  assert.match(await rewrite(base, (m) => { m.layers[0].hidden = true; }), /^<div class="zvx-layers h-s">/);
  assert.match(await rewrite(base, (m) => { m.layers = []; m.bodyIndex = 0; }), /^<div class="zvx-layers h-s">/);
  assert.match(await rewrite(base, (m) => { m.layers[0].op = 0.5; }), /^<div class="zvx-layers h-s ink-light">/);

  // Free heights through the length rule; a refused one leaves the class in charge.
  for (const [typed, want] of [['240', '--lay-h: 240px'], ['40vh', '--lay-h: 40vh'], ['-12.5px', '--lay-h: -12.5px'], ['3REM', '--lay-h: 3REM']]) {
    const h = await rewrite(base, (m, t) => { m.hfree = t; }, typed);
    assert.ok(h.startsWith(`<div class="zvx-layers h-s ink-light" style="${want};">`), h);
  }
  for (const typed of ['calc(100% - 10px)', '12 px', '240px;color:red']) {
    assert.equal(await rewrite(base, (m, t) => { m.hfree = t; }, typed), base, typed);
  }

  // Stripes are a third of the size, at least 1 px.
  const ptn = await rewrite(base, (m) => {
    m.layers.push({ type: 'ptn', op: 0.35, tx: 0, ty: 0, sc: 100, hidden: false, key: 'stripe', color: 'var(--ink)', size: 16 },
      { type: 'ptn', op: 1, tx: 0, ty: 0, sc: 100, hidden: false, key: 'stripe', color: '#ff0000', size: 2 });
  });
  assert.ok(ptn.includes('--lay-ptn:repeating-linear-gradient(45deg, var(--ink) 0 5px, transparent 5px, transparent 16px)'), ptn);
  assert.ok(ptn.includes('--lay-op:0.35;'), ptn);
  assert.ok(ptn.includes('#ff0000 0 1px, transparent 1px, transparent 2px'), ptn);

  // Three wave lines shifted by 0, 16 and 32.
  const wave = await rewrite(base, (m) => {
    m.layers.push({ type: 'wave', op: 1, tx: 0, ty: 0, sc: 100, hidden: false, shape: 'fine', at: 'at-top', h: 40,
      color: 'var(--line)', mode: 'line', sw: 2, cnt: 3 });
  });
  const paths = [...wave.matchAll(/<path [^>]*>/g)].map((p) => (/transform="([^"]*)"/.exec(p[0]) || [null, ''])[1]);
  assert.deepEqual(paths, ['', 'translate(0 16)', 'translate(0 32)']);
  assert.match(wave, /<div class="lay wave at-top line" style="--lay-wh:40px;--lay-wave:var\(--line\);--lay-ws:2px" data-wave="fine" data-wave-mode="line" data-ws="2" data-wn="3">/);
  assert.match(wave, /vector-effect="non-scaling-stroke"/);

  // The content layer moved to the back is written first.
  assert.match(await rewrite(base, (m) => { m.bodyIndex = 0; }), /^<div class="zvx-layers h-s ink-light"><div class="lay body pos-c-c mw"><p>x<\/p><\/div><div class="lay bg"/);

  // A cover image at 50/50 writes no focus; a fixed one always writes its size; the picture stays.
  const IMG = '<div class="lay img fit-cover" style="--lay-objx:30%"><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="写真"></div>';
  const img = `<div class="zvx-layers h-m">${IMG}${BODY}</div>`;
  assert.match(await rewrite(img, (m) => { m.layers[0].objx = 50; }),
    /<div class="lay img fit-cover"><img src="data:image\/gif;base64,R0lGODlhAQABAAAAACw=" alt="写真"><\/div>/);
  assert.match(await rewrite(img, (m) => { Object.assign(m.layers[0], { fit: 'fixed', alt: '新しい説明' }); }),
    /<div class="lay img fit-fixed xref-center" style="--lay-size:70%"><img src="data:image\/gif;base64,R0lGODlhAQABAAAAACw=" alt="新しい説明"><\/div>/);
  // Positions and paddings of the content layer; negative paddings become 0.
  assert.match(await rewrite(base, (m) => { Object.assign(m, { pos: 'full', maxw: false, ox: 8, oy: 0, pv: -4, ph: 24 }); }),
    /<div class="lay body pos-full" style="--lay-ox: 8px; --lay-pv: 0px; --lay-ph: 24px;">/);
});

test('removing the content layer asks only when it holds something', async () => {
  // Only an empty paragraph: no question, and a content-high block becomes standard height.
  await openOn('<div class="zvx-layers h-auto"><div class="lay bg" style="--lay-bg:var(--accent)" data-bg="solid" data-c1="var(--accent)"></div>' +
    '<div class="lay body pos-c-c mw"><p></p></div></div>');
  await page.click(top('.ly-layer.content .ly-del'));
  await settle();
  assert.equal(await modals(), 1);
  assert.equal(await toastText(page), '高さを「標準 (320px)」にしました（内容なりのままだと高さが 0 になるため）');
  assert.equal(await page.isDisabled(top('.ly-height option[value="h-auto"]')), true);
  assert.equal(await page.isVisible(top('.ly-nobody')), true);
  await pressOk();
  await settle();
  assert.equal(await block(), '<div class="zvx-layers h-m"><div class="lay bg" style="--lay-bg:var(--accent)" data-bg="solid" data-c1="var(--accent)"></div></div>');

  // Text inside: asked; declining keeps the layer.
  await openOn('<div class="zvx-layers h-m"><div class="lay body pos-c-c mw"><p>残す</p></div></div>');
  await page.click(top('.ly-layer.content .ly-del'));
  await page.waitForSelector(top('.zvx-dialog-msg'));
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /内容レイヤーを外すと、中に置いたパーツも一緒に削除されます。/);
  await page.click(top('.zvx-modal-foot button:not(.warn)'));
  assert.equal(await modals(), 1);
  assert.equal(await page.locator(top('.ly-layer.content')).count(), 1);
});

test('adding layers keeps the content in front; an image layer without a picker keeps its picture', async () => {
  await openOn('<div class="zvx-layers h-m"><div class="lay img fit-cover"><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt=""></div>' +
    '<div class="lay body pos-c-c mw"><p>x</p></div></div>');
  // The image layer is selected first; without the picker a note says the picture stays.
  if (!(await page.evaluate(() => typeof ZVX.imageSource === 'function'))) {
    assert.match(await page.textContent(top('.ly-fields')), /いまの画像はそのまま残ります/);
  }
  await page.selectOption(top('.ly-fields select[data-k="fit"]'), 'fixed');
  await page.selectOption(top('.ly-fields select[data-k="sunit"]'), 'px');
  assert.equal(await page.inputValue(top('.ly-fields input[data-k="size"]')), '300');
  await page.selectOption(top('.ly-addtype'), 'ptn');
  await page.click(top('.ly-add'));
  const rows = await page.$$eval(top('.ly-layer .ly-label'), (els) => els.map((e) => e.textContent));
  assert.deepEqual(rows, ['内容（テキスト・画像など）', '模様：ドット', '背景画像']);
  await pressOk();
  await settle();
  assert.ok(await bodyKept());
  const html = await block();
  assert.match(html, /<div class="lay img fit-fixed xref-center" style="--lay-size:300px"><img src="data:image\/gif;base64,R0lGODlhAQABAAAAACw=" alt=""><\/div>/);
  assert.match(html, /<div class="lay ptn" style="--lay-op:0.35;--lay-ptn:radial-gradient[^"]*" data-ptn="dots" data-ptn-c="var\(--accent\)" data-ptn-s="16"><\/div><div class="lay body/);
});

test('cancel leaves the document as it was, also after the content layer was moved and removed', async () => {
  await loadBody(page, '<div class="zvx-layers h-m ink-light"><div class="lay bg" style="--lay-bg:var(--accent)" data-bg="solid" data-c1="var(--accent)"></div>' +
    '<div class="lay body pos-c-c mw"><p>本文</p></div></div>');
  const before = await snapshot();
  await openOn();
  await page.click(top('.ly-layer.content .ly-down'));
  const rows = await page.$$eval(top('.ly-layer .ly-label'), (els) => els.map((e) => e.textContent));
  assert.deepEqual(rows, ['背景色', '内容（テキスト・画像など）']);
  assert.equal(await page.evaluate(() => document.activeElement.closest('#zvx-modal-root') !== null), true);
  await page.click(top('.ly-layer.content .ly-del'));
  await page.click(top('.zvx-modal-foot .warn'));
  await settle();
  assert.equal(await page.locator(top('.ly-layer.content')).count(), 0);
  await page.click(top('.zvx-modal-foot button:not(.primary)'));
  await settle();
  assert.equal(await modals(), 0);
  assert.deepEqual(await snapshot(), before);
  assert.ok(await bodyKept());
});
