// Hostile documents on the roads into the editor, in the real page against
// the real router: files whose named elements hide DOM members load, edit
// and save cleaned; a load that fails halfway leaves the open document as
// it was; the insert road cleans such fragments without an error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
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

test('a click on a form button or a link of the document leaves the document in place, in edit and view mode', async () => {
  await page.evaluate((html) => ZVX.docapi.loadFromHtml(html, null, 'form.html'), file(
    '<form><input name="q" value="v"><button id="go" style="font-size:30px">GO</button></form>' +
    '<form action="https://example.invalid/post" target="_top"><button id="top" style="font-size:30px">TOP</button></form>' +
    '<p><a id="rel" href="other.html" style="font-size:30px">relative</a> <a id="upper" href="index.html" target="_top">top</a></p>'));
  // A mark on the frame's document: a navigation would replace the document and lose it.
  await page.evaluate(() => { ZVX.docapi.frameDoc().__zvxMark = 1; });
  const frame = page.frameLocator('#docFrame');
  for (const mode of ['edit', 'view']) {
    await page.evaluate((m) => ZVX.editor.setMode(m), mode);
    for (const id of ['go', 'top', 'rel', 'upper']) {
      // (The editor's own layers lie over the document in edit mode: the click goes through them.)
      await frame.locator('#' + id).click({ force: true });
      await frame.locator('#' + id).press('Enter');
    }
    await frame.locator('input[name=q]').press('Enter');
  }
  // Anything that navigated would do so in a later task: wait for a frame and the page to settle.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  const r = await page.evaluate(() => ({
    same: ZVX.docapi.frameDoc().__zvxMark === 1, url: location.pathname,
    saved: ZVX.docapi.exportHtml(false).includes('>GO</button>'),
  }));
  await page.evaluate(() => ZVX.editor.setMode('edit'));
  assert.deepEqual(r, { same: true, url: '/index.html', saved: true });
});

test('a script placed in the document frame does not run, so it cannot reach the native commands', async () => {
  // A script file of the program's own origin: the page's policy admits it, the frame's does not.
  const target = path.join(host.appData, 'written-by-frame.txt');
  await page.route(`${host.base}/zvx-frame-probe.js`, (route) => route.fulfill({
    contentType: 'text/javascript',
    body: 'window.top.__probe = (window.top.__probe || []).concat(window === window.top ? "top" : "frame");' +
      `if (window !== window.top) window.top.ZVX.host.invoke("write_text_file", { path: ${JSON.stringify(target)}, contents: "x" });`,
  }));
  try {
    const ran = await page.evaluate(async () => {
      ZVX.docapi.newDocument();
      const add = (doc) => new Promise((resolve) => {
        const s = doc.createElement('script');
        s.src = '/zvx-frame-probe.js';
        s.onload = () => resolve('loaded');
        s.onerror = () => resolve('refused');
        doc.body.appendChild(s);
        setTimeout(() => resolve('silent'), 1000);
      });
      const fd = ZVX.docapi.frameDoc();
      const frame = await add(fd);
      fd.body.insertAdjacentHTML('beforeend', '<img src="x" onerror="window.top.__probe=[\'handler\']">' +
        '<a id="js" href="javascript:window.top.__probe=[\'link\']">j</a>');
      fd.getElementById('js').click();
      await new Promise((r) => setTimeout(r, 300));
      const inFrame = (window.__probe || []).slice();
      // The same file in the application page runs: the probe itself works.
      const top = await add(document);
      return { frame, inFrame, top, probe: window.__probe };
    });
    assert.notEqual(ran.frame, 'loaded');
    assert.deepEqual({ ...ran, frame: 0 }, { frame: 0, inFrame: [], top: 'loaded', probe: ['top'] });
    assert.equal(fs.existsSync(target), false, 'the frame wrote a file');
  } finally {
    await page.unroute(`${host.base}/zvx-frame-probe.js`);
  }
});
