// The icon store with the user's own icons, read through the real native
// commands from a prepared app-data folder: cleaning, ids, the commands'
// replies, the definitions a document carries, the sprite block of a save.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors, appData;

const HOSTILE =
  '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" onload="window.HIT=1">' +
  '<set attributeName="href" to="javascript:window.HIT=2"/>' +
  '<animate attributeName="fill" values="red;blue"/>' +
  '<style>@import "https://x.test/a.css"; path{fill:url(https://x.test/p)} g{background:url(\\6a avascript:x)}</style>' +
  '<a href="java&#x09;script:window.HIT=3"><path d="M0 0h9" style="fill:url( ja\\76 ascript:x)"/></a>' +
  '<image href="https://x.test/i.png"/><rect filter="url(#f)" mask="x javascript:y"/></svg>';

before(async () => {
  appData = mkdtempSync(join(tmpdir(), 'zvx-icons-'));
  const icons = join(appData, 'Quarnelbury', 'Zentrivox', 'icons');
  mkdirSync(icons, { recursive: true });
  writeFileSync(join(icons, 'a b.svg'), '<svg viewBox="0 0 5 5"><circle r="2"/></svg>');
  writeFileSync(join(icons, 'a!b.svg'), '<svg viewbox="0 0 7 7"><rect width="3" height="3"/></svg>');
  writeFileSync(join(icons, 'hostile.svg'), HOSTILE);
  writeFileSync(join(icons, 'My Icon.SVG'), '<svg><path d="M1 1"/></svg>');
  writeFileSync(join(icons, 'no drawing.svg'), '<p>no svg here</p>');
  writeFileSync(join(icons, 'readme.txt'), '<svg></svg>');
  host = await startHost({ appData });
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  rmSync(appData, { recursive: true, force: true });
});

test('user icons join the store last, cleaned, under their slug ids', async () => {
  // The page's holder takes the user's icons when the page is idle after the start.
  await page.waitForFunction(() => !!document.querySelector('#zvx-sprites #svg_u_hostile'));
  const r = await page.evaluate(() => {
    const s = ZVX.icons;
    const user = s.cats[s.cats.length - 1];
    return {
      userIds: s.userIds, cat: user.name, catIds: user.ids, hit: window.HIT || 0,
      lastIds: s.ids.slice(-4), names: s.userIds.map((id) => ZVX.iconDispName(id)),
      hostile: s.src.svg_u_hostile, ab: s.src.svg_u_a_b, ab2: s.src.svg_u_a_b_2, my: s.src.svg_u_My_Icon,
      inHolder: !!document.querySelector('#zvx-sprites #svg_u_hostile'),
      inContainer: s.containerHtml.includes('id="svg_u_a_b_2"'),
    };
  });
  // In path order (bytes: " " before "!"), so "a b" takes the slug first.
  assert.deepEqual(r.userIds, ['svg_u_My_Icon', 'svg_u_a_b', 'svg_u_a_b_2', 'svg_u_hostile']);
  assert.deepEqual(r.catIds, r.userIds);
  assert.deepEqual(r.lastIds, r.userIds);
  assert.equal(r.cat, 'ユーザー');
  assert.deepEqual(r.names, ['My Icon', 'a b', 'a!b', 'hostile']);
  assert.equal(r.hit, 0);
  assert.equal(r.ab, '<svg viewBox="0 0 5 5" id="svg_u_a_b" width="100%" height="100%" preserveAspectRatio="xMidYMid meet" ' +
    'xmlns="http://www.w3.org/2000/svg"><circle r="2"></circle></svg>');
  assert.match(r.ab2, /^<svg viewBox="0 0 7 7" id="svg_u_a_b_2" /);  // the parser spells viewbox as viewBox
  assert.match(r.my, /viewBox="0 0 141\.73 141\.73"/);
  assert.equal(r.hostile,
    '<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" id="svg_u_hostile" viewBox="0 0 20 10" ' +
    'preserveAspectRatio="xMidYMid meet"><style></style><a><path d="M0 0h9"></path></a><image></image>' +
    '<rect filter="url(#f)"></rect></svg>');
  assert.ok(r.inHolder && r.inContainer);
});

test('the style cleaner keeps local references and drops outside ones', async () => {
  const got = await page.evaluate(() => {
    const t = document.createElement('template');
    t.innerHTML = '<svg><style>@import url(https://x.test/a.css); .a{fill:url(#g)} .b{fill:url(//x.test/p)}</style></svg>';
    return ZVX.sanitizeSvg(t.content.firstChild).outerHTML;
  });
  assert.equal(got, '<svg><style> .a{fill:url(#g)} .b{fill:url(#)}</style></svg>');
});

