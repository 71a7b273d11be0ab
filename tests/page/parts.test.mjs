// Part registry and catalogue in headless Chromium: the registry scripts are
// loaded into a blank page (with the document styles when present) and
// queried directly.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';

const JS = join(repoRoot, 'frontend', 'js', 'parts');
const REGISTRY_FILES = ['parts.js', 'parts-text.js', 'parts-layout.js', 'parts-diagram.js', 'parts-web.js'];
const STYLE_DIRS = [join(repoRoot, 'frontend', 'assets'), join(repoRoot, 'frontend', 'css')];

let browser, page;
const pageErrors = [];

async function loadRegistry(p, files, { before: prelude } = {}) {
  await p.setContent('<!DOCTYPE html><html><body></body></html>');
  for (const dir of STYLE_DIRS) {
    if (!existsSync(dir)) continue;
    for (const f of readdirSync(dir).filter((n) => n.endsWith('.css')).sort()) await p.addStyleTag({ path: join(dir, f) });
  }
  if (prelude) await p.addScriptTag({ content: prelude });
  for (const f of files) await p.addScriptTag({ path: join(JS, f) });
}

before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
  await loadRegistry(page, REGISTRY_FILES);
});

after(async () => { await browser?.close(); });

/** Runs fn in the page on a fresh document fixture: .page > .page-body. */
async function inPage(fn, arg) {
  await page.evaluate(() => { document.body.innerHTML = '<div class="page"><div class="page-body"></div></div>'; });
  return page.evaluate(fn, arg);
}

test('the registry loads without errors and holds the whole catalogue', async () => {
  assert.deepEqual(pageErrors, []);
  const r = await page.evaluate(() => {
    const reg = ZVX.registry;
    const cats = {};
    for (const d of reg) cats[d.cat] = (cats[d.cat] || 0) + 1;
    return {
      n: reg.length, unique: new Set(reg.map((d) => d.type)).size, cats, partCats: ZVX.partCats,
      md: reg.filter((d) => d.md).map((d) => d.type).sort(), mdOk: [...ZVX.partKit.MD_OK].sort(),
      rows: Object.fromEntries([1, 6, 8, 22, 43, 44, 81, 98, 99, 116, 126, 127, 131, 132, 151, 160].map((i) => [i, reg[i - 1].type])),
      bad: reg.filter((d) => !d.label || !d.desc || !d.cat || typeof d.match !== 'function').map((d) => d.type),
    };
  });
  assert.equal(r.n, 160);
  assert.equal(r.unique, 160);
  const expected = {
    'ページ': 6, '構造': 6, '見出し': 13, 'テキスト': 11, 'リスト': 9, 'レイアウト': 22, 'パネル': 15, 'データ': 13,
    '帳票': 3, '図解': 17, '画像/動画': 9, '添付ファイル': 2, 'イラスト/リンク': 2, 'Web': 24, 'スクリプトパーツ': 8,
  };
  assert.deepEqual(r.cats, expected);
  assert.deepEqual(r.partCats, [...Object.keys(expected).slice(0, 9), '図解', '画像/動画', '添付ファイル', 'イラスト/リンク', 'Web', 'スクリプトパーツ', 'ユーザーパーツ']);
  assert.equal(r.md.length, 34);
  assert.deepEqual(r.md, r.mdOk);
  assert.deepEqual(r.bad, []);
  // Registration order is the match priority: spot-check row positions.
  assert.deepEqual(r.rows, {
    1: 'page-header', 6: 'page-body', 8: 'eyebrow', 22: 'kicker', 43: 'steps-h', 44: 'block', 81: 'lay-kicker', 98: 'inv-sum',
    99: 'pipeline', 116: 'figure', 126: 'filelink', 127: 'btn', 131: 'web-link-sub', 132: 'web-link', 151: 'p', 160: 'custom',
  });
});

test('containers and their slots follow the catalogue table', async () => {
  const got = await page.evaluate(() => Object.fromEntries(ZVX.registry.filter((d) => d.container)
    .map((d) => [d.type, d.childTarget || ''])));
  const self = ['page-header', 'page-body', 'share-box', 'list-item', 'badges', 'block', 'indent', 'frame', 'deflist',
    'deflist-k', 'deflist-v', 'cols', 'tate', 'tiles', 'tile', 'cols-legacy', 'dropcap', 'multicol', 'indent-fixed', 'col',
    'panel', 'ribbon-panel', 'callout', 'stickies', 'appeal', 'cards', 'card', 'lay-body', 'table-cell', 'timesched-body',
    'stats', 'nested', 'nested-row', 'arrow-down', 'link', 'btn-list', 'ws-main', 'ws-side', 'web-features', 'web-pricing',
    'web-faq', 'web-footer', 'web-footcol'];
  const slots = {
    'layers-header': ':scope > .lay.body', layers: ':scope > .lay.body', section: ':scope > .indent',
    'deflist-row': ':scope > .dl-v', aside: ':scope > div:first-child', 'title-article': ':scope > .ta-b', node: '.nbody',
    'web-nav': ':scope > .wn-menu', 'web-sidebar': ':scope > .ws-main', 'web-hero': ':scope > .btn-row',
    'web-cta': ':scope > .btn-row', 'web-plan': ':scope > .pl-feats', copybox: ':scope > .cb-body',
  };
  const expected = { ...Object.fromEntries(self.map((t) => [t, ''])), ...slots };
  assert.equal(Object.keys(got).length, 56);
  assert.deepEqual(got, expected);
});

