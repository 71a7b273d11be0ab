// The selection frame under CSS zoom in WebKitGTK, the engine of the editor
// on Linux, whose client rectangles inside a zoomed subtree are not zoomed
// (Chromium's are). The same probe runs in Chromium in editor.test.mjs.
// Skips when xvfb-run or the GI bindings are missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost } from './harness.mjs';
import { FRAME_PROBE, FRAME_FIXTURE, SCROLL_PROBE, SCROLL_FIXTURE, ESTIMATE_PROBE, checkEstimate } from './editor-geometry.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

function skipReason() {
  try { execFileSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }); } catch { return 'xvfb-run not installed'; }
  const gi = spawnSync(PYTHON, ['-c', "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"], { stdio: 'ignore' });
  return gi.status === 0 ? false : 'python3-gi with gir1.2-webkit2-4.1 not installed';
}

const skip = skipReason();
let host;
before(async () => { if (!skip) host = await startHost(); });
after(async () => { await host?.stop(); });

function run(cmd, args, opts) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, opts);
    let stdout = '', stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 90000);
    child.on('close', (status) => { clearTimeout(timer); resolve({ status, stdout, stderr }); });
  });
}

test('the selection frame lies on the part at zoom 1 and 1.5 (WebKitGTK)', { skip }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-editor-webkit-'));
  try {
    const probeFile = path.join(dir, 'probe.json');
    const zooms = [1, 1.5];
    fs.writeFileSync(probeFile, JSON.stringify({ probe: FRAME_PROBE, fixture: FRAME_FIXTURE, zooms }));
    // Asynchronous: the host answering the page's calls runs in this process's event loop.
    const r = await run('xvfb-run', ['-a', PYTHON, path.join(HERE, 'editor_webkit.py'), host.url, probeFile],
      { env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    assert.equal(r.status, 0, `probe failed: ${r.stderr}`);
    const results = JSON.parse(r.stdout.trim().split('\n').pop());
    results.forEach((res, i) => {
      const zoom = zooms[i];
      assert.equal(res.zoom, zoom);
      assert.deepEqual(res.inside, [true, true, true, true], `inside at ${zoom}`);
      assert.deepEqual(res.outside, [false, false, false, false], `outside at ${zoom}`);
      assert.ok(Math.abs(res.width - 300 * zoom) <= 1, `width ${res.width} at ${zoom}`);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

/** Runs page steps in WebKitGTK (webkit_steps.py); resolves to their results. */
async function webkitSteps(steps, size = { width: 1280, height: 860 }) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-editor-webkit-'));
  try {
    const file = path.join(dir, 'steps.json');
    fs.writeFileSync(file, JSON.stringify({ ...size, steps }));
    const r = await run('xvfb-run', ['-a', '-s', `-screen 0 ${size.width + 100}x${size.height + 100}x24`, PYTHON,
      path.join(HERE, 'webkit_steps.py'), host.url, file],
    { env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
    return JSON.parse(r.stdout.trim().split('\n').pop());
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const loadDoc = (body) => `(function(){ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head>' +
  '<body class="tc-slate td-comfort"><div class="page"><div class="page-body">' + ${JSON.stringify(body)} +
  '</div></div></body></html>', null, 't.html'); ZVX.editor.setMode('edit'); return 'ok';})()`;

test('find marks every match on screen, the current one apart, without touching the document (WebKitGTK)', { skip }, async () => {
  const body = '<p>前の文 検索語 の間 検索語 のあと。</p><p>ほかの段落。</p>';
  // Points across the top band of each match's text, in the top page's pixels,
  // taken from the match ranges themselves.
  const probe = `(function(){
    ZVX.openFind(false);
    const st = ZVX.findPanel._.state;
    document.getElementById('zvxFindQ').value = '検索語'; st.query = '検索語';
    ZVX.findPanel._.search(0);
    const f = document.getElementById('docFrame').getBoundingClientRect();
    const fd = ZVX.docapi.frameDoc();
    const band = (r) => [0.2, 0.35, 0.5, 0.65, 0.8].map((k) => [f.left + r.left + r.width * k, f.top + r.top + 3]);
    const boxOf = (m) => { const q = fd.createRange(); q.setStart(m.range.startContainer, m.range.startOffset);
      q.setEnd(m.range.endContainer, m.range.endOffset); return ZVX.geometry.rects(q, q.startContainer.parentElement)[0]; };
    const cur = boxOf(st.matches[0]), other = boxOf(st.matches[1]);
    const p2 = ZVX.geometry.box(fd.querySelectorAll('p')[1]);
    const plain = band({ left: p2.left, top: p2.top, width: Math.min(p2.width, 120) });
    return { count: document.getElementById('zvxFindCount').textContent, body: fd.querySelector('.page-body').innerHTML,
      points: [...band(cur), ...band(other), ...plain] };
  })()`;
  const [, res] = await webkitSteps([{ script: loadDoc(body), wait: 300 }, { script: probe, wait: 400 }]);
  assert.equal(res.value.count, '1 / 2');
  assert.equal(res.value.body, body, 'the document is untouched');
  const px = res.pixels;
  const plain = px.slice(10, 15);
  // A mark is the paper's colour with blue taken out: yellow for a match,
  // orange (less green too) for the current one.
  const blueDrop = (p, i) => plain[i][2] - p[2];
  const marked = (list) => list.filter((p, i) => blueDrop(p, i) > 60).length;
  assert.ok(marked(px.slice(0, 5)) >= 3, `current match not marked: ${JSON.stringify(px.slice(0, 5))} vs ${JSON.stringify(plain)}`);
  assert.ok(marked(px.slice(5, 10)) >= 3, `other match not marked: ${JSON.stringify(px.slice(5, 10))}`);
  const green = (list) => list.reduce((s, p) => s + p[1], 0) / list.length;
  assert.ok(green(px.slice(0, 5)) < green(px.slice(5, 10)) - 15, `current and other look alike: ${JSON.stringify(px.slice(0, 10))}`);
});

test('frames and formatting marks stay on their parts on a scrolled, zoomed page and after insert and undo (WebKitGTK)', { skip }, async () => {
  const load = `(function(){ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort">' + ${JSON.stringify(SCROLL_FIXTURE)} +
    '</body></html>', null, 't.html'); ZVX.editor.setMode('edit'); return 'ok';})()`;
  const zooms = [0.87, 1, 1.5];
  const res = await webkitSteps([{ script: load, wait: 300 }, ...zooms.map((z) => ({ script: `(${SCROLL_PROBE})(${z})`, wait: 0 }))]);
  zooms.forEach((z, i) => assert.deepEqual(res[i + 1].value, [], `zoom ${z}`));
});

test('the paragraphs in view of a long, zoomed, scrolled document are the drawn ones on screen (WebKitGTK)', { skip }, async () => {
  // Over the long-document threshold: the blocks after the first screens
  // are in the document but not drawn yet. WebKitGTK measures inside a zoom
  // unscaled, so the geometry scales; an undrawn block's empty rectangle,
  // scaled on a scrolled page, must still read as no box (else, below zoom
  // 1, it reads as a box above the view and the search misses the view).
  let body = '';
  for (let i = 1; i <= 2000; i++) body += `<p>段落 ${i} の本文です。長い文書を開いて編集できるかを確かめる文です。</p>`;
  const probe = (zoom) => `(function(){
    const fd = ZVX.docapi.frameDoc(), win = fd.defaultView;
    ZVX.editor.setDocZoom(${zoom});
    const ps = fd.querySelectorAll('.page-body > p');
    ps[150].scrollIntoView();
    const found = ZVX.geometry.inView(ps, win, 0);
    const vh = win.innerHeight;
    const shown = [...ps].filter((p) => { const r = p.getClientRects()[0]; if (!r) return false;
      const b = ZVX.geometry.box(p); return b.bottom >= 0 && b.top <= vh; });
    const out = { zoom: ${zoom}, undrawn: ps.length - [...ps].filter((p) => p.getClientRects().length).length,
      foundUndrawn: found.filter((p) => !p.getClientRects().length).length,
      found: found.map((p) => [...ps].indexOf(p)), shown: shown.map((p) => [...ps].indexOf(p)) };
    ZVX.editor.setDocZoom(1);
    return out;
  })()`;
  const zooms = [0.8, 1.5, 1];
  const res = await webkitSteps([{ script: loadDoc(body), wait: 300 }, ...zooms.map((z) => ({ script: probe(z), wait: 0 }))]);
  for (const { value: v } of res.slice(1)) {
    assert.ok(v.undrawn > 1000, `the long document holds undrawn blocks: ${v.undrawn}`);
    assert.equal(v.foundUndrawn, 0, `zoom ${v.zoom}: undrawn blocks counted as in view`);
    assert.ok(v.shown.length > 3, `zoom ${v.zoom}: ${JSON.stringify(v.shown)}`);
    assert.deepEqual(v.found, v.shown, `zoom ${v.zoom}`);
  }
});

test('text size, design and colour changes keep the part at the top of the view in place (WebKitGTK)', { skip }, async () => {
  let body = '';
  for (let i = 1; i <= 320; i++) {
    body += `<div class="title-section" id="s${i}"><span class="sec-no">${i}</span><h2>セクション ${i}</h2></div>` +
      `<p>セクション ${i} の本文。文字の大きさが変わると行の数も変わる長さの文です。${'あいうえおかきくけこ'.repeat(i % 5 + 1)}</p>`;
  }
  const topOf = `(() => { const fd = ZVX.docapi.frameDoc(); return ZVX.geometry.box(fd.getElementById('s250')).top; })()`;
  const steps = [
    { script: loadDoc(body), wait: 300 },
    { script: `(function(){ const fd = ZVX.docapi.frameDoc(); fd.getElementById('s250').scrollIntoView();
        fd.defaultView.scrollBy(0, -30); return { top: ${topOf} }; })()`, wait: 200 },
  ];
  const change = (id, value) => ({ script: `(function(){ const el = document.getElementById('${id}');
      el.value = ${JSON.stringify(value)}; el.dispatchEvent(new Event('change'));
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r({ top: ${topOf}, value: el.value })))); })()`, wait: 100 });
  steps.push(change('selFontSize', '130'), change('selDesignTheme', 'td-QuarnelburyHtmlDocument'), change('selFontSize', '90'));
  steps.push({ script: `(function(){ const el = document.getElementById('selColorTheme');
      const other = [...el.options].map((o) => o.value).find((v) => v !== el.value && /^tc-/.test(v));
      el.value = other; el.dispatchEvent(new Event('change'));
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r({ top: ${topOf}, value: other })))); })()`, wait: 100 });
  const res = await webkitSteps(steps);
  const start = res[1].value.top;
  assert.ok(Math.abs(start - 30) <= 2, `start ${start}`);
  for (const r of res.slice(2)) assert.ok(Math.abs(r.value.top - start) <= 2, `after ${r.value.value}: ${r.value.top} (was ${start})`);
});

test('the print estimate starts at the first block, as in Chromium, and the rest of a sheet is what WebKitGTK prints on it (WebKitGTK)',
  { skip: skip || (!havePdftotext() && 'poppler-utils not installed') }, async () => {
    const zooms = [1, 1.5];
    // A block given "このページの残り" after 400 px of content, within 20 px:
    // 20 px less stays on the sheet, 40 px more runs onto a second one.
    const exportWith = (extra) => `(function(){
      var fd = ZVX.docapi.frameDoc(), blk = fd.getElementById('blk');
      blk.style.height = (parseInt(ZVX.layersEditor.restOfPageHeight(blk).h, 10) + ${extra}) + 'px';
      return JSON.stringify(ZVX.docapi.exportHtml(false)); })()`;
    const res = await webkitSteps([...zooms.map((z) => ({ script: `(${ESTIMATE_PROBE})(${z})`, wait: 50 })),
      { script: loadDoc('<div style="height:400px"></div><div id="blk" style="height:50px;background:#000"></div>'), wait: 200 },
      { script: exportWith(-20), wait: 50 }, { script: exportWith(40), wait: 50 }]);
    const valueOf = (r) => (typeof r.value === 'string' ? JSON.parse(r.value) : r.value);
    zooms.forEach((z, i) => { const v = valueOf(res[i]); assert.equal(v.zoom, z); checkEstimate(assert, v); });
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-estimate-print-'));
    try {
      for (const [k, want] of [[3, 1], [4, 2]]) {
        const file = path.join(dir, `doc${k}.html`), pdf = path.join(dir, `doc${k}.pdf`);
        fs.writeFileSync(file, valueOf(res[k]));
        const r = await run('xvfb-run', ['-a', PYTHON, path.join(HERE, 'webkit_print.py'), file, pdf],
          { env: { ...process.env, GDK_BACKEND: 'x11' } });
        assert.equal(r.status, 0, `print failed: ${r.stderr}`);
        const pages = Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
        assert.equal(pages, want, `${want === 1 ? 'the rest of the sheet less 20 px' : '40 px more'} prints on ${pages} pages`);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

test('printed by WebKitGTK, a section heading never ends a page alone', { skip: skip || (!havePdftotext() && 'pdftotext not installed') }, async () => {
  const { chromium } = await import('playwright-core');
  const { chromiumArgs } = await import('./harness.mjs');
  // Sections of many lengths: without keeping headings with what follows,
  // some land at the foot of a page.
  let body = '';
  for (let i = 1; i <= 40; i++) {
    body += `<div class="title-section"><span class="sec-no">${i}</span><h2>見出しK${i}</h2></div>` +
      `<p>本文 ${i}。${'印刷の折り返しを確かめる文。'.repeat(3 + (i * 7) % 23)}</p>`;
  }
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-print-'));
  try {
    const page = await browser.newPage();
    await page.goto(host.url);
    await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
    // The editor's print wraps each heading with the block after it, and
    // unwraps them afterwards; the page printed here is the wrapped one.
    const { html, restored, wrapped } = await page.evaluate((b) => {
      ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-QuarnelburyHtmlDocument">' +
        '<div class="page"><div class="page-body">' + b + '</div></div></body></html>', null, 't.html');
      const fd = ZVX.docapi.frameDoc();
      const before = fd.querySelector('.page').innerHTML;
      const wrapped = ZVX.printKit.keepHeadingsWithNext(fd);
      const html = ZVX.docapi.exportHtml(false);
      ZVX.printKit.unwrapKept(fd);
      return { html, wrapped, restored: fd.querySelector('.page').innerHTML === before };
    }, body);
    assert.equal(wrapped, 40);
    assert.equal(restored, true, 'the document is as it was after the print');
    const file = path.join(dir, 'doc.html'), pdf = path.join(dir, 'doc.pdf');
    fs.writeFileSync(file, html);
    const r = await run('xvfb-run', ['-a', PYTHON, path.join(HERE, 'webkit_print.py'), file, pdf],
      { env: { ...process.env, GDK_BACKEND: 'x11' } });
    assert.equal(r.status, 0, `print failed: ${r.stderr}`);
    const pages = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).split('\f').filter((t) => t.trim());
    assert.ok(pages.length >= 4, `${pages.length} pages`);
    pages.forEach((text, i) => {
      const lines = text.split('\n').filter((l) => l.trim());
      assert.doesNotMatch(lines.at(-1), /K\d+\s*$/, `page ${i + 1} ends with a heading: ${lines.slice(-2).join(' / ')}`);
    });
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

function havePdftotext() {
  try { execFileSync('sh', ['-c', 'command -v pdftotext'], { stdio: 'ignore' }); return true; } catch { return false; }
}
