// The illustration-list editor in the real page, driven with the mouse and
// the keyboard: placing icons from the palette (captions that follow the
// icon, rule icons), drag and drop, columns and rows, cell copy and paste,
// its own undo, the layout as JSON, and OK as one undo step of the document.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const settle = () => nextFrames(page);
const undoSteps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const pressOk = () => page.click(top('.zvx-modal-foot button.primary'));
const EMPTY5 = '<div class="illustList colmun5 avoid"><div>' +
  '<div class="illust"><div class="illustArea"></div><div class="nameArea"></div></div>'.repeat(5) + '</div></div>';

async function openOn(html) {
  await loadBody(page, html);
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.illustList')).open());
  await settle();
}

/** Centre of a canvas cell in page coordinates. */
function cellPoint(r, c) {
  return page.evaluate(([r, c]) => {
    const fr = document.querySelector('.ie-frame');
    const el = fr.contentDocument.querySelector(`[data-r="${r}"][data-c="${c}"]`);
    el.scrollIntoView({ block: 'center' });
    const f = fr.getBoundingClientRect(), b = el.getBoundingClientRect();
    return { x: f.left + fr.clientLeft + b.left + b.width / 2, y: f.top + fr.clientTop + b.top + b.height / 2 };
  }, [r, c]);
}

async function clickCell(r, c, modifiers = []) {
  const p = await cellPoint(r, c);
  for (const m of modifiers) await page.keyboard.down(m);
  await page.mouse.click(p.x, p.y);
  for (const m of modifiers) await page.keyboard.up(m);
  await settle();
}

const palette = (id) => page.click(top(`.ie-pal-item[data-id="${id}"]`));

/** The editor's cells as [kind, ruleClass, text, icon ids], read from the canvas through the part reader. */
function cells() {
  return page.evaluate(() => {
    const list = document.querySelector('.ie-frame').contentDocument.querySelector('.illustList');
    return ZVX.illustList.stateFromDom(list).rows.map((row) => row.map((c) => [c.kind, c.ruleClass, c.text, c.layers.map((l) => l.iconId)]));
  });
}

const B = ['illust', 'rule', '', []];

test('the inserted part and a written one survive open and OK unchanged, without an undo step', async () => {
  const catalogue = await page.evaluate(() => ZVX.registry.find((d) => d.type === 'illustList').html);
  for (const html of [catalogue, EMPTY5]) {
    await loadBody(page, '');
    const before = await page.evaluate((h) => {
      ZVX.editor.insertHtmlRelative(null, h, 'inside');
      return { html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''), undo: ZVX.editorKit.state.undoStack.length };
    }, html);
    await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.illustList')).open());
    await settle();
    assert.equal(await modalCount(page), 1);
    await pressOk();
    await settle();
    const afterOk = await page.evaluate(() => ({ html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''), undo: ZVX.editorKit.state.undoStack.length }));
    assert.deepEqual(afterOk, before);
  }
});

test('placing icons: captions follow the icon unless typed, rule icons make rule cells; OK writes the part and its record', async () => {
  await openOn(EMPTY5);
  const undo0 = await undoSteps();
  await palette('svg_歯車');
  assert.equal(await toastText(page), '「歯車」を選択。キャンバスのセルをクリックで配置');
  await clickCell(0, 0);
  await clickCell(0, 1);
  await palette('svg_歯車');  // a second click releases the item
  assert.equal(await toastText(page), '選択解除');

  // Typed caption on cell 1; then a new icon on both cells: the typed caption stays, the automatic one follows.
  await clickCell(0, 1);
  await page.fill(top('.ie-text'), '設定画面');
  await page.press(top('.ie-text'), 'Tab');
  await palette('svg_文書');
  await clickCell(0, 0);
  await clickCell(0, 1);
  await palette('svg_矢印→');
  await clickCell(0, 2);
  await palette('svg_矢印H50↓');
  await clickCell(0, 3);
  assert.deepEqual((await cells())[0], [['illust', 'rule', '文書', ['svg_文書']], ['illust', 'rule', '設定画面', ['svg_文書']],
    ['rule', 'rule', '', ['svg_矢印→']], ['rule', 'ruleH50', '', ['svg_矢印H50↓']], B]);

  await pressOk();
  await settle();
  assert.equal(await toastText(page), 'イラストを反映しました');
  assert.equal(await undoSteps(), undo0 + 1);
  const part = await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.illustList');
    return { cls: el.className, first: el.firstChild.nodeType === 8 && el.firstChild.data.slice(0, 11), selected: ZVX.editor.getSelected?.()[0] === el };
  });
  assert.equal(part.cls, 'avoid illustList colmun5');
  assert.equal(part.first, 'zvx:illust ');

  // Opening again reads the record; one Ctrl+Z in the document brings the empty grid back.
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.illustList')).open());
  await settle();
  assert.deepEqual((await cells())[0][1], ['illust', 'rule', '設定画面', ['svg_文書']]);
  await closeModals(page);
  await page.evaluate(() => ZVX.editor.undo());
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.illustList use').length), 0);
});

