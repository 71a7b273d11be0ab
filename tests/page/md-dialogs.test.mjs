// Markdown import in the real page and router: the options dialog of file
// and drop imports, the paste dialog (new document or insertion), and the
// new document built from a conversion (title, themes, settings, save folder).
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEditing, loadBody, inTopModal, closeDialogs, modalCount, toastText, bodyHtml } from './editing-kit.mjs';

let ed, page, errors, dir;

before(async () => {
  ed = await startEditing();
  ({ page, errors } = ed);
  dir = mkdtempSync(join(tmpdir(), 'zvx-mdd-'));
});
after(async () => { await ed?.stop(); rmSync(dir, { recursive: true, force: true }); });
// Chromium reports a handler attribute it blocks as soon as the markup is
// parsed, even in an inert template; the tests check that none ever ran.
const blockedHandler = /^Executing inline event handler violates/;
afterEach(async () => { await closeDialogs(page); assert.deepEqual(errors.filter((e) => !blockedHandler.test(e)), []); });

const waitModal = (title) => page.waitForFunction((t) => {
  const h = document.querySelector('#zvx-modal-root .zvx-modal:last-child h2');
  return h && h.textContent === t;
}, title);
const clickButton = (label) => page.evaluate((l) => {
  const box = document.querySelector('#zvx-modal-root .zvx-modal:last-child');
  [...box.querySelectorAll('.zvx-modal-foot button')].find((b) => b.textContent === l).click();
}, label);
const docState = () => page.evaluate(() => ({
  title: ZVX.docapi.docTitle(), name: ZVX.doc.displayName, path: ZVX.doc.path, dirty: ZVX.doc.dirty,
  saveDir: ZVX.doc.saveDir || null, tc: ZVX.doc.tc, td: ZVX.doc.td, scale: ZVX.doc.settings.fontScale,
  body: ZVX.docapi.frameDoc().querySelector('.page-body').innerHTML,
}));

test('file import: options dialog with the text read, then a new unsaved document beside the .md', async () => {
  const md = join(dir, 'notes.md');
  writeFileSync(md, 'text *one*\n\n- 📁 src — sources\n  - 📄 a.js\n');
  await loadBody(page, '<p>old</p>');
  await page.evaluate(() => { ZVX.docapi.setTheme('tc-ocean', 'td-soft'); ZVX.doc.settings.fontScale = 1.1; });
  const running = page.evaluate((p) => ZVX.mdImport.importPathWithDialog(p), md);
  await waitModal('Markdown を取り込み');
  const shown = await page.evaluate(() => {
    const b = document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-modal-body');
    return { lead: b.querySelector('.zvx-mdi-lead').textContent, peek: b.querySelector('#mdiPeek').value,
      tree: !!b.querySelector('#mdiTree'), focus: document.activeElement.id };
  });
  assert.equal(shown.lead, 'notes.md を Zentrivox の文書に変換します。');
  assert.match(shown.peek, /^text \*one\*\n/);
  assert.equal(shown.tree, true);
  await page.selectOption(inTopModal('#mdiHead'), 'section');
  await page.uncheck(inTopModal('#mdiTree'));
  await clickButton('取り込む');
  await running;
  const s = await docState();
  assert.deepEqual({ ...s, body: undefined }, {
    title: 'notes', name: 'notes.html', path: null, dirty: true, saveDir: dir + '/',
    tc: 'tc-ocean', td: 'td-soft', scale: 1.1, body: undefined,
  });
  assert.match(s.body, /<em>one<\/em>/);
  assert.doesNotMatch(s.body, /class="fs"/, 'the unticked folder-tree box keeps a plain list');
  assert.match(await toastText(page), /^取り込みました: notes\.md（保存先は \.md と同じフォルダが初期表示になります）/);
  assert.equal(await page.evaluate(() => ZVX.state.ui.mdHeadingMode), 'section');
  await page.evaluate(() => { ZVX.state.ui.mdHeadingMode = 'title'; });
});

