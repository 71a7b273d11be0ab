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

// A layered block's content ink against every design theme: the design's
// heading colours are tokens fixed on the body, and inside a dark block the
// block's light ink must still win; a standard block keeps the design's own
// colours. Measured in the editor (edit and view mode) and in the saved file.
const INK_PROBE = `(async function () {
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const content = '<div class="title-section"><span class="sec-no">1</span><h2>見出しS</h2></div>' +
    '<h2 class="title-lg">見出しL</h2><h3 class="title-md">見出しM</h3><h4 class="title-sm">見出しs</h4>' +
    '<div class="cap">キャプション</div><p>本文の文字</p>';
  const block = (ink) => '<div class="zvx-layers h-m' + (ink ? ' ink-light' : '') + '" id="' + (ink ? 'dark' : 'std') + '">' +
    '<div class="lay bg" style="--lay-bg:#000000" data-bg="solid" data-c1="#000000"></div>' +
    '<div class="lay body pos-c-c">' + content + '</div></div>';
  const sels = ['.title-section > h2', '.title-lg', '.title-md', '.title-sm', '.cap', 'p'];
  const read = (doc) => {
    const at = (id) => sels.map((s) => doc.defaultView.getComputedStyle(doc.querySelector('#' + id + ' ' + s)).color);
    const free = sels.map((s) => doc.defaultView.getComputedStyle(doc.querySelector('.page-body > .free ' + s)).color);
    return { dark: at('dark'), std: at('std'), free };
  };
  const out = {};
  for (const [td] of ZVX.docapi.DESIGN_THEMES) {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate ' + td + '"><div class="page"><div class="page-body">' +
      block(true) + block(false) + '<div class="free">' + content + '</div></div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
    await frames();
    const edit = read(ZVX.docapi.frameDoc());
    ZVX.editor.setMode('view');
    await frames();
    const view = read(ZVX.docapi.frameDoc());
    ZVX.editor.setMode('edit');
    const html = ZVX.docapi.exportHtml(false);
    const f = document.createElement('iframe');
    f.style.cssText = 'position:fixed;left:0;top:0;width:900px;height:600px;visibility:hidden';
    document.body.appendChild(f);
    f.contentDocument.open(); f.contentDocument.write(html); f.contentDocument.close();
    await frames();
    const saved = read(f.contentDocument);
    f.remove();
    out[td] = { edit, view, saved };
  }
  return out;
})()`;

test('a layered block\'s light ink wins over every design theme\'s heading colours; standard ink keeps them (WebKitGTK)', { skip }, async () => {
  const { runWebkitSteps } = await import('./webkit-steps.mjs');
  host ||= await startHost();
  const r = await runWebkitSteps(host.url, [{ script: INK_PROBE, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  const res = r.results[0].value;
  const white = 'rgb(255, 255, 255)';
  assert.equal(Object.keys(res).length, 8);
  for (const [td, modes] of Object.entries(res)) {
    for (const [mode, c] of Object.entries(modes)) {
      assert.deepEqual(c.dark, Array(6).fill(white), `${td} ${mode}: light ink`);
      assert.deepEqual(c.std, c.free, `${td} ${mode}: standard ink is the design's`);
      assert.ok(!c.free.includes(white), `${td} ${mode}: ${c.free}`);
    }
  }
});
