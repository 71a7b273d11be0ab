// The cut-out of long data: values before the parse of a file: on a table of
// texts, honest and hostile, the parsed tree and the cleaned tree are those
// of a plain parse of the whole text, in Chromium and in WebKitGTK, whether
// the text comes as one string or in pieces; and each text takes the road
// it should (values put back, the whole text parsed again, nothing cut).
// A file with embedded images saves the same bytes as when opened without
// the cut-out, and a save writes the long values as they stand after the
// page changed them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let host, browser, page;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// Runs in the page: every case of the table, as { what, road, parsed, cleaned } where
// parsed and cleaned say whether the trees equal those of a plain parse.
// V is a long image data: URL, W another one, H a long data: URL of HTML;
// WORD stands for the placeholder word, which the page is made to draw.
const CASES_SCRIPT = `(function () {
  var V = 'data:image/png;base64,' + 'iVBORw0KGgo'.repeat(300);
  var W = 'data:image/png;base64,' + 'R0lGODlhAQAB'.repeat(300) + '=';
  var H = 'data:text/html;base64,' + 'PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg'.repeat(100);
  var WORD = 'zvx' + '00'.repeat(16) + 'v';
  var doc = function (body, head) {
    return '<!DOCTYPE html><html><head><title>t</title>' + (head || '') + '</head><body><div class="page">' +
      '<div class="page-body">' + body + '</div></div></body></html>';
  };
  // [what, text, road: 'restored' | 'parsed whole' | 'nothing cut']
  var cases = [
    ['an image', doc('<p>本文</p><figure><img alt="" src="' + V + '"></figure>'), 'restored'],
    ['single quotes, capitals, several values', doc("<IMG SRC='" + V + "'><img src=\\"" + W + "\\"><img src=\\"" + V + "\\">"), 'restored'],
    ['an attachment link', doc('<a download="a.pdf" href="' + V.replace('image/png', 'application/pdf') + '">a</a>'), 'restored'],
    ['a link to a data: page, which the cleaner drops', doc('<p><a href="' + H + '">x</a></p>'), 'restored'],
    ['a MathML link to a data: page', doc('<math><mi href="' + H + '">x</mi></math>'), 'restored'],
    ['a frame and a script, which the cleaner drops', doc('<iframe src="' + H + '"></iframe><script src="' + V + '"></script>'), 'restored'],
    ['an SVG image, a poster, a background, a srcset', doc('<svg><image xlink:href="' + V + '"/><image href="' + W + '"/></svg>' +
      '<video poster="' + V + '"></video><table background="' + V + '"><tr><td>c</td></tr></table><img srcset="' + W + '">'), 'restored'],
    ['a template and a noscript', doc('<template><img src="' + V + '"></template><noscript><img src="' + W + '"></noscript>'), 'restored'],
    ['a link the parser clones', doc('<a id="l" href="' + H + '"><div>x</a>y</div>'), 'restored'],
    ['a value in the head', doc('', '<link rel="icon" href="' + V + '">'), 'restored'],
    ['in a comment', doc('<!-- <img src="' + V + '"> --><img src="' + W + '">'), 'parsed whole'],
    ['in a textarea and a title', doc('<textarea><img src="' + V + '"></textarea>', '<title><img src="' + W + '"></title>'), 'parsed whole'],
    ['in a style sheet and a script', doc('<style>p{} <img src="' + V + '"></style><script>"<img src="' + W + '">"</script>'), 'parsed whole'],
    ['in CDATA of an SVG', doc('<svg><![CDATA[ <img src="' + V + '"> ]]></svg>'), 'parsed whole'],
    ['after plaintext', doc('<plaintext><img src="' + V + '">'), 'parsed whole'],
    ['inside another value', doc('<img alt=\\'x src="' + V + '"\\'>'), 'parsed whole'],
    ['on an end tag', doc('<p>x</p src="' + V + '">'), 'parsed whole'],
    ['a duplicate attribute', doc('<img src="x" src="' + V + '">'), 'parsed whole'],
    // A value that, read whole, opens a quoted value of its own and swallows the markup after it.
    ['a name that turns into a value on an end tag', doc('</p title="x src="data:a/b=' + 'A'.repeat(3000) + '">' +
      '<img src=x onerror=alert(1)>"<p>after</p>'), 'parsed whole'],
    ['in a doctype', '<!DOCTYPE html src="' + V + '"><html><body><div class="page"><img src="' + W + '"></div></body></html>', 'parsed whole'],
    ['equal values on formatting elements', doc('<p><b src="' + V + '"><b src="' + V + '"><b src="' + V + '"><b src="' + V + '">x</p><p>y</p>'), 'parsed whole'],
    ['formatting elements with uncut equal values', doc('<p><b/src="' + V + '"><b/src="' + V + '"><b/src="' + V + '"><b src="' + V +
      '">x</p><p>y</p>'), 'parsed whole'],
    ['a text holding the placeholder word', doc('<p>' + WORD + '0</p><img src="' + V + '">'), 'nothing cut'],
    ['a value holding the placeholder word', doc('<img src="data:image/png;base64,' + WORD + 'A'.repeat(3000) + '">'), 'nothing cut'],
    ['a value with a character reference', doc('<img src="' + V + '&#x41;">'), 'nothing cut'],
    ['an unquoted value', doc('<img src=' + V + '>'), 'nothing cut'],
    ['a short value', doc('<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">'), 'nothing cut'],
  ];
  var LV = ZVX.longValues;
  var plain = function (text) { return new DOMParser().parseFromString(text, 'text/html'); };
  var text = function (d) {
    return (d.doctype ? d.doctype.name + '|' + d.doctype.publicId + '|' + d.doctype.systemId : '') + d.documentElement.outerHTML;
  };
  // The text in pieces the way the native side sends it: split at the edges of non-ASCII runs, and once more mid-way.
  var pieces = function (t) {
    var out = [], from = 0;
    for (var i = 1; i < t.length; i++) {
      if ((t.charCodeAt(i) < 128) !== (t.charCodeAt(i - 1) < 128)) { out.push(t.slice(from, i)); from = i; }
    }
    out.push(t.slice(from));
    var half = out[0].length >> 1;
    return [out[0].slice(0, half), out[0].slice(half)].concat(out.slice(1)).filter(function (p) { return p; });
  };
  var realRandom = crypto.getRandomValues;
  crypto.getRandomValues = function (a) { return a.fill(0); };
  try {
    return cases.map(function (c) {
      var cut = LV.cutOut(c[1]);
      var road = !cut ? 'nothing cut' : LV.restore(plain(cut.text), cut) ? 'restored' : 'parsed whole';
      var ref = plain(c[1]);
      var read = LV.read(c[1]), readPieces = LV.read(pieces(c[1]));
      var got = read.doc, gotPieces = readPieces.doc;
      var parsed = text(got) === text(ref) && text(gotPieces) === text(ref);
      // The cut trees are cleaned the way the load road cleans them: with the values the read holds.
      ZVX.sanitize(ref);
      ZVX.sanitize(got, read.heldValue);
      ZVX.sanitize(gotPieces, readPieces.heldValue);
      var cleaned = text(got) === text(ref) && text(gotPieces) === text(ref);
      return { what: c[0], road: road, expected: c[2], parsed: parsed, cleaned: cleaned,
        scriptable: text(ref).indexOf('data:text/html') >= 0 && /<(a|mi)\\b[^>]*href="data:text/.test(text(ref)) };
    });
  } finally {
    crypto.getRandomValues = realRandom;
  }
})()`;

