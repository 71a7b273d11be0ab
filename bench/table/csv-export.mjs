#!/usr/bin/env node
// CSV export benchmark: a 50,000 × 4 table model written as CSV text by the
// page code (ZVX.tableCsv.tableToText, run in node's V8, the engine family
// of the page) against Python 3's csv.writer on the same cells, in the same
// invocation.
//
// Equal work on both sides: each starts from the cells as the model holds
// them (one object per cell with its HTML: a JS object here, a dict there),
// takes each cell's text (the HTML as it is, or, for the cells with a
// character reference, the HTML unescaped), quotes the fields that need it
// (commas, quotes, line breaks) and joins the lines with CRLF into one text
// in memory. Start-up and the building of the cells are outside both timings;
// rounds alternate sides, each figure is the median of its rounds, and the
// texts must be the same.
//
// usage: node bench/table/csv-export.mjs [rounds=9]
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { readFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createHash } from 'node:crypto';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const rounds = Number(process.argv[2]) || 9;

globalThis.window = globalThis;
for (const f of ['shell/dialogs.js', 'editors/data/table-model.js', 'editors/data/table-csv.js']) {
  vm.runInThisContext(readFileSync(join(root, 'frontend', 'js', f), 'utf8'));
}
const { tableCsv, tableModel } = globalThis.ZVX;

const ROWS = 50000;
const rows = [];
for (let r = 0; r < ROWS; r++) {
  rows.push([
    String(r + 1),
    `品名 ${r}, 改訂`,
    r % 40 === 0 ? `"特価" ${r}` : `部品-${(r * 7919) % 100000}`,
    (r * 1.25).toFixed(2),
  ]);
}
const m = tableModel.blank();
tableCsv.applyRows(m, rows, {});
const options = { crlf: true };

function ours() { return tableCsv.tableToText(m, options).text; }

// The peer stays up between rounds (its start-up and the cells it builds
// are paid once): each line on its stdin asks for one timed export.
const PEER_LOOP = `
import csv, html, io, json, sys, time, hashlib
grid = json.loads(sys.stdin.readline())
def cell_text(h):
    if '&' in h or '<' in h:
        return html.unescape(h.replace('<br>', '\\n'))
    return h
def run():
    out = io.StringIO()
    w = csv.writer(out, lineterminator='\\r\\n')
    w.writerows([cell_text(c['html']) for c in row] for row in grid)
    return out.getvalue()[:-2]
for _ in range(3):
    text = run()
print(hashlib.sha256(text.encode()).hexdigest(), flush=True)
for line in iter(sys.stdin.readline, ''):
    reps = int(line)
    t = time.perf_counter()
    for _ in range(reps):
        text = run()
    print('%.3f' % ((time.perf_counter() - t) * 1000 / reps), flush=True)
`;
const py = spawn('python3', ['-c', PEER_LOOP], { stdio: ['pipe', 'pipe', 'inherit'] });
const lines = createInterface({ input: py.stdout });
const queue = [];
const waiters = [];
lines.on('line', (l) => { if (waiters.length) waiters.shift()(l); else queue.push(l); });
const nextLine = () => new Promise((ok) => { if (queue.length) ok(queue.shift()); else waiters.push(ok); });

// The peer gets the model's cells themselves: one {html} per cell.
py.stdin.write(JSON.stringify(m.grid.map((row) => row.map((c) => ({ html: c.html })))) + '\n');
const peerHash = await nextLine();
let text;
for (let i = 0; i < 3; i++) text = ours();
const ourHash = createHash('sha256').update(text).digest('hex');
if (ourHash !== peerHash) {
  console.error('texts differ between ours and the peer');
  py.kill();
  process.exit(1);
}

const REPS = 3;
async function peerRound() { py.stdin.write(REPS + '\n'); return Number(await nextLine()); }
function ourRound() {
  const t = process.hrtime.bigint();
  for (let i = 0; i < REPS; i++) text = ours();
  return Number(process.hrtime.bigint() - t) / 1e6 / REPS;
}
const mine = [], theirs = [];
for (let r = 0; r < rounds; r++) {
  if (r % 2 === 0) { mine.push(ourRound()); theirs.push(await peerRound()); }
  else { theirs.push(await peerRound()); mine.push(ourRound()); }
}
py.stdin.end();
const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[s.length >> 1]; };
const o = median(mine), p = median(theirs);
console.log(`CSV export ${ROWS} × 4 (${(text.length / 1e6).toFixed(2)} M chars), ${rounds} alternating rounds, medians`);
console.log(`  ours (page code in V8)   ${o.toFixed(2)} ms`);
console.log(`  Python csv.writer        ${p.toFixed(2)} ms`);
console.log(`  ratio ours / Python = ${(o / p).toFixed(2)}`);