test('every template and variant parses to one element that resolves to its own type in its parent', async () => {
  const failures = await inPage(() => {
    const PARENT = {
      'list-item': '<ul class="list-disc" data-slot></ul>',
      'deflist-row': '<div class="deflist" data-slot></div>',
      tile: '<div class="tiles" data-slot></div>', card: '<div class="tiles" data-slot></div>', stat: '<div class="tiles" data-slot></div>',
      sticky: '<div class="stickies" data-slot></div>',
      'lay-kicker': '<div class="zvx-layers"><div class="lay body" data-slot></div></div>',
      'web-link-sub': '<nav class="web-nav"><div class="wn-menu" data-slot></div></nav>',
      'web-link': '<nav class="web-nav"><div class="wn-menu" data-slot></div></nav>',
      'web-feat': '<div class="web-features" data-slot></div>', 'web-plan': '<div class="web-pricing" data-slot></div>',
      'web-faqitem': '<div class="web-faq" data-slot></div>', 'web-footcol': '<footer class="web-footer" data-slot></footer>',
    };
    const body = document.querySelector('.page-body');
    const out = [];
    for (const def of ZVX.registry) {
      const entries = [];
      if (def.html !== undefined) entries.push(['html', def.html]);
      for (const v of def.variants || []) entries.push([v.label, v.html]);
      for (const [name, html] of entries) {
        const where = def.type + ' / ' + name;
        if (typeof html !== 'string' || html !== html.trim()) { out.push(where + ': not a trimmed string'); continue; }
        const tpl = document.createElement('template');
        tpl.innerHTML = html;
        const nodes = [...tpl.content.childNodes];
        const els = nodes.filter((n) => n.nodeType === 1);
        if (els.length !== 1 || nodes.some((n) => n.nodeType === 3 && n.data.trim())) { out.push(where + ': ' + els.length + ' elements'); continue; }
        for (const img of tpl.content.querySelectorAll('img')) {
          if (img.getAttribute('src') !== ZVX.IMG_PLACEHOLDER) out.push(where + ': image without the placeholder');
        }
        const top = els[0];
        // Form fields insert a titled group: a block holding a title and the field.
        const group = /^ff/.test(def.type) && top.matches('div.block');
        let slot;
        if (def.singleton) slot = document.querySelector('.page');
        else if (PARENT[def.type]) {
          const holder = document.createElement('div');
          holder.className = 'block';
          holder.innerHTML = PARENT[def.type];
          body.appendChild(holder);
          slot = holder.querySelector('[data-slot]');
        } else if (def.inline && !group) {
          slot = document.createElement('p');
          body.appendChild(slot);
        } else slot = body;
        if (!ZVX.partFitsIn(html, slot)) out.push(where + ': partFitsIn false');
        slot.appendChild(top);
        const got = ZVX.partOf(top);
        const want = group ? 'block' : def.type;
        if (!got || got.type !== want) out.push(where + ': resolves to ' + (got && got.type));
        if (group) {
          const field = top.querySelector('.zvx-ff');
          if (!field || ZVX.partOf(field) !== def) out.push(where + ': field does not resolve');
        }
        top.remove();
      }
    }
    return out;
  });
  assert.deepEqual(failures, []);
});

