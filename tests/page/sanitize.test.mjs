// The cleaner's keep-and-remove rules, the names it takes from elements
// that would hide DOM members, the icon cleaner, and the white-space tidier,
// in headless Chromium on the page's own script files.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './harness.mjs';
import { VECTORS } from './fixtures/xss-vectors.mjs';

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
let browser, page;

before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.setContent('<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body></body></html>');
  for (const file of ['document/safedom.js', 'document/sanitize.js', 'shell/icons.js']) {
    await page.addScriptTag({ path: path.join(ROOT, 'frontend', 'js', file) });
  }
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

test('the cleaner reaches every element however it stands: after text and comments, deep down, past removed ones', async () => {
  const deep = '<div>'.repeat(40) + '<a href="javascript:f()" onclick="f()">d</a>' + '</div>'.repeat(40);
  const cases = [
    ['text <!-- c --> <b onclick="f()">b</b> more <i>i<u onmouseover="f()">u</u></i>', 'text <!-- c --> <b>b</b> more <i>i<u>u</u></i>'],
    [deep, deep.replace(' href="javascript:f()" onclick="f()"', '')],
    // What lies inside a removed element goes with it; what follows is still judged.
    ['<object><p onclick="f()">x</p><embed src="a"></object><p onclick="f()">after</p>', '<p>after</p>'],
    ['<svg><foreignObject><img src="x" onerror="f()"></foreignObject><a href="javascript:f()"><text>t</text></a></svg><i onclick="f()">i</i>',
      '<svg><a><text>t</text></a></svg><i>i</i>'],
    ['<table><tbody><tr><td>1</td><td onclick="f()">2</td></tr><tr><td><script>f()</script>3</td></tr></tbody></table>',
      '<table><tbody><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></tbody></table>'],
  ];
  const got = await cleaned(cases.map((c) => c[0]));
  cases.forEach(([input, expected], i) => assert.equal(got[i], expected, input));
  // The load road's name check runs over a parsed file, template contents included.
  const named = await page.evaluate(() => {
    const doc = new DOMParser().parseFromString('<!DOCTYPE html><body><img name="querySelector"><p id="intro">x</p>' +
      '<template><form><input name="attributes"><input name="email"></form><template><svg><g id="dispatchEvent"></g></svg></template></template>' +
      '<svg><g id="addEventListener"></g></svg></body>', 'text/html');
    ZVX.declobber(doc);
    const t = doc.querySelector('template');
    return [doc.body.innerHTML.replace(/<template>.*<\/template>/, ''), t.content.firstChild.outerHTML, t.content.querySelector('template').innerHTML];
  });
  assert.deepEqual(named, ['<img><p id="intro">x</p><svg><g></g></svg>', '<form><input><input name="email"></form>', '<svg><g></g></svg>']);
});

test('names that would hide DOM members go, ordinary names stay', async () => {
  const cases = [
    ['<form><input name="attributes"><input name="email"><input name="name"><input type="submit" name="submit"><input id="title"></form>',
      '<form><input><input name="email"><input name="name"><input type="submit" name="submit"><input id="title"></form>'],
    ['<form><select id="childNodes"></select><textarea name="removeChild"></textarea><button name="innerHTML">b</button></form>',
      '<form><select></select><textarea></textarea><button>b</button></form>'],
    ['<img name="querySelector" id="x"><img name="logo"><form name="body"></form><p id="addEventListener">p</p><p id="intro">q</p>',
      '<img id="x"><img name="logo"><form></form><p>p</p><p id="intro">q</p>'],
    ['<img name="pic" id="getElementById"><img id="getElementById">', '<img name="pic"><img id="getElementById">'],
    ['<svg><g id="dispatchEvent"></g><g id="icon"></g></svg>', '<svg><g></g><g id="icon"></g></svg>'],
    ['<img referrerpolicy="unsafe-url" src="a.png"><img referrerpolicy="Origin-When-Cross-Origin" src="b.png">' +
      '<a referrerpolicy="no-referrer" href="c">c</a><img referrerpolicy="strict-origin" src="d.png">',
      '<img src="a.png"><img src="b.png"><a referrerpolicy="no-referrer" href="c">c</a><img referrerpolicy="strict-origin" src="d.png">'],
    ['<b><noscript><!-- </noscript><img src=x onerror=f() --></noscript>b</b>', '<b>b</b>'],
  ];
  const got = await cleaned(cases.map((c) => c[0]));
  cases.forEach(([input, expected], i) => assert.equal(got[i], expected, input));
});

