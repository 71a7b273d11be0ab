// The structure editors' measurements in WebKitGTK, the editor's engine on
// Linux, whose client rectangles under CSS zoom are not zoomed: the printed
// size of a full-width QR code and the pagination of a document do not move
// with the editing view's zoom; the emoji icons of the folder tree, the tree
// editor's buttons, the anchor badge and the layer list are drawn. Skips when xvfb-run or the GI bindings are
// missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost } from './harness.mjs';
import { runWebkitSteps } from './webkit-steps.mjs';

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

const FIXTURE = '<div class="page"><div class="page-body">' +
  '<div style="width:300px"><figure class="zvx-figure zvx-qr sz-full al-center" data-qr="x"></figure></div>' +
  '<div id="fill" style="height:1200px"></div><h2 id="h">見出し</h2>' +
  '<table class="table" id="t" style="height:300px"><tbody><tr><td>x</td></tr></tbody></table></div></div>';

const PROBE = `(function (zoom) {
  ZVX.editor.setDocZoom(zoom);
  var fd = document.getElementById('docFrame').contentDocument;
  var h = ZVX.qrEditor.open(fd.querySelector('figure.zvx-qr'));
  var info = h.body.querySelector('.qr-info').textContent;
  h.close();
  var p = ZVX.layersEditor.paginate(fd);
  var sheet = function (id) { return p.units.filter(function (u) { return u.el.id === id; })[0].sheet; };
  var out = { zoom: zoom, info: info, sheets: [sheet('fill'), sheet('h'), sheet('t')], y: Math.round(p.yOf(fd.getElementById('t'))) };
  ZVX.editor.setDocZoom(1);
  return JSON.stringify(out);
})`;

test('printed QR size and pagination are the same at zoom 1 and 1.5 (WebKitGTK)', { skip }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-structure-webkit-'));
  try {
    const probeFile = path.join(dir, 'probe.json');
    const zooms = [1, 1.5];
    fs.writeFileSync(probeFile, JSON.stringify({ probe: PROBE, fixture: FIXTURE, zooms }));
    const r = await run('xvfb-run', ['-a', PYTHON, path.join(HERE, 'editor_webkit.py'), host.url, probeFile],
      { env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    assert.equal(r.status, 0, `probe failed: ${r.stderr}`);
    const [one, zoomed] = JSON.parse(r.stdout.trim().split('\n').pop()).map((x) => (typeof x === 'string' ? JSON.parse(x) : x));
    assert.equal(one.zoom, 1);
    assert.match(one.info, /印刷 約 \d+mm 角/);
    assert.equal(zoomed.info, one.info);
    assert.deepEqual(zoomed.sheets, one.sheets);
    assert.ok(Math.abs(zoomed.y - one.y) <= 1, `${zoomed.y} vs ${one.y}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Each emoji an icon screen shows, drawn with that element's own font on a
// canvas: a glyph that no font holds comes out as the same empty box as a
// code point no font has, and a drawn emoji does not.
const EMOJI_PROBE = `(async () => {
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
    '<h2 class="title-lg" id="top">見出し</h2>' +
    '<ul class="fs"><li data-icon="📁">src<ul><li data-icon="📄">a.js</li></ul></li></ul>' +
    '<div class="zvx-layers h-m"><div class="lay bg" style="--lay-bg:var(--accent)" data-bg="solid" data-c1="var(--accent)"></div>' +
    '<div class="lay body pos-c-c"><p>本文</p></div></div>' +
    '</div></div></body></html>', null, 't.html');
  ZVX.editor.setMode('edit');
  await wait(100);
  const fd = ZVX.docapi.frameDoc();
  const pseudo = (el) => fd.defaultView.getComputedStyle(el, '::before');
  const content = (el) => { const c = pseudo(el).content; return c === 'none' ? '' : c.replace(/^"|"$/g, ''); };
  const family = (el, p) => (p ? pseudo(el) : (el.ownerDocument.defaultView.getComputedStyle(el))).fontFamily;
  const found = [];
  const take = (screen, text, fam) => {
    for (const m of String(text).match(/\\p{Extended_Pictographic}\\uFE0F?/gu) || []) found.push({ screen, ch: m, fam });
  };
  const li = fd.querySelector('.fs li');
  take('folder tree', content(li) || li.getAttribute('data-icon'), family(li, true));
  const h = fd.getElementById('top');
  take('anchor badge', content(h), family(h, true));
  ZVX.openerOf(fd.querySelector('.fs')).open();
  await wait(100);
  for (const b of document.querySelectorAll('#zvx-modal-root .zvx-modal:last-child button')) take('tree editor', b.textContent, family(b));
  document.querySelector('#zvx-modal-root .zvx-modal:last-child .x').click();
  ZVX.openerOf(fd.querySelector('.zvx-layers')).open();
  await wait(100);
  for (const b of document.querySelectorAll('#zvx-modal-root .zvx-modal:last-child .ly-eye')) take('layer list', b.textContent, family(b));
  document.querySelector('#zvx-modal-root .zvx-modal:last-child .x').click();
  const c = document.createElement('canvas');
  c.width = c.height = 64;
  const x = c.getContext('2d');
  const draw = (ch, fam) => {
    x.clearRect(0, 0, 64, 64);
    x.font = '40px ' + fam;
    x.fillStyle = '#000';
    x.fillText(ch, 4, 48);
    return Array.from(x.getImageData(0, 0, 64, 64).data).join(',');
  };
  return JSON.stringify(found.map((f) => ({ screen: f.screen, ch: f.ch, box: draw(f.ch, f.fam) === draw('\\u{10FFFD}', f.fam) })));
})()`;

test('the icon screens draw their emoji: folder tree, tree editor buttons, anchor badge, layer list (WebKitGTK)', { skip }, async () => {
  const r = await runWebkitSteps(host.url, [{ script: EMOJI_PROBE, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  const found = JSON.parse(r.results[0].value);
  for (const screen of ['folder tree', 'anchor badge', 'tree editor', 'layer list']) {
    assert.ok(found.some((f) => f.screen === screen), `no emoji found on the ${screen}`);
  }
  assert.deepEqual(found.filter((f) => f.box), [], 'drawn as empty boxes');
});