test('user icon commands: free names, overwrite, delete, and a reload that follows them', async () => {
  const r = await page.evaluate(async () => {
    const inv = (c, a) => ZVX.host.invoke(c, a).then((v) => v, (e) => 'ERR ' + ZVX.host.errorText(e));
    const out = {};
    out.first = await inv('save_user_icon', { name: 'icon.svg', svg: '<svg viewBox="0 0 1 1"><path d="M0 0"/></svg>' });
    out.second = await inv('save_user_icon', { name: 'icon.svg', svg: '<svg viewBox="0 0 2 2"/>' });
    out.over = await inv('save_user_icon', { name: 'icon', svg: '<svg viewBox="0 0 3 3"/>', overwrite: true });
    await ZVX.reloadUserIcons();
    out.after = ZVX.icons.userIds.slice();
    out.vb = /viewBox="([^"]*)"/.exec(ZVX.icons.src.svg_u_icon)[1];
    out.del = await inv('delete_user_icon', { name: 'icon_2' });
    out.delGone = await inv('delete_user_icon', { name: 'icon_2' });
    out.delBad = await inv('delete_user_icon', { name: '' });
    await ZVX.reloadUserIcons();
    out.final = ZVX.icons.userIds.slice();
    out.cats = ZVX.icons.cats.filter((c) => c.name === 'ユーザー').length;
    return out;
  });
  assert.deepEqual(r, {
    first: 'icon', second: 'icon_2', over: 'icon',
    after: ['svg_u_My_Icon', 'svg_u_a_b', 'svg_u_a_b_2', 'svg_u_hostile', 'svg_u_icon', 'svg_u_icon_2'],
    vb: '0 0 3 3', del: null, delGone: null, delBad: 'ERR invalid name',
    final: ['svg_u_My_Icon', 'svg_u_a_b', 'svg_u_a_b_2', 'svg_u_hostile', 'svg_u_icon'], cats: 1,
  });
});

test('a document carries only its icons, in store order, and keeps icons this machine lacks', async () => {
  const r = await page.evaluate(() => {
    const s = ZVX.icons;
    const [first, second] = [s.ids[1], s.ids[2]];
    const out = {
      empty: ZVX.buildUsedSprites(new Set()),
      unknown: ZVX.buildUsedSprites(new Set(['svg_nowhere'])),
      two: ZVX.buildUsedSprites(new Set([second, 'svg_nowhere', first])),
      want: '<div class="cd-icon-sprites" aria-hidden="true" style="position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;">\n  ' +
        s.src[first] + '\n  ' + s.src[second] + '\n</div>',
    };
    // A document with a definition this machine lacks, one it has, and a hostile one.
    const doc = new DOMParser().parseFromString('<div class="cd-icon-sprites">' +
      '<svg id="svg_fromDoc" viewBox="0 0 9 9"><path d="M0 0"/></svg>' +
      '<svg id="' + first + '" viewBox="0 0 1 1"><path d="M9 9"/></svg>' +
      '<svg id="svg_bad" onload="window.HIT=9"><set attributeName="href" to="javascript:1"/></svg>' +
      '<svg id="other"></svg></div>', 'text/html');
    out.adopted = ZVX.adoptDocIcons(doc.body);
    out.docIds = s.docIds.slice();
    out.mine = s.src[first] === out.want.split('\n')[1].slice(2);
    out.bad = s.src.svg_bad;
    out.inPicker = s.cats.some((c) => c.ids.includes('svg_fromDoc'));
    out.saved = ZVX.buildUsedSprites(new Set(['svg_fromDoc', first])).split('\n').slice(1, 3);
    out.forgotten = ZVX.adoptDocIcons(null);
    out.left = s.ids.includes('svg_fromDoc') || 'svg_fromDoc' in s.src;
    out.names = [ZVX.iconDispName('svg_矢印H50→'), ZVX.iconDispName('svg_矢印↑x'), ZVX.isRuleArrow('svg_矢印W50←')];
    return out;
  });
  assert.equal(r.empty, '');
  assert.equal(r.unknown, '');
  assert.equal(r.two, r.want);
  assert.equal(r.adopted, 2);
  assert.deepEqual(r.docIds, ['svg_fromDoc', 'svg_bad']);
  assert.equal(r.mine, true);
  assert.equal(r.bad, '<svg id="svg_bad"></svg>');
  assert.equal(r.inPicker, false);
  assert.equal(r.saved[1], '  <svg id="svg_fromDoc" viewBox="0 0 9 9"><path d="M0 0"></path></svg>');
  assert.equal(r.forgotten, 0);
  assert.equal(r.left, false);
  assert.deepEqual(r.names, ['罫線矢印H50→', '矢印↑x', true]);
});