test('the cleaner never throws, also on nodes of a frame whose form controls hide its members', async () => {
  const r = await page.evaluate(() => {
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    const fd = frame.contentDocument;
    fd.open();
    fd.write('<!DOCTYPE html><body><form id="f" onclick="f()"><input name="removeChild"><input name="attributes">' +
      '<input name="querySelectorAll"><script>1<\/script><a href="javascript:f()">a</a></form></body>');
    fd.close();
    const form = fd.getElementById('f');
    let error = null;
    try { ZVX.sanitize(form); ZVX.tidySpace(form); } catch (e) { error = String(e); }
    const out = { error, html: form.outerHTML, fragment: null };
    frame.remove();
    // The fragment of the insert road, parsed in a template.
    const t = document.createElement('template');
    t.innerHTML = '<form><input name="removeChild"><script>1</script></form>';
    try { ZVX.sanitize(t); out.fragment = t.innerHTML; } catch (e) { out.fragment = String(e); }
    return out;
  });
  assert.deepEqual(r, { error: null, html: '<form id="f"><input><input><input><a>a</a></form>', fragment: '<form><input></form>' });
});

test('isClean says exactly whether the cleaner would change a tree, by walking it or by reading its markup', async () => {
  const cases = [
    ...VECTORS.map(([, html]) => html),
    '<p>plain</p>', '<p class="a" data-zvx-later="">x</p>', '<a href="https://example.com/" id="top">a</a>',
    '<svg><use xlink:href="#svg_home"></use></svg>', '<p>text that reads like onclick="x" and href="y"</p>',
    '<p data-zvx-id="1" title=" on=&quot;x">t</p>', '<a href="javascript:x()">a</a>', '<svg><ONCLICK></ONCLICK></svg>',
    '<template><p id="a">clean</p></template>', '<template><img src="x" onerror="y"></template>',
    '<svg><animateMotion></animateMotion></svg>', '<svg><set></set></svg>', '<div><set>html set</set></div>',
    '<img name="x" id="images">', '<p referrerpolicy="unsafe-url">r</p>', '<a download href="data:text/html,x">file</a>',
  ];
  const got = await page.evaluate((list) => list.map((html) => {
    const doc = document.implementation.createHTMLDocument('');
    const root = doc.createElement('div');
    root.innerHTML = html;
    const before = root.outerHTML;
    const after = ZVX.sanitize(root.cloneNode(true)).outerHTML;
    return [after === before, ZVX.isClean(root), ZVX.isClean(root, before), root.outerHTML === before];
  }), cases);
  got.forEach(([unchanged, walked, read, untouched], i) => {
    assert.equal(walked, unchanged, `walk, case ${i}: ${cases[i]}`);
    // Reading the markup may only be stricter: a false "clean" would save what the cleaner removes.
    assert.ok(!read || unchanged, `markup, case ${i}: ${cases[i]}`);
    assert.ok(untouched, `the check changed case ${i}`);
  });
  // Clean trees are found clean from their markup too, so the save reads
  // them from the live page; only an HTML element named like a removed SVG
  // one is taken for it (the name matches in any namespace).
  const cleanOnes = cases.filter((c, i) => got[i][0]);
  assert.ok(cleanOnes.length >= 8);
  assert.deepEqual(cleanOnes.filter((c) => !got[cases.indexOf(c)][2]), ['<div><set>html set</set></div>']);
});

test('user icons lose scripts, handlers, outside links and ids that would hide window members', async () => {
  const got = await page.evaluate(() => {
    const t = document.createElement('template');
    t.innerHTML = '<svg viewBox="0 0 9 9" onload="f()"><script>f()</script><g id="addEventListener" onclick="f()">' +
      '<path d="M0 0" style="fill:url(https://x.test/a)"></path></g><a href="https://x.test"><use href="#svg_a"></use></a></svg>';
    return ZVX.sanitizeSvg(t.content.firstChild).outerHTML;
  });
  assert.equal(got, '<svg viewBox="0 0 9 9"><g><path d="M0 0" style="fill:url(#)"></path></g><a><use href="#svg_a"></use></a></svg>');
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
    // Cells of one text: only blanks at its ends and line breaks change.
    ['<table><tbody><tr><td> a</td><td>b\t</td><td>c\td</td><td>品名 1 番</td><td>e\rf</td><td></td></tr></tbody></table>',
      '<table><tbody><tr><td>a</td><td>b</td><td>c\td</td><td>品名 1 番</td><td>e f</td><td></td></tr></tbody></table>'],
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
