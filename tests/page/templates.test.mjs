// The template dialogs against the real template library: categories and
// cards from the built-in and user roots, cleaned and sandboxed thumbnails,
// creating a document, saving the current one as a user template; and the
// resolution check of the save road.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, mkdirSync, writeFileSync, copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { startHost, launchBrowser, openPage, binDir } from './harness.mjs';

let host, browser, page, errors;
const userRoot = () => join(host.appData, 'Quarnelbury', 'Zentrivox', 'Templates');

before(async () => {
  host = await startHost();
  // A user template that tries every way of running a script in its thumbnail.
  const dir = join(userRoot(), 'ビジネス文書');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'hostile.html'),
    '<!DOCTYPE html><html><body class="tc-plum"><div class="page"><script>parent.HIT=1</script>' +
    '<p>悪い<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onerror="parent.HIT=2"></p><a href="javascript:parent.HIT=3">x</a></div></body></html>');
  writeFileSync(join(dir, 'nopage.html'), '<p>ページのない文書</p>');
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

afterEach(async () => {
  await page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
});

const dialogState = () => page.evaluate(() => {
  const box = document.querySelector('.zvx-modal:last-child');
  const visible = [...box.querySelectorAll('.zvx-tpl-grid')].filter((g) => g.style.display !== 'none');
  return {
    title: box.querySelector('h2').textContent,
    note: box.querySelector('.zvx-modal-foot .note')?.textContent,
    cats: [...box.querySelectorAll('.zvx-tpl-cat')].map((b) => b.textContent),
    selCat: box.querySelector('.zvx-tpl-cat.sel')?.textContent,
    cards: visible.length === 1 ? [...visible[0].querySelectorAll('.zvx-tpl-card')].map((c) => ({
      name: c.querySelector('.zvx-tpl-name').textContent,
      badge: c.querySelector('.zvx-tpl-badge')?.textContent || '',
      sel: c.classList.contains('sel'),
    })) : null,
    createDisabled: box.querySelector('.zvx-modal-foot button.primary').disabled,
    buttons: [...box.querySelectorAll('.zvx-modal-foot button')].map((b) => b.textContent),
  };
});

test('categories, cards, thumbnails and the create button', async () => {
  await page.evaluate(() => { window.CREATED = []; return ZVX.templateDialog({ onCreate: (t) => { window.CREATED.push(t.title); } }); });
  let s = await dialogState();
  assert.equal(s.title, 'テンプレートから新規作成');
  assert.equal(s.note, 'カードを選んで「この内容で新規作成」。ダブルクリックでも作成します。');
  assert.deepEqual(s.buttons, ['この内容で新規作成', 'テンプレートフォルダを開く', 'キャンセル']);
  // Built-in categories first; the user's templates join the built-in category of the same name.
  assert.deepEqual(s.cats, ['ビジネス文書（5）', '企画・計画（2）', '案内・手順（2）']);
  assert.equal(s.selCat, 'ビジネス文書（5）');
  assert.deepEqual(s.cards.map((c) => c.name), ['請求書', '議事録', '報告書', 'hostile', 'nopage']);
  assert.deepEqual(s.cards.map((c) => c.badge), ['', '', '', 'ユーザー', 'ユーザー']);
  assert.equal(s.createDisabled, true);

  // Every thumbnail is written in turn; none runs a script.
  await page.waitForFunction(() => [...document.querySelectorAll('.zvx-tpl-grid:not([style*="none"]) iframe')]
    .filter((f) => f.contentDocument.querySelector('.page')).length >= 4, null, { timeout: 15000 });
  const frames = await page.evaluate(() => [...document.querySelectorAll('.zvx-tpl-card iframe')].map((f) => ({
    sandbox: f.getAttribute('sandbox'), tab: f.tabIndex,
    doc: f.contentDocument.querySelector('.page') ? f.contentDocument.documentElement.outerHTML : '',
  })));
  for (const f of frames) { assert.equal(f.sandbox, 'allow-same-origin'); assert.equal(f.tab, -1); }
  const hostile = frames[3].doc;
  assert.match(hostile, /class="tc-plum td-comfort"/);
  assert.doesNotMatch(hostile, /<script|onerror|javascript:/i);
  assert.equal(frames[4].doc, '');  // no page: an empty thumbnail
  assert.equal(await page.evaluate(() => window.HIT), undefined);

  // Selecting enables creating; switching category drops the selection.
  await page.click('.zvx-tpl-card:nth-child(2)');
  s = await dialogState();
  assert.deepEqual(s.cards.map((c) => c.sel), [false, true, false, false, false]);
  assert.equal(s.createDisabled, false);
  await page.click('.zvx-tpl-cat:nth-child(2)');
  s = await dialogState();
  assert.equal(s.createDisabled, true);
  assert.deepEqual(s.cards.map((c) => c.name), ['企画書', '月間予定表（横向き）']);
  // The landscape template gets the landscape box.
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-tpl-grid:not([style*="none"]) .zvx-tpl-thumb')[1].style.height), '132px');
  // A double click creates at once and closes.
  await page.dblclick('.zvx-tpl-grid:not([style*="none"]) .zvx-tpl-card:nth-child(1)');
  await page.waitForFunction(() => !document.querySelector('.zvx-modal'));
  assert.deepEqual(await page.evaluate(() => window.CREATED), ['企画書']);
});

