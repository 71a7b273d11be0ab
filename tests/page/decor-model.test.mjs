// The inline decoration model in the real page: random inline trees come
// back byte for byte, their source ranges cover the text and agree with
// parse5's source locations, and the vocabulary, colours, offsets and
// summaries answer as the dialogs rely on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fc from 'fast-check';
import { parseFragment } from 'parse5';
import { startEditing } from './editing-kit.mjs';

let s, page;
before(async () => { s = await startEditing(); page = s.page; });
after(async () => { await s?.stop(); });

/* ---- random inline HTML, as a source text (the browser normalises it) ---- */

const textChar = fc.constantFrom('a', 'b', ' ', '  ', '\n', '\t', '&', '<', '>', '"', "'", '|', '\u00a0', 'é', '日本', '&amp;',
  '&lt;', '&gt;', '&nbsp;', '&#124;', '&copy;', '&quot;', '&#x1F600;', '&bogus;', '1<2', 'a>b');
const text = fc.array(textChar, { minLength: 1, maxLength: 6 }).map((a) => a.join(''));
const comment = fc.array(fc.constantFrom('x', ' ', '<b>', '&amp;', '-', 'note'), { maxLength: 4 })
  .map((a) => '<!--' + a.join('').replace(/-+$/, '') + '-->');
const attrValue = fc.constantFrom('', 'x', 'a b', 'say "hi"', "it's", '&amp;', 'a&b', '1<2>3', '\u00a0', 'https://example.com/?a=1&b=2');
const classValue = fc.constantFrom('badge', 'hi', 'mark', 'code-inline', 'zvx-mk zvx-mk-new', 'zvx-mk', 'ff-text zvx-ff', 'tc-ocean',
  'unknown-class', 'tag pill');
const styleValue = fc.constantFrom('color:red', 'color: var(--accent)', 'display:inline-block', 'font-size:1.2em;font-weight:700',
  'background-color:rgba(1,2,3,.5)', '--bd-bg:#123456');
const attrs = fc.array(fc.oneof(
  classValue.map((v) => ` class="${v}"`),
  styleValue.map((v) => ` style="${v}"`),
  attrValue.map((v) => ` title="${v.replace(/"/g, '&quot;')}"`),
  attrValue.map((v) => ` data-x='${v.replace(/'/g, '&#39;')}'`),
  fc.constant(' hidden'),
), { maxLength: 3 }).map((a) => a.join(''));
const CONTAINERS = ['strong', 'b', 'em', 'i', 'span', 'code', 'sup', 'sub', 'u', 'del', 's', 'strike', 'mark', 'small', 'q',
  'label', 'x-unknown', 'foo-bar', 'font', 'kbd', 'button'];
const VOIDS = ['<br>', '<br/>', '<img src="a.png" alt="x">', '<input type="checkbox" class="ff-in" checked>', '<wbr>', '<hr>',
  '<input value="a&amp;b">'];

const { tree } = fc.letrec((tie) => ({
  tree: fc.array(tie('node'), { maxLength: 5 }).map((a) => a.join('')),
  node: fc.oneof({ depthSize: 'small', withCrossShrink: true },
    text, text, comment,
    fc.constantFrom(...VOIDS),
    fc.tuple(fc.constantFrom(...CONTAINERS), attrs, tie('tree')).map(([t, a, c]) => `<${t}${a}>${c}</${t}>`),
    fc.tuple(attrs, tie('tree')).map(([a, c]) => `<a href="#x"${a}>${c.replace(/<\/?a\b[^>]*>/g, '')}</a>`),
    fc.tuple(text, text).map(([b, r]) => `<ruby>${b}<rp>(</rp><rt>${r}</rt><rp>)</rp></ruby>`),
    // A leading line feed of a textarea is eaten by the parser and not
    // written back by Chromium's serialiser, so the browser's own normal form
    // is not stable there; the tree hands back an unedited input as it came.
    text.map((c) => `<textarea>${c.replace(/^\n+/, '')}</textarea>`),
    // Chromium parses tags inside an option (the customisable select) where
    // parse5 drops them: option text without "<" keeps both parsers alike.
    text.map((c) => `<select><option>${c.replace(/</g, '')}</option></select>`),
  ),
}));

/** parse5's locations of the same text, in the model's order (children before their element). */
function parse5Ranges(html) {
  const out = [];
  (function walk(list, depth) {
    for (const n of list) {
      const loc = n.sourceCodeLocation;
      if (n.nodeName === '#text') out.push(['text', depth, loc.startOffset, loc.endOffset]);
      else if (n.nodeName === '#comment') out.push(['comment', depth, loc.startOffset, loc.endOffset]);
      else {
        walk(n.nodeName === 'template' ? n.content.childNodes : n.childNodes, depth + 1);
        const inner = loc.startTag.endOffset;
        out.push(['element', depth, loc.startOffset, loc.endOffset, inner, loc.endTag ? loc.endTag.startOffset : inner]);
      }
    }
  })(parseFragment(html, { sourceCodeLocationInfo: true }).childNodes, 0);
  return out;
}

