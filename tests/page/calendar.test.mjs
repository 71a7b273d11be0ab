// The calendar in the real page: its layout from a start date, the first
// weekday and hidden weekdays, notes kept by day number (also those a
// shorter period hides), the note dialog of a day cell on the page, and
// the grid editor's selection, keys and clipboard.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount, pressPrimary } from './editing-kit.mjs';
import { dialogFocused } from './chart-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = async () => { await pressPrimary(page); await nextFrames(page); };
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
// The note dialog has set its caret (focused, at the end of the text): typing now replaces nothing by surprise.
const noteReady = () => page.waitForFunction(() => {
  const t = document.querySelector('#zvx-modal-root .zvx-modal:last-child textarea');
  return !!t && document.activeElement === t && t.selectionStart === t.value.length && t.selectionEnd === t.value.length;
});
const model = (y, mo, d, days, wkst = 0, hideWd = [], notes = {}) => ({ y, mo, d, days, wkst, hideWd, notes });
const genCal = (m) => page.evaluate((mm) => ZVX.calendarEditor.genCalendarHtml(mm), m);

/** A summary of a generated calendar: head row, then each week's cells ("." blank, else the label). */
const shape = (m) => page.evaluate((mm) => {
  const t = document.createElement('template');
  t.innerHTML = ZVX.calendarEditor.genCalendarHtml(mm);
  const el = t.content.firstElementChild;
  return [[...el.querySelectorAll('th')].map((th) => th.textContent).join('')].concat([...el.querySelectorAll('tbody tr')]
    .map((tr) => [...tr.children].map((td) => (td.classList.contains('empty') ? '.' : td.querySelector('.dn').textContent)).join(' ')));
}, m);

test('calendar layout: leading blanks, rows, labels, first weekday and hidden weekdays', async () => {
  const cases = [
    [model(2026, 7, 1, 31), ['日月火水木金土', '. . . 7/1 2 3 4', '5 6 7 8 9 10 11', '12 13 14 15 16 17 18', '19 20 21 22 23 24 25', '26 27 28 29 30 31 .']],
    [model(2026, 7, 1, 31, 1), ['月火水木金土日', '. . 7/1 2 3 4 5', '6 7 8 9 10 11 12', '13 14 15 16 17 18 19', '20 21 22 23 24 25 26', '27 28 29 30 31 . .']],
    [model(2026, 7, 29, 5), ['日月火水木金土', '. . . 7/29 30 31 8/1', '2 . . . . . .']],
    [model(2026, 12, 31, 2, 1), ['月火水木金土日', '. . . 12/31 1/1 . .']],
    // Saturday and Sunday hidden: five columns, and the last week (8/1, a Saturday) is left out.
    [model(2026, 7, 1, 32, 0, [0, 6]), ['月火水木金', '. . 7/1 2 3', '6 7 8 9 10', '13 14 15 16 17', '20 21 22 23 24', '27 28 29 30 31']],
    [model(2026, 7, 4, 1), ['日月火水木金土', '. . . . . . 7/4']],
  ];
  for (const [m, want] of cases) assert.deepEqual(await shape(m), want, JSON.stringify(m));

  const head = await page.evaluate(() => ZVX.calendarEditor.genCalendarHtml({ y: 2026, mo: 7, d: 1, days: 31, wkst: 0, hideWd: [0, 6],
    notes: { 12: '', 40: '隠れた日', 2: 'a"<b>\n二行' } }).split('\n').slice(0, 2).join('\n'));
  assert.equal(head, '<table class="zvx-calendar" data-start="2026-07-01" data-days="31" data-wkst="0" data-hidewd="0,6" ' +
    'data-notes="{&quot;2&quot;:&quot;a\\&quot;&lt;b&gt;\\n二行&quot;,&quot;40&quot;:&quot;隠れた日&quot;}">\n' +
    '  <thead><tr><th>月</th><th>火</th><th>水</th><th>木</th><th>金</th></tr></thead>');
  assert.match(await genCal(model(2026, 7, 1, 31, 0, [], { 2: 'a"<b>\n二行' })), /data-i="2"><span class="dn">3<\/span><div class="note">a&quot;&lt;b&gt;<br \/>二行<\/div>/);
});

