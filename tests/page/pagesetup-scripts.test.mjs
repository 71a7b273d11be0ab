// The page-scripts dialog in the real page, with the built-in NEW-badge
// script: the cards' status from the script's own preview, the search that
// places marks (several in one text, the text between them intact, marked
// text not offered again), removing a mark (texts merged again), options as
// document settings (no undo step, badges at once in view mode) and the jump.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(async () => {
  await closeModals(page);
  await page.evaluate(() => ZVX.editor.setMode('edit'));
});

const undoSteps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const card = (sel) => top('.zvx-ps-card ' + sel);
const today = () => page.evaluate(() => {
  const d = new Date();
  return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
});

async function openDialog() {
  await page.evaluate(() => ZVX.pageScriptDialog());
  await nextFrames(page);
}
const status = () => page.locator(card('[data-role=status]')).innerText();
const paragraph = () => page.evaluate(() => {
  const p = ZVX.docapi.frameDoc().querySelector('.page-body p');
  return { html: p.innerHTML, texts: Array.from(p.childNodes).filter((n) => n.nodeType === 3).length };
});

test('a document without marks: unused, no uses button; the intro and the script card are shown', async () => {
  await loadBody(page, '<p>日付のない本文</p>');
  await openDialog();
  assert.equal(await page.locator(top('h2')).innerText(), 'ページスクリプト一覧');
  assert.equal(await status(), 'この文書では未使用');
  assert.equal(await page.locator(card('[data-act=uses]')).isVisible(), false);
  assert.equal(await page.locator(card('.zvx-ps-label')).innerText(), '新着バッジ（NEW）');
  // Nothing to find: the search says so and opens nothing.
  await page.click(card('[data-act=find]'));
  assert.equal(await toastText(page), 'しるしを付けられそうな日付は見つかりませんでした');
  assert.equal(await modalCount(page), 1);
});

