// Page steps in WebKitGTK, the engine of the editor on Linux: whether the
// engine can run here, and a runner that evaluates steps in it through
// webkit_steps.py under xvfb-run against the test host's page.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

/** Why WebKitGTK tests cannot run here, or false when they can. */
export function webkitSkipReason() {
  try { execFileSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }); } catch { return 'xvfb-run not installed'; }
  const gi = spawnSync(PYTHON, ['-c', "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"], { stdio: 'ignore' });
  return gi.status === 0 ? false : 'python3-gi with gir1.2-webkit2-4.1 not installed';
}

/**
 * Evaluates the steps ({script, wait}) in WebKitGTK on the host's page.
 * Resolves to {status, stderr, results}; results is the runner's list of
 * {value, pixels} (null when the run failed).
 */
export function runWebkitSteps(url, steps, { width = 1200, height = 800 } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-webkit-steps-'));
  const file = path.join(dir, 'steps.json');
  fs.writeFileSync(file, JSON.stringify({ width, height, steps }));
  return new Promise((resolve) => {
    const child = spawn('xvfb-run', ['-a', '-s', `-screen 0 ${width + 100}x${height + 100}x24`, PYTHON,
      path.join(HERE, 'webkit_steps.py'), url, file],
    { env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    let out = '', err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 90000);
    child.on('close', (status) => {
      clearTimeout(timer);
      fs.rmSync(dir, { recursive: true, force: true });
      let results = null;
      try { results = status === 0 ? JSON.parse(out.trim().split('\n').pop()) : null; } catch { results = null; }
      resolve({ status, stderr: err, results });
    });
  });
}
