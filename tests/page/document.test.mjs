// The document model in the real page against the real router: the saved
// file's layout and meta, opening and saving without changes, hostile
// titles, broken files, several pages, what the export selects from the
// style library, the runtime block, the paper settings and the external
// stylesheet plan.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import zlib from 'node:zlib';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createHash } from 'node:crypto';
import { startHost, launchBrowser, openPage } from './harness.mjs';
import { cssCases } from './fixtures/css-cases.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const NO_PAGE = 'この HTML には .page 構造が見つかりません（Zentrivox/Zentrivo 形式ではありません）';

/** Runs fn in the page after a fresh new document. */
const fresh = async (fn, arg) => {
  await page.evaluate(() => ZVX.docapi.newDocument());
  return page.evaluate(fn, arg);
};

const metaOf = (html) => {
  const m = /<!-- Zentrivox:doc (.*) -->\n/.exec(html);
  assert.ok(m, 'meta comment line');
  return JSON.parse(m[1]);
};

const withoutSavedAt = (html) => html.replace(/"savedAt":"[^"]*"/, '"savedAt":""');

test('a new document exports the head lines of the file format and a meta that parses', async () => {
  const html = await fresh(() => ZVX.docapi.exportHtml(false));
  const lines = html.split('\n');
  assert.deepEqual(lines.slice(0, 6), [
    '<!DOCTYPE html>',
    '<html lang="ja">',
    '<head>',
    '<meta charset="UTF-8" />',
    '<meta name="viewport" content="width=device-width, initial-scale=1" />',
    '<title>ドキュメントタイトル</title>',
  ]);
  assert.match(lines[6], /^<!-- Zentrivox:doc \{.*\} -->$/);
  assert.deepEqual(lines.slice(7, 9), ['<style data-zvx-css>', '/*! Zentrivo CSS (minified) */']);
  assert.deepEqual(lines.slice(10, 12), ['</style>', '</head>']);
  assert.match(lines[12], /^<body class="tc-slate td-comfort" style="[^"]*--page-w: 960px;[^"]*">$/);
  assert.equal(lines[13], '<div class="page">');
  assert.ok(html.endsWith('</div>\n</body>\n</html>\n'), 'no sprite, no runtime, LF at the end');
  assert.ok(!html.includes('\r'), 'LF line ends only');

  const meta = metaOf(html);
  assert.deepEqual(Object.keys(meta), ['v', 'app', 'tc', 'td', 'settingsSource', 'settings', 'savedAt']);
  assert.deepEqual([meta.v, meta.app, meta.tc, meta.td, meta.settingsSource], [1, 'Zentrivox', 'tc-slate', 'td-comfort', 'global']);
  assert.match(meta.savedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  // The A4 defaults leave the paper keys out.
  assert.deepEqual(Object.keys(meta.settings), ['fontBody', 'fontMono', 'fontSize', 'fontScale', 'marginX', 'marginY',
    'printMarginX', 'printMarginY', 'spMarginX', 'spMarginY', 'spFontScale', 'orientation', 'pageNum', 'pageNumPos',
    'pageNumFmt', 'pageText', 'pageTextPos', 'pageTextFont']);
  assert.deepEqual(meta.settings, {
    fontBody: '', fontMono: '', fontSize: 0, fontScale: 1, marginX: 12, marginY: 10, printMarginX: 0, printMarginY: 10,
    spMarginX: 16, spMarginY: 16, spFontScale: 1, orientation: 'portrait', pageNum: true, pageNumPos: 'center',
    pageNumFmt: 'n/m', pageText: '', pageTextPos: 'bottom-right', pageTextFont: '',
  });
  // The skeleton: header, body and footer, one element per line.
  assert.match(html, /<div class="page">\n {2}<header class="page-header">\n {4}<p class="eyebrow">サブタイトル \/ \d{4}\/\d\d\/\d\d<\/p>\n {4}<h1 class="title-hero">ドキュメントタイトル<\/h1>\n {2}<\/header>\n {2}<div class="page-body">/);
  assert.match(html, /<div class="page-footer">\n {4}<span>左フッター<\/span>\n {4}<span>右フッター<\/span>\n {2}<\/div>\n<\/div>\n<\/body>/);
  // The minimal form carries no library CSS at all.
  const minimal = await page.evaluate(() => ZVX.docapi.exportHtml(true));
  assert.ok(!/<style/i.test(minimal), 'no style element in the minimal form');
  assert.equal(withoutSavedAt(minimal).replace(/<\/head>[\s\S]*/, ''),
    withoutSavedAt(html).replace(/<style data-zvx-css>[\s\S]*/, ''));
});

test('opening and saving a saved file changes only savedAt, in both forms', async () => {
  const out = await fresh(() => {
    const api = ZVX.docapi;
    const fd = api.frameDoc();
    const body = fd.querySelector('.page-body');
    body.insertAdjacentHTML('beforeend', '\n  <section class="block"><p>Line one<br>two <strong>bold</strong> 日本語</p>' +
      '<div class="zvx-copybox nt-toast"><div class="cb-bar"><button class="cb-btn">コピー</button></div>' +
      '<div class="cb-body"><p>copy me</p></div></div>' +
      '<p><svg class="ic"><use href="#svg_Zentrivox"></use></svg><span class="badge tc-noir">b</span></p></section>\n');
    Object.assign(ZVX.doc.settings, { paper: 'b5', orientation: 'landscape', pageText: '社外秘', pageNumFmt: 'n-of-m' });
    ZVX.doc.title = '題名 & "引用"';
    ZVX.doc.headExtra = '<meta name="description" content="説明">\n<link rel="icon" href="fav.png">';
    ZVX.doc.scripts = { mknew: { days: 7 } };
    api.applyDocSettings();
    api.setTheme('tc-ocean', 'td-soft');
    const rounds = [];
    for (const minimal of [false, true]) {
      const e0 = api.exportHtml(minimal);
      api.loadFromHtml(e0, '/tmp/zvx-doc/round.html', null);
      const e1 = api.exportHtml(minimal);
      api.loadFromHtml(e1, '/tmp/zvx-doc/round.html', null);
      const e2 = api.exportHtml(minimal);
      rounds.push([e0, e1, e2]);
    }
    return rounds;
  });
  for (const [e0, e1, e2] of out) {
    // The first open reads the settings from the file, which the meta records.
    assert.equal(withoutSavedAt(e1), withoutSavedAt(e0).replace('"settingsSource":"global"', '"settingsSource":"file"'));
    assert.equal(withoutSavedAt(e2), withoutSavedAt(e1));
    assert.notEqual(e2, withoutSavedAt(e2), 'savedAt is written');
    const meta = metaOf(e2);
    assert.equal(meta.title, '題名 & "引用"');
    assert.deepEqual([meta.settings.paper, meta.settings.orientation, meta.settings.pageText], ['b5', 'landscape', '社外秘']);
    assert.deepEqual(meta.scripts, { mknew: { days: 7 } });
    assert.match(e2, /<title>題名 &amp; &quot;引用&quot;<\/title>/);
    assert.match(e2, /<meta name="description" content="説明">\n<link rel="icon" href="fav.png">\n/);
    assert.match(e2, /<body class="tc-ocean td-soft" style="[^"]*--page-w: 1208px;/);
    assert.match(e2, /<script>\n\/\*! Zentrivox runtime \*\/\n/);
    assert.match(e2, /if\(R\.copybox\)try\{R\.copybox\(document\);\}catch\(e\)\{\}/);
  }
  const [full] = out[0].slice(2);
  assert.match(full, /<div class="cd-icon-sprites" aria-hidden="true" style="position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;">\n {2}<svg[^>]* id="svg_Zentrivox"[\s\S]*?<\/svg>\n<\/div>\n<div class="page">/);
  // Opened from a file with a sprite block, the minimal form keeps one too.
  assert.ok(out[1][2].includes('<div class="cd-icon-sprites"'));
});

