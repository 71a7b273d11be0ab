// The columns, vertical-writing and table-of-contents editors in the real
// page: catalogue parts survive open and OK unchanged, each editor writes
// only what differs from its defaults, the free length rule, the overflow
// watch and split, and the table of contents' links, levels and ids.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount,
} from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page;

let dir;
before(async () => { ed = await startEditing(); page = ed.page; dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-layout-')); });
after(async () => { await ed?.stop(); if (dir) fs.rmSync(dir, { recursive: true, force: true }); });
afterEach(() => closeModals(page));

const pressOk = () => page.click(top('.zvx-modal-foot button.primary'));
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const settle = () => nextFrames(page);
const modals = () => modalCount(page);

async function openOn(html, sel) {
  await loadBody(page, html);
  await page.evaluate((s) => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(s)).open(), sel);
  await settle();
}
const part = (sel) => page.evaluate((s) => ZVX.docapi.frameDoc().querySelector(s).outerHTML, sel);

test('every catalogue variant of the three parts survives open and OK byte for byte, without an undo step', async () => {
  const cases = await page.evaluate(() => ['cols', 'tate', 'toc'].flatMap((type) => {
    const d = ZVX.registry.find((x) => x.type === type);
    return [d.html, ...(d.variants || []).map((v) => v.html)].map((html) => ({ type, html }));
  }));
  const sel = { cols: '.cols', tate: '.zvx-tate', toc: '.toc' };
  for (const c of cases) {
    await loadBody(page, '');
    const before = await page.evaluate((h) => {
      ZVX.editor.insertHtmlRelative(null, h, 'inside');
      return { html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''), undo: ZVX.editorKit.state.undoStack.length };
    }, c.html);
    await page.evaluate((s) => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(s)).open(), sel[c.type]);
    await settle();
    assert.equal(await modals(), 1, c.type);
    await pressOk();
    await settle();
    const afterOk = await page.evaluate(() => ({ html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''), undo: ZVX.editorKit.state.undoStack.length }));
    assert.equal(afterOk.undo, before.undo, c.html);
    assert.equal(afterOk.html, before.html, c.html);
  }
});

test('the free length rule', async () => {
  const got = await page.evaluate(() => ['40vh', '240', '-12.5px', '3REM', ' 8 ', 'calc(100% - 10px)', '12 px', '240px;color:red', '', '-5']
    .map((t) => [ZVX.freeLength(t), ZVX.freeLength(t, { nonNegative: true })]));
  assert.deepEqual(got, [['40vh', '40vh'], ['240px', '240px'], ['-12.5px', '-12.5px'], ['3REM', '3REM'], ['8px', '8px'],
    ['', ''], ['', ''], ['', ''], ['', ''], ['-5px', '']]);
});

