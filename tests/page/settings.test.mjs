// The application settings dialog and the about box in the real page,
// against the real router: what Save writes to the settings file and gives
// the open document, when the file-manager verb (a desktop entry in the
// host's XDG_DATA_HOME) is sent (stale, changed, unchanged) and what the
// desktop's tools make of it, a failed save, the library panels, and the
// Help menu's manual and about box.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync, existsSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount } from './editing-kit.mjs';
import { binDir } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page, host, appDir;

before(async () => {
  ed = await startEditing();
  page = ed.page;
  host = ed.host;
  appDir = join(host.appData, 'Quarnelbury', 'Zentrivox');
});
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const settingsFile = () => JSON.parse(readFileSync(join(appDir, 'ZentrivoxSetting.json'), 'utf8'));
const shellStatus = async () => (await host.invoke('shell_menu_status')).value;

async function openSettings() {
  await page.evaluate(() => { window.__settings = ZVX.settingsDialog(); return window.__settings.shellStatus; });
  await nextFrames(page);
}
const pressSave = async () => {
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => !document.querySelector('.zvx-modal-foot button.primary[disabled]'));
  await nextFrames(page);
};
const showPanel = (key) => page.click(top(`.zvx-set-cats button[data-cat="${key}"]`));

test('nine panels in order, one shown at a time; Save reads them all and keeps keys it does not edit', async () => {
  await loadBody(page, '<p>x</p>');
  await page.evaluate(() => { ZVX.settings.backupDays = 45; ZVX.settings.inlineEditOff = true; });
  await openSettings();
  assert.deepEqual(await page.locator(top('.zvx-set-cats button')).allInnerTexts(),
    ['フォント', '既定テーマ', 'ページ', '編集', 'ファイルマネージャー', 'カラーテーマ', 'デザインテーマ', 'イラストライブラリ', 'ユーザーパーツ']);
  const visible = () => page.locator(top('.zvx-set-panel')).evaluateAll((els) => els.filter((e) => !e.hidden).map((e) => e.dataset.panel));
  assert.deepEqual(await visible(), ['fonts']);
  await showPanel('editing');
  assert.deepEqual(await visible(), ['editing']);
  // In-place editing was off: ticking it again saves false, and it stays so.
  assert.equal(await page.isChecked(top('#setInlineEdit')), false);
  await page.check(top('#setInlineEdit'));
  await showPanel('margin');
  await page.fill(top('#setMx'), '20');
  await page.selectOption(top('#setPaper'), 'b5');
  await showPanel('fonts');
  await page.fill(top('#setFontBody'), '  "Meiryo",sans-serif ');
  await pressSave();
  assert.equal(await modalCount(page), 0);
  assert.equal(await toastText(page), '設定を保存しました');
  const file = settingsFile();
  assert.equal(file.inlineEditOff, false);
  assert.equal(file.marginX, 20);
  assert.equal(file.defaultPaper, 'b5');
  assert.equal(file.fontBody, '"Meiryo",sans-serif');
  assert.equal(file.backupDays, 45, 'keys the dialog does not edit are written back unchanged');
  assert.equal(await page.evaluate(() => ZVX.settings.inlineEditOff), false);
});