test('a title and a page text holding comment and element ends survive', async () => {
  const r = await fresh(() => {
    const api = ZVX.docapi;
    ZVX.doc.title = 'a-->b</script>';
    ZVX.doc.settings.pageText = 'x--!>y</style>"z\nw';
    api.applyDocSettings();
    const html = api.exportHtml(false);
    api.loadFromHtml(html, null, 'x.html');
    const dom = new DOMParser().parseFromString(html, 'text/html');
    const walker = dom.createTreeWalker(dom.head, NodeFilter.SHOW_COMMENT);
    const comments = [];
    for (let c = walker.nextNode(); c; c = walker.nextNode()) comments.push(c.data);
    return {
      html, comments, title: ZVX.doc.title, pageText: ZVX.doc.settings.pageText,
      titleText: dom.title, scripts: dom.querySelectorAll('script').length,
      styles: dom.querySelectorAll('style').length, pageRule: [...dom.querySelector('style').sheet?.cssRules || []].length,
    };
  });
  assert.equal(r.comments.length, 1, 'one head comment');
  assert.ok(r.comments[0].startsWith(' Zentrivox:doc {'));
  assert.equal(r.title, 'a-->b</script>');
  assert.equal(r.titleText, 'a-->b</script>');
  assert.equal(r.pageText, 'x--!>y</style>"z\nw');
  assert.equal(r.scripts, 0);
  assert.equal(r.styles, 1, 'the page text did not end the style element');
  assert.ok(r.html.includes('@bottom-right{content:"x--!\\3e y\\3c /style\\3e \\"z w";'), 'the page text as one CSS string');
});

