// Drawings in the real page: the SVG form of each shape and reading it
// back, the wrapping rule, values from data attributes checked before they
// reach markup, and the drawing editor driven with the mouse and keys over
// an image and on its own, in Chromium and in WebKitGTK.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = () => page.click(top('.zvx-modal-foot button.primary'));
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);
const exported = () => page.evaluate(() => ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''));
const drawState = () => page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-modal:last-child').__zd.drawState());
const SOLO = (inner, h = 560) => '<figure class="zvx-figure zvx-draw-solo sz-m al-center"><svg class="zvx-draw" xmlns="http://www.w3.org/2000/svg" ' +
  `viewBox="0 0 1000 ${h}" preserveAspectRatio="none">${inner}</svg></figure>`;

/** A PNG data URL of w × h pixels, made in the page. */
const pngOf = (w, h) => page.evaluate(([a, b]) => {
  const c = document.createElement('canvas');
  c.width = a; c.height = b;
  const g = c.getContext('2d');
  g.fillStyle = '#4caf50'; g.fillRect(0, 0, a, b);
  return c.toDataURL('image/png');
}, [w, h]);

/** Opens the editor on the figure matching sel and waits until its canvas is laid out. */
async function openOn(sel) {
  const opened = await page.evaluate((s) => {
    const fig = ZVX.docapi.frameDoc().querySelector(s);
    return ZVX.drawEditor.openFor(fig).then((h) => { if (h) h.wrap.__zd = h; return !!h; });
  }, sel);
  await nextFrames(page);
  // The dialog takes the focus on a timer of its own; keys sent before it
  // would go to what had it.
  if (opened) await page.waitForFunction(() => {
    const m = document.querySelector('#zvx-modal-root .zvx-modal:last-child');
    return !!m && m.contains(document.activeElement);
  });
}

/** Page coordinates of a point in view box units of the open editor's canvas. */
async function at(ux, uy) {
  return page.evaluate(([x, y]) => {
    const c = document.querySelector('#zvx-modal-root .zvx-modal:last-child .zd-canvas');
    const r = c.getBoundingClientRect();
    const h = Number(c.querySelector('.zd-draw').getAttribute('viewBox').split(' ')[3]);
    return { x: r.left + x * r.width / 1000, y: r.top + y * r.height / h };
  }, [ux, uy]);
}
async function clickAt(ux, uy, opts) { const p = await at(ux, uy); await page.mouse.click(p.x, p.y, opts); }
async function dragFrom(ux, uy, vx, vy) {
  const a = await at(ux, uy), b = await at(vx, vy);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}
const kit1 = (v) => Math.round(v * 10) / 10;
const tool = (t) => page.click(top(`.zd-tool[data-tool="${t}"]`));

