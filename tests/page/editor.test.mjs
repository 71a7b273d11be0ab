// The edit-mode core in headless Chromium against the real router: binding
// to a new frame with its normalisers, the change road with undo and redo,
// modes, selection by mouse and keys, frames under zoom, part operations
// with the parts clipboard (two pages share the host's clipboard as two
// windows share the desktop's), zoom and formatting marks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';
import { FRAME_PROBE, FRAME_FIXTURE, SCROLL_PROBE, SCROLL_FIXTURE } from './editor-geometry.mjs';

let host, browser, page, errors;
// The page's security policy reports the handler attributes of the hostile
// inserts below as it blocks them; every other console error is a fault.
const faults = () => errors.filter((e) => !/^Executing inline event handler violates/.test(e));

const ready = (p) => p.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await ready(page);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

/** Loads a document into the page (a fresh frame, history and selection). */
function load(p, bodyHtml) {
  return p.evaluate((html) => {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort">' + html + '</body></html>', null, 't.html');
    document.getElementById('zvxToast').textContent = '';
  }, bodyHtml);
}

const toastText = (p = page) => p.evaluate(() => document.getElementById('zvxToast').textContent);
const clearToast = (p = page) => p.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
const frame = (p = page) => p.frameLocator('#docFrame');
const nextFrame = (p = page) => p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** Waits until the host's clipboard text matches (copies write it asynchronously). */
async function clipboardHolds(re) {
  for (let i = 0; i < 100; i++) {
    const r = await host.invoke('clipboard_read_text', {});
    if (r.ok && re.test(r.value)) return r.value;
    await new Promise((res) => setTimeout(res, 20));
  }
  throw new Error('clipboard never matched ' + re);
}

const BODY = (inner) => '<div class="page"><div class="page-body">' + inner + '</div></div>';
const SEC = (no, inner = '<p>本文</p>') =>
  `<section class="block"><div class="title-section"><span class="sec-no">${no}</span><h2>見出し${no}</h2></div>` +
  `<div class="indent">${inner}</div></section>`;

test('attach binds the chrome and brings older markup into the current form without a dirty mark', async () => {
  await load(page, BODY(
    '<table class="table"><tbody><tr><td>bare <b>text</b></td><td></td><td><p>ok</p></td></tr></tbody></table>' +
    '<ul class="list-disc"><li>text<ul><li>inner</li></ul></li></ul>' +
    '<div class="panel url"><strong>Title</strong>\n<br><a href="https://example.com/">link</a></div>' +
    '<div class="flow"><div class="node"><span class="ico">i</span><span><span class="nm">N</span></span><span class="ds">D</span></div></div>' +
    '<div class="zvx-layers ink-light"><div class="lay wave"></div><div class="lay body"><p>x</p></div></div>' +
    SEC(1, '')));
  const r = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const q = (s) => fd.querySelector(s);
    return {
      css: !!q('style#zvx-editor-css[data-zvx-runtime="1"]'),
      overlay: [...q('#zvx-overlay').children].map((c) => c.className),
      overlayLast: fd.body.lastElementChild.id,
      editClass: fd.body.classList.contains('zvx-edit'),
      hint: document.getElementById('statusHint').textContent,
      cells: [...fd.querySelectorAll('td')].map((td) => td.innerHTML),
      li: q('.list-disc > li').innerHTML,
      panel: q('.panel.url').innerHTML,
      node: q('.node').innerHTML,
      ink: q('.zvx-layers').classList.contains('ink-light'),
      emptyIndent: q('section .indent').getAttribute('data-zvx-empty'),
      pageMarked: q('.page').hasAttribute('data-zvx-empty'),
      dirty: ZVX.doc.dirty,
      undo: ZVX.editorKit.state.undoStack.length,
    };
  });
  assert.equal(r.css, true);
  assert.deepEqual(r.overlay, ['zvx-ov-find', 'zvx-ov-fmt', 'zvx-ov-marks', 'zvx-ov-hovtags', 'zvx-ov-tags']);
  assert.equal(r.overlayLast, 'zvx-overlay');
  assert.equal(r.editClass, true);
  assert.match(r.hint, /^クリック=選択 \/ Ctrl\+クリック=同階層の複数選択/);
  assert.deepEqual(r.cells, ['<p>bare <b>text</b></p>', '', '<p>ok</p>']);
  assert.equal(r.li, '<p>text</p><ul><li><p>inner</p></li></ul>');
  assert.equal(r.panel, '<div class="panel-title">Title</div>\n<p><a href="https://example.com/">link</a></p>');
  assert.equal(r.node, '<span class="ico">i</span><div class="nbody"><span class="nm">N</span><span class="ds">D</span></div>');
  assert.equal(r.ink, false, 'a wave is no background for light ink');
  assert.equal(r.emptyIndent, '1');
  assert.equal(r.pageMarked, false);
  assert.equal(r.dirty, false);
  assert.equal(r.undo, 0);
  // A second run changes nothing.
  const same = await page.evaluate(() => {
    const page = ZVX.editorKit.pageEl();
    const before = page.outerHTML;
    ZVX.editorKit.afterChange(false);
    return before === page.outerHTML;
  });
  assert.equal(same, true);
  assert.deepEqual(faults(), []);
});

test('a rebuilt frame carries the chrome and the settings as the attach sets them, once', async () => {
  // [stored mode, stored zoom, body font of the document, opened from a file]
  const cases = [
    ['edit', 1, '', false], ['view', 0.8, '', false], ['edit', 1.5, '', true],
    ['edit', 1, '"Noto Serif JP", serif', true], ['edit', 1, 'x; color: red', true],
    ['edit', 1, 'x</style><p id="out">', true],
  ];
  const r = await page.evaluate((cases) => cases.map(([mode, zoom, font, opened]) => {
    const ui = ZVX.state.ui;
    const kept = { mode: ui.mode, docZoom: ui.docZoom };
    ui.mode = mode;
    ui.docZoom = zoom;
    try {
      ZVX.docapi.newDocument();
      if (font) ZVX.doc.settings.fontBody = font;
      if (opened) ZVX.docapi.loadFromHtml(ZVX.docapi.exportHtml(true), null, 't.html');
      const fd = ZVX.docapi.frameDoc();
      // What the attach would write: set again, it must change nothing.
      const seen = [];
      const mo = new MutationObserver((recs) => recs.forEach((m) => seen.push(m.type + ' ' + (m.target.id || m.target.localName) +
        ' ' + (m.attributeName || [...m.addedNodes, ...m.removedNodes].map((n) => n.id || n.nodeName).join(',')))));
      [fd.documentElement, fd.head, fd.body].forEach((el) => mo.observe(el, { attributes: true, childList: true, characterData: true }));
      mo.observe(fd.head, { subtree: true, characterData: true, childList: true });
      ZVX.docapi.applyDocSettings();
      ZVX.editorKit.applyZoom();
      ZVX.editor.setMode(mode);
      const changed = seen.concat(mo.takeRecords().map((m) => m.type + ' ' + (m.target.id || m.target.localName)));
      mo.disconnect();
      const fresh = document.createElement('div');
      ZVX.docSettings.applyVars(fresh, ZVX.doc.settings);
      return {
        changed,
        styles: ['zvx-editor-css', 'zvx-page-orient'].map((id) => fd.querySelectorAll('style#' + id).length),
        edit: fd.body.classList.contains('zvx-edit'),
        bodyStyle: fd.body.getAttribute('style'), freshStyle: fresh.getAttribute('style'),
        color: fd.body.style.color, out: !!fd.getElementById('out'),
        zoom: fd.documentElement.style.getPropertyValue('--doc-zoom'),
        fixedW: fd.documentElement.style.getPropertyValue('--page-fixed-w'),
      };
    } finally {
      ui.mode = kept.mode;
      ui.docZoom = kept.docZoom;
      ZVX.docapi.newDocument();
    }
  }), cases);
  cases.forEach(([mode, zoom, font, opened], i) => {
    const c = r[i];
    const name = JSON.stringify(cases[i]);
    assert.deepEqual(c.changed, [], name);
    assert.deepEqual(c.styles, [1, 1], name);
    assert.equal(c.edit, mode === 'edit', name);
    assert.equal(c.bodyStyle, c.freshStyle, name);
    assert.equal(c.color, '', name);
    assert.equal(c.out, false, name);
    assert.equal(c.zoom, String(zoom), name);
    assert.match(c.fixedW, zoom > 1 ? /^\d+(\.\d+)?px$/ : /^auto$/, name);
  });
  assert.deepEqual(faults(), []);
});

