// Page setup and head properties of the open document, in the real page:
// the live print note, what OK stores (ranges, defaults of fields made later,
// members the dialog does not edit), no undo step and no zoom change; the
// head's extra HTML kept verbatim but never run or parsed live.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = () => page.click(top('.zvx-modal-foot button.primary'));
const undoSteps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);

async function openSetup(settings) {
  await loadBody(page, '<p>本文</p>');
  await page.evaluate((s) => {
    if (s) ZVX.doc.settings = s;
    ZVX.doc.dirty = false;
    ZVX.pageSetupDialog();
  }, settings || null);
  await nextFrames(page);
}

const note = () => page.evaluate(() => document.querySelector('#psPwNote').innerText.replace(/\s+/g, ' ').trim());

async function typeInto(sel, value) {
  await page.fill(top(sel), value);
  await nextFrames(page);
}

test('the print note follows paper, orientation and design width', async () => {
  await openSetup({ paper: 'a4', orientation: 'portrait', pageWidth: 0 });
  assert.equal(await page.getAttribute(top('#psPageW'), 'placeholder'), '960');
  const cases = [
    // [design width, note text]
    ['', '刷り面 182×269mm ／ 印刷は 71% に縮小（本文 15px → 紙の上で約 8pt）'],
    ['1200', '刷り面 182×269mm ／ 印刷は 57.3% に縮小（本文 15px → 紙の上で約 6.4pt） 版面を標準より広げているため、印刷はそのぶん小さくなります。' +
      '紙でも読みやすくしたいときは、用紙を大きくする（横向き・A3）か、これではなく下の「画面だけの幅」を使ってください。' +
      ' 紙の本文が 7pt を下回ります。読みづらくなるのでおすすめしません。'],
    ['1000', '刷り面 182×269mm ／ 印刷は 68.8% に縮小（本文 15px → 紙の上で約 7.7pt） 版面を標準より広げているため、印刷はそのぶん小さくなります。' +
      '紙でも読みやすくしたいときは、用紙を大きくする（横向き・A3）か、これではなく下の「画面だけの幅」を使ってください。'],
  ];
  for (const [width, text] of cases) {
    await typeInto('#psPageW', width);
    assert.equal(await note(), text, 'width ' + JSON.stringify(width));
  }
  // The warning is the important style; a larger paper keeps the zoom.
  await typeInto('#psPageW', '1200');
  assert.equal(await page.locator(top('#psPwNote .t-important')).count(), 1);
  await typeInto('#psPageW', '');
  await page.selectOption(top('#psPaper'), 'a3');
  await page.selectOption(top('#psOrient'), 'landscape');
  assert.match(await note(), /^刷り面 392×269mm ／ 印刷は 71% に縮小/);
  assert.equal(await page.getAttribute(top('#psPageW'), 'placeholder'), '2068');
});

test('the print note reads the document base size', async () => {
  await loadBody(page, '<p>本文</p>');
  await page.evaluate(() => {
    ZVX.docapi.frameDoc().querySelector('.page').style.setProperty('--font-base', '18px');
    ZVX.pageSetupDialog();
  });
  await nextFrames(page);
  assert.match(await note(), /本文 18px → 紙の上で約 9\.6pt）$/);
});

test('OK stores every field in range, keeps other members, adds no undo step and keeps the zoom', async () => {
  await openSetup({ fontSize: 17, fontBody: 'serif', paper: 'a4', marginX: 12, custom: 'kept' });
  await page.evaluate(() => ZVX.editor.setDocZoom(0.8));
  const stepsBefore = await undoSteps();
  // Phone fields of settings made before they existed open at their defaults.
  assert.deepEqual(await page.evaluate(() => ['#psSmx', '#psSmy', '#psSfs'].map((s) => document.querySelector(s).value)), ['16', '16', '100']);
  const cases = [
    ['#psPageW', '479'], ['#psScrW', '4000'], ['#psMx', '75'], ['#psMy', '-3'], ['#psPmx', '0'], ['#psPmy', ''],
    ['#psSmy', ''], ['#psSfs', ''], ['#psPageText', '  社外秘  '], ['#psPageTextFont', ' "Meiryo",sans-serif '],
  ];
  for (const [sel, value] of cases) await page.fill(top(sel), value);
  await page.selectOption(top('#psPageNum'), '0');
  await page.selectOption(top('#psPageNumFmt'), 'n-of-m');
  await page.selectOption(top('#psPageTextPos'), 'top-left');
  await pressOk();
  await nextFrames(page);
  const r = await page.evaluate(() => ({
    s: ZVX.doc.settings, dirty: ZVX.doc.dirty,
    zoom: [ZVX.editor.getDocZoom(), ZVX.docapi.frameDoc().documentElement.style.getPropertyValue('--doc-zoom')],
  }));
  assert.deepEqual(r.s, {
    fontSize: 17, fontBody: 'serif', custom: 'kept',
    paper: 'a4', orientation: 'portrait', pageWidth: 0, screenWidth: 4000,
    marginX: 60, marginY: 0, printMarginX: 0, printMarginY: 0, spMarginX: 16, spMarginY: 0, spFontScale: 1,
    pageNum: false, pageNumPos: 'center', pageNumFmt: 'n-of-m',
    pageText: '社外秘', pageTextPos: 'top-left', pageTextFont: '"Meiryo",sans-serif',
  });
  assert.equal(r.dirty, true);
  assert.deepEqual(r.zoom, [0.8, '0.8'], 'the user\'s zoom stays, whatever the page width became');
  assert.equal(await undoSteps(), stepsBefore);
  assert.equal(await toastText(page), 'ページ設定を変更しました');
  // The settings reach the frame (the @page rule of the document).
  assert.match(await page.evaluate(() => ZVX.docapi.frameDoc().getElementById('zvx-page-orient').textContent), /@page/);
});