test('shapes are drawn from their data attributes and read back the same', async () => {
  await loadBody(page, '');
  const got = await page.evaluate(() => {
    const d = ZVX.drawEditor, k = ZVX.drawKit;
    const svgOf = (model) => { const t = document.createElement('template'); t.innerHTML = d.genSvg(model); return t.content.firstElementChild; };
    const arrow = (sw, head) => svgOf({ h: 560, shapes: [{ t: 'arrow', x: 0, y: 100, x2: 200, y2: 100, c: '#e53935', sw, head }] });
    const catalogue = ZVX.registry.find((x) => x.type === 'draw');
    const calloutSide = (tx, ty) => {
      const s = svgOf({ h: 560, shapes: [{ ...k.defaultShape('callout', 0, 0, 400, 100), w: 400, h: 100, tx, ty }] });
      const path = s.querySelector('path').getAttribute('d');
      return path.slice(0, path.indexOf(`L${tx} ${ty}`)).trim().split(' L').pop();
    };
    const opac = svgOf({ h: 560, shapes: [{ t: 'rect', x: 1, y: 2, w: 3, h: 4, r: 0, c: '#000000', sw: 2, f: '#ffffff', so: 0.25, fo: 1 }] });
    const mask = d.parseFromHtml('<svg class="zvx-draw" viewBox="0 0 1000 500"><rect data-draw="mask" data-x="10" data-y="20" data-w="30" data-h="40" fill="#333333" fill-opacity="0.5"></rect></svg>');
    return {
      empty: d.genSvg({ h: 560, shapes: [] }),
      heights: [k.heightFor(1920, 1080), k.heightFor(0, 0), k.heightFor(800, 600)],
      catalogue: [catalogue.html, ...catalogue.variants.map((v) => v.html)].map((h) => {
        const svg = new DOMParser().parseFromString(h, 'text/html').querySelector('svg');
        return d.genSvg(d.parseSvg(svg)) === svg.outerHTML;
      }),
      heads: [10, 1].map((sw) => [...arrow(sw, 'end').querySelectorAll('line, path')].map((e) => e.getAttribute('x2') || e.getAttribute('d'))),
      both: arrow(4, 'both').querySelector('line').getAttribute('x1'),
      sides: [calloutSide(-300, 120), calloutSide(-100, 400), calloutSide(200, -80), calloutSide(700, 60)],
      opacity: [opac.querySelector('g').getAttribute('data-so'), opac.querySelector('rect').getAttribute('stroke-opacity'),
        opac.querySelector('rect').hasAttribute('fill-opacity')],
      mask: mask.shapes[0],
      noIds: !/ id=/.test(d.genSvg({ h: 560, shapes: ['rect', 'ellipse', 'arrow', 'line', 'text', 'callout', 'badge'].map((t) => k.defaultShape(t, 10, 10, 200, 100)) })),
    };
  });
  assert.equal(got.empty, '');
  assert.deepEqual(got.heights, [562.5, 620, 750]);
  assert.deepEqual(got.catalogue, [true, true, true]);
  // Width 10: head 42 long and 48 wide; width 1: 12 long and 12 wide.
  assert.deepEqual(got.heads, [['158', 'M200 100 L158 76 L158 124 Z'], ['188', 'M200 100 L188 94 L188 106 Z']]);
  assert.equal(got.both, '16.8');
  // The tail leaves a vertical side only when |dx|·h > |dy|·w.
  assert.match(got.sides[0], /^0 /);      // left
  assert.match(got.sides[1], / 100$/);    // bottom
  assert.match(got.sides[2], / 0$/);      // top
  assert.match(got.sides[3], /^400 /);    // right
  assert.deepEqual(got.opacity, ['0.25', '0.25', false]);
  assert.deepEqual(got.mask, { t: 'rect', x: 10, y: 20, w: 30, h: 40, r: 0, c: '#333333', sw: 0, f: '#333333', fo: 0.5 });
  assert.ok(got.noIds);
});

test('a drawing of every shape survives saving and reopening byte for byte', async () => {
  const got = await page.evaluate(() => {
    const k = ZVX.drawKit;
    const shapes = ['rect', 'ellipse', 'arrow', 'line', 'text', 'callout', 'badge'].map((t, i) => ({ ...k.defaultShape(t, 40 + i * 120, 60, 100, 80), so: 0.25 }));
    shapes[0].f = 'var(--accent)'; shapes[0].fo = 0.5; shapes[0].r = 12;
    shapes[2].head = 'both';
    shapes[4].text = '一行目\n折り返しのある長い文章の二行目です'; shapes[4].f = '#fff3e0'; shapes[4].align = 'right';
    shapes[5].text = '吹き出し';
    const svg = ZVX.drawEditor.genSvg({ h: 500, shapes });
    const html = '<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
      '<figure class="zvx-figure zvx-draw-solo sz-m al-center">' + svg + '</figure></div></div></body></html>';
    ZVX.docapi.loadFromHtml(html, null, 'a.html');
    const saved = ZVX.docapi.exportHtml(false);
    ZVX.docapi.loadFromHtml(saved, null, 'a.html');
    const again = ZVX.drawEditor.svgOf(ZVX.docapi.frameDoc().querySelector('figure'));
    return { same: again.outerHTML === svg, regenerated: ZVX.drawEditor.genSvg(ZVX.drawEditor.parseSvg(again)) === svg, svg, again: again.outerHTML };
  });
  assert.equal(got.again, got.svg);
  assert.ok(got.regenerated);
});

