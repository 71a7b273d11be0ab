// The file-drop page (drop.html, js/shell/drop.js) in the test page host: native
// drag events in, "zvx:file-dropped" and "zvx:file-drop-cancel" out.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from '../page/harness.mjs';

let host, browser, page;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page } = await openPage(browser, `${host.base}/drop.html?token=${host.token}`, { width: 600, height: 400 }));
  // The drop page hears its own events too: record what it sends.
  await page.evaluate(() => {
    window.__sent = [];
    const shell = window.__ZVX_SHELL__;
    return Promise.all(['zvx:file-dropped', 'zvx:file-drop-cancel'].map((name) =>
      shell.event.listen(name, (e) => window.__sent.push([name, e.payload]))));
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const drag = (kind, payload = {}) => host.emit(`zvx-shell:drag-${kind}`, payload, 'filedrop');
const hot = () => page.evaluate(() => document.body.classList.contains('hot'));
const sent = () => page.evaluate(() => window.__sent);
const reset = () => page.evaluate(() => { window.__sent = []; });
async function until(fn, ms = 10000) {  // generous: CI machines can be busy
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await fn()) return;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error('timed out');
}

test('the page is transparent and says what to do', async () => {
  assert.equal(await page.title(), 'ファイルをドロップ');
  const look = await page.evaluate(() => ({
    bg: getComputedStyle(document.body).backgroundColor,
    panel: getComputedStyle(document.querySelector('.panel')).opacity,
    big: document.querySelector('.big').textContent,
  }));
  assert.equal(look.bg, 'rgba(0, 0, 0, 0)');
  assert.equal(look.panel, '0');
  assert.equal(look.big, '📂 ここにファイルをドロップ');
});

test('a drop sends its paths in order, also when it carries none', async () => {
  const cases = [
    { payload: { paths: ['/a/1.html', '/a/2.png', '/a/3 x.md'] }, paths: ['/a/1.html', '/a/2.png', '/a/3 x.md'] },
    { payload: {}, paths: [] },
    { payload: null, paths: [] },
  ];
  for (const c of cases) {
    await reset();
    await drag('enter', { paths: [] });
    await until(hot);
    await drag('drop', c.payload);
    await until(async () => (await sent()).length === 1);
    assert.deepEqual(await sent(), [['zvx:file-dropped', { paths: c.paths }]]);
    assert.equal(await hot(), false);
  }
});

test('leave, a click, Escape and a silent drag all cancel', async () => {
  const ways = {
    leave: () => drag('leave'),
    cancel: () => drag('cancel'),
    click: () => page.mouse.down().then(() => page.mouse.up()),
    escape: () => page.keyboard.press('Escape'),
    silence: async () => {},  // the watchdog
  };
  for (const [name, act] of Object.entries(ways)) {
    await reset();
    await drag('enter');
    await until(hot);
    await act();
    await until(async () => (await sent()).length > 0, 2500);
    assert.deepEqual(await sent(), [['zvx:file-drop-cancel', {}]], name);
    assert.equal(await hot(), false, name);
  }
});

test('a drag that keeps moving is not cancelled by the watchdog', async () => {
  // The page's clock stands still and moves only by the test's steps, so a
  // busy machine delivering an event late cannot look like a silent drag.
  await page.evaluate(() => {
    window.__overs = 0;
    return window.__ZVX_SHELL__.event.listen('zvx-shell:drag-over', () => { window.__overs++; });
  });
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 60000);
  await reset();
  await drag('enter');
  await until(hot);
  for (let i = 1; i <= 6; i++) {
    await drag('over', { paths: [], position: { x: i, y: i } });
    await until(() => page.evaluate((n) => window.__overs >= n, i));
    await page.clock.runFor(600);
  }
  assert.deepEqual(await sent(), []);
  assert.equal(await hot(), true);
  // Silence from here on: the watchdog ends the drag.
  await page.clock.runFor(1000);
  await until(async () => (await sent()).length === 1);
  assert.deepEqual(await sent(), [['zvx:file-drop-cancel', {}]]);
});
