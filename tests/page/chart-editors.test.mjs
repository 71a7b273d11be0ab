// The pie, bar and radar editors in the real page: the HTML they generate
// from a model (gradient stops, palettes, bar lengths, radar geometry),
// what they read back, their dialogs, and the steps every editor of the
// data parts shares: catalogue parts survive open and OK byte for byte, in
// Chromium and in WebKitGTK.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, openPartOn, pressPrimary } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';
import { PART_ROOTS, CATALOGUE_PROBE, EDIT_PROBE, dialogFocused } from './chart-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = async () => { await pressPrimary(page); await nextFrames(page); };
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const part = (sel) => page.evaluate((s) => ZVX.docapi.frameDoc().querySelector(s).outerHTML, sel);

/** Generates a chart from a model in the page and reads it back into a small summary. */
const gen = (editor, fn, model, pick) => page.evaluate(([e, f, m, p]) => {
  const t = document.createElement('template');
  t.innerHTML = ZVX[e][f](m);
  return new Function('el', 'return (' + p + ')(el)')(t.content.firstElementChild);
}, [editor, fn, model, pick.toString()]);

const pieModel = (vals, extra = {}) => ({
  size: 200, donut: false, hole: 58, gap: 0, legend: 'right', show: 'pct', unit: '', pal: 'cat', midV: '', midT: '',
  items: vals.map((v, i) => ({ name: '項目' + (i + 1), val: v, color: '' })), ...extra,
});
const discOf = (el) => el.querySelector('.pie-disc').getAttribute('style').replace('background-image:', '');

test('every catalogue variant of the eight data editors survives open and OK byte for byte, without an undo step', async () => {
  const got = await page.evaluate(`(${CATALOGUE_PROBE})(${JSON.stringify(PART_ROOTS)})`);
  assert.ok(got.length >= 12, 'every part and variant was tried');
  for (const r of got) {
    assert.equal(r.modal, 1, `${r.type} #${r.index} opened one dialog`);
    assert.ok(r.same, `${r.type} #${r.index} unchanged`);
    assert.equal(r.undoAdded, 0, `${r.type} #${r.index} added no undo step`);
    assert.match(r.toast, /反映しました/, `${r.type} #${r.index} told it was applied`);
  }
});

test('pie: gradient stops, gaps, an empty pie, palettes and value texts', async () => {
  const cases = [
    // [values, model extras, expected gradient]
    [[48, 28, 24], {}, 'conic-gradient(var(--chart-1) 0% 48%, var(--chart-2) 48% 76%, var(--chart-3) 76% 100%)'],
    [[1, 1], { gap: 3.6 }, 'conic-gradient(var(--chart-1) 0% 50%, #0000 50% 51%, var(--chart-2) 51% 99%, #0000 99% 100%)'],
    [[0, -5], {}, 'conic-gradient(color-mix(in srgb, var(--ink) 8%, transparent) 0% 100%)'],
  ];
  for (const [vals, extra, want] of cases) {
    assert.equal(await gen('pieEditor', 'genPie', pieModel(vals, extra), discOf), want, JSON.stringify(vals));
  }
  const zero = await gen('pieEditor', 'genPie', pieModel([0, -5]), (el) => [...el.querySelectorAll('.pie-vl')].map((s) => s.textContent));
  assert.deepEqual(zero, ['0%', '0%']);

  const colours = (el) => [...el.querySelectorAll('li')].map((li) => li.style.getPropertyValue('--ch-c'));
  const ten = await gen('pieEditor', 'genPie', pieModel([1, 1, 1, 1, 1, 1, 1, 1, 1, 1]), colours);
  assert.deepEqual(ten.slice(7), ['var(--chart-8)', 'var(--muted)', 'var(--muted)']);
  assert.deepEqual(await gen('pieEditor', 'genPie', pieModel([1, 1, 1], { pal: 'ramp' }), colours),
    [100, 73, 45].map((p) => `color-mix(in srgb, var(--accent) ${p}%, var(--surface))`));
  const own = pieModel([1, 1], { pal: 'one' });
  own.items[1].color = '#AA0000';
  assert.deepEqual(await gen('pieEditor', 'genPie', own, colours), ['var(--accent)', '#aa0000']);

  const texts = (el) => [...el.querySelectorAll('li')].map((li) => li.textContent);
  for (const [show, want] of [['val', ['A30円', 'B10円']], ['both', ['A30円（75%）', 'B10円（25%）']], ['none', ['A', 'B']]]) {
    const m = pieModel([30, 10], { show, unit: '円' });
    m.items[0].name = 'A'; m.items[1].name = 'B';
    assert.deepEqual(await gen('pieEditor', 'genPie', m, texts), want, show);
  }

  // A donut writes its hole and middle texts; a plain pie writes neither, nor a gap of 0 or an empty unit.
  const head = (el) => el.cloneNode(false).outerHTML;
  assert.equal(await gen('pieEditor', 'genPie', pieModel([1], { donut: true, midV: '120', midT: '合計', unit: '件', gap: 1.25 }), head),
    '<div class="zvx-pie pie-right pie-donut" style="--pie-size:200px;--pie-hole:58%" data-show="pct" data-pal="cat" data-unit="件" data-gap="1.3" data-mid-v="120" data-mid-t="合計"></div>');
  assert.equal(await gen('pieEditor', 'genPie', pieModel([1], { midV: '120', legend: 'none' }), head),
    '<div class="zvx-pie pie-none" style="--pie-size:200px" data-show="pct" data-pal="cat"></div>');
});