test('drag and drop: Shift on an empty cell gives its first layer, on a filled one an extra layer; cells swap', async () => {
  await openOn(EMPTY5);
  const canvas = page.frameLocator(top('.ie-frame'));
  const at = (r, c) => canvas.locator(`[data-r="${r}"][data-c="${c}"]`);
  const item = (id) => page.locator(top(`.ie-pal-item[data-id="${id}"]`));
  // Shift is pressed once the drag runs, as a user holds it for the drop.
  async function drag(from, to, shift) {
    await from.hover();
    await page.mouse.down();
    await to.hover();
    await to.hover({ position: { x: 12, y: 12 } });
    if (shift) await page.keyboard.down('Shift');
    await page.mouse.up();
    if (shift) await page.keyboard.up('Shift');
    await settle();
  }
  await drag(item('svg_星'), at(0, 0), true);
  await drag(item('svg_ハート'), at(0, 0), true);
  await drag(item('svg_会社'), at(0, 3), false);
  assert.deepEqual((await cells())[0], [['illust', 'rule', '星', ['svg_星', 'svg_ハート']], B, B, ['illust', 'rule', '会社', ['svg_会社']], B]);
  await drag(at(0, 0), at(0, 4), false);
  assert.deepEqual((await cells())[0], [B, B, B, ['illust', 'rule', '会社', ['svg_会社']], ['illust', 'rule', '星', ['svg_星', 'svg_ハート']]]);
  assert.ok(await page.evaluate(() => !!document.querySelector('.ie-frame').contentDocument.querySelector('[data-r="0"][data-c="4"][data-ie-sel]')));
});

test('columns and rows: shrinking asks only when filled cells would go; the last row is replaced, never removed', async () => {
  await openOn(EMPTY5);
  await palette('svg_星');
  await clickCell(0, 3);
  await palette('svg_星');

  // 5 → 3 with an icon in column 4: asked; refusing puts the select back.
  await page.selectOption(top('.ie-cols'), '3');
  await settle();
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), '列数の変更');
  await page.click(top('.zvx-modal-foot button:not(.warn)'));
  await settle();
  assert.equal(await page.inputValue(top('.ie-cols')), '5');
  assert.equal((await cells())[0].length, 5);

  // 5 → 4: only blank cells go, no question.
  await page.selectOption(top('.ie-cols'), '4');
  await settle();
  assert.equal(await modalCount(page), 1);
  assert.equal(await page.textContent(top('.ie-counts')), '行: 1 / 列: 4');

  // The context menu deletes the only row: one blank row stays.
  const p = await cellPoint(0, 0);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  await page.click('#zvxIllustCtx [data-m="rowbelow"]');
  await settle();
  assert.equal(await page.textContent(top('.ie-counts')), '行: 2 / 列: 4');
  for (const r of [1, 0]) {
    const q = await cellPoint(r, 0);
    await page.mouse.click(q.x, q.y, { button: 'right' });
    await page.click('#zvxIllustCtx [data-m="rowdel"]');
    await settle();
  }
  assert.deepEqual(await cells(), [[B, B, B, B]]);
});