test('a long table is drawn around the view and saved whole, its cells as a short table has them', async () => {
  // 1,500 rows, alternately bare and already in paragraphs, a nested table
  // that is not a part in one cell, and a short table that is never windowed.
  const N = 1500;
  const row = (i) => i % 2
    ? `<tr><td>${i}</td><td>名 <b>${i}</b></td><td></td></tr>`
    : `<tr><td><p>${i}</p></td><td><p>名 <b>${i}</b></p></td><td></td></tr>`;
  const nested = '<table><tbody><tr><td>inner</td></tr></tbody></table>';
  const rows = Array.from({ length: N }, (_, i) => (i === 7 ? `<tr><td>7</td><td>${nested}</td><td></td></tr>` : row(i))).join('');
  await load(page, BODY('<table class="table"><thead><tr><th>番号</th><th>名</th><th>空</th></tr></thead><tbody>' + rows +
    '</tbody></table><table class="table small"><tbody><tr><td>a</td><td><p>b</p></td></tr></tbody></table>'));
  const shown = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const tb = fd.querySelector('table.table:not(.small) > tbody');
    const drawn = [...tb.rows].map((tr, i) => (fd.defaultView.getComputedStyle(tr).display !== 'none' ? i : -1)).filter((i) => i >= 0);
    return { first: drawn[0], last: drawn[drawn.length - 1], count: drawn.length, window: ZVX.tableRows.windows() };
  });
  const atTop = await shown();
  assert.equal(atTop.first, 0);
  assert.ok(atTop.count < N / 2 && atTop.count === atTop.last + 1, JSON.stringify(atTop));
  assert.deepEqual(atTop.window, [{ a: 0, b: atTop.count, n: N }], 'the short table has no window');
  const layout = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const tb = fd.querySelector('table.table:not(.small) > tbody');
    // The rows not drawn keep their place: the table is about as tall as all its rows.
    const h = tb.rows[0].offsetHeight;
    return { ratio: tb.offsetHeight / (h * tb.rows.length), small: fd.querySelector('.small > tbody').hasAttribute('data-zvx-rows') };
  });
  assert.ok(layout.ratio > 0.8 && layout.ratio < 1.25, JSON.stringify(layout));
  assert.equal(layout.small, false);

  // Scrolling far down draws the rows there; a find or a selection brought into view draws its row.
  await page.evaluate(() => {
    const fw = document.getElementById('docFrame').contentWindow;
    fw.scrollTo(0, fw.document.documentElement.scrollHeight);
  });
  await page.waitForFunction(() => { const w = ZVX.tableRows.windows()[0]; return w && w.b === w.n; }, null, { timeout: 5000 });
  const atEnd = await shown();
  assert.equal(atEnd.last, N - 1);
  const revealed = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const cell = fd.querySelector('table.table:not(.small) > tbody').rows[300].cells[1];
    ZVX.editor.scrollPartIntoView(cell);
    const w = ZVX.tableRows.windows()[0];
    return { inWindow: w.a <= 300 && 300 < w.b, box: cell.getBoundingClientRect().height > 0 };
  });
  assert.deepEqual(revealed, { inWindow: true, box: true });

  // On paper every row is drawn.
  await page.emulateMedia({ media: 'print' });
  const printed = await shown();
  await page.emulateMedia({ media: 'screen' });
  assert.equal(printed.count, N);

  // The saved file holds every row in order with every cell in a paragraph,
  // as before, and none of the window's marks; a copied part neither.
  const saved = await page.evaluate(() => {
    const d = new DOMParser().parseFromString(ZVX.docapi.exportHtml(false), 'text/html');
    const big = d.querySelector('table.table:not(.small)');
    const own = (tb) => [...tb.children].filter((tr) => tr.localName === 'tr');
    const fd = document.getElementById('docFrame').contentDocument;
    return {
      rows: own(big.tBodies[0]).map((tr) => tr.cells[0].textContent),
      cells: own(big.tBodies[0]).slice(0, 3).map((tr) => [...tr.cells].map((c) => c.innerHTML)),
      nested: own(big.tBodies[0])[7].cells[1].innerHTML,
      small: d.querySelector('.small td').parentElement.innerHTML,
      marks: d.querySelectorAll('[data-zvx-rows]').length,
      copied: /data-zvx-rows/.test(ZVX.editor.cleanHtml(fd.querySelector('table.table').outerHTML)),
      live: fd.querySelectorAll('[data-zvx-rows]').length,
      dirty: ZVX.doc.dirty,
    };
  });
  assert.deepEqual(saved.rows, Array.from({ length: N }, (_, i) => String(i)));
  assert.deepEqual(saved.cells, [['<p>0</p>', '<p>名 <b>0</b></p>', ''], ['<p>1</p>', '<p>名 <b>1</b></p>', ''], ['<p>2</p>', '<p>名 <b>2</b></p>', '']]);
  assert.equal(saved.nested, nested, 'a nested table that is no part keeps its bare cell');
  assert.equal(saved.small, '<td><p>a</p></td><td><p>b</p></td>');
  assert.equal(saved.marks, 0);
  assert.equal(saved.copied, false);
  assert.equal(saved.live, 1);
  assert.equal(saved.dirty, false, 'drawing part of a table is no change');

  // Shortened below the limit (here by undoable deletion), the table is drawn whole again.
  await page.evaluate(() => ZVX.editor.applyChange(() => {
    const tb = document.getElementById('docFrame').contentDocument.querySelector('table.table > tbody');
    while (tb.rows.length > 10) tb.lastElementChild.remove();
  }));
  const short = await shown();
  assert.equal(short.count, 10);
  assert.deepEqual(short.window, []);
  assert.deepEqual(faults(), []);
});

test('empty containers are marked as a look at every element would mark them', async () => {
  // Every part of the catalogue, twice: once as it comes, once emptied.
  const r = await page.evaluate(() => {
    const html = ZVX.registry.filter((d) => typeof d.html === 'string').map((d) => d.html).join('\n');
    const empty = html.replace(/<(p|h[1-6]|li|span)([^>]*)>[^<]*<\/\1>/g, '');
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
      html + empty + '<div class="unknown-kind"></div><section class="Block"></section></div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
    const page = ZVX.docapi.frameDoc().querySelector('.page');
    const marked = () => [...page.querySelectorAll('[data-zvx-empty]')].map((el) => el.tagName + '.' + el.className);
    ZVX.editorKit.markEmpty(page);
    const fast = marked();
    // A definition without a gate makes every element a candidate.
    ZVX.registry.push({ type: 'zz-ungated', container: true, match: () => false });
    let all;
    try {
      page.querySelectorAll('[data-zvx-empty]').forEach((el) => el.removeAttribute('data-zvx-empty'));
      ZVX.editorKit.markEmpty(page);
      all = marked();
    } finally { ZVX.registry.pop(); }
    return { fast, all };
  });
  assert.ok(r.fast.length > 10, String(r.fast.length));
  assert.deepEqual(r.fast, r.all);
});

test('copy boxes get the buttons their classes ask for', async () => {
  const CASES = [
    { cls: 'cb-b-both', bar: '<button class="cb-btn">コピー</button>', classes: 'zvx-copybox cb-x-md', buttons: ['cb-btn|コピー', 'cb-btn cb-btn-md|Markdown'] },
    { cls: 'cb-b-md', bar: '<button class="cb-btn">写す</button>', classes: 'zvx-copybox cb-x-md cb-x-nocopy', buttons: ['cb-btn cb-btn-md|Markdown'] },
    { cls: 'cb-x-nocopy', bar: '', classes: 'zvx-copybox', buttons: ['cb-btn|コピー'] },
    { cls: 'cb-x-mail', bar: '<button class="cb-btn cb-btn-md">Markdown</button>', classes: 'zvx-copybox cb-x-mail', buttons: ['cb-btn|コピー', 'cb-btn cb-btn-mail|メール用'] },
    { cls: 'cb-x-ask cb-x-md cb-x-mail', bar: '<button class="cb-btn">コピー</button><button class="cb-btn cb-btn-md">M</button>', classes: 'zvx-copybox cb-x-ask cb-x-md cb-x-mail', buttons: ['cb-btn cb-btn-ask|コピー|copy,md,mail'] },
  ];
  await load(page, BODY(CASES.map((c) => `<div class="zvx-copybox ${c.cls}"><div class="cb-bar">${c.bar}</div><pre class="cb-body">x</pre></div>`).join('')));
  const got = await page.evaluate(() => [...document.getElementById('docFrame').contentDocument.querySelectorAll('.zvx-copybox')].map((b) => ({
    classes: b.className,
    buttons: [...b.querySelectorAll(':scope > .cb-bar > button')].map((x) => [x.className, x.textContent, x.getAttribute('data-modes')].filter((v) => v !== null).join('|')),
  })));
  CASES.forEach((c, i) => assert.deepEqual(got[i], { classes: c.classes, buttons: c.buttons }, c.cls));
});

test('history: 60 steps kept, undo and redo restore the selection and mark the document changed', async () => {
  await load(page, BODY(SEC(1)));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const body = () => ZVX.editorKit.pageEl().querySelector('.page-body');
    for (let i = 0; i < 61; i++) ed.applyChange(() => { const p = document.getElementById('docFrame').contentDocument.createElement('p'); p.textContent = 'n' + i; body().appendChild(p); });
    let undone = 0;
    const toastEl = document.getElementById('zvxToast');
    toastEl.textContent = '';
    while (undone < 70) { ed.undo(); if (toastEl.textContent) break; undone++; }
    return { undone, toast: toastEl.textContent, left: body().querySelectorAll(':scope > p').length, redo: ZVX.editorKit.state.redoStack.length };
  });
  assert.deepEqual(r, { undone: 60, toast: 'これ以上元に戻せません', left: 1, redo: 60 });

  // A change after a save, then undo: the screen differs from the file again.
  const dirty = await page.evaluate(() => {
    const ed = ZVX.editor;
    ed.applyChange(() => { ZVX.editorKit.pageEl().querySelector('.page-body p').textContent = 'after save'; });
    ZVX.doc.dirty = false;  // what the save road does once the file is written
    const gen = ZVX.doc.editGen;
    ed.undo();
    return { dirty: ZVX.doc.dirty, moved: ZVX.doc.editGen > gen };
  });
  assert.deepEqual(dirty, { dirty: true, moved: true });

  // Undo selects what was selected before the change; redo what was selected at the undo.
  const sel = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const section = fd.querySelector('section.block');
    ed.select([section]);
    ed.insertHtmlRelative(section, '<p>added</p>', 'inside');
    const afterInsert = ed.primary().textContent;
    ed.undo();
    const afterUndo = ed.primary() && ed.primary().matches('section.block');
    ed.redo();
    const afterRedo = ed.primary() && ed.primary().textContent;
    // A new change clears the redo history; redo then does nothing and says nothing.
    ed.undo();
    ed.applyChange(() => {});
    document.getElementById('zvxToast').textContent = '';
    const html = ZVX.editorKit.pageEl().outerHTML;
    ed.redo();
    return { afterInsert, afterUndo, afterRedo, redoQuiet: document.getElementById('zvxToast').textContent === '' && html === ZVX.editorKit.pageEl().outerHTML };
  });
  assert.deepEqual(sel, { afterInsert: 'added', afterUndo: true, afterRedo: 'added', redoQuiet: true });
});

