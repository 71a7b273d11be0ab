// The table grid editor in the real page: catalogue parts survive open and
// OK unchanged, typing and moving with keys, merges with their question,
// copy and paste of rows, the width row, the sequence fill, the context
// menu's Escape, and OK as one undo step of the document.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page;
before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const settle = () => nextFrames(page);
const undoSteps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const exported = () => page.evaluate(() => ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''));
const pressOk = () => page.click(top('.zvx-modal-foot button.primary'));
const gridText = () => page.evaluate(() => Array.from(document.querySelectorAll('#zvx-modal-root .tbl-grid tbody tr'))
  .map((tr) => Array.from(tr.querySelectorAll('td')).map((td) => td.innerHTML).join('|')));
const cell = (r, c) => top(`.tbl-grid td.tbl-cell[data-r="${r}"][data-c="${c}"]`);
const part = () => page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page-body').innerHTML.trim());

async function openGrid(html) {
  await loadBody(page, html);
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.tablewrap, table.table')).open());
  await page.waitForSelector(top('.tbl-grid td.tbl-cell'));
  await page.waitForFunction(() => document.activeElement && document.activeElement.classList.contains('tbl-gridwrap'));
}

test('every catalogue table part and variant survives open and OK byte for byte, without an undo step', async () => {
  const cases = await page.evaluate(() => ZVX.registry.filter((d) => d.tableEdit).flatMap((d) =>
    [d.html, ...(d.variants || []).map((v) => v.html)].map((html) => ({ type: d.type, html }))));
  assert.ok(cases.length >= 2);
  for (const c of cases) {
    await loadBody(page, '');
    const before = await page.evaluate((h) => {
      ZVX.editor.insertHtmlRelative(null, h, 'inside');
      return ZVX.editorKit.state.undoStack.length;
    }, c.html);
    const html = await exported();
    await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.tablewrap, table.table')).open());
    await page.waitForSelector(top('.tbl-grid'));
    assert.equal(await modalCount(page), 1, c.type);
    await pressOk();
    await settle();
    assert.equal(await modalCount(page), 0);
    assert.equal(await undoSteps(), before, c.type);
    assert.equal(await exported(), html, c.type);
    assert.equal(await toastText(page), '表を反映しました');
  }
});

test('typing, F2, Enter, Tab and Escape edit cells; OK writes the table as one undo step', async () => {
  await openGrid('<div class="tablewrap" id="t1" style="margin:4px"><table class="table stripe"><thead><tr><th>項目</th><th>値</th></tr></thead>' +
    '<tbody><tr><td class="key">a</td><td>1</td></tr></tbody></table></div>');
  // The shell's key trace asks whether a grid cell takes typing.
  const gridState = () => page.evaluate(() => ZVX.tableEditor.state());
  assert.deepEqual(await gridState(), { open: true, typing: false });
  // A letter replaces the cell; Enter commits and moves down.
  await page.keyboard.type('X');
  assert.deepEqual(await gridState(), { open: true, typing: true });
  await page.keyboard.type('yz');
  await page.keyboard.press('Enter');
  // F2 keeps the content and types at its end; Tab commits and moves right.
  await page.keyboard.press('F2');
  await page.keyboard.type('+');
  await page.keyboard.press('Tab');
  // Escape cancels only the edit.
  await page.keyboard.type('lost');
  await page.keyboard.press('Escape');
  assert.equal(await modalCount(page), 1);
  // Shift+Enter puts a line break into the cell.
  await page.keyboard.press('F2');
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('2');
  await page.keyboard.press('Enter');
  assert.deepEqual(await gridText(), ['Xyz|値', 'a+|1<br>2']);
  // Tab past the last cell reaches OK; Shift+Tab there comes back to the last cell.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK（パーツへ反映）');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.querySelector('#zvx-modal-root td.active').textContent), '1\n2'.replace('\n', ''));
  const before = await undoSteps();
  await pressOk();
  await settle();
  assert.deepEqual(await gridState(), { open: false, typing: false });
  assert.equal(await undoSteps(), before + 1);
  assert.equal(await part(), [
    '<div class="tablewrap" id="t1" style="margin:4px">',
    '  <table class="table stripe">',
    '    <thead>',
    '      <tr><th><p>Xyz</p></th><th><p>値</p></th></tr>',
    '    </thead>',
    '    <tbody>',
    '      <tr><td class="key"><p>a+</p></td><td><p>1<br>2</p></td></tr>',
    '    </tbody>',
    '  </table>',
    '</div>'].join('\n'));
  assert.equal(await page.evaluate(() => ZVX.editorKit.state.sel.at(-1)?.id), 't1');
});

