// The table model in the real page: reading a table part as a browser lays
// it out, writing it back, the span repair, and the structural operations
// with their refusals.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing } from './editing-kit.mjs';

let ed, page;
before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });

/** Parses HTML into a model in the page, runs `fn` (a function body over m, TM, OPS) and returns its value. */
function withModel(html, body) {
  return page.evaluate(([h, b]) => {
    const t = document.createElement('template');
    t.innerHTML = h;
    const m = ZVX.tableModel.parseTable(t.content.firstElementChild);
    // eslint-disable-next-line no-new-func
    return new Function('m', 'TM', 'OPS', b)(m, ZVX.tableModel, ZVX.tableOps);
  }, [html, body]);
}

/** A compact picture of the grid: text per slot, "^" for covered, spans as "x:2r" / "x:3c". */
const SHAPE = `return m.grid.map((row) => row.map((c) => c.cv ? '^' : c.html + (c.rs ? ':' + c.rs + 'r' : '') + (c.cs ? ':' + c.cs + 'c' : '')).join(' '));`;

test('reading and writing keep cells, spans, widths and classes; merged first rows put the widths into a colgroup', async () => {
  const cases = [
    // A plain table with a header row, a key column, widths, alignment and a pill.
    '<div class="tablewrap"><table class="table stripe center"><thead><tr><th style="width:120px">項目</th><th style="text-align:right;width:30%">値</th></tr></thead>' +
      '<tbody><tr><td class="key">a</td><td><span class="pill-cell">済</span></td></tr></tbody></table></div>',
    // A merged first row: the widths travel in a colgroup.
    '<table class="table tbg"><colgroup><col style="width:80px"><col><col style="width:2em"></colgroup><tbody>' +
      '<tr><td colspan="2">見出し</td><td>x</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></tbody></table>',
    // A vertical merge and a cell holding a part.
    '<table class="table"><tbody><tr><td rowspan="2">縦</td><td>a</td></tr><tr><td><div class="box"><p>中</p></div></td></tr></tbody></table>',
    // Markup the grid does not edit: further classes and a caption travel through.
    '<div class="tablewrap wide-x"><table class="table compact tbg"><caption>表1 <b>売上</b></caption><tbody><tr><td>x</td></tr></tbody></table></div>',
  ];
  for (const html of cases) {
    const got = await withModel(html, `
      const out = TM.genTableHtml(m);
      const t = document.createElement('template');
      t.innerHTML = out;
      const again = TM.parseTable(t.content.firstElementChild);
      return { same: JSON.stringify(again) === JSON.stringify(m), out, again: TM.genTableHtml(again) };`);
    assert.ok(got.same, html + '\n' + got.out);
    assert.equal(got.again, got.out);
  }
  const merged = await withModel(cases[1], 'return TM.genTableHtml(m);');
  assert.equal(merged, [
    '<table class="table tbg">',
    '  <colgroup><col style="width:80px"><col><col style="width:2em"></colgroup>',
    '  <tbody>',
    '    <tr><td colspan="2">見出し</td><td>x</td></tr>',
    '    <tr><td>1</td><td>2</td><td>3</td></tr>',
    '  </tbody>',
    '</table>'].join('\n'));
  assert.match(await withModel(cases[3], 'return TM.genTableHtml(m);'),
    /^<div class="tablewrap wide-x">\n {2}<table class="table tbg compact">\n {4}<caption>表1 <b>売上<\/b><\/caption>\n/);
  assert.deepEqual(await withModel('<table class="table"><colgroup><col width="120"></colgroup><tbody><tr><td colspan="2">a</td></tr></tbody></table>',
    'return m.colWidths;'), ['120px', '']);
  const plain = await withModel(cases[0], 'return TM.genTableHtml(m);');
  assert.match(plain, /^<div class="tablewrap">\n {2}<table class="table stripe center">\n {4}<thead>\n {6}<tr><th style="width:120px">項目<\/th><th style="text-align:right;width:30%">値<\/th><\/tr>/);
  assert.match(plain, /<tr><td class="key">a<\/td><td><span class="pill-cell">済<\/span><\/td><\/tr>/);
});