test('columns: count, widths, gap, height and placements are written only where they differ', async () => {
  // Three cells without variables open as three equal columns and gain only the count.
  await openOn('<div class="cols"><div><p>a</p></div><div><p>b</p></div><div class="va-c"><p>c</p></div></div>', '.cols');
  assert.equal(await page.inputValue(top('.co-n')), '3');
  await pressOk();
  assert.equal(await part('.cols'), '<div class="cols" style="--cols-n: 3;"><div><p>a</p></div><div><p>b</p></div><div class="va-c"><p>c</p></div></div>');
  assert.equal(await toastText(page), '段組みに反映しました');

  // 3 → 2 with "1fr 2fr 1fr" resets to equal widths; a gap of 24 is px, -8 is refused.
  await openOn('<div class="cols" style="--cols-n:3;--cols-t:1fr 2fr 1fr"><div><p>a</p></div><div><p>b</p></div><div class="va-c"><p></p></div></div>', '.cols');
  await page.selectOption(top('.co-n'), '2');
  assert.equal(await page.inputValue(top('.co-preset')), '');
  await page.fill(top('.co-gap'), '24');
  await page.fill(top('.co-h'), '50vh');
  await pressOk();
  assert.equal(await part('.cols'), '<div class="cols" style="--cols-n: 2; --cols-gap: 24px; --cols-h: 50vh;"><div><p>a</p></div><div><p>b</p></div></div>');
  await openOn('<div class="cols" style="--cols-n:2"><div><p>a</p></div><div><p>b</p></div></div>', '.cols');
  await page.fill(top('.co-gap'), '-8');
  await page.fill(top('.co-tracks'), '1fr; color:red');
  await pressOk();
  assert.equal(await part('.cols'), '<div class="cols" style="--cols-n:2"><div><p>a</p></div><div><p>b</p></div></div>');

  // A free list of two items stays when the count becomes 2.
  await openOn('<div class="cols" style="--cols-n:3"><div><p>a</p></div><div><p>b</p></div><div><p> </p></div></div>', '.cols');
  await page.fill(top('.co-tracks'), '200px  1fr');
  await page.selectOption(top('.co-n'), '2');
  assert.equal(await page.inputValue(top('.co-tracks')), '200px 1fr');
  await pressOk();  // the third column holds only white space: no question
  assert.match(await part('.cols'), /--cols-t: 200px 1fr;/);

  // Reducing 4 → 2 where column 4 holds a picture asks; declining keeps the dialog.
  await openOn('<div class="cols" style="--cols-n:4"><div><p>a</p></div><div><p>b</p></div><div><p></p></div><div><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt=""></div></div>', '.cols');
  await page.selectOption(top('.co-n'), '2');
  await pressOk();
  await page.waitForSelector(top('.zvx-dialog-msg'));
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /2 段に収まらない段が 1 つあります/);
  await page.click(top('.zvx-modal-foot button:not(.warn)'));
  assert.equal(await modals(), 1);
  await pressOk();
  await page.click(top('.zvx-modal-foot .warn'));
  await page.waitForFunction(() => !document.querySelector('#zvx-modal-root .zvx-modal'));
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.cols > div').length), 2);

  // A cell that loses its only placement class loses its empty class attribute.
  await openOn('<div class="cols" style="--cols-n:2"><div class="va-b"><p>a</p></div><div><p>b</p></div></div>', '.cols');
  await page.selectOption(top('.co-cells select[data-i="0"]'), '');
  const undoBefore = await steps();
  await pressOk();
  assert.equal(await part('.cols'), '<div class="cols" style="--cols-n:2"><div><p>a</p></div><div><p>b</p></div></div>');
  assert.equal(await steps(), undoBefore + 1);
});