test('file import: cancel and a read failure leave the open document as it was', async () => {
  await loadBody(page, '<p>kept</p>');
  const md = join(dir, 'plain.md');
  writeFileSync(md, '# Head\n\nbody\n');
  const running = page.evaluate((p) => ZVX.mdImport.importPathWithDialog(p), md);
  await waitModal('Markdown を取り込み');
  assert.equal(await page.evaluate(() => !!document.querySelector('#mdiTree')), false, 'no tree box without a tree');
  await page.keyboard.press('Escape');
  await running;
  assert.equal(await bodyHtml(page), '<p>kept</p>');

  const failed = page.evaluate((p) => ZVX.mdImport.importPathWithDialog(p), join(dir, 'missing.md'));
  await waitModal('Zentrivox');
  const msg = await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-dialog-msg').textContent);
  assert.match(msg, /^ファイルを読み取れませんでした:/);
  await clickButton('OK');
  await failed;
  assert.equal(await bodyHtml(page), '<p>kept</p>');
});

// A 2 x 1 PNG, red and blue.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==', 'base64');
const ZVX_PLACEHOLDER_START = 'data:image/svg+xml,<sv';

test('file import: images beside the .md come in embedded or as references; missing ones are named', async () => {
  const root = join(dir, 'readme-images');
  mkdirSync(join(root, 'docs'), { recursive: true });
  mkdirSync(join(root, 'assets'), { recursive: true });
  writeFileSync(join(root, 'assets', 'logo.png'), PNG);
  writeFileSync(join(root, 'assets', 'not-image.png'), 'plain text');
  const md = join(root, 'docs', 'README.md');
  writeFileSync(md, '# Readme\n\n![logo](../assets/logo.png)\n\n![gone](gone.png)\n\n' +
    'inline ![again](../assets/logo.png) and ![broken](../assets/not-image.png)\n');

  /** Imports with the chosen image mode; answers the note; the images of the document. */
  async function importWith(mode) {
    await loadBody(page, '<p>old</p>');
    const running = page.evaluate((p) => ZVX.mdImport.importPathWithDialog(p), md);
    await waitModal('Markdown を取り込み');
    assert.equal(await page.evaluate(() => document.querySelector('#mdiImg').value), 'embed');
    await page.selectOption(inTopModal('#mdiImg'), mode);
    await clickButton('取り込む');
    // The import goes on; the note names what did not come in.
    await waitModal('Markdown の取り込み');
    const note = await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-dialog-msg').innerText);
    await clickButton('OK');
    await running;
    const imgs = await page.evaluate(async () => {
      const list = [...ZVX.docapi.frameDoc().querySelectorAll('.page-body img')];
      await Promise.all(list.map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; }))));
      return list.map((i) => ({ alt: i.alt, src: i.getAttribute('src').slice(0, 22), abs: i.getAttribute('data-zvx-abspath'),
        shown: i.naturalWidth, placeholder: i.getAttribute('src') === ZVX.IMG_PLACEHOLDER }));
    });
    return { note, imgs };
  }

  const e = await importWith('embed');
  assert.match(e.note, /^次の画像は見つからないか読み込めなかったため、取り込めませんでした/);
  assert.match(e.note, /・gone\.png\n・\.\.\/assets\/not-image\.png$/);
  assert.deepEqual(e.imgs.map((i) => [i.alt, i.src, i.abs, i.shown > 0 || i.placeholder]), [
    ['logo', 'data:image/png;base64,', null, true],
    ['gone', ZVX_PLACEHOLDER_START, null, true],
    ['again', 'data:image/png;base64,', null, true],
    ['broken', ZVX_PLACEHOLDER_START, null, true],
  ]);
  assert.equal(e.imgs[0].shown, 2);
  // The saved file is one file: no path of the Markdown's folder in it.
  const saved = await page.evaluate(() => ZVX.docapi.exportHtml(true));
  assert.doesNotMatch(saved, /assets\/logo\.png|gone\.png/);
  assert.match(saved, /src="data:image\/png;base64,/);

  const r = await importWith('ref');
  assert.deepEqual(r.imgs.map((i) => [i.alt, i.src, i.abs]), [
    ['logo', 'data:image/png;base64,', join(root, 'assets', 'logo.png')],
    ['gone', ZVX_PLACEHOLDER_START, null],
    ['again', 'data:image/png;base64,', join(root, 'assets', 'logo.png')],
    ['broken', ZVX_PLACEHOLDER_START, null],
  ]);
  // Saved beside the .md, the reference is written relative to the saved file.
  const refSaved = await page.evaluate((p) => { ZVX.doc.path = p; return ZVX.docapi.exportHtml(true); }, join(root, 'docs', 'README.html'));
  assert.match(refSaved, /<img src="\.\.\/assets\/logo\.png" alt="logo"/);
  await page.evaluate(() => { ZVX.doc.path = null; });
});

