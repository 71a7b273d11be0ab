// The cleaner's keep-and-remove rules and the white-space tidier, in
// headless Chromium on the page's own script file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './harness.mjs';

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
let browser, page;

before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.setContent('<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body></body></html>');
  await page.addScriptTag({ path: path.join(ROOT, 'frontend', 'js', 'document', 'sanitize.js') });
});

after(async () => { await browser?.close(); });

/** Cleans each HTML text as a template fragment and returns the result. */
const cleaned = (list) => page.evaluate((list) => list.map((html) => {
  const t = document.createElement('template');
  t.innerHTML = html;
  ZVX.sanitize(t);
  return t.innerHTML;
}), list);

test('the cleaner removes what executes and keeps what only looks', async () => {
  const cases = [
    ['<a href="java\tscript:x()">t</a>', '<a>t</a>'],
    ['<a href="  JaVaScRiPt:x()">t</a>', '<a>t</a>'],
    ['<a href="&#x6a;ava&#x0A;script:x()">t</a>', '<a>t</a>'],
    ['<a href="data:application/pdf;base64,AA==" download="a.pdf">t</a>', 'same'],
    ['<a href="data:text/html;base64,AA==" download="page.html">t</a>', 'same'],
    ['<a href="data:text/html,x">t</a>', '<a>t</a>'],
    ['<a href="DATA: Text/HTML ,x">t</a>', '<a>t</a>'],
    ['<a href="data:image/png;base64,AA==">t</a>', 'same'],
    ['<form action="data:text/html,x"><button formaction="data:application/xhtml+xml,x">b</button></form>', '<form><button>b</button></form>'],
    ['<img src="data:image/svg+xml,%3Csvg%3E%3C/svg%3E" alt="">', 'same'],
    ['<a href="https://example.com/?q=javascript:x">t</a>', 'same'],
    ['<p class="lead tc-noir" style="color:red" data-x="1" title="t">p</p>', 'same'],
    ['<template><img src="x" onerror="f()"></template>', '<template><img src="x"></template>'],
    ['<svg viewBox="0 0 9 9"><script>f()</script><foreignObject><p>x</p></foreignObject><path d="M0 0L9 9"></path></svg>',
      '<svg viewBox="0 0 9 9"><path d="M0 0L9 9"></path></svg>'],
    ['<svg><a href="#x"><set attributeName="href" to="javascript:f()"></set><animate attributeName="x"></animate><text>t</text></a></svg>',
      '<svg><a href="#x"><text>t</text></a></svg>'],
    ['<svg><image href="data:image/svg+xml;base64,AA==" width="9"></image><use href="#svg_a"></use></svg>', 'same'],
    ['<set class="a">html set element</set><animate>kept</animate>', 'same'],
    ['<div onclick="f()" ONMOUSEOVER="g()" oncustom="h()">d</div>', '<div>d</div>'],
    ['<style>p{}</style><link rel="stylesheet" href="a.css"><meta http-equiv="refresh" content="0"><base href="/"><p>x</p>', '<p>x</p>'],
    ['<iframe srcdoc="x"></iframe><object data="a"></object><embed src="a"><p>y</p>', '<p>y</p>'],
  ];
  const got = await cleaned(cases.map((c) => c[0]));
  cases.forEach(([input, expected], i) => assert.equal(got[i], expected === 'same' ? input : expected, input));
});

test('the cleaner cleans the root, reaches nested templates and leaves non-elements alone', async () => {
  const r = await page.evaluate(() => {
    const div = document.createElement('div');
    div.setAttribute('onclick', 'f()');
    div.innerHTML = '<template><div><template><a href="javascript:f()">x</a></template></div></template>';
    ZVX.sanitize(div);
    const inner = div.querySelector('template').content.querySelector('template').innerHTML;
    const text = document.createTextNode('<script>');
    return { root: div.hasAttribute('onclick'), inner, same: ZVX.sanitize(text) === text, nil: ZVX.sanitize(null) };
  });
  assert.deepEqual(r, { root: false, inner: '<a>x</a>', same: true, nil: null });
});

test('the tidier removes source formatting and keeps typed white space', async () => {
  const cases = [
    ['<p>\n      日本語の文です。\n    </p>', '<p>日本語の文です。</p>'],
    ['<p>日本\n語</p>', '<p>日本語</p>'],
    ['<p>two\nwords</p>', '<p>two words</p>'],
    ['<p>a  b</p>', 'same'],
    ['<pre>  a\n   b </pre>', 'same'],
    ['<p><strong>a \n</strong>\n b</p>', '<p><strong>a </strong>b</p>'],
    ['<div>\n  <p>\n x\n</p>\n</div>', '<div>\n  <p>x</p>\n</div>'],
    ['<p>line\n<br>\n next</p>', '<p>line<br>next</p>'],
    ['<p>\u3000a&nbsp;</p>', 'same'],
    ['<p>한\n글</p>', '<p>한 글</p>'],
    ['<p>\ud83d\ude00\n\ud83d\ude00</p>', '<p>\ud83d\ude00\ud83d\ude00</p>'],
    ['<p>A<img src="x">\nB</p>', '<p>A<img src="x"> B</p>'],
    ['<div class="row">\n  <button>\n   ok\n  </button>\n</div>', '<div class="row">\n  <button>ok</button>\n</div>'],
    ['<p><!-- c -->\n x</p>', '<p><!-- c -->x</p>'],
  ];
  const got = await page.evaluate((cases) => cases.map(([html]) => {
    const t = document.createElement('template');
    t.innerHTML = html;
    ZVX.tidySpace(t);
    return t.innerHTML;
  }), cases);
  cases.forEach(([input, expected], i) => assert.equal(got[i], expected === 'same' ? input : expected, JSON.stringify(input)));
});

test('tidyText tidies a wrapper that holds only inline content', async () => {
  const r = await page.evaluate(() => {
    const make = () => { const d = document.createElement('div'); d.innerHTML = '<span>\n  a\n</span>\n'; return d; };
    return { text: ZVX.tidyText(make()).innerHTML, space: ZVX.tidySpace(make()).innerHTML };
  });
  assert.deepEqual(r, { text: '<span>a</span>', space: '<span>\n  a\n</span>\n' });
});
