// Static checks of the style library files: they parse, they keep the
// authoring rules that keep saved documents intact, and the colour-theme file
// carries every theme with the rules the used-style extraction relies on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as csstree from 'css-tree';
import { ROOT, CASCADE, COLOR_THEMES } from './library.mjs';

const files = CASCADE.map((rel) => ({ rel, text: fs.readFileSync(path.join(ROOT, rel), 'utf8') }));

/** Comments of a CSS text with their offsets; strings are skipped. */
function comments(text) {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") {
      for (i++; i < text.length && text[i] !== c; i++) if (text[i] === '\\') i++;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      assert.notEqual(end, -1, 'unterminated comment');
      out.push({ start: i, end: end + 2, body: text.slice(i + 2, end) });
      i = end + 1;
    }
  }
  return out;
}

test('every library file exists, starts with the UTF-8 charset rule and parses', () => {
  for (const { rel, text } of files) {
    assert.ok(text.startsWith('@charset "UTF-8";'), `${rel}: charset rule first`);
    const errors = [];
    csstree.parse(text, { filename: rel, positions: true, onParseError: (e) => errors.push(`${e.line}:${e.column} ${e.message}`) });
    assert.deepEqual(errors, [], `${rel} parses without errors`);
  }
});

test('no text that would break a saved document or the skill template', () => {
  for (const { rel, text } of files) {
    assert.doesNotMatch(text, /<\/?style/i, `${rel}: style tag text`);
    assert.doesNotMatch(text, /zvx-inline/, `${rel}: skill template marker`);
    assert.doesNotMatch(text, /<[a-z!/]/i, `${rel}: HTML tag`);
    for (const c of comments(text)) {
      // A "/*" inside a comment means an earlier "*/" was probably meant as
      // text (a wildcard followed by a slash) and closed the comment early.
      assert.ok(!c.body.includes('/*'), `${rel}: nested comment opener at ${c.start}`);
    }
  }
});

test('no comment between selector characters inside an at-rule block', () => {
  // The minifier turns such a comment into a blank, which would change the
  // selector into a descendant combinator. Only the selector position of a
  // block one level inside an at-rule is at risk.
  for (const { rel, text } of files) {
    const cs = comments(text);
    let depth = 0; let ci = 0; let atDepth = [];
    let last = '';
    for (let i = 0; i < text.length; i++) {
      if (ci < cs.length && i === cs[ci].start) {
        const inAtBlock = atDepth.length && atDepth[atDepth.length - 1] === depth;
        if (inAtBlock) {
          const next = text.slice(cs[ci].end).trimStart()[0];
          const okPrev = last === '' || '{};'.includes(last);
          assert.ok(okPrev || '{};,'.includes(next), `${rel}: comment inside a selector at ${i}`);
        }
        i = cs[ci].end - 1; ci++; continue;
      }
      const ch = text[i];
      if (ch === '"' || ch === "'") { for (i++; i < text.length && text[i] !== ch; i++) if (text[i] === '\\') i++; last = ch; continue; }
      if (ch === '@') { const m = /^@(media|supports|container|layer)\b/.exec(text.slice(i)); if (m) atDepth.push(depth + 1); }
      if (ch === '{') depth++;
      if (ch === '}') { if (atDepth.length && atDepth[atDepth.length - 1] === depth) atDepth.pop(); depth--; }
      if (!/\s/.test(ch)) last = ch;
    }
  }
});

test('colour themes: every built-in theme has its rule, the copy rule and the shared dark rule', () => {
  const text = fs.readFileSync(path.join(ROOT, 'frontend/assets/color-themes.css'), 'utf8');
  const ast = csstree.parse(text);
  const rules = [];
  csstree.walk(ast, { visit: 'Rule', enter(node) {
    const decls = {};
    node.block.children.forEach((d) => { if (d.type === 'Declaration') decls[d.property] = csstree.generate(d.value).trim(); });
    rules.push({ selector: csstree.generate(node.prelude), decls });
  } });
  const every = ['--bg', '--surface', '--surface-2', '--ink', '--muted', '--line', '--accent', '--accent-ink',
    '--accent-soft', '--header-bg', '--header-ink', '--header-sub', '--table-head-bg', '--table-head-ink', '--table-stripe'];
  for (const tc of COLOR_THEMES) {
    const own = rules.find((r) => r.selector === `.${tc}`);
    assert.ok(own, `${tc} has a rule of its own`);
    for (const t of every) assert.ok(own.decls[t], `${tc} sets ${t}`);
    assert.match(own.decls['--header-bg'], /^linear-gradient\(135deg,#[0-9a-f]{6} 0%,#[0-9a-f]{6} 100%\)$/, `${tc} header gradient`);
    // Only colour tokens: a colour theme never sets a shape.
    for (const k of Object.keys(own.decls)) assert.ok(!/^--(radius|space|pad|gap|font|shadow)/.test(k), `${tc} sets only colours (${k})`);
  }
  const copy = rules.find((r) => r.decls['--ink-base'] === 'var(--ink)');
  assert.ok(copy, 'plain-colour copy rule');
  assert.deepEqual(copy.selector.split(',').map((s) => s.slice(1)).sort(), [...COLOR_THEMES].sort());
  const dark = rules.find((r) => r.selector === '.tc-night,.tc-noir');
  assert.equal(dark.decls['--co-info-bg'], '#2b303a');
  assert.equal(dark.decls['--chart-7'], '#9085e9');
  assert.equal(rules.find((r) => r.selector === ':root').decls['--chart-1'], '#2a78d6');
  // Spot values from the theme tables.
  const get = (tc, t) => rules.find((r) => r.selector === `.${tc}`).decls[t];
  const spots = [
    ['tc-ocean', '--accent', '#1f6fb2'], ['tc-freshlime', '--on-accent', 'var(--ink-base)'],
    ['tc-night', '--on-accent', 'var(--bg)'], ['tc-onyxred', '--accent-fill', '#8e2f2f'],
    ['tc-noir', '--tone-acc', '#c08e21'], ['tc-mono', '--table-head-line', 'var(--line)'],
    ['tc-lavender', '--accent-ink', '#6f59b1'], ['tc-sand', '--header-sub', '#f6f3f0'],
  ];
  for (const [tc, t, v] of spots) assert.equal(get(tc, t), v, `${tc} ${t}`);
  assert.equal(get('tc-slate', '--on-accent'), undefined, 'slate leaves --on-accent to the white fallback');
});

test('derived tokens are never declared on :root and design themes set no literal colour', () => {
  const core = fs.readFileSync(path.join(ROOT, 'frontend/assets/core.css'), 'utf8');
  const root = /:root\s*\{([^}]*)\}/.exec(core)[1];
  for (const t of ['--gap-head', '--gap-block', '--gap-section', '--sec-mt', '--base-margin', '--illustBubble-bgColor', '--fs-borderColor']) {
    assert.ok(!new RegExp(`${t}\\s*:`).test(root), `${t} is not on :root`);
  }
  for (const { rel, text } of files.filter((f) => f.rel.includes('/themes/'))) {
    const body = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/rgba\([^)]*\)/g, '');
    assert.doesNotMatch(body, /#[0-9a-f]{3,6}\b/i, `${rel} has no literal colour`);
  }
});