test('menu import goes through the native open dialog; a dropped file has no save folder', async () => {
  const md = join(dir, 'menu.md');
  writeFileSync(md, '---\ntitle: From front\n---\nbody\n');
  await ed.host.answer(md);
  const running = page.evaluate(() => ZVX.mdImport.importDialog());
  await waitModal('Markdown を取り込み');
  await page.keyboard.press('Control+Enter');
  await running;
  assert.equal((await docState()).title, 'From front');

  await ed.host.answer(null);
  await page.evaluate(() => ZVX.mdImport.importDialog());
  assert.equal(await modalCount(page), 0, 'a cancelled open dialog does nothing');

  const dropped = page.evaluate(() => ZVX.mdImport.importDropped(new File(['## dropped\n'], 'drop.md')));
  await waitModal('Markdown を取り込み');
  await clickButton('取り込む');
  await dropped;
  const s = await docState();
  assert.equal(s.name, 'drop.html');
  assert.equal(s.saveDir, null);
  assert.match(await toastText(page), /（保存時に保存先を指定してください）$/);
});

test('paste into a new document: no heading gives the default title; blank text is refused', async () => {
  await loadBody(page, '<p>x</p>');
  const confirmCalls = await page.evaluate(() => {
    window.__asked = 0;
    ZVX.mdImport.pasteDialog({ confirmDiscard: () => { window.__asked++; return Promise.resolve(true); } });
    return window.__asked;
  });
  assert.equal(confirmCalls, 0);
  await waitModal('Markdown を貼り付けて取り込み');
  // The dialog takes the focus a moment after it appears.
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'mdpText');
  await clickButton('取り込む');
  assert.equal(await toastText(page), 'Markdown を貼り付けてください');
  assert.equal(await modalCount(page), 1);
  await page.fill(inTopModal('#mdpText'), 'just text\n');
  await clickButton('取り込む');
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  const s = await docState();
  assert.deepEqual([s.title, s.name, s.dirty, await page.evaluate(() => window.__asked)], ['ドキュメント', 'ドキュメント.html', true, 1]);
  assert.equal(await toastText(page), '取り込みました（保存は「名前を付けて保存」になります）');
});