test('recognition: exclusions, part positions and the unknown part', async () => {
  const rows = await inPage(() => {
    const cases = [
      // [fixture inside .page-body, selector of the element, expected type | null]
      ['<p class="eyebrow">x</p>', 'p', 'eyebrow'],
      ['<p>x</p>', 'p', 'p'],
      ['<div class="qa"><p>x</p></div>', 'p', null],
      ['<div class="pipeline"><div class="stage"><div class="sh">a</div><p>x</p></div></div>', 'p', null],
      ['<div class="sticky st-memo"><b>b</b><p>x</p></div>', 'p', null],
      ['<div class="stat"><p>x</p></div>', '.stat > p', null],
      ['<div class="zzz-nobody"></div>', '.zzz-nobody', 'unknown'],
      ['<div class="block"><div class="zzz-nobody"></div></div>', '.zzz-nobody', 'unknown'],
      ['<div class="panel"><div class="zzz-nobody"></div></div>', '.zzz-nobody', 'unknown'],
      ['<div class="title-article"><div class="ta-h">h</div><div class="ta-b"><div class="zzz-nobody"></div></div></div>', '.zzz-nobody', null],
      ['<div class="pipeline"><div class="zzz-nobody"></div></div>', '.zzz-nobody', null],
      ['<div class="zzz-nobody"><p>x</p></div>', 'p', 'p'],
      ['<figure class="zvx-figure zvx-video"></figure>', 'figure', 'video'],
      ['<figure class="zvx-figure zvx-qr"></figure>', 'figure', 'qr'],
      ['<figure class="zvx-figure"></figure>', 'figure', 'figure'],
      ['<figure class="zvx-figure zvx-draw-solo"></figure>', 'figure', 'draw'],
      ['<figure class="zvx-figure zvx-ytembed"></figure>', 'figure', 'ytembed'],
      ['<figure class="zvx-figure zvx-vlink"></figure>', 'figure', 'vlink'],
      ['<figure class="zvx-figure zvx-audio"></figure>', 'figure', 'audio'],
      ['<img src="x.png">', 'img', 'figure'],
      ['<div class="zvx-gallery"><figure class="zvx-figure"><img src="x.png"></figure></div>', 'img', null],
      ['<p><img src="x.png"></p>', 'img', null],
      ['<video></video>', 'video', 'video'],
      ['<audio></audio>', 'audio', 'audio'],
      ['<header class="page-header page-header-cover"><div class="kicker">k</div></header>', '.kicker', 'kicker'],
      ['<div class="cover"><div class="kicker">k</div></div>', '.kicker', 'kicker'],
      ['<div class="zvx-layers"><div class="lay body"><div class="kicker">k</div></div></div>', '.kicker', 'lay-kicker'],
      ['<header class="page-header zvx-layers"></header>', 'header', 'layers-header'],
      ['<header class="page-header page-header-bar"></header>', 'header', 'page-header-bar'],
      ['<header class="page-header"></header>', 'header', 'page-header'],
      ['<div class="zvx-layers"><div class="lay body"></div></div>', '.lay', 'lay-body'],
      ['<div class="zvx-layers"><div class="lay bg"></div></div>', '.lay', null],
      ['<pre>code</pre>', 'pre', 'code-block'],
      ['<blockquote>q</blockquote>', 'blockquote', 'blockquote'],
      ['<nav class="web-nav"><div class="wn-menu"><a href="#"><span class="wn-main">a</span><span class="wn-sub">b</span></a></div></nav>', '.wn-menu > a', 'web-link-sub'],
      ['<nav class="web-nav"><div class="wn-menu"><a href="#">a</a></div></nav>', '.wn-menu > a', 'web-link'],
      ['<nav class="web-nav"><div class="wn-menu"><a class="btn" href="#">a</a></div></nav>', '.wn-menu > a', 'btn'],
      ['<footer class="web-footer"><div class="wf-col"><a href="#">a</a></div></footer>', '.wf-col > a', 'web-link'],
      ['<section class="web-hero"><p class="wh-lead">x</p></section>', '.wh-lead', 'p'],
      ['<div class="cols"><div><p>x</p></div></div>', '.cols > div', 'col'],
      ['<div class="cols-1to2"><div></div></div>', '.cols-1to2 > div', 'col'],
      ['<div class="tiles"><div class="card"></div></div>', '.card', 'card'],
      ['<div class="card"></div>', '.card', 'unknown'],
      ['<table><tr><td>x</td></tr></table>', 'td', null],
      ['<table class="table"><tr><td>x</td></tr></table>', 'td', 'table-cell'],
      ['<table class="zvx-calendar"><tr><td class="cal-cell day"></td></tr></table>', 'td', 'calendar-cell'],
      ['<table class="table"><tr><td><table class="zvx-calendar"><tr><td class="cal-cell day"></td></tr></table></td></tr></table>', '.day', 'calendar-cell'],
      ['<div class="tablewrap"><table class="table"></table></div>', 'table', null],
      ['<table class="table"></table>', 'table', 'table'],
      ['<ul class="flow"><li><div class="node"><div class="nbody"><p>x</p></div></div></li></ul>', 'p', 'p'],
      ['<ul class="flow"><li><div class="node"><p>x</p></div></li></ul>', 'p', null],
      ['<ul class="flow"><li><p>x</p></li></ul>', 'p', null],
      ['<ul class="list-disc"><li><p>a</p><ul><li>b</li></ul></li></ul>', 'li li', 'list-item'],
      ['<ul class="flow"><li><ul class="list-disc"><li>b</li></ul></li></ul>', '.list-disc > li', null],
      ['<div class="cb-sw-host"><label class="cb-sw"><input type="checkbox"><span>s</span></label></div>', 'label', 'cb-sw'],
      ['<div class="matrix"><div class="mx-col">c</div></div>', '.mx-col', 'matrix-head'],
      ['<div class="appeal"><div class="big">b</div></div>', '.big', 'appeal-big'],
      ['<div class="callout is-info"><h4>i</h4></div>', 'h4', 'callout-title'],
      ['<div class="deflist"><div class="dl-row"><div class="dl-k"></div><div class="dl-v"></div></div></div>', '.dl-v', 'deflist-v'],
      ['<div class="dl-row"></div>', '.dl-row', 'unknown'],
      ['<span class="zvx-ff ff-text"><input class="ff-in"></span>', '.zvx-ff', 'fftext'],
      ['<div class="zvx-custom"><div class="zzz-nobody"></div></div>', '.zzz-nobody', null],
    ];
    const body = document.querySelector('.page-body');
    return cases.map(([html, sel, want]) => {
      body.innerHTML = html;
      const d = ZVX.partOf(body.querySelector(sel));
      return { html, sel, want, got: d ? d.type : null };
    });
  });
  for (const r of rows) assert.equal(r.got, r.want, `${r.sel} in ${r.html}`);
});

test('the candidate index answers exactly like a plain scan of every definition', async () => {
  const r = await inPage(() => {
    const K = ZVX.partKit;
    const body = document.querySelector('.page-body');
    // Every template inside every kind of parent whose match rules look at
    // parents and ancestors, so gates are exercised in odd places too.
    const hosts = ['<div class="block" data-h></div>', '<div class="cols" data-h></div>', '<div class="tiles" data-h></div>',
      '<div class="zvx-layers"><div class="lay body" data-h></div></div>',
      '<ul class="flow"><li><div class="node"><div class="nbody" data-h></div></div></li></ul>',
      '<nav class="web-nav"><div class="wn-menu" data-h></div></nav>', '<footer class="web-footer"><div class="wf-col" data-h></div></footer>',
      '<table class="table"><tbody><tr><td data-h></td></tr></tbody></table>', '<ul class="list-disc"><li data-h></li></ul>',
      '<div class="pipeline" data-h></div>', '<div class="matrix" data-h></div>', '<div class="deflist"><div class="dl-row" data-h></div></div>',
      '<div class="card" data-h></div>', '<p data-h></p>'];
    const tpls = [];
    for (const d of ZVX.registry) for (const h of [d.html, ...(d.variants || []).map((v) => v.html)]) if (typeof h === 'string') tpls.push(h);
    const t = document.createElement('template');
    for (const host of hosts) {
      t.innerHTML = host;
      const top = t.content.firstElementChild;
      const slot = top.matches('[data-h]') ? top : top.querySelector('[data-h]');
      slot.innerHTML = tpls.join('');
      body.appendChild(top);
    }
    const diff = [];
    let n = 0;
    for (const el of document.querySelectorAll('.page *')) {
      n++;
      const a = K.specificPartOf(el);
      const b = K.scanPartOf(el);
      if (a !== b && diff.length < 10) diff.push(el.outerHTML.slice(0, 80) + ' → ' + (a && a.type) + ' / ' + (b && b.type));
    }
    return { n, diff };
  });
  assert.ok(r.n > 10000, 'elements compared: ' + r.n);
  assert.deepEqual(r.diff, []);
});

