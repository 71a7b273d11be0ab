#!/usr/bin/env node
// Table benchmark, three measures in one invocation:
//
// 1. Importing a 10,000 × 10 CSV: our parser and the step that turns the
//    rows into table cells (the page files, run in node's V8, the engine
//    family of the page) against Python's csv module doing the same work
//    (csv.reader over the same text in memory, each field HTML-escaped with
//    line breaks as <br>, one dict per cell, as our model holds one object
//    per cell; all cells are checked equal). Both read the text from
//    memory; start-up is outside both timings (warm-up rounds first, then
//    the mean of the timed rounds).
// 2. An operation on a 500 × 20 table: inserting a row in the middle with
//    the span repair that follows every change, in the model alone, and in
//    the real grid editor in Chromium (the key press until the grid is
//    rebuilt), when the page host is built, beside the time the engine
//    takes to draw the same cells as a plain table in an empty page (the
//    layout of 10,000 cells is most of the cost).
// 3. Opening the grid editor on a 1,000 × 10 table, beside the same cells
//    drawn as a plain table in an empty page.
//
// usage: node bench/table/run.mjs [BUILD_DIR] [rounds=20]
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createHash } from 'node:crypto';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = resolve(process.argv[2] || join(root, 'build'));
const rounds = Number(process.argv[3]) || 20;

globalThis.window = globalThis;
for (const f of ['shell/dialogs.js', 'editors/data/table-model.js', 'editors/data/table-ops.js', 'editors/data/table-csv.js']) {
  vm.runInThisContext(readFileSync(join(root, 'frontend', 'js', f), 'utf8'));
}
const { tableCsv, tableModel, tableOps } = globalThis.ZVX;

// ==== 1. CSV import against Python's csv module ==========================

const ROWS = 10000, COLS = 10;
const lines = [];
for (let r = 0; r < ROWS; r++) {
  const f = [];
  for (let c = 0; c < COLS; c++) {
    if (c === 3) f.push(`"品名 ${r}, 改訂"`);
    else if (c === 7 && r % 50 === 0) f.push('"二行の\n""値"""');
    else f.push(String(r * COLS + c));
  }
  lines.push(f.join(','));
}
const csvText = lines.join('\r\n') + '\r\n';

function ourImport() {
  const m = tableModel.blank();
  tableCsv.applyRows(m, tableCsv.parseCsv(csvText), {});
  return m;
}
let m;
for (let i = 0; i < 3; i++) m = ourImport();
let t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) m = ourImport();
const ours = Number(process.hrtime.bigint() - t0) / 1e6 / rounds;

const PEER = `
import csv, hashlib, html, io, sys, time
text = sys.stdin.read()
rounds = int(sys.argv[1])
def run():
    rows = list(csv.reader(io.StringIO(text, newline='')))
    rows = [r for r in rows if not (len(r) == 1 and r[0] == '') and r]
    width = max(len(r) for r in rows)
    return [[{'html': html.escape(r[c], quote=True).replace('\\r\\n', '<br>').replace('\\n', '<br>') if c < len(r) else ''}
             for c in range(width)] for r in rows]
for _ in range(3):
    g = run()
t = time.perf_counter()
for _ in range(rounds):
    g = run()
ms = (time.perf_counter() - t) * 1000 / rounds
grid = '\x1e'.join('\x1f'.join(c['html'] for c in row) for row in g)
print('%.2f %d %d %s' % (ms, len(g), len(g[0]), hashlib.sha256(grid.encode()).hexdigest()))
`;
const [theirs, peerRows, peerCols, peerHash] = execFileSync('python3', ['-c', PEER, String(rounds)], { input: csvText, encoding: 'utf8' }).trim().split(' ');

