// Large embedded images of an opened file load when seen: which images the
// open marks, that no copy leaving the frame carries the marks, and that
// the print's step loads every marked image, in Chromium and WebKitGTK.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let env, page;
before(async () => { env = await startEditing(); page = env.page; });
after(async () => { await env?.stop(); });

test('an opened file marks only its large data: images without a loading of their own; no copy keeps the marks', async () => {
  const r = await page.evaluate(() => {
    const big = 'data:image/png;base64,' + 'iVBORw0KGgo'.repeat(7000);
    const small = 'data:image/png;base64,' + 'iVBORw0KGgo'.repeat(100);
    // Long enough to be set aside during the parse, too short to be marked.
    const medium = 'data:image/png;base64,' + 'iVBORw0KGgo'.repeat(1000);
    const imgs = [
      ['large', `<img id="large" alt="" src="${big}">`],
      ['large, upper case', `<img id="upper" alt="" src="DATA:${big.slice(5)}">`],
      ['medium', `<img id="medium" alt="" src="${medium}">`],
      ['small', `<img id="small" alt="" src="${small}">`],
      ['own loading', `<img id="own" alt="" loading="eager" src="${big}">`],
      ['a file beside it', '<img id="file" alt="" src="img/a.png">'],
    ];
    const file = '<!DOCTYPE html><html><head><title>t</title></head><body><div class="page"><div class="page-body">' +
      imgs.map(([, html]) => '<figure class="zvx-figure">' + html + '</figure>').join('') + '</div></div></body></html>';
    ZVX.docapi.loadFromHtml(file, null, 'a.html');
    const fd = ZVX.docapi.frameDoc();
    const live = imgs.map(([what]) => {
      const el = fd.getElementById({ large: 'large', 'large, upper case': 'upper', medium: 'medium', small: 'small',
        'own loading': 'own', 'a file beside it': 'file' }[what]);
      return [what, el.getAttribute('loading'), el.hasAttribute('data-zvx-lazy')];
    });
    const saved = ZVX.docapi.exportHtml(false);
    const copied = ZVX.editor.cleanHtml(fd.querySelector('.page-body').innerHTML);
    const count = (text, s) => text.split(s).length - 1;
    return {
      live,
      saved: [count(saved, 'data-zvx-lazy'), count(saved, 'loading="lazy"'), count(saved, 'loading="eager"')],
      copied: [count(copied, 'data-zvx-lazy'), count(copied, 'loading="lazy"'), count(copied, 'loading="eager"')],
    };
  });
  assert.deepEqual(r.live, [
    ['large', 'lazy', true],
    ['large, upper case', 'lazy', true],
    ['medium', null, false],
    ['small', null, false],
    ['own loading', 'eager', false],
    ['a file beside it', null, false],
  ]);
  assert.deepEqual(r.saved, [0, 0, 1], 'the saved file');
  assert.deepEqual(r.copied, [0, 0, 1], 'a copy of the parts');
});

// In the page: opens a file with a real large image below a tall space and
// leaves in window.__lazy what the image showed before and after loadAll.
const LOAD_ALL_SCRIPT = `(function () {
  var c = document.createElement('canvas');
  c.width = c.height = 300;
  var g = c.getContext('2d');
  // Noise, so that the PNG is large: a fixed sequence, the same image each run.
  var data = g.createImageData(300, 300), x = 12345;
  for (var i = 0; i < data.data.length; i++) {
    x = (x * 1103515245 + 12345) & 0x7fffffff;
    data.data[i] = i % 4 === 3 ? 255 : x >> 16 & 255;
  }
  g.putImageData(data, 0, 0);
  var src = c.toDataURL('image/png');
  var file = '<!DOCTYPE html><html><head><title>t</title></head><body><div class="page"><div class="page-body">' +
    '<div style="height:6000px"></div><figure class="zvx-figure"><img id="far" alt="" src="' + src + '"></figure>' +
    '</div></div></body></html>';
  ZVX.docapi.loadFromHtml(file, null, 'a.html');
  var img = ZVX.docapi.frameDoc().getElementById('far');
  window.__lazy = null;
  setTimeout(function () {
    var before = [src.length >= ZVX.lazyImages.LAZY_MIN_CHARS, img.getAttribute('loading'), img.naturalWidth];
    ZVX.lazyImages.loadAll(ZVX.docapi.frameDoc()).then(function () {
      window.__lazy = JSON.stringify({ before: before, after: [img.getAttribute('loading'), img.hasAttribute('data-zvx-lazy'), img.naturalWidth] });
    });
  }, 300);
  return 'started';
})()`;