test('pie: what is read back from a part, and the editor dialog', async () => {
  const read = await page.evaluate(() => {
    const t = document.createElement('template');
    t.innerHTML = '<div class="zvx-pie pie-bottom pie-left" style="--pie-size:900px" data-show="odd" data-pal="x" data-gap="2">' +
      '<ol class="pie-legend"><li style="--ch-c:#00FF00" data-v="abc"><span class="pie-nm"><b>太</b>字</span><span class="pie-vl">99%</span></li>' +
      '<li style="--ch-c:var(--chart-5)" data-v="12.34"><span class="pie-nm">二</span></li></ol></div>';
    return [ZVX.pieEditor.parsePie(t.content.firstElementChild), ZVX.pieEditor.parsePie(document.createElement('div'))];
  });
  assert.deepEqual(read[0], { size: 600, donut: false, hole: 58, gap: 2, legend: 'left', show: 'pct', unit: '', pal: 'cat', midV: '', midT: '',
    items: [{ name: '太字', val: 0, color: '#00ff00' }, { name: '二', val: 12.34, color: '' }] });
  assert.deepEqual(read[1].items, [{ name: '項目1', val: 50, color: '' }]);

  // In the dialog: an added item, a donut with its middle title, ten items warn about colours.
  await openPartOn(page, '<div id="p1" class="zvx-pie pie-right" style="--pie-size:200px" data-show="pct" data-pal="cat"><ol class="pie-legend">' +
    '<li data-v="3"><span class="pie-nm">A</span></li></ol></div>', '.zvx-pie');
  await dialogFocused(page);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), '円グラフを編集');
  assert.equal(await page.locator(top('.ch-del')).isDisabled(), true, 'the last item cannot be deleted');
  await page.click(top('.ch-add'));
  assert.equal(await page.evaluate(() => document.activeElement.value), '項目2');
  await page.selectOption(top('[data-k="donut"]'), '1');
  await page.fill(top('[data-k="midT"]'), '合計');
  await page.fill(top('[data-k="size"]'), '');   // not a number: the default
  for (let i = 0; i < 8; i++) await page.click(top('.ch-add'));
  assert.match(await page.textContent(top('.ch-hint')), /9項目目からは色を分けられません/);
  await page.click(top('.ch-row[data-i="9"] .ch-del'));
  await page.click(top('.ch-row[data-i="8"] .ch-del'));
  // The rows are redrawn under the focus: it stays in the dialog, on the row that took the place.
  assert.equal(await page.evaluate(() => document.activeElement.matches('#zvx-modal-root .ch-row[data-i="7"] .ch-del')), true);
  assert.doesNotMatch(await page.textContent(top('.ch-hint')), /9項目目/);
  const undo0 = await steps();
  await pressOk();
  assert.equal(await steps(), undo0 + 1);
  assert.equal(await toastText(page), '円グラフに反映しました');
  const html = await part('.zvx-pie');
  assert.match(html, /^<div class="zvx-pie pie-right pie-donut" style="--pie-size:200px;--pie-hole:58%" data-show="pct" data-pal="cat" data-mid-t="合計" id="p1">/);
  assert.equal((html.match(/<li /g) || []).length, 8);
  assert.match(html, /<div class="pie-mid"><span class="pie-mid-t">合計<\/span><\/div>/);
  assert.equal(await page.evaluate(() => ZVX.editor.primary() === ZVX.docapi.frameDoc().querySelector('.zvx-pie')), true);
});

