// Template thumbnails in WebKitGTK, the engine of the editor on Linux: a
// hostile user template is drawn cleaned, in a sandboxed frame whose
// scripts never run. Skips when xvfb-run or the
// GI bindings are missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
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
before(async () => {
  if (skip) return;
  host = await startHost();
  const dir = path.join(host.appData, 'Quarnelbury', 'Zentrivox', 'Templates', 'ビジネス文書');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'hostile.html'),
    '<!DOCTYPE html><html><body class="tc-plum"><div class="page"><script>parent.HIT=1</script>' +
    '<p>悪い<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onerror="parent.HIT=2"></p>' +
    '<svg><script>parent.HIT=3</script></svg></div></body></html>');
});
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

test('thumbnails are cleaned, sandboxed and run no script (WebKitGTK)', { skip }, async () => {
  // Asynchronous: the host answering the page's calls runs in this process's event loop.
  const r = await run('xvfb-run', ['-a', PYTHON, path.join(HERE, 'templates_webkit.py'), host.url],
    { env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
  assert.equal(r.status, 0, `runner failed: ${r.stderr}`);
  const res = JSON.parse(r.stdout.trim().split('\n').pop());
  // The user template joins the first category, which is shown at once.
  const hostile = res.frames.filter((f) => f.html.includes('悪い'));
  assert.equal(hostile.length, 1);
  for (const f of res.frames) {
    assert.equal(f.sandbox, 'allow-same-origin');
    assert.ok(f.painted > 100, 'the page is laid out in the frame');
    assert.doesNotMatch(f.html, /<script|onerror/i);
  }
  assert.equal(res.hit, 'undefined');
});