test('a broken meta opens as a foreign file; a cut-off or foreign text without a page replaces nothing', async () => {
  const base = await fresh(() => ZVX.docapi.exportHtml(false));
  const brokenJson = base.replace(/<!-- Zentrivox:doc \{/, '<!-- Zentrivox:doc {"v":1,,');
  const cut = base.slice(0, base.indexOf('<!-- Zentrivox:doc ') + 60);
  const r = await page.evaluate(({ brokenJson, cut, NO_PAGE }) => {
    const api = ZVX.docapi;
    const results = {};
    api.newDocument();
    ZVX.doc.title = 'kept';
    for (const [name, text] of [['cut inside the meta', cut], ['no page', '<html><body><div class="pages">x</div></body></html>'],
      ['empty', ''], ['not text', null]]) {
      const before = ZVX.doc;
      const frameBefore = api.frameDoc().documentElement.outerHTML;
      let message = null;
      try { api.loadFromHtml(text, '/tmp/zvx-doc/broken.html', null); } catch (e) { message = e.message; }
      results[name] = {
        message, same: ZVX.doc === before && ZVX.doc.title === 'kept' && ZVX.doc.path === null,
        frame: api.frameDoc().documentElement.outerHTML === frameBefore,
      };
    }
    api.loadFromHtml(brokenJson, '/tmp/zvx-doc/broken.html', null);
    results.foreign = { source: ZVX.doc.settingsSource, title: ZVX.doc.title, tc: ZVX.doc.tc };
    return results;
  }, { brokenJson, cut, NO_PAGE });
  for (const name of ['cut inside the meta', 'no page', 'empty', 'not text']) {
    assert.deepEqual(r[name], { message: NO_PAGE, same: true, frame: true }, name);
  }
  // Without a meta the title comes from the title element and the settings from the defaults.
  assert.deepEqual(r.foreign, { source: 'global', title: 'ドキュメントタイトル', tc: 'tc-slate' });
});

test('several pages: the first is the document and the user is told what a save drops', async () => {
  const text = '<!DOCTYPE html><html><head><title>t</title></head><body class="tc-forest">' +
    '<nav>menu</nav><div class="page"><p>first</p></div><div class="page"><p>second</p></div>' +
    '<div class="cd-icon-sprites"></div></body></html>';
  const wrapped = '<html><body class="page home tc-sage"><p>all of it</p></body></html>';
  const r = await page.evaluate(([text, wrapped]) => {
    const api = ZVX.docapi;
    document.getElementById('zvxToast').textContent = '';
    api.loadFromHtml(text, null, 'multi.html');
    const toast = document.getElementById('zvxToast').textContent;
    const html = api.exportHtml(false);
    api.loadFromHtml(wrapped, null, 'wrapped.html');
    const second = api.exportHtml(false);
    api.loadFromHtml(second, null, 'wrapped.html');
    return { toast, html, tc: ZVX.doc.tc, second, again: api.exportHtml(false) };
  }, [text, wrapped]);
  assert.equal(r.toast, 'このファイルには最初の .page の外にも内容があります（2 か所）。保存すると最初の .page の中だけが残ります');
  assert.match(r.html, /<div class="page"><p>first<\/p><\/div>\n<\/body>/);
  assert.ok(!r.html.includes('second') && !r.html.includes('menu'));
  // A body that carries the class itself: its content becomes the page, once.
  assert.match(r.second, /<body class="tc-sage td-comfort home"[^>]*>\n<div class="page"><p>all of it<\/p><\/div>\n<\/body>/);
  assert.equal(withoutSavedAt(r.again).replace('"settingsSource":"file"', '"settingsSource":"global"'), withoutSavedAt(r.second));
});

test('the embedded stylesheet holds only what the page uses', async () => {
  const r = await fresh(() => {
    const api = ZVX.docapi;
    const keys = ['core', 'parts', 'illust', 'colors', 'zvxdoc', 'web', 'layers',
      ...api.DESIGN_THEMES.map((t) => 'theme:' + t[0])];
    const bytes = (text) => new TextEncoder().encode(text).length;
    const library = keys.reduce((n, k) => n + bytes(api.rawCss(k)), 0);
    const styleOf = (html) => /<style data-zvx-css>\n([\s\S]*?)\n<\/style>/.exec(html)[1];
    const plain = styleOf(api.exportHtml(false));
    const fd = api.frameDoc();
    fd.querySelector('.page-body').insertAdjacentHTML('beforeend',
      '<p><span class="badge tc-noir">n</span><span class="tc-night-x">x</span></p>' +
      '<div class="zvx-layers"></div><a class="btn">b</a><ul class="fs"><li>f</li></ul>');
    const rich = styleOf(api.exportHtml(false));
    return { library, plain, rich, plainBytes: bytes(plain) };
  });
  // The frame's library minus the optional files, the other themes and the comments.
  assert.ok(r.plainBytes < r.library * 0.55, `embedded ${r.plainBytes} of ${r.library} bytes`);
  assert.ok(!/\/\*(?!! Zentrivo)/.test(r.plain), 'no comments left');
  assert.ok(r.plain.includes('.tc-slate{') && !r.plain.includes('.tc-ocean{'), 'only the used colour theme');
  for (const own of ['.web-hero .wh-title{', '.zvx-layers.h-auto{', '.illustList > div{']) assert.ok(!r.plain.includes(own), own);
  assert.ok(r.plain.endsWith('@page{size:A4 portrait;margin:14mm;@bottom-center{content:counter(page) " / " counter(pages);' +
    'font-family:"Yu Gothic","YuGothic","Meiryo",sans-serif;font-size:9pt;color:#666}}'));
  for (const own of ['.tc-noir{', '.web-hero .wh-title{', '.zvx-layers.h-auto{', '.illustList > div{']) assert.ok(r.rich.includes(own), own);
});

test('a badge of its own colour theme brings that theme and the shared rules, and no other theme', async () => {
  const r = await fresh(() => {
    const ds = ZVX.docstyle;
    const text = ZVX.docapi.rawCss('colors');
    const page = document.createElement('div');
    page.className = 'page';
    page.innerHTML = '<span class="badge tc-noir">n</span><span class="tc-slate-x">x</span>';
    const used = ds.usedColorThemes(page, 'tc-slate');
    const kept = ds.splitCssRules(ds.colorThemesCss(text, used.filter((c) => c !== 'tc-slate-x'))).map((x) => x.sel);
    return { used, kept, all: ds.splitCssRules(text).length };
  });
  assert.deepEqual(r.used, ['tc-slate', 'tc-noir', 'tc-slate-x']);
  assert.ok(r.kept.includes(':root') && r.kept.includes('.tc-slate') && r.kept.includes('.tc-noir'));
  assert.ok(r.kept.includes('.tc-night,\n.tc-noir'), 'the dark-theme rules');
  assert.ok(r.kept.some((sel) => sel.startsWith('.tc-slate, .tc-ocean')), 'the copies into the --*-base tokens');
  assert.ok(!r.kept.includes('.tc-night') && !r.kept.includes('.tc-ocean'));
  assert.ok(r.kept.length < r.all / 3);
});

test('icons and runtime scripts go into the file only when the page uses them', async () => {
  const r = await fresh(() => {
    const api = ZVX.docapi;
    const body = api.frameDoc().querySelector('.page-body');
    const out = {};
    body.insertAdjacentHTML('beforeend', '<svg><use href="#svg_no_such_icon"></use></svg>');
    out.unknown = api.exportHtml(false);
    body.insertAdjacentHTML('beforeend', '<svg><use xlink:href="#svg_Zentrivox"></use></svg>');
    out.minimal = api.exportHtml(true);
    ZVX.doc.headExtra = '<link rel="Stylesheet" href="css/core.css">';
    out.linked = api.exportHtml(true);
    ZVX.doc.headExtra = '';
    body.insertAdjacentHTML('beforeend', '<figure class="zvx-imgzoom"><img src="data:image/png;base64,AA=="></figure>');
    out.zoom = api.exportHtml(false);
    body.insertAdjacentHTML('beforeend', '<span class="zvx-mailcopy" data-m="YUBiLmM="><button class="mc-btn">m</button></span>' +
      '<div class="zvx-copybox"><div class="cb-bar"><button class="cb-btn">c</button></div><div class="cb-body">x</div></div>');
    out.both = api.exportHtml(false);
    return out;
  });
  assert.ok(!r.unknown.includes('cd-icon-sprites'), 'an icon the library lacks gets no sprite');
  assert.ok(!r.unknown.includes('<script'), 'no runtime without a part that needs one');
  assert.ok(!r.minimal.includes('cd-icon-sprites'), 'a minimal file without stylesheet links carries no sprite');
  assert.equal(r.linked.match(/<svg[^>]* id="svg_/g).length, 1, 'a minimal file that links stylesheets carries the used icon');
  const starts = (html) => /\(function\(\)\{var R=window\.ZVXRT\|\|\{\};(.*)\}\)\(\);\n<\/script>\n<\/body>/.exec(html)[1];
  assert.equal(starts(r.zoom), 'if(R.imgzoom)try{R.imgzoom(document);}catch(e){}');
  assert.equal(starts(r.both), ['mailcopy', 'copybox', 'imgzoom'].map((k) => `if(R.${k})try{R.${k}(document);}catch(e){}`).join(''));
});

test('paper settings become body variables and the @page rule', async () => {
  const cases = [
    // [settings, expected variables (subset; null = absent)]
    [{}, { '--page-w': '960px', '--print-zoom': null, '--print-sheet-h': null, '--pg-mx': '12mm', '--font-mul': null }],
    [{ orientation: 'landscape' }, { '--page-w': '1420px', '--print-zoom': null, '--print-sheet-h': '182mm' }],
    [{ pageWidth: 1200 }, { '--page-w': '1200px', '--print-zoom': '0.5732' }],
    [{ pageWidth: 479 }, { '--page-w': '960px' }], [{ pageWidth: 4001 }, { '--page-w': '960px' }],
    [{ pageWidth: 480 }, { '--page-w': '480px' }], [{ pageWidth: 4000 }, { '--page-w': '4000px' }],
    [{ pageWidth: 1000.4 }, { '--page-w': '1000px' }],
    [{ paper: 'a3' }, { '--page-w': '1420px', '--print-sheet-h': '392mm' }],
    [{ paper: 'legal' }, { '--page-w': '960px', '--print-sheet-h': null }],
    [{ marginX: 0, marginY: '' }, { '--pg-mx': '0mm', '--pg-my': null }],
    [{ fontScale: 5, spFontScale: 1 }, { '--font-mul': '3', '--font-mul-sp': null }],
    [{ screenWidth: 1100 }, { '--screen-w': '1100px' }],
  ];
  const r = await fresh((cases) => {
    const api = ZVX.docapi;
    const body = api.frameDoc().body;
    const names = ['--page-w', '--print-zoom', '--print-sheet-h', '--pg-mx', '--pg-my', '--font-mul', '--font-mul-sp', '--screen-w'];
    const base = JSON.parse(JSON.stringify(ZVX.doc.settings));
    const out = cases.map(([s]) => {
      ZVX.doc.settings = Object.assign(JSON.parse(JSON.stringify(base)), s);
      api.applyDocSettings();
      const vars = {};
      names.forEach((n) => { vars[n] = body.style.getPropertyValue(n) || null; });
      return { vars, meta: JSON.parse(/<!-- Zentrivox:doc (.*) -->/.exec(api.exportHtml(true))[1]).settings };
    });
    const P = ZVX.paperInfo;
    const std = { paper: 'a4', orientation: 'portrait', pageWidth: 0 };
    const info = {
      zoomStd: P.effectivePrintZoom(std), zoomExact: P.printZoomFor(std), letter: P.stdPageWidth({ paper: 'letter', orientation: 'landscape' }),
      printable: P.printableMm({ paper: 'b4', orientation: 'landscape' }),
    };
    ZVX.doc.settings = JSON.parse(JSON.stringify(base));
    api.setDocFontSize(1.5, 16);
    const fixed = [ZVX.doc.settings.fontSize, ZVX.doc.settings.fontScale, body.style.getPropertyValue('--font-base')];
    api.setDocFontSize(1.25, 0);
    const scaled = [ZVX.doc.settings.fontSize, ZVX.doc.settings.fontScale, body.style.getPropertyValue('--font-base')];
    Object.assign(ZVX.doc.settings, { pageNumPos: 'right', pageText: '  右下  ', pageTextPos: 'bottom-right', pageTextFont: 'X;}<y>' });
    api.applyDocSettings();
    const rule = api.frameDoc().getElementById('zvx-page-orient').textContent;
    return { out, info, fixed, scaled, rule };
  }, cases);
  cases.forEach(([s, expected], i) => {
    for (const [name, value] of Object.entries(expected)) assert.equal(r.out[i].vars[name], value, `${JSON.stringify(s)} ${name}`);
  });
  // Paper keys are written only off their defaults.
  assert.ok(!('paper' in r.out[0].meta) && !('pageWidth' in r.out[0].meta) && !('screenWidth' in r.out[0].meta));
  assert.equal(r.out[2].meta.pageWidth, 1200);
  assert.equal(r.out[8].meta.paper, 'a3');
  assert.ok(!('paper' in r.out[9].meta), 'an unknown paper counts as A4');
  assert.equal(r.info.zoomStd, 0.71);
  assert.ok(Math.abs(r.info.zoomExact - 0.7165) < 0.0001);
  assert.equal(r.info.letter, 1326);
  assert.deepEqual(r.info.printable, { w: 336, h: 229 });
  assert.deepEqual(r.fixed, [16, 1, '16px']);
  assert.deepEqual(r.scaled, [0, 1.25, '']);
  // The margin text wins a box it shares with the page numbers; the font cannot leave the rule.
  assert.equal(r.rule, '@page{ size:A4 portrait; margin:14mm; @bottom-right{ content:counter(page) " / " counter(pages); ' +
    'font-family:"Yu Gothic","YuGothic","Meiryo",sans-serif; font-size:9pt; color:#666; } @bottom-right{ content:"右下"; ' +
    'font-family:Xy; font-size:9pt; color:#666; } }');
});

test('the minifier drops comments and blanks, never a blank the syntax needs', async () => {
  const cases = [
    ['a{color:red /* c */ blue}', 'a{color:red blue}'],
    ['a{border:1px/* c */solid}', 'a{border:1px solid}'],
    ['@media/* c */screen{a{b:c}}', '@media screen{a{b:c}}'],
    ['.a/* c */.b{x:y}', '.a.b{x:y}'],
    ['a { color : red ;\n}', 'a{color : red}'],
    ['a{content:"/* not a comment */ {}"}', 'a{content:"/* not a comment */ {}"}'],
    ["a{background:url(data:image/svg+xml,%3Csvg%20a='b'%3E /* x */)}", "a{background:url(data:image/svg+xml,%3Csvg%20a='b'%3E /* x */)}"],
    ['a{left:calc(-50% + var(--lay-y, 0px))}', 'a{left:calc(-50% + var(--lay-y,0px))}'],
    ['  /* head */ .x  .y ,\n .z {a:b;;}', '.x .y,.z{a:b;}'],
    ['a{b:c}/* tail', 'a{b:c}'],
    ['a{content:"\\"}" }', 'a{content:"\\"}"}'],
  ];
  const got = await page.evaluate((cases) => cases.map(([input]) => ZVX.docstyle.minifyCss(input)), cases);
  cases.forEach(([input, expected], i) => assert.equal(got[i], expected, input));
});

test('the minifier writes what it always wrote', async () => {
  // css-minified.json holds a digest of each case's output as the minifier
  // wrote it before its scans were handed to the engine's regular
  // expressions; the cases mix every kind of piece its pass tells apart.
  const want = JSON.parse(fs.readFileSync(path.join(HERE, 'fixtures', 'css-minified.json'), 'utf8'));
  const cases = cssCases();
  const got = await page.evaluate((list) => list.map((c) => ZVX.docstyle.minifyCss(c)), cases);
  const digest = (t) => createHash('sha256').update(t, 'utf8').digest('hex').slice(0, 16);
  const wrong = cases.filter((c, i) => digest(got[i]) !== want[i]);
  assert.deepEqual(wrong.slice(0, 5), [], `${wrong.length} of ${cases.length} cases differ`);
});

test('the stylesheet made of kept passes is the one minified whole', async () => {
  const cases = cssCases(400, 7);
  const got = await page.evaluate((list) => {
    const api = ZVX.docapi, ds = ZVX.docstyle;
    const keys = ['core', 'parts', 'illust', 'colors', 'zvxdoc', 'web', 'layers']
      .concat(api.DESIGN_THEMES.map((t) => 'theme:' + t[0]));
    const library = keys.map((k) => api.rawCss(k));
    const sets = [library, library.slice(0, 3), ['', library[0], '', library[4]], [library[1], '@page{size:A4}']];
    // Texts that leave the pass open (a brace, a string, a comment) or end
    // on something other than a brace, among whole files.
    for (let i = 0; i + 2 < list.length; i += 3) sets.push([list[i], library[2], list[i + 1], list[i + 2]]);
    return sets.map((texts) => [ds.minifyJoined(texts), ds.minifyJoined(texts), ds.minifyCss(texts.join('\n'))]);
  }, cases);
  got.forEach(([first, again, whole], i) => {
    assert.equal(first, whole, `set ${i}`);
    assert.equal(again, whole, `set ${i}, from the kept passes`);
  });
});

test('the external stylesheet plan stays below the page folder', async () => {
  const folders = [
    ['css/', 'css/'], ['./css/', 'css/'], ['css\\', 'css/'], ['a/b/../css/', 'a/css/'], ['', ''],
    ['../css/', null], ['css/../../x/', null], ['a\\..\\..\\x/', null], ['/abs/css/', null], ['\\\\server\\share\\', null],
    ['C:\\css\\', null], ['c:/css/', null], ['css/x:y/', null],
    // Percent escapes as the browser reads them: "%2e%2e" climbs too.
    ['%2e%2e/css/', null], ['css/%2E%2E/%2e%2e/', null], ['my%20css/', 'my css/'], ['%zz/', null], ['a%2fb/', 'a/b/'],
  ];
  const plans = [
    // [head extras, expected dir, expected missing, expected head after adding links]
    ['<link rel="stylesheet" href="css/core.css">\n<link rel="stylesheet" href="css/parts.css">', 'css/',
      ['color-themes.css', 'soft.css', 'zentrivox-doc.css'],
      '<link rel="stylesheet" href="css/core.css">\n<link rel="stylesheet" href="css/parts.css">\n' +
      '<link rel="stylesheet" href="css/color-themes.css">\n<link rel="stylesheet" href="css/soft.css">\n' +
      '<link rel="stylesheet" href="css/zentrivox-doc.css">'],
    ['<link rel="stylesheet" href="https://cdn.example/core.css"><link rel=stylesheet href="//x/parts.css">', null],
    ['<link rel="stylesheet" href="../css/core.css">', null],
    ['<link rel="stylesheet" href="a\\..\\..\\x/core.css">', null],
    ['<link rel="stylesheet" href="/srv/www/core.css">', null],
    ['<link rel="stylesheet" href="C:\\site\\core.css">', null],
    ['<link rel="stylesheet" href="\\\\host\\share\\core.css">', null],
    ['<LINK REL="Stylesheet" HREF="st/CORE.CSS" /><link rel="stylesheet" href="st/parts.css" /><link rel="stylesheet" href="other/x.css" />',
      'st/', ['color-themes.css', 'soft.css', 'zentrivox-doc.css'], null],
    ['<link rel="icon" href="f.png">', null],
    ['<link rel="stylesheet" href="css/core.css?v=3"><link rel="stylesheet" href="css/parts.css#x">', 'css/',
      ['color-themes.css', 'soft.css', 'zentrivox-doc.css'], null],
  ];
  const r = await fresh(({ folders, plans }) => {
    const api = ZVX.docapi;
    api.setTheme(null, 'td-soft');
    const safe = folders.map(([dir]) => ZVX.cssplan.safeFolder(dir));
    const out = plans.map(([head]) => {
      ZVX.doc.headExtra = head;
      const plan = api.externalCssPlan();
      if (!plan) return null;
      const added = api.addMissingCssLinks(plan);
      return { dir: plan.dir, files: plan.files.map((f) => f.name), missing: plan.missing.map((f) => f.name), added, head: ZVX.doc.headExtra };
    });
    api.frameDoc().querySelector('.page-body').insertAdjacentHTML('beforeend', '<div class="zvx-layers"></div>');
    ZVX.doc.headExtra = '<link rel="stylesheet" href="css/core.css">';
    const layers = api.externalCssPlan();
    return { safe, out, layers: layers.missing.map((f) => f.name), texts: layers.files.every((f) => f.text === api.rawCss(
      { 'core.css': 'core', 'parts.css': 'parts', 'color-themes.css': 'colors', 'soft.css': 'theme:td-soft',
        'zentrivox-doc.css': 'zvxdoc', 'layers.css': 'layers' }[f.name])) };
  }, { folders, plans });
  folders.forEach(([dir, expected], i) => assert.equal(r.safe[i], expected, dir));
  plans.forEach(([head, dir, missing, after], i) => {
    if (dir === null) { assert.equal(r.out[i], null, head); return; }
    assert.equal(r.out[i].dir, dir, head);
    assert.deepEqual(r.out[i].files, ['core.css', 'parts.css', 'color-themes.css', 'soft.css', 'zentrivox-doc.css']);
    assert.deepEqual(r.out[i].missing, missing, head);
    assert.deepEqual(r.out[i].added, missing);
    if (after) assert.equal(r.out[i].head, after);
  });
  // Self-closing links get self-closing neighbours, right after the parts link.
  assert.match(r.out[7].head, /href="st\/parts.css" \/>\n<link rel="stylesheet" href="st\/color-themes.css" \/>\n/);
  assert.deepEqual(r.layers, ['parts.css', 'color-themes.css', 'soft.css', 'zentrivox-doc.css', 'layers.css']);
  assert.ok(r.texts, 'planned files carry the library text unminified');
});

test('loading reads themes, titles, the form and the head extras by their rules', async () => {
  const doc = (head, body, meta) => '<!DOCTYPE html><html><head>' + (meta ? '<!-- Zentrivox:doc ' + JSON.stringify(meta) + ' -->' : '') +
    head + '</head><body' + body + '><div class="page"><h1 class="title-hero">見出し</h1></div></body></html>';
  const files = [
    ['custom colour without definition', doc('', ' class="tc-ocean"', { v: 1, tc: 'tc-custom', td: 'td-custom' }), '/p/a.html'],
    ['meta theme not a plain class', doc('', ' class="tc-ocean td-formal mine"', { v: 1, tc: 'tc-x y', td: 'td-<b>' }), '/p/a.html'],
    ['meta theme over body theme', doc('', ' class="tc-ocean  mine\tother"', { v: 1, tc: 'tc-sage', td: 'td-ledger' }), '/p/a.html'],
    ['foreign with title', doc('<title> 外部の題 </title>', ''), '/p/a.html'],
    ['own format without title', doc('<title>見出し</title>', '', { v: 1, tc: 'tc-slate', td: 'td-comfort', settings: {} }), '/p/a.html'],
    ['minimal template by path', doc('<style data-zvx-custom-theme>.tc-custom{}</style>', '', { v: 1 }), '/p/t.html'],
    ['minimal template without path', doc('', '', { v: 1 }), null],
    ['author style and full-form style', doc('<style>.mine{color:red}</style><style data-zvx-css>/*! Zentrivo CSS (minified) */a{}</style>' +
      '<style id="zvx-inline">==== core.css ====</style><meta name="Viewport" content="x"><meta charset="utf-8"><script src="a.js"></script>', '', { v: 1 }), '/p/a.html'],
  ];
  const r = await page.evaluate((files) => files.map(([name, text, path]) => {
    ZVX.docapi.loadFromHtml(text, path, 'given.html');
    const d = ZVX.doc;
    return { name, tc: d.tc, td: d.td, bodyExtra: d.bodyExtra, title: d.title, savedMinimal: d.savedMinimal,
      headExtra: d.headExtra, displayName: d.displayName, source: d.settingsSource, scripts: ZVX.headScriptsOf(d.headExtra) };
  }), files);
  const by = Object.fromEntries(r.map((x) => [x.name, x]));
  assert.deepEqual([by['custom colour without definition'].tc, by['custom colour without definition'].td], ['tc-slate', 'td-comfort']);
  assert.deepEqual([by['meta theme not a plain class'].tc, by['meta theme not a plain class'].td], ['tc-ocean', 'td-formal']);
  assert.deepEqual([by['meta theme over body theme'].tc, by['meta theme over body theme'].bodyExtra], ['tc-sage', 'mine other']);
  assert.equal(by['foreign with title'].title, '外部の題');
  assert.equal(by['foreign with title'].source, 'global');
  assert.equal(by['own format without title'].title, '');
  assert.equal(by['own format without title'].source, 'file');
  assert.equal(by['minimal template by path'].savedMinimal, true);
  assert.equal(by['minimal template without path'].savedMinimal, false);
  assert.equal(by['minimal template without path'].displayName, 'given.html');
  assert.equal(by['minimal template by path'].displayName, 't.html');
  assert.equal(by['author style and full-form style'].savedMinimal, false);
  assert.equal(by['author style and full-form style'].headExtra, '<style>.mine{color:red}</style>\n<script src="a.js"></script>');
  assert.deepEqual(by['author style and full-form style'].scripts, ['a.js']);
  assert.deepEqual(errors, []);
});

function webkitSkip() {
  try { execFileSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }); } catch { return 'xvfb-run not installed'; }
  const gi = spawnSync(PYTHON, ['-c', "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"], { stdio: 'ignore' });
  return gi.status === 0 ? false : 'python3-gi with gir1.2-webkit2-4.1 not installed';
}

// The editor's own engine serialises the page: the same file rules hold there.
test('in WebKitGTK too, opening and saving changes only savedAt and a hostile title survives', { skip: webkitSkip() }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-doc-webkit-'));
  try {
    const script = path.join(dir, 'run.js');
    fs.writeFileSync(script, `(function wait() {
      if (document.body.getAttribute('data-zvx-all-scripts') !== '1') { setTimeout(wait, 100); return; }
      const api = ZVX.docapi;
      const strip = (h) => h.replace(/"savedAt":"[^"]*"/, '');
      api.newDocument();
      api.frameDoc().querySelector('.page-body').insertAdjacentHTML('beforeend',
        '<p>a <b>b</b>\\u3000c &amp; "d"<br>e</p><svg><use href="#svg_Zentrivox"></use></svg>' +
        '<div class="zvx-copybox"><div class="cb-bar"><button class="cb-btn">c</button></div><div class="cb-body">x</div></div>');
      ZVX.doc.title = 'a-->b</script>';
      ZVX.doc.settings.pageText = '"</style>';
      api.applyDocSettings();
      const e0 = api.exportHtml(false);
      api.loadFromHtml(e0, '/tmp/w.html', null);
      const e1 = api.exportHtml(false);
      api.loadFromHtml(e1, '/tmp/w.html', null);
      const e2 = api.exportHtml(false);
      window.zvxResult = { same: strip(e2) === strip(e1), head: e0.split('\\n').slice(0, 6), title: ZVX.doc.title,
        pageText: ZVX.doc.settings.pageText, comments: (e2.match(/<!--/g) || []).length };
      window.zvxDone = true;
    })();`);
    const run = spawnSync('xvfb-run', ['-a', PYTHON, path.join(HERE, 'fixtures', 'webkit_run.py'), host.url, '60', script], {
      encoding: 'utf8', timeout: 90000, env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
    });
    assert.equal(run.status, 0, `runner failed: ${run.stderr}`);
    const r = JSON.parse(run.stdout.trim().split('\n').pop());
    assert.deepEqual(r, {
      same: true,
      head: ['<!DOCTYPE html>', '<html lang="ja">', '<head>', '<meta charset="UTF-8" />',
        '<meta name="viewport" content="width=device-width, initial-scale=1" />', '<title>a--&gt;b&lt;/script&gt;</title>'],
      title: 'a-->b</script>', pageText: '"</style>', comments: 1,
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a section number box grows with its digits and keeps them on one line, in the frame and in the saved file', async () => {
  const measure = (doc) => [...doc.querySelectorAll('.title-section > .sec-no')].map((el) => {
    const r = doc.createRange();
    r.selectNodeContents(el);
    const lines = new Set([...r.getClientRects()].map((x) => Math.round(x.top))).size;
    return { text: el.textContent, lines, fits: el.scrollWidth <= el.clientWidth + 1 };
  });
  const want = ['7', '42', '250', '1024'].map((text) => ({ text, lines: 1, fits: true }));
  const html = await fresh(() => {
    const api = ZVX.docapi;
    api.setTheme(null, 'td-QuarnelburyHtmlDocument');
    api.setDocFontSize(1.3, 0);
    const body = api.frameDoc().querySelector('.page-body');
    body.innerHTML = ['7', '42', '250', '1024'].map((n) =>
      '<div class="title-section"><span class="sec-no">' + n + '</span><h2>見出し</h2></div>').join('');
    return api.exportHtml(false);
  });
  assert.deepEqual(await page.evaluate(`(${measure})(ZVX.docapi.frameDoc())`), want, 'in the frame');
  const saved = await browser.newPage({ viewport: { width: 1100, height: 800 } });
  try {
    await saved.setContent(html);
    assert.deepEqual(await saved.evaluate(`(${measure})(document)`), want, 'in the saved file');
  } finally {
    await saved.close();
  }
});

/** A PNG of w × h pixels of one colour, written with node's own zlib. */
function solidPng(w, h, [r, g, b]) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(zlib.crc32(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4); ihdr[8] = 8; ihdr[9] = 2;
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(w).fill([r, g, b]).flat())]);
  const idat = zlib.deflateSync(Buffer.concat(Array(h).fill(row)));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]);
}

