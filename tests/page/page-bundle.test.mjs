// The joined page scripts, as the real host serves them, hold the same
// program as the page's script files: the build drops comments and
// indentation and writes non-ASCII characters as escapes, and none of that
// may change a token or move one to another line (the line map and the
// engine's error lines rely on the lines).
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