test('two dates in one text become two marks with the text between intact, in one undo step', async () => {
  await loadBody(page, '<p>予定は 2026-08-01 と 2026-08-02 です</p>');
  await openDialog();
  const steps = await undoSteps();
  await page.click(card('[data-act=find]'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  const rows = await page.locator(top('.zvx-psc-row')).allInnerTexts();
  assert.equal(rows.length, 2);
  assert.match(rows[0], /^2026-08-01\s*2026-08-01\s*…予定は 2026-08-01 と 2026-08-02…$/);
  assert.match(await page.locator(top('.zvx-psc-count')).innerText(), /^2 件$/);
  await page.click(top('.zvx-modal-foot button.primary'));
  await nextFrames(page);
  assert.equal(await toastText(page), '2 件にしるしを付けました');
  assert.equal((await paragraph()).html,
    '予定は <span class="zvx-mk zvx-mk-new">2026-08-01</span> と <span class="zvx-mk zvx-mk-new">2026-08-02</span> です');
  assert.equal(await undoSteps(), steps + 1);
  assert.match(await status(), /^しるし 2 件 ／ 今日は 0 件にバッジ$/);
  // Marked text is not offered again.
  await page.click(card('[data-act=find]'));
  assert.equal(await toastText(page), 'しるしを付けられそうな日付は見つかりませんでした');
});

test('a date form the script tries first does not hide the dates before it', async () => {
  // The badge script looks for 年月日 dates before dashed ones: a search
  // that only went on after each match would lose the first two.
  await loadBody(page, '<p>予定は 2026-08-01 と 2026-08-02。更新 2026年12月10日、次回 2027/1/5</p>');
  await openDialog();
  await page.click(card('[data-act=find]'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.deepEqual(await page.locator(top('.zvx-psc-text')).allInnerTexts(), ['2026-08-01', '2026-08-02', '2026年12月10日', '2027/1/5']);
  await page.click(top('.zvx-modal-foot button.primary'));
  await nextFrames(page);
  assert.equal((await paragraph()).html, '予定は <span class="zvx-mk zvx-mk-new">2026-08-01</span> と <span class="zvx-mk zvx-mk-new">2026-08-02</span>' +
    '。更新 <span class="zvx-mk zvx-mk-new">2026年12月10日</span>、次回 <span class="zvx-mk zvx-mk-new">2027/1/5</span>');
});

test('only the ticked candidates are marked; none ticked changes nothing', async () => {
  await loadBody(page, '<p>2026-01-05 版</p><p>2026-02-06 と 2026-03-07</p>');
  await openDialog();
  const steps = await undoSteps();
  await page.click(card('[data-act=find]'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  await page.uncheck(top('[data-role=all]'));
  await page.click(top('.zvx-modal-foot button.primary'));
  await nextFrames(page);
  assert.equal(await undoSteps(), steps, 'nothing ticked: no change');
  await page.click(card('[data-act=find]'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  await page.uncheck(top('input[data-i="1"]'));
  await page.click(top('.zvx-modal-foot button.primary'));
  await nextFrames(page);
  const marked = await page.evaluate(() => Array.from(ZVX.docapi.frameDoc().querySelectorAll('.zvx-mk-new')).map((m) => m.textContent));
  assert.deepEqual(marked, ['2026-01-05', '2026-03-07']);
});

test('the uses list: state from the preview, removing a mark merges the text, the next search finds it again', async () => {
  const now = await today();
  await loadBody(page, `<p>告知 <span class="zvx-mk zvx-mk-new">${now}</span> 更新</p><p><span class="zvx-mk zvx-mk-new">2001-01-01</span></p>`);
  await openDialog();
  assert.equal(await status(), 'しるし 2 件 ／ 今日は 1 件にバッジ');
  await page.click(card('[data-act=uses]'));
  assert.equal(await page.locator(card('[data-act=uses]')).innerText(), '使用箇所を隠す（2）');
  const rows = await page.locator(card('.zvx-ps-use')).evaluateAll((els) => els.map((e) => [
    e.querySelector('.zvx-ps-use-text').textContent, e.querySelector('.zvx-ps-use-note').textContent, e.querySelector('.zvx-ps-use-state').textContent,
  ]));
  assert.deepEqual(rows, [[now, now + '（今日）', '表示中'], ['2001-01-01', rows[1][1], '出ません']]);
  const steps = await undoSteps();
  await page.click(card('.zvx-ps-use[data-i="0"] [data-act=unmark]'));
  await nextFrames(page);
  assert.equal(await toastText(page), 'しるしを外しました');
  assert.deepEqual(await paragraph(), { html: `告知 ${now} 更新`, texts: 1 });
  assert.equal(await undoSteps(), steps + 1);
  assert.equal(await status(), 'しるし 1 件 ／ 今日は 0 件にバッジ');
  await page.click(card('[data-act=find]'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.equal(await page.locator(top('.zvx-psc-row')).count(), 1);
});

test('options are document settings: a number below its minimum falls back; view mode shows the badges at once', async () => {
  await loadBody(page, '<p><span class="zvx-mk zvx-mk-new">2001-01-01</span></p>');
  await page.evaluate(() => { ZVX.doc.dirty = false; ZVX.editor.setMode('view'); });
  await openDialog();
  const steps = await undoSteps();
  const days = card('input[data-opt=days]');
  await page.fill(days, '0');
  await page.locator(days).dispatchEvent('change');
  assert.equal(await page.inputValue(days), '30');
  assert.deepEqual(await page.evaluate(() => [ZVX.doc.scripts.mknew.days, ZVX.doc.dirty]), [30, true]);
  const badges = () => page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.zvx-mk-new-badge').length);
  assert.equal(await badges(), 0);
  await page.fill(days, '99999');
  await page.locator(days).dispatchEvent('change');
  assert.equal(await badges(), 1, 'the runtimes restart with the new setting');
  assert.equal(await status(), 'しるし 1 件 ／ 今日は 1 件にバッジ');
  await page.fill(card('input[data-opt=text]'), '新着');
  await page.locator(card('input[data-opt=text]')).dispatchEvent('change');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.zvx-mk-new-badge').textContent), '新着');
  assert.equal(await undoSteps(), steps, 'settings changes are no undo steps');
  // The settings travel with the saved file.
  assert.match(await page.evaluate(() => ZVX.docapi.exportHtml(false)), /"mknew":\{[^}]*"days":99999/);
});

test('jump closes the dialog, switches to edit mode and selects the part holding the mark', async () => {
  await loadBody(page, '<p>前</p><p id="holder">ここ <span class="zvx-mk zvx-mk-new">2026-08-01</span></p>');
  await page.evaluate(() => ZVX.editor.setMode('view'));
  await openDialog();
  await page.click(card('[data-act=uses]'));
  await page.click(card('[data-act=jump]'));
  await nextFrames(page);
  assert.equal(await modalCount(page), 0);
  assert.deepEqual(await page.evaluate(() => [ZVX.editor.mode, ZVX.editor.sel.map((e) => e.id)]), ['edit', ['holder']]);
});
