// Markdown export in the real page: the converter's escaping, blocks, lists,
// tables and meaning-first rules, the fragment entry, copy-box baking, the
// export dialog (preview, clipboard, file) and copy as Markdown.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEditing, loadBody, inTopModal, closeDialogs, toastText, bodyHtml } from './editing-kit.mjs';

let ed, page, errors, dir;

before(async () => {
  ed = await startEditing();
  ({ page, errors } = ed);
  dir = mkdtempSync(join(tmpdir(), 'zvx-mdx-'));
});
after(async () => { await ed?.stop(); rmSync(dir, { recursive: true, force: true }); });
afterEach(async () => { await closeDialogs(page); assert.deepEqual(errors, []); });

/** Markdown of the parts written as HTML, as a fragment. */
const md = (html, unknown = 'text') => page.evaluate(([h, u]) => {
  const t = document.createElement('template');
  t.innerHTML = h;
  return ZVX.mdExport.ofElements([...t.content.children], { unknown: u });
}, [html, unknown]);

test('escaping of running text and line starts', async () => {
  const cases = [
    ['<p>1. not a list</p>', '1\\. not a list'],
    ['<p>- not an item</p>', '\\- not an item'],
    ['<p>#tag stays</p>', '#tag stays'],
    ['<p>a_b *c* [d] `e` \\ f</p>', 'a_b *c* \\[d\\] \\`e\\` \\\\ f'],
    ['<p>1 &lt; 2 and &lt;div&gt; and &lt;/x</p>', '1 < 2 and \\<div> and \\</x'],
    ['<p><code>a`b</code> <code>  lead</code> <code>`x</code></p>', '``a`b`` `  lead` `` `x ``'],
    ['<p><strong> </strong><em>e</em><del>d</del><ruby>漢<rt>かん</rt></ruby></p>', '*e*~~d~~漢（かん）'],
  ];
  for (const [html, want] of cases) assert.equal(await md(html), want, html);
});

test('inline images, links and attachments stay small', async () => {
  const cases = [
    ['<p><img src="data:image/png;base64,AAAA" alt=""></p>', '![埋め込み画像](埋め込み画像)'],
    ['<p><img src="a.png" alt="[x]"></p>', '![\\[x\\]](a.png)'],
    ['<p><a href="data:text/plain;base64,QQ==" download="a.txt">f</a></p>', '**【添付】a.txt**（HTML に埋め込み）'],
    ['<p><a href="https://x/">x</a> <a href="#">y</a> <a href="https://z/"></a></p>', '[x](https://x/) y <https://z/>'],
    ['<p><input type="checkbox" checked>ok <input placeholder="名前"></p>', '[x] ok ＿＿＿＿（名前）'],
  ];
  for (const [html, want] of cases) assert.equal(await md(html), want, html);
});

test('tables: empty header row without th, colspan cells, pipes escaped', async () => {
  assert.equal(await md('<table><tr><td>a|b</td><td colspan="3">c</td></tr><tr><td>d</td></tr></table>'),
    '|  |  |  |  |\n| --- | --- | --- | --- |\n| a\\|b | c |  |  |\n| d |  |  |  |');
  assert.equal(await md('<div class="tablewrap"><table><thead><tr><th>H</th><th>I</th></tr></thead><tbody><tr><td>1<br>2</td><td></td></tr></tbody></table></div>'),
    '| H | I |\n| --- | --- |\n| 1<br>2 |  |');
});

test('lists: check lists pass their kind down, loose items indent, ordered lists start where told', async () => {
  assert.equal(await md('<ul class="list-check"><li class="done"><p>done</p><ul><li>child</li></ul></li><li>open</li></ul>'),
    '- [x] done\n  - [ ] child\n- [ ] open');
  assert.equal(await md('<ol start="3"><li><p>one</p><p>two</p></li><li>next</li></ol>'), '3. one\n\n   two\n4. next');
  assert.equal(await md('<ul class="fs"><li data-icon="📁">src<div class="desc">code</div><ul><li data-icon="📄">a.js</li></ul></li></ul>'),
    '- 📁 src — code\n  - 📄 a.js');
  assert.equal(await md('<ul class="timeline"><li><span class="when">4月</span> 要件</li></ul>'), '- **4月** 要件');
  assert.equal(await md('<ul class="flow"><li><div class="node"><div class="nbody"><span class="nm">全体</span><br><span class="ds">説明</span></div></div>' +
    '<ul><li><div class="node"><span class="nm">子</span></div></li></ul></li></ul>'), '- **全体** — 説明\n  - **子**');
});

