// The Markdown import conversion in the real page: byte decoding, front
// matter, the folder-tree test on raw text, and the mapping of md_to_html's
// HTML (through the real native command) onto document parts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing } from './editing-kit.mjs';

let ed, page, errors;

before(async () => { ed = await startEditing(); ({ page, errors } = ed); });
after(async () => { await ed?.stop(); });

/** Markdown through md_to_html and the page mapping. */
const convert = (md, options = {}) => page.evaluate(async ([text, o]) =>
  ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html', { text }), o), [md, options]);
const body = async (md, options) => (await convert(md, options)).html;

test('bytes: UTF-8 with a stray broken byte stays UTF-8, Shift_JIS is recognised, the BOM goes', async () => {
  const r = await page.evaluate(() => {
    const enc = new TextEncoder();
    const long = enc.encode('あ'.repeat(10000 - 1) + '\uFFFD');
    const sjis = new Uint8Array([].concat(...Array(50).fill([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea, 0x0a])));
    const bom = new Uint8Array([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x41]);
    return {
      long: ZVX.mdImport.decodeBytes(long).slice(0, 3),
      sjis: ZVX.mdImport.decodeBytes(sjis).slice(0, 8),
      bom: ZVX.mdImport.decodeBytes(bom),
      empty: ZVX.mdImport.decodeBytes(new Uint8Array()),
    };
  });
  assert.deepEqual(r, { long: 'あああ', sjis: '日本語\n日本語\n', bom: '\uFEFFA', empty: '' });
});

test('front matter: a quoted title is taken off, an unclosed block stays body text', async () => {
  const r = await page.evaluate(() => [
    ZVX.mdImport.splitFrontMatter('---\r\nauthor: x\r\n Title : "My doc"\r\n...\r\n# Body\n'),
    ZVX.mdImport.splitFrontMatter("---  \nname: 'n'\n---"),
    ZVX.mdImport.splitFrontMatter('---\ntitle: never closed\n\ntext\n'),
    ZVX.mdImport.splitFrontMatter('text\n---\ntitle: x\n---\n'),
  ]);
  assert.deepEqual(r, [
    { body: '# Body\n', title: 'My doc' },
    { body: '', title: 'n' },
    { body: '---\ntitle: never closed\n\ntext\n', title: '' },
    { body: 'text\n---\ntitle: x\n---\n', title: '' },
  ]);
});

test('folder-tree test on raw text and the icon rule', async () => {
  const r = await page.evaluate(() => [
    ZVX.mdImport.hasFolderTree('- 📁 src\n  - 📄 a.js\n'),
    ZVX.mdImport.hasFolderTree('- 📁 src\n- 📄 a.js\n'),
    ZVX.mdImport.hasFolderTree('- 📁 src\n  - a.js\n'),
    ZVX.mdImport.treeIcon('  🗂️ cards'),
    ZVX.mdImport.treeIcon('📁name'),
    ZVX.mdImport.treeIcon('✅ done'),
  ]);
  assert.deepEqual(r, [true, false, false, '🗂️', null, null]);
});

test('headings in title mode: title, a large heading and a block', async () => {
  const r = await convert('# A\n\n## B\n\n### C\n\ntext\n');
  assert.deepEqual(r, {
    title: 'A',
    html: '<h2 class="title-lg">B</h2>\n<div class="block"><h3 class="title-md">C</h3>\n<p>text</p></div>',
  });
});

test('headings in section mode: numbered sections hold the blocks', async () => {
  const r = await convert('# A\n\n## B\n\n### C\n\ntext\n\n## D\n', { headingMode: 'section' });
  assert.equal(r.title, 'A');
  assert.equal(r.html,
    '<section class="block"><div class="title-section"><span class="sec-no">1</span><h2>B</h2></div>' +
    '<div class="indent"><div class="block"><h3 class="title-md">C</h3>\n<p>text</p></div></div></section>\n' +
    '<section class="block"><div class="title-section"><span class="sec-no">2</span><h2>D</h2></div>' +
    '<div class="indent"></div></section>');
});

test('level 3 headings make sibling blocks; level 4 before any goes to the top; keepTitle keeps the h1', async () => {
  assert.equal(await body('#### x\n\n### a\n\n### b\n'),
    '<h4 class="title-sm">x</h4>\n<div class="block"><h3 class="title-md">a</h3></div>\n' +
    '<div class="block"><h3 class="title-md">b</h3></div>');
  assert.deepEqual(await convert('# T\n\np\n', { keepTitle: true }),
    { title: 'T', html: '<h2 class="title-lg">T</h2>\n<p>p</p>' });
});

test('images alone in a paragraph become figures, captioned by a non-empty alt text', async () => {
  assert.equal(await body('![ A cat ](c.png)\n\n[![](d.png)](http://x)\n\ntext ![i](e.png)\n'),
    '<figure class="zvx-figure sz-m al-center"><img src="c.png" alt="A cat"><figcaption>A cat</figcaption></figure>\n' +
    '<figure class="zvx-figure sz-m al-center"><img src="d.png" alt=""></figure>\n' +
    '<p>text <img src="e.png" alt="i"></p>');
});

test('folder trees: icons, names, descriptions and nested plain lists', async () => {
  assert.equal(await body('- 📁 src — the sources\n  - 📄 main.js\n'),
    '<ul class="fs"><li data-icon="📁">src<div class="desc">the sources</div>' +
    '<ul><li data-icon="📄">main.js</li></ul></li></ul>');
  assert.equal(await body('- ✅ a\n- ✅ b\n'), '<ul class="list-disc"><li>✅ a</li><li>✅ b</li></ul>');
  assert.equal(await body('- 📁 a\n  - b\n'), '<ul class="list-disc"><li>📁 a<ul class="list-disc"><li>b</li></ul></li></ul>');
  assert.equal(await body('- 📁a\n'), '<ul class="list-disc"><li>📁a</li></ul>');
  assert.equal(await body('- 📁 a\n  - 📄 b\n', { folderTree: false }),
    '<ul class="list-disc"><li>📁 a<ul class="list-disc"><li>📄 b</li></ul></li></ul>');
});

test('lists: task lists in any list, ordered and loose lists', async () => {
  assert.equal(await body('1. [x] done\n2. [ ] open\n'),
    '<ul class="list-check"><li class="done">done</li><li>open</li></ul>');
  // Only some items are tasks: the plain ones stay plain, each task keeps its box.
  assert.equal(await body('- a\n- b\n- [x] c\n- [ ] d\n'),
    '<ul class="list-disc"><li>a</li><li>b</li><li><input type="checkbox" disabled checked>c</li>' +
    '<li><input type="checkbox" disabled>d</li></ul>');
  assert.equal(await body('1. a\n\n2. b `c`\n'),
    '<ol class="list-decimal"><li>a</li><li>b <code class="code-inline">c</code></li></ol>');
});

test('tables, code blocks and quotes', async () => {
  assert.equal(await body('| a | b | c | d |\n|:--|--:|:-:|---|\n| 1 | **2** | 3 | 4 |\n'),
    '<div class="tablewrap"><table class="table stripe"><thead><tr><th style="text-align:left"><p>a</p></th>' +
    '<th style="text-align:right"><p>b</p></th><th style="text-align:center"><p>c</p></th><th><p>d</p></th></tr></thead>' +
    '<tbody><tr><td style="text-align:left"><p>1</p></td><td style="text-align:right"><p><strong>2</strong></p></td>' +
    '<td style="text-align:center"><p>3</p></td><td><p>4</p></td></tr></tbody></table></div>');
  assert.equal(await body('```c++\na < b\n```\n', { codeSwitch: true }),
    '<div class="panel-title pt-item pt-mb0">c++</div>\n' +
    '<label class="cb-sw"><input type="checkbox"><span>折り返し切替</span></label>\n' +
    '<pre class="code-block">a &lt; b</pre>');
  assert.equal(await body('```説明\nx\n```\n'), '<pre class="code-block">x</pre>');
  assert.equal(await body('> one\n>\n> two\n>\n> - item\n'), '<blockquote class="blockquote">one<br>two</blockquote>');
  assert.equal(await body('---\n'), '<hr class="divider">');
});

test('tag-like words stay visible, known tags and line breaks stay markup', async () => {
  assert.equal(await body('Press <Tab> then <b>x</b><br>y <!-- c -->\n'),
    '<p>Press &lt;Tab&gt; then &lt;b&gt;x&lt;/b&gt;<br>y <!-- c --></p>');
  assert.equal(await body('<Tab>\n\n<Foo>\nbar\n\nnext\n'), '<p>&lt;Tab&gt;\n&lt;Foo&gt;\nbar</p>\n<p>next</p>');
  const text = await page.evaluate(async () => {
    const r = ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html', { text: 'a <Tab> b' }), {});
    const t = document.createElement('template');
    t.innerHTML = r.html;
    return t.content.textContent;
  });
  assert.equal(text, 'a <Tab> b');
});

test('footnotes become a reference and a muted paragraph where the note was written, linked both ways', async () => {
  assert.equal(await body('Text[^n].\n\n[^n]: The note.\n\nAfter.\n'),
    '<p>Text<sup class="footnote-reference" id="fnref-1"><a href="#fn-1">1</a></sup>.</p>\n' +
    '<p class="muted" id="fn-1"><sup class="footnote-definition-label">1</sup>\nThe note. ' +
    '<a class="footnote-back" href="#fnref-1" aria-label="本文へ戻る">↩</a></p>\n<p>After.</p>');
  // Numbered labels, a note referred to twice, a note nobody refers to: every link has its target.
  const links = await page.evaluate(async () => {
    const r = ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html',
      { text: 'A[^1] B[^2] C[^1]\n\n[^1]: one\n[^2]: two\n[^9]: alone\n' }), {});
    const t = document.createElement('template');
    t.innerHTML = r.html;
    const ids = new Set([...t.content.querySelectorAll('[id]')].map((e) => e.id));
    const hrefs = [...t.content.querySelectorAll('a[href^="#"]')].map((a) => a.getAttribute('href').slice(1));
    return { dead: hrefs.filter((h) => !ids.has(h)), hrefs, ids: [...ids].sort() };
  });
  assert.deepEqual(links.dead, []);
  assert.deepEqual(links.hrefs, ['fn-1', 'fn-2', 'fn-1', 'fnref-1', 'fnref-2']);
  assert.deepEqual(links.ids, ['fn-1', 'fn-2', 'fn-3', 'fnref-1', 'fnref-1-2', 'fnref-2']);
});

test('a code block that starts with blank lines keeps them', async () => {
  const r = await page.evaluate(async () => {
    const html = ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html', { text: '```\n\n\n  art\n```\n' }), {}).html;
    const t = document.createElement('template');
    t.innerHTML = html;
    return t.content.querySelector('pre').textContent;
  });
  assert.equal(r, '\n\n  art');
});

test('empty text gives an empty body and no page errors', async () => {
  assert.deepEqual(await convert(''), { title: '', html: '' });
  assert.deepEqual(errors, []);
});