test('partOf: null for non-elements; a throwing match is a non-match', async () => {
  const r = await inPage(() => {
    const body = document.querySelector('.page-body');
    body.innerHTML = '<p class="lead">x</p>';
    const el = body.firstChild;
    const thrower = { type: 'thrower', label: 't', cat: 'テキスト', desc: 't', match: () => { throw new Error('boom'); } };
    ZVX.registry.unshift(thrower);
    let got;
    try { got = ZVX.partOf(el) && ZVX.partOf(el).type; } finally { ZVX.registry.shift(); }
    return {
      got, nul: ZVX.partOf(null), text: ZVX.partOf(document.createTextNode('x')), undef: ZVX.partOf(undefined),
      n: ZVX.registry.length,
    };
  });
  assert.deepEqual(r, { got: 'lead', nul: null, text: null, undef: null, n: 160 });
});

test('resolvePartEl and partChain walk up to the stop element', async () => {
  const r = await inPage(() => {
    const body = document.querySelector('.page-body');
    body.innerHTML = '<div class="panel"><div class="panel-title">t</div><p>a <b id="deep">b</b></p></div>';
    const stop = document.querySelector('.page').parentNode;
    const deep = document.getElementById('deep');
    return {
      resolved: ZVX.resolvePartEl(deep, stop).localName,
      chain: ZVX.partChain(deep, stop).map((e) => ZVX.partOf(e).type),
      stopped: ZVX.resolvePartEl(deep, deep),
      page: ZVX.resolvePartEl(document.querySelector('.page'), stop),
    };
  });
  assert.deepEqual(r, { resolved: 'p', chain: ['p', 'panel', 'page-body'], stopped: null, page: null });
});

test('partFitsIn judges the fragment on a detached copy of the parent line', async () => {
  const rows = await inPage(() => {
    const body = document.querySelector('.page-body');
    body.innerHTML = '<ul class="list-disc"><li><p>a</p></li></ul><div class="tiles"></div><div class="flow-host"><ul class="flow"><li><div class="node"><div class="nbody"></div></div></li></ul></div>';
    const before = document.body.innerHTML;
    const card = ZVX.registry.find((d) => d.type === 'card').html;
    const cases = [
      ['<li><p>項目</p></li>', 'ul.list-disc', true],
      ['<li><p>項目</p></li>', '.page-body', false],
      [card, '.page-body', false],
      [card, '.tiles', true],
      ['', '.page-body', true],
      ['plain text', '.page-body', true],
      ['<div class="zzz-nobody"></div>', '.page-body', false],
      ['<div class="zzz-nobody"></div>', '.nbody', true],
      ['<p>x</p>', '.nbody', true],
      ['<div class="stat"><div class="num">1</div></div>', '.tiles', true],
      ['<div class="stat"><div class="num">1</div></div>', '.page-body', false],
    ];
    const out = cases.map(([html, sel, want]) => ({ html, sel, want, got: ZVX.partFitsIn(html, document.querySelector(sel)) }));
    out.push({ html: 'null parent', want: true, got: ZVX.partFitsIn('<p>x</p>', null) });
    out.push({ html: 'detached parent', want: true, got: ZVX.partFitsIn('<li>x</li>', document.createElement('ul')) });
    out.push({ html: 'document untouched', want: true, got: document.body.innerHTML === before });
    return out;
  });
  for (const r of rows) assert.equal(r.got, r.want, `${r.html} in ${r.sel}`);
});

test('partWrapSpec: declared slots, kept pieces and the empty-template default', async () => {
  const rows = await page.evaluate(() => {
    const def = (t) => ZVX.registry.find((d) => d.type === t);
    const variant = (t, label) => def(t).variants.find((v) => v.label === label).html;
    const cases = [
      ['block', def('block').html, { slot: null, keep: null }],
      ['block', variant('block', '記事（大）'), null],
      ['indent', def('indent').html, { slot: null, keep: null }],
      ['link', def('link').html, { slot: null, keep: null }],
      ['panel', def('panel').html, { slot: null, keep: '.panel-title' }],
      ['ribbon-panel', def('ribbon-panel').html, { slot: null, keep: '.panel-title' }],
      ['callout', def('callout').html, { slot: null, keep: 'h4' }],
      ['appeal', def('appeal').html, { slot: null, keep: '.big' }],
      ['card', def('card').html, { slot: null, keep: '.ch' }],
      ['share-box', def('share-box').html, { slot: null, keep: null }],
      ['tate', def('tate').html, { slot: null, keep: null }],
      ['section', def('section').html, { slot: ':scope > .indent', keep: null }],
      ['layers', def('layers').html, { slot: ':scope > .lay.body', keep: null }],
      ['copybox', def('copybox').html, { slot: ':scope > .cb-body', keep: null }],
      ['web-nav', def('web-nav').html, null],
      ['web-hero', def('web-hero').html, null],
      ['web-cta', def('web-cta').html, null],
      ['web-plan', def('web-plan').html, null],
      ['list-item', def('list-item').html, null],
      ['tiles', def('tiles').html, null],
      ['page-header', def('page-header').html, null],
      ['lead', def('lead').html, null],
      ['block', '', null],
      ['block', '<div class="block"', null],
    ];
    const out = cases.map(([t, html, want]) => ({ t, want, got: ZVX.partWrapSpec(def(t), html) }));
    out.push({ t: 'null', want: null, got: ZVX.partWrapSpec(null, '<div></div>') });
    return out;
  });
  for (const r of rows) assert.deepEqual(r.got, r.want, r.t);
});

