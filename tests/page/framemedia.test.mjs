// The document frame's media rules that ask the size of the view are held
// as "all" or "not all": they must still apply exactly as their queries
// would, follow the view across a breakpoint, come back as written for a
// print, and never reach the saved file held.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page } = await openPage(browser, host.url, { width: 1280, height: 860 }));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
  // The start-up's own document: its rules are held once the page is ready.
  startupHeld = await page.waitForFunction(() => {
    const fd = ZVX.docapi.frameDoc();
    const media = [];
    const walk = (rules) => { for (const r of rules) { if (r.media && r.cssRules) media.push(r.media.mediaText); if (r.cssRules) walk(r.cssRules); } };
    for (const sheet of fd.styleSheets) walk(sheet.cssRules);
    return media.some((m) => /width/.test(m)) ? false : media.filter((m) => m === 'all' || m === 'not all').length;
  }, null, { timeout: 15000 }).then((h) => h.jsonValue());
  await page.evaluate(() => ZVX.docapi.newDocument());
});

let startupHeld = 0;

test('the document built at start-up has its view-size rules held once the page is ready', () => {
  assert.ok(startupHeld > 0, `held rules: ${startupHeld}`);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// A sheet added after the frame was built, as a theme or design is: a
// narrow-view rule and a wide-view rule, each nested once in @supports.
const SHEET = '@media (max-width: 700px) { .page { outline-color: rgb(1, 2, 3); } }' +
  '@supports (display: grid) { @media screen and (min-width: 701px) { .page { column-rule-color: rgb(4, 5, 6); } } }' +
  '@media print { .page { border-top-color: rgb(7, 8, 9); } }';

function state() {
  return page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const sheet = fd.getElementById('frame-media-test').sheet;
    const media = [];
    const walk = (rules) => { for (const r of rules) { if (r.media) media.push(r.media.mediaText); if (r.cssRules) walk(r.cssRules); } };
    walk(sheet.cssRules);
    const cs = fd.defaultView.getComputedStyle(fd.querySelector('.page'));
    return { width: fd.defaultView.innerWidth, narrow: cs.outlineColor === 'rgb(1, 2, 3)', wide: cs.columnRuleColor === 'rgb(4, 5, 6)', media };
  });
}

test('view-size rules are held, follow the view, and come back as written for a print', async () => {
  await page.evaluate((css) => {
    const fd = ZVX.docapi.frameDoc();
    const st = fd.createElement('style');
    st.id = 'frame-media-test';
    st.textContent = css;
    fd.head.appendChild(st);
  }, SHEET);
  await page.waitForFunction(() => ZVX.docapi.frameDoc().getElementById('frame-media-test').sheet.cssRules[0].media.mediaText === 'not all');
  const wide = await state();
  assert.ok(wide.width > 701, `frame ${wide.width} px`);
  assert.deepEqual(wide, { width: wide.width, narrow: false, wide: true, media: ['not all', 'all', 'print'] });

  // Across the breakpoint and back: the rules follow the frame's size.
  await page.setViewportSize({ width: 600, height: 860 });
  await page.waitForFunction(() => ZVX.docapi.frameDoc().defaultView.innerWidth <= 700);
  const narrow = await state();
  assert.deepEqual(narrow, { width: narrow.width, narrow: true, wide: false, media: ['all', 'not all', 'print'] });
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.waitForFunction(() => ZVX.docapi.frameDoc().defaultView.innerWidth > 701);
  assert.deepEqual((await state()).media, ['not all', 'all', 'print']);

  // A print has a page size of its own: the queries as written meanwhile.
  const printed = await page.evaluate(() => {
    const win = ZVX.docapi.frameDoc().defaultView;
    const read = () => [...win.document.getElementById('frame-media-test').sheet.cssRules].map((r) => r.media ? r.media.mediaText : r.cssRules[0].media.mediaText);
    win.dispatchEvent(new Event('beforeprint'));
    const during = read();
    win.dispatchEvent(new Event('afterprint'));
    return { during, after: read() };
  });
  assert.deepEqual(printed, {
    during: ['(max-width: 700px)', 'screen and (min-width: 701px)', 'print'],
    after: ['not all', 'all', 'print'],
  });
  await page.evaluate(() => ZVX.docapi.frameDoc().getElementById('frame-media-test').remove());
});

test('the saved file keeps the library\'s view-size rules as written', async () => {
  const r = await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const held = [];
    const walk = (rules) => { for (const x of rules) { if (x.media && /^(not )?all$/.test(x.media.mediaText)) held.push(x); if (x.cssRules) walk(x.cssRules); } };
    for (const s of fd.styleSheets) walk(s.cssRules);
    const html = ZVX.docapi.exportHtml(false);
    return { held: held.length, saved: /@media[^{]*max-width/.test(html), savedHeld: /@media (not )?all\{/.test(html) };
  });
  assert.ok(r.held > 0, 'the library has rules that ask the size of the view');
  assert.equal(r.saved, true);
  assert.equal(r.savedHeld, false);
});
