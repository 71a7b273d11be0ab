// The QR part editor in the real page: opened from the catalogue and closed
// with OK it changes nothing, and its fields write the figure as the part
// keeps it (classes, data attributes, colours, caption, size).
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText } from './editing-kit.mjs';
import { ESTIMATE_PROBE, checkEstimate } from './editor-geometry.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(async () => {
  await page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
});

const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));

/** Loads a body, opens the QR editor on its figure through the part opener. */
async function openOn(html) {
  await loadBody(page, html);
  await page.evaluate(() => {
    const fig = ZVX.docapi.frameDoc().querySelector('figure.zvx-qr');
    ZVX.openerOf(fig).open();
  });
  await settle();
}
const q = (sel) => `#zvx-modal-root .zvx-modal:last-child ${sel}`;
const pressOk = () => page.click(q('.zvx-modal-foot button.primary'));
const figure = () => page.evaluate(() => {
  const f = ZVX.docapi.frameDoc().querySelector('figure.zvx-qr');
  return {
    cls: f.className, style: f.getAttribute('style'),
    attrs: Object.fromEntries([...f.attributes].filter((a) => a.name.startsWith('data-')).map((a) => [a.name, a.value])),
    cap: f.querySelector(':scope > figcaption') && f.querySelector(':scope > figcaption').innerHTML,
    svg: f.querySelector(':scope > svg') && f.querySelector(':scope > svg').getAttribute('class'),
    label: f.querySelector(':scope > svg') && f.querySelector(':scope > svg').getAttribute('aria-label'),
  };
});

test('every QR variant of the catalogue survives open and OK byte for byte, without an undo step', async () => {
  const variants = await page.evaluate(() => {
    const d = ZVX.registry.find((x) => x.type === 'qr');
    return [d.html, ...(d.variants || []).map((v) => v.html)];
  });
  assert.ok(variants.length >= 2);
  for (const html of variants) {
    await loadBody(page, '');
    const before = await page.evaluate((h) => {
      ZVX.editor.insertHtmlRelative(null, h, 'inside');
      return { html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ""), undo: ZVX.editorKit.state.undoStack.length };
    }, html);
    await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('figure.zvx-qr')).open());
    await settle();
    await pressOk();
    const afterOk = await page.evaluate(() => ({ html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ""), undo: ZVX.editorKit.state.undoStack.length }));
    assert.equal(afterOk.undo, before.undo);
    assert.equal(afterOk.html, before.html);
    assert.match(await toastText(page), /^QRコードを反映しました（版 \d+・レベル M）$/);
  }
});

test('the fields write the figure; Cancel leaves it', async () => {
  await openOn('<figure class="zvx-figure zvx-qr sz-s al-center extra" data-qr="HELLO" data-qr-ec="q" data-qr-margin="0"></figure>');
  // A stored margin of 0 reopens as 0, a lower-case level reads upper case.
  assert.equal(await page.inputValue(q('.qr-margin')), '0');
  assert.equal(await page.evaluate(() => document.querySelector('input[name="qr-ec"]:checked').value), 'Q');
  await page.check(q('input[name="qr-size"][value="sz-custom"]'));
  await page.fill(q('.qr-cw'), '300');
  await page.selectOption(q('.qr-float'), 'float-right');
  await page.fill(q('.qr-cap'), 'a<b\nline');
  await page.selectOption(q('.qr-capal'), 'cap-right');
  await page.fill(q('.qr-fg'), '#000000');
  await page.fill(q('.qr-bg'), 'FFFFFF');
  await page.check(q('.qr-framed'));
  await pressOk();
  let f = await figure();
  assert.equal(f.cls, 'zvx-figure zvx-qr extra sz-custom float-right cap-right framed');
  assert.equal(f.style, 'max-width: 300px;');
  assert.deepEqual(f.attrs, { 'data-qr': 'HELLO', 'data-qr-ec': 'Q', 'data-qr-margin': '0', 'data-qr-bg': '#FFFFFF' });
  assert.equal(f.cap, 'a&lt;b<br>line');
  assert.deepEqual([f.svg, f.label], ['zvx-qr-img', 'HELLO']);

  // Back to small: the inline width goes; a cleared caption takes its alignment along.
  await page.evaluate(() => ZVX.qrEditor.open(ZVX.docapi.frameDoc().querySelector('figure.zvx-qr')));
  await settle();
  assert.equal(await page.inputValue(q('.qr-cw')), '300');
  await page.check(q('input[name="qr-size"][value="sz-s"]'));
  await page.fill(q('.qr-cap'), '');
  await page.selectOption(q('.qr-float'), '');
  await pressOk();
  f = await figure();
  assert.equal(f.cls, 'zvx-figure zvx-qr extra sz-s al-center framed');
  assert.equal(f.style, null);
  assert.equal(f.cap, null);

  // Cancel changes nothing.
  const steps = await page.evaluate(() => ZVX.editorKit.state.undoStack.length);
  await page.evaluate(() => ZVX.qrEditor.open(ZVX.docapi.frameDoc().querySelector('figure.zvx-qr')));
  await settle();
  await page.fill(q('.qr-text'), 'changed');
  await page.click(q('.zvx-modal-foot button:not(.primary)'));
  assert.equal((await figure()).attrs['data-qr'], 'HELLO');
  assert.equal(await page.evaluate(() => ZVX.editorKit.state.undoStack.length), steps);
});