test('what the Markdown said comes back: column alignment, plain items beside tasks, exact code, notes', async () => {
  assert.equal(await md('<table><thead><tr><th style="text-align:left">a</th><th style="text-align:center">b</th><th align="right">c</th>' +
    '<th>d</th></tr></thead><tbody><tr><td style="text-align:right">1</td><td>2</td><td>3</td><td>4</td></tr></tbody></table>'),
    '| a | b | c | d |\n| :-- | :-: | --: | --- |\n| 1 | 2 | 3 | 4 |');
  // Without a header row, a column's alignment is the one its cells share.
  assert.equal(await md('<table><tr><td style="text-align:center">1</td><td style="text-align:right">2</td></tr>' +
    '<tr><td style="text-align:center">3</td><td>4</td></tr><tr><td>5</td><td style="text-align:left">6</td></tr></table>'),
    '|  |  |\n| :-: | --- |\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |');
  assert.equal(await md('<ul class="list-disc"><li>a</li><li><input type="checkbox" disabled checked>c</li><li><input type="checkbox" disabled>d</li></ul>'),
    '- a\n- [x] c\n- [ ] d');
  assert.equal(await md('<p>x  </p><pre class="code-block">a  \n\n\n\tb \t\n```</pre><blockquote class="blockquote"><pre>q  \n\n\nr</pre></blockquote>'),
    'x\n\n````\na  \n\n\n\tb \t\n```\n````\n\n> ```\n> q  \n> \n> \n> r\n> ```');

  // Markdown through the import and back.
  const source = 'A note[^1] and another[^2].\n\n| a | b | c |\n| :-- | :-: | --: |\n| 1 | 2 | 3 |\n\n' +
    '- a\n- b\n- [x] c\n\n```\nkeep  \n\n\n\tthis \n```\n\n[^1]: First note.\n\n[^2]: Second.\n\n[^3]: Nobody refers to me.';
  const back = await page.evaluate(async (text) => {
    const html = ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html', { text }), {}).html;
    const t = document.createElement('template');
    t.innerHTML = html;
    return ZVX.mdExport.ofElements([...t.content.children], { unknown: 'text' });
  }, source);
  assert.equal(back, source);
});

test('code blocks: a language title goes after the fence, a Japanese title stays bold', async () => {
  assert.equal(await md('<div class="block"><div class="panel-title">bash</div><pre class="code-block">ls\n```\n</pre></div>'),
    '````bash\nls\n```\n````');
  assert.equal(await md('<div class="block"><div class="panel-title">手順</div><pre>ls</pre></div>'), '**手順**\n\n```\nls\n```');
});

test('parts without a Markdown form: meaning first, cleaned HTML, or bare text', async () => {
  const callout = '<div class="callout is-warn"><div class="callout-title">注意点</div>\n<p>中身</p></div>';
  assert.equal(await md(callout), '**【注意】注意点**\n\n中身');
  assert.equal(await md(callout, 'plain'), '注意点 中身');
  assert.equal(await md('<div class="callout" data-x="1"><p>a</p><span data-zvx-runtime="1">r</span></div>', 'html'),
    '<div class="callout" data-x="1"><p>a</p></div>');
  const cases = [
    ['<div class="qa"><div class="q">問</div><div class="a">答</div></div>', '- **Q**: 問\n- **A**: 答'],
    ['<dl><dt>語</dt><dd>意味</dd><dt></dt><dd></dd></dl>', '- **語**: 意味'],
    ['<div class="zvx-bar"><dl><dt>A</dt><dd>3</dd></dl></div>', '**【グラフ】**\n\n| 項目 | 値 |\n| --- | --- |\n| A | 3 |'],
    ['<div class="tags"><span>a</span><span>b</span></div>', 'a / b'],
    ['<div class="toc"><a href="#s1">一</a></div>', '**【目次】**\n\n- [一](#s1)'],
    ['<figure class="zvx-video"><video src="data:video/mp4;base64,AA"></video><figcaption>c</figcaption></figure>', '**【動画】**（HTML に埋め込み）\n\n*c*'],
    ['<figure class="zvx-audio"><audio src="m/a.mp3"></audio></figure>', '**【音声】** [a.mp3](m/a.mp3)'],
    ['<div class="zvx-copybox cb-x-md"><div class="cb-bar"><button>コピー</button></div><div class="cb-body"><p>x</p></div></div>', '**【コピー枠】**\n\nx'],
    ['<div class="page-footer"><p>gone</p></div><div class="spacer"></div>', ''],
  ];
  for (const [html, want] of cases) assert.equal(await md(html), want, html);
});

