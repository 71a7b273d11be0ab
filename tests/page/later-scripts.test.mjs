// The dialogs, the find panel, the part editors and the importers run in a
// second joined script once the page is ready. Until then, what needs one of
// them waits for it: a double click on a part opens its editor and the keys
// typed meanwhile reach the editor's field, a menu command opens its
// importer, the toolbar, the keys and the theme selects open their dialogs,
// and a script that cannot be loaded ends in the usual notice with the page
// still working.
// The later script is held back by the test's network route so that the
// waits are seen for certain.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';
import { loadBody, pointOf, inTopModal, toastText } from './editing-kit.mjs';

let host, browser;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

/** A page whose later script is held until `release()` (or failed by `fail()`). */
async function heldPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const held = [];
  let answer = null;  // how requests are answered once the test let them go
  await page.route(/\/js\/page\.later\.js(\?|$)/, (route) => (answer ? answer(route) : held.push(route)));
  await page.goto(host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-ready') === '1', null, { timeout: 15000 });
  const letGo = async (how) => {
    answer = how;
    for (const r of held.splice(0)) await how(r);
  };
  return {
    page, errors,
    release: () => letGo((r) => r.continue()),
    fail: () => letGo((r) => r.abort()),
  };
}

/** A document of the QR part's sample (drawn by the start script's QR encoder) and a paragraph. */
const loadQr = (page) => page.evaluate(() => ZVX.registry.find((x) => x.type === 'qr').html)
  .then((qr) => loadBody(page, qr + '<p>後ろの段落</p>'));

