// The pipeline and matrix editors in the real page: stages read as plain
// text with the arrows regenerated, and the matrix's cells carried over by
// their position, with the question before cells are deleted.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount, openPartOn, pressPrimary } from './editing-kit.mjs';
import { dialogFocused } from './chart-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = async () => { await pressPrimary(page); await nextFrames(page); };
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const part = (sel) => page.evaluate((s) => ZVX.docapi.frameDoc().querySelector(s).outerHTML.replace(/>\s+</g, '><'), sel);
const ARW = '<div class="arw"><svg viewBox="0 0 24 24" fill="currentColor"><path d="M2 10h12V6l8 6-8 6v-4H2z"></path></svg></div>';
const stage = (h, d) => `<div class="stage"><div class="sh">${h}</div><p>${d}</p></div>`;

test('pipeline: stages as plain text, arrows between them only, and the editor rows', async () => {
  const read = await page.evaluate(() => {
    const t = document.createElement('template');
    t.innerHTML = '<div class="pipeline"><div class="stage"><div class="sh">受<br>付</div><p><b>説明</b> 文</p><p>二つ目</p></div>' +
      '<span>x</span><div class="stage"><div class="sh"> 出荷 </div></div></div>';
    const gen = (items) => { const u = document.createElement('template'); u.innerHTML = ZVX.pipelineEditor.genPipeline(items); return u.content.querySelectorAll('.arw').length; };
    return {
      items: ZVX.pipelineEditor.parsePipeline(t.content.firstElementChild),
      none: ZVX.pipelineEditor.parsePipeline(document.createElement('div')),
      arrows: [gen([{ head: 'a', desc: '' }]), gen([{ head: 'a', desc: '' }, { head: 'b', desc: '' }, { head: 'c', desc: '' }])],
    };
  });
  assert.deepEqual(read, {
    items: [{ head: '受付', desc: '説明 文' }, { head: '出荷', desc: '' }],
    none: [{ head: '入力', desc: '説明' }],
    arrows: [0, 2],
  });

  await openPartOn(page, `<div class="pipeline" id="pl">${stage('A', '1')}${ARW}${stage('B&lt;', '2')}</div>`, '.pipeline');

  await dialogFocused(page);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), 'パイプラインを編集');
  await page.click(top('.ch-add'));
  assert.deepEqual(await page.evaluate(() => [document.activeElement.className, document.activeElement.value,
    document.activeElement.selectionEnd - document.activeElement.selectionStart]), ['pl-head', 'ステージ', 4]);
  await page.fill(top('.ch-row[data-i="2"] .pl-desc'), '<i>三</i>');
  await page.click(top('.ch-row[data-i="0"] .ch-dn'));
  await pressOk();
  assert.equal(await toastText(page), 'パイプラインを編集を反映しました');
  assert.equal(await part('.pipeline'), `<div class="pipeline" id="pl">${stage('B&lt;', '2')}${ARW}${stage('A', '1')}${ARW}${stage('ステージ', '&lt;i&gt;三&lt;/i&gt;')}</div>`);

  // Deleting every stage leaves one new stage.
  await openPartOn(page, `<div class="pipeline">${stage('A', '1')}</div>`, '.pipeline');
  await dialogFocused(page);
  await page.click(top('.ch-row[data-i="0"] .ch-del'));
  assert.equal(await page.locator(top('.ch-row')).count(), 1);
  assert.equal(await page.inputValue(top('.pl-head')), 'ステージ');
});

const panel = (n) => `<div class="panel"><div class="panel-title">P${n}</div><p>x</p></div>`;
const NEW = '<div class="panel"><div class="panel-title">見出し</div><p>説明</p></div>';

