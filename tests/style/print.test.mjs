// Printing: a long table repeats its header row on every printed page, and
// the ledger theme pushes the footer to the last page's bottom edge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { PRINT_FIXTURE, CHROMIUM_ARGS, fileUrl } from './library.mjs';

function has(cmd) {
  try { execFileSync('sh', ['-c', `command -v ${cmd}`], { stdio: 'ignore' }); return true; } catch { return false; }
}
const SKIP = has('pdftotext') && has('pdfinfo') ? false : 'pdftotext/pdfinfo (poppler-utils) not installed';

let browser; let dir;
before(async () => {
  if (SKIP) return;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-style-print-'));
});
after(async () => {
  await browser?.close();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a long table repeats its header on every page; the footer prints once at the end', { skip: SKIP }, async () => {
  const page = await browser.newPage();
  await page.goto(fileUrl(PRINT_FIXTURE));
  const pdf = path.join(dir, 'table.pdf');
  await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
  await page.close();
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
  assert.ok(pages >= 2, `the table spans several pages (${pages})`);
  for (let n = 1; n <= pages; n++) {
    const text = execFileSync('pdftotext', ['-f', String(n), '-l', String(n), '-layout', pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /HEADCODE/, `header row on page ${n}`);
    assert.equal(/FOOTERLEFT/.test(text), n === pages, `footer only on the last page (page ${n})`);
  }
});