const EXPECTED_LOAD_ALL = { before: [true, 'lazy', 0], after: [null, false, 300] };

test('the print\'s step loads every marked image, also one far out of view', async () => {
  await page.evaluate(LOAD_ALL_SCRIPT);
  await page.waitForFunction(() => window.__lazy, null, { timeout: 15000 });
  assert.deepEqual(JSON.parse(await page.evaluate(() => window.__lazy)), EXPECTED_LOAD_ALL);
});

test('the print\'s step loads every marked image (WebKitGTK)', { skip: webkitSkipReason() }, async () => {
  const run = await runWebkitSteps(env.host.url, [
    { script: LOAD_ALL_SCRIPT, wait: 2500 },
    { script: 'String(window.__lazy)', wait: 0 },
  ]);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.results[1].value), EXPECTED_LOAD_ALL);
});

// A long document: the blocks after the first screens are marked to be drawn
// later, and everything that reads the document sees all of it meanwhile.
const LONG_BLOCKS = 3000;

/** Opens a page body of n numbered paragraphs (one carrying the mark of its own) and the marks it got. */
function openLong(n) {
  return page.evaluate((n) => {
    const paras = [];
    for (let i = 1; i <= n; i++) paras.push(i === 2 ? '<p data-zvx-later="">段落 2 です</p>' : `<p>段落 ${i} です</p>`);
    const file = '<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
      '<div class="page"><div class="page-body">' + paras.join('\n') + '</div></div></body></html>';
    ZVX.docapi.loadFromHtml(file, null, 'long.html');
    ZVX.editor.setMode('edit');
    const fd = ZVX.docapi.frameDoc();
    return { marked: fd.querySelectorAll('[data-zvx-later]').length, second: fd.querySelectorAll('p')[1].hasAttribute('data-zvx-later'),
      pending: ZVX.laterBlocks.pending() };
  }, n);
}

/** The numbers of the paragraphs in the text, in their order, and the count of marks in it. */
function numbersIn(text) {
  return { numbers: [...text.matchAll(/段落 (\d+) です/g)].map((m) => Number(m[1])), marks: text.split('data-zvx-later').length - 1 };
}

const inOrder = (n) => Array.from({ length: n }, (_, i) => i + 1);