function checkCases(rows, engine) {
  assert.ok(rows.length > 20, `${engine}: the table ran`);
  for (const r of rows) {
    assert.equal(r.road, r.expected, `${engine}, ${r.what}: road`);
    assert.ok(r.parsed, `${engine}, ${r.what}: the parsed tree differs from a plain parse`);
    assert.ok(r.cleaned, `${engine}, ${r.what}: the cleaned tree differs from a plain parse's`);
    assert.ok(!r.scriptable, `${engine}, ${r.what}: a link to a data: page survived the cleaner`);
  }
}

test('texts with long data: values parse to the plain parse\'s tree (Chromium)', async () => {
  checkCases(await page.evaluate(CASES_SCRIPT), 'Chromium');
});

const skip = webkitSkipReason();
test('texts with long data: values parse to the plain parse\'s tree (WebKitGTK)', { skip }, async () => {
  const run = await runWebkitSteps(host.url, [{ script: `JSON.stringify(${CASES_SCRIPT})`, wait: 0 }]);
  assert.equal(run.status, 0, run.stderr);
  checkCases(JSON.parse(run.results[0].value), 'WebKitGTK');
});

// Runs in the page: the cleaner judges the values a read holds only while
// the tree still has them. A link's image value is changed after the read (to
// a script URL, to a data: page) and the cleaner must see the change; an
// untouched value is answered; after the task nothing is.
const CHANGED_SCRIPT = `(function () {
  var V = 'data:image/png;base64,' + 'iVBORw0KGgo'.repeat(300);
  var H = 'data:text/html;base64,' + 'PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg'.repeat(100);
  // Every value differs: a value repeated on links would make the read parse the whole text.
  var text = '<!DOCTYPE html><html><body><div class="page"><a id="a" href="' + V + 'A">a</a><a id="b" href="' + V +
    'B">b</a><img id="c" src="' + V + '"><template><a id="d" href="' + V + 'C">d</a></template></div></body></html>';
  var read = ZVX.longValues.read(text);
  var doc = read.doc;
  var byId = function (id) { return doc.getElementById(id) || doc.querySelector('template').content.getElementById(id); };
  var answered = read.heldValue(byId('c'), 'SRC') === V;
  byId('a').setAttribute('href', 'javascript:alert(1)');
  byId('b').setAttribute('href', H);
  byId('d').setAttribute('href', 'javascript:alert(2)');
  ZVX.sanitize(doc.body, read.heldValue);
  window.__zvxLaterRead = read;
  return JSON.stringify({ answered: answered, a: byId('a').hasAttribute('href'), b: byId('b').hasAttribute('href'),
    d: byId('d').hasAttribute('href'), c: byId('c').getAttribute('src') === V });
})()`;
const LATER_SCRIPT = `String(window.__zvxLaterRead.heldValue(window.__zvxLaterRead.doc.getElementById('c'), 'src'))`;