test('the dialogs that name the folder of the user\'s files name the one in use', async () => {
  await loadBody(page, '<p id="x">x</p>');
  const texts = await page.evaluate(async () => {
    const top = () => document.querySelector('#zvx-modal-root .zvx-modal:last-child');
    const close = () => top().querySelector('.x').click();
    // Each dialog names the folder once the native side has answered: wait for the name.
    const settle = async (sel) => {
      for (let i = 0; i < 1000; i++) {
        const m = top();
        if (m && [...m.querySelectorAll(sel)].some((n) => n.textContent.includes('保存先'))) return;
        await new Promise((r) => setTimeout(r, 10));
      }
    };
    const out = {};
    ZVX.settingsDialog();
    await settle('.zvx-modal-foot');
    out.settings = top().querySelector('.zvx-modal-foot').textContent;
    for (const key of ['colorthemes', 'designthemes', 'icons', 'userparts']) {
      out[key] = top().querySelector(`.zvx-set-panel[data-panel="${key}"] .zvx-note`).textContent;
    }
    close();
    ZVX.saveTemplateDialog();
    await settle('.fnote');
    out.template = [...top().querySelectorAll('.fnote')].map((n) => n.textContent).join(' ');
    close();
    ZVX.saveUserPartDialog([ZVX.docapi.frameDoc().getElementById('x')]);
    await settle('.fnote');
    out.userpart = [...top().querySelectorAll('.fnote')].map((n) => n.textContent).join(' ');
    close();
    return out;
  });
  const dir = appDir;
  const want = {
    settings: `保存先: ${dir}/ZentrivoxSetting.json`,
    colorthemes: `${dir}/ColorThemes/ の .json`,
    designthemes: `${dir}/DesignThemes/ の .json`,
    icons: `${dir}/icons/ の .svg`,
    userparts: `${dir}/Parts/ の .json`,
    template: `保存先: ${dir}/Templates/<カテゴリ>/ に .html で保存`,
    userpart: `保存先: ${dir}/Parts/ に .json で保存します`,
  };
  for (const [key, text] of Object.entries(want)) {
    assert.ok(texts[key].includes(text), `${key}: ${texts[key]}`);
    assert.doesNotMatch(texts[key], /%APPDATA%|\\/, key);
  }
});

test('Save gives the open document its fonts and only the margins and paper it does not have', async () => {
  const cases = [
    {
      name: 'landscape A3 with its own margins keeps everything but the fonts',
      doc: { paper: 'a3', orientation: 'landscape', pageWidth: 2100, marginX: 0, marginY: 5, printMarginX: 3, printMarginY: 4,
        spMarginX: 8, spMarginY: 9, spFontScale: 1.2, pageNum: false, fontSize: 18, fontBody: 'old', fontMono: 'oldmono' },
      want: { paper: 'a3', orientation: 'landscape', pageWidth: 2100, screenWidth: 0, marginX: 0, marginY: 5, printMarginX: 3,
        printMarginY: 4, spMarginX: 8, spMarginY: 9, spFontScale: 1.2, pageNum: false, fontSize: 18, fontBody: 'serif', fontMono: 'monospace' },
    },
    {
      name: 'a document without margin values takes the new defaults',
      doc: { orientation: 'sideways' },
      want: { paper: 'a4', orientation: 'portrait', pageWidth: 0, screenWidth: 0, marginX: 7, marginY: 10, printMarginX: 0,
        printMarginY: 10, spMarginX: 16, spMarginY: 16, spFontScale: 1, fontBody: 'serif', fontMono: 'monospace' },
    },
  ];
  for (const c of cases) {
    await loadBody(page, '<p>x</p>');
    await page.evaluate((s) => {
      Object.assign(ZVX.settings, { marginX: 12, marginY: 10, printMarginX: 0, printMarginY: 10, spMarginX: 16, spMarginY: 16, spFontScale: 1 });
      delete ZVX.settings.defaultPaper;
      ZVX.doc.settings = s;
      ZVX.doc.settingsSource = 'file';
      ZVX.doc.dirty = false;
    }, c.doc);
    await openSettings();
    assert.match(await page.locator(top('.zvx-set-notice')).innerText(), /HTML内に保存された一時設定/);
    await page.fill(top('#setFontBody'), 'serif');
    await page.fill(top('#setFontMono'), 'monospace');
    await showPanel('margin');
    await page.fill(top('#setMx'), '7');
    await pressSave();
    const r = await page.evaluate(() => ({ s: ZVX.doc.settings, src: ZVX.doc.settingsSource, dirty: ZVX.doc.dirty }));
    assert.deepEqual(r.s, c.want, c.name);
    assert.equal(r.src, 'global', c.name);
    assert.equal(r.dirty, true, c.name);
  }
});