test('a saved document writes the sprite block of the icons it uses', async () => {
  const r = await page.evaluate(() => {
    ZVX.docapi.newDocument();
    const s = ZVX.icons;
    const fd = ZVX.docapi.frameDoc();
    const body = fd.querySelector('.page-body');
    for (const id of ['svg_u_a_b', s.ids[0]]) {
      const p = fd.createElement('p');
      p.innerHTML = '<svg viewBox="0 0 141.73 141.73"><use xlink:href="#' + id + '"></use></svg>';
      body.appendChild(p);
    }
    const html = ZVX.docapi.exportHtml(false);
    const block = html.slice(html.indexOf('<div class="cd-icon-sprites"'));
    return { ids: [...block.slice(0, block.indexOf('</div>')).matchAll(/<svg id="([^"]+)"|<svg [^>]*?id="([^"]+)"/g)].map((m) => m[1] || m[2]), first: s.ids[0] };
  });
  assert.deepEqual(r.ids, [r.first, 'svg_u_a_b']);
  assert.deepEqual(errors.filter((e) => !/Content Security Policy|Failed to load resource/.test(e)), []);
});

test('a user icon margin pads the drawing alike on all sides and can be taken back', async () => {
  const r = await page.evaluate(() => {
    const file = '<?xml version="1.0"?>\n<!-- mine -->\n<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 200">' +
      '<defs><rect id="big" width="999" height="999"/></defs><rect x="50" y="50" width="100" height="50"/>' +
      '<rect x="0" y="0" width="5" height="5" fill="none"/></svg>';
    const once = ZVX.applyIconMargin(file, 10);
    const twice = ZVX.applyIconMargin(once, 20.04);
    const back = ZVX.applyIconMargin(twice, null);
    const bare = '<svg width="200" height="200"><circle cx="100" cy="100" r="50"/></svg>';
    const bareBack = ZVX.applyIconMargin(ZVX.applyIconMargin(bare, 0), '');
    const attrs = (t) => { const s = new DOMParser().parseFromString(t, 'text/html').querySelector('svg');
      return [s.getAttribute('viewBox'), s.getAttribute('data-zvx-vb0'), s.getAttribute('data-zvx-margin')]; };
    return {
      vbFor: ZVX.iconViewBoxFor({ x: 10, y: 20, w: 100, h: 50 }, 10), vbNaN: ZVX.iconViewBoxFor({ x: 1, y: 2, w: 3, h: 4 }, 'x'),
      box: ZVX.measureSvgHtml(file), prolog: once.startsWith('<?xml version="1.0"?>\n<!-- mine -->\n<svg'),
      once: attrs(once), twice: attrs(twice), back: attrs(back), bareBack: attrs(bareBack),
      read: ZVX.readIconMargin(file), readSaved: ZVX.readIconMargin(twice).margin,
      noSvg: [ZVX.applyIconMargin('<p>x</p>', 5), ZVX.readIconMargin('<p>x</p>'), ZVX.measureSvgHtml('')],
      hosts: document.querySelectorAll('body > div[style*="-99999px"]').length,
    };
  });
  assert.deepEqual(r, {
    vbFor: '0 10 120 70', vbNaN: '1 2 3 4',
    box: { x: 50, y: 50, w: 100, h: 50 }, prolog: true,
    once: ['40 40 120 70', '0 0 200 200', '10'], twice: ['29.96 29.96 140.08 90.08', '0 0 200 200', '20'],
    back: ['0 0 200 200', null, null], bareBack: [null, null, null],
    read: { vb: '0 0 200 200', vb0: '', box: { x: 50, y: 50, w: 100, h: 50 }, margin: 50, hasSaved: false },
    readSaved: 20, noSvg: [null, null, null], hosts: 0,
  });
});

test('every icon that the parts, templates, editors and skill references name is in the icon definition file', async () => {
  const { readdirSync, readFileSync, statSync } = await import('node:fs');
  const root = new URL('../../', import.meta.url).pathname;
  const defined = new Set([...readFileSync(join(root, 'illust', 'icon-sprites.html'), 'utf8').matchAll(/<svg id="(svg_[^"]+)"/g)].map((m) => m[1]));
  const files = (dir) => readdirSync(dir).flatMap((n) => {
    const p = join(dir, n);
    return statSync(p).isDirectory() ? files(p) : /\.(js|html|md)$/.test(n) ? [p] : [];
  });
  const named = new Map();
  for (const f of [...files(join(root, 'frontend')), ...files(join(root, 'templates')), ...files(join(root, 'zentrivo'))]) {
    const text = readFileSync(f, 'utf8');
    // References (#svg_…) and quoted ids in code (not prefixes that code tests
    // for); user icons (svg_u_…) are the user's own.
    for (const m of text.matchAll(/#(svg_[^"'\s<>&)\\…]+)|(?<!indexOf\()'(svg_[^'\s\\…[(]+)'/g)) {
      const id = m[1] || m[2];
      if (!/^svg_u_/.test(id)) named.set(id, f.slice(root.length));
    }
  }
  const missing = [...named].filter(([id]) => !defined.has(id));
  assert.deepEqual(missing, []);
  assert.ok(named.has('svg_ピクト・家'), [...named.keys()].join());
});