function checkChanged(r, later, engine) {
  assert.ok(r.answered, `${engine}: an untouched value is answered`);
  assert.equal(r.a, false, `${engine}: a value changed to a script URL is removed`);
  assert.equal(r.b, false, `${engine}: a link's value changed to a data: page is removed`);
  assert.equal(r.d, false, `${engine}: a changed value inside a template is removed`);
  assert.ok(r.c, `${engine}: the image keeps its value`);
  assert.equal(later, 'null', `${engine}: no value is answered after the task`);
}

test('the cleaner judges a read\'s values only while the tree holds them (Chromium)', async () => {
  const r = JSON.parse(await page.evaluate(CHANGED_SCRIPT));
  await new Promise((resolve) => setTimeout(resolve, 10));
  checkChanged(r, await page.evaluate(LATER_SCRIPT), 'Chromium');
});

test('the cleaner judges a read\'s values only while the tree holds them (WebKitGTK)', { skip }, async () => {
  const run = await runWebkitSteps(host.url, [{ script: CHANGED_SCRIPT, wait: 0 }, { script: LATER_SCRIPT, wait: 10 }]);
  assert.equal(run.status, 0, run.stderr);
  checkChanged(JSON.parse(run.results[0].value), run.results[1].value, 'WebKitGTK');
});

