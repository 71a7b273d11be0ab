// Editing aids in the real page: colour codes, the colour-code field and the
// application's colour picker taking over colour inputs, the floating
// dialog's limits, the editor-dialog undo stack, the tree operations, the
// preview splitter and the F6 pane switch.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

afterEach(async () => {
  await page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
    document.querySelectorAll('.t-fixture').forEach((e) => e.remove());
  });
});

// Past the kit's 30/40 ms focus timers, on the page's own clock.
const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 80)));

test('pickColorFrom finds "#", rgb() and whole-text codes', async () => {
  const cases = [
    ['color: #3A6EA5;', '#3a6ea5'],
    ['#abc', '#aabbcc'],
    ['#11223344', '#112233'],
    ['#abcd', '#aabbcc'],
    ['rgb(300, 12, 0)', '#ff0c00'],
    ['RGBA(1 2 3 / .5)', '#010203'],
    ['  a1b2c3 ', '#a1b2c3'],
    ['fff', '#ffffff'],
    ['code a1b2c3 here', null],
    ['#12345', null],
    ['#1234567', null],
    ['', null],
    [null, null],
  ];
  const got = await page.evaluate((list) => list.map(([t]) => ZVX.pickColorFrom(t)), cases);
  assert.deepEqual(got, cases.map((c) => c[1]));
});

test('a paste into a colour-code field replaces the whole value; no code keeps it', async () => {
  await page.evaluate(() => {
    const i = document.createElement('input');
    i.className = 't-fixture';
    i.id = 'hexT';
    i.value = '#111111';
    i.style.cssText = 'position:fixed;left:10px;top:60px;z-index:1000';
    document.body.appendChild(i);
    window.__applied = [];
    ZVX.attachHexInput(i, (c) => window.__applied.push(c));
  });
  await host.invoke('clipboard_write_text', { text: 'background: #ABCDEF;' });
  await page.focus('#hexT');
  await page.evaluate(() => document.getElementById('hexT').setSelectionRange(3, 3));
  await page.keyboard.press('Control+v');
  await page.waitForFunction(() => document.getElementById('hexT').value === '#abcdef');
  assert.deepEqual(await page.evaluate(() => window.__applied), ['#abcdef']);
  await host.invoke('clipboard_write_text', { text: 'nothing here' });
  await page.keyboard.press('Control+v');
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent === 'クリップボードに色コードが見つかりません');
  assert.equal(await page.evaluate(() => document.getElementById('hexT').value), '#abcdef');
  // Enter fires change (an input outside a form gets none of its own).
  const changed = await page.evaluate(() => {
    const i = document.getElementById('hexT');
    let n = 0;
    i.addEventListener('change', () => n++);
    i.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    return n;
  });
  assert.equal(changed, 1);
});

test('colour inputs open the application picker; cancel restores and fires only after a move', async () => {
  await page.evaluate(() => {
    const i = document.createElement('input');
    i.type = 'color';
    i.className = 't-fixture';
    i.id = 'colT';
    i.value = '#336699';
    i.title = '文字の色';
    i.style.cssText = 'position:fixed;left:10px;top:60px;z-index:1000';
    document.body.appendChild(i);
    window.__ev = [];
    i.addEventListener('input', () => window.__ev.push('input:' + i.value));
    i.addEventListener('change', () => window.__ev.push('change:' + i.value));
  });
  await page.click('#colT');
  await settle();
  const opened = await page.evaluate(() => {
    const m = document.querySelector('#zvx-modal-root > .zvx-modal');
    return m && [m.querySelector('h2').textContent, m.classList.contains('zvx-modal-nodim'),
      document.activeElement.id, document.activeElement.value];
  });
  assert.deepEqual(opened, ['文字の色', true, 'zvxCpCode', '#336699']);
  // Opening and cancelling an untouched input fires nothing.
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => window.__ev), []);

  // Move the colour (a press on the square), then cancel: both events, old value.
  await page.click('#colT');
  await settle();
  const sv = await page.locator('.zvx-cp-sv').boundingBox();
  await page.mouse.click(sv.x + sv.width * 0.9, sv.y + sv.height * 0.1);
  const moved = await page.evaluate(() => document.getElementById('colT').value);
  assert.notEqual(moved, '#336699');
  await page.click('.zvx-modal-foot button:not(.primary)');
  const ev = await page.evaluate(() => window.__ev);
  assert.ok(ev.includes('input:' + moved));
  assert.deepEqual(ev.slice(-2), ['input:#336699', 'change:#336699']);
  assert.equal(await page.evaluate(() => document.getElementById('colT').value), '#336699');

  // A typed code and OK: the input takes it with input and change.
  await page.evaluate(() => { window.__ev = []; });
  await page.focus('#colT');
  await page.keyboard.press('Enter');
  await settle();
  await page.fill('#zvxCpCode', 'rgb(255, 0, 0)');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+Enter');
  assert.equal(await page.evaluate(() => document.getElementById('colT').value), '#ff0000');
  assert.deepEqual((await page.evaluate(() => window.__ev)).slice(-2), ['input:#ff0000', 'change:#ff0000']);
});