test('the width limits are kept as typed and a shown page number stores true', async () => {
  await openSetup({ pageNum: false });
  await page.fill(top('#psPageW'), '480');
  await page.fill(top('#psScrW'), '4001');
  await page.selectOption(top('#psPageNum'), '1');
  await pressOk();
  assert.deepEqual(await page.evaluate(() => [ZVX.doc.settings.pageWidth, ZVX.doc.settings.screenWidth, ZVX.doc.settings.pageNum]), [480, 0, true]);
});

test('without a document neither dialog opens', async () => {
  const r = await page.evaluate(() => {
    const saved = ZVX.doc;
    ZVX.doc = null;
    try {
      ZVX.pageSetupDialog();
      const a = document.getElementById('zvxToast').textContent;
      document.getElementById('zvxToast').textContent = '';
      ZVX.headEditDialog();
      return [a, document.getElementById('zvxToast').textContent, document.getElementById('zvx-modal-root').children.length];
    } finally { ZVX.doc = saved; }
  });
  assert.deepEqual(r, ['文書がありません', '文書がありません', 0]);
});

test('head properties: scripts named without running, values kept verbatim, nothing parsed live', async () => {
  await loadBody(page, '<p>本文</p>');
  const head = '<script>window.__ranInline = 1</script>\n<img src="x:" onerror="window.__ranImg = 1">\n' +
    '<script src="assets/a&amp;b.js"></script>\n<link rel="stylesheet" href="assets/style.css">';
  await page.evaluate((h) => {
    ZVX.doc.headExtra = h;
    ZVX.doc.title = '元の<title>';
    ZVX.doc.dirty = false;
    ZVX.headEditDialog();
  }, head);
  await nextFrames(page);
  const shown = await page.evaluate(() => ({
    title: document.querySelector('#hpTitle').value,
    head: document.querySelector('#hpHead').value,
    warn: document.querySelector('.zvx-modal .fnote.warn').innerText,
    live: document.querySelectorAll('#zvx-modal-root script, #zvx-modal-root img').length,
  }));
  assert.equal(shown.title, '元の<title>');
  assert.equal(shown.head, head);
  assert.equal(shown.live, 0);
  assert.match(shown.warn, /スクリプトが 2 個/);
  assert.match(shown.warn, /・（直接書かれたスクリプト）\n・assets\/a&b\.js\n/);
  await page.fill(top('#hpTitle'), '   ');
  await page.fill(top('#hpHead'), '\n' + head + '\n\n');
  const steps = await undoSteps();
  await pressOk();
  await page.waitForTimeout(100);
  const r = await page.evaluate(() => ({
    title: ZVX.doc.title, head: ZVX.doc.headExtra, dirty: ZVX.doc.dirty,
    ran: [window.__ranInline, window.__ranImg],
    inFrame: ZVX.docapi.frameDoc().head.innerHTML.includes('assets/style.css'),
    saved: ZVX.docapi.exportHtml(false),
  }));
  assert.equal(r.title, '');
  assert.equal(r.head, head);
  assert.equal(r.dirty, true);
  assert.deepEqual(r.ran, [undefined, undefined]);
  assert.equal(r.inFrame, false, 'the extra head HTML stays out of the editing frame');
  assert.ok(r.saved.includes(head), 'the saved file carries it verbatim');
  assert.equal(await undoSteps(), steps);
  assert.equal(await toastText(page), 'ページのプロパティを更新しました');
  assert.equal(await modalCount(page), 0);
});

test('in WebKitGTK the print note gives the same figures', async (t) => {
  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  const load = `ZVX.docapi.loadFromHtml(${JSON.stringify('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort">' +
    '<div class="page"><div class="page-body"><p>x</p></div></div></body></html>')}, null, 't.html'), "ok"`;
  const probe = `(function () {
    ZVX.pageSetupDialog();
    var n = document.querySelector('#psPwNote'), w = document.querySelector('#psPageW');
    var a = n.textContent;
    w.value = '1200'; w.dispatchEvent(new Event('input'));
    return [a, n.textContent, !!n.querySelector('.t-important')];
  })()`;
  const r = await runWebkitSteps(ed.host.url, [{ script: load, wait: 200 }, { script: probe, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  const [empty, wide, warned] = r.results[1].value;
  assert.equal(empty, '刷り面 182×269mm ／ 印刷は 71% に縮小（本文 15px → 紙の上で約 8pt）');
  assert.match(wide, /57\.3%.*約 6\.4pt/);
  assert.equal(warned, true);
});

test('beside the page number the dialog says the editor\'s print does not show it', async () => {
  // The editor prints through WebKitGTK, which leaves out the @page margin
  // boxes; a browser printing the saved file draws them.
  await openSetup({ pageNum: true });
  const r = await page.evaluate(() => {
    const field = document.querySelector('#psPageNum').closest('.zvx-field');
    const note = field.querySelector('.zvx-ps-editor-print');
    return note && { text: note.textContent, shown: note.getClientRects().length > 0 };
  });
  assert.ok(r, 'a note in the page-number row');
  assert.equal(r.shown, true);
  assert.match(r.text, /編集画面からの印刷（PDF 保存を含む）には、ページ番号も.*出ません/);
  assert.match(r.text, /保存した HTML をブラウザ.*で開いて印刷すると出ます/);
  // The setting stays offered.
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#psPageNum option')].map((o) => o.textContent)),
    ['表示する', '表示しない']);
});