test('a cell being typed in keeps the column widths; its text wraps, and the grid fits its content again after', async () => {
  await openGrid('<table class="table"><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>');
  const widths = () => page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .tbl-grid .tbl-colh')].map((th) => th.offsetWidth));
  const grid = () => page.evaluate(() => {
    const g = document.querySelector('#zvx-modal-root .tbl-grid');
    return { cols: g.querySelectorAll('colgroup').length, layout: g.style.tableLayout, width: g.style.width };
  });
  const before = await widths();
  await page.keyboard.press('F2');
  await page.keyboard.type('とても長い文字列をこのセルに入力して列の幅を超えるまで続けます');
  assert.deepEqual(await widths(), before);
  assert.equal((await grid()).layout, 'fixed');
  await page.keyboard.press('Enter');
  assert.deepEqual(await grid(), { cols: 0, layout: '', width: '' });
  assert.ok((await widths())[0] > before[0], 'the column fits the committed text');
  assert.deepEqual((await gridText())[0], 'aとても長い文字列をこのセルに入力して列の幅を超えるまで続けます|b');
});

test('committing a cell: typing wrappers go, parts placed in the cell and untouched cells stay as they were', async () => {
  const norm = await page.evaluate(() => [
    '&nbsp;a<div>b</div><div><br></div><p>c<br/></p>  ',
    '<div class="box"><p>in</p></div> x',
    '<br><br>y<br>',
  ].map(ZVX.tableEditor.normCellHtml));
  assert.deepEqual(norm, ['a b <br> c', '<div class="box"> in</div> x', 'y']);

  await openGrid('<table class="table"><tbody><tr><td><div class="box"><p>中</p></div><p>二段</p></td><td>b</td></tr></tbody></table>');
  const before = await part();
  await page.keyboard.press('F2');
  await page.keyboard.press('Enter');
  await pressOk();
  await settle();
  assert.equal(await part(), before);
});

test('merging asks before dropping content, undo and redo restore the grid, and selection alone records nothing', async () => {
  await openGrid('<table class="table"><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>');
  const undoBtn = top('.tbl-undo');
  assert.equal(await page.isDisabled(undoBtn), true);
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await page.isDisabled(undoBtn), true);
  await page.keyboard.press('Control+m');
  await page.waitForSelector(top('.zvx-dialog-msg'));
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /内容（3 個）は削除されます/);
  await page.click(top('.zvx-modal-foot .warn'));
  await settle();
  assert.deepEqual(await gridText(), ['a', '']);
  assert.equal(await page.getAttribute(cell(0, 0), 'rowspan'), '2');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await gridText(), ['a|b', 'c|d']);
  await page.keyboard.press('Control+y');
  assert.deepEqual(await gridText(), ['a', '']);
  // The block moves as one: Delete clears it, the arrow leaves from its edge.
  await page.keyboard.press('Control+Shift+m');
  assert.match(await toastText(page), /結合を解除しました（1 か所）/);
  await page.keyboard.press('Control+m');
  assert.match(await toastText(page), /2つ以上のセルを選んでください/);
});

test('whole rows copied here paste above; columns insert left; the width row takes lengths and refuses the rest', async () => {
  await openGrid('<table class="table"><tbody><tr><td>1</td><td>a</td></tr><tr><td>2</td><td>b</td></tr><tr><td>3</td><td>c</td></tr></tbody></table>');
  await page.click(top('.tbl-rowh[data-r="2"]'));
  await page.keyboard.press('Control+c');
  assert.equal(await toastText(page), 'コピー：行（Ctrl+V で上に挿入 / 右クリックで下にも）');
  await page.click(top('.tbl-rowh[data-r="0"]'));
  await page.keyboard.press('Control+v');
  await page.waitForFunction(() => document.querySelectorAll('#zvx-modal-root .tbl-grid tbody tr').length === 4);
  assert.deepEqual(await gridText(), ['3|c', '1|a', '2|b', '3|c']);
  // Cutting a column and pasting it at the left.
  await page.click(top('.tbl-colh[data-c="1"]'));
  await page.keyboard.press('Control+x');
  assert.deepEqual(await gridText(), ['3', '1', '2', '3']);
  await page.click(top('.tbl-colh[data-c="0"]'));
  await page.keyboard.press('Control+v');
  await page.waitForFunction(() => document.querySelectorAll('#zvx-modal-root .tbl-grid tbody tr td').length === 8);
  assert.deepEqual(await gridText(), ['c|3', 'a|1', 'b|2', 'c|3']);

  const widths = [['30', '30px'], ['12 px', '30px'], ['2.5EM', '2.5em'], ['', '']];
  for (const [typed, kept] of widths) {
    await page.fill(top('.tbl-w[data-c="0"]'), typed);
    await page.press(top('.tbl-w[data-c="0"]'), 'Enter');
    assert.equal(await page.inputValue(top('.tbl-w[data-c="0"]')), kept, typed);
  }
  await page.fill(top('.tbl-w[data-c="1"]'), '80');
  await page.press(top('.tbl-w[data-c="1"]'), 'Enter');
  await pressOk();
  await settle();
  // The editor gives every cell its paragraph, as it does for cells typed in the page.
  assert.match(await part(), /<tr><td><p>c<\/p><\/td><td style="width:80px"><p>3<\/p><\/td><\/tr>/);
});

