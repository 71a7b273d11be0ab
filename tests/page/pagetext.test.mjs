// The saved page's markup read from the live page against the cleaned
// copy's: the same bytes for every document of the corpora (the manual, the
// templates, a document of every part and variant, long documents and long
// tables with the editor's marks), and the copy wherever the live page holds
// what the cleaner or the copy's own steps would take away (hostile markup
// put straight into the live page, the cleaner's hostile vectors, an open
// in-place edit, references to files). In Chromium and in WebKitGTK.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startHost, launchBrowser, openPage, repoRoot } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';
import { VECTORS } from './fixtures/xss-vectors.mjs';

let host, browser, page;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-ready') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const listHtml = (dir) => fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
  e.isDirectory() ? listHtml(path.join(dir, e.name)) : e.name.endsWith('.html') ? [path.join(dir, e.name)] : []);
const FILES = [...listHtml(path.join(repoRoot, 'manual')), ...listHtml(path.join(repoRoot, 'templates'))];

/**
 * In the page: loads the case's document (a file by path, or a page body
 * made in the page), changes the live page as the case says, and reads
 * both roads. Returns [{ name, road, same, reads }]: road is "live" when
 * the live page's markup was taken, same that it is the copy's markup, and
 * reads that what the file reads from the page (optional library files,
 * colour themes, icons, title, scripted parts) is the same on both.
 */
async function compareInPage(cases) {
  const api = ZVX.docapi, ds = ZVX.docstyle, F = ZVX.docfile;
  const texts = {};
  api.RUNTIME.forEach((e) => { texts[e.key] = 'x'; });
  const reads = (p) => JSON.stringify([ds.needs(p), ds.usedColorThemes(p, ZVX.doc.tc), ds.usedIconIds(p),
    F.derivedTitle(p), ZVX.runtimePack.usedParts(p, texts)]);
  const wrap = (body) => '<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
    '<div class="page"><div class="page-body">' + body + '</div></div></body></html>';
  const bodies = {
    everyPart: () => ZVX.insertPartKit.buildItems().filter((it) => it.def).map((it) => it.html).join('\n'),
    paragraphs: () => Array.from({ length: 2000 }, (_, i) => `<p>段落 ${i} の本文です。<b>太字</b>と<a href="#s${i}">リンク</a></p>`).join('\n'),
    rows: () => '<table class="table"><tbody>' + Array.from({ length: 1600 }, (_, i) =>
      `<tr><td>${i}</td><td>品名 ${i}</td><td></td></tr>`).join('') + '</tbody></table>',
  };
  const out = [];
  for (const c of cases) {
    if (c.file) {
      const ok = await ZVX.openPath(c.file);
      if (!ok) { out.push({ name: c.name, error: 'not opened' }); continue; }
    } else {
      api.loadFromHtml(wrap(bodies[c.body] ? bodies[c.body]() : c.body), null, 'case.html');
    }
    ZVX.editor.setMode('edit');
    const fd = api.frameDoc();
    const live = fd.querySelector('.page');
    if (c.change) c.change(fd, live);
    const copy = api.cleanPageHtml();  // bakes the live page's values, as the save does first
    ZVX.leadBreaks.protect(copy);
    const text = ZVX.pageText.fromLive(live);
    out.push({ name: c.name, road: text === null ? 'copy' : 'live', same: text === null || text === copy.outerHTML,
      reads: text === null || reads(live) === reads(copy) });
  }
  return out;
}

// The documents of the corpora: each is saved from the live page, as the copy would be.
const CLEAN = [
  ...FILES.map((f) => ({ name: path.relative(repoRoot, f), file: f })),
  { name: 'every part and variant', body: 'everyPart' },
  { name: 'long document (later-drawn blocks)', body: 'paragraphs' },
  { name: 'long table', body: 'rows' },
  { name: 'every part, edited marks', body: 'everyPart',
    change: "live.querySelectorAll('p').forEach((p, i) => { if (i % 3 === 0) p.setAttribute('data-zvx-empty', '1'); });" },
  { name: 'text that reads like attributes', body: '<p> href="x" id="y" name="z" data-zvx-id="1"</p><p>a=&quot;b&quot;</p>' },
  { name: 'a template of clean parts', body: '<template><p class="note">雛形</p></template><p>本文</p>' },
];

