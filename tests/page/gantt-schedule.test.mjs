// The Gantt chart and time-schedule editors in the real page: bars read
// from their inline places (also the older label form), written by start
// and end, and the schedule's hour rows over several days with their
// contents kept by (day, hour).
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, openPartOn, pressPrimary } from './editing-kit.mjs';
import { dialogFocused } from './chart-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = async () => { await pressPrimary(page); await nextFrames(page); };
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const task = (name, bar) => `<div class="task"><div class="name">${name}</div><div class="track">${bar}</div></div>`;
const gantt = (...tasks) => '<div class="gantt"><div class="scale"><div class="lead-cell">工程</div><div class="ticks"><span>1月</span><span><b>2</b>月</span></div></div>' +
  tasks.join('') + '</div>';

test('Gantt: bars read back and written', async () => {
  const read = await page.evaluate((html) => {
    const t = document.createElement('template');
    t.innerHTML = html;
    return [ZVX.ganttEditor.parseGantt(t.content.firstElementChild), ZVX.ganttEditor.parseGantt(document.createElement('div'))];
  }, gantt(
    task('旧', '<div class="bar" style="left:10%;width:20%;">30%</div>'),
    task('進', '<div class="bar prog" style="left:-5%;width:150%;"><span class="fill" style="width:62.5%;"></span><span class="lab"><span class="t">残り</span><span class="p">10%</span></span></div>'),
    task('率', '<div class="bar prog" style="left:x;width:40%;"><span class="lab"><span class="p">120%</span></span></div>'),
    task('<i>名</i>', '<div class="bar" style="left:50%;width:10%;"><span class="lab"><span class="t">ラベル</span></span></div>')));
  assert.deepEqual(read[0], {
    lead: '工程', ticks: ['1月', '2月'],
    tasks: [
      { name: '旧', start: 10, end: 30, label: '30%', progOn: false, prog: 0 },
      { name: '進', start: 0, end: 100, label: '残り', progOn: true, prog: 62.5 },
      { name: '率', start: 0, end: 40, label: '', progOn: true, prog: 100 },
      { name: '名', start: 50, end: 60, label: 'ラベル', progOn: false, prog: 0 },
    ],
  });
  assert.deepEqual(read[1], { lead: '作業', ticks: [''], tasks: [{ name: '作業1', start: 0, end: 40, label: '', progOn: false, prog: 0 }] });

  const bars = await page.evaluate(() => {
    const html = ZVX.ganttEditor.genGantt({ lead: 'L', ticks: ['a'], tasks: [
      { name: '逆', start: 70, end: 20, label: '30%', progOn: false, prog: 0 },
      { name: '進', start: 0, end: 33.333, label: '', progOn: true, prog: 62.5 },
      { name: '空', start: 5, end: 5, label: '', progOn: false, prog: 0 },
    ] });
    return html.split('\n').slice(2, 5).map((l) => l.replace(/^ {2}<div class="task"><div class="name">[^<]*<\/div><div class="track">/, '').replace(/<\/div><\/div>$/, ''));
  });
  assert.deepEqual(bars, [
    '<div class="bar" style="left:20%;width:50%;"><span class="lab"><span class="t">30%</span></span></div>',
    '<div class="bar prog" style="left:0%;width:33.3%;"><span class="fill" style="width:62.5%;"></span><span class="lab"><span class="p">62.5%</span></span></div>',
    '<div class="bar" style="left:5%;width:0%;"></div>',
  ]);
});