test('the grid keys run the structural operations on the active cell', async () => {
  const cases = [
    ['Control+Shift+ArrowDown', ['a|b', '|', 'c|d']],
    ['Control+Shift+ArrowUp', ['|', 'a|b', 'c|d']],
    ['Control+Shift+ArrowRight', ['a||b', 'c||d']],
    ['Control+Shift+ArrowLeft', ['|a|b', '|c|d']],
    ['Control+ArrowDown', ['c|d', 'a|b']],
    ['Control+ArrowRight', ['b|a', 'd|c']],
    ['Control+ArrowUp', ['a|b', 'c|d']],
    ['Control+d', ['a|b', 'a|b', 'c|d']],
    ['Control+Delete', ['c|d']],
    ['Control+Shift+Delete', ['b', 'd']],
    ['Delete', ['|b', 'c|d']],
    ['Control+b', ['<span class="pill-cell">a</span>|b', 'c|d']],
    ['Alt+r', ['a|b', 'c|d']],
  ];
  for (const [key, want] of cases) {
    await openGrid('<table class="table"><tbody><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></tbody></table>');
    await page.keyboard.press(key);
    assert.deepEqual(await gridText(), want, key);
    await closeModals(page);
  }
  // The last case right-aligned the cell: it shows in the grid and in the part.
  await openGrid('<table class="table"><tbody><tr><td>a</td></tr></tbody></table>');
  await page.keyboard.press('Alt+r');
  assert.equal(await page.getAttribute(cell(0, 0), 'style'), 'text-align:right');
  await pressOk();
  await settle();
  assert.match(await part(), /<td style="text-align:right"><p>a<\/p><\/td>/);
});

test('the context menu: Escape closes it first, its entries run, disabled ones explain', async () => {
  await openGrid('<table class="table"><tbody><tr><td>a</td><td>b</td></tr></tbody></table>');
  const before = await part();
  await page.click(cell(0, 1), { button: 'right' });
  await page.waitForSelector(top('.tbl-menu.show'));
  const merge = top('.tbl-menu .ci:has-text("セルを結合")');
  assert.match(await page.getAttribute(merge, 'class'), /is-disabled/);
  assert.match(await page.textContent(merge), /2つ以上のセルを選ぶと結合できます/);
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible(top('.tbl-menu')), false);
  assert.equal(await modalCount(page), 1);
  await page.click(cell(0, 1), { button: 'right' });
  await page.click(top('.tbl-menu .ci:has-text("列挿入 →（右）")'));
  assert.deepEqual(await gridText(), ['a|b|']);
  await page.keyboard.press('Escape');
  assert.equal(await modalCount(page), 0);
  assert.equal(await part(), before);
});

test('cell markup is shown cleaned in the grid', async () => {
  await openGrid('<table class="table"><tbody><tr><td>a</td></tr></tbody></table>');
  await closeModals(page);
  await page.evaluate(() => {
    // Markup put into the frame past the document's cleaner, as a broken file could hold it.
    ZVX.docapi.frameDoc().querySelector('td').innerHTML = '<img src="data:," onerror="window.__zvxHit = 1"><a href="javascript:void 0">x</a>';
    ZVX.tableEditor.open(ZVX.docapi.frameDoc().querySelector('table.table'));
  });
  await page.waitForSelector(top('.tbl-grid td.tbl-cell'));
  await settle();
  const got = await page.evaluate(() => {
    const td = document.querySelector('#zvx-modal-root .tbl-grid td.tbl-cell');
    return { hit: window.__zvxHit === 1, onerror: !!td.querySelector('[onerror]'), href: td.querySelector('a') && td.querySelector('a').getAttribute('href') };
  });
  assert.equal(got.hit, false);
  assert.equal(got.onerror, false);
  assert.notEqual(got.href, 'javascript:void 0');
});

test('the cell decorations open on the active cell and come back as one step', async () => {
  await openGrid('<table class="table"><tbody><tr><td>a</td><td>b<b>c</b></td></tr></tbody></table>');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Alt+Insert');
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), '装飾一覧 — セル（1行 2列）');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 1);
  assert.deepEqual(await gridText(), ['a|b<b>c</b>']);
  assert.equal(await page.isDisabled(top('.tbl-undo')), true);
});