test('wrapping keeps words whole, never starts a line with closing punctuation, and reads back as typed', async () => {
  const got = await page.evaluate(() => {
    const k = ZVX.drawKit;
    const em = (t) => Array.from(t).length * 10;   // every character 10 units wide
    const lines = (t, w) => k.wrapLines(t, 10, w, em).map((l) => (l.wr ? '+' : '') + l.text);
    const text = '今日は晴れです。明日は雨でしょう';
    const model = { h: 560, shapes: [{ ...k.defaultShape('text', 10, 50, 200, 0), w: 200, fs: 32, text }] };
    const back = ZVX.drawEditor.parseFromHtml(ZVX.drawEditor.genSvg(model)).shapes[0];
    const nl = ZVX.drawEditor.parseFromHtml(ZVX.drawEditor.genSvg({ h: 560, shapes: [{ ...model.shapes[0], text: '一行目\n\n三行目' }] })).shapes[0];
    return {
      kuten: lines('あいうえお。かき', 50),
      url: lines('見て https://example.com/a/b だよ', 60),
      noWidth: lines('長い長い長い\n次', 0),
      empty: lines('', 100),
      spans: new DOMParser().parseFromString(ZVX.drawEditor.genSvg(model), 'text/html').querySelectorAll('tspan').length,
      back: back.text, nl: nl.text,
    };
  });
  assert.deepEqual(got.kuten, ['あいうえお。', '+かき']);
  assert.deepEqual(got.url, ['見て ', '+https://example.com/a/b', '+ だよ']);
  assert.deepEqual(got.noWidth, ['長い長い長い', '次']);
  assert.deepEqual(got.empty, ['']);
  assert.ok(got.spans >= 3, String(got.spans));
  assert.equal(got.back, '今日は晴れです。明日は雨でしょう');
  assert.equal(got.nl, '一行目\n\n三行目');
});