test('bar: lengths, numbers pushed outside, the scale maximum and the dialog', async () => {
  const barModel = (vals, extra = {}) => ({
    dir: 'h', val: 'in', labelW: 72, thick: 34, len: 180, gap: 8, max: 100, unit: '%', grid: 0, pal: 'one',
    items: vals.map((v, i) => ({ name: '項目' + (i + 1), val: v, color: '' })), ...extra,
  });
  const rows = (el) => ({ cls: el.className, rows: [...el.querySelectorAll('.bar-row')].map((r) => r.className + ' ' + r.style.getPropertyValue('--bar-p')) });
  const cases = [
    [barModel([10, 50]), { cls: 'zvx-bar bar-h val-in has-out', rows: ['bar-row num-out 10%', 'bar-row 50%'] }],
    [barModel([14, 20], { dir: 'col', gap: 14 }), { cls: 'zvx-bar bar-col val-in has-out', rows: ['bar-row num-out 14%', 'bar-row 20%'] }],
    [barModel([10, 50], { val: 'out' }), { cls: 'zvx-bar bar-h val-out', rows: ['bar-row 10%', 'bar-row 50%'] }],
    [barModel([0, 0], { max: 'auto' }), { cls: 'zvx-bar bar-h val-in has-out', rows: ['bar-row num-out 0%', 'bar-row num-out 0%'] }],
    [barModel([25, 50], { max: 'auto' }), { cls: 'zvx-bar bar-h val-in', rows: ['bar-row 50%', 'bar-row 100%'] }],
    [barModel([50, 300, -4], { max: -5 }), { cls: 'zvx-bar bar-h val-in has-out', rows: ['bar-row 50%', 'bar-row 100%', 'bar-row num-out 0%'] }],
  ];
  for (const [m, want] of cases) assert.deepEqual(await gen('barEditor', 'genBar', m, rows), want, JSON.stringify(m.items.map((i) => i.val)));
  const head = (el) => el.cloneNode(false).outerHTML;
  assert.equal(await gen('barEditor', 'genBar', barModel([1], { dir: 'col', len: 200, gap: 14, grid: 4, max: 'auto', unit: '' }), head),
    '<dl class="zvx-bar bar-col val-in bar-grid" style="--bar-len:200px;--bar-gap:14px;--bar-step:25%" data-max="auto" data-pal="one" data-unit="" data-grid="4"></dl>');
  assert.equal(await gen('barEditor', 'genBar', barModel([5], { val: 'off' }), (el) => el.querySelector('.bar-fill').outerHTML),
    '<span class="bar-fill"></span>');

  // Switching to vertical bars resets the gap; a fixed maximum starts from the scale shown.
  await openPartOn(page, '<dl class="zvx-bar bar-h val-in" style="--bar-lw:72px;--bar-th:34px;--bar-gap:20px" data-max="auto" data-pal="one" data-unit="点">' +
    '<div class="bar-row" data-v="40"><dt class="bar-lb">国語</dt></div><div class="bar-row" data-v="80"><dt class="bar-lb">算数</dt></div></dl>', '.zvx-bar');
  await dialogFocused(page);
  assert.equal(await page.inputValue(top('[data-k="gap"]')), '20');
  await page.selectOption(top('[data-k="dir"]'), 'col');
  assert.equal(await page.inputValue(top('[data-k="gap"]')), '14');
  await page.selectOption(top('[data-k="maxMode"]'), 'fixed');
  assert.equal(await page.inputValue(top('[data-k="max"]')), '80');
  await page.fill(top('[data-k="max"]'), '160');
  await pressOk();
  assert.equal(await toastText(page), '棒グラフに反映しました');
  assert.deepEqual(await page.evaluate(() => {
    const el = ZVX.docapi.frameDoc().querySelector('.zvx-bar');
    return [el.getAttribute('style'), el.getAttribute('data-max'), [...el.querySelectorAll('.bar-num')].map((n) => n.textContent)];
  }), ['--bar-len:180px;--bar-gap:14px', '160', ['40点', '80点']]);
});

