// The structure editors' measurements in WebKitGTK, the editor's engine on
// Linux, whose client rectangles under CSS zoom are not zoomed: the printed
// size of a full-width QR code and the pagination of a document do not move
// with the editing view's zoom. Skips when xvfb-run or the GI bindings are
// missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost } from './harness.mjs';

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
