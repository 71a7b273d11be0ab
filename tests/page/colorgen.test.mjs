// The colour theme generator without a window: the contrast formulas against
// an independent implementation (Debian's python3-wcag-contrast-ratio), the
// generator's known outputs, and the checks, CSS block, fingerprint and
// repair of token sets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import vm from 'node:vm';
import { repoRoot } from './harness.mjs';
import { seededRandom } from './fixtures/seeded-random.mjs';

const ctx = {};
vm.createContext(ctx);
vm.runInContext(readFileSync(`${repoRoot}/frontend/js/themes/colorgen.js`, 'utf8'), ctx);
const G = ctx.ZVX.colorgen;
const plain = (v) => JSON.parse(JSON.stringify(v));

test('lum and cr agree with python3-wcag-contrast-ratio on 10,000 random pairs', () => {
  const seed = 20260905;
  const rand = seededRandom(seed);
  // Whole channels, fractional ones (the generator keeps them unrounded) and
  // values right at the 0.03928 threshold.
  const channel = () => {
    const r = rand();
    if (r < 0.4) return Math.floor(rand() * 256);
    if (r < 0.5) return 0.03928 * 255 + (rand() - 0.5) * 1e-9;
    return rand() * 255;
  };
  const pairs = [];
  for (let i = 0; i < 10000; i++) pairs.push([[channel(), channel(), channel()], [channel(), channel(), channel()]]);
  const script = [
    'import json, sys',
    'from wcag_contrast_ratio import contrast',
    'pairs = json.load(sys.stdin)',
    'out = []',
    'for a, b in pairs:',
    '    a = [v / 255 for v in a]; b = [v / 255 for v in b]',
    '    out.append([contrast._relative_luminance(*a), contrast._relative_luminance(*b), contrast.rgb(a, b)])',
    'json.dump(out, sys.stdout)',
  ].join('\n');
  // Debian's interpreter: the package installs into its dist-packages.
  const want = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script], { input: JSON.stringify(pairs), maxBuffer: 64 << 20 }));
  let worst = 0;
  pairs.forEach(([a, b], i) => {
    const ca = { r: a[0], g: a[1], b: a[2] }, cb = { r: b[0], g: b[1], b: b[2] };
    worst = Math.max(worst, Math.abs(G.lum(ca) - want[i][0]), Math.abs(G.lum(cb) - want[i][1]), Math.abs(G.cr(ca, cb) - want[i][2]));
  });
  assert.ok(worst <= 1e-12, `largest difference ${worst} (seed ${seed})`);
});

test('colour arithmetic: parsing, writing, mixing', () => {
  const cases = [
    ['#3A6EA5', '#3a6ea5'], ['  abc ', '#aabbcc'], ['#ABC', '#aabbcc'], ['#ab', null], ['#abcde', null], ['#abcd', null],
    ['rgb(1,2,3)', null], ['var(--line)', null], ['linear-gradient(#fff,#000)', null], ['', null],
  ];
  for (const [text, want] of cases) assert.equal(G.hx(text) ? G.hex(G.hx(text)) : null, want, text);
  assert.equal(G.hex({ r: 0.5, g: 254.5, b: 300 }), '#01ffff');  // halves up, clamped
  assert.deepEqual(plain(G.mix({ r: 0, g: 100, b: 200 }, { r: 255, g: 0, b: 0 }, 0.5)), { r: 127.5, g: 50, b: 100 });
  assert.equal(G.cr(G.hx('#ffffff'), G.hx('#000000')), 21);
});

