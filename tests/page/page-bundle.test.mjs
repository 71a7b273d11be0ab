// The joined page scripts, as the real host serves them, hold the same
// program as the page's script files: the build drops comments and
// indentation and writes non-ASCII characters as escapes, and none of that
// may change a token or move one to another line (the line map and the
// engine's error lines rely on the lines). And the start script, which runs
// for a while without the later one, reaches the later one's members only
// through the calls that wait for it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as acorn from 'acorn';
import { startHost, repoRoot } from './harness.mjs';

let host;

before(async () => { host = await startHost(); });
after(async () => { await host?.stop(); });

const served = async (path) => {
  const r = await fetch(`${host.base}/${path}?token=${host.token}`);
  assert.equal(r.status, 200, path);
  return r.text();
};

// The non-ASCII characters of a regular expression's source as the build
// writes them (strings, templates and names compare by their cooked values).
const asciiPattern = (s) => s.replace(/[^\x00-\x7f]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));

function tokens(text, ascii) {
  const out = [];
  for (const t of acorn.tokenizer(text, { ecmaVersion: 'latest', locations: true })) {
    let value = t.value;
    if (t.type.label === 'regexp') value = (ascii ? value.pattern : asciiPattern(value.pattern)) + '/' + value.flags;
    out.push(`${t.loc.start.line} ${t.type.label} ${value === undefined ? '' : String(value)}`);
  }
  return out;
}

// The start script and the one the page runs once it is ready.
for (const [file, least] of [['js/page.bundle.js', 100000], ['js/page.later.js', 30000]]) {
  test(`the joined script ${file} has the files' tokens on the files' lines`, async () => {
    const map = JSON.parse(await served(file + '.map'));
    const bundle = await served(file);
    const files = map.sources.map((src) => src.replace(/^\.\.\//, ''));
    // The join: each file on lines of its own, then a line holding ";".
    const joined = files.map((f) => {
      const text = readFileSync(join(repoRoot, 'frontend', f), 'utf8');
      return (text.endsWith('\n') ? text : text + '\n') + ';\n';
    }).join('');
    const want = tokens(joined, false);
    const got = tokens(bundle, true);
    assert.ok(want.length > least, 'the page\'s scripts were read');
    for (let i = 0; i < Math.max(want.length, got.length); i++) {
      if (want[i] !== got[i]) assert.fail(`token ${i}: ${got[i]} in the joined script, ${want[i]} in the files`);
    }
    // Each non-ASCII character of the files takes six characters as an escape.
    const asIs = joined.length + 5 * (joined.match(/[^\x00-\x7f]/g) || []).length;
    assert.ok(bundle.length < asIs * 0.85, `comments and indentation are left out (${bundle.length} of ${asIs})`);
  });
}

// The start script runs before the later one and for a while without it: a
// member of the later script that the start script reads directly is missing
// then, and a check for it quietly skips the work. Those calls go by name
// through ZVX.laterScripts (ZVX.action's and ZVX.partOpen.run's too), which
// waits for the later script. The few direct reads left are safe by where
// they stand; a new one must say why here.
const SAFE_DIRECT_READS = new Set([
  // Read once the picker, a member of the later script, has answered.
  'js/editor/ctxmenu.js illustCell',
  // Printing starts only in the later script: before it, nothing prints.
  'js/shell/main.js endPrinting',
  'js/shell/main.js printBlocksClose',
  // The find panel's hooks and keys for an open panel: one that has not run is not open.
  'js/document/document.js findPanel',
  'js/editor/editor.js findPanel',
  'js/editor/editor-select.js findPanel',
  'js/editor/keymap.js findPanel',
  // The tree editors' part of the kit, which only they call, and they are in the later script.
  'js/editors/structure/treekit.js treeOps',
  'js/editors/structure/treekit.js makeUndo',
  'js/editors/structure/treekit.js attachPaneSwitch',
  // A pattern with the same value in its place until the importer has run.
  'js/import/md-export.js mdImport',
  // The trace of the keys says whether a grid editor is open: none is before it has run.
  'js/shell/main.js tableEditor',
]);

function zvxReads(text) {
  const reads = new Set(), writes = new Set();
  const ast = acorn.parse(text, { ecmaVersion: 'latest' });
  (function walk(node, parent) {
    if (node.type === 'MemberExpression' && !node.computed && node.object.type === 'Identifier' && node.object.name === 'ZVX') {
      const assigned = parent && parent.type === 'AssignmentExpression' && parent.left === node;
      (assigned ? writes : reads).add(node.property.name);
    }
    for (const key of Object.keys(node)) {
      const v = node[key];
      for (const child of Array.isArray(v) ? v : [v]) if (child && typeof child.type === 'string') walk(child, node);
    }
  })(ast, null);
  return { reads, writes };
}

test('the start script reaches the later script\'s members only through the waits', async () => {
  const sourcesOf = async (file) => JSON.parse(await served(file + '.map')).sources.map((src) => src.replace(/^\.\.\//, ''));
  const scan = (files) => files.map((f) => [f, zvxReads(readFileSync(join(repoRoot, 'frontend', f), 'utf8'))]);
  const start = scan(await sourcesOf('js/page.bundle.js'));
  const later = scan(await sourcesOf('js/page.later.js'));
  const startOwned = new Set(start.flatMap(([, r]) => [...r.writes]));
  const laterOnly = new Set(later.flatMap(([, r]) => [...r.writes]).filter((m) => !startOwned.has(m)));
  assert.ok(laterOnly.has('insertPartDialog') && laterOnly.has('tableEditor'), 'the later script\'s members were found');
  const direct = [];
  for (const [file, { reads }] of start) {
    for (const m of reads) if (laterOnly.has(m) && !SAFE_DIRECT_READS.has(`${file} ${m}`)) direct.push(`${file} reads ZVX.${m}`);
  }
  assert.deepEqual(direct, []);
});