test('reading: footer rows, pills beside text, bare paragraphs, holes, empty tables and hostile spans', async () => {
  const rows = await withModel('<table class="table"><thead><tr><th>h</th><th>i</th></tr></thead><tbody><tr><td>b</td></tr></tbody>' +
    '<tfoot><tr><td>f</td><td>g</td></tr></tfoot></table>', SHAPE);
  assert.deepEqual(rows, ['h i', 'b ', 'f g']);
  const cells = await withModel('<table class="table"><tbody><tr><th>k</th><td>x <span class="pill-cell">p</span></td>' +
    '<td> <span class="pill-cell">only</span> </td><td><p>para</p></td><td><p class="lead">kept</p></td><td align="CENTER">c</td></tr></tbody></table>',
  'return { rh: m.hasRowHeader, cells: m.grid[0].map((c) => [c.html, !!c.pill, c.align || \'\']) };');
  assert.deepEqual(cells, { rh: true, cells: [['k', false, ''], ['x <span class="pill-cell">p</span>', false, ''], ['only', true, ''],
    ['para', false, ''], ['<p class="lead">kept</p>', false, ''], ['c', false, 'center']] });
  // A span running past the last row adds rows; an empty table is one row of two cells.
  assert.deepEqual(await withModel('<table class="table"><tbody><tr><td rowspan="3">a</td><td>b</td></tr></tbody></table>', SHAPE),
    ['a:3r b', '^ ', '^ ']);
  assert.deepEqual(await withModel('<table class="table"></table>', SHAPE), [' ']);
  assert.equal(await withModel('<table class="table"><tbody><tr><td rowspan="99999" colspan="99999">a</td></tr></tbody></table>',
    'return [m.grid.length, m.cols];').then((v) => v[0] <= 1000 && v[1] <= 1000), true);
});

test('span repair frees orphaned covered slots and never lets a span cover content', async () => {
  const got = await withModel('<table class="table"><tbody><tr><td>a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr></tbody></table>', `
    m.grid[0][1] = { html: '', cv: true };          // no anchor claims it
    m.grid[1][0].rs = 1; m.grid[1][0].cs = 3;        // would swallow e and f
    m.grid[0][2].rs = 2;                             // would swallow f
    TM.repair(m);
    ${SHAPE}`);
  assert.deepEqual(got, ['a  c', 'd e f']);
});