test('colours and values of hostile data attributes never reach the markup', async () => {
  const got = await page.evaluate(() => {
    const hostile = '<svg class="zvx-draw" viewBox="0 0 1000 x"><g data-draw="rect" data-x="1e999" data-y="abc" data-w="50" data-h="50" ' +
      'data-c="url(https://tracker.example/x.svg#a)" data-sw="4" data-f="red&quot; onload=&quot;alert(1)" data-so="7"></g>' +
      '<g data-draw="arrow" data-x="0" data-y="0" data-x2="10" data-y2="10" data-c="var(--accent);background:url(x)" data-head="evil"></g>' +
      '<g data-draw="callout" data-x="0" data-y="0" data-w="200" data-h="80" data-tx="10" data-ty="120"><path></path>' +
      '<text fill="expression(alert(1))"><tspan>&lt;img src=x onerror=alert(1)&gt;</tspan></text></g>' +
      '<g data-draw="script"><script>alert(1)</script></g></svg>';
    const m = ZVX.drawEditor.parseFromHtml(hostile);
    const out = ZVX.drawEditor.genSvg(m);
    const doc = new DOMParser().parseFromString(out, 'text/html');
    return {
      h: m.h, types: m.shapes.map((s) => s.t), rect: m.shapes[0], arrow: [m.shapes[1].c, m.shapes[1].head], tc: m.shapes[2].tc,
      bad: /url\(|onload|expression|<img|<script/i.test(out),
      handlers: [...doc.querySelectorAll('*')].some((e) => [...e.attributes].some((a) => /^on/i.test(a.name))),
      text: ZVX.drawEditor.parseFromHtml(out).shapes[2].text,
    };
  });
  assert.equal(got.h, 560);
  assert.deepEqual(got.types, ['rect', 'arrow', 'callout']);
  assert.deepEqual([got.rect.x, got.rect.y, got.rect.c, got.rect.f, got.rect.so], [0, 0, '#e53935', 'none', 1]);
  assert.deepEqual(got.arrow, ['#e53935', 'end']);
  assert.equal(got.tc, '#212121');
  assert.equal(got.bad, false);
  assert.equal(got.handlers, false);
  assert.equal(got.text, '<img src=x onerror=alert(1)>');
});

test('every catalogue drawing and image figure survives open and OK unchanged, byte for byte and without an undo step', async () => {
  const cases = await page.evaluate(() => ['draw', 'figure'].flatMap((type) => {
    const d = ZVX.registry.find((x) => x.type === type);
    return [d.html, ...(d.variants || []).map((v) => v.html)].map((html) => ({ type, html }));
  }));
  // A stand-alone drawing that lost its svg (hand-edited) is not given one by an unchanged OK either.
  cases.push({ type: 'draw', html: '<figure class="zvx-figure zvx-draw-solo sz-m al-center"><figcaption>図</figcaption></figure>' });
  for (const { type, html } of cases) {
    await loadBody(page, '');
    await page.evaluate((h) => ZVX.editor.insertHtmlRelative(null, h, 'inside'), html);
    const before = { html: await exported(), undo: await steps() };
    // A drawing opens as the part opens (double click, Enter); an image
    // figure's drawing from the context menu.
    await page.evaluate((t) => {
      const fig = ZVX.docapi.frameDoc().querySelector('.page-body > figure');
      return t === 'draw' ? ZVX.openerOf(fig).open() : ZVX.drawEditor.openFor(fig);
    }, type);
    await page.waitForSelector(top('.zd-canvas'));
    assert.equal(await modalCount(page), 1, html);
    await pressOk();
    await nextFrames(page);
    assert.equal(await modalCount(page), 0, html);
    assert.equal(await steps(), before.undo, html);
    assert.equal(await exported(), before.html, html);
  }
});

test('drawing with the mouse: click sizes, badge numbers, band selection, settings of a mixed selection', async () => {
  await loadBody(page, SOLO('<g data-draw="badge" data-x="900" data-y="60" data-r="26" data-fs="30" data-c="#ffffff" data-f="#e53935">' +
    '<circle cx="900" cy="60" r="26" fill="#e53935"></circle><text><tspan>5</tspan></text></g>'));
  await openOn('figure');
  // Focus on OK: Enter answers at once. (The dialog takes the focus after a
  // short timer, which a busy machine runs after the frames waited for.)
  await page.waitForFunction(() => document.activeElement?.textContent === 'OK（パーツへ反映）', null, { timeout: 5000 })
    .catch(() => {});
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK（パーツへ反映）');
  await tool('rect');
  await clickAt(100, 100);
  await tool('arrow');
  await clickAt(500, 100);
  await tool('badge');
  await clickAt(800, 400);
  let st = await drawState();
  // Where the pointer was (within a display pixel), and the default sizes exactly.
  const near = (s, x, y) => Math.abs(s.x - x) < 1.5 && Math.abs(s.y - y) < 1.5;
  const [rect, arrow, badge] = st.model.shapes.slice(1);
  assert.ok(near(rect, 100, 100) && near(arrow, 500, 100) && near(badge, 800, 400), JSON.stringify(st.model.shapes));
  assert.deepEqual([rect.t, rect.w, rect.h, arrow.t, kit1(arrow.x2 - arrow.x), kit1(arrow.y2 - arrow.y), badge.t, badge.text],
    ['rect', 220, 120, 'arrow', 160, 90, 'badge', '6']);
  assert.equal(st.tool, 'sel');
  // The rectangle tool dragged: the dragged box.
  await tool('ellipse');
  await dragFrom(100, 300, 300, 450);
  st = await drawState();
  const ell = st.model.shapes[4];
  assert.ok(Math.abs(ell.w - 200) < 3 && Math.abs(ell.h - 150) < 3, JSON.stringify(ell));

  // A band from empty space over the rectangle and the arrow selects both.
  await dragFrom(60, 60, 560, 150);
  st = await drawState();
  assert.deepEqual(st.sel.slice().sort(), [1, 2]);
  assert.equal(await page.$(top('[data-k="fs"]')), null);
  assert.match(await page.textContent(top('.zd-type')), /^2 個を選択中$/);
  await page.click(top('.zd-swatches button[data-k="f"][data-v="#1e88e5"]'));
  st = await drawState();
  assert.equal(st.model.shapes[1].f, '#1e88e5');
  assert.equal('f' in st.model.shapes[2], false);
  // One undo takes the fill back; the shortcut does the same as the button.
  await page.keyboard.press('Control+z');
  st = await drawState();
  assert.equal(st.model.shapes[1].f, 'none');

  // A click on a selected shape keeps the selection; on empty space it clears it.
  await clickAt(200, 160);
  assert.deepEqual((await drawState()).sel.slice().sort(), [1, 2]);
  await clickAt(700, 300);
  await clickAt(200, 160);
  // Arrow keys nudge by one display pixel, as one undo step per run.
  st = await drawState();
  assert.deepEqual(st.sel, [1]);
  const x0 = st.model.shapes[1].x;
  for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+ArrowRight');
  st = await drawState();
  assert.ok(st.model.shapes[1].x > x0 + 20, `${x0} → ${st.model.shapes[1].x}`);
  await page.keyboard.press('Control+z');
  assert.equal((await drawState()).model.shapes[1].x, x0);
  // Delete removes the selection; the side panel shows the help again.
  await page.keyboard.press('Delete');
  st = await drawState();
  assert.deepEqual([st.model.shapes.length, st.sel.length], [4, 0]);
  assert.ok(await page.$(top('.zd-help')));
});

test('handles resize and flip, the tail follows its handle, typing and sliders are one undo step each', async () => {
  await loadBody(page, SOLO('<g data-draw="rect" data-x="100" data-y="100" data-w="200" data-h="100" data-r="0" data-c="#e53935" data-sw="4" data-f="none"></g>' +
    '<g data-draw="callout" data-x="500" data-y="100" data-w="200" data-h="100" data-tx="560" data-ty="246" data-fs="26" data-c="#e53935" data-tc="#212121" data-f="#ffffff" data-sw="4">' +
    '<path></path><text><tspan>説明</tspan></text></g>'));
  await openOn('figure');
  const near = (a, b) => Math.abs(a - b) < 2;
  // The lower right handle dragged past the upper left corner flips the box.
  await clickAt(200, 150);
  await dragFrom(300, 200, 50, 80);
  let s = (await drawState()).model.shapes[0];
  assert.ok(near(s.x, 50) && near(s.y, 80) && near(s.w, 50) && near(s.h, 20), JSON.stringify(s));
  // The callout's tail handle moves only the tip; an edge handle moves the tail with the box's corner.
  await clickAt(600, 150);
  await dragFrom(560, 246, 800, 300);
  s = (await drawState()).model.shapes[1];
  assert.ok(near(s.tx, 800) && near(s.ty, 300) && s.x === 500, JSON.stringify(s));
  await dragFrom(500, 150, 450, 150);
  s = (await drawState()).model.shapes[1];
  assert.ok(near(s.x, 450) && near(s.w, 250) && near(s.tx, 750), JSON.stringify(s));

  // Typing in the text field is one step; so is a slider drag; the opacity number follows its slider.
  await page.fill(top('textarea[data-k="text"]'), '新しい説明');
  await page.type(top('textarea[data-k="text"]'), 'です');
  await page.evaluate(() => {
    const r = document.querySelector('#zvx-modal-root .zd-side input[type="range"][data-k="so"]');
    for (const v of [80, 60, 40]) { r.value = String(v); r.dispatchEvent(new Event('input', { bubbles: true })); }
  });
  assert.equal(await page.inputValue(top('.zd-side input[type="number"][data-k="so"]')), '40');
  s = (await drawState()).model.shapes[1];
  assert.deepEqual([s.text, s.so], ['新しい説明です', 0.4]);
  assert.match((await page.evaluate(() => document.querySelector('#zvx-modal-root .zd-draw').innerHTML)), /stroke-opacity="0.4"/);
  // Ctrl+Z from the canvas (in the text field it is the field's own undo).
  await clickAt(900, 500);
  await page.keyboard.press('Control+z');
  s = (await drawState()).model.shapes[1];
  assert.deepEqual([s.text, s.so], ['新しい説明です', undefined]);
  await page.keyboard.press('Control+z');
  assert.equal((await drawState()).model.shapes[1].text, '説明');
});

test('shapes copied in one editor paste into the next, offset or in place, and Ctrl+V stays in the editor', async () => {
  await loadBody(page, SOLO('<g data-draw="rect" data-x="10" data-y="20" data-w="100" data-h="50" data-r="0" data-c="#e53935" data-sw="4" data-f="none"></g>') +
    SOLO(''));
  await openOn('figure');
  await clickAt(50, 40);
  await page.keyboard.press('Control+c');
  await page.click(top('.zvx-modal-foot button:not(.primary)'));
  await openOn('figure:nth-child(2)');
  let pastes = 0;
  await page.evaluate(() => { window.__pastes = 0; document.addEventListener('keydown', (e) => { if (e.key.toLowerCase() === 'v') window.__pastes++; }); });
  await page.keyboard.press('Control+v');
  await page.keyboard.press('Control+Shift+V');
  pastes = await page.evaluate(() => window.__pastes);
  const st = await drawState();
  assert.deepEqual(st.model.shapes.map((s) => [s.x, s.y]), [[34, 44], [10, 20]]);
  assert.deepEqual(st.sel, [1]);
  assert.equal(pastes, 0);
  // The context menu greys what cannot act; "すべて選択" then "削除" empties the drawing.
  await clickAt(600, 400, { button: 'right' });
  assert.equal(await page.textContent(top('.zd-mhead')), '図形描画');
  assert.equal(await page.isDisabled(top('.zd-menu [data-act="copy"]')), true);
  // Escape closes the menu, not the editor with its shapes.
  await page.keyboard.press('Escape');
  assert.deepEqual([await modalCount(page), await page.isHidden(top('.zd-menu'))], [1, true]);
  await clickAt(600, 400, { button: 'right' });
  await page.click(top('.zd-menu [data-act="all"]'));
  await clickAt(50, 40, { button: 'right' });
  assert.equal(await page.textContent(top('.zd-mhead')), '2 個の図形');
  await page.click(top('.zd-menu [data-act="del"]'));
  assert.equal((await drawState()).model.shapes.length, 0);
  await pressOk();
  // A stand-alone drawing left empty keeps its height and opens again.
  const html = await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('figure')[1].innerHTML);
  assert.equal(html, '<svg class="zvx-draw" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 560" preserveAspectRatio="none"></svg>');
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelectorAll('figure')[1]).open());
  await page.waitForSelector(top('.zd-canvas'));
  await closeModals(page);

  // Over a dialog holding an image picker, Ctrl+V pastes shapes and never reaches the picker.
  const img = await pngOf(400, 300);
  await loadBody(page, `<figure class="zvx-figure sz-m"><img src="${img}" alt=""></figure>`);
  await page.evaluate(() => {
    window.__clipReads = 0;
    const real = ZVX.host.readClipboardImage;
    ZVX.host.readClipboardImage = function () { window.__clipReads++; return real.apply(this, arguments); };
    window.__restoreClip = () => { ZVX.host.readClipboardImage = real; };
    ZVX.openModal({ title: '画像', body: ZVX.imageSource('', {}).el });
  });
  await openOn('figure');
  await page.keyboard.press('Control+v');
  const over = await page.evaluate(() => { window.__restoreClip(); return window.__clipReads; });
  assert.equal((await drawState()).model.shapes.length, 1);
  assert.equal(over, 0);
});