test('a refused create keeps the dialog and its selection; the menu action loads the template', async () => {
  await page.evaluate(() => ZVX.templateDialog({ onCreate: () => Promise.resolve(false) }));
  await page.click('.zvx-tpl-card:nth-child(1)');
  await page.click('.zvx-modal-foot button.primary');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
  let s = await dialogState();
  assert.equal(s.cards[0].sel, true);
  assert.equal(s.createDisabled, false);
  await page.evaluate(() => document.querySelector('.zvx-modal .x').click());

  // The File menu's action: the document becomes the template, unsaved and dirty.
  await page.evaluate(() => { ZVX.doc.dirty = false; ZVX.action('new_from_template'); });
  await page.waitForSelector('.zvx-tpl-card');
  // The first card has the keys at once; arrows move between cards.
  const focused = () => page.evaluate(() => document.activeElement.querySelector?.('.zvx-tpl-name')?.textContent);
  await page.waitForFunction(() => document.activeElement && document.activeElement.classList.contains('zvx-tpl-card'));
  assert.equal(await focused(), '請求書');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), '議事録');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('.zvx-modal'));
  const doc = await page.evaluate(() => ({
    dirty: ZVX.doc.dirty, path: ZVX.doc.path, name: ZVX.doc.displayName, td: ZVX.doc.td,
    total: ZVX.docapi.frameDoc().querySelector('.inv-total-amt')?.textContent,
  }));
  assert.deepEqual(doc, { dirty: true, path: null, name: '請求書', td: 'td-ledger', total: '¥198,000' });
});

test('save as template: defaults, the empty-name message, writing and replacing', async () => {
  await page.evaluate(() => ZVX.saveTemplateDialog());
  await page.waitForSelector('#tplName');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'tplName');
  const fields = await page.evaluate(() => ({
    cat: document.getElementById('tplCat').value,
    name: document.getElementById('tplName').value,
    list: [...document.querySelectorAll('#tplCatList option')].map((o) => o.value),
  }));
  assert.deepEqual(fields, { cat: 'マイテンプレート', name: '請求書', list: ['ビジネス文書', '企画・計画', '案内・手順'] });
  await page.fill('#tplName', '  ');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.zvx-dialog-msg');
  assert.equal(await page.evaluate(() => document.querySelector('.zvx-dialog-msg').innerText), 'テンプレート名を入力してください。');
  await page.evaluate(() => document.querySelector('.zvx-modal:last-child .x').click());
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 1);

  await page.evaluate(() => { document.getElementById('tplCat').value = '   '; });
  await page.fill('#tplName', '自分の請求書');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('.zvx-modal'));
  assert.equal(await page.evaluate(() => document.getElementById('zvxToast').textContent), 'テンプレートを保存しました: 自分の請求書.html');
  const file = join(userRoot(), 'マイテンプレート', '自分の請求書.html');
  const text = readFileSync(file, 'utf8');
  assert.match(text, /<!-- Zentrivox:doc /);
  assert.doesNotMatch(text, /<style data-zvx-css>/);  // the minimal form
  // Saved twice: replaced, and listed once with the user badge.
  await page.evaluate(() => ZVX.saveTemplateDialog());
  await page.waitForSelector('#tplName');
  await page.fill('#tplName', '自分の請求書');
  await page.click('.zvx-modal-foot button.primary');
  await page.waitForFunction(() => !document.querySelector('.zvx-modal'));
  const list = await page.evaluate(() => ZVX.host.invoke('list_templates', {}));
  const mine = list.filter((t) => t.category === 'マイテンプレート');
  assert.deepEqual(mine.map((t) => [t.title, t.source]), [['自分の請求書', 'user']]);
});