test('matrix: reading its shape, and where the cells go when it changes', async () => {
  const cases = [
    // [children, class, expected model summary]
    [['<div class="mx-col">a</div>', '<div class="mx-col">b</div>', '<div class="mx-corner"></div>', panel(1), panel(2), panel(3)], 'matrix mx-c5',
      { cols: ['a', 'b'], rows: ['', ''], cells: 3, nc0: 2 }],
    [[1, 2, 3, 4, 5, 6, 7].map(panel).join(''), 'matrix mx-c3', { cols: ['', '', ''], rows: ['', '', ''], cells: 7, nc0: 3 }],
    [['<div class="mx-row">r</div>', panel(1)], 'matrix', { cols: ['', ''], rows: ['r'], cells: 1, nc0: 2 }],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18].map(panel).join(''), 'matrix mx-c9', { cols: ['', '', '', '', '', ''], rows: ['', '', ''], cells: 18, nc0: 6 }],
  ];
  for (const [kids, cls, want] of cases) {
    const got = await page.evaluate(([k, c]) => {
      const t = document.createElement('template');
      t.innerHTML = `<div class="${c}">${[].concat(k).join('')}</div>`;
      const m = ZVX.matrixEditor.parseMatrix(t.content.firstElementChild);
      return { cols: m.cols, rows: m.rows, cells: m.cells.length, nc0: m.nc0 };
    }, [kids, cls]);
    assert.deepEqual(got, want, cls);
  }

  // Seven cells in three columns: the seventh stays in row 3, column 1; two new panels fill the row.
  const seven = await page.evaluate(([cells]) => {
    const t = document.createElement('template');
    t.innerHTML = `<div class="matrix mx-c3">${cells}</div>`;
    const u = document.createElement('template');
    u.innerHTML = ZVX.matrixEditor.genMatrix(ZVX.matrixEditor.parseMatrix(t.content.firstElementChild));
    return [...u.content.firstElementChild.children].map((c) => c.querySelector('.panel-title').textContent);
  }, [[1, 2, 3, 4, 5, 6, 7].map(panel).join('')]);
  assert.deepEqual(seven, ['P1', 'P2', 'P3', 'P4', 'P5', 'P6', 'P7', '見出し', '見出し']);
});

test('matrix editor: more columns keep positions, fewer ask before deleting, blank headings go', async () => {
  const grid = `<div class="matrix mx-c2 mx-rowhead" id="mx"><div class="mx-col">C1</div><div class="mx-col">C2</div>` +
    `<div class="mx-row">R1</div>${panel(1)}${panel(2)}<div class="mx-row">R2</div>${panel(3)}${panel(4)}</div>`;
  await openPartOn(page, grid, '.matrix');
  await dialogFocused(page);
  await page.selectOption(top('.mx-n[data-k="cols"]'), '3');
  assert.equal(await page.inputValue(top('.mx-head[data-k="cols"][data-i="2"]')), '');
  await page.fill(top('.mx-head[data-k="cols"][data-i="2"]'), 'C3');
  await pressOk();
  assert.equal(await modalCount(page), 0, 'nothing dropped: no question');
  assert.equal(await toastText(page), 'マトリクスに反映しました');
  assert.equal(await part('.matrix'), '<div class="matrix mx-c3 mx-rowhead" id="mx"><div class="mx-col">C1</div><div class="mx-col">C2</div><div class="mx-col">C3</div>' +
    `<div class="mx-row">R1</div>${panel(1)}${panel(2)}${NEW}<div class="mx-row">R2</div>${panel(3)}${panel(4)}${NEW}</div>`);

  // To one column: two cells would go; declining keeps the dialog and the part.
  await openPartOn(page, grid, '.matrix');
  await dialogFocused(page);
  await page.selectOption(top('.mx-n[data-k="cols"]'), '1');
  const undo0 = await steps();
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForSelector(top('.zvx-dialog-msg'));
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), 'マトリクス');
  assert.equal(await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-dialog-msg').innerHTML),
    '1列 × 2行 に収まらないセルが 2 個あります。<br>そのセルは中身ごと削除されますが、よろしいですか？');
  await page.click(top('.zvx-modal-foot button:not(.warn)'));
  await nextFrames(page);
  assert.equal(await modalCount(page), 1);
  assert.equal(await steps(), undo0);
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForSelector(top('.zvx-modal-foot .warn'));
  assert.equal(await page.textContent(top('.zvx-modal-foot .warn')), '削除して反映');
  await page.click(top('.zvx-modal-foot .warn'));
  await page.waitForFunction(() => !document.querySelector('#zvx-modal-root .zvx-modal'));
  assert.equal(await steps(), undo0 + 1);
  assert.equal(await part('.matrix'), `<div class="matrix mx-c1 mx-rowhead" id="mx"><div class="mx-col">C1</div><div class="mx-row">R1</div>${panel(1)}<div class="mx-row">R2</div>${panel(3)}</div>`);

  // Clearing every row heading removes the row headings and mx-rowhead.
  await openPartOn(page, grid, '.matrix');
  await dialogFocused(page);
  await page.fill(top('.mx-head[data-k="rows"][data-i="0"]'), '');
  await page.fill(top('.mx-head[data-k="rows"][data-i="1"]'), ' ');
  await pressOk();
  assert.equal(await part('.matrix'), `<div class="matrix mx-c2" id="mx"><div class="mx-col">C1</div><div class="mx-col">C2</div>${panel(1)}${panel(2)}${panel(3)}${panel(4)}</div>`);
});