test('undo and redo put back what changed only: the untouched parts stay the same nodes', async () => {
  const doc = BODY(SEC(1, '<p id="u1">一</p><p id="u2">二<b>太字</b></p><p id="u3">三</p>') + '<p id="u4">四</p>\n<p id="u5">五</p>');
  // Each change as applyChange runs it, on the frame document.
  const cases = [
    ['text typed into one paragraph', 'fd.getElementById("u2").firstChild.data += "追加"'],
    ['a paragraph split in two', 'const p = fd.createElement("p"); p.textContent = "新"; fd.getElementById("u2").after(p)'],
    ['a paragraph removed', 'fd.getElementById("u3").remove()'],
    ['two neighbours changed', 'fd.getElementById("u4").textContent = "x"; fd.getElementById("u5").textContent = "y"'],
    ['a part\'s attribute', 'fd.querySelector("section.block").classList.add("u-noprint")'],
    ['the page itself', 'fd.querySelector(".page").setAttribute("data-k", "1")'],
    ['everything emptied', 'fd.querySelector(".page-body").textContent = ""'],
  ];
  for (const [what, change] of cases) {
    await load(page, doc);
    const r = await page.evaluate((change) => {
      const fd = document.getElementById('docFrame').contentDocument;
      const pageEl = () => fd.querySelector('.page');
      const html = () => pageEl().outerHTML;
      const ids = ['u1', 'u3', 'u5'];
      const keep = () => ids.map((id) => fd.getElementById(id));
      const before = html(), kept = keep();
      ZVX.editor.applyChange(new Function('fd', change).bind(null, fd));
      const changed = html(), keptChanged = keep();
      ZVX.editor.undo();
      const undone = html() === before;
      // A node is kept when nothing in it or at its place changed.
      const sameUndo = keep().map((el, k) => el === kept[k]);
      ZVX.editor.redo();
      const redone = html() === changed;
      const sameRedo = keep().map((el, k) => el === keptChanged[k]);
      return { undone, redone, sameUndo, sameRedo };
    }, change);
    const untouched = (same, label) => {
      // The nodes the change did not touch are the ones that must stay.
      const expect = { 'a paragraph removed': [true, false, true], 'two neighbours changed': [true, true, false],
        'a part\'s attribute': [false, false, true],
        'the page itself': [false, false, false], 'everything emptied': [false, false, false] }[label] || [true, true, true];
      return same.map((v, k) => v || !expect[k]).every(Boolean);
    };
    assert.deepEqual([r.undone, r.redone], [true, true], what);
    assert.ok(untouched(r.sameUndo, what), `${what}: undo kept ${r.sameUndo}`);
    assert.ok(untouched(r.sameRedo, what), `${what}: redo kept ${r.sameRedo}`);
  }
  assert.deepEqual(faults(), []);
});

test('undo in a long document keeps the blocks drawn as they are, and a large change still comes back whole', async () => {
  const n = 2000;
  await load(page, BODY(Array.from({ length: n }, (_, i) => `<p id="L${i}">段落 ${i}</p>`).join('')));
  const r = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const body = fd.querySelector('.page-body');
    // The page without the screen's marks of blocks not drawn yet.
    const html = () => { const c = fd.querySelector('.page').cloneNode(true); ZVX.laterBlocks.strip(c); return c.outerHTML; };
    const drawn = () => body.querySelectorAll(':scope > :not([data-zvx-later])').length;
    const before = html(), drawnBefore = drawn(), far = fd.getElementById('L1500'), near = fd.getElementById('L200');
    // A paragraph added near the top moves the first undrawn block by one.
    ZVX.editor.applyChange(() => { const p = fd.createElement('p'); p.textContent = '新'; fd.getElementById('L5').after(p); });
    ZVX.editor.undo();
    const small = { same: html() === before, kept: fd.getElementById('L1500') === far && fd.getElementById('L200') === near,
      drawn: drawn() >= drawnBefore };
    // Four hundred paragraphs removed: put back by building the page anew.
    ZVX.editor.applyChange(() => { for (let i = 10; i < 410; i++) fd.getElementById('L' + i).remove(); });
    ZVX.editor.undo();
    const large = { same: html() === before, count: fd.querySelectorAll('.page-body > p').length };
    return { small, large };
  });
  assert.deepEqual(r, { small: { same: true, kept: true, drawn: true }, large: { same: true, count: n } });
  assert.deepEqual(faults(), []);
});

test('a selection mark leads to the nearest part on its path when its end moved', async () => {
  await load(page, BODY(SEC(1, '<p>a</p><p>b</p>')));
  const got = await page.evaluate(() => {
    const kit = ZVX.editorKit;
    const page = kit.pageEl();
    const b = page.querySelectorAll('.indent p')[1];
    const mark = kit.markOf(b, page);
    const name = (el) => el ? (el.className || el.tagName.toLowerCase()) + ':' + el.textContent.slice(0, 3) : null;
    return {
      mark,
      exact: name(kit.resolveMark(mark, page)),
      otherTag: name(kit.resolveMark({ idx: mark.idx, tag: 'H2' }, page)),
      gone: name(kit.resolveMark({ idx: mark.idx.slice(0, -1).concat([9]), tag: 'P' }, page)),
      outside: kit.markOf(page, page),
    };
  });
  assert.deepEqual(got.mark, { idx: [0, 0, 1, 1], tag: 'P' });
  assert.equal(got.exact, 'p:b');
  assert.match(got.otherTag, /^indent:/);
  assert.match(got.gone, /^indent:/);
  assert.equal(got.outside, null);
});

test('view mode shows the output, starts the runtimes, hands web links out and is remembered', async () => {
  await load(page, BODY(SEC(1, '') + '<p><a href="https://example.com/x">web</a> <a href="#%E7%9B%AE">jump</a></p><p id="目">target</p>'));
  await page.evaluate(() => {
    window.__calls = [];
    const api = ZVX.docapi;
    window.__rt = { start: api.runtimeStart, stop: api.runtimeStop, invoke: ZVX.host.invoke };
    api.runtimeStart = (root) => window.__calls.push('start:' + (root.nodeType === 9));
    api.runtimeStop = () => window.__calls.push('stop');
    ZVX.host.invoke = (cmd, args) => { if (cmd === 'open_external') { window.__calls.push('open:' + args.url); return Promise.resolve(null); } return window.__rt.invoke(cmd, args); };
    window.__empty = document.getElementById('docFrame').contentDocument.querySelectorAll('[data-zvx-empty]').length;
    ZVX.editor.setMode('view');
  });
  await frame().locator('a[href^="https"]').click();
  const v = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    return {
      mode: ZVX.editor.mode, edit: fd.body.classList.contains('zvx-edit'),
      empty: fd.querySelectorAll('[data-zvx-empty]').length,
      view: document.getElementById('btnModeView').classList.contains('active'),
      hint: document.getElementById('statusHint').textContent,
      stored: ZVX.state.ui.mode, marks: fd.querySelector('.zvx-ov-marks').innerHTML, calls: window.__calls.slice(),
      url: fd.location.href,
    };
  });
  assert.equal(v.mode, 'view');
  assert.equal(v.edit, false);
  assert.equal(v.empty, 0);
  assert.equal(v.view, true);
  assert.equal(v.hint, '表示モード（出力されるHTMLのイメージ）');
  assert.equal(v.stored, 'view');
  assert.equal(v.marks, '');
  assert.deepEqual(v.calls, ['start:true', 'open:https://example.com/x']);
  assert.doesNotMatch(v.url, /example\.com/);
  // A percent-encoded hash scrolls to the element of the decoded id, without navigating.
  await frame().locator('a[href^="#"]').click();
  assert.doesNotMatch(await page.evaluate(() => document.getElementById('docFrame').contentDocument.location.href), /#/);
  const back = await page.evaluate(() => {
    ZVX.editor.setMode('edit');
    const fd = document.getElementById('docFrame').contentDocument;
    const r = { calls: window.__calls.slice(-1), empty: fd.querySelectorAll('[data-zvx-empty]').length === window.__empty && window.__empty > 0, stored: ZVX.state.ui.mode };
    Object.assign(ZVX.docapi, { runtimeStart: window.__rt.start, runtimeStop: window.__rt.stop });
    ZVX.host.invoke = window.__rt.invoke;
    return r;
  });
  assert.deepEqual(back, { calls: ['stop'], empty: true, stored: 'edit' });
});