test('partCanInside: containers, slots and layered blocks without a content layer', async () => {
  const rows = await inPage(() => {
    const body = document.querySelector('.page-body');
    body.innerHTML = '<div class="zvx-layers" id="a"><div class="lay bg"></div></div>' +
      '<div class="zvx-layers" id="b"><div class="lay body"></div></div>' +
      '<div class="panel" id="c"></div><p id="d">x</p><div class="zzz-nobody" id="e"></div>' +
      '<section class="block" id="f"><div class="indent"></div></section>';
    const at = (id) => document.getElementById(id);
    const thrower = { container: true, canInside: () => { throw new Error('x'); } };
    return [
      ['layers without content layer', ZVX.partCanInside(ZVX.partOf(at('a')), at('a')), false],
      ['layers with content layer', ZVX.partCanInside(ZVX.partOf(at('b')), at('b')), true],
      ['panel', ZVX.partCanInside(ZVX.partOf(at('c')), at('c')), true],
      ['paragraph', ZVX.partCanInside(ZVX.partOf(at('d')), at('d')), false],
      ['unknown part', ZVX.partCanInside(ZVX.partOf(at('e')), at('e')), false],
      ['section (slot)', ZVX.partCanInside(ZVX.partOf(at('f')), at('f')), true],
      ['no definition', ZVX.partCanInside(null, at('c')), false],
      ['throwing canInside', ZVX.partCanInside(thrower, at('c')), true],
    ];
  });
  for (const [name, got, want] of rows) assert.equal(got, want, name);
});

test('list items: the nearest outer list decides', async () => {
  const r = await inPage(() => {
    const body = document.querySelector('.page-body');
    body.innerHTML = '<ul class="list-disc" id="l1"><li id="i1"><p>a</p><ul id="l2"><li id="i2"><p>b</p></li></ul></li></ul>' +
      '<ul class="flow"><li id="i3"><ul class="list-disc" id="l3"><li id="i4">c</li></ul></li></ul>' +
      '<ol class="list-step"><li id="i5">d</li></ol><ul class="timeline"><li id="i6">e</li></ul><ul id="l4"><li id="i7">f</li></ul>';
    const at = (id) => document.getElementById(id);
    return {
      item: ['i1', 'i2', 'i3', 'i4', 'i5', 'i6', 'i7'].map((id) => ZVX.isListItem(at(id))),
      host: ['l1', 'l2', 'l3', 'l4'].map((id) => ZVX.isListHost(at(id))),
      notLi: ZVX.isListItem(at('l1')),
      listed: ZVX.listItemsIn(body).map((e) => e.id),
      bad: ZVX.listItemsIn(null).length + ZVX.listItemsIn({}).length,
    };
  });
  assert.deepEqual(r.item, [true, true, false, false, true, false, false]);
  assert.deepEqual(r.host, [true, true, false, false]);
  assert.equal(r.notLi, false);
  assert.deepEqual(r.listed, ['i1', 'i2', 'i5']);
  assert.equal(r.bad, 0);
});

test('protections: fixed pieces, once and deletable', async () => {
  const r = await inPage(() => {
    const K = ZVX.partKit;
    const body = document.querySelector('.page-body');
    const check = (html, sel) => {
      body.innerHTML = html;
      return [...body.querySelectorAll(sel)].map((el) => K.mayDelete(ZVX.partOf(el), el));
    };
    const row = (cells) => '<div class="deflist"><div class="dl-row">' + cells + '</div></div>';
    const node = (names) => '<ul class="flow"><li><div class="node"><div class="nbody">' + names + '</div></div></li></ul>';
    const flags = (t) => { const d = ZVX.registry.find((x) => x.type === t); return [!!d.fixed, !!d.once, !!d.deletable]; };
    return {
      twoK: check(row('<div class="dl-k"></div><div class="dl-k"></div><div class="dl-v"></div>'), '.dl-k'),
      oneK: check(row('<div class="dl-k"></div><div class="dl-v"></div>'), '.dl-k'),
      twoV: check(row('<div class="dl-k"></div><div class="dl-v"></div><div class="dl-v"></div>'), '.dl-v'),
      twoNm: check(node('<span class="nm">a</span><span class="nm">a</span>'), '.nm'),
      oneNm: check(node('<span class="nm">a</span>'), '.nm'),
      col: check('<div class="cols"><div></div><div></div></div>', '.cols > div'),
      cell: check('<table class="table"><tr><td></td><td></td></tr></table>', 'td'),
      para: check('<p>x</p>', 'p'),
      unknown: check('<div class="zzz-nobody"></div>', '.zzz-nobody'),
      flags: Object.fromEntries(['page-header', 'page-footer', 'page-body', 'lay-body', 'col', 'table-cell', 'node',
        'nested-title', 'nested-row', 'flow-nm', 'ws-main', 'ws-side', 'list-item', 'stage'].map((t) => [t, flags(t)])),
      noEmpty: ZVX.registry.filter((d) => d.fixedNoEmpty).map((d) => d.type),
    };
  });
  assert.deepEqual(r.twoK, [true, true]);
  assert.deepEqual(r.oneK, [false]);
  assert.deepEqual(r.twoV, [true, true]);
  assert.deepEqual(r.twoNm, [true, true]);
  assert.deepEqual(r.oneNm, [false]);
  assert.deepEqual(r.col, [false, false]);
  assert.deepEqual(r.cell, [false, false]);
  assert.deepEqual(r.para, [true]);
  assert.deepEqual(r.unknown, [true]);
  assert.deepEqual(r.flags, {
    'page-header': [true, false, true], 'page-footer': [true, false, true], 'page-body': [true, true, false],
    'lay-body': [true, true, false], col: [true, false, false], 'table-cell': [true, false, false], node: [true, false, false],
    'nested-title': [true, true, false], 'nested-row': [true, true, false], 'flow-nm': [true, true, false],
    'ws-main': [true, true, false], 'ws-side': [true, true, false], 'list-item': [false, false, false], stage: [true, false, false],
  });
  assert.deepEqual(r.noEmpty, ['table-cell', 'calendar-cell']);
});