test('over an image: the view box follows the image, a replaced image rescales, an emptied drawing unwraps', async () => {
  const wide = await pngOf(1920, 1080);
  await loadBody(page, `<figure class="zvx-figure sz-m al-center"><img src="${wide}" alt=""><figcaption>図</figcaption></figure>`);
  const before = await steps();
  await openOn('figure');
  assert.match(await page.textContent(top('.zvx-modal-head h2')), /^図形描画（画像に重ねる）$/);
  await tool('rect');
  await clickAt(100, 100);
  await pressOk();
  assert.equal(await steps(), before + 1);
  const fig = await page.evaluate(() => {
    const f = ZVX.docapi.frameDoc().querySelector('figure');
    return { box: !!f.querySelector(':scope > .zvx-draw-box > img + svg.zvx-draw'), vb: f.querySelector('svg').getAttribute('viewBox'),
      sel: ZVX.editor.primary() === f || ZVX.editor.primary()?.localName === 'figure' };
  });
  assert.deepEqual(fig, { box: true, vb: '0 0 1000 562.5', sel: true });

  // The image replaced by a 4:3 one: the shapes follow vertically; 1 % off moves nothing.
  const y0 = await page.evaluate(() => ZVX.drawEditor.svgOf(ZVX.docapi.frameDoc().querySelector('figure')).querySelector('g').getAttribute('data-y'));
  for (const [w, h, y] of [[800, 600, kit1(Number(y0) * 750 / 562.5)], [1920, 1090, Number(y0)]]) {
    const src = await pngOf(w, h);
    await page.evaluate((s) => { ZVX.docapi.frameDoc().querySelector('figure img').src = s; }, src);
    await page.evaluate(() => new Promise((r) => { const i = ZVX.docapi.frameDoc().querySelector('figure img'); if (i.complete) r(); else i.onload = r; }));
    await openOn('figure');
    const st = await drawState();
    assert.equal(st.model.shapes[0].y, y, `${w}×${h}`);
    await page.click(top('.zvx-modal-foot button:not(.primary)'));
    await page.evaluate((s) => { ZVX.docapi.frameDoc().querySelector('figure img').src = s; }, wide);
  }

  // Deleting every shape and pressing OK takes the drawing box away.
  await openOn('figure');
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Delete');
  await pressOk();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('figure').innerHTML.replace(/src="[^"]*"/, 'src=""')),
    '<img src="" alt=""><figcaption>図</figcaption>');

  // A figure without an image says so.
  await loadBody(page, '<figure class="zvx-figure sz-m"><figcaption>x</figcaption></figure>');
  await openOn('figure');
  assert.equal(await modalCount(page), 0);
  assert.equal(await page.evaluate(() => document.getElementById('zvxToast').textContent), '先に画像を指定してください');
});