// States the copy road must write: the cleaner or the copy's own steps change them.
const COPY = [
  ['an event handler', "live.querySelector('p').setAttribute('onclick', 'x()');"],
  ['an event handler of another case on SVG', "live.insertAdjacentHTML('beforeend', '<svg><circle r=\"1\"/></svg>'); live.querySelector('circle').setAttribute('ONCLICK', 'x()');"],
  ['an odd handler name from the parser', "live.insertAdjacentHTML('beforeend', '<p on\"x=1>t</p>');"],
  ['a script', "live.appendChild(fd.createElement('script'));"],
  ['a style element', "live.insertAdjacentHTML('beforeend', '<style>p{}</style>');"],
  ['an SVG foreignObject', "live.insertAdjacentHTML('beforeend', '<svg><foreignObject><p>x</p></foreignObject></svg>');"],
  ['an SVG animation', "live.insertAdjacentHTML('beforeend', '<svg><a><animate attributeName=\"href\" to=\"javascript:x()\"/></a></svg>');"],
  ['a script link', "live.insertAdjacentHTML('beforeend', '<a href=\" java\tscript:x()\">a</a>');"],
  ['an xlink script link', "live.insertAdjacentHTML('beforeend', '<svg><a xlink:href=\"javascript:x()\"><text>a</text></a></svg>');"],
  ['a clobbering name', "live.insertAdjacentHTML('beforeend', '<img name=\"querySelector\" src=\"data:,x\">');"],
  ['a clobbering form control', "live.insertAdjacentHTML('beforeend', '<form><input name=\"attributes\"></form>');"],
  ['a handler inside a template', "live.insertAdjacentHTML('beforeend', '<template><img src=\"x\" onerror=\"x()\"></template>');"],
  ['a mark text among marked blocks', "live.querySelector('p').textContent = ' data-zvx-later=\"\"';"],
  ['an open in-place edit', "const p = live.querySelector('p'); p.classList.add('zvx-inline-on'); p.setAttribute('contenteditable', 'true');"],
  ['a caret marker', "live.querySelector('p').insertAdjacentHTML('beforeend', '<span data-zvx-caret=\"1\"></span>');"],
  ['a file reference', "live.insertAdjacentHTML('beforeend', '<img src=\"x.png\" data-zvx-abspath=\"/tmp/x.png\">');"],
  ['a runtime element', "live.insertAdjacentHTML('beforeend', '<div data-zvx-runtime=\"1\">x</div>');"],
  ['a leading line feed in a pre', "const pre = fd.createElement('pre'); pre.textContent = '\\n\\ncode'; live.appendChild(pre);"],
  ['a mark with an escaped value', "live.querySelector('p').setAttribute('data-zvx-rows', 'a\"b');"],
].map(([name, change]) => ({ name, body: 'paragraphs', change }));

// The cleaner's hostile vectors put into the live page past the cleaner:
// whichever road a save takes, it writes what the cleaned copy holds. Form
// controls that hide their form's members stay out: the form-save baking
// that every save runs first on the live page walks such a form for ever
// (the cleaner removes those names on every road into the page, and the
// clobbering form control of COPY stands for them here).
const HOSTILE = VECTORS.map(([name, html], n) => ({
  name: 'vector ' + n + ': ' + name, body: '<p>前</p>', change: `live.insertAdjacentHTML('beforeend', ${JSON.stringify(html)});`,
})).filter((c) => !/: form (control|hiding)/.test(c.name));

function check(results, cases, { copyRoad = [] } = {}) {
  assert.equal(results.length, cases.length);
  for (const r of results) {
    assert.equal(r.error, undefined, r.name);
    assert.ok(r.same, `${r.name}: the live page's markup differs from the copy's`);
    assert.ok(r.reads, `${r.name}: the file reads something else from the live page`);
  }
  for (const name of copyRoad) {
    assert.equal(results.find((r) => r.name === name).road, 'copy', `${name}: only the copy is right here`);
  }
}

/**
 * The scripts that run compareInPage over the cases, a few cases each (a
 * WebKitGTK step must settle within its runner's wait). The changes go in
 * as function literals of the evaluated source: the page's policy runs no
 * text as code.
 */
function scripts(cases, per = 8) {
  const literal = (c) => `{name:${JSON.stringify(c.name)},file:${JSON.stringify(c.file || null)},` +
    `body:${JSON.stringify(c.body || null)},change:${c.change ? `function(fd,live){${c.change}}` : 'null'}}`;
  const out = [];
  for (let i = 0; i < cases.length; i += per) {
    out.push(`(${compareInPage.toString()})([${cases.slice(i, i + per).map(literal).join(',')}])`);
  }
  return out;
}

const ALL = [...CLEAN, ...COPY, ...HOSTILE];

test('the live page is saved byte for byte as its cleaned copy (Chromium)', async () => {
  const results = [];
  for (const script of scripts(ALL)) results.push(...await page.evaluate(script));
  check(results, ALL, { copyRoad: COPY.map((c) => c.name) });
  // The road is taken: every clean document of the corpora is read from the live page.
  assert.deepEqual(results.filter((r, i) => i < CLEAN.length && r.road !== 'live').map((r) => r.name), []);
});

const skip = webkitSkipReason();

test('the live page is saved byte for byte as its cleaned copy (WebKitGTK)', { skip }, async () => {
  const r = await runWebkitSteps(host.url, scripts(ALL).map((script) => ({ script })));
  assert.equal(r.status, 0, r.stderr);
  const results = r.results.flatMap((s) => s.value);
  check(results, ALL, { copyRoad: COPY.map((c) => c.name) });
  assert.deepEqual(results.filter((x, i) => i < CLEAN.length && x.road !== 'live').map((x) => x.name), []);
});