test('automatic wrappers: inline parts, sticky notes and list parents', async () => {
  const rows = await inPage(() => {
    const K = ZVX.partKit;
    const def = (t) => ZVX.registry.find((d) => d.type === t);
    const body = document.querySelector('.page-body');
    body.innerHTML = '<p id="p"></p><div class="badges" id="bg"></div><table class="table"><tr><td id="td"></td></tr></table>' +
      '<div class="stickies" id="st"></div><div class="block" id="bl"></div><ul class="list-disc" id="ul"></ul>';
    const at = (id) => (id === 'body' ? body : document.getElementById(id));
    const cases = [
      ['badge', 'body', '<p></p>'], ['badge', 'p', null], ['badge', 'bg', null], ['badge', 'td', null], ['badge', 'bl', '<p></p>'],
      ['badge', 'ul', null],
      ['mailcopy', 'body', '<p></p>'], ['fftext', 'p', null], ['formsave', 'body', '<p></p>'],
      ['filelink', 'body', null],
      ['sticky', 'body', '<div class="stickies"></div>'], ['sticky', 'st', null],
      ['p', 'body', null],
    ];
    return cases.map(([t, where, want]) => ({ t, where, want, got: K.autoWrapFor(def(t), at(where)) }));
  });
  for (const r of rows) assert.equal(r.got, r.want, `${r.t} into ${r.where}`);
});

test('value cleaners of the shared inputs', async () => {
  const r = await page.evaluate(() => {
    const K = ZVX.partKit;
    const run = (fn, ins) => ins.map((s) => fn(s));
    const start = ZVX.registry.find((d) => d.type === 'list-step').attrEdit[0];
    const share = ZVX.registry.find((d) => d.type === 'share-box').attrEdit[0];
    const wnGap = ZVX.registry.find((d) => d.type === 'web-nav').varEdit[0];
    return {
      fs: run(K.fsMulClean, ['1.35', ' 1.25 ', '1.35em', 'big', '11', '10', '0', '01.50', '2.0', '', '.5', '１.５']),
      len: run(wnGap.clean, ['34', '34px', '1.5em', '50%', '2rem', '3ch', '10vw', '5vh', 'px', '12pt', ' 8 ', '', '-4px', 'calc(1px)']),
      start: run(start.clean, ['7', '07', '1', '', '1.5', '７', '0', '-3', ' 12 ', 'x']),
      share: [share.clean('  "グローバル"  <ナビ>\'\n\tメニュー '), share.clean('あ'.repeat(80)).length, share.clean('😀'.repeat(61)).length],
      startMeta: [start.attr, start.num, start.placeholder, ZVX.registry.find((d) => d.type === 'list-decimal').editLabel],
      fsInput: ['eyebrow', 'title-hero', 'title-lg', 'kicker', 'panel-title', 'appeal-big']
        .map((t) => !!(ZVX.registry.find((d) => d.type === t).varEdit || []).find((v) => v.var === '--fs-mul')),
    };
  });
  assert.deepEqual(r.fs, ['1.35', '1.25', '', '', '', '10', '', '1.5', '2', '', '0.5', '']);
  assert.deepEqual(r.len, ['34px', '34px', '1.5em', '50%', '2rem', '3ch', '10vw', '5vh', '', '', '8px', '', '', '']);
  assert.deepEqual(r.start, ['7', '', '', '', '', '', '0', '-3', '12', '']);
  assert.deepEqual(r.share, ['グローバル ナビ メニュー', 60, 120]);
  assert.deepEqual(r.startMeta, ['start', true, '1', '開始番号を編集']);
  assert.deepEqual(r.fsInput, [true, true, true, false, true, true]);
});

test('a changed start number re-inserts the list in place so it renumbers', async () => {
  const r = await inPage(() => {
    const body = document.querySelector('.page-body');
    body.innerHTML = '<p id="a">a</p><ol class="list-decimal" id="l"><li><p>x</p></li></ol><p id="b">b</p>';
    const list = document.getElementById('l');
    const seen = [];
    new MutationObserver((recs) => recs.forEach((m) => seen.push(m.removedNodes.length + m.addedNodes.length))).observe(body, { childList: true });
    list.setAttribute('start', '7');
    ZVX.registry.find((d) => d.type === 'list-decimal').attrEdit[0].after(list);
    return new Promise((res) => setTimeout(() => res({
      same: document.getElementById('l') === list, order: [...body.children].map((e) => e.id), seen,
    }), 0));
  });
  assert.deepEqual(r, { same: true, order: ['a', 'l', 'b'], seen: [1, 1] });
});