test('a failing save keeps the dialog open with the system text', async () => {
  // A file where the category folder would go.
  writeFileSync(join(userRoot(), 'ふさがり'), 'x');
  await page.evaluate(() => ZVX.saveTemplateDialog());
  await page.waitForSelector('#tplName');
  // Set directly: typing would open the suggestion list, which takes the
  // next key for itself.
  await page.evaluate(() => { document.getElementById('tplCat').value = 'ふさがり'; });
  await page.focus('#tplName');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.zvx-dialog-msg');
  const msg = await page.evaluate(() => document.querySelector('.zvx-dialog-msg').innerText);
  assert.match(msg, /^保存に失敗しました:\n.*\(os error \d+\)$/);
  await page.evaluate(() => document.querySelector('.zvx-modal:last-child .x').click());
  assert.ok(await page.evaluate(() => !!document.getElementById('tplName')));
});

test('no templates anywhere: no categories, the not-found note, nothing to create', async () => {
  // A copy of the host program in a folder without a source tree around it.
  const dir = mkdtempSync(join(tmpdir(), 'zvx-notpl-'));
  const exe = join(dir, 'a', 'bin', 'zvx-invoke');
  mkdirSync(join(dir, 'a', 'bin'), { recursive: true });
  copyFileSync(join(binDir, 'zvx-invoke'), exe);
  // The icon definitions are needed to start; nothing else of the resources is there.
  mkdirSync(join(dir, 'illust'));
  copyFileSync(join(binDir, '..', '..', 'illust', 'icon-sprites.html'), join(dir, 'illust', 'icon-sprites.html'));
  const { chmodSync } = await import('node:fs');
  chmodSync(exe, 0o755);
  const bare = await startHost({ exe });
  try {
    const { page: p } = await openPage(browser, bare.url);
    await p.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
    await p.evaluate(() => ZVX.templateDialog({}));
    await p.waitForSelector('.zvx-tpl');
    const s = await p.evaluate(() => ({
      cats: document.querySelectorAll('.zvx-tpl-cat').length,
      note: document.querySelector('.zvx-modal-foot .note').textContent,
      disabled: document.querySelector('.zvx-modal-foot button.primary').disabled,
    }));
    assert.deepEqual(s, { cats: 0, note: 'テンプレートが見つかりません。「テンプレートフォルダを開く」から追加できます。', disabled: true });
    // The folder button opens the (new) user folder and keeps the dialog.
    await p.click('.zvx-modal-foot button:has-text("テンプレートフォルダを開く")');
    await p.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.ok(await p.evaluate(() => !!document.querySelector('.zvx-tpl')));
    assert.ok(existsSync(join(bare.appData, 'Quarnelbury', 'Zentrivox', 'Templates')));
    await p.close();
  } finally {
    await bare.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('no page errors', () => {
  // Chromium reports the hostile fixture's inline handler against the page's
  // policy while the cleaner parses it; it never runs (HIT stays unset).
  const csp = /^Executing inline event handler violates the following Content Security Policy/;
  assert.deepEqual(errors.filter((e) => !csp.test(e)), []);
});
