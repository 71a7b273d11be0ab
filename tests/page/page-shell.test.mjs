// The page shell against the real router: start-up order, toolbar, the
// action dispatcher's repeat filter and modal rule, state and settings
// persistence, the bridge's argument rules, and the start-up failure screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHost, launchBrowser, openPage, binDir } from './harness.mjs';

let host, browser, page, errors;

const ready = (p) => p.waitForFunction(
  () => document.body.getAttribute('data-zvx-ready') === '1' || document.getElementById('zvx-startup-failure'),
  null, { timeout: 10000 });

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await ready(page);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const toastText = () => page.evaluate(() => document.getElementById('zvxToast').textContent);
const closeAllModals = () => page.evaluate(() => {
  const root = document.getElementById('zvx-modal-root');
  while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
});

test('scripts load in their order and the toolbar shows its controls', async () => {
  // The page runs two scripts, the build's joins of index.html's two runs of
  // script tags: the start script, and the part editors and importers once
  // the page is ready. Their source maps name the joined files in the order
  // they run. Before them the shell's answers to the start's first calls.
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
  const tags = await page.evaluate(() => [...document.scripts].map((s) => s.getAttribute('src'))
    .filter((src) => !src.startsWith('/__shell__/')));  // the host's own page interface
  assert.deepEqual(tags.map((src) => src.replace(/\?.*/, '')), ['start-answers.js', 'js/page.bundle.js', 'js/page.later.js']);
  const sourcesOf = (file) => page.evaluate(async (f) => (await (await fetch(f + '.map')).json())
    .sources.map((src) => src.replace(/^\.\.\//, '')), file);
  const first = await sourcesOf('js/page.bundle.js');
  const later = await sourcesOf('js/page.later.js');
  const srcs = [...first, ...later];
  // The later script holds what only a user's command opens (the part
  // editors, the importers, the dialogs); what the start and the first
  // screen run stays in the start script.
  assert.ok(later.length > 30, `${later.length} later scripts`);
  for (const src of later) assert.match(src, /^js\/(?:editors|import|dialogs|themes|library|files|shell|editor)\//, src);
  for (const src of ['js/shell/dialogs.js', 'js/shell/state.js', 'js/shell/toolbar.js', 'js/files/files.js', 'js/files/autosave.js',
    'js/files/backup.js', 'js/files/dnd.js', 'js/library/userparts.js', 'js/themes/colorlib.js', 'js/themes/designlib.js',
    'js/dialogs/spacing.js', 'js/import/md-export.js']) {
    assert.ok(first.includes(src), `${src} is in the start script`);
  }
  // Every later script reaches the native side through the bridge, js/main
  // looks up all the others when it starts, the registry needs the QR
  // generator while it loads, and the document runtime comes after the
  // application scripts.
  // Application scripts sit in one folder per subsystem (js/shell/main.js);
  // the order is held by file name so a later move between folders keeps it.
  const app = first.filter((src) => src.startsWith('js/'));
  const name = (src) => src.slice(src.lastIndexOf('/') + 1);
  const at = (file) => srcs.findIndex((src) => src.startsWith('js/') && name(src) === file);
  assert.equal(srcs[0], 'js/shell/bridge.js');
  assert.equal(app[app.length - 1], 'js/shell/main.js');
  // The part editors sit one level deeper, in a folder by kind (js/editors/data/…).
  for (const src of [...app, ...later]) assert.match(src, /^js\/(?:editors\/(?:[a-z]+\/)?|[a-z]+\/)[a-z0-9-]+\.js$/, 'every page script sits in a subsystem folder');
  for (const file of ['icons.js', 'dialogs.js', 'state.js', 'actions.js', 'toolbar.js']) {
    assert.ok(at(file) > 0 && at(file) < at('main.js'), file);
  }
  if (at('qr.js') >= 0 && at('parts.js') >= 0) assert.ok(at('qr.js') < at('parts.js'));
  for (const src of srcs.filter((s) => s.startsWith('runtime/'))) assert.ok(srcs.indexOf(src) > at('main.js'), src);
  assert.equal(new Set(srcs).size, srcs.length, 'no script is loaded twice');
  const toolbar = await page.evaluate(() => [...document.querySelectorAll('.zvx-toolbar [id]')]
    .map((e) => [e.id, e.tagName.toLowerCase(), e.matches('select, input') ? '' : e.textContent.replace(/\s+/g, '')]));
  assert.deepEqual(toolbar, [
    ['modeSwitch', 'div', '編集表示'],
    ['btnModeEdit', 'button', '編集'],
    ['btnModeView', 'button', '表示'],
    ['selColorTheme', 'select', ''],
    ['selDesignTheme', 'select', ''],
    ['selFontSize', 'select', ''],
    ['inpFontPx', 'input', ''],
    ['btnInsertPart', 'button', '＋パーツを追加'],
    ['zoomCtl', 'div', '－100%＋幅に合わせる'],
    ['btnZoomOut', 'button', '－'],
    ['btnZoomReset', 'button', '100%'],
    ['btnZoomIn', 'button', '＋'],
    ['btnZoomFit', 'button', '幅に合わせる'],
    ['btnFmtMarks', 'button', '↵編集記号'],
    ['fileLabel', 'span', '無題'],
  ]);
  const shown = await page.evaluate(() => {
    const r = document.getElementById('btnFmtMarks').getBoundingClientRect();
    return { fmt: r.width > 0, px: document.getElementById('inpFontPx').hidden, failure: !!document.getElementById('zvx-startup-failure') };
  });
  assert.deepEqual(shown, { fmt: true, px: true, failure: false });
  // The icon store holds the definitions, and the page's holder resolves them.
  const icons = await page.evaluate(() => ({
    loaded: ZVX.icons.loaded,
    logo: ZVX.icons.ids.includes('svg_Zentrivox'),
    inHolder: !!document.querySelector('#zvx-sprites svg#svg_Zentrivox'),
    cats: ZVX.icons.cats.length > 0,
  }));
  assert.deepEqual(icons, { loaded: true, logo: true, inHolder: true, cats: true });
  assert.deepEqual(errors, []);
});

test('a long path in the file label loses its start, and keeps its own order', async () => {
  const cases = [
    { text: '● /home/u/docs/とても長いフォルダ名/さらに長いフォルダ名の下/' + 'x'.repeat(60) + '/報告書_最終版.html', shownEnd: '報告書_最終版.html', cut: true },
    { text: '● /a/短い.html', shownEnd: '● /a/短い.html', cut: false },
  ];
  for (const c of cases) {
    const r = await page.evaluate((text) => {
      const el = document.getElementById('fileLabel');
      const keep = el.textContent;
      el.textContent = text;
      const box = el.getBoundingClientRect();
      const node = el.firstChild;
      const rectOf = (from, to) => { const rg = document.createRange(); rg.setStart(node, from); rg.setEnd(node, to); return rg.getBoundingClientRect(); };
      const inside = (q) => q.left >= box.left - 0.5 && q.right <= box.right + 0.5;
      // Left to right on screen: each character stands right of the one before.
      let ordered = true;
      for (let i = 1; i < text.length; i++) if (rectOf(i, i + 1).left < rectOf(i - 1, i).left - 0.5) ordered = false;
      const out = { first: inside(rectOf(0, 1)), last: inside(rectOf(text.length - 1, text.length)), ordered };
      el.textContent = keep;
      return out;
    }, c.text);
    assert.deepEqual(r, { first: !c.cut, last: true, ordered: true }, c.shownEnd);
  }
});

test('the toolbar keeps one row at 1280 px and two at 520 × 480; the breadcrumb keeps the selected part', async () => {
  const layout = () => page.evaluate(() => {
    const tb = document.querySelector('.zvx-toolbar');
    const row = document.getElementById('btnModeEdit').getBoundingClientRect().height;
    const label = document.getElementById('fileLabel').getBoundingClientRect();
    const tbBox = tb.getBoundingClientRect();
    const cur = document.querySelector('#breadcrumb .bc.cur');
    const bc = document.getElementById('breadcrumb').getBoundingClientRect();
    const c = cur ? cur.getBoundingClientRect() : null;
    // The document frame fills what the toolbar and the status bar leave, however many rows the toolbar takes.
    const fr = document.getElementById('docFrame').getBoundingClientRect();
    const host = document.getElementById('canvasHost').getBoundingClientRect();
    const status = document.querySelector('.zvx-statusbar').getBoundingClientRect();
    const fills = ['left', 'top', 'right', 'bottom'].every((k) => Math.abs(fr[k] - host[k]) < 0.5) &&
      Math.abs(fr.top - tbBox.bottom) < 0.5 && Math.abs(fr.bottom - status.top) < 0.5 && fr.width === window.innerWidth;
    return {
      fills,
      rows: Math.round((tbBox.height - 8) / (row + 6)), labelInside: label.right <= tbBox.right && label.top >= tbBox.top,
      labelWidth: Math.round(label.width), curShown: !!c && c.left >= bc.left - 0.5 && c.right <= bc.right + 0.5,
    };
  });
  const keep = await page.evaluate(() => ({ path: ZVX.doc.path, dirty: ZVX.doc.dirty }));
  try {
    await page.evaluate(() => {
      ZVX.doc.path = '/home/u/docs/とても長いフォルダ名/さらに長いフォルダ名の下/報告書_最終版.html';
      ZVX.doc.dirty = true;
      ZVX.updateFileLabel();
      // A deep selection: the breadcrumb is longer than a narrow status bar.
      const fd = ZVX.docapi.frameDoc();
      const body = fd.querySelector('.page-body');
      body.innerHTML = '<section class="block"><div class="indent"><div class="card"><div class="card-body">' +
        '<ul class="list"><li>深い項目</li></ul></div></div></div></section>';
      ZVX.editor.select([body.querySelector('li')]);
    });
    const wide = await layout();
    assert.equal(wide.rows, 1, JSON.stringify(wide));
    assert.equal(wide.fills, true, JSON.stringify(wide));
    assert.ok(wide.labelInside && wide.labelWidth >= 48, JSON.stringify(wide));
    await page.setViewportSize({ width: 520, height: 480 });
    const narrow = await layout();
    assert.ok(narrow.rows <= 2, JSON.stringify(narrow));
    assert.equal(narrow.fills, true, JSON.stringify(narrow));
    assert.ok(narrow.labelInside, JSON.stringify(narrow));
    assert.equal(narrow.curShown, true, JSON.stringify(narrow));
  } finally {
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.evaluate((k) => { ZVX.docapi.newDocument(); ZVX.doc.path = k.path; ZVX.doc.dirty = k.dirty; ZVX.updateFileLabel(); }, keep);
  }
});

test('the dispatcher drops repeats within 350 ms and refuses actions behind a dialog', async () => {
  await page.evaluate(() => {
    window.__saves = [];
    ZVX.doSave = (saveAs) => { window.__saves.push(saveAs); return Promise.resolve(true); };
  });
  // Two "save" 300 ms apart run one save; a third 400 ms after the second
  // runs again. The page's clock is driven by the test, so a loaded machine
  // cannot stretch the gaps.
  await page.evaluate(async () => {
    const realNow = Date.now;
    let t = realNow() + 10000;
    Date.now = () => t;
    try {
      await ZVX.action('save');
      t += 300;
      await ZVX.action('save');
      t += 400;
      await ZVX.action('save');
    } finally {
      Date.now = realNow;
    }
  });
  assert.deepEqual(await page.evaluate(() => window.__saves), [false, false]);

  // With a dialog open nothing runs: the toast tells why and the focus goes
  // to the dialog's first control.
  await page.evaluate(() => ZVX.openModal({ title: 't', body: '<input id="first">' }));
  await page.waitForTimeout(400);
  await page.evaluate(() => { document.activeElement.blur(); return ZVX.action('save_as'); });
  assert.equal(await toastText(), '開いている画面を閉じてから操作してください');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'first');
  assert.deepEqual(await page.evaluate(() => window.__saves), [false, false]);
  await closeAllModals();
  await page.evaluate(() => { delete ZVX.doSave; });
});

test('actions of missing components and commands that are not built keep the page running', async () => {
  // Components taken away for the test: the dispatcher must not depend on them.
  await page.evaluate(() => {
    window.__taken = { settingsDialog: ZVX.settingsDialog, aboutDialog: ZVX.aboutDialog };
    delete ZVX.settingsDialog;
    delete ZVX.aboutDialog;
  });
  await page.evaluate(() => ZVX.action('settings'));
  assert.equal(await toastText(), 'この機能はまだ使えません');
  // The native menu reaches the dispatcher.
  await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
  await host.emit('menu', 'about');
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent !== '');
  assert.equal(await toastText(), 'この機能はまだ使えません');
  await page.evaluate(() => Object.assign(ZVX, window.__taken));
  // A rejected command is shown as the error notice.
  const r = await host.invoke('open_manual', {});
  if (!r.ok) {
    await page.evaluate(() => { ZVX.action('manual'); });
    await page.waitForSelector('.zvx-modal .zvx-dialog-msg');
    const msg = await page.evaluate(() => ({
      title: document.querySelector('.zvx-modal h2').textContent,
      text: document.querySelector('.zvx-modal .zvx-dialog-msg').innerText,
    }));
    assert.equal(msg.title, 'Zentrivox');
    assert.equal(msg.text, 'マニュアルを開けませんでした:\n' + r.error);
    await closeAllModals();
  }
});

test('editing actions switch a view-mode editor to edit mode first', async () => {
  const r = await page.evaluate(async () => {
    const log = [];
    const saved = ZVX.editor;
    let mode = 'view';
    ZVX.editor = {
      mode: () => mode,
      setMode: (m) => { log.push('setMode:' + m); mode = m; },
      undo: () => log.push('undo:' + mode),
      paste: (...a) => log.push('paste:' + mode + ':' + a.length),
    };
    try {
      await ZVX.action('undo');
      mode = 'view';
      await ZVX.action('paste');
      await ZVX.action('unknown_id');
    } finally {
      ZVX.editor = saved;
    }
    return log;
  });
  assert.deepEqual(r, ['setMode:edit', 'undo:edit', 'setMode:edit', 'paste:edit:0']);
});

test('ten saveStateSoon calls make one save_app_json with only the ui member', async () => {
  await host.invoke('save_app_json', { name: 'state', data: { window: { x: 5, y: 6 }, extra: 1 } });
  const calls = await page.evaluate(async () => {
    const seen = [];
    const orig = ZVX.host.invoke;
    ZVX.host.invoke = (cmd, args) => { seen.push([cmd, args]); return orig.call(ZVX.host, cmd, args); };
    try {
      for (let i = 0; i < 10; i++) {
        ZVX.state.ui.docZoom = 1 + i / 10;
        ZVX.saveStateSoon();
        await new Promise((r) => setTimeout(r, 30));
      }
      await new Promise((r) => setTimeout(r, 700));
    } finally {
      ZVX.host.invoke = orig;
    }
    return seen.filter(([cmd]) => cmd === 'save_app_json');
  });
  assert.equal(calls.length, 1);
  assert.deepEqual(calls[0][1], { name: 'state', data: { ui: { docZoom: 1.9 } } });
  const file = await host.invoke('load_app_json', { name: 'state' });
  assert.deepEqual(file.value, { extra: 1, ui: { docZoom: 1.9 }, window: { x: 5, y: 6 } });
});

test('a settings save sends only what changed, so another window\'s change survives', async () => {
  // Another window (process) changes backupDays after this page loaded.
  await host.invoke('save_app_json', { name: 'settings', data: { backupDays: 7, fontSize: 14 } });
  const sent = await page.evaluate(async () => {
    const seen = [];
    const orig = ZVX.host.invoke;
    ZVX.host.invoke = (cmd, args) => { seen.push(args); return orig.call(ZVX.host, cmd, args); };
    try {
      ZVX.settings.fontBody = 'Noto Sans JP';
      await ZVX.saveSettings();
      await ZVX.saveSettings();  // nothing changed since: nothing is sent
    } finally {
      ZVX.host.invoke = orig;
    }
    return seen;
  });
  assert.deepEqual(sent, [{ name: 'settings', data: { fontBody: 'Noto Sans JP' } }]);
  const file = (await host.invoke('load_app_json', { name: 'settings' })).value;
  assert.equal(file.backupDays, 7);
  assert.equal(file.fontSize, 14);
  assert.equal(file.fontBody, 'Noto Sans JP');
});

test('a failing settings save rejects and shows its error', async () => {
  const r = await page.evaluate(async () => {
    const orig = ZVX.host.invoke;
    ZVX.host.invoke = () => Promise.reject('書き込めません (os error 13)');
    try {
      ZVX.settings.marginX = 20;
      await ZVX.saveSettings();
      return 'resolved';
    } catch (e) {
      return String(e);
    } finally {
      ZVX.host.invoke = orig;
      ZVX.settings.marginX = 12;
    }
  });
  assert.equal(r, '書き込めません (os error 13)');
  assert.equal(await toastText(), '設定を保存できませんでした: 書き込めません (os error 13)');
});

test('the bridge sends the argument forms the commands expect', async () => {
  const seen = await page.evaluate(async () => {
    const seen = [];
    const orig = ZVX.host.invoke;
    ZVX.host.invoke = (cmd, args) => { seen.push([cmd, args]); return Promise.reject('x'); };
    try {
      await ZVX.host.epsToImage('/a.eps', 900.7).catch(() => {});
      await ZVX.host.epsToImage('/a.eps', -5).catch(() => {});
      await ZVX.host.epsToImage('/a.eps').catch(() => {});
      seen.push(['spawn', await ZVX.host.spawnNewWindow()]);
      await ZVX.host.setPrinting(1);
    } finally {
      ZVX.host.invoke = orig;
    }
    return seen;
  });
  assert.deepEqual(seen, [
    ['eps_to_image', { path: '/a.eps', maxDim: 900 }],
    ['eps_to_image', { path: '/a.eps', maxDim: 0 }],
    ['eps_to_image', { path: '/a.eps', maxDim: null }],
    ['spawn_new_window', { path: null, cascade: 0 }],
    ['spawn', false],
    ['set_printing', { on: true }],
  ]);
});

test('the size select shows the document\'s setting and clamps a typed px size', async () => {
  const r = await page.evaluate(() => {
    const calls = [];
    const saved = { doc: ZVX.doc, docapi: ZVX.docapi };
    ZVX.docapi = Object.assign({}, ZVX.docapi, { setDocFontSize: (s, px) => calls.push([s, px]) });
    const sel = document.getElementById('selFontSize'), inp = document.getElementById('inpFontPx');
    const out = {};
    try {
      ZVX.doc = { settings: { fontScale: 1.17, fontSize: 0 } };
      ZVX.syncThemeSelects();
      out.scale = { value: sel.value, around: [...sel.options].map((o) => o.value).slice(7, 10), hidden: inp.hidden };
      ZVX.doc = { settings: { fontScale: 1, fontSize: 13 } };
      ZVX.syncThemeSelects();
      out.px = { value: sel.value, input: inp.value, hidden: inp.hidden };
      for (const typed of ['', '99', '12.5']) {
        inp.value = typed;
        inp.dispatchEvent(new Event('change'));
      }
      out.calls = calls;
      out.label = [...sel.options].find((o) => o.value === '100').textContent;
    } finally {
      ZVX.doc = saved.doc;
      ZVX.docapi = saved.docapi;
    }
    return out;
  });
  assert.deepEqual(r.scale, { value: '117', around: ['115', '117', '120'], hidden: true });
  assert.deepEqual(r.px, { value: 'px', input: '13', hidden: false });
  assert.deepEqual(r.calls, [[1, 8], [1, 40], [1, 12.5]]);
  assert.equal(r.label, '100%（既定）');
});

// ---- Start-up from broken or missing files -------------------------------

/** A copy of the test driver in its own folder: its resources are looked up there. */
function driverCopy(withIcons) {
  const root = mkdtempSync(join(tmpdir(), 'zvx-root-'));
  mkdirSync(join(root, 'a', 'b'), { recursive: true });
  const exe = join(root, 'a', 'b', 'zvx-invoke');
  copyFileSync(join(binDir, 'zvx-invoke'), exe);
  // The development layout: illust/ two folders above the executable.
  if (withIcons !== undefined) {
    mkdirSync(join(root, 'illust'));
    writeFileSync(join(root, 'illust', 'icon-sprites.html'), withIcons);
  }
  return { root, exe };
}

test('the first document is shown with its overlay in the first frame after ready', async () => {
  const p = await browser.newPage();
  try {
    // Counts the frames; from the first one after ready, the overlay's first
    // size as the engine lays it out for a frame (before that frame is painted).
    await p.addInitScript(() => {
      let n = 0, readyAt = -1;
      const look = () => {
        n++;
        if (readyAt < 0 && document.body && document.body.getAttribute('data-zvx-ready') === '1') {
          readyAt = n;
          const fd = document.getElementById('docFrame').contentDocument;
          const ov = fd.getElementById('zvx-overlay');
          new fd.defaultView.ResizeObserver(() => {
            if (window.__drawn || !(parseFloat(ov.style.width) > 0)) return;
            window.__drawn = {
              frame: n, readyAt, sized: parseFloat(ov.style.height) > 0,
              marks: ov.querySelector('.zvx-ov-fmt').childElementCount,
              hint: document.getElementById('statusHint').textContent,
            };
          }).observe(ov);
        }
        if (readyAt < 0 || n < readyAt + 5) requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await p.goto(host.url);
    await ready(p);
    await p.waitForFunction(() => !!window.__drawn, null, { timeout: 5000 });
    const drawn = await p.evaluate(() => window.__drawn);
    assert.equal(drawn.frame, drawn.readyAt, 'drawn in the first frame after ready');
    assert.equal(drawn.sized, true);
    assert.ok(drawn.marks > 0, 'formatting marks are drawn');
    assert.match(drawn.hint, /^クリック=選択/);
  } finally {
    await p.close();
  }
});

test('start-up with broken settings and state files keeps the defaults and unknown keys', async () => {
  const { root, exe } = driverCopy(readFileSync(new URL('../../illust/icon-sprites.html', import.meta.url), 'utf8'));
  const appData = mkdtempSync(join(tmpdir(), 'zvx-page-'));
  const dir = join(appData, 'Quarnelbury', 'Zentrivox');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'ZentrivoxSetting.json'), '{"backupDays": 7, broken');
  writeFileSync(join(dir, 'ZentrivoxState.json'), JSON.stringify({ window: { x: 1 }, later: [1, 2], ui: 'not an object' }));
  const h = await startHost({ exe, appData });
  const p = await browser.newPage();
  try {
    await p.goto(h.url);
    await ready(p);
    const r = await p.evaluate(() => ({
      failure: !!document.getElementById('zvx-startup-failure'),
      theme: ZVX.settings.defaultColorTheme,
      days: ZVX.settings.backupDays,
      state: ZVX.state,
    }));
    assert.deepEqual(r, { failure: false, theme: 'tc-slate', days: 30, state: { window: { x: 1 }, later: [1, 2], ui: {} } });
  } finally {
    await p.close();
    await h.stop();
    rmSync(appData, { recursive: true, force: true });
    rmSync(root, { recursive: true, force: true });
  }
});

test('without usable icon definitions the page shows the failure screen and nothing else', async () => {
  const cases = [
    { icons: undefined, text: /^アセットの読み込みに失敗しました:\nアイコン定義（illust\\icon-sprites\.html）を読み込めません。.*（icon-sprites\.html が見つかりません（探索: .*）） *$/s },
    { icons: '<div class="cd-icon-sprites"><!-- ===== 空（0） ===== --><svg id="other"></svg></div>',
      text: /^アセットの読み込みに失敗しました:\nアイコン定義を読み込めましたが、アイコンが1点も見つかりません/ },
    { icons: '<p>no container</p>', text: /コンテナが見つかりません/ },
  ];
  for (const c of cases) {
    const { root, exe } = driverCopy(c.icons);
    const h = await startHost({ exe });
    const p = await browser.newPage();
    try {
      await p.goto(h.url);
      await ready(p);
      const r = await p.evaluate(() => {
        const f = document.getElementById('zvx-startup-failure');
        return { text: f && f.innerText, z: f && getComputedStyle(f).zIndex, ready: document.body.dataset.zvxReady || null };
      });
      assert.match(r.text, c.text);
      assert.equal(r.z, '9999');
      assert.equal(r.ready, null);
    } finally {
      await p.close();
      await h.stop();
      rmSync(root, { recursive: true, force: true });
    }
  }
});

// Last in this file: it ends with the main window destroyed.
test('a close request runs the close check; only a true answer destroys the window', async () => {
  const close = () => fetch(`${host.base}/__shell__/close?token=${host.token}&window=main`, { method: 'POST' });
  const mainOpen = async () => 'main' in (await (await fetch(`${host.base}/__shell__/windows?token=${host.token}`)).json());
  await page.evaluate(() => {
    window.__asked = 0;
    window.__answer = false;
    ZVX.confirmCloseAndMaybeSave = () => { window.__asked++; return Promise.resolve(window.__answer); };
  });
  await close();
  await page.waitForFunction(() => window.__asked === 1);
  await page.waitForTimeout(200);
  assert.equal(await mainOpen(), true);
  // While printing, and for the short guard after it, the page refuses
  // without asking.
  await page.evaluate(() => ZVX.setPrinting(true));
  await close();
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__asked), 1);
  assert.equal(await mainOpen(), true);
  await page.evaluate(() => ZVX.endPrinting());
  await close();
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__asked), 1);
  await page.waitForFunction(() => !ZVX.printBlocksClose(), null, { timeout: 3000 });
  await page.evaluate(() => { window.__answer = true; });
  await close();
  await page.waitForFunction(() => window.__asked === 2);
  for (let i = 0; i < 20 && (await mainOpen()); i++) await page.waitForTimeout(100);
  assert.equal(await mainOpen(), false);
});