test('sequence fill: formats, order, empty cells only, and its preview', async () => {
  const numbers = await page.evaluate(() => {
    const t = ZVX.tableSeq.numberText;
    return [[25, 26, 27, 28].map((n) => t(n, 'alpha')), t(51, 'circle'), t(1, 'circle'), t(36, 'circle'), t(-7, 'zero', 3), t(0, 'alpha'), t(21, 'circle')];
  });
  assert.deepEqual(numbers, [['Y', 'Z', 'AA', 'AB'], '51', '①', '㊱', '-007', '0', '㉑']);

  await openGrid('<table class="table"><tbody><tr><td></td><td>keep</td></tr><tr><td></td><td></td></tr></tbody></table>');
  await page.keyboard.press('Control+a');
  await page.click(top('.tbl-seq-btn'));
  await page.waitForSelector(top('.tbl-s-start'));
  await page.fill(top('.tbl-s-start'), '9');
  await page.selectOption(top('.tbl-s-fmt'), 'zero');
  await page.fill(top('.tbl-s-digits'), '2');
  await page.fill(top('.tbl-s-pre'), '<b>');
  await page.check(top('.tbl-s-empty'));
  assert.equal(await page.textContent(top('.tbl-seq-preview')), '<b>09 / <b>10 / <b>11 / <b>12');
  assert.match(await page.textContent(top('.tbl-seq-range')), /2 行 × 2 列＝4 セル/);
  await page.click(top('.zvx-modal-foot button.primary'));
  assert.equal(await toastText(page), '連番を入れました（3 セル）');
  assert.deepEqual(await gridText(), ['&lt;b&gt;09|keep', '&lt;b&gt;10|&lt;b&gt;12']);
  assert.equal(await page.evaluate(() => ZVX.state.ui.tableSeq.fmt), 'zero');
});

test('in WebKitGTK: catalogue tables survive open and OK, and an edit writes the grid', async (t) => {
  const why = webkitSkipReason();
  if (why) return t.skip(why);
  const script = `(function () {
    var out = [];
    var defs = ZVX.registry.filter(function (d) { return d.tableEdit; });
    // The document frame loads on its own time in this engine: wait for the part.
    function load(html) {
      ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
        html + '</div></div></body></html>', null, 't.html');
      ZVX.editor.setMode('edit');
      return new Promise(function (done) {
        (function poll() {
          var fd = ZVX.docapi.frameDoc();
          var el = fd && fd.querySelector('.tablewrap, table.table');
          if (el) done(el); else setTimeout(poll, 20);
        })();
      });
    }
    function ok() { document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-modal-foot button.primary').click(); }
    var chain = Promise.resolve();
    defs.forEach(function (d) {
      chain = chain.then(function () { return load(d.html); }).then(function (el) {
        var before = ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, '');
        var undo = ZVX.editorKit.state.undoStack.length;
        ZVX.tableEditor.open(el);
        ok();
        return new Promise(function (r) { setTimeout(r, 50); }).then(function () {
          out.push([d.type, ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, '') === before, ZVX.editorKit.state.undoStack.length === undo]);
        });
      });
    });
    return chain.then(function () {
      return load('<table class="table"><tbody><tr><td>a</td><td></td></tr></tbody></table>');
    }).then(function (el) {
      ZVX.tableEditor.open(el);
      var wrap = document.querySelector('#zvx-modal-root .tbl-gridwrap');
      var key = function (k, o) { wrap.dispatchEvent(new KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true }, o || {}))); };
      key('ArrowRight', { shiftKey: true });
      key('m', { ctrlKey: true });
      key('ArrowDown', { ctrlKey: true, shiftKey: true });
      ok();
      return new Promise(function (r) { setTimeout(r, 50); });
    }).then(function () {
      out.push(ZVX.docapi.frameDoc().querySelector('.page-body').innerHTML.replace(/>\\s+</g, '><').trim());
      return out;
    });
  })()`;
  const ready = `new Promise(function (done) { (function poll() {
    if (document.body.getAttribute('data-zvx-all-scripts') === '1') done('ready'); else setTimeout(poll, 50); })(); })`;
  const res = await runWebkitSteps(ed.host.url, [{ script: ready, wait: 0 }, { script, wait: 0 }]);
  assert.equal(res.status, 0, res.stderr);
  const v = res.results[1].value;
  const got = typeof v === 'string' ? JSON.parse(v) : v;
  const merged = got.pop();
  for (const [type, same, noUndo] of got) assert.deepEqual([type, same, noUndo], [type, true, true]);
  assert.ok(got.length >= 2);
  assert.equal(merged, '<table class="table"><tbody><tr><td colspan="2"><p>a</p></td></tr><tr><td></td><td></td></tr></tbody></table>');
});