test('the generator reproduces the listed values', () => {
  const lime = G.generate({ accent: '#7ccf0c' });
  const want = {
    '--ink': '#323e23', '--muted': '#68705c', '--line': '#dae4cb', '--accent-ink': '#4c7f07', '--accent-soft': '#f5fbed',
    '--on-accent': '#323e23', '--header-ink': '#323e23', '--header-sub': '#3d541f', '--table-stripe': '#f8fdf3', '--surface': '#ffffff',
  };
  for (const [k, v] of Object.entries(want)) assert.equal(lime[k], v, k);
  assert.match(lime['--header-bg'], /^linear-gradient\(135deg,#[0-9a-f]{6} 0%,#7ccf0c 100%\)$/);  // band mode "accent"

  const blue = G.generate({ accent: '#3a6ea5' });
  assert.equal(blue['--on-accent'], '#ffffff');
  assert.equal(blue['--table-head-line'], 'var(--line)');
  assert.equal(blue['--tone-acc'], undefined);
  assert.equal(blue['--header-ink'], '#ffffff');  // band "deep": white text
  assert.deepEqual(Object.keys(blue).filter((k) => !G.TOKEN_ORDER.includes(k)), []);

  // Absent, empty and unparsable accents all mean the default.
  for (const accent of [undefined, '', 'zz', '#12345', 'rgb(58,110,165)']) assert.deepEqual(plain(G.generate({ accent })), plain(blue), String(accent));

  const white = G.generate({ accent: '#ffffff' });
  assert.equal(white['--surface-2'], '#ffffff');
  assert.equal(white['--table-stripe'], '#ffffff');
  assert.equal(white['--tone-acc'], white['--accent-ink']);
});

test('dark paper: luminance-matched surfaces and the fixed dark tokens', () => {
  for (const [accent, near] of [['#3a6ea5', 0.0148], ['#ffffff', 0.0152], ['#c0392b', null], ['#7ccf0c', null]]) {
    const t = G.generate({ accent, mode: 'dark' });
    const l = G.lum(G.hx(t['--surface']));
    assert.ok(Math.abs(l - 0.015) < 0.0006, `${accent}: ${l}`);
    if (near) assert.ok(Math.abs(l - near) < 0.00005, `${accent}: ${l}`);
    for (const [k, v] of G.DARK_TOKENS) assert.equal(t[k], v);
    assert.equal(G.isDarkTokens(t), true);
    // Band "auto" is "deep": the first stop is the deep colour, not a mix.
    assert.equal(G.generate({ accent, mode: 'dark', band: 'deep' })['--header-bg'], t['--header-bg']);
  }
});

test('a given ink is fitted to the paper, a derived one is not', () => {
  const t = G.generate({ accent: '#3a6ea5', ink: '#aaaaaa' });
  assert.ok(G.cr(G.hx(t['--ink']), G.hx('#ffffff')) >= 4.6);
  const derived = G.generate({ accent: '#3a6ea5' });
  assert.equal(derived['--ink'], G.hex(G.fromHsl({ h: G.toHsl(G.hx('#3a6ea5')).h, s: Math.min(0.35 * G.toHsl(G.hx('#3a6ea5')).s, 0.28), l: 0.19 })));
});

test('every step search ends on its last candidate when nothing earlier qualifies', () => {
  // Inks so close to the paper that no muted candidate reaches 4.9: muted is the ink itself.
  for (const accent of ['#3a6ea5', '#7ccf0c', '#ffffff', '#000000', '#ff0000']) {
    for (const mode of ['light', 'dark']) {
      const t = G.generate({ accent, mode });
      const rows = G.check(t);
      for (const r of rows.slice(0, 5)) assert.ok(r.ratio >= 4.5, `${accent} ${mode} ${r.label} ${r.ratio}`);
    }
  }
});

test('check: eleven rows, empty sets fail every row', () => {
  const rows = G.check({});
  assert.equal(rows.length, 11);
  for (const r of rows) assert.deepEqual([r.ratio, r.pass], [0, false]);
  const full = G.check(G.generate({ accent: '#3a6ea5' }));
  assert.deepEqual(plain(full.map((r) => r.min)), [4.5, 4.5, 4.5, 4.5, 4.5, 3, 4.5, 3, 3, 4.5, 1.2]);
  assert.ok(full.every((r) => r.pass), JSON.stringify(full));
  // White text is judged on the lighter band end, dark text on the darker end.
  const band = { '--header-bg': 'linear-gradient(135deg,#000000 0%,#777777 100%)', '--header-ink': '#ffffff' };
  assert.equal(G.hex(G.bandWorstStop(band, G.hx('#ffffff'))), '#777777');
  assert.equal(G.hex(G.bandWorstStop(band, G.hx('#111111'))), '#000000');
});

test('buildCss writes only safe values of known tokens', () => {
  const base = ' --ink-base:var(--ink); --muted-base:var(--muted); --line-base:var(--line); --accent-ink-base:var(--accent-ink); }';
  assert.equal(G.buildCss({}), '.tc-custom{' + base);
  assert.equal(G.buildCss(null), '');
  const css = G.buildCss({
    '--line': '#ddd', '--ink': '#111111', '--accent': 'red}body{color:red', '--muted': '</style><script>', '--bg': 'a/*b',
    '--surface': ' #fff ', '--x</style>': 'red', '_name': 'x', '--surface-2': 'x'.repeat(401),
  });
  // In the order of the token list, values as stored.
  assert.equal(css, '.tc-custom{ --surface: #fff ; --ink:#111111; --line:#ddd;' + base);
});

test('fingerprint ignores spelling, names and inputs', () => {
  const a = { '--ink': '#ABC', '--header-bg': 'linear-gradient(135deg, #fff 0%, #000 100%)', '--muted': '', _name: 'x' };
  const b = { '--ink': '#aabbcc', '--header-bg': 'linear-gradient(135deg,#ffffff 0%,#000000 100%)', _id: 'y', _inputs: {} };
  assert.equal(G.fingerprint(a), G.fingerprint(b));
  assert.notEqual(G.fingerprint(a), G.fingerprint({ ...b, '--ink': '#aabbcd' }));
});

test('repair fills what older themes lack and keeps every present value', () => {
  const light = G.generate({ accent: '#3a6ea5' });
  const lean = { ...light };
  delete lean['--table-head-line'];
  assert.deepEqual(plain(G.repair(lean, null)), plain(lean));

  const old = { ...light, '--accent-ink': '#224466' };
  delete old['--accent-fill'];
  delete old['--on-accent-fill'];
  const fixed = G.repair(old, { mode: 'light' });
  assert.equal(fixed['--accent-fill'], '#224466');  // the stored accent-ink, not a generated one
  assert.equal(fixed['--on-accent-fill'], '#ffffff');
  assert.equal(fixed['--ink'], light['--ink']);

  // A dark surface without a mode gets the fixed dark tokens.
  const dark = G.generate({ accent: '#3a6ea5', mode: 'dark' });
  for (const [k] of G.DARK_TOKENS) delete dark[k];
  const d = G.repair(dark, {});
  for (const [k, v] of G.DARK_TOKENS) assert.equal(d[k], v);
  // A light ground of the accent fill gets a dark text.
  assert.notEqual(G.onColorFor('#dddddd'), '#ffffff');
  assert.equal(G.onColorFor('var(--accent)'), '#ffffff');
});

test('newThemeId', () => {
  const id = G.newThemeId();
  assert.match(id, /^ct_[0-9a-z]+$/);
  assert.notEqual(id, G.newThemeId());
});
