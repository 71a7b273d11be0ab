// A window started to open a file: no sample document is built first, and
// a file that does not open still leaves the window with a new document.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHost, launchBrowser } from './harness.mjs';
import { docText } from './saveroad-helpers.mjs';

const dir = mkdtempSync(join(tmpdir(), 'zvx-startup-open-'));
let browser;
after(async () => { await browser?.close(); rmSync(dir, { recursive: true, force: true }); });

// Counts the page's calls of newDocument from the first script on.
function countNewDocuments() {
  let zvx;
  Object.defineProperty(window, 'ZVX', {
    configurable: true,
    get() { return zvx; },
    set(v) {
      // Every script assigns window.ZVX again (the same object).
      if (v === zvx) return;
      zvx = v;
      let api;
      Object.defineProperty(v, 'docapi', {
        configurable: true, enumerable: true,
        get() { return api; },
        set(a) {
          api = a;
          const real = a.newDocument;
          window.__newDocs = 0;
          a.newDocument = function () { window.__newDocs++; return real.apply(this, arguments); };
        },
      });
    },
  });
}

async function startWith(pending) {
  const host = await startHost({ pending });
  browser = browser || await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.addInitScript(countNewDocuments);
  const page = await context.newPage();
  await page.goto(host.url);
  return { host, page, context };
}

test('start-up: a named file opens without a sample first; a broken one ends in a new document', async () => {
  const good = join(dir, 'good.html');
  writeFileSync(good, docText('ファイルの本文'));
  const broken = join(dir, 'broken.html');
  writeFileSync(broken, 'not a document');

  const cases = [
    { pending: [good], newDocs: 0, path: good, text: 'ファイルの本文' },
    { pending: [broken], newDocs: 1, path: null, dialog: true },
    { pending: [], newDocs: 1, path: null },
  ];
  for (const c of cases) {
    const { host, page, context } = await startWith(c.pending);
    try {
      if (c.dialog) {
        // The open error is shown; once it is answered the start-up goes on.
        await page.waitForSelector('.zvx-modal .zvx-modal-foot button', { timeout: 15000 });
        await page.click('.zvx-modal .zvx-modal-foot button');
      }
      await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
      const got = await page.evaluate(() => ({
        newDocs: window.__newDocs, path: ZVX.doc.path || null,
        text: ZVX.docapi.frameDoc().querySelector('.page p')?.textContent ?? null,
      }));
      assert.equal(got.newDocs, c.newDocs, JSON.stringify(c.pending));
      assert.equal(got.path, c.path, JSON.stringify(c.pending));
      if (c.text) assert.equal(got.text, c.text);
      else assert.notEqual(got.text, null, 'a document is open');
    } finally {
      await context.close();
      await host.stop();
    }
  }
});