test('mouse selection: click, Ctrl+click on one level, Shift ranges around the anchor, tags and breadcrumb', async () => {
  await load(page, BODY(SEC(1, '<p class="a">A</p><p class="b">B</p><p class="c">C</p><p class="d">D</p>') + SEC(2, '<p class="x">X</p>')));
  const f = frame();
  const sel = () => page.evaluate(() => ZVX.editor.sel.map((e) => e.className || e.tagName));
  await f.locator('p.a').click();
  assert.deepEqual(await sel(), ['a']);
  const tags = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    return {
      row: [...fd.querySelectorAll('.zvx-ov-tags .selc .selt')].map((t) => [t.textContent, t.className, t.title]),
      seps: fd.querySelectorAll('.zvx-ov-tags .selsep').length,
      bc: [...document.querySelectorAll('#breadcrumb button.bc')].map((b) => [b.textContent, b.className]),
    };
  });
  assert.deepEqual(tags.row.at(-1), ['段落', 'selt cur', '選択中']);
  assert.equal(tags.row[0][2], 'クリックでこの親パーツを選択');
  assert.equal(tags.seps, tags.row.length - 1);
  assert.deepEqual(tags.bc.map((b) => b[0]), tags.row.map((t) => t[0]));
  assert.equal(tags.bc.at(-1)[1], 'bc cur');

  await f.locator('p.c').click({ modifiers: ['Control'] });
  assert.deepEqual(await sel(), ['a', 'c']);
  assert.equal(await page.evaluate(() => document.getElementById('docFrame').contentDocument.querySelectorAll('.zvx-ov-tags .sell').length), 2);
  await clearToast();
  await f.locator('p.x').click({ modifiers: ['Control'] });
  assert.equal(await toastText(), '複数選択できるのは同じ階層のパーツのみです');
  assert.deepEqual(await sel(), ['a', 'c']);
  // Shift after Ctrl ranges from the Ctrl-clicked part; the other side flips around the same anchor.
  await f.locator('p.d').click({ modifiers: ['Shift'] });
  assert.deepEqual(await sel(), ['c', 'd']);
  await f.locator('p.a').click({ modifiers: ['Shift'] });
  assert.deepEqual(await sel(), ['a', 'b', 'c']);
  // A parent tag selects the parent; the breadcrumb selects any level.
  await f.locator('p.b').click();
  await f.locator('.zvx-ov-tags .selt').nth(-2).click();
  assert.deepEqual(await sel(), ['indent']);
  await page.locator('#breadcrumb button.bc').first().click();
  const top = await sel();
  assert.equal(top.length, 1);
  // A click on no part clears the selection.
  await page.evaluate(() => ZVX.editor.select([]));
  assert.deepEqual(await page.evaluate(() => document.getElementById('breadcrumb').innerHTML), '');
});

test('keyboard-side selection: siblings, parent, child, range steps and select-all', async () => {
  await load(page, BODY(SEC(1, '<p class="a">A</p><p class="b">B</p><p class="c">C</p>')));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const name = () => ed.sel.map((e) => e.className || e.tagName).join(',');
    const out = [];
    ed.select([]);
    ed.navSibling(1); out.push(name());            // nothing selected: the first part only
    const fd = document.getElementById('docFrame').contentDocument;
    ed.select([fd.querySelector('p.a')]);
    ed.navSibling(-1); out.push(name());           // at the start: no wrap
    ed.navSibling(1); out.push(name());
    ed.rangeStep(1); out.push(name());
    ed.rangeStep(1); out.push(name());             // at the end: nothing more
    ed.rangeStep(-1); out.push(name());
    ed.navParent(); out.push(name());
    ed.navChild(); out.push(name());
    ed.selectSiblings(); out.push(name());
    return out;
  });
  assert.deepEqual(r.slice(1), ['a', 'b', 'b,c', 'b,c', 'b', 'indent', 'a', 'a,b,c']);
  assert.ok(r[0].length > 0);
});

test('the selection frame lies on the part at zoom 1 and 1.5 (Chromium)', async () => {
  await load(page, FRAME_FIXTURE);
  for (const zoom of [1, 1.5]) {
    const r = JSON.parse(await page.evaluate(`(${FRAME_PROBE})(${zoom})`));
    assert.equal(r.zoom, zoom);
    assert.deepEqual(r.inside, [true, true, true, true], `inside at ${zoom}`);
    assert.deepEqual(r.outside, [false, false, false, false], `outside at ${zoom}`);
    assert.ok(Math.abs(r.width - 300 * zoom) <= 1, `width ${r.width} at ${zoom}`);
  }
  // The tag row of a part at the very top sits inside its top edge.
  const row = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const first = fd.querySelector('.page').firstElementChild;
    ZVX.editor.select([first]);
    const b = first.getBoundingClientRect(), t = fd.querySelector('.selc').getBoundingClientRect();
    return { partTop: b.top + fd.defaultView.scrollY, rowTop: t.top + fd.defaultView.scrollY };
  });
  assert.ok(row.rowTop >= 2, JSON.stringify(row));
});

test('frames and formatting marks stay on their parts on a scrolled, zoomed page and after insert and undo (Chromium)', async () => {
  await load(page, SCROLL_FIXTURE);
  for (const zoom of [0.87, 1, 1.5]) assert.deepEqual(await page.evaluate(`(${SCROLL_PROBE})(${zoom})`), [], `zoom ${zoom}`);
});

test('insert before, after and inside, each one undo step; an empty insert changes nothing', async () => {
  await load(page, BODY(SEC(1, '<p class="t">T</p>') + '<ul class="list-disc"><li><p>one</p></li></ul>'));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor, kit = ZVX.editorKit;
    const fd = document.getElementById('docFrame').contentDocument;
    const t = fd.querySelector('p.t');
    const steps = () => kit.state.undoStack.length;
    const out = {};
    ed.insertHtmlRelative(t, '<p>before</p>', 'before');
    ed.insertHtmlRelative(t, '<p>after1</p><p>after2</p>', 'after');
    ed.insertHtmlRelative(fd.querySelector('section'), '<p>inside</p>', 'inside');
    out.indent = [...fd.querySelectorAll('section .indent > p')].map((p) => p.textContent);
    out.sel = ed.sel.map((e) => e.textContent);
    out.steps = steps();
    ZVX.doc.dirty = false;
    ed.insertHtmlRelative(t, '   ', 'after');
    ed.insertHtmlRelative(t, 'just text', 'after');
    out.emptySteps = steps();
    out.emptyDirty = ZVX.doc.dirty;
    // Lists: an item outside a list becomes a paragraph; a paragraph in a list becomes an item.
    ed.insertHtmlRelative(t, '<li>item <b>bold</b></li>', 'after');
    out.unwrapped = t.nextElementSibling.outerHTML;
    ed.insertHtmlRelative(fd.querySelector('.list-disc li'), '<p>new item</p>', 'after');
    out.items = [...fd.querySelectorAll('.list-disc > li')].map((li) => li.innerHTML);
    // An inline part gets its wrapper in the page body, none inside a paragraph.
    ed.insertHtmlRelative(null, '<span class="badge">B1</span>', 'inside');
    out.badgeBody = fd.querySelector('.page-body').lastElementChild.outerHTML;
    ed.insertHtmlRelative(t, '<span class="badge">B2</span>', 'inside');
    out.badgeInP = t.innerHTML;
    // Script and handlers never enter.
    ed.insertHtmlRelative(t, '<p onclick="alert(1)">s<script>window.__bad=1<\/script></p>', 'after');
    out.clean = t.nextElementSibling.outerHTML;
    return out;
  });
  assert.deepEqual(r.indent, ['before', 'T', 'after1', 'after2', 'inside']);
  assert.deepEqual(r.sel, ['inside']);
  assert.equal(r.steps, 3);
  assert.equal(r.emptySteps, 3);
  assert.equal(r.emptyDirty, false);
  assert.equal(r.unwrapped, '<p>item <b>bold</b></p>');
  assert.deepEqual(r.items, ['<p>one</p>', '<p>new item</p>']);
  assert.equal(r.badgeBody, '<p><span class="badge">B1</span></p>');
  assert.equal(r.badgeInP, 'T<span class="badge">B2</span>');
  assert.equal(r.clean, '<p>s</p>');
  assert.equal(await toastText(), 'パーツを挿入しました');
});

test('page header and footer slots, cleaned like every insert', async () => {
  await load(page, '<div class="page"><header class="page-header"><h1>old</h1></header><div class="page-body"><p>x</p></div></div>');
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const toast = () => document.getElementById('zvxToast').textContent;
    ed.insertPageSlot('header', '<header class="page-header page-header-bar"><h1 class="bar-title" onmouseover="window.__x=1">新</h1><script>window.__x=2<\/script></header>');
    const t1 = toast();
    ed.insertPageSlot('footer', '<div class="page-footer"><span>f</span></div>');
    const t2 = toast();
    return {
      header: fd.querySelector('.page > .page-header').outerHTML, headers: fd.querySelectorAll('.page-header').length,
      order: [...fd.querySelector('.page').children].map((c) => c.className), t1, t2,
      sel: ed.primary().className,
    };
  });
  assert.equal(r.header, '<header class="page-header page-header-bar"><h1 class="bar-title">新</h1></header>');
  assert.equal(r.headers, 1);
  assert.deepEqual(r.order, ['page-header page-header-bar', 'page-body', 'page-footer']);
  assert.equal(r.t1, 'ヘッダーを置き換えました');
  assert.equal(r.t2, 'フッターを追加しました');
  assert.equal(r.sel, 'page-footer');
});