test('Gantt editor: ticks, a new task after the last, progress and one undo step', async () => {
  await openPartOn(page, gantt(task('A', '<div class="bar" style="left:0%;width:80%;"></div>')), '.gantt');
  await dialogFocused(page);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), 'ガントを編集');
  assert.equal(await page.locator(top('.gt-prog')).isDisabled(), true);
  await page.click(top('.ch-add'));
  assert.deepEqual(await page.evaluate(() => [document.activeElement.value,
    document.querySelector('#zvx-modal-root .ch-row[data-i="1"] .gt-start').value, document.querySelector('#zvx-modal-root .ch-row[data-i="1"] .gt-end').value]),
  ['作業2', '80', '100']);
  await page.check(top('.ch-row[data-i="1"] .gt-progon'));
  await page.fill(top('.ch-row[data-i="1"] .gt-prog'), '25');
  await page.click(top('.gt-deltick[data-i="0"]'));
  await page.click(top('.gt-deltick[data-i="0"]'));
  assert.equal(await page.locator(top('.gt-tk')).count(), 1, 'one empty tick is left');
  await page.click(top('.gt-addtick'));
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('data-i')), '1');
  await page.fill(top('.gt-tk[data-i="1"]'), 'Q2');
  const undo0 = await steps();
  await pressOk();
  assert.equal(await steps(), undo0 + 1);
  assert.equal(await toastText(page), 'ガントを反映しました');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.gantt').outerHTML), [
    '<div class="gantt">',
    '  <div class="scale"><div class="lead-cell">工程</div><div class="ticks"><span></span><span>Q2</span></div></div>',
    '  <div class="task"><div class="name">A</div><div class="track"><div class="bar" style="left:0%;width:80%;"></div></div></div>',
    '  <div class="task"><div class="name">作業2</div><div class="track"><div class="bar prog" style="left:80%;width:20%;"><span class="fill" style="width:25%;"></span><span class="lab"><span class="p">25%</span></span></div></div></div>',
    '</div>'].join('\n'));
});

const sched = (attrs, days) => `<div class="zvx-timesched" ${attrs}>` + days.map((rows) => '<div class="ts-day"><div class="ts-date">x</div>' +
  rows.map(([d, h, body, hh]) => `<div class="ts-row${hh ? ' ts-hh' : ''}" data-d="${d}" data-h="${h}"><div class="ts-time">t</div><div class="ts-body">${body || ''}</div></div>`).join('') +
  '</div>').join('') + '</div>';

test('time schedule: reading, the layout over several days, and what is written', async () => {
  const got = await page.evaluate((html) => {
    const t = document.createElement('template');
    t.innerHTML = html;
    const m = ZVX.timeschedEditor.parseTimesched(t.content.firstElementChild);
    const u = document.createElement('template');
    u.innerHTML = ZVX.timeschedEditor.genTimeschedHtml(Object.assign({}, m, { count: 7 }));
    const el = u.content.firstElementChild;
    const zero = document.createElement('div');
    zero.setAttribute('data-date', '2026-x-1');
    zero.setAttribute('data-start', '20');
    zero.setAttribute('data-end', '3');
    zero.setAttribute('data-count', '0');
    const z = ZVX.timeschedEditor.parseTimesched(zero);
    const today = new Date();
    return {
      m,
      days: [...el.querySelectorAll('.ts-day')].map((d) => d.querySelector('.ts-date').textContent + ' ' +
        [...d.querySelectorAll('.ts-row')].map((r) => r.getAttribute('data-d') + '/' + r.getAttribute('data-h') + (r.classList.contains('ts-hh') ? 'h' : '')).join(',')),
      kept: el.querySelector('.ts-row[data-d="0"][data-h="10"] .ts-body').innerHTML,
      zero: [z.start, z.end, z.count, z.y === today.getFullYear() && z.mo === today.getMonth() + 1 && z.d === today.getDate()],
    };
  }, sched('data-date="2026-12-31" data-start="9" data-end="11" data-count="3"', [
    [[0, 9], [0, 10, '<p data-zvx-empty="1">会議</p>', false], [0, 'x', '<p>捨</p>'], [0, 11, '', true]],
    [[5, 9, ' <p>二日目</p> ']],
  ]));
  assert.deepEqual(got.m, { y: 2026, mo: 12, d: 31, start: 9, end: 11, count: 3, hide: { '0:11': true }, cells: { '0:10': '<p>会議</p>', '1:9': '<p>二日目</p>' } });
  assert.deepEqual(got.days, ['2026/12/31(木) 0/9,0/10,0/11h', '2027/01/01(金) 1/9,1/10,1/11', '2027/01/02(土) 2/9']);
  assert.equal(got.kept, '<p>会議</p>');
  assert.deepEqual(got.zero, [20, 20, 1, true]);
});