test('radar: geometry, reading back short series, one series against several', async () => {
  const radarModel = (series, extra = {}) => ({ size: 230, max: 10, rings: 5, ticks: false, axes: ['A', 'B', 'C', 'D'], series, ...extra });
  const shape = (el) => ({
    cls: el.className,
    area: el.querySelector('.rd-area').getAttribute('d'),
    rings: el.querySelectorAll('.rd-rings polygon').length,
    ticks: [...el.querySelectorAll('.rd-tick')].map((t) => t.textContent + '@' + t.getAttribute('y')),
    dd: [...el.querySelectorAll('.rd-labels dd')].map((d) => d.textContent),
    legend: [...el.querySelectorAll('.rd-legend li')].map((l) => l.textContent),
    label0: el.querySelector('.rd-labels > div').getAttribute('style'),
    label1: el.querySelectorAll('.rd-labels > div')[1].getAttribute('style'),
  });
  const one = await gen('radarEditor', 'genRadar', radarModel([{ name: 'S', vals: [10, 5, 20, -1], color: '' }], { rings: 2, ticks: true }), shape);
  assert.deepEqual(one, {
    cls: 'zvx-radar', area: 'M100 0L150 100L100 200L100 100Z', rings: 2, ticks: ['5@53', '10@3'], dd: ['10', '5', '20', '-1'], legend: [],
    label0: 'left:50%;top:0%;transform:translate(calc(-50% + 0px), calc(-100% - 10px))',
    label1: 'left:100%;top:50%;transform:translate(calc(0% + 10px), calc(-50% + 0px))',
  });
  const two = await gen('radarEditor', 'genRadar', radarModel([{ name: 'S', vals: [1, 1, 1, 1], color: '' }, { name: 'T', vals: [2, 2, 2, 2], color: '#123456' }]), shape);
  assert.equal(two.cls, 'zvx-radar rd-multi');
  assert.deepEqual([two.dd, two.legend], [[], ['S', 'T']]);

  const read = await page.evaluate(() => {
    const t = document.createElement('template');
    t.innerHTML = ZVX.radarEditor.genRadar({ size: 230, max: 20, rings: 4, ticks: true, axes: ['1', '2', '3', '4', '5'],
      series: [{ name: 'x', vals: [1, 2, 3, 4, 5], color: '#abcdef' }] });
    const el = t.content.firstElementChild;
    el.querySelector('.rd-area').setAttribute('data-v', '1,2,3,4');
    const r = ZVX.radarEditor.parseRadar(el);
    const empty = ZVX.radarEditor.parseRadar(document.createElement('div'));
    return { r, empty: { axes: empty.axes, series: empty.series, max: empty.max } };
  });
  assert.deepEqual(read.r, { size: 230, max: 20, rings: 4, ticks: true, axes: ['1', '2', '3', '4', '5'], series: [{ name: 'x', vals: [1, 2, 3, 4, 14], color: '#abcdef' }] });
  assert.deepEqual(read.empty, { axes: ['項目1', '項目2', '項目3', '項目4', '項目5'], series: [{ name: '系列1', vals: [7, 7, 7, 7, 7], color: '' }], max: 10 });
});