test('images in a foreign page\'s table keep their size; unsized ones still fit the page', async () => {
  // A navigation bar as generated API references write it: arrow images
  // sized by attributes beside a heading cell of width 100%.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-navtable-'));
  try {
    for (const [name, colour] of [['left.png', [200, 40, 40]], ['up.png', [40, 160, 40]], ['right.png', [40, 40, 200]]]) {
      fs.writeFileSync(path.join(dir, name), solidPng(24, 24, colour));
    }
    fs.writeFileSync(path.join(dir, 'wide.png'), solidPng(2400, 300, [90, 90, 90]));
    const nav = (img) => `<td><a href="#">${img}</a></td>`;
    const file = path.join(dir, 'api.html');
    fs.writeFileSync(file, '<!DOCTYPE html><html><head><title>API</title></head><body><div class="page">' +
      '<table class="navigation" width="100%" cellpadding="2" cellspacing="2"><tr valign="middle">' +
      nav('<img id="prev" src="left.png" width="24" height="24" border="0" alt="Prev">') +
      nav('<img id="up" src="up.png" width="24" height="24" border="0" alt="Up">') +
      nav('<img id="next" src="right.png" width="24" height="24" border="0" alt="Next">') +
      '<th width="100%" align="center">Reference Manual</th></tr></table>' +
      '<table><tr><td>図</td><td><img id="wide" src="wide.png" alt=""></td></tr></table>' +
      '<p><img id="inline" src="wide.png" alt=""></p></div></body></html>');
    const measure = (doc) => {
      const size = (id) => {
        const el = doc.getElementById(id);
        const r = el.getBoundingClientRect();
        return { w: Math.round(r.width), h: Math.round(r.height), loaded: el.complete && el.naturalWidth > 0 };
      };
      const page = doc.querySelector('.page').getBoundingClientRect();
      const fits = (id) => doc.getElementById(id).getBoundingClientRect().right <= page.right + 0.5;
      return { prev: size('prev'), up: size('up'), next: size('next'), wideFits: fits('wide'), inlineFits: fits('inline'),
        wideShrunk: size('wide').w < 2400, inlineShrunk: size('inline').w < 2400 };
    };
    const want = {
      prev: { w: 24, h: 24, loaded: true }, up: { w: 24, h: 24, loaded: true }, next: { w: 24, h: 24, loaded: true },
      wideFits: true, inlineFits: true, wideShrunk: true, inlineShrunk: true,
    };
    await page.evaluate(() => ZVX.docapi.newDocument());
    await page.evaluate((p) => ZVX.openPath(p), file);
    await page.evaluate(() => ZVX.doc.hydrating);
    await page.waitForFunction(() => [...ZVX.docapi.frameDoc().images].every((i) => i.complete && i.naturalWidth > 0));
    assert.deepEqual(await page.evaluate(`(${measure})(ZVX.docapi.frameDoc())`), want, 'in the editor');
    // The saved file beside its images, opened as a reader opens it.
    const saved = path.join(dir, 'api-saved.html');
    fs.writeFileSync(saved, await page.evaluate(() => ZVX.docapi.exportHtml(false)));
    const reader = await browser.newPage({ viewport: { width: 1100, height: 800 } });
    try {
      await reader.goto('file://' + saved);
      await reader.waitForFunction(() => [...document.images].every((i) => i.complete));
      assert.deepEqual(await reader.evaluate(`(${measure})(document)`), want, 'in the saved file');
      if (process.env.ZVX_KEEP_SHOTS) await reader.screenshot({ path: path.join(process.env.ZVX_KEEP_SHOTS, 'navtable-saved.png') });
    } finally {
      await reader.close();
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