test('time schedule editor: the count follows the hours, rows shown and hidden, contents out of range dropped', async () => {
  const rows = [];
  for (let h = 9; h <= 23; h++) rows.push([0, h, h === 13 ? '<p>昼食</p>' : h === 20 ? '<div class="panel"></div>' : '']);
  await openPartOn(page, sched('data-date="2026-07-13" data-start="9" data-end="23" data-count="15"', [rows]), '.zvx-timesched');
  await dialogFocused(page);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), 'タイムスケジュールを編集');
  const summaries = () => page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .ts-l-row')].map((r) => r.textContent));
  assert.deepEqual((await summaries()).filter((t) => !t.endsWith('（空き）')), ['13:00昼食', '20:00（パーツ）']);

  // End 23 → 17 on one day: the count follows (9 rows) and 20:00 leaves the layout.
  await page.selectOption(top('.ts-f-end'), '17');
  assert.equal(await page.inputValue(top('.ts-f-count')), '9');
  // Two days of 9 hours, then back to 15: the count stays (the range no longer equals one day).
  await page.fill(top('.ts-f-count'), '18');
  await page.dispatchEvent(top('.ts-f-count'), 'change');
  await page.selectOption(top('.ts-f-end'), '23');
  assert.equal(await page.inputValue(top('.ts-f-count')), '18');
  await page.selectOption(top('.ts-f-end'), '17');

  // Hide every empty row, then show the 10:00 row of day 1 again.
  await page.uncheck(top('.ts-f-empty'));
  assert.equal(await page.locator(top('.ts-l-show:checked')).count(), 1, 'only the row with content stays shown');
  await page.check(top('.ts-l-show[data-k="1:10"]'));
  assert.equal(await page.isChecked(top('.ts-f-empty')), true);
  const undo0 = await steps();
  await pressOk();
  assert.equal(await steps(), undo0 + 1);
  assert.equal(await toastText(page), 'タイムスケジュールを反映しました');
  const out = await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.zvx-timesched');
    return {
      attrs: [el.getAttribute('data-start'), el.getAttribute('data-end'), el.getAttribute('data-count')],
      shown: [...el.querySelectorAll('.ts-row:not(.ts-hh)')].map((r) => r.getAttribute('data-d') + '/' + r.getAttribute('data-h')),
      bodies: [...el.querySelectorAll('.ts-body')].map((b) => b.innerHTML).filter(Boolean),
      dates: [...el.querySelectorAll('.ts-date')].map((d) => d.textContent),
    };
  });
  assert.deepEqual(out, { attrs: ['9', '17', '18'], shown: ['0/13', '1/10'], bodies: ['<p>昼食</p>'], dates: ['2026/07/13(月)', '2026/07/14(火)'] });
});

test('time schedule: hidden rows are dimmed while editing and gone in view mode', async () => {
  await loadBody(page, sched('data-y="2026"', [[[0, 9, '<p>a</p>'], [0, 10, '<p>b</p>', true]], [[1, 9, '', true]]]));
  const look = () => page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const row = fd.querySelector('.ts-row.ts-hh'), day = fd.querySelectorAll('.ts-day')[1];
    const cs = fd.defaultView.getComputedStyle(row);
    return { row: cs.display, opacity: cs.opacity, day: fd.defaultView.getComputedStyle(day).display };
  });
  assert.deepEqual(await look(), { row: 'flex', opacity: '0.4', day: 'block' });
  await page.evaluate(() => ZVX.editor.setMode('view'));
  assert.deepEqual(await look(), { row: 'none', opacity: '1', day: 'none' });
  await page.evaluate(() => ZVX.editor.setMode('edit'));
});