test('the start script leaves the dialogs, the part editors and the importers to the later one, run after ready', async () => {
  const { page, errors, release } = await heldPage();
  const before = await page.evaluate(() => ({
    all: document.body.getAttribute('data-zvx-all-scripts'),
    editors: [typeof ZVX.qrEditor, typeof ZVX.tableEditor, typeof ZVX.mdImport, typeof ZVX.insertPartDialog, typeof ZVX.findPanel, typeof ZVX.doPrint],
    // What the start, the first screen and the saves use stays in the start script.
    kept: [typeof ZVX.qr, typeof ZVX.imgHydrateRefs, typeof ZVX.mdExport.bakeCopyBoxes, typeof ZVX.tateEditor, typeof ZVX.layerPatterns,
      typeof ZVX.userParts.load, typeof ZVX.confirmDocImageDpi, typeof ZVX.normalizeSpacing, typeof ZVX.offerRecovery],
  }));
  assert.deepEqual(before, {
    all: null,
    editors: ['undefined', 'undefined', 'undefined', 'undefined', 'undefined', 'undefined'],
    kept: ['object', 'function', 'function', 'object', 'object', 'function', 'function', 'function', 'function'],
  });
  await release();
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
  const afterRun = await page.evaluate(() => {
    const at = (n) => performance.getEntriesByName('zvx:' + n)[0].startTime;
    return {
      editors: [typeof ZVX.qrEditor.open, typeof ZVX.tableEditor.open, typeof ZVX.mdImport.importDialog, typeof ZVX.insertPartDialog,
        typeof ZVX.findPanel.open, typeof ZVX.doPrint],
      afterReady: at('later-scripts') > at('ready'),
    };
  });
  assert.deepEqual(afterRun, { editors: ['function', 'function', 'function', 'function', 'function', 'function'], afterReady: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a double click before the part editors have run opens the editor with the keys typed meanwhile', async () => {
  const { page, errors, release } = await heldPage();
  await loadQr(page);
  const at = await pointOf(page, 'figure.zvx-qr');
  await page.mouse.dblclick(at.x, at.y);
  await page.keyboard.type('ABC');
  // Held: no dialog yet, and the keys did not go to the document.
  const waiting = await page.evaluate(() => ({
    modals: document.getElementById('zvx-modal-root').children.length,
    text: ZVX.docapi.frameDoc().querySelector('.page-body > p').textContent,
  }));
  assert.deepEqual(waiting, { modals: 0, text: '後ろの段落' });
  await release();
  await page.waitForSelector(inTopModal('input, textarea'));
  await page.waitForFunction(() => /ABC$/.test(document.activeElement.value || ''), null, { timeout: 5000 });
  const field = await page.evaluate(() => ({ inDialog: !!document.activeElement.closest('.zvx-modal'), value: document.activeElement.value }));
  assert.equal(field.inDialog, true);
  assert.match(field.value, /ABC$/);
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page-body > p').textContent), '後ろの段落');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a menu command that needs an importer before it has run opens it once it has', async () => {
  const { page, errors, release } = await heldPage();
  const asked = page.evaluate(() => ZVX.action('import_md_paste'));
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  assert.equal(await page.evaluate(() => document.getElementById('zvx-modal-root').children.length), 0);
  await release();
  await page.waitForSelector(inTopModal('textarea'));
  await asked;
  assert.equal(await toastText(page), '');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a later script that cannot be loaded ends a waiting double click in the usual notice', async () => {
  const { page, errors, fail } = await heldPage();
  await loadQr(page);
  const at = await pointOf(page, 'figure.zvx-qr');
  await page.mouse.dblclick(at.x, at.y);
  await fail();
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent !== '', null, { timeout: 5000 });
  assert.equal(await toastText(page), 'この機能はまだ使えません');
  assert.equal(await page.evaluate(() => document.body.getAttribute('data-zvx-all-scripts')), null);
  // The page goes on: the next double click answers at once, the same way.
  await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
  await page.evaluate(() => ZVX.partOpen.run('qrEditor.open'));
  assert.equal(await toastText(page), 'この機能はまだ使えません');
  assert.ok(errors.every((e) => /page\.later\.js|エディターの読み込みに失敗しました|Failed to load/.test(e)), errors.join('\n'));
  await page.close();
});

// What the first screen offers and only a user's command opens runs with the
// later script too; each road to it waits for it right after the start, and
// the keys typed meanwhile reach what it opened.
const OPENERS = [
  {
    road: 'the toolbar\'s insert button',
    open: (page) => page.click('#btnInsertPart'),
    opened: () => !!document.querySelector('#zvx-modal-root .zvx-modal'),
  },
  {
    road: 'the Insert key in the document',
    open: async (page) => { await page.click('#docFrame', { position: { x: 5, y: 5 } }); await page.keyboard.press('Insert'); },
    opened: () => !!document.querySelector('#zvx-modal-root .zvx-modal'),
  },
  {
    road: 'a colour theme select\'s new-theme entry',
    open: (page) => page.evaluate(() => {
      const sel = document.getElementById('selColorTheme');
      sel.value = '__ct_new__';
      sel.dispatchEvent(new Event('change', { bubbles: true }));
    }),
    opened: () => !!document.querySelector('#zvx-modal-root .zvx-modal'),
  },
  {
    road: 'the settings menu command',
    open: (page) => page.evaluate(() => { ZVX.action('settings'); }),
    opened: () => !!document.querySelector('#zvx-modal-root .zvx-modal'),
  },
  {
    road: 'Ctrl+F in the document, with the search typed at once',
    open: async (page) => {
      await page.click('#docFrame', { position: { x: 5, y: 5 } });
      await page.keyboard.press('Control+f');
      await page.keyboard.type('abc');
    },
    opened: () => !!ZVX.findPanel && ZVX.findPanel.isOpen() && document.activeElement.value === 'abc',
  },
];

for (const c of OPENERS) {
  test(`${c.road} before the later script has run opens what it opens once it has`, async () => {
    const { page, errors, release } = await heldPage();
    await c.open(page);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await page.evaluate(c.opened), false, 'nothing opens while the later script is held');
    await release();
    await page.waitForFunction(c.opened, null, { timeout: 5000 });
    assert.equal(await toastText(page), '');
    assert.deepEqual(errors, []);
    await page.close();
  });
}