test('cells: copy and paste as a block that is cut at the grid edge, Delete blanks, Escape closes the menu first', async () => {
  const row = '<div>' + '<div class="illust"><div class="illustArea"></div><div class="nameArea"></div></div>'.repeat(5) + '</div>';
  await openOn('<div class="illustList colmun5">' + row + row + '</div>');
  for (const [r, c, id] of [[0, 0, 'svg_A'], [0, 1, 'svg_B'], [1, 0, 'svg_星'], [1, 1, 'svg_会社']]) {
    await palette(id);
    await clickCell(r, c);
    await palette(id);
  }
  await clickCell(0, 0);
  await clickCell(1, 1, ['Shift']);
  await page.keyboard.press('Control+c');
  assert.equal(await toastText(page), '4 セルをコピーしました');
  await clickCell(0, 4);
  await page.keyboard.press('Control+v');
  assert.equal(await toastText(page), '貼り付けました');
  let g = await cells();
  assert.deepEqual([g[0][4][3], g[1][4][3]], [['svg_A'], ['svg_星']]);

  await clickCell(0, 0);
  await clickCell(1, 0, ['Control']);
  await page.keyboard.press('Delete');
  g = await cells();
  assert.deepEqual([g[0][0], g[1][0]], [B, B]);

  const p = await cellPoint(0, 1);
  await page.mouse.click(p.x, p.y, { button: 'right' });
  assert.ok(await page.isVisible('#zvxIllustCtx'));
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('#zvxIllustCtx').count(), 0);
  assert.equal(await modalCount(page), 1);
  await page.keyboard.press('Escape');
  assert.equal(await modalCount(page), 0);
});

test('undo keeps 200 steps, and a layout saved as JSON reads back to the same markup', async () => {
  await openOn(EMPTY5);
  const r = await page.evaluate(() => {
    const box = document.querySelector('#zvx-modal-root .zvx-modal:last-child');
    const m0 = box.querySelector('.ie-margin0');
    for (let i = 0; i < 201; i++) m0.click();
    const undo = box.querySelector('.ie-undo');
    let n = 0;
    while (!undo.disabled && n < 500) { undo.click(); n++; }
    return { n, margin0: m0.checked, redo: !box.querySelector('.ie-redo').disabled };
  });
  assert.deepEqual(r, { n: 200, margin0: true, redo: true });

  await palette('svg_歯車');
  await clickCell(0, 2);
  await page.click(top('[data-tb="save"]'));
  const json = await page.inputValue(top('.ie-json'));
  const before = await page.evaluate((j) => {
    const t = document.createElement('template');
    t.innerHTML = ZVX.illustEditor.genIllustHtml(JSON.parse(j));
    return t.content.firstElementChild.outerHTML;
  }, json);
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.click(top('[data-tb="clear"]'));
  await page.click(top('.zvx-modal-foot button.warn'));
  await settle();
  assert.deepEqual(await cells(), [[B, B, B, B, B]]);

  await page.click(top('[data-tb="load"]'));
  for (const [text, message] of [['{"cols":3}', 'JSON の解析に失敗しました: rows がありません'], ['{', /^JSON の解析に失敗しました: /]]) {
    await page.fill(top('.ie-json'), text);
    await page.click(top('.zvx-modal-foot button.primary'));
    await settle();
    assert.match(await toastText(page), message instanceof RegExp ? message : new RegExp('^' + message + '$'));
    assert.equal(await modalCount(page), 2);
  }
  await page.fill(top('.ie-json'), json);
  await page.click(top('.zvx-modal-foot button.primary'));
  await settle();
  assert.equal(await toastText(page), '読み込みました');
  await pressOk();
  await settle();
  const after = await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.illustList').cloneNode(true);
    el.removeChild(el.firstChild);
    return el.outerHTML;
  });
  assert.equal(after, before);
  assert.deepEqual(ed.errors, []);
});