test('pickColor resolves the colour or null; preview is never called on opening', async () => {
  const res = await page.evaluate(async () => {
    const calls = [];
    const p = ZVX.pickColor({ value: 'hsl? #808080', preview: (c) => calls.push(c) });
    await new Promise((r) => setTimeout(r, 60));
    const first = calls.length;
    const code = document.getElementById('zvxCpCode');
    code.value = '#00ff00';
    code.dispatchEvent(new Event('change'));
    document.querySelector('.zvx-modal-foot button.primary').click();
    return [first, await p, calls];
  });
  assert.deepEqual(res, [0, '#00ff00', ['#00ff00']]);
  const cancelled = await page.evaluate(async () => {
    const p = ZVX.pickColor({ value: 'bogus' });
    await new Promise((r) => setTimeout(r, 60));
    const start = document.getElementById('zvxCpCode').value;
    document.querySelector('.zvx-modal .x').click();
    return [start, await p];
  });
  assert.deepEqual(cancelled, ['#000000', null]);
});

test('a floating dialog keeps 60 px inside and reopens where it was left', async () => {
  const r = await page.evaluate(async () => {
    ZVX.pickColor({});
    const box = () => document.querySelector('.zvx-modal-box');
    const head = document.querySelector('.zvx-modal-head');
    const b0 = box().getBoundingClientRect();
    const fire = (type, x, y) => head.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y, pointerId: 1 }));
    fire('pointerdown', b0.left + 20, b0.top + 10);
    fire('pointermove', b0.left + 20 + 5000, b0.top + 10 - 5000);
    fire('pointerup', 0, 0);
    const b1 = box().getBoundingClientRect();
    document.querySelector('.zvx-modal .x').click();
    ZVX.pickColor({});
    const b2 = box().getBoundingClientRect();
    document.querySelector('.zvx-modal .x').click();
    return { visible: window.innerWidth - b1.left, top: b1.top, again: [b2.left, b2.top], was: [b1.left, b1.top] };
  });
  assert.equal(Math.round(r.visible), 60);
  assert.equal(Math.round(r.top), 0);
  assert.deepEqual(r.again.map(Math.round), r.was.map(Math.round));
});

