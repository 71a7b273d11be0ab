// The text-edit dialog in WebKitGTK, the engine of the editor on Linux: the
// prose field's keys insert through the editing command of a text area, a
// line-break heading writes itself back unchanged, and an OK without a
// change adds no undo step. Skips when xvfb-run or the GI bindings are missing.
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

/** Runs page steps through webkit_steps.py; resolves to their values. */
function steps(list) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-dialogs-webkit-'));
  const file = path.join(dir, 'steps.json');
  fs.writeFileSync(file, JSON.stringify({ width: 1200, height: 800, steps: list }));
  return new Promise((resolve) => {
    const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1300x900x24', PYTHON, path.join(HERE, 'webkit_steps.py'), host.url, file],
      { env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    let out = '', err = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 90000);
    child.on('close', (status) => {
      clearTimeout(timer);
      fs.rmSync(dir, { recursive: true, force: true });
      assert.equal(status, 0, 'steps failed: ' + err);
      resolve(JSON.parse(out.trim().split('\n').pop()).map((r) => r.value));
    });
  });
}

test('prose keys, line-break round trip and the unchanged OK (WebKitGTK)', { skip }, async () => {
  const script = `(async function(){
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page">' +
      '<div class="page-body"><h3 class="title-lg">A<br>B</h3><p>本文</p></div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
    const fd = ZVX.docapi.frameDoc();
    const ok = async () => { document.querySelector('#zvx-modal-root > .zvx-modal:last-child .zvx-modal-foot button.primary').click(); await wait(60); };
    const page0 = fd.querySelector('.page').outerHTML, depth0 = ZVX.editorKit.state.undoStack.length;
    ZVX.editPartDialogFor(fd.querySelector('h3'));
    await wait(60);
    const heading = document.querySelector('.zvx-modal textarea').value;
    await ok();
    const unchanged = fd.querySelector('.page').outerHTML === page0 && ZVX.editorKit.state.undoStack.length === depth0;
    ZVX.editPartDialogFor(fd.querySelector('p'));
    await wait(60);
    const ta = document.querySelector('.zvx-modal textarea');
    ta.focus();
    ta.setSelectionRange(ta.value.length, ta.value.length);
    ta.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true, cancelable: true }));
    ta.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    document.execCommand('insertText', false, '続き');
    const typed = ta.value;
    await ok();
    return { heading, unchanged, typed, p: fd.querySelector("p").innerHTML, steps: ZVX.editorKit.state.undoStack.length - depth0 };
  })()`;
  const [res] = await steps([{ script, wait: 100 }]);
  assert.deepEqual(res, { heading: 'A\nB', unchanged: true, typed: '本文<br>\n\n続き', p: '本文<br>続き', steps: 1 });
});