test('wrap the selection into a container', async () => {
  await load(page, BODY(SEC(1, '<p class="a">A</p><p class="b">B</p><p class="c">C</p>') + SEC(2, '<p class="x">X</p>')));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const toast = () => document.getElementById('zvxToast').textContent;
    const panel = ZVX.registry.find((d) => d.type === 'panel');
    const html = '<div class="panel"><div class="panel-title">題</div><p>本文。</p></div>';
    const out = {};
    ed.select([]);
    out.none = [ed.wrapSelection(html, panel), toast()];
    ed.select([fd.querySelector('p.a'), fd.querySelector('p.x')]);
    out.level = [ed.wrapSelection(html, panel), toast()];
    ed.select([fd.querySelector('p.c'), fd.querySelector('p.a')]);
    out.unfit = [ed.wrapSelection('<p>no</p>', ZVX.registry.find((d) => d.type === 'p')), toast()];
    out.ok = [ed.wrapSelection(html, panel), toast()];
    out.indent = fd.querySelector('section .indent').innerHTML;
    out.sel = ed.primary().className;
    return out;
  });
  assert.deepEqual(r.none, [false, '中に入れるパーツを選んでください']);
  assert.deepEqual(r.level, [false, '同じ階層のパーツだけを中に入れられます']);
  assert.deepEqual(r.unfit, [false, 'このパーツは「中に入れて置き換える」に使えません']);
  assert.deepEqual(r.ok, [true, '2個のパーツを中に入れました']);
  assert.equal(r.indent, '<div class="panel"><div class="panel-title">題</div><p class="a">A</p><p class="c">C</p></div><p class="b">B</p>');
  assert.equal(r.sel, 'panel');
});

test('delete renumbers sections, reselects a neighbour and protects fixed parts', async () => {
  await load(page, BODY(SEC(5) + SEC(6) + SEC(7) + SEC(8, '<p class="p1">first</p><p class="only">only</p>') +
    '<ol class="list-decimal"><li><p>1</p></li><li><p>2</p></li><li><p>3</p></li><li><p>4</p></li></ol>' +
    '<div class="flow"><div class="node"><div class="nbody"><span class="nm">N</span><span class="nm">N2</span><span class="ds">D</span></div></div></div>'));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const toast = () => document.getElementById('zvxToast').textContent;
    const nums = () => [...fd.querySelectorAll('section.block .sec-no')].map((n) => n.textContent);
    const out = {};
    const secs = fd.querySelectorAll('section.block');
    ed.select([secs[0]]);
    ed.deleteSel();
    out.nums = nums();
    out.next = ed.primary().querySelector('.sec-no').textContent;
    ed.select([fd.querySelector('p.only')]);
    ed.deleteSel();
    out.lastNext = ed.primary() && ed.primary().className;
    ed.select([fd.querySelector('p.p1')]);
    ed.deleteSel();
    out.onlyNext = ed.primary() && ed.primary().className;
    const ol = fd.querySelector('.list-decimal');
    ed.select([ol.children[1]]);
    ed.deleteSel();
    out.items = [...ol.children].map((li) => li.textContent);
    out.sameList = fd.querySelector('.list-decimal') === ol;
    // Two names in one node: either may go, the last one stays.
    const nms = fd.querySelectorAll('.nm');
    out.surplus = ed.deletePart(nms[1]);
    out.last = ed.deletePart(fd.querySelector('.nm'));
    ed.select([fd.querySelector('.nm')]);
    ed.deleteSel();
    out.refused = toast();
    out.nmLeft = fd.querySelectorAll('.nm').length;
    return out;
  });
  assert.deepEqual(r.nums, ['5', '6', '7']);
  assert.equal(r.next, '5');
  assert.equal(r.lastNext, 'p1', 'the last part selects the previous sibling');
  assert.equal(r.onlyNext, 'indent', 'the only part selects its container');
  assert.deepEqual(r.items, ['1', '3', '4']);
  assert.equal(r.sameList, true);
  assert.equal(r.surplus, true);
  assert.equal(r.last, false);
  assert.equal(r.refused, 'このパーツは削除できません');
  assert.equal(r.nmLeft, 1);
});

test('copy and paste between two windows append the same clean HTML', async () => {
  await load(page, BODY(SEC(1, '<p class="a">A <b>b</b></p><p class="b">B</p>')));
  const b = (await openPage(browser, host.url)).page;
  try {
    await ready(b);
    await load(b, BODY('<p class="mine">mine</p>'));
    // A fresh window with nothing anywhere.
    await host.invoke('clipboard_write_text', { text: '' });
    await b.evaluate(() => ZVX.editor.paste());
    assert.equal(await toastText(b), 'クリップボードが空です');

    const copied = await page.evaluate(() => {
      const fd = document.getElementById('docFrame').contentDocument;
      // What editing leaves in a part never travels: a caret marker, an empty mark.
      fd.querySelector('p.a').insertAdjacentHTML('beforeend', '<span data-zvx-caret="1"></span>');
      fd.querySelector('p.a').setAttribute('data-zvx-over', '1');
      ZVX.editor.select([fd.querySelector('p.b'), fd.querySelector('p.a')]);
      ZVX.editor.copySel();
      return { toast: document.getElementById('zvxToast').textContent, internal: ZVX.editor.clipboard.slice() };
    });
    assert.equal(copied.toast, '2 個のパーツをコピーしました');
    assert.deepEqual(copied.internal, ['<p class="a">A <b>b</b></p>', '<p class="b">B</p>']);
    const clip = await clipboardHolds(/^<!--zvx-parts-->/);
    assert.equal(clip, '<!--zvx-parts-->\n<p class="a">A <b>b</b></p>\n<p class="b">B</p>\n<!--/zvx-parts-->');

    await b.evaluate(() => { ZVX.editor.select([]); return ZVX.editor.paste(); });
    const pasted = await b.evaluate(() => document.getElementById('docFrame').contentDocument.querySelector('.page-body').innerHTML);
    assert.equal(pasted, '<p class="mine">mine</p><p class="a">A <b>b</b></p><p class="b">B</p>');
    assert.equal(await toastText(b), 'パーツを挿入しました');
  } finally {
    await b.close();
  }
});

test('pasting text: paragraphs from plain text, never HTML source, never older parts over newer text', async () => {
  await load(page, BODY(SEC(1, '<p class="t">T</p>')));
  const paste = async (text) => {
    await host.invoke('clipboard_write_text', { text });
    await clearToast();
    return page.evaluate(async () => {
      const fd = document.getElementById('docFrame').contentDocument;
      const t = fd.querySelector('p.t');
      ZVX.editor.select([t]);
      const steps = ZVX.editorKit.state.undoStack.length;
      await ZVX.editor.paste('after');
      const changed = ZVX.editorKit.state.undoStack.length > steps;
      const added = changed ? ZVX.editor.sel.map((e) => e.outerHTML).join('') : '';
      if (changed) ZVX.editor.undo();
      return { added, toast: document.getElementById('zvxToast').textContent };
    });
  };
  // The internal clipboard holds parts from an earlier copy.
  await page.evaluate(() => { const fd = document.getElementById('docFrame').contentDocument; ZVX.editor.select([fd.querySelector('p.t')]); ZVX.editor.copySel(); });
  await clipboardHolds(/^<!--zvx-parts-->/);
  const CASES = [
    { text: 'a\r\nb\n\n \t\nc < d', added: '<p>a<br>b</p><p>c &lt; d</p>' },
    { text: '# 見出し\n- item', added: '<p># 見出し<br>- item</p>' },
    { text: 'see <div class="x">', added: '', toast: 'クリップボードの文字にタグが含まれているため、段落としては貼り付けませんでした' },
    { text: '', added: '<p class="t">T</p>' },
  ];
  for (const c of CASES) {
    const r = await paste(c.text);
    assert.equal(r.added, c.added, JSON.stringify(c.text));
    if (c.toast) assert.equal(r.toast, c.toast);
  }
});

test('paste positions, the fixed-part refusal and the calendar cell', async () => {
  await load(page, BODY('<p class="t">T</p>' +
    '<table class="table"><tbody><tr><td><p>cell</p></td></tr></tbody></table>' +
    '<div class="flow"><div class="node"><div class="nbody"><span class="nm">N</span><span class="ds">D</span></div></div></div>'));
  const r = await page.evaluate(async () => {
    const ed = ZVX.editor, kit = ZVX.editorKit;
    const fd = document.getElementById('docFrame').contentDocument;
    const td = fd.querySelector('td'), t = fd.querySelector('p.t');
    const out = {};
    out.cell = ['before', 'after', 'inside'].map((w) => kit.pastePosition(td, w));
    out.para = ['before', 'after', 'inside', undefined].map((w) => kit.pastePosition(t, w));
    out.none = kit.pastePosition(null, 'before');
    // A flow node's name, copied and pasted alone next to another name.
    ed.select([fd.querySelector('.nm')]);
    ed.copySel();
    return out;
  });
  await clipboardHolds(/class="nm"/);
  Object.assign(r, await page.evaluate(async () => {
    const ed = ZVX.editor, kit = ZVX.editorKit;
    const fd = document.getElementById('docFrame').contentDocument;
    const out = {};
    ed.select([fd.querySelector('.ds')]);
    const steps = kit.state.undoStack.length;
    ZVX.doc.dirty = false;
    await ed.paste('before');
    out.refused = document.getElementById('zvxToast').textContent;
    out.unchanged = fd.querySelectorAll('.nm').length === 1 && kit.state.undoStack.length === steps && !ZVX.doc.dirty;
    return out;
  }));
  assert.deepEqual(r.cell, ['inside', 'inside', 'inside']);
  assert.deepEqual(r.para, ['before', 'after', 'after', 'before']);
  assert.equal(r.none, 'inside');
  assert.equal(r.refused, '「ノード名」はパーツの一部なので、単独では貼り付けられません（元のパーツの編集画面から扱ってください）');
  assert.equal(r.unchanged, true);
});