test('whole document: the title line comes from the document unless a level-1 heading is there', async () => {
  await loadBody(page, '<p>body only</p>');
  const r = await page.evaluate(() => {
    const page = ZVX.docapi.cleanPageHtml();
    const withHeader = page.cloneNode(true);
    withHeader.insertAdjacentHTML('afterbegin', '<header class="page-header"><h1 class="title-hero">表題</h1></header>');
    return [
      ZVX.mdExport.convert(page, {}),
      ZVX.mdExport.convert(withHeader, {}),
      ZVX.mdExport.convert(withHeader, { fragment: true }),
    ];
  });
  assert.equal(r[0], 'body only\n', 'a document without a title gets no title line');
  assert.equal(r[1], '# 表題\n\nbody only\n');
  assert.equal(r[2], '# 表題\n\nbody only\n');
  await loadBody(page, '<h2 class="title-lg">h</h2>');
  const titled = await page.evaluate(() => {
    ZVX.docapi.frameDoc().querySelector('.page').insertAdjacentHTML('afterbegin', '<header class="page-header"><p class="x">t</p></header>');
    return ZVX.mdExport.convert(ZVX.docapi.frameDoc().querySelector('.page-body'), {});
  });
  assert.match(titled, /^(# .+\n\n)?## h\n$/);
});

test('copy boxes: only Markdown boxes keep data-md, baking twice gives the same value', async () => {
  const r = await page.evaluate(() => {
    const root = document.createElement('div');
    root.innerHTML = '<div class="zvx-copybox cb-x-md" id="a"><div class="cb-body"><p>1. x</p><ul><li>y</li></ul></div></div>' +
      '<div class="zvx-copybox" id="b" data-md="stale"><div class="cb-body"><p>z</p></div></div>' +
      '<div class="zvx-copybox cb-b-md" id="c"><p>no body</p></div>';
    const n1 = ZVX.mdExport.bakeCopyBoxes(root);
    const first = root.querySelector('#a').getAttribute('data-md');
    const n2 = ZVX.mdExport.bakeCopyBoxes(root);
    return { n1, n2, first, again: root.querySelector('#a').getAttribute('data-md'),
      b: root.querySelector('#b').hasAttribute('data-md'), c: root.querySelector('#c').hasAttribute('data-md') };
  });
  assert.deepEqual(r, { n1: 1, n2: 1, first: '1\\. x\n\n- y', again: '1\\. x\n\n- y', b: false, c: false });
});

test('copy boxes and copy as Markdown write what the file export writes', async () => {
  const inner = '<div class="panel-title">bash</div><pre class="code-block">ls -l\n</pre><p>1. 終わり</p>';
  await loadBody(page, inner + '<div class="zvx-copybox cb-x-md"><div class="cb-bar"><button type="button" class="cb-btn cb-btn-md">Markdown</button></div>' +
    '<div class="cb-body">' + inner + '</div></div>');
  const r = await page.evaluate(async () => {
    const fd = ZVX.docapi.frameDoc();
    const body = fd.querySelector('.page-body');
    const whole = ZVX.mdExport.convert(body, { fragment: true });
    const box = fd.querySelector('.zvx-copybox');
    ZVX.mdExport.bakeCopyBoxes(box);
    const parts = [...body.children].filter((c) => !c.classList.contains('zvx-copybox'));
    ZVX.editor.select(parts);
    await ZVX.editor.copyMd();
    const copied = await ZVX.host.invoke('clipboard_read_text', {});
    return { whole, baked: box.getAttribute('data-md'), fragment: ZVX.mdExport.ofElements(parts), copied };
  });
  const text = '```bash\nls -l\n```\n\n1\\. 終わり';
  assert.equal(r.whole, text + '\n\n**【コピー枠】**\n\n' + text + '\n');
  assert.equal(r.baked, text);
  assert.equal(r.fragment, text);
  assert.equal(r.copied, text);
});

test('export dialog: preview per choice, clipboard copy with its size, file export beside the document', async () => {
  await loadBody(page, '<div class="callout"><p>note</p></div><p>' + 'あ'.repeat(500) + '</p>');
  await page.evaluate(() => { ZVX.doc.path = '/docs/a.html'; ZVX.doc.dirty = false; ZVX.state.ui.mdExportUnknown = 'text'; });
  assert.equal(await page.evaluate(() => ZVX.mdExport.proposedPath()), '/docs/a.md');
  const before = await bodyHtml(page);
  await page.evaluate(() => ZVX.mdExport.exportDialog());
  await page.waitForSelector(inTopModal('#mdxOut'));
  const out = () => page.evaluate(() => ({
    text: document.querySelector('#mdxOut').value, stat: document.querySelector('#mdxStat').textContent,
    note: document.querySelector('#mdxNote').textContent, focus: document.activeElement.id,
  }));
  const t = await out();
  assert.equal(t.focus, 'mdxUnknown');
  assert.match(t.text, /^\*\*【注記】\*\*\n\nnote\n\nあ/);
  assert.equal(t.stat, '5 行 / 1,525 バイト');
  await page.selectOption(inTopModal('#mdxUnknown'), 'html');
  const h = await out();
  assert.match(h.text, /^<div class="callout"><p>note<\/p><\/div>/);
  assert.equal(h.note, 'Markdown は HTML を通すので見た目は保てますが、CSS が無い先では素の見た目になります。');

  await page.click(inTopModal('.zvx-modal-foot button:has-text("クリップボードにコピー")'));
  await page.waitForFunction(() => /をコピーしました/.test(document.getElementById('zvxToast').textContent));
  assert.equal(await toastText(page), 'Markdown（約 2 KB）をコピーしました。AI の入力欄などに貼り付けてください');
  assert.equal(await page.evaluate(() => ZVX.state.ui.mdExportUnknown), 'html');

  const target = join(dir, 'out.md');
  await ed.host.answer(target);
  await page.click(inTopModal('.zvx-modal-foot button:has-text("書き出す")'));
  await page.waitForFunction(() => /^書き出しました/.test(document.getElementById('zvxToast').textContent));
  assert.equal(await toastText(page), '書き出しました: out.md');
  assert.match(readFileSync(target, 'utf8'), /^<div class="callout"><p>note<\/p><\/div>\n\nあ+\n$/);
  assert.equal(await bodyHtml(page), before);
  assert.equal(await page.evaluate(() => ZVX.doc.dirty), false);
  await page.evaluate(() => { ZVX.doc.path = null; ZVX.state.ui.mdExportUnknown = 'text'; });
});

test('export sizes and the proposed name of an unnamed document', async () => {
  const r = await page.evaluate(() => {
    ZVX.doc.path = null; ZVX.doc.displayName = null;
    return [ZVX.mdExport.sizeText('a'.repeat(1536)), ZVX.mdExport.sizeText('a'.repeat(1023)), ZVX.mdExport.proposedPath()];
  });
  assert.equal(r[0], '約 2 KB');
  assert.equal(r[1], '1023 バイト');
  assert.match(r[2], /^[^/]+\.md$/);
});

test('copy as Markdown of one paragraph never adds the title', async () => {
  await loadBody(page, '<p id="p">only *this*</p>');
  await page.evaluate(() => {
    ZVX.docapi.frameDoc().querySelector('.page').insertAdjacentHTML('afterbegin', '<header class="page-header"><h1>T</h1></header>');
    ZVX.editor.select([ZVX.docapi.frameDoc().getElementById('p')]);
    return ZVX.editor.copyMd();
  });
  assert.equal(await toastText(page), '1 個のパーツを Markdown（11 バイト）でコピーしました');
});

test('a saved document carries the Markdown of its copy boxes for the runtime button', async () => {
  await loadBody(page, '<div class="zvx-copybox cb-x-md nt-toast"><div class="cb-bar"><button type="button" class="cb-btn cb-btn-md">Markdown</button></div>' +
    '<div class="cb-body"><p><strong>太字</strong> と [括弧]</p></div></div>');
  const html = await page.evaluate(() => ZVX.docapi.exportHtml(false));
  assert.match(html, /data-md="\*\*太字\*\* と \\\[括弧\\\]"/);
});