test('the size and placement dialog writes size, float or alignment, decorations and the caption', async () => {
  await loadBody(page, SOLO('') .replace('</figure>', '<figcaption>説明</figcaption></figure>'));
  const before = await steps();
  await page.evaluate(() => ZVX.drawEditor.settings(ZVX.docapi.frameDoc().querySelector('figure')));
  await page.waitForSelector(top('.zd-width'));
  await pressOk();
  assert.equal(await steps(), before, 'unchanged OK writes nothing');
  await page.evaluate(() => ZVX.drawEditor.settings(ZVX.docapi.frameDoc().querySelector('figure')));
  await page.check(top('input[name="zdSize"][value="custom"]'));
  await page.fill(top('.zd-width'), '12');
  await page.check(top('input[name="zdFloat"][value="float-right"]'));
  assert.equal(await page.isDisabled(top('input[name="zdAlign"][value="al-left"]')), true);
  await page.check(top('.zd-decos input[value="shadow"]'));
  await page.fill(top('.zd-cap'), '一行目\n<二行目>');
  await pressOk();
  const fig = await page.evaluate(() => { const f = ZVX.docapi.frameDoc().querySelector('figure'); return [f.className, f.getAttribute('style'), f.querySelector('figcaption').innerHTML]; });
  assert.deepEqual(fig, ['zvx-figure zvx-draw-solo float-right shadow', 'max-width: 40px;', '一行目<br>&lt;二行目&gt;']);
  assert.equal(await steps(), before + 1);
  await page.evaluate(() => ZVX.drawEditor.settings(ZVX.docapi.frameDoc().querySelector('figure')));
  await page.check(top('input[name="zdSize"][value="sz-l"]'));
  await page.fill(top('.zd-cap'), '  ');
  await pressOk();
  assert.deepEqual(await page.evaluate(() => { const f = ZVX.docapi.frameDoc().querySelector('figure'); return [f.className, f.hasAttribute('style'), !!f.querySelector('figcaption')]; }),
    ['zvx-figure zvx-draw-solo sz-l float-right shadow', false, false]);
});

