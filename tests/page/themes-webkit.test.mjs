// Both theme editors in WebKitGTK, the engine of the editor on Linux: they
// read the document's computed tokens, and applying them unchanged must
// leave every colour and design token as it was. Skips when xvfb-run or the
// GI bindings are missing.
import { test, after } from 'node:test';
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

test('applying both editors unchanged keeps every token (WebKitGTK)', { skip }, async () => {
  host = await startHost();
  // Asynchronous: the host answering the page's calls runs in this process's event loop.
  const r = await run('xvfb-run', ['-a', PYTHON, path.join(HERE, 'themes_webkit.py'), host.url],
    { env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
  assert.equal(r.status, 0, `runner failed: ${r.stderr}`);
  const res = JSON.parse(r.stdout.trim().split('\n').pop());
  assert.deepEqual([res.tc, res.td, res.base, res.open], ['tc-custom', 'td-custom', 'td-ledger', 0]);
  // Tokens a built-in colour theme leaves unset are read with these fallbacks where they are used.
  const before = { ...res.before };
  before['--on-accent'] ||= '#ffffff';
  before['--accent-fill'] ||= before['--accent-ink'];
  before['--on-accent-fill'] ||= '#ffffff';
  assert.deepEqual(res.after, before);
});
