// A file of the program's own installation (the manual under
// share/zentrivox) opens as a document without a path: a save asks for a
// new place and the installed copy stays as it was. A copy of the same
// file elsewhere opens with its path as usual. The host runs as an
// installed copy: P/bin beside P/share/zentrivox.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { binDir, startHost, launchBrowser, openPage, repoRoot } from './harness.mjs';

let prefix, host, browser, page;
const manualPage = () => join(prefix, 'share', 'zentrivox', 'manual', '00_index.html');

before(async () => {
  prefix = mkdtempSync(join(tmpdir(), 'zvx-installed-'));
  mkdirSync(join(prefix, 'bin'));
  mkdirSync(join(prefix, 'share', 'zentrivox', 'manual'), { recursive: true });
  copyFileSync(join(binDir, 'zvx-invoke'), join(prefix, 'bin', 'zvx-invoke'));
  copyFileSync(join(repoRoot, 'manual', '00_index.html'), manualPage());
  // The other resource folders the page starts with, from the source tree.
  for (const folder of ['illust', 'templates', 'zentrivo', 'zentrivo_compact']) {
    symlinkSync(join(repoRoot, folder), join(prefix, 'share', 'zentrivox', folder));
  }
  host = await startHost({ exe: join(prefix, 'bin', 'zvx-invoke') });
  browser = await launchBrowser();
  ({ page } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
});
after(async () => {
  await browser?.close();
  await host?.stop();
  rmSync(prefix, { recursive: true, force: true });
});

/** Opens the file and saves with Ctrl+S's road; answers what the save dialog was asked (null: not asked). */
async function openAndSave(path) {
  return page.evaluate(async (p) => {
    const asked = [];
    const saveDialog = ZVX.host.saveFileDialog;
    ZVX.host.saveFileDialog = (proposal) => { asked.push(proposal); return Promise.resolve(null); };
    try {
      const opened = await ZVX.openPath(p);
      const seen = { opened, path: ZVX.doc.path, name: ZVX.doc.displayName, toast: document.getElementById('zvxToast').textContent };
      ZVX.editor.markDirty();
      await ZVX.doSave(false);
      return { ...seen, asked: asked.length ? asked[0] : null };
    } finally {
      ZVX.host.saveFileDialog = saveDialog;
    }
  }, path);
}

test('the installed manual opens without its path and a save asks for a new place', async () => {
  const bytes = readFileSync(manualPage());
  const got = await openAndSave(manualPage());
  assert.equal(got.opened, true);
  assert.equal(got.path, null);
  assert.equal(got.name, '00_index.html');
  assert.equal(got.toast, '開きました: 00_index.html（Zentrivox に付属のファイルです。保存するときは保存先を選んでください）');
  assert.match(String(got.asked), /00_index\.html$/);
  assert.deepEqual(readFileSync(manualPage()), bytes, 'the installed copy is untouched');
  // Through a link or with ".." in the path it is the same file.
  const viaDots = join(prefix, 'bin', '..', 'share', 'zentrivox', 'manual', '.', '00_index.html');
  assert.equal((await host.invoke('file_stamp', { path: viaDots })).value.installed, true);
});

test('a copy of the manual outside the installation opens with its path', async () => {
  const own = join(host.appData, 'mine.html');
  copyFileSync(manualPage(), own);
  const got = await openAndSave(own);
  assert.equal(got.path, own);
  assert.equal(got.asked, null, 'saved in place');
  assert.equal((await host.invoke('file_stamp', { path: own })).value.installed, undefined);
});