// The main steps in WebKitGTK: open the editor on a stand-alone drawing,
// draw a rectangle and an arrow with mouse events, press OK; the document
// holds what Chromium writes, and the canvas painted the shapes.
const WK_DOC = '<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
  SOLO('') + '</div></div></body></html>';
const WK_OPEN = `(ZVX.docapi.loadFromHtml(${JSON.stringify(WK_DOC)}, null, 't.html'), ZVX.editor.setMode('edit'),
  ZVX.drawEditor.openFor(ZVX.docapi.frameDoc().querySelector('figure')).then((h) => { window.__zd = h; return 'open'; }))`;
const WK_DRAW = `(() => {
  const c = document.querySelector('.zd-canvas'), r = c.getBoundingClientRect();
  const pt = (x, y) => ({ clientX: Math.round(r.left + x * r.width / 1000), clientY: Math.round(r.top + y * r.height / 560), bubbles: true, button: 0 });
  const drag = (t, a, b) => {
    document.querySelector('.zd-tool[data-tool="' + t + '"]').click();
    c.dispatchEvent(new MouseEvent('mousedown', pt(a[0], a[1])));
    document.dispatchEvent(new MouseEvent('mousemove', pt(b[0], b[1])));
    document.dispatchEvent(new MouseEvent('mouseup', pt(b[0], b[1])));
  };
  drag('rect', [100, 100], [400, 300]);
  drag('arrow', [500, 100], [800, 400]);
  const inside = (x, y) => [r.left + x * r.width / 1000, r.top + y * r.height / 560];
  // The pixels are read once the engine has drawn two frames since the
  // shapes went in (on a loaded machine a fixed wait alone can come early).
  const points = [inside(100, 200), inside(250, 200)];
  return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done({ points }))));
})()`;
const WK_OK = `(() => { document.querySelector('#zvx-modal-root .zvx-modal-foot button.primary').click();
  return new Promise((r) => setTimeout(() => r(ZVX.docapi.frameDoc().querySelector('figure').innerHTML), 50)); })()`;