test('radar: axes up to ten, series up to three, moving an axis takes its values along', async () => {
  const tpl = await page.evaluate(() => ZVX.registry.find((x) => x.type === 'radar').html);
  await openPartOn(page, tpl, '.zvx-radar');
  await dialogFocused(page);
  await page.click(top('.rd-sadd'));
  assert.equal(await page.inputValue(top('.rd-ser[data-s="1"] .rd-snm')), '系列2');
  assert.equal(await page.inputValue(top('.rd-axis[data-a="0"] .rd-val[data-s="1"]')), '5');
  await page.click(top('.rd-sadd'));
  assert.equal(await page.locator(top('.rd-sadd')).count(), 0, 'no fourth series');
  await page.fill(top('.rd-ser[data-s="1"] .rd-snm'), '目標');
  assert.equal(await page.textContent(top('.rd-axis[data-a="4"] .rd-vlab[data-s="1"]')), '目標');
  await page.click(top('.rd-axis[data-a="0"] .rd-dn'));
  assert.equal(await page.evaluate(() => document.activeElement.matches('#zvx-modal-root .rd-axis[data-a="1"] .rd-dn')), true);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .rd-axis')].slice(0, 2)
    .map((r) => [r.querySelector('.rd-anm').value, r.querySelector('.rd-val').value])), [['項目2', '8'], ['項目1', '7']]);
  for (let i = 0; i < 5; i++) await page.click(top('.ch-add'));
  assert.equal(await page.locator(top('.rd-axis')).count(), 10);
  await page.click(top('.ch-add'));
  assert.equal(await toastText(page), '軸は10本までです');
  await pressOk();
  assert.equal(await toastText(page), 'レーダーチャートに反映しました');
  const html = await part('.zvx-radar');
  assert.match(html, /class="zvx-radar rd-multi"/);
  assert.match(html, /data-nm="系列1" data-v="8,7,6,5,9,5,5,5,5,5"/);
  assert.equal((html.match(/<li /g) || []).length, 3);
});

test('the main steps in WebKitGTK: catalogue parts unchanged by OK, a pie value and a calendar note', async (t) => {
  const want = {
    previewStops: 'conic-gradient(var(--chart-1) 0% 38.7%, var(--chart-2) 38.7% 61.3%, var(--chart-3) 61.3% 100%)',
    disc: 'background-image:conic-gradient(var(--chart-1) 0% 38.7%, var(--chart-2) 38.7% 61.3%, var(--chart-3) 61.3% 100%)',
    pieUndo: 1, typed: '祭', gridNote: '夏祭り<br>18時〜', lead: 3, rows: 5, note: '夏祭り<br>18時〜',
    notes: '{"4":"夏祭り\\n18時〜"}', undo: 2,
  };
  assert.deepEqual(await page.evaluate(`(${EDIT_PROBE})()`), want);

  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  const r = await runWebkitSteps(ed.host.url, [
    { script: 'new Promise((r) => { const f = () => document.body.getAttribute("data-zvx-all-scripts") === "1" ? r("ok") : setTimeout(f, 20); f(); })', wait: 0 },
    { script: `(${CATALOGUE_PROBE})(${JSON.stringify(PART_ROOTS)})`, wait: 0 },
    { script: `(${EDIT_PROBE})()`, wait: 0 },
  ]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  for (const c of r.results[1].value) {
    assert.deepEqual([c.modal, c.same, c.undoAdded], [1, true, 0], `${c.type} #${c.index} in WebKitGTK`);
  }
  assert.deepEqual(r.results[2].value, want);
});
