// Hostile documents on the roads into the editor, in the real page against
// the real router: files whose named elements hide DOM members load, edit
// and save cleaned; a load that fails halfway leaves the open document as
// it was; the insert road cleans such fragments without an error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-ready') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const UNREADABLE = 'この HTML を文書として読み込めません（開いている文書はそのままです）: ';

const file = (body) => '<!DOCTYPE html><html><head><title>t</title></head><body class="tc-ocean">' +
  `<div class="page"><div class="page-body"><p>before</p>${body}<p>after</p></div></div></body></html>`;

// [what, body of the page, what the saved page must still hold]
const HOSTILE = [
  ['a form whose control hides its attribute list',
    '<form onmouseover="alert(1)" action="javascript:alert(1)"><input name="attributes"><button>Send</button></form>',
    '<form><input><button>Send</button></form>'],
  ['a form whose control hides removeChild, with a script',
    '<form><input name="removeChild"><script>alert(1)</script></form>', '<form><input></form>'],
  ['a form whose controls hide the walk', '<form><input name="firstChild"><input id="nextSibling"><input name="tagName">' +
    '<img src="x" onerror="alert(1)"></form>', '<form><input><input><input><img src="x"></form>'],
  ['a noscript that is a comment to the cleaner and markup to a browser',
    '<b><noscript><!-- </noscript><img src=x onerror=alert(1) --></noscript>b</b>', '<b>b</b>'],
  ...['getElementById', 'createElement', 'querySelector', 'querySelectorAll', 'open', 'write', 'body', 'head',
    'documentElement'].map((m) => [`an image named ${m}`, `<img name="${m}" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="${m}">`,
    `<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="${m}">`]),
  ['a form named getElementById holding an image of the same name',
    '<form name="getElementById"><img name="getElementById" id="createElement" alt="i"></form>',
    '<form><img id="createElement" alt="i"></form>'],
  ['an element whose id hides a window member', '<p id="addEventListener">p</p>', '<p>p</p>'],
];

test('hostile documents load, take an edit, save cleaned and let the next file load', async () => {
  for (const [what, body, kept] of HOSTILE) {
    const r = await page.evaluate(({ html }) => {
      const out = {};
      try {
        ZVX.docapi.loadFromHtml(html, null, 'hostile.html');
        const fd = ZVX.docapi.frameDoc();
        const para = Document.prototype.querySelector.call(fd, '.page-body p');
        ZVX.editor.insertHtmlRelative(para, '<p>added</p>', 'after');
        out.saved = ZVX.docapi.exportHtml(false);
        ZVX.docapi.loadFromHtml(out.saved, null, 'again.html');
        out.again = ZVX.docapi.exportHtml(false);
      } catch (e) {
        out.error = String(e && e.message || e);
      }
      return out;
    }, { html: file(body) });
    assert.equal(r.error, undefined, what);
    // (The export writes typed values into their attributes: value="" on empty controls.)
    const saved = (/<div class="page-body">([\s\S]*?)<\/div><\/div>/.exec(r.saved)?.[1] ?? r.saved).replace(/ value=""/g, '');
    assert.ok(saved.includes(kept), `${what}: ${saved}`);
    assert.ok(saved.includes('<p>added</p>'), `${what}: the edit is saved`);
    assert.doesNotMatch(r.saved.replace(/<script[^>]*data-zvx[\s\S]*?<\/script>/g, ''), /onerror|onmouseover|javascript:|<script|<noscript/i, what);
    const pageOf = (html) => /<div class="page">[\s\S]*<\/div>/.exec(html.split('<div class="page">').slice(1).join('<div class="page">'))?.[0];
    assert.equal(pageOf(r.again), pageOf(r.saved), `${what}: reopens as saved`);
  }
  // Parsing a file reports its handler attributes to the console as blocked,
  // and the image "x" is not found: neither is a fault of the page.
  assert.deepEqual(errors.filter((e) => !/Content Security Policy|Failed to load resource/.test(e)), []);
});

test('a load that fails while the frame is rebuilt brings the open document back', async () => {
  const r = await page.evaluate(({ good, bad }) => {
    ZVX.docapi.loadFromHtml(good, null, 'good.html');
    const before = { doc: ZVX.doc, page: Document.prototype.querySelector.call(ZVX.docapi.frameDoc(), '.page').outerHTML };
    // The icon container is read while the frame is written: let it fail once.
    const store = ZVX.icons;
    const real = store.containerHtml;
    let failed = false;
    Object.defineProperty(store, 'containerHtml', {
      configurable: true,
      get() { if (!failed) { failed = true; throw new Error('frame write failed'); } return real; },
    });
    let error = null;
    try { ZVX.docapi.loadFromHtml(bad, null, 'bad.html'); } catch (e) { error = e.message; }
    Object.defineProperty(store, 'containerHtml', { configurable: true, writable: true, value: real });
    // A reader that throws: nothing is replaced.
    const readMeta = ZVX.docfile.readMeta;
    ZVX.docfile.readMeta = () => { throw new TypeError('broken reader'); };
    let readError = null;
    try { ZVX.docapi.loadFromHtml(bad, null, 'bad.html'); } catch (e) { readError = e.message; }
    ZVX.docfile.readMeta = readMeta;
    const pageNow = Document.prototype.querySelector.call(ZVX.docapi.frameDoc(), '.page');
    return {
      error, readError, sameDoc: ZVX.doc === before.doc, name: ZVX.doc.displayName,
      samePage: pageNow.outerHTML === before.page, saved: ZVX.docapi.exportHtml(false).includes('<p>kept</p>'),
    };
  }, { good: file('<p>kept</p>'), bad: file('<p>new</p>') });
  assert.deepEqual(r, {
    error: UNREADABLE + 'frame write failed', readError: UNREADABLE + 'broken reader',
    sameDoc: true, name: 'good.html', samePage: true, saved: true,
  });
});

test('the insert road cleans fragments whose named controls hide DOM members', async () => {
  const r = await page.evaluate(() => {
    ZVX.docapi.newDocument();
    const fd = ZVX.docapi.frameDoc();
    const para = fd.querySelector('.page-body p');
    const out = [];
    for (const html of ['<form><input name="removeChild"><script>1</script></form>',
      '<form onclick="x()"><input name="attributes"><a href="javascript:x()">a</a></form>',
      '<div><img name="querySelector" src="x" onerror="x()"></div>']) {
      try {
        ZVX.editor.insertHtmlRelative(para, html, 'after');
        out.push(para.nextElementSibling.outerHTML);
      } catch (e) {
        out.push('threw ' + e.message);
      }
    }
    return out;
  });
  assert.deepEqual(r, ['<form><input></form>', '<form><input><a>a</a></form>', '<div><img src="x"></div>']);
});