console.log(`CSV import ${ROWS} × ${COLS} (${(csvText.length / 1e6).toFixed(2)} M chars)`);
// Equal work: both hold the same cells, every one of them.
const ourHash = createHash('sha256').update(m.grid.map((row) => row.map((c) => c.html).join('\x1f')).join('\x1e')).digest('hex');
if (ourHash !== peerHash || Number(peerRows) !== m.grid.length || Number(peerCols) !== m.cols) {
  console.error(`cells differ: ours ${m.grid.length} × ${m.cols}, peer ${peerRows} × ${peerCols}`);
  process.exit(1);
}
console.log(`  cells: ${m.grid.length} × ${m.cols}, the same on both sides`);
console.log(`  ours (page code in V8)   ${ours.toFixed(2)} ms`);
console.log(`  Python csv module        ${Number(theirs).toFixed(2)} ms`);
console.log(`  ratio ours / Python = ${(ours / Number(theirs)).toFixed(2)}`);

// ==== 2. An operation on a 500 × 20 table ================================

const big = tableModel.blank();
tableCsv.applyRows(big, Array.from({ length: 500 }, (_, r) => Array.from({ length: 20 }, (_, c) => `${r}-${c}`)), {});
for (let r = 0; r < 500; r += 10) tableOps.merge(big, { r0: r, r1: r + 2, c0: 4, c1: 5 });
tableModel.repair(big);
let work = tableModel.clone(big);
for (let i = 0; i < 3; i++) { tableOps.insertRow(work, 251); tableModel.repair(work); }
const opRounds = rounds * 5;
work = tableModel.clone(big);
t0 = process.hrtime.bigint();
for (let i = 0; i < opRounds; i++) {
  tableOps.insertRow(work, 251);
  tableModel.repair(work);
  tableModel.grow(work, { r0: 0, r1: work.grid.length - 1, c0: 0, c1: 19 });
}
const opMs = Number(process.hrtime.bigint() - t0) / 1e6 / opRounds;
console.log(`Insert a row in a 500 × 20 table with 50 merges (model, repair, grow of the whole grid): ${opMs.toFixed(2)} ms`);

// The same in the real grid editor, key press to rebuilt grid.
if (!existsSync(join(build, 'bin', 'zvx-invoke'))) {
  console.log('(no page host built: grid editor timing left out)');
} else {
  const { startHost, launchBrowser, openPage } = await import(join(root, 'tests', 'page', 'harness.mjs'));
  const host = await startHost();
  const browser = await launchBrowser();
  try {
    const { page } = await openPage(browser, host.url);
    await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
    const html = '<table class="table"><tbody>' + big.grid.map((row) => '<tr>' + row.map((c) => c.cv ? '' :
      `<td${c.rs ? ` rowspan="${c.rs}"` : ''}${c.cs ? ` colspan="${c.cs}"` : ''}>${c.html}</td>`).join('') + '</tr>').join('') + '</tbody></table>';
    await page.evaluate((h) => {
      ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
        h + '</div></div></body></html>', null, 't.html');
      ZVX.editor.setMode('edit');
      ZVX.tableEditor.open(ZVX.docapi.frameDoc().querySelector('table.table'));
    }, html);
    await page.waitForSelector('.tbl-grid td.tbl-cell');
    await page.waitForFunction(() => document.activeElement && document.activeElement.classList.contains('tbl-gridwrap'));
    const times = [];
    for (let i = 0; i < 8; i++) {
      const ms = await page.evaluate(() => new Promise((done) => {
        const wrap = document.querySelector('.tbl-gridwrap');
        const t = performance.now();
        wrap.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', ctrlKey: true, shiftKey: true, bubbles: true }));
        // The grid draws a long table a chunk at a time, so the drawn rows
        // need not grow: the new row is the empty one below the first.
        const below = document.querySelector('.tbl-grid td.tbl-cell[data-r="1"][data-c="0"]');
        if (!below || below.innerHTML !== '') done(-1);
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - t), 0));
      }));
      times.push(ms);
    }
    const warm = times.slice(2).sort((a, b) => a - b);
    // The floor under it: the same 10,000 cells as a plain table drawn in an empty page.
    const blank = await browser.newPage();
    await blank.setContent('<!DOCTYPE html><html><body></body></html>');
    const plain = [];
    for (let i = 0; i < 6; i++) {
      plain.push(await blank.evaluate((h) => new Promise((done) => {
        const d = document.createElement('div');
        const t = performance.now();
        d.innerHTML = h;
        document.body.appendChild(d);
        requestAnimationFrame(() => setTimeout(() => { const ms = performance.now() - t; d.remove(); done(ms); }, 0));
      }), html));
    }
    const base = plain.slice(2).sort((a, b) => a - b);
    const med = (list) => list[list.length >> 1];
    console.log(`Insert a row in the grid editor in Chromium (key to drawn grid, median of ${warm.length}): ${med(warm).toFixed(1)} ms`);
    console.log(`  the same table drawn as plain HTML in an empty page:           ${med(base).toFixed(1)} ms`);
    console.log(`  ratio grid editor / plain table = ${(med(warm) / med(base)).toFixed(2)}`);
    await openLongTable(page, blank);
  } finally {
    await browser.close();
    await host.stop();
  }
}