test('generated templates: calendar, time schedule, radar and the QR fallback', async () => {
  const r = await inPage(() => {
    const def = (t) => ZVX.registry.find((d) => d.type === t);
    const parse = (html) => { const t = document.createElement('template'); t.innerHTML = html; return t.content.firstElementChild; };
    const cal = parse(def('calendar').html);
    const rows = [...cal.querySelectorAll('tbody tr')];
    const cells = [...cal.querySelectorAll('tbody td')];
    const ts = parse(def('timesched').html);
    const radarBefore = def('radar').html;
    let model = null;
    ZVX.radarEditor = { genRadar: (m) => { model = m; return '<div class="zvx-radar" style="--rd-size:230px"></div>'; } };
    const radarAfter = def('radar').html;
    delete ZVX.radarEditor;
    const qr = parse(def('qr').html);
    return {
      calAttrs: [cal.dataset.start, cal.dataset.days, cal.dataset.wkst],
      head: [...cal.querySelectorAll('thead th')].map((th) => th.textContent + (th.className ? ':' + th.className : '')),
      rows: rows.length,
      lead: cells.slice(0, 3).every((c) => c.className === 'cal-cell empty' || c.className === 'cal-cell empty wd-sun'),
      last: cells[34].className,
      labels: cells.filter((c) => c.classList.contains('day')).map((c) => c.querySelector('.dn').textContent),
      dataI: cells.filter((c) => c.classList.contains('day')).map((c) => +c.dataset.i),
      sunSat: [cells[0].className, cells[6].className, cells[7].className],
      notes: cal.querySelectorAll('.day > .note:empty').length,
      ts: [ts.dataset.date, ts.dataset.start, ts.dataset.end, ts.dataset.count, ts.querySelector('.ts-date').textContent],
      tsRows: [...ts.querySelectorAll('.ts-row')].map((row) => row.dataset.d + '/' + row.dataset.h + '/' + row.querySelector('.ts-time').textContent + '/' + row.querySelector('.ts-body').childNodes.length),
      radarBefore, radarAfter, model,
      qr: [qr.className, qr.getAttribute('data-qr'), qr.attributes.length, qr.children.length],
      qrRight: parse(def('qr').variants[1].html).className,
    };
  });
  assert.deepEqual(r.calAttrs, ['2026-07-01', '31', '0']);
  assert.deepEqual(r.head, ['日:wd-sun', '月', '火', '水', '木', '金', '土:wd-sat']);
  assert.equal(r.rows, 5);
  assert.ok(r.lead);
  assert.equal(r.last, 'cal-cell empty wd-sat');
  assert.deepEqual(r.labels, ['7/1', ...Array.from({ length: 30 }, (_, i) => String(i + 2))]);
  assert.deepEqual(r.dataI, Array.from({ length: 31 }, (_, i) => i));
  assert.deepEqual(r.sunSat, ['cal-cell empty wd-sun', 'cal-cell day wd-sat', 'cal-cell day wd-sun']);
  assert.equal(r.notes, 31);
  assert.deepEqual(r.ts, ['2026-07-13', '9', '23', '15', '2026/07/13(月)']);
  assert.deepEqual(r.tsRows, Array.from({ length: 15 }, (_, i) => `0/${9 + i}/${String(9 + i).padStart(2, '0')}:00/0`));
  assert.equal(r.radarBefore, '<div class="zvx-radar"></div>');
  assert.equal(r.radarAfter, '<div class="zvx-radar" style="--rd-size:230px"></div>');
  assert.deepEqual(r.model, {
    size: 230, max: 10, rings: 5, ticks: false, axes: ['項目1', '項目2', '項目3', '項目4', '項目5'],
    series: [{ name: '系列1', color: '', vals: [7, 8, 6, 5, 9] }],
  });
  // Without the encoder: a bare figure with only the text, no image, no caption.
  assert.deepEqual(r.qr, ['zvx-figure zvx-qr sz-s al-center', 'https://example.com/', 2, 0]);
  assert.equal(r.qrRight, 'zvx-figure zvx-qr sz-s float-right');
});

test('badge options: theme choices read the colour themes when asked, and their enable rule', async () => {
  const r = await page.evaluate(() => {
    const badge = ZVX.registry.find((d) => d.type === 'badge');
    const theme = badge.options.find((o) => o.key === 'theme');
    const before = theme.group();
    ZVX.docapi = { COLOR_THEMES: [['tc-slate', 'スレート'], ['tc-forest', '森']] };
    const after = theme.group();
    delete ZVX.docapi;
    const en = (v) => theme.enableWhen(Object.assign({ bg: '', fg: '', '--bd-bg': '', '--bd-fg': '' }, v));
    return {
      before, after,
      enable: [en({}), en({ bg: 'bc-soft' }), en({ bg: 'bc-red' }), en({ '--bd-bg': '#ff0000' }),
        en({ bg: 'bc-red', fg: 'fc-ink' }), en({ bg: 'bc-red', fg: 'fc-accent', '--bd-fg': '#000000' }), en({ bg: 'bc-red', fg: 'fc-dark' })],
      keys: badge.options.map((o) => o.key),
    };
  });
  assert.deepEqual(r.before, [['', '現在のテーマに従う']]);
  assert.deepEqual(r.after, [['', '現在のテーマに従う'], ['tc-slate', 'スレート'], ['tc-forest', '森']]);
  assert.deepEqual(r.enable, [true, true, false, false, true, false, false]);
  assert.deepEqual(r.keys, ['bg', 'theme', 'fg']);
});