test('the main steps give the same drawing in WebKitGTK as in Chromium', async (t) => {
  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  await page.evaluate((s) => eval(s), WK_OPEN);
  await nextFrames(page);
  await page.evaluate((s) => eval(s), WK_DRAW);
  const chromium = await page.evaluate((s) => eval(s), WK_OK);
  // Shapes where the pointer went, within the display pixels of each engine's canvas.
  const shapesOf = (html) => [...html.matchAll(/<g data-draw="(\w+)" data-x="([\d.]+)" data-y="([\d.]+)" data-(?:w|x2)="([\d.]+)" data-(?:h|y2)="([\d.]+)"/g)]
    .map((m) => [m[1], ...m.slice(2).map(Number)]);
  const near = (got, want) => got.length === want.length && got.every((g, i) => g[0] === want[i][0] && g.slice(1).every((v, k) => Math.abs(v - want[i][k + 1]) < 2));
  const want = [['rect', 100, 100, 300, 200], ['arrow', 500, 100, 800, 400]];
  assert.ok(near(shapesOf(chromium), want), chromium);

  const r = await runWebkitSteps(ed.host.url, [{ script: WK_OPEN, wait: 300 }, { script: WK_DRAW, wait: 500 }, { script: WK_OK, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  assert.ok(near(shapesOf(r.results[2].value), want), r.results[2].value);
  const shape = (html) => html.replace(/-?\d+(\.\d+)?/g, 'N');
  assert.equal(shape(r.results[2].value), shape(chromium));
  // The rectangle's left edge is painted red on the canvas, its inside is not.
  const [edge, inside] = r.results[1].pixels;
  assert.ok(edge[0] > 180 && edge[1] < 120, `edge ${edge}`);
  assert.ok(inside[0] > 200 && inside[1] > 200, `inside ${inside}`);
});
