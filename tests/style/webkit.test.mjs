// The key computed values of the fixture also hold in WebKitGTK, the engine
// of the editor on Linux. Skips when xvfb-run or the GI bindings are missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { FIXTURE, fileUrl } from './library.mjs';
import { CASES, PROBE } from './cases.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// The GI bindings come from Debian, so prefer Debian's interpreter over any
// other python3 earlier on the PATH.
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

function skipReason() {
  try { execFileSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }); } catch { return 'xvfb-run not installed'; }
  const gi = spawnSync(PYTHON, ['-c', "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"], { stdio: 'ignore' });
  return gi.status === 0 ? false : 'python3-gi with gir1.2-webkit2-4.1 not installed';
}

test('key computed values in WebKitGTK', { skip: skipReason() }, () => {
  const cases = CASES.filter((c) => c.webkit).map(({ expect, ...c }) => c);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-style-webkit-'));
  try {
    const casesFile = path.join(dir, 'cases.json');
    fs.writeFileSync(casesFile, JSON.stringify({ probe: PROBE, cases }));
    const run = spawnSync('xvfb-run', ['-a', PYTHON, path.join(HERE, 'webkit_probe.py'), fileUrl(FIXTURE), casesFile],
      { encoding: 'utf8', timeout: 90000, env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    assert.equal(run.status, 0, `probe failed: ${run.stderr}`);
    const values = JSON.parse(run.stdout.trim().split('\n').pop());
    const expected = CASES.filter((c) => c.webkit);
    expected.forEach((c, i) => {
      if (c.expect instanceof RegExp) assert.match(values[i], c.expect, c.name);
      else assert.equal(values[i], c.expect, c.name);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
