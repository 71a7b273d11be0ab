// Colour and design themes in the real page against the real native
// router: the design schema and tools, the record libraries on disk, the
// theme choices, both editor dialogs, and what a saved file carries.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

afterEach(async () => {
  await page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
  assert.deepEqual(errors.splice(0), []);
});

const appFolder = (name) => join(host.appData, 'Quarnelbury', 'Zentrivox', name);
const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
const toastText = () => page.evaluate(() => document.getElementById('zvxToast').textContent);

/** A fresh document with these theme classes. */
async function newDoc(tc, td) {
  await page.evaluate(([c, d]) => {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="' + c + ' ' + d + '">' +
      '<div class="page"><header class="page-header"><h1 class="title-hero">T</h1></header><div class="page-body">' +
      '<h2 class="title-lg">大見出し</h2><div class="panel"><p>x</p></div><table class="table"><tr><td>1</td></tr></table>' +
      '</div></div></body></html>', null, 't.html');
  }, [tc, td]);
}

/** Computed values of these names on the document body. */
function computed(names) {
  return page.evaluate((list) => {
    const fd = ZVX.docapi.frameDoc();
    const cs = fd.defaultView.getComputedStyle(fd.body);
    const out = {};
    for (const k of list) {
      const v = cs.getPropertyValue(k).trim();
      const c = ZVX.colorgen.hx(v);
      // Colours compare by value ("#fff" and "#ffffff" are the same colour).
      out[k] = c ? ZVX.colorgen.hex(c) : v.replace(/\s*,\s*/g, ',').replace(/#([0-9a-f])([0-9a-f])([0-9a-f])\b/gi, '#$1$1$2$2$3$3').toLowerCase();
    }
    return out;
  }, names);
}

test('design schema and value tools', async () => {
  const r = await page.evaluate(() => {
    const D = ZVX.designgen;
    const long = 'x'.repeat(401);
    return {
      count: D.TOKENS.length,
      label: D.LABEL['--h-lg-bar-w'],
      safe: ['8px;', 'a{', '/* x', long, 'a\nb', '  calc(var(--space) * .9) ', 'var(--accent-soft)'].map(D.safe),
      css: D.buildCss({ '--b': '2px', '--a': '1px', _name: 'n', _skeleton: {}, '--c': 'x;y' }),
      empty: D.buildCss({}),
      badName: D.buildCss({ '--x</style><script>': 'red', '--Upper': '1px', '--ok': '1px' }),
      fp: [D.fingerprint({ '--f': 'A , B', _id: 'x' }) === D.fingerprint({ '--f': 'a,b', _name: 'y', _base: 'td-soft' })],
      migrated: D.sanitize({ '--gap-head': '8px', '--h-sec-mb': '12px', '--h-eye-mb': '1em', '--h-cap-mb': '1.2', '--h-lg-mb': '12px',
        _skeleton: { header: 'weird', footer: 'none' }, _name: 'n'.repeat(300), _id: 5, '--x</style>': 'red' }),
      noBase: D.sanitize({ '--h-sec-mb': '20px' })['--h-sec-mb'],
      ledger: D.tokensOfTheme('td-ledger')['--radius'],
      dflt: typeof D.defaults()['--space'],
    };
  });
  assert.equal(r.count, 286);
  assert.equal(r.label, '大見出し：左帯の太さ');
  assert.deepEqual(r.safe, ['', '', '', '', '', 'calc(var(--space) * .9)', 'var(--accent-soft)']);
  assert.equal(r.css, '.td-custom{ --a:1px; --b:2px; }');
  assert.equal(r.empty, '.td-custom{  }');
  assert.equal(r.badName, '.td-custom{ --ok:1px; }');
  assert.deepEqual(r.fp, [true]);
  assert.equal(r.migrated['--h-sec-mb'], '1.5');
  assert.equal(r.migrated['--h-eye-mb'], undefined);
  assert.equal(r.migrated['--h-cap-mb'], '1.2');
  assert.equal(r.migrated['--h-lg-mb'], '12px');
  assert.equal(r.migrated['--x</style>'], undefined);
  assert.deepEqual(r.migrated._skeleton, { header: 'plain', footer: 'none' });
  assert.equal(r.migrated._name.length, 200);
  assert.equal(r.migrated._id, undefined);
  assert.equal(r.noBase, '2');
  assert.equal(r.ledger, '3px');
  assert.equal(r.dflt, 'string');
});

test('presets set exactly their keys in order', async () => {
  const r = await page.evaluate(() => {
    const D = ZVX.designgen;
    const md = D.HEAD_KINDS.find((k) => k.key === 'md'), lg = D.HEAD_KINDS.find((k) => k.key === 'lg');
    const ul = D.HEAD_PRESETS.find((p) => p.key === 'ul');
    const t1 = D.applyPreset({ '--h-md-size': '1.2', '--h-md-bg': 'red' }, ul, md);
    const t2 = D.applyPreset({}, ul, lg);
    const t3 = D.applyPreset({ '--hdr-disp': 'none', '--hdr-bg': 'red' }, D.HDR_PRESETS.find((p) => p.key === 'band'), null);
    return { t1, t2, t3 };
  });
  assert.equal(r.t1['--h-md-size'], '1.2');  // untouched
  assert.equal(r.t1['--h-md-bg'], 'none');
  assert.equal(r.t1['--h-md-pad-t'], '0');
  assert.equal(r.t1['--h-md-pad-b'], '5px');  // the later pad-b wins over pad-y
  assert.equal(r.t1['--h-md-pad-l'], '0');
  assert.equal(r.t2['--h-lg-pad-y'], '0');
  assert.equal(r.t2['--h-lg-pad-b'], undefined);  // lg has no pad-b
  assert.deepEqual(r.t3, {});
});

test('patterns are read back through the pattern table', async () => {
  const r = await page.evaluate(() => {
    const D = ZVX.designgen, P = ZVX.layerPatterns;
    const round = [];
    for (const key of Object.keys(P.PTN)) {
      for (const size of [4, 16, 24, 199]) {
        const v = D.patternCss({ key, color: 'rgba(1, 2, 3, .5)', size, base: '#fafafa' });
        const p = D.parsePattern(v);
        round.push([key, size, p && p.key, p && p.color, p && p.size, p && p.base]);
      }
    }
    return {
      round,
      dots: D.parsePattern(D.patternCss({ key: 'dots', color: 'var(--accent)', size: 24 }) + ', #ffeedd'),
      hand: D.parsePattern('linear-gradient(90deg, #fff, #000)'),
      plain: D.parsePattern('#fff'),
      clamp: [P.clampSize(1), P.clampSize(999), P.clampSize('x'), P.clampSize(16.4)],
      unknown: D.patternCss({ key: 'nope' }),
    };
  });
  for (const [key, size, k, color, s, base] of r.round) {
    assert.deepEqual([k, color, s, base], [key, 'rgba(1, 2, 3, .5)', key === 'blob' ? 16 : size, '#fafafa'], `${key} ${size}`);
  }
  assert.deepEqual(r.dots, { key: 'dots', color: 'var(--accent)', size: 24, base: '#ffeedd' });
  assert.equal(r.hand, null);
  assert.equal(r.plain, null);
  assert.deepEqual(r.clamp, [4, 200, 16, 16]);
  assert.equal(r.unknown, '');
});

test('colour library: one file per id, default names, labels and defaults', async () => {
  rmSync(appFolder('ColorThemes'), { recursive: true, force: true });
  const r = await page.evaluate(async () => {
    const L = ZVX.themeLib;
    const tokens = ZVX.colorgen.generate({ accent: '#3a6ea5' });
    const a = await L.save({ id: 'ct_a', name: '', inputs: {}, tokens });
    const a2 = await L.save({ ...a });
    const b = await L.save({ id: 'ct_b', name: '   ', inputs: {}, tokens });
    const again = L.uniqueName('カラーテーマ', 'ct_a');
    const third = L.uniqueName('カラーテーマ');
    await L.load(true);
    return {
      labels: L.list().map((i) => i.label), aCreated: a.createdAt === a2.createdAt, again, third,
      defUser: L.resolveDefault('user:ct_a').tc, defGone: L.resolveDefault('user:nope'), defOcean: L.resolveDefault('tc-ocean').tc,
      defOther: L.resolveDefault('td-soft').tc, ids: [a.id, b.id],
    };
  });
  // The library keeps display names unique, so the second unnamed theme is stored as "カラーテーマ (2)".
  assert.deepEqual(readdirSync(appFolder('ColorThemes')).sort(), ['カラーテーマ (2).json', 'カラーテーマ.json']);
  const text = readFileSync(join(appFolder('ColorThemes'), 'カラーテーマ.json'), 'utf8');
  assert.deepEqual(Object.keys(JSON.parse(text)), ['createdAt', 'id', 'inputs', 'name', 'tokens', 'updatedAt', 'v']);
  assert.match(text, /^\{\n  "createdAt": /);
  assert.deepEqual(r.labels, ['カラーテーマ', 'カラーテーマ (2)']);
  assert.equal(r.aCreated, true);
  assert.equal(r.again, 'カラーテーマ');  // an item never collides with itself
  assert.equal(r.third, 'カラーテーマ (3)');
  assert.deepEqual([r.defUser, r.defGone, r.defOcean, r.defOther], ['tc-custom', { tc: 'tc-slate', customTheme: null }, 'tc-ocean', 'tc-slate']);
  await page.evaluate(async () => { await ZVX.themeLib.delete('ct_a'); await ZVX.themeLib.delete('ct_b'); });
  assert.deepEqual(readdirSync(appFolder('ColorThemes')), []);
  // Records without a name: the native default name, then the first free number.
  for (const id of ['n1', 'n2']) {
    const saved = await host.invoke('save_color_theme', { theme: { id, tokens: {} } });
    assert.equal(saved.ok, true, JSON.stringify(saved));
  }
  assert.deepEqual(readdirSync(appFolder('ColorThemes')).sort(), ['カラーテーマ.json', 'カラーテーマ_2.json']);
  for (const id of ['n1', 'n2']) await host.invoke('delete_color_theme', { id });

  // Two stored records of one name: labelled apart, compared by stored name.
  for (const id of ['x1', 'x2']) await host.invoke('save_color_theme', { theme: { id, name: '同名', tokens: {} } });
  const same = await page.evaluate(async () => {
    const L = ZVX.themeLib;
    await L.load(true);
    const labels = L.list().map((i) => i.label);
    const third = await L.save({ id: 'x3', name: '同名', inputs: {}, tokens: {} });
    const names = L.list().map((i) => i.name);
    for (const id of ['x1', 'x2', 'x3']) await L.delete(id);
    return { labels, third: third.name, names };
  });
  assert.deepEqual(same.labels, ['同名', '同名 (2)']);
  assert.equal(same.third, '同名 (2)');
  assert.deepEqual(same.names.sort(), ['同名', '同名', '同名 (2)']);
});

test('design library: migration on load, toDoc, choices and the toolbar', async () => {
  await newDoc('tc-slate', 'td-comfort');
  const r = await page.evaluate(async () => {
    await ZVX.host.invoke('save_design_theme', { theme: { id: 'dt_old', name: '旧', base: 'td-soft', tokens: { '--h-sec-mb': '20px', '--radius': '9px' } } });
    await ZVX.designLib.load(true);
    const item = ZVX.designLib.findById('dt_old');
    ZVX.syncThemeSelects();
    const sel = document.getElementById('selDesignTheme');
    const offered = Array.from(sel.options).map((o) => o.value);
    sel.value = 'user:dt_old';
    sel.dispatchEvent(new Event('change'));
    const fd = ZVX.docapi.frameDoc();
    const afterUser = { td: ZVX.doc.td, value: ZVX.designThemeUI.docThemeValue(), def: ZVX.doc.customDesign,
      radius: fd.defaultView.getComputedStyle(fd.body).getPropertyValue('--radius').trim(), shown: sel.value };
    ZVX.designThemeUI.applyThemeValue('td-ledger');
    const afterBuiltin = { td: ZVX.doc.td, block: !!fd.getElementById('zvx-custom-design') };
    return { mb: item.tokens['--h-sec-mb'], skeleton: item.skeleton, offered, afterUser, afterBuiltin,
      defaults: [ZVX.designLib.resolveDefault('td-custom').td, ZVX.designLib.resolveDefault('td-ledger').td,
        ZVX.designLib.resolveDefault('user:nope').td] };
  });
  assert.equal(r.mb, '2');
  assert.deepEqual(r.skeleton, { header: 'plain', footer: 'plain' });
  assert.ok(r.offered.includes('user:dt_old') && r.offered.includes('__cd_new__'), r.offered.join());
  assert.equal(r.afterUser.td, 'td-custom');
  assert.equal(r.afterUser.value, 'user:dt_old');
  assert.equal(r.afterUser.shown, 'user:dt_old');
  assert.equal(r.afterUser.def._id, 'dt_old');
  assert.equal(r.afterUser.def._base, 'td-soft');
  assert.equal(r.afterUser.radius, '9px');
  assert.deepEqual(r.afterBuiltin, { td: 'td-ledger', block: false });
  assert.deepEqual(r.defaults, ['td-comfort', 'td-ledger', 'td-comfort']);
  await page.evaluate(() => ZVX.designLib.delete('dt_old'));
});

test('colour dialog: applying unchanged keeps every colour; Enter applies, Escape cancels', async () => {
  await newDoc('tc-ocean', 'td-comfort');
  const names = await page.evaluate(() => ZVX.colorgen.TOKEN_ORDER.concat(['--ink-base', '--muted-base', '--line-base', '--accent-ink-base']));
  const before = await computed(names);
  // Tokens a built-in theme leaves unset are read with these fallbacks where they are used.
  before['--on-accent'] ||= '#ffffff';
  before['--accent-fill'] ||= before['--accent-ink'];
  before['--on-accent-fill'] ||= '#ffffff';
  await page.evaluate(() => ZVX.action('custom_theme'));
  await settle();
  // The dialog took the focus on its default button: Escape closes it at once, nothing changes.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '適用');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.getElementById('zvx-modal-root').children.length + ZVX.doc.tc), '0tc-ocean');

  await page.evaluate(() => ZVX.customThemeDialog());
  await settle();
  await page.keyboard.press('Enter');
  await settle();
  const st = await page.evaluate(() => ({ tc: ZVX.doc.tc, inputs: ZVX.doc.customTheme._inputs, open: document.getElementById('zvx-modal-root').children.length,
    toolbar: document.getElementById('selColorTheme').value }));
  assert.deepEqual(st, { tc: 'tc-custom', inputs: { accent: before['--accent'], ink: '', deep: '', band: 'auto', tableHead: 'auto', mode: 'light' },
    open: 0, toolbar: 'tc-custom' });
  assert.deepEqual(await computed(names), before);
  assert.equal(await toastText(), 'カスタムカラーテーマを適用しました');
});

test('colour dialog: paper switch, invalid accent, table head ground, saving under a taken name', async () => {
  await newDoc('tc-slate', 'td-comfort');
  await page.evaluate(() => ZVX.themeLib.save({ id: 'ct_taken', name: '社内', inputs: {}, tokens: ZVX.colorgen.generate({ accent: '#c0392b' }) }));
  await page.evaluate(() => ZVX.customThemeDialog());
  await settle();
  const r = await page.evaluate(async () => {
    const b = document.querySelector('.zvx-ct-modal');
    const st = document.querySelector('#zvx-modal-root').lastElementChild;
    const q = (s) => b.querySelector(s);
    const set = (el, v, ev = 'change') => { el.value = v; el.dispatchEvent(new Event(ev, { bubbles: true })); };
    const out = {};
    set(q('[data-hex="base:ink"]'), '#222222');
    set(q('[data-sel=mode]'), 'dark');
    out.ink = q('[data-hex="base:ink"]').value;
    out.dark = ZVX.colorgen.isDarkTokens(st.zvxState.tokens) && st.zvxState.tokens['--chart-1'] === '#3987e5';
    set(q('[data-sel=mode]'), 'light');
    const accentBefore = q('[data-hex="base:accent"]').value;
    const gridBefore = q('[data-hex="grid:--ink"]').value;
    set(q('[data-hex="base:accent"]'), 'nonsense');
    out.accent = [q('[data-hex="base:accent"]').value === accentBefore, q('[data-hex="grid:--ink"]').value === gridBefore];
    set(q('[data-hex="grid:--table-head-bg"]'), '#f0f0f0');
    out.lineLight = getCheck();
    set(q('[data-hex="grid:--table-head-bg"]'), '#102030');
    out.lineDark = getCheck();
    function getCheck() {
      return b.querySelector('iframe').contentDocument.getElementById('zvx-custom-theme').textContent.includes('--table-head-line:var(--line)');
    }
    set(q('[data-role=name]'), '社内', 'input');
    q('[data-role=save]').click();
    await new Promise((r) => setTimeout(r, 300));
    out.toast = document.getElementById('zvxToast').textContent;
    out.names = ZVX.themeLib.list().map((i) => i.name).filter((n) => n.startsWith('社内')).sort();
    return out;
  });
  assert.equal(r.ink, '');
  assert.equal(r.dark, true);
  assert.deepEqual(r.accent, [true, true]);
  assert.equal(r.lineLight, true);
  assert.equal(r.lineDark, false);
  assert.equal(r.toast, '同じ名前があったため「社内 (2)」で保存しました');
  assert.deepEqual(r.names, ['社内', '社内 (2)']);
  await page.evaluate(async () => { for (const i of ZVX.themeLib.list().slice()) await ZVX.themeLib.delete(i.id); });
});

test('design dialog: applying unchanged keeps the look and records the base', async () => {
  await newDoc('tc-slate', 'td-ledger');
  const names = await page.evaluate(() => ZVX.designgen.TOKENS);
  const before = await computed(names);
  await page.evaluate(() => ZVX.action('custom_design'));
  await settle();
  // A value with a semicolon removes its token instead of storing it.
  await page.evaluate(() => {
    const b = document.querySelector('.zvx-ct-modal');
    const f = b.querySelector('[data-tok="--radius"]');
    f.value = '4px; color:red';
    f.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.evaluate(() => new Promise((r) => setTimeout(r, 120)));
  assert.equal(await page.evaluate(() => '--radius' in document.getElementById('zvx-modal-root').lastElementChild.zvxState.tokens), false);
  // Put the ledger's own value back and apply.
  await page.evaluate(() => {
    const b = document.querySelector('.zvx-ct-modal');
    const f = b.querySelector('[data-tok="--radius"]');
    f.value = '3px';
    f.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.evaluate(() => new Promise((r) => setTimeout(r, 120)));
  const changes = await page.evaluate(() => document.querySelector('[data-role=changes]').textContent);
  assert.match(changes, /（0）/);
  await page.keyboard.press('Enter');
  await settle();
  const st = await page.evaluate(() => ({ td: ZVX.doc.td, base: ZVX.doc.customDesign._base, toolbar: document.getElementById('selDesignTheme').value }));
  assert.deepEqual(st, { td: 'td-custom', base: 'td-ledger', toolbar: 'td-custom' });
  assert.deepEqual(await computed(names), before);
});

test('a token name holding </style> never reaches a saved file', async () => {
  const r = await page.evaluate(() => {
    const meta = {
      v: 1, app: 'Zentrivox', tc: 'tc-custom', td: 'td-custom',
      customDesign: { '--radius': '5px', '--x</style><script>alert(1)</script>': 'red', _v: 1 },
      customTheme: { ...ZVX.colorgen.generate({ accent: '#3a6ea5' }), '--y</style><b>': 'red' },
    };
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><!-- Zentrivox:doc ' + JSON.stringify(meta) + ' --></head>' +
      '<body class="tc-custom td-custom"><div class="page"><div class="page-body"><p>x</p></div></div></body></html>', null, 'h.html');
    const loaded = Object.keys(ZVX.doc.customDesign);
    const loadedTheme = Object.keys(ZVX.doc.customTheme);
    // Even a definition put into the model directly only writes names that cannot break out.
    const full = ZVX.docapi.exportHtml(false), minimal = ZVX.docapi.exportHtml(true);
    ZVX.doc.customDesign['--z</style><i>'] = 'red';
    ZVX.doc.customTheme['--w</style><u>'] = 'red';
    ZVX.doc.customTheme.extra = { deep: 1 };
    const direct = ZVX.docapi.exportHtml(true);
    // The colour theme in the saved meta comment holds its own names only.
    const allowed = new Set([...ZVX.colorgen.TOKEN_ORDER, '_inputs', '_id', '_name']);
    const savedThemeKeys = [full, minimal, direct].map((html) => {
      const meta = ZVX.docfile.readMeta(new DOMParser().parseFromString(html, 'text/html'));
      return Object.keys(meta.customTheme).filter((k) => !allowed.has(k));
    });
    return { loaded, loadedTheme, full, minimal, direct, savedThemeKeys };
  });
  assert.ok(!r.loaded.some((k) => k.includes('<')), r.loaded.join());
  assert.ok(!r.loadedTheme.some((k) => k.includes('<')), r.loadedTheme.join());
  assert.deepEqual(r.savedThemeKeys, [[], [], []]);
  for (const html of [r.full, r.minimal, r.direct]) {
    assert.ok(!html.includes('</style><script>') && !html.includes('</style><b>') && !html.includes('</style><i>'));
    assert.ok(!html.includes('alert(1)'));
  }
  assert.match(r.minimal, /<style data-zvx-custom-design>\n\.td-custom\{ --radius:5px; \}\n<\/style>/);
  // The saved file, opened in the browser on its own, shows the custom themes.
  const view = await browser.newPage();
  await view.setContent(r.full);
  const shown = await view.evaluate(() => ({
    radius: getComputedStyle(document.body).getPropertyValue('--radius').trim(),
    accent: getComputedStyle(document.body).getPropertyValue('--accent').trim(),
  }));
  await view.close();
  assert.deepEqual(shown, { radius: '5px', accent: '#3a6ea5' });
});

test('part edit section: live changes, cancel puts the design back, OK commits', async () => {
  await newDoc('tc-slate', 'td-soft');
  const r = await page.evaluate(() => {
    const D = ZVX.designgen;
    const fd = ZVX.docapi.frameDoc();
    const host = document.createElement('div');
    document.body.appendChild(host);
    const run = (commit) => {
      host.innerHTML = D.partSectionHtml('lg');
      const s = D.wirePartSection(host, 'lg', fd.querySelector('.title-lg'), ZVX.parts && null);
      host.querySelector('[data-dz=toggle]').click();
      const preset = host.querySelector('[data-preset=part]');
      preset.value = String(D.HEAD_PRESETS.findIndex((p) => p.key === 'fill'));
      preset.dispatchEvent(new Event('change', { bubbles: true }));
      const cs = fd.defaultView.getComputedStyle(fd.body);
      const live = { cls: fd.body.className, bg: cs.getPropertyValue('--h-lg-bg').trim(), soft: cs.getPropertyValue('--accent-soft').trim() };
      if (commit) s.commit();
      s.close();
      return { live, after: fd.body.className, td: ZVX.doc.td, block: !!fd.getElementById('zvx-custom-design'),
        base: ZVX.doc.customDesign && ZVX.doc.customDesign._base };
    };
    const cancelled = run(false);
    const committed = run(true);
    host.remove();
    return { cancelled, committed, none: D.partSectionHtml('nope'), noSection: D.wirePartSection(document.createElement('div'), 'lg') };
  });
  assert.match(r.cancelled.live.cls, /td-custom/);
  assert.doesNotMatch(r.cancelled.live.cls, /td-soft/);
  assert.equal(r.cancelled.live.bg, r.cancelled.live.soft);
  assert.match(r.cancelled.after, /td-soft/);
  assert.deepEqual([r.cancelled.td, r.cancelled.block], ['td-soft', false]);
  assert.deepEqual([r.committed.td, r.committed.base], ['td-custom', 'td-soft']);
  assert.equal(await toastText(), '大見出しの見た目をデザインテーマに反映しました（この種類すべて）');
  assert.equal(r.none, '');
  assert.equal(r.noSection, null);
});

test('pattern dialog: OK gives the pattern, cancel previews the start value and gives null', async () => {
  await newDoc('tc-slate', 'td-comfort');
  const start = 'linear-gradient(90deg, #fff, #000)';
  const r = await page.evaluate(async (value) => {
    const seen = [];
    const dlg = (v) => ZVX.designgen.patternDialog({ value: v, title: '地', preview: (x) => seen.push(x) });
    const root = document.getElementById('zvx-modal-root');
    const p1 = dlg(value);
    const box = root.lastElementChild;
    const note = box.querySelector('.zvx-note').textContent;
    const title = box.querySelector('h2').textContent;
    box.querySelector('[data-p=key]').value = 'grid';
    box.querySelector('[data-p=size]').value = '20';
    box.querySelector('[data-p=size]').dispatchEvent(new Event('input', { bubbles: true }));
    box.querySelector('.zvx-modal-foot button.primary').click();
    const ok = await p1;
    const p2 = dlg(ok);
    root.lastElementChild.querySelector('.x').click();
    const cancelled = await p2;
    return { ok, cancelled, last: seen[seen.length - 1], note, title };
  }, start);
  assert.equal(r.ok, 'linear-gradient(var(--accent-soft) 1px, transparent 0) 0 0/20px 20px, linear-gradient(90deg, var(--accent-soft) 1px, transparent 0) 0 0/20px 20px');
  assert.equal(r.cancelled, null);
  assert.equal(r.last, r.ok);  // cancel previews the value it started from
  assert.match(r.note, /当てはまりません/);
  assert.equal(r.title, '模様を選ぶ（地）');
});

test('library manager: rename with Enter keeps names unique, delete asks first', async () => {
  await page.evaluate(async () => {
    const t = ZVX.colorgen.generate({ accent: '#3a6ea5' });
    await ZVX.themeLib.save({ id: 'ct_m1', name: '青', inputs: {}, tokens: t });
    await ZVX.themeLib.save({ id: 'ct_m2', name: '赤', inputs: {}, tokens: ZVX.colorgen.generate({ accent: '#c0392b' }) });
    ZVX.themeManager.open();
  });
  await settle();
  const rows = () => page.evaluate(() => Array.from(document.querySelectorAll('.zvx-theme-row .zvx-theme-name')).map((e) => e.textContent));
  assert.deepEqual((await rows()).sort(), ['赤', '青']);
  await page.click('.zvx-theme-row[data-id="ct_m2"] button[data-act=rename]');
  await settle();
  await page.fill('#zvx-modal-root > :last-child [data-role=name]', '青');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('#zvx-modal-root > *').length === 1);
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent.includes('にしました'));
  assert.equal(await toastText(), '同じ名前があったため「青 (2)」にしました');
  assert.deepEqual((await rows()).sort(), ['青', '青 (2)']);
  await page.click('.zvx-theme-row[data-id="ct_m1"] button[data-act=delete]');
  await settle();
  assert.match(await page.evaluate(() => document.querySelector('#zvx-modal-root > :last-child').textContent), /マイテーマ「青」を削除しますか？/);
  await page.keyboard.press('Escape');  // no: nothing is deleted
  await settle();
  assert.equal((await rows()).length, 2);
  await page.click('.zvx-theme-row[data-id="ct_m1"] button[data-act=delete]');
  await settle();
  await page.click('#zvx-modal-root > :last-child .zvx-modal-foot button.warn');
  await page.waitForFunction(() => document.querySelectorAll('.zvx-theme-row').length === 1);
  assert.deepEqual(await rows(), ['青 (2)']);
  assert.deepEqual(readdirSync(appFolder('ColorThemes')), ['青 (2).json']);
  await page.evaluate(() => ZVX.themeLib.delete('ct_m2'));
});

test('design dialog: loading a theme replaces the values and keeps the skeleton', async () => {
  await newDoc('tc-slate', 'td-comfort');
  await page.evaluate(() => ZVX.customDesignDialog());
  await settle();
  const r = await page.evaluate(() => {
    const box = document.querySelector('#zvx-modal-root > :last-child');
    const st = box.zvxState;
    const tokensRef = st.tokens;
    const sk = box.querySelector('[data-role=sk-header]');
    sk.value = 'invoice';
    sk.dispatchEvent(new Event('change', { bubbles: true }));
    const base = box.querySelector('[data-role=base]');
    base.value = 'td-ledger';
    box.querySelector('[data-role=load]').click();
    return { same: st.tokens === tokensRef, radius: st.tokens['--radius'], base: st.base, skeleton: st.skeleton.header,
      changes: box.querySelector('[data-role=changes]').textContent, field: box.querySelector('[data-tok="--radius"]').value };
  });
  assert.deepEqual(r, { same: true, radius: '3px', base: 'td-ledger', skeleton: 'invoice',
    changes: r.changes, field: '3px' });
  assert.match(r.changes, /^土台「帳票（罫線・見積\/請求書）」からの変更点（0）/);
  assert.equal(await toastText(), '「帳票（罫線・見積/請求書）」の値を読み込みました');
});

test('design form: "#custom" changes nothing until a value is typed', async () => {
  await newDoc('tc-slate', 'td-comfort');
  await page.evaluate(() => ZVX.customDesignDialog());
  await settle();
  const r = await page.evaluate(async () => {
    const box = document.querySelector('#zvx-modal-root > :last-child');
    box.querySelector('[data-tab=head]').click();
    const before = JSON.stringify(box.zvxState.tokens);
    const sel = box.querySelector('[data-tok-sel="--h-lg-color"]');
    sel.value = '#custom';
    sel.dispatchEvent(new Event('change', { bubbles: true }));
    const field = sel.parentNode.querySelector('[data-tok]');
    const shown = { text: !field.hidden, pick: !sel.parentNode.querySelector('[data-pick]').hidden, focused: document.activeElement === field };
    const unchanged = JSON.stringify(box.zvxState.tokens) === before;
    field.value = '#123456';
    field.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((res) => setTimeout(res, 120));
    return { shown, unchanged, value: box.zvxState.tokens['--h-lg-color'],
      css: box.querySelector('iframe').contentDocument.getElementById('zvx-custom-design').textContent.includes('--h-lg-color:#123456;') };
  });
  assert.deepEqual(r, { shown: { text: true, pick: true, focused: true }, unchanged: true, value: '#123456', css: true });
});