test('calendar reading: start, limits, notes from the attribute and from the cells', async () => {
  const got = await page.evaluate(() => {
    const read = (html) => { const t = document.createElement('template'); t.innerHTML = html; return ZVX.calendarEditor.parseCalendar(t.content.firstElementChild); };
    const now = new Date();
    const bad = read('<table class="zvx-calendar" data-start="x" data-days="999" data-wkst="5" data-hidewd="6,9,1,1" data-notes="{broken"></table>');
    const cells = read('<table class="zvx-calendar" data-start="2026-07-01" data-days="31" data-notes="{&quot;1&quot;:&quot;古い&quot;,&quot;3&quot;:&quot;消える&quot;,&quot;50&quot;:&quot;残る&quot;}"><tbody><tr>' +
      '<td class="cal-cell day" data-i="1"><span class="dn">2</span><div class="note">新しい<b>太</b>&nbsp;字 <br>二行目<div>三行目</div></div></td>' +
      '<td class="cal-cell day" data-i="3"><span class="dn">4</span><div class="note"> </div></td>' +
      '<td class="cal-cell day" data-i="x"><div class="note">無視</div></td></tr></tbody></table>');
    return {
      bad: [bad.y === now.getFullYear() && bad.mo === now.getMonth() + 1 && bad.d === 1, bad.days, bad.wkst, bad.hideWd, bad.notes],
      cells: cells.notes,
    };
  });
  assert.deepEqual(got.bad, [true, 366, 1, [1, 6], {}]);
  assert.deepEqual(got.cells, { 1: '新しい太 字\n二行目\n三行目', 50: '残る' });
});

test('calendar editor: period changes keep notes by day number, rows set the days, weekdays dim', async () => {
  const tpl = await page.evaluate(() => ZVX.registry.find((x) => x.type === 'calendar').html);
  await loadBody(page, tpl);
  await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    fd.querySelector('td[data-i="20"] .note').textContent = '二十日';
    fd.querySelector('td[data-i="5"] .note').textContent = '五日';
    ZVX.calendarEditor.open(fd.querySelector('.zvx-calendar'));
  });
  await nextFrames(page);
  await dialogFocused(page);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), 'カレンダーを編集');
  await page.fill(top('.cl-days'), '10');
  await page.dispatchEvent(top('.cl-days'), 'change');
  assert.equal(await page.inputValue(top('.cl-rows')), '2');
  await pressOk();
  assert.equal(await toastText(page), 'カレンダーを反映しました');
  const short = await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.zvx-calendar');
    return [el.getAttribute('data-days'), el.getAttribute('data-notes'), el.querySelectorAll('td.day').length];
  });
  assert.deepEqual(short, ['10', '{"5":"五日","20":"二十日"}', 10]);

  // Growing back shows the hidden note again; 3 rows with a lead of 3 give 18 days.
  await page.evaluate(() => ZVX.calendarEditor.open(ZVX.docapi.frameDoc().querySelector('.zvx-calendar')));
  await dialogFocused(page);
  await page.fill(top('.cl-rows'), '3');
  await page.dispatchEvent(top('.cl-rows'), 'change');
  assert.equal(await page.inputValue(top('.cl-days')), '18');
  await page.fill(top('.cl-days'), '31');
  await page.dispatchEvent(top('.cl-days'), 'change');
  assert.equal(await page.textContent(top('.cl-table td[data-r="3"][data-c="2"] .nt')), '二十日');
  // A new start date relabels the days; the notes stay on their day numbers.
  await page.fill(top('.cl-start'), '2026-08-01');
  await page.dispatchEvent(top('.cl-start'), 'change');
  assert.equal(await page.textContent(top('.cl-table td[data-r="0"][data-c="6"] .dn')), '8/1');
  await page.uncheck(top('.cl-wd[data-wd="6"]'));
  assert.equal(await page.locator(top('.cl-table th.ch-off')).count(), 1, 'the hidden weekday is dimmed, not removed');
  for (const wd of [0, 1, 2, 3, 4]) await page.uncheck(top(`.cl-wd[data-wd="${wd}"]`));
  await page.click(top('.cl-wd[data-wd="5"]'));
  assert.equal(await page.isChecked(top('.cl-wd[data-wd="5"]')), true, 'the last shown weekday stays');
  await pressOk();
  const out = await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.zvx-calendar');
    return [el.getAttribute('data-start'), el.getAttribute('data-hidewd'), el.querySelector('td[data-i="20"] .note').textContent, el.querySelectorAll('th').length];
  });
  assert.deepEqual(out, ['2026-08-01', '0,1,2,3,4,6', '二十日', 1]);
});