test('undo stack: merge marks, breakMerge, the 100-step limit, redo cleared, keys', async () => {
  const r = await page.evaluate(() => {
    const model = { v: 0 };
    const u = ZVX.makeUndo({ snapshot: () => model, restore: (s) => { model.v = s.v; } });
    const out = {};
    // Three records with one mark are one step.
    for (let i = 1; i <= 3; i++) { u.record('title:0'); model.v = i; }
    u.undo();
    out.merged = model.v;
    // Mark, breakMerge, the same mark: two steps.
    u.record('a'); model.v = 10;
    u.breakMerge();
    u.record('a'); model.v = 11;
    u.undo(); out.afterOne = model.v;
    u.undo(); out.afterTwo = model.v;
    // A new record after an undo empties the redo list.
    u.record(); model.v = 20;
    out.canRedo = u.canRedo;
    // 101 steps keep 100.
    const v = ZVX.makeUndo({ snapshot: () => model, restore: (s) => { model.v = s.v; } });
    model.v = 0;
    for (let i = 1; i <= 101; i++) { v.record(); model.v = i; }
    let n = 0;
    while (v.canUndo) { v.undo(); n++; }
    out.kept = n;
    out.oldest = model.v;
    out.redoAfter = v.canRedo;
    return out;
  });
  assert.deepEqual(r, { merged: 0, afterOne: 10, afterTwo: 0, canRedo: false, kept: 100, oldest: 1, redoAfter: true });

  // Ctrl+Z on a checkbox undoes the model; in a text field the browser keeps it.
  await page.evaluate(() => {
    const host = document.createElement('div');
    host.className = 't-fixture';
    host.style.cssText = 'position:fixed;left:10px;top:60px;z-index:1000';
    host.innerHTML = '<input type="checkbox" id="ucb"><input type="text" id="utx"><button id="uu">u</button><button id="ur">r</button>';
    document.body.appendChild(host);
    window.__m = { v: 1 };
    window.__u = ZVX.makeUndo({
      snapshot: () => window.__m, restore: (s) => { window.__m = s; },
      buttons: () => ({ undo: document.getElementById('uu'), redo: document.getElementById('ur') })
    });
    window.__u.attachKeys(host);
    window.__u.record(); window.__m.v = 2;
  });
  assert.deepEqual(await page.evaluate(() => [document.getElementById('uu').disabled, document.getElementById('ur').disabled]), [false, true]);
  await page.focus('#utx');
  await page.keyboard.press('Control+z');
  assert.equal(await page.evaluate(() => window.__m.v), 2);
  await page.focus('#ucb');
  await page.keyboard.press('Control+z');
  assert.equal(await page.evaluate(() => window.__m.v), 1);
  await page.keyboard.press('Control+y');
  assert.equal(await page.evaluate(() => window.__m.v), 2);
  await page.keyboard.press('Control+Shift+z');
  assert.equal(await page.evaluate(() => window.__m.v), 2);
});

test('tree operations keep the order of what they move and record only real moves', async () => {
  // Trees as nested arrays of names: ['a', ['b', 'c']] is a with children b and c.
  const r = await page.evaluate(() => {
    const T = ZVX.treeOps;
    const build = (spec) => spec.map((s) => (Array.isArray(s) ? { n: s[0], children: build(s[1]) } : { n: s }));
    const show = (list) => list.map((x) => (x.children && x.children.length ? [x.n, show(x.children)] : x.n));
    const find = (roots, name) => roots.reduce((f, x) => f || (x.n === name ? x : x.children ? find(x.children, name) : null), null);
    const run = (spec, names, op, dir) => {
      const roots = build(spec);
      let recorded = 0;
      const nodes = names.map((n) => find(roots, n));
      const res = T[op](roots, nodes, dir, () => recorded++);
      return { res, recorded, tree: show(roots) };
    };
    return {
      keys: [T.keyOf([0, 2, 1]), T.pathOfKey('0.2.1'), T.keyOf([]), T.cmpKey('0.2', '0.10'), T.cmpKey('1', '1.0') < 0,
        T.nodeAt([{ n: 'a' }], [3]), T.parentListOf([], [])],
      top: T.topNodes(build([['a', ['b']], 'c']), ['0.0', '1', '0']).map((x) => x.n),
      parentWithChildUp: (() => {
        const roots = build(['x', ['a', ['b']]]);
        const sel = T.topNodes(roots, ['1', '1.0']);
        T.move(roots, sel, -1, () => {});
        return show(roots);
      })(),
      indentTop: run(['a', 'b', 'c'], ['a', 'b'], 'hoist', 1),
      indentTwo: run(['x', 'a', 'b', 'c'], ['a', 'b'], 'hoist', 1),
      outdentTwo: run([['p', ['a', 'b', 'c']], 'q'], ['a', 'b'], 'hoist', -1),
      outdentTop: run(['a', 'b'], ['a'], 'hoist', -1),
      moveDownEdge: run(['a', ['p', ['c', 'd']], 'b'], ['b', 'c'], 'move', 1),
      moveNone: run(['a', 'b'], ['b'], 'move', 1),
      moveUpRun: run(['a', 'b', 'c', 'd'], ['c', 'd'], 'move', -1),
      removed: (() => { const roots = build([['p', ['a', 'b']], 'c']); T.removeNodes(roots, [find(roots, 'a'), find(roots, 'c')]); return show(roots); })(),
      indentOpen: (() => { const roots = build(['x', 'a']); T.indentOne(roots, roots[1]); return roots[0].open === true; })(),
    };
  });
  assert.deepEqual(r.keys, ['0.2.1', [0, 2, 1], '', -8, true, null, null]);
  assert.deepEqual(r.top, ['a', 'c']);
  assert.deepEqual(r.parentWithChildUp, [['a', ['b']], 'x']);
  assert.deepEqual(r.indentTop, { res: false, recorded: 0, tree: ['a', 'b', 'c'] });
  assert.deepEqual(r.indentTwo, { res: true, recorded: 1, tree: [['x', ['a', 'b']], 'c'] });
  assert.deepEqual(r.outdentTwo, { res: true, recorded: 1, tree: [['p', ['c']], 'a', 'b', 'q'] });
  assert.deepEqual(r.outdentTop, { res: false, recorded: 0, tree: ['a', 'b'] });
  // b is the last of the roots and stays; c moves down in its own list.
  assert.deepEqual(r.moveDownEdge, { res: true, recorded: 1, tree: ['a', ['p', ['d', 'c']], 'b'] });
  assert.deepEqual(r.moveNone, { res: false, recorded: 0, tree: ['a', 'b'] });
  assert.deepEqual(r.moveUpRun, { res: true, recorded: 1, tree: ['a', 'c', 'd', 'b'] });
  assert.deepEqual(r.removed, [['p', ['b']]]);
  assert.equal(r.indentOpen, true);
});

