// The QR encoder outside the page: every symbol of a table of texts × levels
// × masks is read back by zbarimg, forced-mask matrices equal
// python3-qrcode's, the capacity edges hold, and the word-wide penalty and
// the mask it chooses agree with the rules counted module by module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// The page file as it is: without a window it publishes ZVX on globalThis.
vm.runInThisContext(readFileSync(join(root, 'frontend', 'js', 'editors', 'structure', 'qr.js'), 'utf8'));
const qr = globalThis.ZVX.qr;

const LEVELS = ['L', 'M', 'Q', 'H'];
const TEXTS = [
  'HELLO WORLD',
  '01234567',
  'https://example.com/path?q=1&r=2',
  '日本語のテキスト、改行も\n入ります',
  // Long enough for several blocks and the version-information blocks.
  'Zentrivox QR: ' + 'The quick brown fox jumps over the lazy dog. '.repeat(5),
];

/** The symbol as a binary PBM image, 4 px per module with a 4-module quiet zone. */
function pbm(sym, scale = 4, margin = 4) {
  const side = (sym.size + 2 * margin) * scale;
  const rowBytes = Math.ceil(side / 8);
  const head = Buffer.from('P4\n' + side + ' ' + side + '\n', 'ascii');
  const body = Buffer.alloc(rowBytes * side);
  for (let y = 0; y < side; y++) {
    const my = Math.floor(y / scale) - margin;
    for (let x = 0; x < side; x++) {
      const mx = Math.floor(x / scale) - margin;
      const dark = my >= 0 && mx >= 0 && my < sym.size && mx < sym.size && sym.modules[my][mx];
      if (dark) body[y * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return Buffer.concat([head, body]);
}

function hasTool(cmd, args) {
  try { execFileSync(cmd, args, { stdio: 'ignore' }); return true; } catch { return false; }
}
const PY = '/usr/bin/python3';

test('every text × level × mask decodes with zbarimg to its text', { skip: !hasTool('zbarimg', ['--version']) && 'zbarimg missing' }, () => {
  const dir = mkdtempSync(join(tmpdir(), 'qr-zbar-'));
  try {
    const cases = [];
    for (const text of TEXTS) {
      for (const ec of LEVELS) {
        for (let mask = 0; mask < 8; mask++) {
          const sym = qr.encode(text, { ec, mask });
          assert.ok(sym, `${ec}/${mask} ${text.slice(0, 20)}`);
          assert.equal(sym.mask, mask);
          const file = join(dir, `c${cases.length}.pbm`);
          writeFileSync(file, pbm(sym));
          cases.push({ file, text, ec, mask, version: sym.version });
        }
      }
    }
    // zbarimg's XML output garbles bytes above 0x7F, so read raw: one run
    // prints every symbol's bytes and a line break, file after file; only
    // when that differs is each file read alone to name the faulty ones.
    const zbar = (files) => {
      try {
        return execFileSync('zbarimg', ['-q', '--raw', ...files], { maxBuffer: 1 << 26, stdio: ['ignore', 'pipe', 'ignore'] }).toString('utf8');
      } catch (e) { return e.stdout ? e.stdout.toString('utf8') : ''; }
    };
    const expected = cases.map((c) => c.text + '\n').join('');
    if (zbar(cases.map((c) => c.file)) !== expected) {
      const wrong = cases.filter((c) => zbar([c.file]) !== c.text + '\n')
        .map((c) => `${c.ec} mask ${c.mask} v${c.version}: ${JSON.stringify(c.text.slice(0, 24))}`);
      assert.deepEqual(wrong, []);
    }
  } finally { rmSync(dir, { recursive: true, force: true }); }
});

test('forced-mask matrices equal python3-qrcode\'s', { skip: !hasTool(PY, ['-c', 'import qrcode']) && 'python3-qrcode missing' }, () => {
  const cases = [];
  for (const text of [...TEXTS, 'a', '1'.repeat(300), 'Ä'.repeat(180)]) {
    for (const ec of LEVELS) for (let mask = 0; mask < 8; mask++) cases.push({ text, ec, mask });
  }
  const script = [
    'import json, sys, qrcode',
    'from qrcode import constants as C',
    "lv = {'L': C.ERROR_CORRECT_L, 'M': C.ERROR_CORRECT_M, 'Q': C.ERROR_CORRECT_Q, 'H': C.ERROR_CORRECT_H}",
    'out = []',
    'for c in json.load(sys.stdin):',
    "    q = qrcode.QRCode(version=None, error_correction=lv[c['ec']], border=0, mask_pattern=c['mask'])",
    "    q.add_data(c['text'], optimize=0)",
    '    q.make(fit=True)',
    "    out.append([''.join('1' if b else '0' for b in row) for row in q.get_matrix()])",
    'json.dump(out, sys.stdout)',
  ].join('\n');
  const theirs = JSON.parse(execFileSync(PY, ['-c', script], { input: JSON.stringify(cases), encoding: 'utf8', maxBuffer: 1 << 26 }));
  const differ = [];
  cases.forEach((c, i) => {
    const mine = qr.encode(c.text, { ec: c.ec, mask: c.mask }).modules.map((r) => r.join(''));
    if (JSON.stringify(mine) !== JSON.stringify(theirs[i])) differ.push(`${c.ec} mask ${c.mask}: ${JSON.stringify(c.text.slice(0, 20))}`);
  });
  assert.deepEqual(differ, []);
});

test('capacities and block tables equal python3-qrcode\'s for every version and level', { skip: !hasTool(PY, ['-c', 'import qrcode']) && 'python3-qrcode missing' }, () => {
  const script = [
    'import json, qrcode',
    'from qrcode import base, constants as C',
    "lv = {'L': C.ERROR_CORRECT_L, 'M': C.ERROR_CORRECT_M, 'Q': C.ERROR_CORRECT_Q, 'H': C.ERROR_CORRECT_H}",
    'out = {}',
    'for v in range(1, 41):',
    '    for k, e in lv.items():',
    '        bl = base.rs_blocks(v, e)',
    "        out['%d%s' % (v, k)] = [len(bl), sum(b.data_count for b in bl), sum(b.total_count - b.data_count for b in bl)]",
    'print(json.dumps(out))',
  ].join('\n');
  const theirs = JSON.parse(execFileSync(PY, ['-c', script], { encoding: 'utf8' }));
  for (let v = 1; v <= 40; v++) {
    for (const ec of LEVELS) {
      const b = qr._test.blocks(v, ec);
      assert.deepEqual([b.blocks, qr.dataCodewords(v, ec), b.blocks * b.ecPerBlock], theirs[v + ec], `version ${v} ${ec}`);
    }
  }
  assert.equal(qr.totalCodewords(1), 26);
  assert.equal(qr.totalCodewords(40), 3706);
});

test('capacity edges, modes and the chosen version', () => {
  const l40 = qr.encode('1'.repeat(7089), { ec: 'L' });
  assert.equal(l40.version, 40);
  assert.equal(l40.size, 177);
  assert.equal(qr.encode('1'.repeat(7090), { ec: 'L' }), null);
  assert.equal(qr.encode('A'.repeat(4296), { ec: 'L' }).version, 40);
  assert.equal(qr.encode('A'.repeat(4297), { ec: 'L' }), null);
  assert.equal(qr.encode('a'.repeat(2953), { ec: 'L' }).version, 40);
  assert.equal(qr.encode('a'.repeat(2954), { ec: 'L' }), null);
  assert.equal(qr.encode('1'.repeat(3057), { ec: 'H' }).version, 40);
  assert.equal(qr.encode('1'.repeat(3058), { ec: 'H' }), null);

  const hello = qr.encode('HELLO WORLD', { ec: 'Q' });
  assert.deepEqual([hello.mode, hello.version], ['alnum', 1]);
  assert.equal(qr.encode('hello world', { ec: 'Q' }).mode, 'byte');
  const digits = qr.encode('01234567', { ec: 'M' });
  assert.deepEqual([digits.mode, digits.version], ['numeric', 1]);
  // 0001 0000001000 0000001100 0101011001 1000011 0000 → then pad bytes.
  assert.deepEqual(qr._test.dataCodewordsOf('01234567', 1, 'M'),
    [0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11]);
  const ja = qr._test.segmentOf('日本');
  assert.deepEqual([ja.mode, ja.count], ['byte', 6]);
  const empty = qr.encode('', { ec: 'M' });
  assert.deepEqual([empty.mode, empty.version], ['numeric', 1]);
  assert.equal(qr.encode(null).ec, 'M');
  assert.equal(qr.encode('x', { ec: 'X' }).ec, 'M');
  assert.equal(qr.encode('1'.repeat(10), { minVersion: 5 }).version, 5);
  assert.equal(qr.encode('1'.repeat(100), { maxVersion: 1 }), null);
  assert.equal(qr.encode('HELLO', { mask: 3 }).mask, 3);
  // The version-information blocks exist from version 7 on: the bottom-left
  // block of version 6 is data, of version 7 the BCH code of 7 (0x07C94).
  const v7 = qr.encode('x', { minVersion: 7 });
  const bits = [];
  for (let i = 0; i < 18; i++) bits.push(v7.modules[v7.size - 11 + (i % 3)][Math.floor(i / 3)]);
  assert.equal(parseInt(bits.reverse().join(''), 2), 0x07C94);
  assert.deepEqual(qr.alignPositions(7), [6, 22, 38]);
  assert.deepEqual(qr.alignPositions(40), [6, 30, 58, 86, 114, 142, 170]);
  assert.deepEqual(qr.alignPositions(32), [6, 34, 60, 86, 112, 138]);
  assert.deepEqual(qr.alignPositions(1), []);
});

test('Reed-Solomon and the penalty rules', () => {
  // The known generator of degree 7 (α exponents 0 87 229 146 149 238 102 21).
  const exp = [1];
  for (let i = 1; i < 255; i++) { let x = exp[i - 1] << 1; if (x & 0x100) x ^= 0x11D; exp.push(x); }
  assert.deepEqual(qr._test.rsGenerator(7), [0, 87, 229, 146, 149, 238, 102, 21].map((e) => exp[e]));
  // "01234567" at M, version 1: the standard's worked example (Annex I).
  assert.deepEqual(qr._test.rsRemainder(qr._test.dataCodewordsOf('01234567', 1, 'M'), 10),
    [0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55]);

  const P = qr._test.penalty;
  const blank = (n) => Array.from({ length: n }, () => Array(n).fill(0));
  // All light 5×5: 5 runs of 5 in rows and columns (3 each), 16 blocks, 50 points off balance.
  assert.equal(P(blank(5)), 10 * 3 + 16 * 3 + 100);
  // 11×11 light with one row 0000 1011101 (four light modules before the
  // pattern): rows 10×9, columns 6×9 + 5×6, blocks 86×3, balance 90, finder 40.
  const finder = blank(11);
  finder[5] = [0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1];
  assert.equal(P(finder), 90 + 84 + 258 + 90 + 40);
  // 7×7 with the pattern filling its row: outside the symbol is not light.
  const edge = blank(7);
  edge[3] = [1, 0, 1, 1, 1, 0, 1];
  assert.equal(P(edge), 30 + 10 + 72 + 70);
});

/** The four penalty rules counted module by module, line by line: the reference for the word-wide count. */
function referencePenalty(m) {
  const n = m.length;
  let score = 0;
  const lines = [];
  for (let i = 0; i < n; i++) lines.push(m[i], m.map((row) => row[i]));
  const FINDER = [1, 0, 1, 1, 1, 0, 1];
  for (const line of lines) {
    for (let k = 0; k < n;) {
      let e = k;
      while (e < n && line[e] === line[k]) e++;
      if (e - k >= 5) score += e - k - 2;
      k = e;
    }
    const light = (from, to) => from >= 0 && to <= n && line.slice(from, to).every((v) => v === 0);
    for (let p = 0; p + 7 <= n; p++) {
      if (FINDER.every((v, k) => line[p + k] === v) && (light(p - 4, p) || light(p + 7, p + 11))) score += 40;
    }
  }
  for (let r = 0; r + 1 < n; r++) {
    for (let c = 0; c + 1 < n; c++) {
      const d = m[r][c];
      if (d === m[r][c + 1] && d === m[r + 1][c] && d === m[r + 1][c + 1]) score += 3;
    }
  }
  const dark = m.flat().reduce((a, b) => a + b, 0);
  return score + 10 * Math.floor(Math.abs(100 * dark / (n * n) - 50) / 5);
}

test('the penalty equals the rules counted module by module, across 32-module word edges', () => {
  let seed = 7;
  const random = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32;
  const FRAMED = [0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0];
  const differ = [];
  for (const size of [7, 21, 31, 32, 33, 45, 63, 64, 65, 97, 177]) {
    for (let t = 0; t < 8; t++) {
      const density = [0.5, 0.1, 0.9, 0.3][t % 4];
      const m = Array.from({ length: size }, () => Array.from({ length: size }, () => (random() < density ? 1 : 0)));
      // Framed finder-like patterns in rows and columns, some cut by an
      // edge of the symbol or straddling a word edge.
      for (let k = 0; k < 6; k++) {
        const line = Math.floor(random() * size), from = Math.floor(random() * size) - 4;
        FRAMED.forEach((v, j) => {
          if (from + j < 0 || from + j >= size) return;
          if (k % 2) m[line][from + j] = v; else m[from + j][line] = v;
        });
      }
      const want = referencePenalty(m), got = qr._test.penalty(m);
      if (got !== want) differ.push(`size ${size} #${t}: ${got}, rules ${want}`);
    }
  }
  assert.deepEqual(differ, []);
});

test('the chosen mask is the first of the lowest penalty, at every word width of the lines', () => {
  const cases = [['HELLO WORLD', 'Q'], ['x'.repeat(30), 'L'], ['x'.repeat(60), 'M'], ['https://example.com/' + 'p'.repeat(120), 'H'],
    ['1'.repeat(900), 'M'], ['日本語'.repeat(120), 'Q'], ['z'.repeat(1400), 'L'], ['A'.repeat(2900), 'M']];
  const widths = new Set();
  for (const [text, ec] of cases) {
    const sym = qr.encode(text, { ec });
    widths.add(Math.ceil(sym.size / 32));
    const scores = [];
    for (let mask = 0; mask < 8; mask++) scores.push(referencePenalty(qr.encode(text, { ec, mask }).modules));
    const want = scores.indexOf(Math.min(...scores));
    assert.equal(sym.mask, want, `${ec} v${sym.version}: ${scores}`);
    assert.deepEqual(sym.modules, qr.encode(text, { ec, mask: want }).modules);
  }
  assert.deepEqual([...widths].sort(), [1, 2, 3, 4, 5, 6]);
});

test('SVG: quiet zone, colours, title and the one path', () => {
  const sym = qr.encode('HELLO', { ec: 'M', mask: 0 });
  const side = (m) => /viewBox="0 0 (\d+) /.exec(qr.toSvg(sym, { margin: m }))[1];
  assert.deepEqual([side(20), side(16), side(-1), side(2.7), side(undefined)].map(Number), [53, 53, 21, 25, 29]);
  const svg = qr.toSvg(sym, { fg: 'FFFFFF', bg: 'none', title: 'a&b"<c' });
  assert.match(svg, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 29 29" shape-rendering="crispEdges" role="img" aria-label="a&amp;b&quot;&lt;c">/);
  assert.doesNotMatch(svg, /<rect/);
  assert.match(svg, /<path fill="#FFFFFF" d="M4 4h7v1h-7z/);
  const hostile = qr.toSvg(sym, { fg: '"><script>', bg: 'red' });
  assert.match(hostile, /<rect width="29" height="29" fill="#ffffff"\/><path fill="#000000"/);
  assert.match(qr.toSvg(sym), /aria-hidden="true"/);
  assert.equal(qr.toSvg(null), '');
  // The path paints exactly the dark modules.
  const d = /d="([^"]*)"/.exec(qr.toSvg(sym, { margin: 0 }))[1];
  let dark = 0;
  for (const m of d.matchAll(/M(\d+) (\d+)h(\d+)/g)) dark += Number(m[3]);
  assert.equal(dark, sym.modules.flat().reduce((a, b) => a + b, 0));
});