test('warnings: empty text, too long for H but not for L, bad colours, modules too small', async () => {
  await openOn('<figure class="zvx-figure zvx-qr sz-s al-center" data-qr="x"></figure>');
  const info = () => page.evaluate(() => {
    const el = document.querySelector('#zvx-modal-root .qr-info');
    return { text: el.textContent, warn: el.classList.contains('warn'), svg: !!document.querySelector('#zvx-modal-root .zvx-qr-preview svg') };
  });
  await page.fill(q('.qr-text'), '');
  assert.deepEqual(await info(), { text: '内容が空です。', warn: true, svg: false });
  await pressOk();
  assert.equal(await toastText(page), 'QRコードを作れませんでした。内容を見直してください');
  assert.equal(await page.evaluate(() => document.getElementById('zvx-modal-root').children.length), 1);

  await page.fill(q('.qr-text'), '1'.repeat(4000));
  await page.check(q('input[name="qr-ec"][value="H"]'));
  assert.match((await info()).text, /入りきりません/);
  await page.check(q('input[name="qr-ec"][value="L"]'));
  const fits = await info();
  assert.equal(fits.svg, true);
  // Version 40 at 106 px: a module far below 0.5 mm.
  assert.match(fits.text, /^版 \d+（\d+×\d+ マス）／訂正レベル L／数字モード／4000 バイト／印刷 約 \d+mm 角（1マス 約 0\.\d\dmm）　※1マスが小さすぎます/);
  assert.equal(fits.warn, true);

  await page.fill(q('.qr-text'), 'https://example.com/');
  await page.fill(q('.qr-fg'), 'red;"><script>');
  assert.match((await info()).text, /^色は #rgb か #rrggbb/);
  await page.fill(q('.qr-fg'), '123');
  const ok = await info();
  assert.match(ok.text, /^版 2（25×25 マス）／訂正レベル L／バイト（UTF-8）モード／20 バイト／印刷 約 20mm 角（1マス 約 0\.\d\dmm）$/);
  assert.equal(ok.warn, false);
});

test('the full-width size is measured from the part\'s column', async () => {
  await openOn('<div style="width:300px"><figure class="zvx-figure zvx-qr sz-full al-center" data-qr="x"></figure></div>');
  const mm = await page.evaluate(() => Math.round(ZVX.layersEditor.pxToPrintMm(300)));
  const info = () => page.evaluate(() => document.querySelector('#zvx-modal-root .qr-info').textContent);
  assert.match(await info(), new RegExp('印刷 約 ' + mm + 'mm 角'));
  // The document zoom of the editing view does not change the paper size.
  await page.click(q('.zvx-modal-foot button:not(.primary)'));
  await page.evaluate(() => ZVX.editor.setDocZoom(1.5));
  try {
    await page.evaluate(() => ZVX.qrEditor.open(ZVX.docapi.frameDoc().querySelector('figure.zvx-qr')));
    await settle();
    assert.match(await info(), new RegExp('印刷 約 ' + mm + 'mm 角'));
  } finally {
    await page.evaluate(() => ZVX.editor.setDocZoom(1));
  }
});

test('the print estimate: sheet and page heights of A4 and the millimetres of a width', async () => {
  const r = await page.evaluate(() => {
    const keep = ZVX.doc.settings;
    ZVX.doc.settings = {};
    const portrait = [ZVX.layersEditor.sheetPx(), ZVX.layersEditor.pageFullPx(), ZVX.layersEditor.pxToPrintMm(960), ZVX.layersEditor.pxToPrintMm('x')];
    ZVX.doc.settings = { orientation: 'landscape' };
    const land = ZVX.layersEditor.pageFullPx();
    ZVX.doc.settings = keep;
    return { portrait, land };
  });
  assert.ok(Math.abs(r.portrait[0] - 1432.0) < 0.5, String(r.portrait[0]));
  assert.ok(Math.abs(r.portrait[1] - 1356.4) < 0.5, String(r.portrait[1]));
  assert.ok(Math.abs(r.portrait[2] - 180.3) < 0.1, String(r.portrait[2]));
  assert.equal(r.portrait[3], 0);
  assert.ok(Math.abs(r.land - 893) < 1, String(r.land));
});

test('the print estimate starts at the first block: none before it in an empty document, 400 px after 400 px of content', async () => {
  // The same probe runs in WebKitGTK (editor-webkit.test.mjs).
  for (const zoom of [1, 1.5]) {
    const res = JSON.parse(await page.evaluate(`(${ESTIMATE_PROBE})(${zoom})`));
    assert.equal(res.zoom, zoom);
    checkEstimate(assert, res);
  }
});

test('pagination: a heading goes with the table it heads, a page break starts a sheet, the rest of a sheet after content', async () => {
  await loadBody(page, '<div id="fill" style="height:10px"></div><h2 id="h">見出し</h2>' +
    '<table class="table" id="t" style="height:300px"><tbody><tr><td>x</td></tr></tbody></table>' +
    '<p id="p1">a</p><div class="page-break"></div><p id="p2">b</p>' +
    '<div id="gap" style="height:400px"></div><div id="blk" style="height:50px"></div><p id="last">end</p>');
  const r = await page.evaluate(() => {
    const L = ZVX.layersEditor;
    const fd = ZVX.docapi.frameDoc();
    const sheetOf = (p, id) => p.units.find((u) => u.el.id === id).sheet;
    // The heading sits 40 px above the foot of sheet 1: it moves with the table.
    const first = L.paginate(fd);
    const fill = fd.getElementById('fill');
    fill.style.height = Math.max(10, first.full - (first.yOf(fill) - first.units[0].startY) - 40) + 'px';
    const p = L.paginate(fd);
    const out = {
      heading: [sheetOf(p, 'fill'), sheetOf(p, 'h'), sheetOf(p, 't')],
      broken: [sheetOf(p, 'p1'), sheetOf(p, 'p2')],
      rest: L.restOfPageHeight(fd.getElementById('blk')),
      one: L.onePageHeight(fd.getElementById('blk')),
      none: L.onePageHeight(document.createElement('div')),
    };
    fill.style.height = '10px';
    return out;
  });
  assert.deepEqual(r.heading, [1, 2, 2]);
  assert.equal(r.broken[1], r.broken[0] + 1);
  assert.match(r.rest.h, /^\d+px$/);
  assert.match(r.rest.note, /^（用紙1ページ分から 前の内容 \d+px を引いた残り）$/);
  assert.ok(parseInt(r.rest.h, 10) < parseInt(r.one.h, 10));
  assert.match(r.one.note, /^（用紙1ページ分） ※このページには前に \d+px の内容があるので/);
  assert.equal(r.none.h, Math.round(await page.evaluate(() => ZVX.layersEditor.pageFullPx())) - 6 + 'px');
  assert.equal(r.none.note, '（用紙1ページ分）');
});