test('vertical writing: overflow marks, split, spacing, and characters to height', async () => {
  // Overflow is more than 1 px past the width.
  const over = await page.evaluate(() => {
    const fake = (sw, cw) => ({ scrollWidth: sw, clientWidth: cw });
    return [ZVX.tateEditor.isOver(fake(101, 100)), ZVX.tateEditor.isOver(fake(102, 100)), ZVX.tateEditor.isOver(null)];
  });
  assert.deepEqual(over, [false, true, false]);

  await loadBody(page, '<div id="t1" class="zvx-tate tate-mincho" style="--tate-h:200px"><p>一</p><p>二</p><p>三</p><p>四</p><p>五</p></div>');
  const split = await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const kids = fd.querySelectorAll('#t1 > p');
    const refused = ZVX.tateEditor.splitAt(kids[0]);
    const ok = ZVX.tateEditor.splitAt(kids[2]);
    const blocks = [...fd.querySelectorAll('.zvx-tate')];
    return { refused, ok, counts: blocks.map((b) => b.children.length), second: blocks[1].outerHTML.replace(/<p>.*<\/p>/, '') };
  });
  assert.deepEqual(split, { refused: false, ok: true, counts: [2, 3], second: '<div class="zvx-tate tate-mincho" style="--tate-h:200px"></div>' });
  assert.match(await toastText(page), /ここで縦書きブロックを分けました/);

  // Line spacing accepts only a unitless number.
  for (const [typed, want] of [['2em', null], ['-1', null], ['2.25', '2.25']]) {
    await openOn('<div class="zvx-tate" style="--tate-h:300px"><p>本文</p></div>', '.zvx-tate');
    await page.selectOption(top('.ta-lh'), '__free__');
    await page.fill(top('.ta-lh-free'), typed);
    await pressOk();
    assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.zvx-tate').style.getPropertyValue('--tate-lh') || null), want, typed);
  }

  // Characters to height: never below 80 px; an em size scales the inherited
  // font size once, also when the block already carries a size of its own.
  await openOn('<div class="zvx-tate" style="--tate-h:300px;font-size:12px"><p>本文</p></div>', '.zvx-tate');
  await page.fill(top('.ta-chars'), '4');
  await page.click(top('.ta-apply-chars'));
  assert.equal(await page.inputValue(top('.ta-h')), '80px');
  const inherited = await page.evaluate(() => parseFloat(getComputedStyle(ZVX.docapi.frameDoc().querySelector('.page-body')).fontSize));
  for (const html of ['<div class="zvx-tate" style="--tate-h:300px"><p>本文</p></div>',
    '<div class="zvx-tate" style="--tate-h:300px;--tate-fs:1.3em"><p>本文</p></div>']) {
    await openOn(html, '.zvx-tate');
    await page.selectOption(top('.ta-fs'), '1.3em');
    await page.fill(top('.ta-chars'), '20');
    await page.click(top('.ta-apply-chars'));
    assert.equal(await page.inputValue(top('.ta-h')), Math.round(20 * inherited * 1.3) + 'px', html);
  }

  // A table inside is named in the warning.
  await openOn('<div class="zvx-tate"><p>本文</p><table class="table"><tbody><tr><td>x</td></tr></tbody></table></div>', '.zvx-tate');
  assert.match(await page.textContent(top('.ta-bad')), /縦書きに向かないパーツが入っています：.+。/);
});

test('table of contents: markup kept, levels by ticked kinds, section text, ids given in the same step', async () => {
  const doc = '<div class="toc"><ol>\n  <li><a href="#h1"><b>概要</b></a><span class="dots"></span><span class="pg">1</span></li>\n' +
    '  <li><a href="#nowhere">外</a><span class="dots"></span><span class="pg"></span></li>\n</ol></div>' +
    '<div class="title-section"><span class="sec-no">1</span><h2>概要</h2></div>' +
    '<h2 id="h1" class="title-lg">大きい</h2><h3 class="title-sm">3章 小さい</h3><div class="cap">図のキャプション</div>';
  await openOn(doc, '.toc');
  // The hash link no heading carries stays manual; the bold entry keeps its markup.
  assert.equal(await page.inputValue(top('.to-row[data-i="1"] .to-manual')), '#nowhere');
  await pressOk();
  assert.match(await part('.toc'), /<a href="#h1"><b>概要<\/b><\/a>/);
  assert.match(await part('.toc'), /<a href="#nowhere">外<\/a>/);

  await openOn(doc, '.toc');
  const targets = await page.evaluate(() => ZVX.tocEditor.targets(ZVX.docapi.frameDoc()).map((t) => t.text));
  assert.deepEqual(targets, ['概要', '大きい', '3章 小さい', '図のキャプション']);
  // Only 大見出し and 小見出し: levels 1 and 2.
  for (const [key, on] of [['md', false], ['sm', true], ['lg', true]]) await page.setChecked(top(`.to-kinds input[value="${key}"]`), on);
  await page.click(top('.to-gen'));
  assert.equal(await toastText(page), '2 件の見出しから目次を作りました');
  const before = await steps();
  await pressOk();
  assert.equal(await steps(), before + 1);
  const html = await part('.toc');
  assert.match(html, /^<div class="toc" data-toc-src="lg,sm"><ol>\n  <li><a href="#h1">大きい<\/a>/);
  const smallId = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.title-sm').id);
  assert.ok(smallId && !/^\d/.test(smallId), smallId);
  assert.match(html, new RegExp(`<li class="lv2"><a href="#${smallId}">3章 小さい</a>`));
  // One undo takes back both the table of contents and the new id.
  await page.evaluate(() => ZVX.editor.undo());
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.title-sm').hasAttribute('id')), false);

  assert.deepEqual(await page.evaluate(() => [ZVX.tocEditor.levelMap(['lg', 'md', 'cap']), ZVX.tocEditor.levelMap(['lg', 'sm'])]),
    [{ lg: 1, md: 2, cap: 3 }, { lg: 1, sm: 2 }]);
});

