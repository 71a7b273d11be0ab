// Caret movement across fields while typing in place, with the column kept
// through Up and Down: real arrow keys in Chromium, and the same table
// scenario in WebKitGTK (skipped when xvfb-run or the GI bindings are missing).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEditing, loadBody } from './editing-kit.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

let env, page;
before(async () => { env = await startEditing(); page = env.page; });
after(async () => { await env?.stop(); });

const TABLE = '<div class="tablewrap"><table class="table"><tbody>' +
  '<tr><td><p id="a1">left one</p></td><td><p id="b1">right one</p></td></tr>' +
  '<tr><td><p id="a2">left two</p></td><td><p id="b2">right two</p></td></tr></tbody></table></div>';

/** The scenario both engines run: edit a1 with the caret after 3 characters, press Down. */
const SCENARIO = `(function () {
  ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
    ${JSON.stringify(TABLE)} + '</div></div></body></html>', null, 't.html');
  ZVX.editor.setMode('edit');
  var fd = ZVX.docapi.frameDoc();
  var a1 = fd.getElementById('a1');
  ZVX.editor.select([a1]);
  ZVX.inlineEdit.startForSelection(a1);
  var r = fd.createRange(); r.setStart(a1.firstChild, 3); r.collapse(true);
  fd.getSelection().removeAllRanges(); fd.getSelection().addRange(r);
  var w = fd.defaultView;
  a1.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true }));
  var on = fd.querySelector('.zvx-inline-on');
  var s = fd.getSelection();
  return JSON.stringify({ field: on && on.id, caretIn: s.rangeCount ? s.getRangeAt(0).startContainer.parentNode.id : null });
})()`;

const editing = () => page.evaluate(() => {
  const on = ZVX.docapi.frameDoc().querySelector('.zvx-inline-on');
  const s = ZVX.docapi.frameDoc().getSelection();
  const r = s.rangeCount ? s.getRangeAt(0) : null;
  const box = r ? (r.getClientRects()[0] || r.getBoundingClientRect()) : null;
  return { id: on && on.id, offset: r ? r.startOffset : -1, x: box ? Math.round(box.left) : null };
});

async function caretAt(id, offset) {
  await page.evaluate(([id, off]) => {
    const fd = ZVX.docapi.frameDoc();
    const el = fd.getElementById(id);
    ZVX.editor.select([el]);
    ZVX.inlineEdit.startForSelection(el);
    const r = fd.createRange(); r.setStart(el.firstChild, off); r.collapse(true);
    fd.getSelection().removeAllRanges(); fd.getSelection().addRange(r);
  }, [id, offset]);
}

test('Down in a table cell lands in the cell below, Up comes back to the same column', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, TABLE);
  await caretAt('a1', 3);
  const x0 = (await editing()).x;
  await page.keyboard.press('ArrowDown');
  const down = await editing();
  assert.equal(down.id, 'a2');
  assert.ok(Math.abs(down.x - x0) <= 8, `column kept: ${down.x} vs ${x0}`);
  await page.keyboard.press('ArrowUp');
  assert.equal((await editing()).id, 'a1');
  // Right at the end continues at the start of the next field; Left at the start goes back.
  await caretAt('a1', 8);
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await editing().then((e) => [e.id, e.offset]), ['b1', 0]);
  await page.keyboard.press('ArrowLeft');
  assert.equal((await editing()).id, 'a1');
  await page.keyboard.press('Escape');
});

test('the column survives a short line in between; Up in the first field stays in it', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p id="p1">a long first paragraph line</p><p id="p2">ab</p><p id="p3">another long paragraph line</p>');
  await caretAt('p3', 20);
  const x0 = (await editing()).x;
  await page.keyboard.press('ArrowUp');
  assert.equal((await editing()).id, 'p2');
  await page.keyboard.press('ArrowUp');
  const top = await editing();
  assert.equal(top.id, 'p1');
  assert.ok(Math.abs(top.x - x0) <= 8, `back at the first x: ${top.x} vs ${x0}`);
  await page.keyboard.press('ArrowUp');
  const still = await editing();
  assert.deepEqual([still.id, still.offset], ['p1', 0]);
  await page.keyboard.press('Escape');
});

test('Down at the end of a column leaves the layout below in the same column; Up at a wide column ends the line above', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<div class="cols" style="--cols-n:2"><div><p id="l1">left top</p><p id="l2">left end</p></div>' +
    '<div><p id="r1">right only</p></div></div><p id="below">below the layout</p><p id="short">ab</p>' +
    '<p id="long">' + 'x'.repeat(60) + '</p>');
  await caretAt('l2', 2);
  await page.keyboard.press('ArrowDown');
  assert.equal((await editing()).id, 'below');
  // A column beyond the end of the line above puts the caret at that line's end.
  await caretAt('long', 60);
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await editing().then((e) => [e.id, e.offset]), ['short', 2]);
  await page.keyboard.press('Escape');
});

function webkitSkip() {
  try { execFileSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }); } catch { return 'xvfb-run not installed'; }
  const gi = spawnSync(PYTHON, ['-c', "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"], { stdio: 'ignore' });
  return gi.status === 0 ? false : 'python3-gi with gir1.2-webkit2-4.1 not installed';
}

test('Down in a table cell lands in the cell below in WebKitGTK too', { skip: webkitSkip() }, async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-caret-webkit-'));
  try {
    const file = path.join(dir, 'scenario.js');
    fs.writeFileSync(file, SCENARIO);
    const run = spawnSync('xvfb-run', ['-a', PYTHON, path.join(HERE, 'webkit_caret.py'), env.host.url, file],
      { encoding: 'utf8', timeout: 90000, env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' } });
    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(JSON.parse(run.stdout.trim().split('\n').pop()), { field: 'a2', caretIn: 'a2' });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