// 3. Opening the grid editor on a 1,000 × 10 table: the call until the
// dialog's grid is drawn, on a document that has been drawn, and in the
// same task as loading the document (the document's own first layout then
// falls into the frame too), beside the same 10,000 cells drawn as a plain
// table in an empty page. Rounds alternate between the three.
async function openLongTable(page, blank) {
  const R = 1000, C = 10;
  const html = '<table class="table"><tbody>' + Array.from({ length: R }, (_, r) => '<tr>' +
    Array.from({ length: C }, (_, c) => `<td>${r}-${c} 品目</td>`).join('') + '</tr>').join('') + '</tbody></table>';
  const doc = '<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort"><div class="page">' +
    '<div class="page-body">' + html + '</div></div></body></html>';
  const openGrid = (fresh) => page.evaluate(({ d, fresh }) => new Promise((done) => {
    const drawn = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    const go = () => {
      if (fresh) ZVX.docapi.loadFromHtml(d, null, 't.html');
      const t = performance.now();
      const h = ZVX.tableEditor.open(ZVX.docapi.frameDoc().querySelector('table.table'));
      drawn().then(() => {
        const ms = performance.now() - t;
        const ok = document.querySelectorAll('.tbl-grid tbody tr').length > 0;
        h.close();
        drawn().then(() => done(ok ? ms : -1));
      });
    };
    if (fresh) go();
    else {
      ZVX.docapi.loadFromHtml(d, null, 't.html');
      ZVX.editor.setMode('edit');
      drawn().then(drawn).then(go);
    }
  }), { d: doc, fresh });
  const plainTable = () => blank.evaluate((h) => new Promise((done) => {
    const d = document.createElement('div');
    const t = performance.now();
    d.innerHTML = h;
    document.body.appendChild(d);
    requestAnimationFrame(() => setTimeout(() => { const ms = performance.now() - t; d.remove(); done(ms); }, 0));
  }), html);
  const settled = [], fresh = [], plain = [];
  for (let i = 0; i < 10; i++) {
    settled.push(await openGrid(false));
    fresh.push(await openGrid(true));
    plain.push(await plainTable());
  }
  if (settled.includes(-1) || fresh.includes(-1)) throw new Error('the grid editor drew no rows');
  const med = (list) => { const s = list.slice(2).sort((a, b) => a - b); return s[s.length >> 1]; };
  console.log(`Open the grid editor on a ${R} × ${C} table (call to drawn grid, median of 8):`);
  console.log(`  document drawn before:          ${med(settled).toFixed(1)} ms`);
  console.log(`  right after loading it:         ${med(fresh).toFixed(1)} ms`);
  console.log(`  plain table in an empty page:   ${med(plain).toFixed(1)} ms`);
  console.log(`  ratio grid editor / plain table = ${(med(settled) / med(plain)).toFixed(2)}, ` +
    `right after loading ${(med(fresh) / med(plain)).toFixed(2)}`);
}