test('Save marks the document changed only when its settings change', async () => {
  const cases = [
    { name: 'nothing changed: a new document stays clean', fill: null, dirty: false },
    { name: 'another body font: the document takes it and is changed', fill: '"Test Font", fantasy', dirty: true },
  ];
  for (const c of cases) {
    await page.evaluate(() => { ZVX.docapi.newDocument(); ZVX.doc.dirty = false; });
    const before = await page.evaluate(() => JSON.stringify(ZVX.doc.settings));
    await openSettings();
    if (c.fill) await page.fill(top('#setFontBody'), c.fill);
    await pressSave();
    const r = await page.evaluate(() => ({ s: JSON.stringify(ZVX.doc.settings), dirty: ZVX.doc.dirty }));
    assert.equal(r.dirty, c.dirty, c.name);
    if (!c.fill) assert.equal(r.s, before, c.name);
  }
});

test('the file-manager verb: sent only when the choice differs or the registration is stale', async () => {
  await loadBody(page, '<p>x</p>');
  await host.invoke('shell_menu_set', { enabled: false });
  const note = () => page.locator(top('#setShellStatus')).innerText();
  const openShell = async () => { await openSettings(); await showPanel('shell'); };

  // Not registered, left unticked: nothing is sent.
  await openShell();
  assert.equal(await note(), 'いまは追加されていません。');
  assert.equal(await page.isChecked(top('#setShellMenu')), false);
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました');
  assert.equal((await shellStatus()).registered, false);

  // Ticked: registered.
  await openShell();
  await page.check(top('#setShellMenu'));
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました（右クリックメニューに追加しました）');
  assert.equal((await shellStatus()).registered, true);
  // The entry starts the editor beside the host, passes the desktop's
  // validator, and GIO offers it for Markdown.
  const entry = join(host.dataHome, 'applications', 'zentrivox-open.desktop');
  const desktopEnv = { ...process.env, XDG_DATA_HOME: host.dataHome };
  assert.ok(readFileSync(entry, 'utf8').includes(`\nExec=${realpathSync(join(binDir, 'zentrivox'))} %f\n`));
  assert.match(readFileSync(entry, 'utf8'), /^MimeType=text\/html;application\/xhtml\+xml;text\/markdown;$/m);
  execFileSync('desktop-file-validate', [entry]);
  assert.match(execFileSync('gio', ['mime', 'text/markdown'], { env: desktopEnv, encoding: 'utf8' }), /zentrivox-open\.desktop/);

  // Registered by another copy of the program: stale. Saving with the box
  // left ticked registers this copy again.
  const other = mkdtempSync(join(tmpdir(), 'zvx-other-'));
  try {
    copyFileSync(join(binDir, 'zvx-invoke'), join(other, 'zvx-invoke'));
    execFileSync(join(other, 'zvx-invoke'), ['shell_menu_set', '{"enabled":true}'], { env: { ...desktopEnv, APPDATA: host.appData } });
  } finally { rmSync(other, { recursive: true, force: true }); }
  assert.equal((await shellStatus()).stale, true);
  await openShell();
  assert.equal(await note(), 'いまは追加されています（.html / .htm / .md）。ただし登録されている場所が、いまの Zentrivox と違います。［保存］すると今の場所に直します。');
  assert.equal(await page.isChecked(top('#setShellMenu')), true);
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました（右クリックメニューに追加しました）');
  assert.equal((await shellStatus()).stale, false);

  // Registered, but the desktop's cache does not list it (no
  // update-desktop-database ran): the note says so, and Save with the box
  // left ticked registers again, which writes the cache.
  rmSync(join(host.dataHome, 'applications', 'mimeinfo.cache'));
  assert.equal((await shellStatus()).visible, false);
  await openShell();
  assert.equal(await note(), 'いまは追加されています（.html / .htm / .md）。ただしファイルマネージャーにはまだ出ません' +
    '（デスクトップのアプリ一覧 mimeinfo.cache に載っていません。desktop-file-utils を入れてから［保存］すると載せ直します）。');
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました（右クリックメニューに追加しました）');
  assert.equal((await shellStatus()).visible, true);

  // Registered and current, left ticked: nothing is sent; unticked: removed.
  await openShell();
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました');
  await openShell();
  await page.uncheck(top('#setShellMenu'));
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました（右クリックメニューから削除しました）');
  assert.equal((await shellStatus()).registered, false);
  assert.equal(existsSync(entry), false);
  assert.doesNotMatch(execFileSync('gio', ['mime', 'text/markdown'], { env: desktopEnv, encoding: 'utf8' }), /zentrivox-open/);

  // Markdown taken out of the entry by hand: partial. The box opens
  // unticked, Save leaves it so; ticking completes the three.
  await host.invoke('shell_menu_set', { enabled: true });
  writeFileSync(entry, readFileSync(entry, 'utf8').replace('text/markdown;', ''));
  assert.equal((await shellStatus()).partial, true);
  await openShell();
  assert.equal(await note(), 'いまは一部の拡張子だけ追加されています（.html / .htm）。［保存］すると3つそろいます。');
  assert.equal(await page.isChecked(top('#setShellMenu')), false);
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました');
  assert.equal((await shellStatus()).partial, true);
  await openShell();
  await page.check(top('#setShellMenu'));
  await pressSave();
  assert.equal(await toastText(page), '設定を保存しました（右クリックメニューに追加しました）');
  assert.deepEqual((await shellStatus()).registeredExts, ['.html', '.htm', '.md']);

  // No applications folder can be written (a file stands where the data
  // folder should be): the box is disabled and Save sends nothing.
  rmSync(host.dataHome, { recursive: true, force: true });
  writeFileSync(host.dataHome, 'not a folder');
  try {
    assert.equal((await shellStatus()).supported, false);
    await openShell();
    assert.equal(await note(), 'この環境では設定できません（このユーザーのアプリケーションの登録先フォルダに書き込めません）。');
    assert.equal(await page.isDisabled(top('#setShellMenu')), true);
    assert.equal(await page.isChecked(top('#setShellMenu')), false);
    await pressSave();
    assert.equal(await toastText(page), '設定を保存しました');
  } finally { rmSync(host.dataHome, { force: true }); }
});