test('cut, duplicate and move', async () => {
  await load(page, BODY(SEC(1, '<p class="a">A</p><p class="b">B</p><p class="c">C</p><p class="d">D</p>')));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const toast = () => document.getElementById('zvxToast').textContent;
    const order = () => [...fd.querySelectorAll('.indent > p')].map((p) => p.className).join('');
    const q = (c) => fd.querySelector('p.' + c);
    const out = {};
    ed.select([q('a'), q('c')]);
    ed.moveSel(-1);
    out.edge = [toast(), order()];
    ed.select([q('b'), q('d')]);
    ed.moveSel(-1);
    out.closed = order();
    out.sel = ed.sel.map((e) => e.className).join('');
    ed.select([q('a'), q('d')]);
    ed.moveSel(1);
    out.block = order();
    ed.select([q('c')]);
    ed.duplicateSel();
    out.dup = order();
    ed.select([q('a')]);
    ed.cutSel();
    out.cut = [toast(), order(), ed.clipboard.slice()];
    ed.select([fd.querySelector('.sec-no')]);
    ed.moveSel(1);
    out.fixed = toast();
    return out;
  });
  assert.deepEqual(r.edge, ['これ以上移動できません', 'abcd']);
  assert.equal(r.closed, 'badc');
  assert.equal(r.sel, 'bd');
  assert.equal(r.block, 'bcad', 'a touching group moves as one block');
  assert.equal(r.dup, 'bccad');
  assert.deepEqual(r.cut, ['1 個のパーツを切り取りました', 'bccd', ['<p class="a">A</p>']]);
  assert.equal(r.fixed, 'このパーツは移動できません');
});

test('split and join paragraphs at their line breaks', async () => {
  await load(page, BODY(SEC(1, '<p class="x" id="k">one<br><br><b>two</b></p>') + SEC(2, '<p>far</p>')));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const toast = () => document.getElementById('zvxToast').textContent;
    const out = {};
    ed.select([fd.querySelector('section .indent p')]);
    ed.splitBr();
    out.split = [toast(), fd.querySelector('section .indent').innerHTML, ed.sel.length];
    ed.joinBr();
    out.join = [toast(), fd.querySelector('section .indent').innerHTML];
    ed.select([fd.querySelector('section .indent p')]);
    ed.joinBr();
    out.few = toast();
    ed.select([fd.querySelectorAll('section')[1].querySelector('p')]);
    ed.splitBr();
    out.noBr = toast();
    return out;
  });
  assert.deepEqual(r.split, ['1 個の段落を 2 個に分けました', '<p class="x" id="k">one</p><p class="x"><b>two</b></p>', 2]);
  assert.deepEqual(r.join, ['2 個の段落をつなぎました', '<p class="x" id="k">one<br><b>two</b></p>']);
  assert.equal(r.few, '2つ以上の段落パーツを選んでください');
  assert.equal(r.noBr, '選んだ段落に改行がありません');
});

test('document zoom: clamped, shown, in the frame, by Ctrl+wheel, fit to width', async () => {
  await load(page, BODY(SEC(1)));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const root = fd.documentElement.style;
    const out = [];
    for (const z of [1.5, 3, 0.1, 'x', NaN, 1]) {
      ed.setDocZoom(z);
      out.push([ed.getDocZoom(), document.getElementById('btnZoomReset').textContent, root.getPropertyValue('--doc-zoom'), root.getPropertyValue('--page-fixed-w')]);
    }
    return out;
  });
  assert.deepEqual(r.map((x) => x.slice(0, 3)), [[1.5, '150%', '1.5'], [2, '200%', '2'], [0.25, '25%', '0.25'], [1, '100%', '1'], [1, '100%', '1'], [1, '100%', '1']]);
  assert.match(r[0][3], /^\d+(\.\d+)?px$/);
  assert.equal(r[5][3], 'auto');
  // Ctrl+wheel away from the user zooms in by 0.1.
  const box = await page.locator('#docFrame').boundingBox();
  await page.mouse.move(box.x + 200, box.y + 200);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.keyboard.up('Control');
  await page.waitForFunction(() => Math.abs(ZVX.editor.getDocZoom() - 1.1) < 1e-9);
  const fit = await page.evaluate(() => {
    const ed = ZVX.editor;
    ed.setDocZoom(1);
    const narrow = ed.fitDocWidthIfNarrow();
    ed.fitDocWidth();
    const wide = ed.getDocZoom();
    ed.setDocZoom(1);
    return { narrow, wide, stored: ZVX.state.ui.docZoom };
  });
  assert.equal(fit.narrow, false, 'the automatic fit never zooms in');
  assert.ok(fit.wide > 1, 'fitting a wide window zooms in');
  assert.equal(fit.stored, 1);

  // Zoomed in, the page keeps its design width and the frame scrolls sideways;
  // in a narrow window the automatic fit zooms out to the width.
  await page.setViewportSize({ width: 700, height: 860 });
  try {
    const narrow = await page.evaluate(() => {
      const ed = ZVX.editor;
      const fd = document.getElementById('docFrame').contentDocument;
      const pageW = () => fd.querySelector('.page').getBoundingClientRect().width;
      const at1 = pageW();
      ed.setDocZoom(1.5);
      const scrolls = fd.documentElement.scrollWidth > fd.documentElement.clientWidth;
      const design = parseFloat(fd.documentElement.style.getPropertyValue('--page-fixed-w'));
      ed.setDocZoom(1);
      const fitted = ed.fitDocWidthIfNarrow();
      const z = ed.getDocZoom();
      const expect = (fd.documentElement.clientWidth - 40) / design;
      ed.setDocZoom(1);
      return { at1, client: fd.documentElement.clientWidth, scrolls, fitted, close: Math.abs(z - expect) < 1e-9, below: z < 1 };
    });
    assert.ok(narrow.at1 <= narrow.client, 'at 100 % the page follows the window');
    assert.equal(narrow.scrolls, true);
    assert.deepEqual([narrow.fitted, narrow.close, narrow.below], [true, true, true]);
  } finally {
    await page.setViewportSize({ width: 1280, height: 860 });
  }
});

test('formatting marks: a mark per paragraph end and line break, switched off and on', async () => {
  await load(page, BODY('<p class="ab">ab<br><br></p><p class="empty"></p><h2>h</h2>'));
  await nextFrame();
  const marks = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const ov = fd.getElementById('zvx-overlay').getBoundingClientRect();
    const rel = (b) => ({ left: b.left - ov.left, top: b.top - ov.top, bottom: b.bottom - ov.top });
    return {
      marks: [...fd.querySelectorAll('.zvx-ov-fmt i')].map((i) => ({ ch: i.textContent, left: parseFloat(i.style.left), top: parseFloat(i.style.top) })),
      ab: rel(fd.querySelector('p.ab').getBoundingClientRect()),
      empty: rel(fd.querySelector('p.empty').getBoundingClientRect()),
      pressed: document.getElementById('btnFmtMarks').getAttribute('aria-pressed'),
    };
  });
  const on = await marks();
  assert.deepEqual(on.marks.map((m) => m.ch), ['↓', '↵', '↵', '↵']);
  const [down, abEnd, emptyEnd] = on.marks;
  assert.ok(abEnd.top > down.top + 5, 'the end mark sits on the empty last line');
  assert.ok(emptyEnd.top >= on.empty.top - 1 && emptyEnd.top <= on.empty.top + 16, 'an empty paragraph shows its mark at its start');
  assert.ok(Math.abs(emptyEnd.left - on.empty.left - 1) <= 1, 'at the content start');
  assert.equal(on.pressed, 'true');

  await page.evaluate(() => ZVX.editor.toggleFmtMarks());
  assert.equal(await toastText(), '編集記号を隠しました（Ctrl+Shift+8 でまた表示できます）');
  await nextFrame();
  const off = await marks();
  assert.deepEqual(off.marks, []);
  assert.equal(off.pressed, 'false');
  assert.equal(await page.evaluate(() => ZVX.state.ui.fmtMarksOff), true);
  await page.evaluate(() => ZVX.editor.toggleFmtMarks());
  assert.equal(await toastText(), '編集記号を表示します（段落の終わり＝↵・段落の中の改行＝↓）');
  assert.equal(await page.evaluate(() => 'fmtMarksOff' in ZVX.state.ui), false);
  assert.deepEqual(faults(), []);
});

