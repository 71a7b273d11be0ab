// The bridge without the native host (an ordinary browser): the command
// emulation that keeps lists and dialogs usable during development. There is
// no router here by definition; the page files are served as they are.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';

let browser, page;
const ORIGIN = 'http://zvx.test';

before(async () => {
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.route(`${ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === '/') {
      return route.fulfill({ contentType: 'text/html; charset=utf-8', body: '<!DOCTYPE html><html><head></head><body>' +
        '<div id="zvx-modal-root"></div><div id="zvxToast" class="zvx-toast"></div>' +
        '<script src="/js/shell/bridge.js"></script><script src="/js/shell/icons.js"></script><script src="/js/shell/dialogs.js"></script>' +
        '<script src="/js/document/safedom.js"></script><script src="/js/document/sanitize.js"></script></body></html>' });
    }
    return route.fulfill({ contentType: 'text/javascript; charset=utf-8', body: readFileSync(join(repoRoot, 'frontend', path)) });
  });
  await page.goto(`${ORIGIN}/`);
});

after(async () => {
  await browser?.close();
});

const call = (cmd, args) => page.evaluate(([cmd, args]) => ZVX.host.invoke(cmd, args)
  .then((value) => ({ value }), (error) => ({ error: String(error) })), [cmd, args]);

test('without the host: no native dialogs, no new windows, no events', async () => {
  const r = await page.evaluate(async () => ({
    isNative: ZVX.host.isNative,
    dialogs: await Promise.all([ZVX.host.openFileDialog(), ZVX.host.saveFileDialog('a.html'), ZVX.host.pickFolder(),
      ZVX.host.pickSvgFiles(), ZVX.host.pickMediaFile('audio')]),
    spawn: await ZVX.host.spawnNewWindow('x.html', 1),
    off: typeof (await ZVX.host.onFileDropped(() => {})),
  }));
  assert.deepEqual(r, { isNative: false, dialogs: [null, null, null, null, null], spawn: false, off: 'function' });
});

test('emulated commands follow the native rules', async () => {
  const cases = [
    ['app_version', {}, { value: '1.0.5 (browser)' }],
    ['read_text_file', { path: 'C:\\a.html' }, { error: 'ブラウザモードではファイルを読めません' }],
    ['write_text_file', { path: 'C:\\a.html', contents: 'x' }, { error: 'ブラウザモードではファイルを書けません' }],
    ['md_to_html', { text: '<h1>t</h1>' }, { value: '<h1>t</h1>' }],
    ['eps_to_image', { path: 'a.eps' }, { error: 'ブラウザモードではこの操作はできません' }],
    ['file_stamp', { path: 'a' }, { value: null }],
    ['unique_path', { path: 'C:\\d\\a.html' }, { value: 'C:\\d\\a.html' }],
    ['zentrivo_compact_text', { name: 'skill.md' }, { error: '知らないファイル名です: skill.md' }],
    ['open_user_icons_dir', {}, { value: null }],
    ['no_such_command', {}, { value: null }],
  ];
  for (const [cmd, args, want] of cases) assert.deepEqual(await call(cmd, args), want, cmd);
  assert.match((await call('md_to_html', { text: '# title' })).error, /Markdown/);
  // Settings and state merge their top-level keys, as the native side does.
  await call('save_app_json', { name: 'settings', data: { a: 1, b: { c: 2 } } });
  await call('save_app_json', { name: 'settings', data: { b: { d: 3 } } });
  assert.deepEqual(await call('load_app_json', { name: 'settings' }), { value: { a: 1, b: { d: 3 } } });
  await page.evaluate(() => localStorage.setItem('zvx_state', '{broken'));
  assert.deepEqual(await call('load_app_json', { name: 'state' }), { value: {} });
});

test('the in-memory folder: files, search and backups', async () => {
  await page.evaluate(() => {
    window.__ZVX_VFS = {
      'C:\\docs\\a.html': '<!--{"savedAt":"2024-01-01"}-->A',
      'C:\\docs\\sub\\b.HTM': 'B',
      'C:\\docs\\c.md': 'C',
      'C:\\other\\d.html': 'D',
    };
  });
  assert.deepEqual(await call('read_text_file', { path: 'C:\\docs\\c.md' }), { value: 'C' });
  const direct = await call('find_files', { dir: 'c:/docs' });
  assert.deepEqual(direct.value.files.map((f) => f.path), ['C:\\docs\\a.html']);
  const deep = await call('find_files', { dir: 'C:\\docs\\', recursive: true, exts: ['.htm', 'MD'] });
  assert.deepEqual(deep.value.files.map((f) => [f.path, f.size]), [['C:\\docs\\c.md', 1], ['C:\\docs\\sub\\b.HTM', 1]]);

  const first = await call('backup_file', { path: 'C:\\docs\\a.html' });
  assert.equal(first.value.saved, true);
  // Only the save time changed: the same content as the newest backup.
  await page.evaluate(() => { __ZVX_VFS['C:\\docs\\a.html'] = '<!--{"savedAt":"2025-05-05"}-->A'; });
  assert.deepEqual((await call('backup_file', { path: 'C:\\docs\\a.html' })).value, { saved: false, reason: 'same' });
  assert.deepEqual((await call('backup_file', { path: 'C:\\nope.html' })).value, { saved: false, reason: 'missing' });
  const list = (await call('backup_list', {})).value;
  assert.equal(list.count, 1);
  const restored = await call('backup_restore', { file: first.value.entry.file, dest: 'C:\\docs\\a2.html' });
  assert.deepEqual(restored.value, { path: 'C:\\docs\\a2.html', backedUp: true });
  assert.equal(await page.evaluate(() => __ZVX_VFS['C:\\docs\\a2.html']), '<!--{"savedAt":"2024-01-01"}-->A');
  assert.deepEqual(await call('backup_restore', { file: 'nope' }), { error: 'バックアップの記録が見つかりません' });
});

test('themes, parts and icons live in local storage', async () => {
  await call('save_color_theme', { theme: { id: 't1', name: '青', tokens: {} } });
  assert.deepEqual(await call('save_color_theme', { theme: { id: 't1', name: '紺', tokens: {} } }), { value: '(browser) 紺.json' });
  assert.deepEqual((await call('list_color_themes', {})).value.map((t) => t.name), ['紺']);
  const names = [];
  for (const overwrite of [false, false, true]) {
    names.push((await call('save_user_icon', { name: 'icon.svg', svg: '<svg/>', overwrite })).value);
  }
  assert.deepEqual(names, ['icon', 'icon_2', 'icon']);
  assert.deepEqual((await call('list_user_icons', {})).value.map((i) => i.name).sort(), ['icon', 'icon_2']);
});

test('a user icon keeps its drawing and loses whatever could run or reach outside', async () => {
  await page.evaluate(() => { localStorage.clear(); });
  const icons = [
    ['anim', '<svg viewBox="0 0 10 10"><a href="#x"><set attributeName="href" to="javascript:alert(1)"/>' +
      '<animate attributeName="href" values="javascript:alert(1)"/><rect width="5" height="5"/></a></svg>'],
    ['events', '<svg width="20" height="10" onload="alert(1)"><circle r="3" onclick="alert(1)"/>' +
      '<script>alert(1)</script><foreignObject><img src=x onerror=alert(1)></foreignObject></svg>'],
    ['urls', '<svg viewBox="0 0 4 4"><a href="java\tscript:alert(1)"><path d="M0 0h4"/></a>' +
      '<use href="https://example.com/s.svg#a"/><use href="#svg_local"/>' +
      '<style>@import url(https://example.com/a.css); .a{fill:url(https://example.com/p)}</style></svg>'],
  ];
  for (const [name, svg] of icons) await call('save_user_icon', { name: name + '.svg', svg, overwrite: true });
  const src = await page.evaluate(async () => {
    await ZVX.reloadUserIcons();
    return Object.fromEntries(ZVX.icons.userIds.map((id) => [id, ZVX.icons.src[id]]));
  });
  assert.deepEqual(Object.keys(src).sort(), ['svg_u_anim', 'svg_u_events', 'svg_u_urls']);
  const all = Object.values(src).join('\n');
  for (const bad of [/<set\b/, /<animate/i, /onload|onclick|onerror/, /<script/, /foreignObject/i, /javascript/i,
    /example\.com/, /@import/]) assert.doesNotMatch(all, bad);
  assert.match(src.svg_u_anim, /<rect width="5" height="5"><\/rect>/);
  assert.match(src.svg_u_events, /viewBox="0 0 20 10"/);
  assert.match(src.svg_u_urls, /<use href="#svg_local"><\/use>/);
});

test('the whole page starts in a plain browser from a static server, with the icons beside it', async () => {
  // A static server of the repository: the page under /frontend/, the icon
  // definition file under /illust/, nothing else behind it.
  const STATIC = 'http://zvx-static.test';
  const TYPES = { html: 'text/html', js: 'text/javascript', css: 'text/css', svg: 'image/svg+xml', json: 'application/json' };
  const other = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  const errors = [];
  other.on('pageerror', (e) => errors.push(String(e)));
  other.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await other.route(`${STATIC}/**`, (route) => {
    const rel = decodeURIComponent(new URL(route.request().url()).pathname).replace(/^\/+/, '');
    const file = join(repoRoot, rel);
    if (!file.startsWith(repoRoot + '/') || !existsSync(file) || !statSync(file).isFile()) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ contentType: TYPES[rel.split('.').pop()] || 'application/octet-stream', body: readFileSync(file) });
  });
  try {
    await other.goto(`${STATIC}/frontend/index.html`);
    await other.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 20000 });
    const r = await other.evaluate(() => ({
      native: ZVX.host.isNative, failure: !!document.getElementById('zvx-startup-failure'),
      icons: ZVX.icons.ids.length, page: !!ZVX.docapi.frameDoc().querySelector('.page .page-body'),
    }));
    assert.equal(r.native, false);
    assert.equal(r.failure, false);
    assert.ok(r.icons > 0, `${r.icons} icons`);
    assert.equal(r.page, true);
    // The first page-relative place (beside the page) is not found; nothing else may fail.
    assert.deepEqual(errors.filter((e) => !/404/.test(e)), []);
  } finally {
    await other.close();
  }
});