test('a settings file that cannot be written: the dialog stays open and shows why', async () => {
  await loadBody(page, '<p>x</p>');
  const file = join(appDir, 'ZentrivoxSetting.json');
  const kept = readFileSync(file);
  rmSync(file);
  mkdirSync(file);  // a folder in its place: the write cannot replace it
  try {
    await openSettings();
    await page.fill(top('#setFontBody'), 'fantasy');
    await pressSave();
    assert.equal(await modalCount(page), 1);
    const shown = await page.locator(top('[data-role=save-error]')).innerText();
    assert.match(shown, /^設定を保存できませんでした: .+/);
    assert.equal(await toastText(page), shown);
    assert.equal(await page.evaluate(() => ZVX.doc.settings.fontBody === 'fantasy'), false, 'the document is left as it was');
  } finally {
    rmSync(file, { recursive: true, force: true });
    writeFileSync(file, kept);
  }
});

test('user icons: several SVG files added, an unreadable one skipped, a taken name numbered, one deleted', async () => {
  await loadBody(page, '<p>x</p>');
  const dir = mkdtempSync(join(tmpdir(), 'zvx-svgs-'));
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" onload="window.__ranIcon=1"><rect width="10" height="10"/></svg>';
  writeFileSync(join(dir, 'star.SVG'), svg);
  writeFileSync(join(dir, 'moon.svg'), svg);
  try {
    await openSettings();
    await showPanel('icons');
    assert.match(await page.locator(top('[data-panel=icons] [data-role=list]')).innerText(), /^登録なし。/);
    await host.answer([join(dir, 'star.SVG'), join(dir, 'missing.svg'), join(dir, 'moon.svg')]);
    await page.click(top('[data-panel=icons] [data-role=add]'));
    await page.waitForFunction(() => /件追加しました|追加できるSVG/.test(document.getElementById('zvxToast').textContent));
    assert.equal(await toastText(page), '2件追加しました');
    await host.answer([join(dir, 'star.SVG')]);
    await page.click(top('[data-panel=icons] [data-role=add]'));
    await page.waitForFunction(() => document.querySelectorAll('.zvx-set-icon').length === 3);
    const names = await page.locator(top('.zvx-set-icon-name')).allInnerTexts();
    assert.equal(names.length, 3);
    assert.ok(names.includes('star') && names.includes('moon'), names.join());
    assert.ok(names.some((n) => n !== 'star' && n.startsWith('star')), 'the second star got a free numbered name: ' + names.join());
    assert.equal(await page.evaluate(() => window.__ranIcon), undefined, 'an icon file runs nothing');
    // Delete through ×, confirmed.
    await page.hover(top('.zvx-set-icon[title] >> nth=0'));
    await page.click(top('.zvx-set-icon >> nth=0 >> .zvx-set-icon-del'));
    await page.click(top('.zvx-modal-foot button.warn'));
    await page.waitForFunction(() => document.querySelectorAll('.zvx-set-icon').length === 2);
    assert.equal(await toastText(page), '削除しました');
    assert.equal(readdirSync(join(appDir, 'icons')).filter((f) => f.endsWith('.svg')).length, 2);
  } finally { rmSync(dir, { recursive: true, force: true }); }
});