test('formatting marks of a long document: those around the view, following the scroll, the same marks as drawn one by one', async () => {
  const n = 3000;
  await load(page, BODY(Array.from({ length: n }, (_, i) => `<p data-i="${i}">段落 ${i} の本文${i % 7 === 0 ? '<br>二行目' : ''}</p>`).join('')));
  await nextFrame();
  const drawn = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const ov = fd.getElementById('zvx-overlay').getBoundingClientRect();
    const win = fd.defaultView;
    const tops = [...fd.querySelectorAll('.zvx-ov-fmt i')].filter((i) => i.textContent === '↵').map((i) => parseFloat(i.style.top));
    // Which paragraphs the end marks belong to: the one whose box holds the mark's line.
    const ps = [...fd.querySelectorAll('p[data-i]')];
    const owners = tops.map((t) => ps.findIndex((p) => {
      const b = p.getBoundingClientRect();
      return t >= b.top - ov.top - 1 && t <= b.bottom - ov.top + 1;
    }));
    return { ends: tops.length, downs: fd.querySelectorAll('.zvx-ov-fmt i').length - tops.length, first: Math.min(...owners), last: Math.max(...owners),
      viewTop: win.scrollY, viewBottom: win.scrollY + win.innerHeight };
  });
  const top = await drawn();
  assert.ok(top.ends > 10 && top.ends < n / 2, `only paragraphs around the view: ${top.ends}`);
  assert.equal(top.first, 0);
  assert.ok(top.downs > 0, 'line breaks are marked as well');

  // Scrolled to the end, the marks follow: the last paragraph has its mark, the first none.
  // (A long document draws its last blocks as the view nears them: scrolled to the end until it ends.)
  await page.waitForFunction((last) => {
    const fd = document.getElementById('docFrame').contentDocument;
    fd.defaultView.scrollTo(0, fd.documentElement.scrollHeight);
    const ov = fd.getElementById('zvx-overlay').getBoundingClientRect();
    const b = fd.querySelector(`p[data-i="${last}"]`).getBoundingClientRect();
    return [...fd.querySelectorAll('.zvx-ov-fmt i')].some((i) => Math.abs(parseFloat(i.style.top) + ov.top - b.top) < b.height);
  }, n - 1, { polling: 100 });
  const bottom = await drawn();
  assert.equal(bottom.last, n - 1);
  assert.ok(bottom.first > 0, 'the first paragraphs are no longer drawn');

  // Each drawn mark is the one the paragraph gets in a short document.
  const same = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const marks = [...fd.querySelectorAll('.zvx-ov-fmt i')].map((i) => i.outerHTML).slice(0, 6);
    return marks.length > 0 && marks.every((h) => /^<i( class="v")? style="left:-?\d+px;top:-?\d+px;font-size:\d+px;line-height:\d+px">[↵↓]<\/i>$/.test(h));
  });
  assert.equal(same, true);
  assert.deepEqual(faults(), []);
});

test('hover: a frame and a tag row for the part under the pointer, no row around the selection', async () => {
  await load(page, BODY('<table class="table"><tbody><tr><td><p class="cell">cell</p></td></tr></tbody></table>' + SEC(1, '<p class="other">other</p>')));
  await page.evaluate(() => ZVX.editor.select([document.getElementById('docFrame').contentDocument.querySelector('p.cell')]));
  const layers = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    return {
      hov: fd.querySelectorAll('.zvx-ov-marks .hov').length,
      row: [...fd.querySelectorAll('.zvx-ov-hovtags .hovc .selt')].map((t) => t.title),
      hovered: ZVX.editorKit.state.hoverEl && ZVX.editorKit.state.hoverEl.localName,
    };
  });
  const f = frame();
  const td = await f.locator('td').boundingBox();
  const cell = await f.locator('p.cell').boundingBox();
  // The cell's padding, beside its selected paragraph: the cell contains the selection.
  await page.mouse.move(td.x + 2, cell.y + cell.height / 2);
  let l = await layers();
  assert.equal(l.hovered, 'td');
  assert.equal(l.hov, 1);
  assert.deepEqual(l.row, []);
  await f.locator('p.other').hover();
  l = await layers();
  assert.equal(l.hovered, 'p');
  assert.equal(l.row.at(-1), 'このパーツ（クリックで選択・右クリックでメニュー）');
  assert.equal(l.row[0], 'クリックでこの親パーツを選択');
});

test('an overflowing vertical block warns once until something else was selected', async () => {
  await load(page, BODY('<div class="zvx-tate"><p>縦</p></div><p class="x">x</p>'));
  const calls = await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    let n = 0;
    ZVX.tateEditor = { warnIfOver: () => { n++; return true; } };
    try {
      const tate = fd.querySelector('.zvx-tate'), x = fd.querySelector('p.x');
      const seen = [];
      for (const el of [tate, tate, x, tate]) { ZVX.editor.select([el]); seen.push(n); }
      return seen;
    } finally {
      delete ZVX.tateEditor;
    }
  });
  assert.deepEqual(calls, [1, 1, 1, 2]);
});

test('copy as text keeps the internal clipboard; copy as Markdown needs its exporter', async () => {
  await load(page, BODY(SEC(1, '<p class="a">一行目</p><p class="b">二行目</p><p class="blank"> </p>')));
  const r = await page.evaluate(async () => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const toast = () => document.getElementById('zvxToast').textContent;
    const before = ed.clipboard.slice();
    ed.select([fd.querySelector('p.b'), fd.querySelector('p.a')]);
    await ed.copyText(false);
    const plain = toast();
    const text = await ZVX.host.invoke('clipboard_read_text', {});
    await ed.copyText(true);
    const mail = toast();
    ed.select([fd.querySelector('p.blank')]);
    await ed.copyText(false);
    const blank = toast();
    const saved = ZVX.mdExport;
    delete ZVX.mdExport;
    await ed.copyMd();
    const noMd = toast();
    ZVX.mdExport = { ofElements: (els, opt) => els.map((e) => e.textContent + ':' + opt.unknown).join('\n') };
    ed.select([fd.querySelector('p.a')]);
    await ed.copyMd();
    const md = [toast(), await ZVX.host.invoke('clipboard_read_text', {})];
    ZVX.mdExport = { ofElements: () => 'x'.repeat(1536) };
    await ed.copyMd();
    md.push(toast());
    if (saved) ZVX.mdExport = saved; else delete ZVX.mdExport;
    return { plain, text, mail, blank, noMd, md, kept: JSON.stringify(before) === JSON.stringify(ed.clipboard) };
  });
  assert.equal(r.plain, '2 個のパーツのテキストをコピーしました');
  assert.equal(r.text, '一行目\n\n二行目');
  assert.equal(r.mail, '2 個のパーツのテキストをメール用（折り返し）でコピーしました');
  assert.equal(r.blank, 'コピーする文字がありません');
  assert.equal(r.noMd, 'Markdown に変換できませんでした');
  assert.deepEqual(r.md, ['1 個のパーツを Markdown（14 バイト）でコピーしました', '一行目:text', '1 個のパーツを Markdown（約 2 KB）でコピーしました']);
  assert.equal(r.kept, true);
});

test('inserted sections take their group\'s numbers; a calendar day sends parts after its calendar; its copy is refused', async () => {
  await load(page, BODY(SEC(3) + SEC(4) +
    '<table class="zvx-calendar"><tbody><tr><td class="day">1</td><td class="day">2</td></tr></tbody></table><p class="end">end</p>'));
  const r = await page.evaluate(() => {
    const ed = ZVX.editor;
    const fd = document.getElementById('docFrame').contentDocument;
    const nums = () => [...fd.querySelectorAll('.page-body > section.block .sec-no')].map((n) => n.textContent).join(',');
    const first = fd.querySelector('section.block');
    ed.insertHtmlRelative(first, first.outerHTML.replace('>3<', '>9<'), 'after');
    const afterInsert = nums();
    ed.select([fd.querySelectorAll('section.block')[1]]);
    ed.duplicateSel();
    const afterDup = nums();
    const day = fd.querySelector('td.day');
    ed.insertHtmlRelative(day, '<p class="new">new</p>', 'inside');
    const next = fd.querySelector('table.zvx-calendar').nextElementSibling.className;
    ed.select([day]);
    ed.copySel();
    return { afterInsert, afterDup, next, inDay: !!day.querySelector('p'), toast: document.getElementById('zvxToast').textContent };
  });
  assert.equal(r.afterInsert, '3,4,5');
  assert.equal(r.afterDup, '3,4,5,6');
  assert.equal(r.next, 'new');
  assert.equal(r.inDay, false);
  assert.equal(r.toast, 'カレンダーはダブルクリックで編集してください');
});

test('double-clicking a parent tag opens that parent once', async () => {
  await load(page, BODY(SEC(1, '<p class="a">A</p>') + SEC(2)));
  await page.evaluate(() => {
    window.__opened = [];
    window.__realDialog = ZVX._editPartDialog;
    ZVX._editPartDialog = (el) => { window.__opened.push(el.className || el.localName); };
    ZVX.editor.select([document.getElementById('docFrame').contentDocument.querySelector('p.a')]);
  });
  try {
    const tags = frame().locator('.zvx-ov-tags .selc .selt');
    const labels = await tags.allTextContents();
    const ix = labels.indexOf('セクション');
    assert.ok(ix >= 0, labels.join(' › '));
    await tags.nth(ix).dblclick();
    await page.waitForTimeout(100);
    const r = await page.evaluate(() => ({ opened: window.__opened.slice(), sel: ZVX.editor.primary().className }));
    assert.deepEqual(r, { opened: ['block'], sel: 'block' });
  } finally {
    await page.evaluate(() => { ZVX._editPartDialog = window.__realDialog; });
  }
});