test('paste insertion: cleaned, the level-1 heading kept large, one undo step; view mode cannot insert', async () => {
  await loadBody(page, '<p id="a">first</p><p>last</p>');
  await page.evaluate(() => {
    const p = ZVX.docapi.frameDoc().getElementById('a');
    ZVX.editor.select([p]);
    ZVX.mdImport.pasteDialog({ where: 'insert', pos: 'after', target: p });
  });
  await waitModal('Markdown を貼り付けて取り込み');
  const why = await page.evaluate(() => document.querySelector('#mdpWhy').textContent);
  assert.match(why, /^選択中の「.+」を基準に入れます。$/);
  await page.fill(inTopModal('#mdpText'),
    '# Big\n\n<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" onerror="window.__hit=1">\n\n<a href="javascript:window.__hit=1">go</a> text\n');
  await clickButton('取り込む');
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 0);
  const html = await bodyHtml(page);
  assert.match(html, /^<p id="a">first<\/p><h2 class="title-lg">Big<\/h2>/);
  assert.doesNotMatch(html, /onerror|javascript:/);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  assert.equal(await page.evaluate(() => ZVX.state.ui.lastInsertPos), 'after');
  await page.evaluate(() => ZVX.editor.undo());
  assert.equal(await bodyHtml(page), '<p id="a">first</p><p>last</p>');

  await page.evaluate(() => { ZVX.editor.setMode('view'); ZVX.mdImport.pasteDialog({ where: 'insert' }); });
  await waitModal('Markdown を貼り付けて取り込み');
  const v = await page.evaluate(() => ({
    disabled: document.querySelector('input[name="mdpWhere"][value="insert"]').disabled,
    checked: document.querySelector('input[name="mdpWhere"]:checked').value,
    why: document.querySelector('#mdpWhy').textContent,
  }));
  assert.deepEqual(v, { disabled: true, checked: 'new', why: '※ 挿入は編集モードのときに使えます（F5 で切り替え）。' });
  await page.evaluate(() => ZVX.editor.setMode('edit'));
});

test('paste dialog: the folder-tree box follows the text; "inside" only for a container target', async () => {
  await loadBody(page, '<div class="block" id="b"><p>in</p></div><p id="p">x</p>');
  await page.evaluate(() => ZVX.mdImport.pasteDialog({ where: 'insert', pos: 'inside', target: ZVX.docapi.frameDoc().getElementById('p') }));
  await waitModal('Markdown を貼り付けて取り込み');
  const r1 = await page.evaluate(() => ({
    inside: !!document.querySelector('input[name="mdpPos"][value="inside"]'),
    pos: document.querySelector('input[name="mdpPos"]:checked').value,
    tree: document.querySelector('#mdpTreeRow').hidden,
  }));
  assert.deepEqual(r1, { inside: false, pos: 'after', tree: true });
  await page.fill(inTopModal('#mdpText'), '- 📁 a\n  - 📄 b\n');
  assert.equal(await page.evaluate(() => document.querySelector('#mdpTreeRow').hidden), false);
  await closeDialogs(page);
  await page.evaluate(() => ZVX.mdImport.pasteDialog({ where: 'insert', pos: 'inside', target: ZVX.docapi.frameDoc().getElementById('b') }));
  await waitModal('Markdown を貼り付けて取り込み');
  assert.equal(await page.evaluate(() => document.querySelector('input[name="mdpPos"]:checked').value), 'inside');
});

test('the menu actions of Markdown, AI import and shared boxes open their dialogs', async () => {
  await loadBody(page, '<p>x</p>');
  const titles = {
    import_md_paste: 'Markdown を貼り付けて取り込み',
    import_ai: 'コンパクト版Zentrivo HTMLを取り込み',
    export_md: 'Markdown（.md）で書き出し',
    share_replace: '共有コンテナの一括置換',
  };
  for (const [action, title] of Object.entries(titles)) {
    await page.evaluate(() => { document.getElementById('zvxToast')?.replaceChildren(); });
    await page.evaluate((a) => { ZVX.action(a); }, action);
    await waitModal(title);
    await closeDialogs(page);
  }
  const md = join(dir, 'menu2.md');
  writeFileSync(md, 'x\n');
  await ed.host.answer(md);
  await page.evaluate(() => { ZVX.doc.dirty = false; ZVX.action('import_md'); });
  await waitModal('Markdown を取り込み');
  assert.notEqual(await page.evaluate(() => document.getElementById('zvxToast')?.textContent || ''), 'この機能はまだ使えません');
});