test('copy box buttons follow the kind classes', async () => {
  const rows = await page.evaluate(() => {
    const bar = ZVX.partKit.copyboxBar;
    const modes = (cls) => {
      const t = document.createElement('template');
      t.innerHTML = bar(cls);
      return [...t.content.children].map((b) => b.className + (b.dataset.modes ? '=' + b.dataset.modes : ''));
    };
    return [
      ['', modes('')],
      ['cb-x-md', modes('cb-x-md')],
      ['cb-x-nocopy cb-x-md cb-x-mail', modes('cb-x-nocopy cb-x-md cb-x-mail')],
      ['cb-x-nocopy cb-x-md cb-x-ask', modes('cb-x-nocopy cb-x-md cb-x-ask')],
      ['cb-x-nocopy cb-x-ask', modes('cb-x-nocopy cb-x-ask')],
      ['cb-x-md cb-x-mail cb-x-ask', modes(['cb-x-md', 'cb-x-mail', 'cb-x-ask'])],
    ];
  });
  assert.deepEqual(Object.fromEntries(rows), {
    '': ['cb-btn'],
    'cb-x-md': ['cb-btn', 'cb-btn cb-btn-md'],
    'cb-x-nocopy cb-x-md cb-x-mail': ['cb-btn cb-btn-md', 'cb-btn cb-btn-mail'],
    'cb-x-nocopy cb-x-md cb-x-ask': ['cb-btn cb-btn-ask=md'],
    'cb-x-nocopy cb-x-ask': ['cb-btn cb-btn-ask=copy'],
    'cb-x-md cb-x-mail cb-x-ask': ['cb-btn cb-btn-ask=copy,md,mail'],
  });
});

test('placeholders are drawable images of the stated sizes', async () => {
  const sizes = await page.evaluate(() => Promise.all([ZVX.IMG_PLACEHOLDER, ZVX.VIDEO_PLACEHOLDER].map((src) => new Promise((res) => {
    const img = new Image();
    img.onload = () => res([img.naturalWidth, img.naturalHeight]);
    img.onerror = () => res(null);
    img.src = src;
  }))));
  assert.deepEqual(sizes, [[480, 300], [480, 270]]);
  const ok = await page.evaluate(() => [ZVX.IMG_PLACEHOLDER, ZVX.VIDEO_PLACEHOLDER]
    .every((s) => s.startsWith('data:image/svg+xml,') && !s.includes('#') && !s.includes('"')));
  assert.ok(ok);
});

test('form-field templates: radio variants share the group name, fields are structure', async () => {
  const r = await inPage(() => {
    const def = (t) => ZVX.registry.find((d) => d.type === t);
    const body = document.querySelector('.page-body');
    body.innerHTML = def('ffradio').variants[0].html + def('ffradio').variants[1].html;
    return {
      names: [...body.querySelectorAll('input[type=radio]')].map((i) => i.name),
      caps: [...body.querySelectorAll('.ff-cap')].map((c) => c.textContent),
      input: ZVX.partOf(body.querySelector('input')),
      title: ZVX.partOf(body.querySelector('.panel-title')).type,
    };
  });
  assert.deepEqual(r.names, ['plan', 'plan', 'plan', 'plan']);
  assert.deepEqual(r.caps, ['プランA', 'プランB', 'プランC', '選択肢']);
  assert.equal(r.input, null);
  assert.equal(r.title, 'panel-title');
});

test('with the QR encoder loaded first the QR template carries the code; load order of the catalogue files does not matter', async () => {
  // Last test: it reloads the shared page (a fresh window is cheaper than a new page).
  const mine = await page.evaluate(() => ZVX.registry.map((d) => d.type));
  const other = page;
  {
    const errors = [];
    other.on('pageerror', (e) => errors.push(String(e)));
    await other.goto('about:blank');
    const stub = 'window.ZVX = { qr: { encode: (t, o) => ({ size: 21, text: t, ec: o.ec }),' +
      ' toSvg: (q, o) => \'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29"><path d="M0 0h1v1H0z"/></svg>\' } };';
    await loadRegistry(other, ['parts.js', 'parts-web.js', 'parts-diagram.js', 'parts-layout.js', 'parts-text.js'], { before: stub });
    const [types, qr] = await other.evaluate(() => {
      const t = document.createElement('template');
      t.innerHTML = ZVX.registry.find((d) => d.type === 'qr').html;
      const f = t.content.firstElementChild;
      return [ZVX.registry.map((d) => d.type), {
        cls: f.className, attrs: [f.dataset.qr, f.dataset.qrEc, f.dataset.qrMargin],
        svg: f.querySelector(':scope > svg') && f.querySelector(':scope > svg').getAttribute('class'),
        ns: f.querySelector('svg').namespaceURI, caption: f.querySelector(':scope > figcaption').textContent,
      }];
    });
    assert.deepEqual(errors, []);
    assert.deepEqual(types, mine);
    assert.deepEqual(qr, {
      cls: 'zvx-figure zvx-qr sz-s al-center', attrs: ['https://example.com/', 'M', '4'], svg: 'zvx-qr-img',
      ns: 'http://www.w3.org/2000/svg', caption: 'キャプション',
    });
  }
});
