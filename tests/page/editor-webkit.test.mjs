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
import { FRAME_PROBE, FRAME_FIXTURE } from './editor-geometry.mjs';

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