test('user parts: listed with their badge, renamed and deleted at once', async () => {
  await loadBody(page, '<p>x</p>');
  await page.evaluate(async () => {
    await ZVX.userParts.save({ id: 'up-a', name: '挨拶文', html: '<p>こんにちは</p>' });
    await ZVX.userParts.save({ id: 'up-b', name: '社名ヘッダー', html: '<header class="page-header">x</header>', singleton: 'header' });
  });
  await openSettings();
  await showPanel('userparts');
  const rows = () => page.locator(top('[data-panel=userparts] .zvx-theme-row')).allInnerTexts();
  assert.deepEqual((await rows()).map((t) => t.replace(/\s+/g, ' ').trim()), ['挨拶文 名前を変更 削除', '社名ヘッダー ヘッダー 名前を変更 削除']);
  await page.click(top('[data-panel=userparts] .zvx-theme-row[data-id="up-a"] [data-act=rename]'));
  await page.fill(top('#zvxSetUpName'), '  ご挨拶  ');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent === '名前を変更しました');
  assert.equal(await page.evaluate(() => ZVX.userParts.byId('up-a').name), 'ご挨拶');
  await page.click(top('[data-panel=userparts] .zvx-theme-row[data-id="up-b"] [data-act=delete]'));
  await page.click(top('.zvx-modal-foot button.warn'));
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent === '削除しました');
  assert.deepEqual((await rows()).map((t) => t.split(/\s/)[0]), ['ご挨拶']);
  // Cancel leaves the library changes in place.
  await closeModals(page);
  assert.deepEqual(await page.evaluate(() => ZVX.userParts.list().map((r) => r.name)), ['ご挨拶']);
});

test('saved colour themes: the panel lists them, reloads the folder, and the default theme can be one', async () => {
  await loadBody(page, '<p>x</p>');
  await page.evaluate(() => ZVX.themeLib.save({ id: 'ct-sea', name: '海', tokens: { accent: '#0277bd' } }));
  await openSettings();
  await showPanel('colorthemes');
  const names = () => page.locator(top('[data-panel=colorthemes] .zvx-theme-name')).allInnerTexts();
  assert.deepEqual(await names(), ['海']);
  // A theme that another window saved appears on reload.
  await host.invoke('save_color_theme', { theme: { v: 1, id: 'ct-sand', name: '砂', tokens: { accent: '#a1887f' } } });
  await page.click(top('[data-panel=colorthemes] [data-role=reload]'));
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent === '再読み込みしました');
  assert.deepEqual(await names(), ['海', '砂']);
  await closeModals(page);
  await openSettings();
  await showPanel('theme');
  await page.selectOption(top('#setColorTheme'), 'user:ct-sea');
  await pressSave();
  assert.equal(settingsFile().defaultColorTheme, 'user:ct-sea');
});