test('a long document is drawn a part at a time; save, copies, find and undo see all of it in order', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  // A document of ordinary length is drawn at once; a file's own mark goes.
  assert.deepEqual(await openLong(40), { marked: 0, second: false, pending: false });

  const opened = await openLong(LONG_BLOCKS);
  assert.ok(opened.pending && opened.marked > LONG_BLOCKS / 2, JSON.stringify(opened));
  assert.equal(opened.second, false, 'the first screens are drawn at once');
  const r = await page.evaluate(async () => {
    const fd = ZVX.docapi.frameDoc();
    const last = fd.querySelectorAll('p')[2999];
    const drawnBefore = last.getClientRects().length > 0;
    const saved = ZVX.docapi.exportHtml(false);
    const copied = ZVX.editor.cleanHtml(fd.querySelector('.page-body').innerHTML);
    // Find: a match in the last block. Typing counts it but leaves it
    // waiting (drawing everything before it would hold the field); Enter,
    // the move the user asks for, brings it on screen.
    ZVX.openFind(true);
    const st = ZVX.findPanel._.state;
    document.getElementById('zvxFindQ').value = '段落 3000 '; st.query = '段落 3000 ';
    ZVX.findPanel._.search(0);
    // The document's text is read in slices; the search runs once it is.
    for (let i = 0; i < 500 && st.busy; i++) await new Promise((res) => setTimeout(res, 20));
    const found = [st.matches.length, st.current];
    const typed = [st.unshown, last.hasAttribute('data-zvx-later')];
    ZVX.findPanel.go(1);
    for (let i = 0; i < 250 && last.hasAttribute('data-zvx-later'); i++) await new Promise((res) => setTimeout(res, 20));
    const shown = [last.hasAttribute('data-zvx-later'), last.getClientRects().length > 0,
      fd.querySelectorAll('p')[1500].hasAttribute('data-zvx-later'), st.current];
    ZVX.findPanel.close();
    return { drawnBefore, saved, copied, found, typed, shown };
  });
  assert.equal(r.drawnBefore, false, 'the last block waits');
  assert.deepEqual(numbersIn(r.saved), { numbers: inOrder(LONG_BLOCKS), marks: 0 }, 'the saved file');
  assert.deepEqual(numbersIn(r.copied), { numbers: inOrder(LONG_BLOCKS), marks: 0 }, 'a copy of the parts');
  assert.deepEqual(r.found, [1, 0], 'find sees the last block');
  assert.deepEqual(r.typed, [true, true], 'typing leaves a far match waiting for Enter');
  assert.deepEqual(r.shown, [false, true, false, 0], 'Enter draws the match and everything before it');

  // An edit while the rest is drawn, then its undo: every block in order, and the drawing ends.
  const undone = await page.evaluate(async () => {
    const fd = ZVX.docapi.frameDoc();
    const first = fd.querySelector('.page-body p');
    ZVX.editor.applyChange(() => { first.textContent = '書き換え'; });
    const changed = fd.querySelector('.page-body').innerHTML;
    ZVX.editor.undo();
    const restored = fd.querySelector('.page-body').innerHTML;
    const stillDrawn = !fd.querySelectorAll('p')[2000].hasAttribute('data-zvx-later');
    ZVX.laterBlocks.revealAll();
    return { stillDrawn, changed, restored, left: fd.querySelectorAll('[data-zvx-later]').length, all: fd.querySelectorAll('p').length,
      drawn: [...fd.querySelectorAll('p')].every((p) => p.getClientRects().length > 0), saved: ZVX.docapi.exportHtml(false) };
  });
  assert.deepEqual(numbersIn(undone.changed).numbers, inOrder(LONG_BLOCKS).slice(1), 'the edit');
  assert.deepEqual(numbersIn(undone.restored).numbers, inOrder(LONG_BLOCKS), 'the undo');
  assert.equal(undone.stillDrawn, true, 'what was drawn stays drawn after the undo');
  assert.deepEqual([undone.left, undone.all, undone.drawn], [0, LONG_BLOCKS, true]);
  assert.deepEqual(numbersIn(undone.saved), { numbers: inOrder(LONG_BLOCKS), marks: 0 }, 'saved once all is drawn');
});

test('a long document draws more as the view nears the end of what is drawn', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await openLong(LONG_BLOCKS);
  const drawn = () => page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.page-body > p:not([data-zvx-later])').length);
  const first = await drawn();
  assert.ok(first < LONG_BLOCKS, `drawn at first: ${first}`);
  await page.evaluate(() => { const w = ZVX.docapi.frameDoc().defaultView; w.scrollTo(0, w.document.documentElement.scrollHeight); });
  await page.waitForFunction((n) => ZVX.docapi.frameDoc().querySelectorAll('.page-body > p:not([data-zvx-later])').length > n, first);
  // Scrolled to the end again and again, the view reaches the last block.
  await page.waitForFunction(() => {
    const fd = ZVX.docapi.frameDoc();
    fd.defaultView.scrollTo(0, fd.documentElement.scrollHeight);
    return !fd.querySelector('[data-zvx-later]') && !ZVX.laterBlocks.pending();
  }, null, { polling: 100, timeout: 30000 });
});