test('structural operations keep merges whole or refuse', async () => {
  const V3 = '<table class="table"><tbody><tr><td>0</td><td rowspan="3">M</td></tr><tr><td>1</td></tr><tr><td>2</td></tr><tr><td>3</td><td>z</td></tr></tbody></table>';
  const cases = [
    // [table, operation, expected shape or refusal]
    [V3, 'OPS.deleteRows(m, { r0: 0, r1: 0, c0: 0, c1: 0 })', ['1 M:2r', '2 ^', '3 z']],
    [V3, 'OPS.insertRow(m, 1)', ['0 M:4r', ' ^', '1 ^', '2 ^', '3 z']],
    [V3, 'OPS.insertRow(m, 3)', ['0 M:3r', '1 ^', '2 ^', ' ', '3 z']],
    [V3, 'OPS.moveRows(m, { r0: 1, r1: 1, c0: 0, c1: 1 }, -1)', '結合したセルをまたぐため移動できません'],
    [V3, 'OPS.moveRows(m, { r0: 3, r1: 3, c0: 0, c1: 1 }, -1)', '結合したセルをまたぐため移動できません'],
    [V3, 'OPS.moveRows(m, { r0: 0, r1: 2, c0: 0, c1: 1 }, 1)', ['3 z', '0 M:3r', '1 ^', '2 ^']],
    [V3, 'OPS.duplicateRows(m, { r0: 0, r1: 1, c0: 0, c1: 1 })', '結合したセルをまたぐため複製できません'],
    [V3, 'OPS.duplicateRows(m, { r0: 3, r1: 3, c0: 0, c1: 1 })', ['0 M:3r', '1 ^', '2 ^', '3 z', '3 z']],
    [V3, 'OPS.deleteRows(m, { r0: 0, r1: 3, c0: 0, c1: 0 })', [' ']],
    [V3, 'OPS.deleteCols(m, { r0: 0, r1: 0, c0: 1, c1: 1 })', ['0', '1', '2', '3']],
    [V3, 'OPS.deleteCols(m, { r0: 0, r1: 0, c0: 0, c1: 1 })', ['', '', '', '']],
    [V3, 'OPS.insertRows(m, 2, [[{ html: \'n\' }]])', ['0 M', '1 ', 'n ', '2 ', '3 z']],
    [V3, 'OPS.overwrite(m, 2, 1, [[{ html: \'p\' }, { html: \'q\' }]])', ['0 M ', '1  ', '2 p q', '3 z ']],
    [V3, 'OPS.unmerge(m, { r0: 0, r1: 0, c0: 0, c1: 0 })', '結合したセルが選ばれていません'],
    [V3, 'OPS.unmerge(m, { r0: 2, r1: 2, c0: 1, c1: 1 })', ['0 M', '1 ', '2 ', '3 z']],
    [V3, 'OPS.merge(m, { r0: 0, r1: 0, c0: 0, c1: 0 })', '2つ以上のセルを選んでください'],
    [V3, 'OPS.merge(m, { r0: 2, r1: 3, c0: 0, c1: 0 })', ['0 M:3r', '1 ^', '2:2r ^', '^ z']],
    [V3, 'OPS.moveCols(m, { r0: 0, r1: 0, c0: 0, c1: 0 }, 1)', ['M:3r 0', '^ 1', '^ 2', 'z 3']],
    ['<table class="table"><thead><tr><th>h</th><th>i</th></tr></thead><tbody><tr><td>b</td><td>c</td></tr></tbody></table>',
      'OPS.merge(m, { r0: 0, r1: 1, c0: 0, c1: 0 })', '列見出しの行と本文の行は、またいで結合できません'],
    ['<table class="table"><tbody><tr><td>a</td><td colspan="2">wide</td></tr><tr><td>b</td><td>c</td><td>d</td></tr></tbody></table>',
      'OPS.insertCol(m, 2)', ['a wide:3c ^ ^', 'b c  d']],
  ];
  for (const [html, op, want] of cases) {
    const got = await withModel(html, `
      const before = JSON.stringify(m);
      const res = ${op};
      if (res && res.ok === false) return JSON.stringify(m) === before ? res.msg : 'changed on refusal';
      TM.repair(m);
      if (m.grid.some((row) => row.length !== m.cols) || m.colWidths.length !== m.cols) return 'not rectangular';
      ${SHAPE}`);
    assert.deepEqual(got, want, op);
  }
});

test('merging keeps the first filled cell, and the column header dissolves merges across its row', async () => {
  const merged = await withModel('<table class="table"><tbody><tr><td></td><td>first</td></tr><tr><td><span class="pill-cell">p</span></td><td>x</td></tr></tbody></table>',
    `const check = OPS.mergeCheck(m, { r0: 0, r1: 1, c0: 0, c1: 1 });
     OPS.merge(m, { r0: 0, r1: 1, c0: 0, c1: 1 });
     return [check.lost, m.grid[0][0]];`);
  assert.deepEqual(merged, [2, { html: 'first', rs: 2, cs: 2 }]);
  const head = await withModel('<table class="table"><tbody><tr><td rowspan="2">a</td><td>b</td></tr><tr><td>c</td></tr></tbody></table>',
    `const res = OPS.setColHeader(m, true); TM.repair(m); return [res.msg, m.hasColHeader, TM.genTableHtml(m)];`);
  assert.equal(head[0], '列見出しの行をまたぐ結合を解除しました（1 か所）');
  assert.equal(head[2], '<table class="table">\n  <thead>\n    <tr><th>a</th><th>b</th></tr>\n  </thead>\n  <tbody>\n    <tr><td></td><td>c</td></tr>\n  </tbody>\n</table>');
});

test('rectangles grow over every merged block they touch', async () => {
  const got = await withModel('<table class="table"><tbody><tr><td>a</td><td colspan="2">b</td></tr><tr><td rowspan="2">c</td><td>d</td><td>e</td></tr>' +
    '<tr><td>f</td><td>g</td></tr></tbody></table>',
  'return [TM.grow(m, { r0: 0, r1: 0, c0: 2, c1: 2 }), TM.grow(m, { r0: 2, r1: 2, c0: 0, c1: 1 }), TM.grow(m, { r0: 1, r1: 1, c0: 0, c1: 2 })];');
  assert.deepEqual(got, [{ r0: 0, c0: 1, r1: 0, c1: 2 }, { r0: 1, c0: 0, r1: 2, c1: 1 }, { r0: 1, c0: 0, r1: 2, c1: 2 }]);
});