test('table of contents out of the box: the kinds the document has, each number once', async () => {
  const toc = '<div class="toc"><ol>\n  <li><a href="#">はじめに</a><span class="dots"></span><span class="pg">1</span></li>\n</ol></div>';
  const sections = '<div class="title-section"><span class="sec-no">1</span><h2>開催概要</h2></div><p>本文</p>' +
    '<div class="title-section"><span class="sec-no">2</span><h2>会場</h2></div><p>本文</p>';
  await openOn(toc + sections, '.toc');
  const ticked = () => page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .to-kinds input')].filter((c) => c.checked).map((c) => c.value));
  assert.deepEqual(await ticked(), ['section']);
  await page.click(top('.to-gen'));
  assert.equal(await toastText(page), '2 件の見出しから目次を作りました');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .to-text')].map((i) => i.value)), ['開催概要', '会場']);
  await pressOk();
  const html = await part('.toc');
  assert.match(html, /^<div class="toc"><ol>\n  <li><a href="#[^"]+">開催概要<\/a>/);
  // The list's counter numbers the entry; its text carries no second number.
  assert.deepEqual(await page.evaluate(() => {
    const li = ZVX.docapi.frameDoc().querySelector('.toc li');
    return [getComputedStyle(li, '::before').content, li.querySelector('a').textContent];
  }), ['counter(zvx-toc)', '開催概要']);

  // A stored choice the document has none of: the message names what it has.
  await closeModals(page);
  await openOn(toc.replace('<div class="toc">', '<div class="toc" data-toc-src="lg,md,sm">') + sections, '.toc');
  assert.deepEqual(await ticked(), ['lg', 'md', 'sm']);
  await page.click(top('.to-gen'));
  assert.equal(await toastText(page), '選んだ種類の見出しが文書に見つかりません（大見出し・中見出し・小見出し）。文書にあるのは「セクション見出し」です');
  // A document with headings of the default kinds keeps the default ticks.
  await closeModals(page);
  await openOn(toc + '<h2 class="title-lg">大</h2>' + sections, '.toc');
  assert.deepEqual(await ticked(), ['lg', 'md', 'sm']);
});

test('table of contents: a heading after a forced page break is estimated past page 1', async () => {
  await openOn('<div class="toc"><ol>\n  <li><a href="#">x</a><span class="dots"></span><span class="pg"></span></li>\n</ol></div>' +
    '<h2 class="title-lg">前</h2><div class="page-break"></div><h2 class="title-lg">後</h2>', '.toc');
  await page.click(top('.to-gen'));
  await page.click(top('.to-est'));
  const pages = await page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .to-page')].map((i) => i.value));
  assert.equal(pages[0], '1');
  assert.ok(Number(pages[1]) >= 2, String(pages));
  assert.match(await toastText(page), /^2 行のページ番号を推定して入れました/);
});