test('splitter: clamped to the window, remembered, double click restores the default', async () => {
  const r = await page.evaluate(async () => {
    const wrap = document.createElement('div');
    wrap.className = 't-fixture';
    wrap.style.cssText = 'position:fixed;left:0;top:0;width:300px;height:500px;display:flex;flex-direction:column';
    wrap.innerHTML = '<div id="spF" style="flex:none;height:100px"></div><div id="spS" style="height:6px;flex:none"></div><div id="spR" style="flex:1 1 auto"></div>';
    document.body.appendChild(wrap);
    ZVX.state.ui.tPrevH = 9999;
    const s = ZVX.attachSplitter({ frame: wrap.querySelector('#spF'), split: wrap.querySelector('#spS'), rest: wrap.querySelector('#spR'), key: 'tPrevH', def: 150 });
    const h = () => Math.round(wrap.querySelector('#spF').getBoundingClientRect().height);
    s.restore();
    const restored = h();
    wrap.querySelector('#spS').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    const dbl = [h(), ZVX.state.ui.tPrevH];
    s.set(10, true);
    const low = h();
    return { restored, dbl, low, tip: wrap.querySelector('#spS').title };
  });
  // 494 px of frame and rest together, 180 kept below: at most 314.
  assert.equal(r.restored, 314);
  assert.deepEqual(r.dbl, [150, 150]);
  assert.equal(r.low, 80);
  assert.equal(r.tip, 'ドラッグでプレビューの高さを変更（ダブルクリックで既定に戻す）');
});

test('F6 switches between the tree pane and the edit pane', async () => {
  await page.evaluate(() => {
    const h = ZVX.openModal({ title: 'tree', body: '<div id="ptree" tabindex="0">tree</div><input id="pin" value="abc">' });
    ZVX.attachPaneSwitch(h.body, { tree: () => h.body.querySelector('#ptree') });
  });
  await settle();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pin');
  await page.keyboard.press('F6');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'ptree');
  await page.keyboard.press('F6');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.selectionEnd - document.activeElement.selectionStart]), ['pin', 3]);
  assert.deepEqual(errors, []);
});