test('the overlay follows every layout change at once: text size, design, zoom, fit, window size, images', async () => {
  await load(page, BODY('<p class="a">一段落目の文。</p><h2>見出し</h2><p class="b">二段落目の文。<br>改行のあと。</p>'));
  await page.evaluate(() => ZVX.editor.select([document.getElementById('docFrame').contentDocument.querySelector('p.b')]));
  await nextFrame();
  // The selection frame, the ↵ marks and the tag row against where the part is now.
  const offBy = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const p = ZVX.geometry.box(fd.querySelector('p.b'));
    const sel = fd.querySelector('#zvx-overlay .selr').getBoundingClientRect();
    const mark = fd.querySelectorAll('#zvx-overlay .zvx-ov-fmt i');
    const last = mark[mark.length - 1].getBoundingClientRect();
    return Math.max(Math.abs(sel.top - p.top + 0), Math.abs(sel.bottom - p.bottom)) > 4 ? 'frame at ' + sel.top + ' part at ' + p.top
      : !(last.top >= p.top - 2 && last.bottom <= p.bottom + 2) ? 'mark at ' + last.top + ' part ' + p.top + '..' + p.bottom : 'ok';
  });
  // selr grows the part by a few pixels; what matters is that it moved with it.
  assert.equal(await offBy(), 'ok');
  const changes = [
    ['text size', () => ZVX.docapi.setDocFontSize(1.5, 0)],
    ['design', () => { document.getElementById('docFrame').contentDocument.body.classList.replace('td-comfort', 'td-compact'); }],
    ['zoom', () => ZVX.editor.setDocZoom(0.8)],
    ['a taller part above', () => { document.getElementById('docFrame').contentDocument.querySelector('p.a').style.paddingTop = '120px'; }],
    ['an image that loads', () => {
      const fd = document.getElementById('docFrame').contentDocument;
      const img = fd.createElement('img');
      img.src = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="200"/>');
      fd.querySelector('p.a').appendChild(img);
    }],
  ];
  for (const [what, fn] of changes) {
    await page.evaluate(fn);
    await nextFrame();
    await nextFrame();
    assert.equal(await offBy(), 'ok', what);
  }
  await page.setViewportSize({ width: 900, height: 700 });
  await nextFrame();
  await nextFrame();
  assert.equal(await offBy(), 'ok', 'window size');
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.evaluate(() => { ZVX.editor.setDocZoom(1); ZVX.docapi.setDocFontSize(1, 0); });
});

test('typing in place redraws only what moved, and the overlay keeps the document\'s size', async () => {
  const rows = Array.from({ length: 30 }, (_, i) => `<p>段落 ${i + 1} の本文です。</p>`).join('');
  await load(page, BODY('<p class="first">最初の段落です。</p>' + rows +
    '<p class="last">' + '長い段落の文です。'.repeat(40) + '</p>'));
  const startIn = (sel) => page.evaluate((s) => {
    const el = document.getElementById('docFrame').contentDocument.querySelector(s);
    ZVX.editor.select([el]);
    ZVX.inlineEdit.startForSelection(el);
  }, sel);
  // Every drawn element of the overlay and the file label's text, kept in the page to compare nodes.
  const keep = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    window.__drawn = {
      fmt: [...fd.querySelectorAll('.zvx-ov-fmt i')].map((i) => [i, i.style.left, i.style.top]),
      marks: [...fd.querySelector('.zvx-ov-marks').children],
      label: document.getElementById('fileLabel').firstChild,
    };
  });
  const compare = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const was = window.__drawn;
    const fmt = [...fd.querySelectorAll('.zvx-ov-fmt i')];
    return {
      sameFmt: fmt.length === was.fmt.length && fmt.every((i, k) => i === was.fmt[k][0]),
      moved: was.fmt.map(([i, left, top], k) => (i.style.left !== left || i.style.top !== top ? k : -1)).filter((k) => k >= 0),
      sameMarks: [...fd.querySelector('.zvx-ov-marks').children].every((el, k) => el === was.marks[k]),
      sameLabel: document.getElementById('fileLabel').firstChild === was.label,
    };
  });
  // The overlay's height against the document's own, read with the overlay out of the way.
  const sizes = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const ov = fd.getElementById('zvx-overlay');
    const drawn = parseFloat(ov.style.height);
    ov.style.display = 'none';
    const own = fd.documentElement.scrollHeight;
    ov.style.display = '';
    return { drawn, own };
  });

  await startIn('p.first');
  await page.keyboard.type('a');
  for (let i = 0; i < 3; i++) await nextFrame();
  await keep();
  await page.keyboard.type('b');
  for (let i = 0; i < 3; i++) await nextFrame();
  assert.deepEqual(await compare(), { sameFmt: true, moved: [0], sameMarks: true, sameLabel: true });

  await page.keyboard.press('Escape');
  await startIn('p.last');
  await page.keyboard.type('。もう少し書き足します。'.repeat(12));
  for (let i = 0; i < 3; i++) await nextFrame();
  let s = await sizes();
  assert.equal(s.drawn, s.own, 'grown while typing');
  await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    fd.getSelection().selectAllChildren(fd.querySelector('p.last'));
  });
  await page.keyboard.press('Backspace');
  for (let i = 0; i < 3; i++) await nextFrame();
  s = await sizes();
  assert.equal(s.drawn, s.own, 'shrunk while typing');
  await page.keyboard.press('Escape');
  assert.deepEqual(faults(), []);
});

test('a key typed in place measures its own field only, until it moves the paragraphs after it', async () => {
  await load(page, BODY('<p id="f1">一行目<br>二行目</p><p id="f2">ab</p><h2 id="f3">見出し</h2><p id="f4">終わり<br>の行</p>'));
  await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const el = fd.getElementById('f2');
    ZVX.editor.select([el]);
    ZVX.inlineEdit.startForSelection(el);
    // Which elements the formatting marks measure: the ranges over their contents.
    const proto = fd.defaultView.Range.prototype;
    const own = proto.getClientRects;
    window.__measured = [];
    proto.getClientRects = function () {
      const n = this.startContainer;
      window.__measured.push(n.nodeType === 1 ? n.id : '#text');
      return own.apply(this, arguments);
    };
  });
  for (let i = 0; i < 3; i++) await nextFrame();
  const layer = () => page.evaluate(() => [...document.getElementById('docFrame').contentDocument.querySelectorAll('.zvx-ov-fmt i')]
    .map((i) => i.outerHTML));
  const measured = () => page.evaluate(() => window.__measured.splice(0));
  const full = async () => {
    await page.evaluate(() => ZVX.editor.refreshOverlay());
    for (let i = 0; i < 2; i++) await nextFrame();
    return layer();
  };
  await measured();
  const before = await layer();

  await page.keyboard.type('cd');
  for (let i = 0; i < 3; i++) await nextFrame();
  const typed = await layer();
  assert.deepEqual([...new Set(await measured())], ['f2'], 'only the field is measured again');
  assert.notDeepEqual(typed, before, 'the field\'s end mark follows the text');
  assert.deepEqual(typed.filter((h, k) => h !== before[k]).length, 1, 'and no other mark changes');
  assert.deepEqual(await full(), typed, 'the marks are those of a full drawing');

  // A line break inside the field moves the heading and the paragraph below it: all are drawn again.
  await measured();
  await page.keyboard.press('Shift+Enter');
  await page.keyboard.type('x');
  for (let i = 0; i < 3; i++) await nextFrame();
  const broken = await layer();
  assert.ok((await measured()).includes('f4'), 'the paragraphs below are measured again');
  assert.deepEqual(await full(), broken);
  await page.keyboard.press('Escape');
  assert.deepEqual(faults(), []);
});

test('a redraw moves the overlay out of the way to measure the document only when the document got smaller', async () => {
  await load(page, BODY(Array.from({ length: 60 }, (_, i) => `<p id="s${i}">段落 ${i} の本文です。</p>`).join('')));
  for (let i = 0; i < 2; i++) await nextFrame();
  const run = (shrink) => page.evaluate((shrink) => {
    const fd = document.getElementById('docFrame').contentDocument;
    const ov = fd.getElementById('zvx-overlay');
    let hidden = 0;
    const style = Object.getOwnPropertyDescriptor(CSSStyleDeclaration.prototype, 'display')
      || Object.getOwnPropertyDescriptor(fd.defaultView.CSSStyleDeclaration.prototype, 'display');
    // Every write of the overlay's display, counted.
    Object.defineProperty(ov.style, 'display', { configurable: true, get: () => style ? style.get.call(ov.style) : '',
      set: (v) => { if (v === 'none') hidden++; if (style) style.set.call(ov.style, v); else ov.style.setProperty('display', v); } });
    if (shrink) for (let i = 20; i < 60; i++) fd.getElementById('s' + i).remove();
    ZVX.editor.refreshOverlay();
    delete ov.style.display;
    const drawn = parseFloat(ov.style.height);
    ov.style.display = 'none';
    const own = fd.documentElement.scrollHeight;
    ov.style.display = '';
    return { hidden, fits: drawn === own };
  }, shrink);
  assert.deepEqual(await run(false), { hidden: 0, fits: true }, 'nothing changed: measured in place');
  assert.deepEqual(await run(true), { hidden: 1, fits: true }, 'smaller: measured without the overlay');
  assert.deepEqual(faults(), []);
});

test('the tag rows are hidden while a field is typed in and come back at its end', async () => {
  await load(page, BODY(SEC(1, '<p id="r1">本文</p>')));
  const rows = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const shown = (sel) => [...fd.querySelectorAll(sel)].filter((el) => el.getClientRects().length > 0).length;
    return { sel: shown('.zvx-ov-tags > *'), layers: [...fd.querySelectorAll('#zvx-overlay > div')].every((l) => getComputedStyle(l).display !== 'none') };
  });
  await page.evaluate(() => ZVX.editor.select([document.getElementById('docFrame').contentDocument.getElementById('r1')]));
  await nextFrame();
  assert.deepEqual(await rows(), { sel: 1, layers: true });
  await page.evaluate(() => ZVX.inlineEdit.startForSelection(document.getElementById('docFrame').contentDocument.getElementById('r1')));
  await nextFrame();
  assert.deepEqual(await rows(), { sel: 0, layers: true }, 'typing: no row shows, the layers themselves stay');
  await page.keyboard.press('Escape');
  await nextFrame();
  assert.deepEqual(await rows(), { sel: 1, layers: true });
  assert.deepEqual(faults(), []);
});
