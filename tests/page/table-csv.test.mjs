// CSV and TSV of the table editor in the real page: parsing, the import
// dialog on real files (UTF-8 with a byte-order mark, cp932 written by
// Python, tab-separated), the text written for export, and the encodings,
// whose Shift_JIS table comes from the engine's own decoder and is
// therefore checked in Chromium and in WebKitGTK.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page, dir;
before(async () => {
  ed = await startEditing();
  page = ed.page;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-table-csv-'));
});
after(async () => { await ed?.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
afterEach(() => closeModals(page));

test('parsing: quotes, line breaks, blank lines, the byte-order mark and the tab separator', async () => {
  const cases = [
    ['a,"b,""c""",d\r\n1,2,3\r\n', ',', [['a', 'b,"c"', 'd'], ['1', '2', '3']]],
    ['"two\nlines",x\n\n,\ny', ',', [['two\nlines', 'x'], ['', ''], ['y']]],
    ['\uFEFFa,b\n\n\nc', ',', [['a', 'b'], ['c']]],
    ['ab"c,d"e,f', ',', [['abc,de', 'f']]],
    ['a\tb,c\n1\t2', '\t', [['a', 'b,c'], ['1', '2']]],
    ['a\tb', ',', [['a\tb']]],
    ['', ',', []],
  ];
  const got = await page.evaluate((list) => list.map(([t, sep]) => ZVX.tableCsv.parseCsv(t, sep)), cases);
  got.forEach((rows, i) => assert.deepEqual(rows, cases[i][2], JSON.stringify(cases[i][0])));
});

test('export text: quoting, TSV line breaks and tabs, headers left out, merges and CR LF', async () => {
  const got = await page.evaluate(() => {
    const t = document.createElement('template');
    t.innerHTML = '<table class="table"><thead><tr><th>項目</th><th>値\t(円)</th><th>備考</th></tr></thead><tbody>' +
      '<tr><td class="key">a</td><td>1,000</td><td>say "hi"&nbsp; </td></tr>' +
      '<tr><td class="key">b</td><td colspan="2">two<br>lines</td></tr></tbody></table>';
    const m = ZVX.tableModel.parseTable(t.content.firstElementChild);
    const text = (o, rect) => ZVX.tableCsv.tableToText(m, Object.assign({ withColHeader: true, withRowHeader: true, crlf: true }, o), rect);
    return [
      text({}), text({ tsv: true, crlf: false }), text({ withColHeader: false, withRowHeader: false, quoteAll: true }),
      text({ selOnly: true, withColHeader: false }, { r0: 2, r1: 2, c0: 1, c1: 2 }),
    ];
  });
  assert.deepEqual(got, [
    // The cell shows its no-break space, and gives it back; the blank of the markup after it goes.
    { text: '項目,値\t(円),備考\r\na,"1,000","say ""hi"" "\r\nb,"two\nlines",', rows: 3 },
    { text: '項目\t値 (円)\t備考\na\t1,000\tsay "hi" \nb\ttwo lines\t', rows: 3 },
    { text: '"1,000","say ""hi"" "\r\n"two\nlines",""', rows: 2 },
    { text: '"two\nlines",', rows: 1 },
  ]);
});

test('export text of cells: character references and line breaks read as the HTML parser reads them', async () => {
  const got = await page.evaluate(() => {
    const cases = ['a&amp;b', '&lt;x&gt; &quot;q&quot; &apos;', '&#65;&#x42;&#X43;', '&#128;', '&#0;', '&#13;', '&#xD800;',
      '&copy; 2024', 'a &b', 'a & b', '&ampx;', '&AMP;', 'x<br>y', 'x<BR />y &amp; z', '<b>bold</b>', 'tail \ny',
      'tail\t', 'nb&nbsp;sp&nbsp;', 'cr \r\nlf', '&#x1F600;', '&#1114112;', 'plain text, no markup'];
    const t = document.createElement('template');
    // Text without markup or references is taken as it is.
    const parsed = (h) => {
      t.innerHTML = h.replace(/<br\s*\/?>/gi, '\n');
      const text = /[<&]/.test(h) ? t.content.textContent : h;
      return text.replace(/[ \t]+$/gm, '').replace(/\u00A0/g, ' ');
    };
    return cases.filter((h) => ZVX.tableCsv.cellText(h) !== parsed(h)).map((h) => [h, ZVX.tableCsv.cellText(h), parsed(h)]);
  });
  assert.deepEqual(got, []);
});

test('import picks the first rows and a column range, swapped when given backwards', async () => {
  const got = await page.evaluate(() => {
    const rows = ZVX.tableCsv.parseCsv('a,b,c,d,e\n1,2,3,4,5\nx,y,z,w,v\n9,9,9,9,9\n');
    const pick = (p) => { const m = ZVX.tableModel.blank(); ZVX.tableCsv.applyRows(m, rows, p); return m.grid.map((r) => r.map((c) => c.html).join('')); };
    return [pick({ rowLimit: 3, colFrom: 2, colTo: 4 }), pick({ colFrom: 3, colTo: 3 }), pick({ colFrom: 9, colTo: 12 })];
  });
  assert.deepEqual(got, [['bcd', '234', 'yzw'], ['c', '3', 'z', '9'], ['e', '5', 'v', '9']]);
});

async function openGrid(html) {
  await loadBody(page, html);
  await page.evaluate(() => ZVX.tableEditor.open(ZVX.docapi.frameDoc().querySelector('.tablewrap, table.table')));
  await page.waitForSelector(top('.tbl-grid td.tbl-cell'));
}
const gridText = () => page.evaluate(() => Array.from(document.querySelectorAll('#zvx-modal-root .tbl-grid tbody tr'))
  .map((tr) => Array.from(tr.querySelectorAll('td')).map((td) => td.innerHTML).join('|')));

/** Opens the import dialog over the grid with a file dropped in the host window (the path hook). */
async function importFile(file) {
  await page.click(top('.tbl-csv-in'));
  await page.waitForSelector(top('.tbl-csv-text'));
  await page.evaluate((p) => document.querySelector('#zvx-modal-root .zvx-modal:last-child .tbl-drop').__zvxOnDropPath(p), file);
  await page.waitForFunction(() => /検出/.test(document.querySelector('#zvx-modal-root .zvx-modal:last-child .tbl-csv-status').textContent));
}

test('files: UTF-8 with a mark, cp932 written by Python, and a .tsv with tabs import as tables', async () => {
  const utf8 = path.join(dir, 'bom.csv');
  fs.writeFileSync(utf8, '\uFEFF名前,値\r\n"複数\r\n行",1\r\n');
  const sjis = path.join(dir, 'sjis.csv');
  execFileSync('python3', ['-c', `
import csv, sys
with open(sys.argv[1], 'w', newline='', encoding='cp932') as f:
    w = csv.writer(f)
    w.writerow(['品名', 'ｶﾅ', '①番'])
    w.writerow(['ソフト', 'ﾃｽﾄ', '表'])
`, sjis]);
  const tsv = path.join(dir, 'out.tsv');
  fs.writeFileSync(tsv, 'a\tb,c\n1\t2\n');

  await openGrid('<div class="tablewrap"><table class="table"><tbody><tr><td>old</td></tr></tbody></table></div>');
  const cases = [
    [utf8, '検出：2 行 × 2 列', ['名前|値', '複数<br>行|1']],
    [sjis, '検出：2 行 × 3 列', ['品名|ｶﾅ|①番', 'ソフト|ﾃｽﾄ|表']],
    [tsv, '検出：2 行 × 2 列', ['a|b,c', '1|2']],
  ];
  for (const [file, status, grid] of cases) {
    await importFile(file);
    assert.match(await page.textContent(top('.tbl-csv-status')), new RegExp(status));
    await page.click(top('.zvx-modal-foot button.primary'));
    await nextFrames(page);
    assert.equal(await modalCount(page), 1);
    assert.deepEqual(await gridText(), grid, file);
    assert.match(await toastText(page), /^CSV を取り込みました（2 行 × \d 列）$/);
  }

  // Undo in the grid brings back the table before the last import.
  await page.click(top('.tbl-undo'));
  assert.deepEqual(await gridText(), cases[1][2]);

  // A file dropped on the grid editor itself opens the import with it.
  await page.evaluate((p) => document.querySelector('#zvx-modal-root .tbl-ed').__zvxOnDropPath(p), tsv);
  await page.waitForFunction(() => /検出：2 行 × 2 列/.test(document.querySelector('#zvx-modal-root .zvx-modal:last-child .tbl-csv-status')?.textContent || ''));
  await page.click(top('.zvx-modal-foot button:has-text("キャンセル")'));

  // A file that cannot be read says so; nothing parsed keeps the dialog with its message.
  await page.click(top('.tbl-csv-in'));
  await page.waitForSelector(top('.tbl-csv-text'));
  await page.evaluate((p) => document.querySelector('#zvx-modal-root .zvx-modal:last-child .tbl-drop').__zvxOnDropPath(p), path.join(dir, 'missing.csv'));
  await page.waitForFunction(() => /CSV を読めませんでした：/.test(document.getElementById('zvxToast').textContent));
  await page.fill(top('.tbl-csv-text'), '\n\n');
  assert.equal(await page.isDisabled(top('.zvx-modal-foot button.primary')), true);
  await page.fill(top('.tbl-csv-text'), 'x,y');
  assert.match(await page.textContent(top('.tbl-csv-status')), /1 行 × 2 列/);
});

test('a CSV larger than the table holds well: the row count asked first, the area shows the start, the grid draws rows as they come into view', async () => {
  // Small limits stand for the real ones (tens of thousands of rows, a megabyte of text).
  const rowsWell = 300, total = 500;
  const saved = await page.evaluate((l) => { const was = { ...ZVX.tableCsvIo.limits }; Object.assign(ZVX.tableCsvIo.limits, l); return was; },
    { rowsWell, areaMax: 5000, areaHead: 1000 });
  const big = path.join(dir, 'big.csv');
  let text = '';
  for (let i = 1; i <= total; i++) text += `${i},品名の例 ${i} 番,${(i * 37) % 1000},備考の欄の文字列です\n`;
  fs.writeFileSync(big, text);

  await openGrid('<div class="tablewrap"><table class="table"><tbody><tr><td>old</td></tr></tbody></table></div>');
  await importFile(big);
  const area = await page.evaluate(() => {
    const a = document.querySelector('#zvx-modal-root .zvx-modal:last-child .tbl-csv-text');
    return { length: a.value.length, readOnly: a.readOnly };
  });
  assert.ok(area.length < text.length && area.readOnly, JSON.stringify(area));
  assert.match(await page.textContent(top('.tbl-csv-status')), new RegExp(`検出：${total} 行 × 4 列.*先頭だけを表示`));

  // Asked before the table is built; stopping keeps the import dialog and the table.
  const countText = total.toLocaleString('ja-JP');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 3);
  assert.match(await page.textContent(top('.zvx-dialog-msg')), new RegExp(`取り込む CSV は ${countText} 行あります。`));
  await page.click(top('.zvx-modal-foot button:has-text("やめる")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.deepEqual(await gridText(), ['old']);

  // The first rows only: the model holds them all, the grid draws a chunk and more as it scrolls.
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 3);
  await page.click(top('.zvx-modal-foot button:has-text("行だけ取り込む")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 1);
  assert.match(await toastText(page), new RegExp(`^CSV を取り込みました（${rowsWell} 行 × 4 列）$`));
  const drawn = () => page.evaluate(() => document.querySelectorAll('#zvx-modal-root .tbl-grid tbody tr').length);
  const first = await drawn();
  assert.ok(first > 0 && first < 1000, String(first));
  await page.evaluate(() => { const w = document.querySelector('#zvx-modal-root .tbl-gridwrap'); w.scrollTop = w.scrollHeight; });
  await page.waitForFunction((n) => document.querySelectorAll('#zvx-modal-root .tbl-grid tbody tr').length > n, first);

  // OK writes every row, drawn or not, into the document.
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.tablewrap tr').length), rowsWell);

  // All of them, when asked for.
  await openGrid('<div class="tablewrap"><table class="table"><tbody><tr><td>old</td></tr></tbody></table></div>');
  await importFile(big);
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 3);
  await page.click(top('.zvx-modal-foot button:has-text("すべて取り込む")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 1);
  assert.match(await toastText(page), new RegExp(`^CSV を取り込みました（${total} 行 × 4 列）$`));
  await page.evaluate((l) => Object.assign(ZVX.tableCsvIo.limits, l), saved);
});

test('a CSV comes back as it was written: blanks at line starts and ends and inside multi-line cells', async () => {
  const csv = '名前,備考\r\nA,"\n  a  文字名"\r\nB,"  lead\nmid  dle\ntrail  "\r\n C ,x\r\nD,"two\n\nbreaks"';
  await openGrid('<div class="tablewrap"><table class="table"><tbody><tr><td>old</td></tr></tbody></table></div>');
  await page.click(top('.tbl-csv-in'));
  await page.fill(top('.tbl-csv-text'), csv);
  await page.click(top('.zvx-modal-foot button.primary'));
  await nextFrames(page);
  // Into the document, and the document's table read again as the editor reads it.
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  const cells = await page.evaluate(() => [...ZVX.docapi.frameDoc().querySelectorAll('td')].map((td) => td.innerHTML));
  assert.equal(cells[3], '<p><br>&nbsp;&nbsp;a &nbsp;文字名</p>', 'the cell shows the blanks it was given');
  const text = await page.evaluate(() => {
    const m = ZVX.tableModel.parseTable(ZVX.docapi.frameDoc().querySelector('table'));
    return ZVX.tableCsv.tableToText(m, { withColHeader: true, withRowHeader: true, crlf: true }).text;
  });
  assert.equal(text, csv);
});

test('bytes for the file command go as Base64, the same bytes at every length', async () => {
  const lengths = [0, 1, 2, 3, 4, 24575, 24576, 24577, 100000];
  const got = await page.evaluate((list) => list.map((n) => {
    const b = new Uint8Array(n);
    for (let i = 0; i < n; i++) b[i] = (i * 131 + 7) & 255;
    return ZVX.tableCsvIo.base64(b);
  }), lengths);
  lengths.forEach((n, k) => {
    const b = Buffer.alloc(n);
    for (let i = 0; i < n; i++) b[i] = (i * 131 + 7) & 255;
    assert.equal(got[k], b.toString('base64'), String(n));
  });
});

test('export dialog: the text kept aside for copy and save, Shift_JIS with its question, and the written bytes', async () => {
  await openGrid('<div class="tablewrap"><table class="table"><tbody><tr><td>①</td><td>😀</td></tr><tr><td>a,b</td><td>c</td></tr></tbody></table></div>');
  await page.click(top('.tbl-csv-out'));
  await page.waitForSelector(top('.tbl-out-text'));
  assert.equal(await page.inputValue(top('.tbl-out-text')), '①,😀\n"a,b",c');
  assert.match(await page.innerHTML(top('.tbl-out-status')), /<b>2 行<\/b>・\d+ 文字（CSV／改行 CRLF）。/);
  await page.selectOption(top('.tbl-o-enc'), 'sjis');

  const out = path.join(dir, 'out.csv');
  await ed.host.answer(out);
  await page.click(top('.zvx-modal-foot button:has-text("ファイルに保存…")'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 3);
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /Shift_JIS にできない文字が 1 個あります/);
  await page.click(top('.zvx-modal-foot .warn'));
  await page.waitForFunction(() => /^保存しました：/.test(document.getElementById('zvxToast').textContent));
  assert.deepEqual([...fs.readFileSync(out)], [0x87, 0x40, 0x2C, 0x3F, 0x0D, 0x0A, 0x22, 0x61, 0x2C, 0x62, 0x22, 0x2C, 0x63]);
  assert.equal(await modalCount(page), 2);

  // UTF-8 with the mark; the remembered options carry over.
  await page.selectOption(top('.tbl-o-enc'), 'utf8bom');
  await page.check(top('input[name="tblOutKind"][value="tsv"]'));
  await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
  await ed.host.answer(out);
  await page.click(top('.zvx-modal-foot button:has-text("ファイルに保存…")'));
  await page.waitForFunction(() => /^保存しました：/.test(document.getElementById('zvxToast').textContent));
  assert.deepEqual([...fs.readFileSync(out).subarray(0, 6)], [0xEF, 0xBB, 0xBF, 0xE2, 0x91, 0xA0]);
  assert.equal(fs.readFileSync(out, 'utf8'), '\uFEFF①\t😀\r\na,b\tc');
  assert.deepEqual(await page.evaluate(() => [ZVX.state.ui.tableCsvOut.enc, ZVX.state.ui.tableCsvOut.tsv]), ['utf8bom', true]);
});

// The encoder checks, as steps that run in either engine.
const SJIS_STEPS = [
  `(function(){ var S = ZVX.tableSjis; var e = S.encode('①', 'sjis'); var emoji = S.encode('a😀b', 'sjis');
    var t = S.encoderTable();
    var codes = function (ch) { var b = t.get(ch.charCodeAt(0)); return b ? b.map(function (x) { return x.toString(16); }).join(' ') : null; };
    var produced = { bad: 0 };
    t.forEach(function (b) { if (b[0] === 0x80 || b[0] === 0xA0 || b[0] >= 0xFD) produced.bad++; });
    return { circled: Array.from(e.bytes), lost: e.lost, emoji: Array.from(emoji.bytes), emojiLost: emoji.lost,
      kanjiIbm: codes('\u7E8A'), yen: codes('\u00A5'), kana: codes('\uFF71'), tilde: codes('~'), size: t.size, bad: produced.bad,
      roundTrip: new TextDecoder('shift_jis').decode(S.encode('表ソ①ｱ', 'sjis').bytes),
      // cp932 bytes of 表,①ｶﾅ~\\ (Python's encoding): not UTF-8, so read as Shift_JIS.
      decoded: S.decode(new Uint8Array([149, 92, 44, 135, 64, 182, 197, 126, 92])),
      utf8: S.decode(new Uint8Array([0xEF, 0xBB, 0xBF, 0xE8, 0xA1, 0xA8])) }; })()`,
];

function checkSjis(v) {
  assert.deepEqual(v.circled, [0x87, 0x40]);
  assert.equal(v.lost, 0);
  assert.deepEqual(v.emoji, [0x61, 0x3F, 0x62]);
  assert.equal(v.emojiLost, 1);
  assert.equal(v.kanjiIbm, 'ed 40');  // the NEC-selected code wins over fa 5c
  assert.equal(v.kana, 'b1');
  assert.equal(v.tilde, '7e');
  assert.equal(v.bad, 0);
  assert.equal(v.roundTrip, '表ソ①ｱ');
  assert.equal(v.decoded, '表,①ｶﾅ~\\');
  assert.equal(v.utf8, '表');
  assert.ok(v.size > 7000 && v.size < 12000, String(v.size));
}

test('the Shift_JIS encoder in Chromium', async () => {
  checkSjis(await page.evaluate(SJIS_STEPS[0]));
});

test('the Shift_JIS encoder in WebKitGTK', async (t) => {
  const why = webkitSkipReason();
  if (why) return t.skip(why);
  const res = await runWebkitSteps(ed.host.url, SJIS_STEPS.map((script) => ({ script, wait: 0 })));
  assert.equal(res.status, 0, res.stderr);
  const v = res.results[0].value;
  checkSjis(typeof v === 'string' ? JSON.parse(v) : v);
});