test('a day cell on the page: its note dialog, one undo step, and the editor sees the new note', async () => {
  const tpl = await page.evaluate(() => ZVX.registry.find((x) => x.type === 'calendar').html);
  await loadBody(page, tpl);
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('td[data-i="2"]')).open());
  await nextFrames(page);
  await dialogFocused(page);
  assert.deepEqual([await page.textContent(top('.zvx-modal-head h2')), await page.textContent(top('label[for="etText"]'))], ['メモを編集', 'メモ（Enter で改行）']);
  const undo0 = await steps();
  await noteReady();
  await page.fill(top('textarea'), '打合せ\n<資料>  \n');
  await pressOk();
  assert.equal(await steps(), undo0 + 1);
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('td[data-i="2"] .note').innerHTML), '打合せ<br>&lt;資料&gt;');
  // The same text again changes nothing and records nothing.
  await page.evaluate(() => ZVX.calendarEditor.editCell(ZVX.docapi.frameDoc().querySelector('td[data-i="2"]')));
  await pressOk();
  assert.equal(await steps(), undo0 + 1);

  await page.evaluate(() => ZVX.calendarEditor.open(ZVX.docapi.frameDoc().querySelector('td[data-i="2"] .dn')));
  await nextFrames(page);
  await dialogFocused(page);
  assert.equal(await page.evaluate(() => document.querySelector('#zvx-modal-root .cl-table td.act .nt').innerHTML), '打合せ<br>&lt;資料&gt;');
});

test('calendar grid keys: selection, copy and paste of a rectangle, clearing, blank slots skipped', async () => {
  const tpl = await page.evaluate(() => ZVX.registry.find((x) => x.type === 'calendar').html);
  await loadBody(page, tpl);
  await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    fd.querySelector('td[data-i="0"] .note').textContent = 'A';
    fd.querySelector('td[data-i="1"] .note').textContent = 'B';
    fd.querySelector('td[data-i="7"] .note').textContent = 'C';
    ZVX.calendarEditor.open(fd.querySelector('td[data-i="0"]'));
  });
  await nextFrames(page);
  await dialogFocused(page);
  const notes = () => page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .cl-table td')].map((td) => (td.querySelector('.nt') ? td.querySelector('.nt').textContent : '-')).join('|'));
  const sel = () => page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .cl-table td.sel')].map((td) => td.dataset.r + td.dataset.c).join(','));
  assert.equal(await sel(), '03', 'opened from 7/1, that day is active');
  await page.focus(top('.cl-grid'));
  await page.keyboard.press('Shift+ArrowRight');
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await sel(), '03,04,13,14');
  await page.keyboard.press('Control+c');
  // Pasted at 7/22 the rectangle becomes the selection; an empty value deletes a note.
  await page.click(top('.cl-table td[data-r="3"][data-c="3"]'));
  await page.keyboard.press('Control+v');
  await nextFrames(page);
  assert.equal(await sel(), '33,34,43,44');
  // At 7/31 the blank slot beside it and the rows past the grid take nothing.
  await page.click(top('.cl-table td[data-r="4"][data-c="5"]'));
  await page.keyboard.press('Control+v');
  await nextFrames(page);
  assert.equal(await sel(), '45,46');
  const after = (await notes()).split('|');
  assert.deepEqual([3 * 7 + 3, 3 * 7 + 4, 4 * 7 + 3, 4 * 7 + 4, 4 * 7 + 5, 4 * 7 + 6].map((k) => after[k]), ['A', 'B', 'C', '', 'A', '-']);
  // Tab moves right, Delete clears the selection, Ctrl+X cuts.
  await page.click(top('.cl-table td[data-r="0"][data-c="3"]'));
  await page.keyboard.press('Tab');
  assert.equal(await sel(), '04');
  await page.click(top('.cl-table td[data-r="4"][data-c="3"]'));
  await page.keyboard.press('Delete');
  assert.equal((await notes()).split('|')[4 * 7 + 3], '');
  await page.click(top('.cl-table td[data-r="1"][data-c="3"]'));
  await page.keyboard.press('Control+x');
  assert.equal((await notes()).split('|')[1 * 7 + 3], '');
  await page.keyboard.press('Control+a');
  assert.equal((await sel()).split(',').length, 35);
  // F2 opens the note of the active day; a blank slot opens nothing.
  await page.click(top('.cl-table td[data-r="0"][data-c="0"]'));
  await page.keyboard.press('F2');
  assert.equal(await modalCount(page), 1);
  await page.click(top('.cl-table td[data-r="0"][data-c="4"]'));
  await page.keyboard.press('F2');
  assert.equal(await modalCount(page), 2);
  assert.equal(await page.inputValue(top('textarea')), 'B');
  await noteReady();
  await page.fill(top('textarea'), '   ');
  await pressOk();
  assert.equal((await notes()).split('|')[4], '', 'an empty note is deleted');
  await pressOk();
  const written = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.zvx-calendar').getAttribute('data-notes'));
  assert.deepEqual(JSON.parse(written), { 0: 'A', 21: 'A', 22: 'B', 30: 'A' });

  // Text from other programs is read as TSV.
  assert.deepEqual(await page.evaluate(() => [ZVX.calendarEditor.parseTsv('a\tb\r\nc\n'), ZVX.calendarEditor.parseTsv(''), ZVX.calendarEditor.parseTsv('x\n\n')]),
    [[['a', 'b'], ['c']], [], [['x'], ['']]]);
});