test('the Help menu: the about box lists the linked libraries with their notices; the manual answers', async () => {
  await host.emit('menu', 'about');
  await page.waitForSelector('.zvx-about');
  // The box takes the focus once it is shown, later on a loaded machine.
  await page.waitForFunction(() => document.activeElement?.textContent === '閉じる', null, { timeout: 5000 }).catch(() => {});
  const about = await page.evaluate(() => ({
    title: document.querySelector('.zvx-modal h2').textContent,
    version: document.querySelector('.zvx-about-ver').textContent,
    libs: Array.from(document.querySelectorAll('.zvx-about-oss > .zvx-about-lib summary b')).map((b) => b.textContent),
    focus: document.activeElement.textContent,
  }));
  const version = (await host.invoke('app_version')).value;
  assert.equal(about.title, 'バージョン情報');
  assert.equal(about.version, 'Version ' + version);
  assert.equal(about.focus, '閉じる');
  const native = (await host.invoke('app_notices')).value;
  assert.deepEqual(about.libs, [...native.libraries.map((l) => l.name), ...native.licenses.map((l) => l.id)]);
  for (const want of ['webkit2gtk', 'zlib', 'LGPL-2.1']) assert.ok(about.libs.includes(want), want);
  // A notice is shown as text, whatever it holds.
  assert.equal(await page.locator('.zvx-about-text').first().evaluate((e) => e.children.length), 0);
  await closeModals(page);

  await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
  await host.emit('menu', 'manual');
  await page.waitForTimeout(500);
  assert.notEqual(await toastText(page), 'この機能はまだ使えません');
  await closeModals(page);
});

test('the about box without the native version still opens', async () => {
  const shown = await page.evaluate(async () => {
    const orig = ZVX.host.invoke;
    ZVX.host.invoke = (cmd, args) => (cmd === 'app_version' ? Promise.reject('x') : orig.call(ZVX.host, cmd, args));
    try {
      await ZVX.aboutDialog();
      return document.querySelector('.zvx-about-ver').textContent;
    } finally { ZVX.host.invoke = orig; }
  });
  assert.equal(shown, 'Version 1.0.5');
});

test('in WebKitGTK the settings panels switch, Save reads a hidden one, and the about box lists the notices', async (t) => {
  const skip = webkitSkipReason();
  if (skip) return t.skip(skip);
  const probe = `(async function () {
    var h = ZVX.settingsDialog();
    await h.shellStatus;
    h.body.querySelector('[data-cat=margin]').click();
    var shown = Array.prototype.filter.call(h.body.querySelectorAll('.zvx-set-panel'), function (p) { return !p.hidden; })
      .map(function (p) { return p.getAttribute('data-panel'); });
    h.body.querySelector('[data-cat=fonts]').click();
    h.body.querySelector('#setPmx').value = '9';
    h.el.querySelector('.zvx-modal-foot button.primary').click();
    await new Promise(function (r) { setTimeout(r, 300); });
    var saved = ZVX.settings.printMarginX;
    await ZVX.aboutDialog();
    var libs = document.querySelectorAll('.zvx-about-oss > .zvx-about-lib').length;
    var logo = document.querySelector('.zvx-about-logo').getBoundingClientRect().width;
    return [shown, saved, libs, logo];
  })()`;
  const r = await runWebkitSteps(host.url, [{ script: probe, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  const [shown, saved, libs, logo] = r.results[0].value;
  assert.deepEqual(shown, ['margin']);
  assert.equal(saved, 9);
  assert.ok(libs > 10, 'libraries listed: ' + libs);
  assert.equal(logo, 88);
});