test('a vertical-writing letter stays readable on a phone: the saved file scrolls it, the editor says so', async () => {
  const html = await page.evaluate(() => ZVX.registry.find((x) => x.type === 'tate').variants.find((v) => /案内状/.test(v.label)).html);
  await loadBody(page, html);
  // At the editor's width the letter fits; the note speaks of the phone.
  assert.equal(await page.evaluate(() => ZVX.tateEditor.isOver(ZVX.docapi.frameDoc().querySelector('.zvx-tate'))), false);
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.zvx-tate')).open());
  await settle();
  const note = await page.textContent(top('.ta-over'));
  assert.ok(note.includes(await page.evaluate(() => ZVX.tateEditor.PHONE_MSG)), note);
  await closeModals(page);
  // The document's own phone margins count: narrow enough ones let it fit.
  const fits = await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.zvx-tate');
    const font = parseFloat(getComputedStyle(el.parentElement).fontSize);
    return [ZVX.tateEditor.phoneOver(el, font, {}), ZVX.tateEditor.phoneOver(el, font, { spMarginX: 0, spFontScale: 0.5 })];
  });
  assert.deepEqual(fits, [true, false]);

  const file = path.join(dir, 'letter.html');
  fs.writeFileSync(file, await page.evaluate(() => ZVX.docapi.exportHtml(false)));
  const phone = await ed.browser.newPage({ viewport: { width: 390, height: 844 } });
  try {
    await phone.goto(pathToFileURL(file).href);
    const box = () => phone.evaluate(() => {
      const el = document.querySelector('.zvx-tate');
      const b = el.getBoundingClientRect();
      const last = [...el.querySelectorAll('p')].pop().getBoundingClientRect();
      return { scroll: el.scrollWidth, client: el.clientWidth, left: b.left, right: b.right, lastLeft: last.left, lastRight: last.right,
        cx: b.left + b.width / 2, cy: b.top + b.height / 2 };
    });
    const at = await box();
    assert.ok(at.scroll > at.client + 1, `the letter overflows at 390 px: ${JSON.stringify(at)}`);
    assert.ok(at.lastRight < at.left, 'the closing line starts out of sight');
    // The user scrolls the block sideways (towards the line ends, to the left).
    await phone.mouse.move(at.cx, at.cy);
    for (let i = 0; i < 3; i++) await phone.mouse.wheel(-400, 0);
    const reached = await phone.waitForFunction(() => {
      const el = document.querySelector('.zvx-tate');
      const b = el.getBoundingClientRect();
      const last = [...el.querySelectorAll('p')].pop().getBoundingClientRect();
      return last.left >= b.left - 1 && last.right <= b.right + 1;
    }, null, { timeout: 5000 }).then(() => true, () => false);
    assert.ok(reached, `敬具 can be reached: ${JSON.stringify(await box())}`);
    assert.equal(await phone.evaluate(() => [...document.querySelectorAll('.zvx-tate p')].pop().textContent), '敬具');
  } finally {
    await phone.close();
  }
});

// The overflow watch in both engines: the same blocks, the same verdicts.
const TATE_FIXTURE = '<div class="zvx-tate" style="--tate-h:300px"><p>短い文章。</p></div>' +
  '<div class="zvx-tate" style="--tate-h:90px"><p>' + '縦書きの長い文章が続きます。'.repeat(160) + '</p></div>' +
  '<div class="zvx-tate tate-c2" style="--tate-h:400px"><p>' + '二段組み。'.repeat(30) + '</p></div>';
const TATE_PROBE = '() => { const fd = ZVX.docapi.frameDoc(); const n = ZVX.tateEditor.checkAll(fd);' +
  ' return JSON.stringify({ over: [...fd.querySelectorAll(".zvx-tate")].map((b) => b.getAttribute("data-zvx-over") === "1"), n }); }';

test('the overflow check gives the same verdicts in Chromium and WebKitGTK', async (t) => {
  await loadBody(page, TATE_FIXTURE);
  const chromium = JSON.parse(await page.evaluate(`(${TATE_PROBE})()`));
  assert.deepEqual(chromium, { over: [false, true, false], n: 1 });

  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  const load = `ZVX.docapi.loadFromHtml(${JSON.stringify('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort">' +
    '<div class="page"><div class="page-body">' + TATE_FIXTURE + '</div></div></body></html>')}, null, 't.html')`;
  const r = await runWebkitSteps(ed.host.url, [{ script: load + ', "ok"', wait: 200 }, { script: `(${TATE_PROBE})()`, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  assert.deepEqual(JSON.parse(r.results[1].value), chromium);
});
