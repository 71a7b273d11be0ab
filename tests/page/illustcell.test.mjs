// Illustration cells: the layer markup written for the icon box of a part
// and read back, older markup, and values from documents checked and escaped.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const HEAD = '<svg version="1.1" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" x="0px" y="0px" ' +
  'width="100%" height="100%" viewbox="0 0 141.73 141.73" enable-background="new 0 0 141.73 141.73" xml:space="preserve"';

test('layer markup: offsets inside the board, scale joined with the rotation, free text centred', async () => {
  const r = await page.evaluate(() => {
    const C = ZVX.illustCell;
    const ft = Object.assign(C.newLayer('svg_フリーテキスト'), { text: 'a<b\nc\nd', fontSize: 36, bold: true, color: '"red' });
    return {
      plain: C.svgTag('svg_家', '', 0, 0, 'single', 100),
      moved: C.svgTag('svg_家', 'rotate90', 20, -10, 'overlayTop', 150),
      ft: C.svgTag('svg_フリーテキスト', '', 0, 0, 'single', 100, ft),
      noStyle: C.offsetStyle(0, 0, 'single', 100, 'rotate90'),
      scales: [C.clampScale('x'), C.clampScale(5), C.clampScale(401), C.clampScale(99.6), C.clampScale(null)],
      rules: ['svg_罫線WH50', 'svg_矢印H50→', 'svg_x_W50', 'svg_罫線', 'svg_矢印↑', 'svg_矢印↑x'].map(C.detectRule),
      name: C.nameHtml('A<B\nC'),
      newFt: C.newLayer('svg_フリーテキスト'),
    };
  });
  assert.equal(r.plain, HEAD + '>\n  <use xlink:href="#svg_家" />\n</svg>');
  assert.equal(r.moved, HEAD + ' class="rotate90" style="position:absolute;left:0;top:0;overflow:visible;' +
    'transform:rotate(90deg) scale(1.5);">\n  <g transform="translate(20 -10)"><use xlink:href="#svg_家" /></g>\n</svg>');
  assert.equal(r.ft, HEAD + '>\n  <text x="21.2275" y="39.966" font-size="36" font-weight="bold" fill="&quot;red">' +
    '<tspan x="21.2275" y="39.966">a&lt;b</tspan><tspan x="21.2275" y="83.166">c</tspan><tspan x="21.2275" y="126.366">d</tspan></text>\n</svg>');
  assert.equal(r.noStyle, '');
  assert.deepEqual(r.scales, [100, 10, 400, 100, 100]);
  assert.deepEqual(r.rules, ['ruleWH50', 'ruleH50', 'ruleW50', 'rule', 'rule', null]);
  assert.equal(r.name, 'A&lt;B<br />C');
  assert.deepEqual(r.newFt, { iconId: 'svg_フリーテキスト', rotClass: '', offX: 0, offY: 0, scale: 100, text: 'A0001', fontSize: 36 });
});

test('icon areas read back what they wrote, older markup and hand-written content', async () => {
  const r = await page.evaluate(() => {
    const C = ZVX.illustCell;
    const area = (html) => { const d = document.createElement('div'); d.innerHTML = html; return d.firstElementChild; };
    const cell = { layers: [
      { iconId: 'svg_家', rotClass: 'reverseX', offX: 20, offY: -10, scale: 150 },
      Object.assign(C.newLayer('svg_フリーテキスト'), { text: 'x\ny', fontSize: 250 }),
    ] };
    const html = C.areaHtml(cell);
    const back = C.parseArea(area(html));
    const old = C.parseArea(area('<span class="illustArea"><svg class="rotate90 reverseY" style="left:14.11%;margin-top:7px">' +
      '<use href="#svg_木"></use></svg></span>'));
    const raw = C.parseArea(area('<span class="illustArea"> <b>手書き</b> </span>'));
    const hostile = C.areaHtml({ layers: [{ iconId: 'svg_a" onload="x', rotClass: 'evil" x="', offX: 'y', scale: 'z' }], raw: 'R' });
    const norm = C.normCell({ kind: 'x', ruleClass: 'bad', text: 5, iconId: 'svg_a', offX: 3, iconId2: 'svg_b', scale2: 200,
      layers: undefined });
    return { html, back, old, raw, hostile, norm, blank: C.normCell(null), trim: [C.canTrim(cell), C.canTrim({ layers: [cell.layers[1]] })] };
  });
  assert.match(r.html, /^<span class="illustArea overlayillust"><svg [^>]* class="reverseX" style="position:relative;overflow:visible;transform:scaleX\(-1\) scale\(1.5\);">/);
  assert.deepEqual(r.back, { raw: '', layers: [
    { iconId: 'svg_家', rotClass: 'reverseX', offX: 20, offY: -10, scale: 150 },
    { iconId: 'svg_フリーテキスト', rotClass: '', offX: 0, offY: 0, scale: 100, text: 'x\ny', fontSize: 36 },
  ] });
  assert.deepEqual(r.old.layers, [{ iconId: 'svg_木', rotClass: 'reverseY', offX: 20, offY: 7, scale: 100 }]);
  assert.deepEqual(r.raw, { layers: [], raw: '<b>手書き</b>' });
  assert.equal(r.hostile, 'R');  // an id not of the store's form is no layer
  assert.deepEqual(r.norm, { kind: 'illust', ruleClass: 'rule', text: '', layers: [
    { iconId: 'svg_a', rotClass: '', offX: 3, offY: 0, scale: 100 }, { iconId: 'svg_b', rotClass: '', offX: 0, offY: 0, scale: 200 },
  ] });
  assert.deepEqual(r.blank, { kind: 'illust', ruleClass: 'rule', text: '', layers: [] });
  assert.deepEqual(r.trim, [false, true]);
  assert.deepEqual(errors, []);
});