test('the editor in WebKitGTK: it takes the focus, a palette pick placed on a cell and written by OK', async (t) => {
  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  const load = `(ZVX.docapi.loadFromHtml(${JSON.stringify('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort">' +
    '<div class="page"><div class="page-body">' + EMPTY5 + '</div></div></body></html>')}, null, 't.html'), ZVX.editor.setMode('edit'), ` +
    `ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.illustList')).open(), "ok")`;
  const place = `(() => { document.querySelector('.ie-pal-item[data-id="svg_歯車"]').click();
    document.querySelector('.ie-frame').contentDocument.querySelector('[data-r="0"][data-c="1"]').click();
    document.querySelector('#zvx-modal-root .zvx-modal-foot button.primary').click(); return "ok"; })()`;
  const probe = `(() => { const el = ZVX.docapi.frameDoc().querySelector('.illustList');
    return JSON.stringify({ ids: [...el.querySelectorAll('use')].map((u) => u.getAttribute('xlink:href')),
      name: el.querySelectorAll('.nameArea')[1].textContent, drawn: Math.round(el.querySelector('.illustArea svg').getBoundingClientRect().width) > 0 }); })()`;
  // The focus goes into the editor once its opening is done (the undo
  // button it names is disabled then), and the editor's keys reach it.
  const focus = `(async () => {
    const box = document.querySelector('#zvx-modal-root .zvx-illust-editor');
    const inside = () => box.contains(document.activeElement);
    for (let i = 0; i < 100 && !inside(); i++) await new Promise((res) => setTimeout(res, 30));
    return JSON.stringify({ inside: inside(), body: document.activeElement === document.body });
  })()`;
  const r = await runWebkitSteps(ed.host.url, [{ script: load, wait: 400 }, { script: focus, wait: 0 }, { script: place, wait: 300 }, { script: probe, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  assert.deepEqual(JSON.parse(r.results[1].value), { inside: true, body: false });
  assert.deepEqual(JSON.parse(r.results[3].value), { ids: ['#svg_歯車'], name: '歯車', drawn: true });
});

test('a cell saved as a user icon: the caption as its name, a name is required, the palette offers it afterwards', async () => {
  await openOn(EMPTY5);
  await palette('svg_星');
  await clickCell(0, 0);
  await palette('svg_星');
  await clickCell(0, 0);
  await page.fill(top('.ie-text'), '評価 ★ 5');
  await page.press(top('.ie-text'), 'Tab');
  await page.click(top('[data-cb="save"]'));
  await page.waitForSelector(top('#uiName'));
  assert.equal(await page.inputValue(top('#uiName')), '評価★5');
  assert.equal(await page.locator(top('.il-save-preview > svg')).count(), 1);
  // The note names the folder the icons really go to.
  assert.match(await page.textContent(top('.il-note')),
    new RegExp('ユーザーアイコン（' + join(ed.host.appData, 'Quarnelbury', 'Zentrivox', 'icons').replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '）に保存します'));

  await page.fill(top('#uiName'), '  ');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 3);
  assert.equal(await page.textContent(top('.zvx-modal-body')), 'アイコン名を入力してください。');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.fill(top('#uiName'), '評価');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 1);
  assert.equal(await toastText(page), 'ユーザーアイコンに保存しました: 評価');
  const r = await page.evaluate(async () => {
    const list = await ZVX.host.invoke('list_user_icons', {});
    const mine = list.find((it) => it.name.replace(/\.svg$/, '') === '評価');
    return { file: mine && mine.svg, inPalette: !!document.querySelector('.ie-pal-item[data-id="svg_u_評価"]') };
  });
  assert.match(r.file, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg"[^>]* viewBox="0 0 141.73 141.73"><g><svg [^>]*viewBox="0 0 141.73 141.73">/);
  assert.ok(r.inPalette);
  await page.evaluate(() => ZVX.host.invoke('delete_user_icon', { name: '評価' }).then(() => ZVX.reloadUserIcons()));
});

test('the layer panel of an icon box: adding through the picker replaces hand-written content, steps and clearing report', async () => {
  await loadBody(page, '');
  await page.evaluate(() => {
    window.changes = 0;
    window.cell = { layers: [], raw: '<b>手書き</b>' };
    const p = ZVX.illustCell.panel(window.cell, { onChange: () => { window.changes++; }, pickTitle: 'テスト用の選択' });
    const h = ZVX.openModal({ title: 'panel', body: p.el });
    window.panelHandle = h;
  });
  await settle();
  assert.match(await page.textContent(top('.zvx-illpanel')), /既定（HTML記述）のイラストです。/);
  await page.click(top('[data-pan="add"]'));
  await page.waitForSelector(top('.zvx-illustpick-q'));
  assert.equal(await page.textContent(top('h2')), 'テスト用の選択');
  await page.click(top('.zvx-illustpick-tile[data-id="svg_歯車"]'));
  await settle();
  await page.click(top('[data-step="offX"][data-d="20"]'));
  await page.click(top('[data-step="scale"][data-d="-10"]'));
  await page.selectOption(top('.il-rot'), 'rotate90');
  let r = await page.evaluate(() => ({ cell: window.cell, changes: window.changes }));
  assert.deepEqual(r, { changes: 4, cell: { raw: '', layers: [{ iconId: 'svg_歯車', rotClass: 'rotate90', offX: 20, offY: 0, scale: 90 }] } });
  await page.click(top('[data-pan="clear"]'));
  r = await page.evaluate(() => ({ cell: window.cell, changes: window.changes, text: document.querySelector('.zvx-illpanel').textContent }));
  assert.deepEqual(r.cell, { raw: '', layers: [] });
  assert.match(r.text, /イラスト未設定。/);
});