test('random inline trees: lossless, covering and agreeing with parse5', async () => {
  const seed = Number(process.env.ZVX_FC_SEED) || 20261216;
  let checked = 0;
  await fc.assert(fc.asyncProperty(fc.array(tree, { minLength: 50, maxLength: 50 }), async (sources) => {
    const results = await page.evaluate((list) => list.map((src) => {
      const I = ZVX.inline;
      const norm = I.toHtml(I.parse(src));
      const model = I.parse(norm);
      const back = I.toHtml(model);
      const rs = I.ranges(model);
      const top = rs.filter((r) => r.depth === 0).sort((a, b) => a.start - b.start);
      let at = 0, covers = true;
      for (const r of top) { if (r.start !== at) covers = false; at = r.end; }
      if (at !== norm.length) covers = false;
      return {
        norm, back, covers, check: I.rangesCheck(model),
        ranges: rs.map((r) => (r.kind === 'element' ? [r.kind, r.depth, r.start, r.end, r.innerStart, r.innerEnd] : [r.kind, r.depth, r.start, r.end])),
      };
    }), sources);
    for (const r of results) {
      assert.equal(r.back, r.norm, 'serialised model differs');
      assert.ok(r.covers && r.check, 'depth-0 ranges do not cover ' + JSON.stringify(r.norm));
      assert.deepEqual(r.ranges, parse5Ranges(r.norm), 'ranges differ from parse5 on ' + JSON.stringify(r.norm));
      checked++;
    }
  }), { numRuns: 40, seed });
  assert.ok(checked >= 2000, 'only ' + checked + ' trees checked');
});

test('kinds, colours, visible text and summaries', async () => {
  const got = await page.evaluate(() => {
    const I = ZVX.inline;
    const kindOf = (html, sel) => {
      const m = I.parse(html);
      const el = sel ? m.frag.querySelector(sel) : m.frag.firstElementChild;
      const d = I.decoOf(el);
      return d ? d.kind : null;
    };
    const first = (html) => I.parse(html).frag.firstElementChild;
    return {
      count: I.DECOS.length,
      kinds: [
        kindOf('<span style="color:red">x</span>'), kindOf('<span style="display:block">x</span>'),
        kindOf('<b>x</b>'), kindOf('<strike>x</strike>'), kindOf('<span class="ff-text"><input class="ff-in"></span>', 'input'),
        kindOf('<input>'), kindOf('<span class="zvx-mk zvx-mk-new"></span>'), kindOf('<span class="zvx-mk"></span>'),
        kindOf('<em class="badge">x</em>'), kindOf('<x-foo>y</x-foo>'), kindOf('<code class="code-inline">c</code>'),
      ],
      hex: [I.colorToHex('rgb(255, 0, 16)'), I.colorToHex('rgba(255, 0, 16, 0.5)'), I.colorToHex(' var(--accent) '), I.colorToHex('rgba(1,2,3,1)')],
      visible: I.visibleText('a b\u00a0c\td\r\ne\nf'),
      rubyRows: I.rows(I.parse('<ruby>漢<rt>かん</rt></ruby>')).map((r) => r.label + ':' + r.detail),
      otherRows: I.rows(I.parse('<!--c--><x-y>z</x-y>')).map((r) => r.type + ':' + r.label + ':' + r.detail + ':' + r.depth),
      summaries: [
        I.summaryOf(first('<a href="/p" target="_blank">x</a>'), I.decoByKind('link')),
        I.summaryOf(first('<ruby>x</ruby>'), I.decoByKind('ruby')),
        I.summaryOf(first('<span class="tc-ocean" style="font-size:1.3em;color:var(--accent);background-color:rgb(1,2,3);font-weight:400;font-style:italic;margin-left:1em">x</span>'), I.decoByKind('font')),
        I.summaryOf(first('<span class="badge b-soft" style="--bd-bg: rgb(18, 52, 86)">x</span>'), I.decoByKind('badge')),
      ],
      nest: [I.canNest('link', ['strong', 'link']), I.canNest('link', ['strong']), I.canNest('strong', ['link'])],
    };
  });
  assert.equal(got.count, 56);
  assert.deepEqual(got.kinds, ['font', 'span', 'strong', 'del', 'ff-in', 'raw-input', 'mk-new', 'mk', 'badge', null, 'code']);
  assert.deepEqual(got.hex, ['#ff0010', '#ff001080', 'var(--accent)', '#010203']);
  assert.equal(got.visible, 'a␣b␣c→d⏎e⏎f');
  assert.deepEqual(got.rubyRows, ['ルビ（ふりがな）:読み: かん', '文字:漢']);
  assert.deepEqual(got.otherRows, ['other:コメント:c:0', 'other:その他（x-y）:x-y:0', 'text:文字:z:1']);
  assert.deepEqual(got.summaries, ['/p（別ウインドウ）', '読みなし',
    '大きさ 1.3倍 / 文字色 主色 / 太字を解除 / 斜体 / 背景 #010203 / 1em / テーマ ocean',
    'b-soft カスタム色 #123456']);
  assert.deepEqual(got.nest, [false, true, true]);
});

test('offsets: character references, void elements and the caret places', async () => {
  const got = await page.evaluate(() => {
    const I = ZVX.inline;
    const m = I.parse('a&amp;b<br><strong class="x">cd</strong>');
    const rs = I.ranges(m);
    const where = (off) => { const l = I.locate(m, off); return l.place + ':' + l.chain.map((e) => e.localName).join('>') + ':' + (l.node ? l.node.nodeName : ''); };
    return {
      sum: rs.filter((r) => r.depth === 0).reduce((n, r) => n + r.end - r.start, 0), len: I.toHtml(m).length, check: I.rangesCheck(m),
      data: [I.dataOffset('a&b', 1), I.dataOffset('a&b', 2), I.dataOffset('a&b', 6), I.dataOffset('a&b', 99), I.dataOffset('x\u00a0y', 3)],
      places: [where(0), where(3), where(9), where(12), where(29), where(35), where(40)],
    };
  });
  assert.equal(got.sum, got.len);
  assert.ok(got.check);
  assert.deepEqual(got.data, [1, 1, 2, 3, 1]);
  assert.deepEqual(got.places, ['text::#text', 'text::#text', 'open:br:BR', 'open:strong:STRONG', 'text:strong:#text',
    'close:strong:STRONG', 'close:strong:STRONG']);
});