test('a file with embedded images saves the same bytes as when opened without the cut-out', async () => {
  const r = await page.evaluate(() => {
    const png = 'data:image/png;base64,' + 'iVBORw0KGgoAAAANSUhEUg'.repeat(5000);
    const file = '<!DOCTYPE html><html><head><title>画像</title></head><body class="tc-ocean"><div class="page">' +
      '<div class="page-body"><h2>見出し</h2><figure class="zvx-figure"><img alt="" src="' + png + '"></figure>' +
      '<p><a download="x.pdf" href="' + png.replace('image/png', 'application/pdf') + '">添付</a></p></div></div></body></html>';
    const api = ZVX.docapi;
    api.loadFromHtml(file, null, 'a.html');
    const cut = api.exportHtml(false);
    const read = ZVX.longValues.read;
    ZVX.longValues.read = (t) => ({ doc: new DOMParser().parseFromString(t, 'text/html'), markup: t });
    try {
      api.loadFromHtml(file, null, 'a.html');
    } finally {
      ZVX.longValues.read = read;
    }
    const whole = api.exportHtml(false);
    const unstamped = (t) => t.replace(/"savedAt":"[^"]*"/, '');
    return { same: unstamped(cut) === unstamped(whole), kept: cut.indexOf(png) >= 0, cutRoad: !!ZVX.longValues.cutOut(file) };
  });
  assert.ok(r.cutRoad, 'the file has values to cut');
  assert.ok(r.kept, 'the image survives the save');
  assert.ok(r.same, 'the saved texts differ');
});

// Runs in the page, in three steps with the engine's own turns between
// them: a save made while the opened file's long values change (in place,
// moved out and back at once, changed while out of the page) writes what
// the page holds, byte for byte the text of a whole serialisation.
const KEPT_SCRIPTS = [`(function () {
  var V = function (c) { return 'data:image/png;base64,' + c.repeat(70000); };
  var fig = function (c) { return '<figure class="zvx-figure"><img alt="' + c + '" src="' + V(c) + '"></figure>'; };
  ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
    '<p>前</p>' + fig('A') + fig('B') + '<div><span>' + fig('C') + '</span></div><p>後</p></div></div></body></html>', null, 'k.html');
  var imgs = ZVX.docapi.frameDoc().querySelectorAll('.page img');
  var first = ZVX.docapi.exportPieces(false, true).join('');
  imgs[0].setAttribute('src', V('D'));
  var box = imgs[1].parentNode;
  imgs[1].remove();
  box.appendChild(imgs[1]);
  window.__zvxOut = { img: imgs[2], holder: imgs[2].parentNode, V: V };
  imgs[2].remove();
  return String(first.indexOf(V('A')) > 0 && first.indexOf(V('C')) > 0);
})()`, `(function () {
  window.__zvxOut.img.src = window.__zvxOut.V('E');
  return 'changed';
})()`, `(function () {
  var o = window.__zvxOut;
  o.holder.appendChild(o.img);
  var joined = ZVX.docapi.exportPieces(false, true).join('');
  var whole = ZVX.docapi.exportHtml(false);
  var unstamped = function (t) { return t.replace(/"savedAt":"[^"]*"/, ''); };
  return JSON.stringify({ same: unstamped(joined) === unstamped(whole),
    now: ['D', 'B', 'E'].map(function (c) { return joined.indexOf(o.V(c)) > 0; }),
    gone: ['A', 'C'].map(function (c) { return joined.indexOf(o.V(c)) > 0; }) });
})()`];

function checkKept(first, last, engine) {
  assert.equal(first, 'true', `${engine}: the opened values are saved`);
  assert.deepEqual(JSON.parse(last), { same: true, now: [true, true, true], gone: [false, false] }, engine);
}

test('a save writes the long values the page holds now, however they changed (Chromium)', async () => {
  const first = await page.evaluate(KEPT_SCRIPTS[0]);
  await new Promise((resolve) => setTimeout(resolve, 10));
  await page.evaluate(KEPT_SCRIPTS[1]);
  await new Promise((resolve) => setTimeout(resolve, 10));
  checkKept(first, await page.evaluate(KEPT_SCRIPTS[2]), 'Chromium');
});

test('a save writes the long values the page holds now, however they changed (WebKitGTK)', { skip }, async () => {
  const run = await runWebkitSteps(host.url, KEPT_SCRIPTS.map((script, i) => ({ script, wait: i ? 10 : 0 })));
  assert.equal(run.status, 0, run.stderr);
  checkKept(run.results[0].value, run.results[2].value, 'WebKitGTK');
});
