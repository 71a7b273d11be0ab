// A pre, textarea or listing whose text starts with a line break, against
// the real router: the HTML parser drops the first line feed after their
// start tags, so every road that writes markup to be read again (the saved
// file, the undo history, copies of parts) must write one more. Saved and
// reopened several times, undone, duplicated and opened in the browser,
// the text stays exact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startEditing } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page, errors, dir;
before(async () => {
  ed = await startEditing();
  ({ page, errors } = ed);
  dir = join(ed.host.appData, 'docs');
  mkdirSync(dir, { recursive: true });
});
after(async () => { await ed?.stop(); });

// The texts as the document holds them: one, two and no leading line breaks, and a CR LF one.
const TEXTS = {
  art: '\n  /\\_/\\\n ( o.o )\n',
  code: '\n\nint main() {}\n',
  plain: 'first line\n\nlast',
  field: '\nline two',
  listing: '\nlisted',
};
// A file whose markup carries the extra line feed the parser drops.
const FILE = '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="UTF-8">\n<title>t</title>\n</head>\n<body>\n' +
  '<div class="page"><div class="page-body">\n' +
  `<pre class="code-block" id="art">\n${TEXTS.art}</pre>\n<pre class="code-block" id="code">\n${TEXTS.code}</pre>\n` +
  `<pre class="code-block" id="plain">${TEXTS.plain}</pre>\n` +
  `<p><textarea id="field">\n${TEXTS.field}</textarea></p>\n<listing id="listing">\n${TEXTS.listing}</listing>\n` +
  '</div></div>\n</body>\n</html>\n';

/** The texts the open document holds, by id. */
const texts = () => page.evaluate((ids) => {
  const fd = ZVX.docapi.frameDoc();
  return Object.fromEntries(ids.map((id) => [id, fd.getElementById(id)?.textContent ?? null]));
}, Object.keys(TEXTS));

test('saved and reopened three times, the texts stay exact; the browser shows the saved file with them', async () => {
  const file = join(dir, 'breaks.html');
  writeFileSync(file, FILE);
  for (let round = 1; round <= 3; round++) {
    assert.equal(await page.evaluate((p) => ZVX.openPath(p), file), true, 'opened, round ' + round);
    assert.deepEqual(await texts(), TEXTS, 'after opening, round ' + round);
    await page.evaluate(() => ZVX.editor.markDirty());
    assert.equal(await page.evaluate(() => ZVX.doSave(false)), true, 'saved, round ' + round);
  }
  const saved = readFileSync(file, 'utf8');
  assert.match(saved, /<pre class="code-block" id="code">\n\n\nint main/);

  // The saved file in the browser itself, as a reader opens it.
  const reader = await ed.browser.newPage();
  try {
    await reader.goto(pathToFileURL(file).href);
    const shown = await reader.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, document.getElementById(id).textContent])),
      Object.keys(TEXTS));
    assert.deepEqual(shown, TEXTS);
    const field = await reader.evaluate(() => document.getElementById('field').value);
    assert.equal(field, TEXTS.field);
  } finally {
    await reader.close();
  }
  assert.deepEqual(errors, []);
});

test('undo and redo, and a duplicated code block, keep the leading line breaks', async () => {
  const file = join(dir, 'undo.html');
  writeFileSync(file, FILE);
  assert.equal(await page.evaluate((p) => ZVX.openPath(p), file), true);
  const r = await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    ZVX.editor.applyChange(() => { fd.getElementById('plain').textContent = 'changed'; });
    ZVX.editor.undo();
    const undone = fd.getElementById('code').textContent;
    ZVX.editor.redo();
    const redone = fd.getElementById('art').textContent;
    ZVX.editor.select([fd.getElementById('code')]);
    ZVX.editor.duplicateSel();
    const copy = fd.querySelectorAll('pre.code-block')[2];
    return { undone, redone, copy: copy.textContent, copyId: copy.id };
  });
  assert.deepEqual(r, { undone: TEXTS.code, redone: TEXTS.art, copy: TEXTS.code, copyId: 'code-2' });
});

test('a Markdown code block that starts with blank lines keeps them at import, first save and reopening', async () => {
  const file = join(dir, 'from-md.html');
  await page.evaluate(async () => {
    const r = ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html', { text: '# 図\n\n```\n\n\n  /\\_/\\\n```\n' }), {});
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>図</title></head><body class="tc-slate td-comfort">' +
      '<div class="page"><div class="page-body">' + r.html + '</div></div></body></html>', null, null);
  });
  const art = () => page.evaluate(() => ZVX.docapi.frameDoc().querySelector('pre').textContent);
  assert.equal(await art(), '\n\n  /\\_/\\');
  await ed.host.answer(file);
  assert.equal(await page.evaluate(() => ZVX.doSave(true)), true);
  assert.equal(await page.evaluate((p) => ZVX.openPath(p), file), true);
  assert.equal(await art(), '\n\n  /\\_/\\');
});

// The save road's text, read back by the engine's own parser, in the engine
// the editor runs on: whatever its serialiser writes after the start tag,
// the text comes back with the same leading breaks, never one more or less.
const ENGINE_STEP = `(function () {
  var texts = ${JSON.stringify(TEXTS)};
  var file = ${JSON.stringify(FILE)};
  var read = function (html) {
    var d = new DOMParser().parseFromString(html, 'text/html');
    var out = {};
    Object.keys(texts).forEach(function (id) { out[id] = d.getElementById(id).textContent; });
    return out;
  };
  ZVX.docapi.loadFromHtml(file, null, 'w.html');
  var once = ZVX.docapi.exportHtml(false);
  ZVX.docapi.loadFromHtml(once, null, 'w.html');
  var twice = ZVX.docapi.exportHtml(false);
  return JSON.stringify({ once: read(once), twice: read(twice) });
})()`;

function checkEngine(v) {
  const got = typeof v === 'string' ? JSON.parse(v) : v;
  assert.deepEqual(got, { once: TEXTS, twice: TEXTS });
}

test('the saved text parses back exact in Chromium', async () => {
  checkEngine(await page.evaluate(ENGINE_STEP));
});

test('the saved text parses back exact in WebKitGTK', async (t) => {
  const why = webkitSkipReason();
  if (why) return t.skip(why);
  const res = await runWebkitSteps(ed.host.url, [{ script: ENGINE_STEP, wait: 0 }]);
  assert.equal(res.status, 0, res.stderr);
  checkEngine(res.results[0].value);
});
