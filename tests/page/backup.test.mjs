// ZVX.backup against the real router: the save-road backup with its
// notices, start-up pruning, and the backup manager dialog (list, restore,
// delete, folder choice).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors, appDir, docs;
// The backup commands answer "not available" until the router binds them.
let unbound = false;
const btest = (name, fn) => test(name, async (t) => {
  if (unbound) return t.skip('the router does not serve the backup commands yet');
  return fn(t);
});

before(async () => {
  host = await startHost({ env: { COMPUTERNAME: 'PC1', USERNAME: 'staff1' } });
  appDir = join(host.appData, 'Quarnelbury', 'Zentrivox');
  docs = join(host.appData, 'docs');
  mkdirSync(docs, { recursive: true });
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1' ||
    document.getElementById('zvx-startup-failure'), null, { timeout: 10000 });
  // This file tests the backup module only: a start-up that failed for
  // reasons of its own (a missing resource pack) must not cover the dialog.
  await page.evaluate(() => document.getElementById('zvx-startup-failure')?.remove());
  errors.length = 0;
  // Until the page lists the module among its scripts, load the served file.
  if (!(await page.evaluate(() => !!(window.ZVX && ZVX.backup)))) await page.addScriptTag({ url: '/js/files/backup.js' });
  unbound = (await page.evaluate(() => ZVX.host.invoke('backup_list', {}).then(() => '', (e) => ZVX.host.errorText(e))))
    .includes('まだ使えません');
  // Count native calls without changing them.
  await page.evaluate(() => {
    const real = ZVX.host.invoke;
    window.__calls = [];
    ZVX.host.invoke = (cmd, args) => { window.__calls.push(cmd); return real(cmd, args); };
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const calls = () => page.evaluate(() => window.__calls.splice(0));
const toastText = () => page.evaluate(() => document.getElementById('zvxToast').textContent);
const setSettings = (s) => page.evaluate((s) => { Object.assign(ZVX.settings, s); return ZVX.saveSettings(); }, s);
const closeAllModals = () => page.evaluate(() => {
  const root = document.getElementById('zvx-modal-root');
  while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
});
const doc = (name, text) => { const p = join(docs, name); writeFileSync(p, text); return p; };

btest('helpers: days, stamp and size', async () => {
  const r = await page.evaluate(() => {
    const b = ZVX.backup;
    const d = (v) => { ZVX.settings.backupDays = v; return b.days(); };
    const out = {
      days: [d(7), d(0), d(-1), d('12'), d(undefined)],
      field: ['5000', '', 'x', '-3', '12.7'].map(b._daysFromField),
      stamp: [b.stamp(0), b.stamp(undefined), b.stamp(new Date(2024, 0, 2, 3, 4, 5).getTime())],
      size: [0, undefined, 1023, 1024, 1536, 1024 * 1024, 5.5 * 1024 * 1024].map(b.size),
      reason: ['save', 'replace', 'restore', 'other', undefined].map(b._reasonLabel),
    };
    ZVX.settings.backupDays = 30;
    return out;
  });
  assert.deepEqual(r.days, [7, 0, 30, 30, 30]);
  assert.deepEqual(r.field, [3650, 30, 30, 30, 12]);
  assert.deepEqual(r.stamp, ['', '', '2024/01/02 03:04:05']);
  assert.deepEqual(r.size, ['0 B', '0 B', '1023 B', '1.0 KB', '1.5 KB', '1.0 MB', '5.5 MB']);
  assert.deepEqual(r.reason, ['上書き保存', '一括置換', '復元前', 'other', '']);
});

btest('before: skips without a path or when off, backs up otherwise', async () => {
  const p = doc('a.html', 'first');
  await calls();
  assert.equal(await page.evaluate(() => ZVX.backup.before('')), true);
  await setSettings({ backupOff: true });
  assert.equal(await page.evaluate((p) => ZVX.backup.before(p), p), true);
  assert.deepEqual((await calls()).filter((c) => c === 'backup_file'), []);
  await setSettings({ backupOff: false });
  assert.equal(await page.evaluate((p) => ZVX.backup.before(p, 'save'), p), true);
  assert.equal(await page.evaluate((p) => ZVX.backup.before(p), p), true);  // "same": still true
  const index = readFileSync(join(appDir, 'backup', 'index.jsonl'), 'utf8').trim().split('\n');
  assert.equal(index.length, 1);
  assert.equal(JSON.parse(index[0]).src, p);
});

btest('before: the offline notice shows once per run; a failure warns and answers false', async () => {
  const blocked = join(host.appData, 'blocked');
  writeFileSync(blocked, 'a file, not a folder');
  await setSettings({ backupDir: blocked });
  await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
  assert.equal(await page.evaluate((p) => ZVX.backup.before(p), doc('b.html', 'b1')), true);
  assert.match(await toastText(), /ローカルへ退避しました/);
  await page.evaluate(() => { document.getElementById('zvxToast').textContent = ''; });
  assert.equal(await page.evaluate((p) => ZVX.backup.before(p), doc('b.html', 'b2')), true);
  assert.equal(await toastText(), '');

  // Neither store can be written: the local store's folder is a file.
  await setSettings({ backupDir: '' });
  const local = join(appDir, 'backup');
  const { renameSync } = await import('node:fs');
  renameSync(local, local + '.moved');
  writeFileSync(local, 'blocked');
  try {
    assert.equal(await page.evaluate((p) => ZVX.backup.before(p), doc('c.html', 'c')), false);
    assert.match(await toastText(), /^バックアップに失敗しました: .*\(os error \d+\)/);
  } finally {
    const { rmSync } = await import('node:fs');
    rmSync(local);
    renameSync(local + '.moved', local);
  }
});

btest('pruneOnStart: nothing when off or kept forever, else one prune', async () => {
  await calls();
  await setSettings({ backupDays: 0 });
  await page.evaluate(() => ZVX.backup.pruneOnStart());
  await setSettings({ backupDays: 30, backupOff: true });
  await page.evaluate(() => ZVX.backup.pruneOnStart());
  assert.deepEqual((await calls()).filter((c) => c === 'backup_prune'), []);
  await setSettings({ backupOff: false });
  await page.evaluate(() => ZVX.backup.pruneOnStart());
  assert.deepEqual((await calls()).filter((c) => c === 'backup_prune'), ['backup_prune']);
});

btest('manager: lists, restores and deletes through the native store', async () => {
  const p = doc('r.html', 'version 1');
  await page.evaluate((p) => ZVX.backup.before(p), p);
  writeFileSync(p, 'version 2');
  await page.evaluate(() => ZVX.backup.manageDialog());
  await page.waitForSelector('#bkRows .zvx-bk-row');
  const stat = await page.textContent('#bkStat');
  assert.match(stat, /^\d+ 件 \/ 合計 /);
  const first = await page.evaluate(() => {
    const row = document.querySelector('#bkRows .zvx-bk-row');
    return { when: row.querySelector('.c-when').textContent, name: row.querySelector('.c-name b').textContent,
      why: row.querySelector('.c-why').textContent };
  });
  assert.equal(first.name, 'r.html');
  assert.equal(first.why, '上書き保存');
  assert.match(first.when, /^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d$/);

  // Layout: the folder stands under the name, the name column keeps 180 px
  // in a narrow list, the actions sit at the right, the folder field takes
  // what its row leaves, the days field is 64 px and the local badge small.
  const layout = await page.evaluate(() => {
    const box = (e) => e.getBoundingClientRect();
    const row = document.querySelector('#bkRows .zvx-bk-row');
    const [name, folder] = row.querySelectorAll('.c-name .zvx-bk-path');
    const act = row.querySelector('.c-act'), del = act.querySelector('[data-act="del"]');
    const dirRow = document.querySelector('.zvx-bk-dir'), open = document.getElementById('bkOpen');
    const badge = document.createElement('span');
    badge.className = 'bk-local';
    badge.textContent = 'ローカル';
    row.querySelector('.c-why').appendChild(badge);
    const cs = getComputedStyle(badge);
    const out = {
      stacked: box(folder).top >= box(name).bottom - 1,
      actRight: Math.abs(box(del).right - box(act).right) <= 1,
      dirFills: Math.abs(box(open).right - box(dirRow).right) <= 1 && box(document.getElementById('bkDir')).width > 200,
      days: box(document.getElementById('bkDays')).width,
      badge: [cs.fontSize, cs.backgroundColor],
      // The delete button is legible: its text against its own ground.
      delContrast: (() => {
        const rgb = (t) => { const [r, g, b] = t.match(/\d+/g).map(Number); return { r, g, b }; };
        const ds = getComputedStyle(del);
        return ZVX.colorgen.cr(rgb(ds.color), rgb(ds.backgroundColor)) >= 4.5;
      })(),
    };
    badge.remove();
    row.style.width = '600px';
    out.narrowName = box(row.querySelector('.c-name')).width;
    row.style.width = '';
    return out;
  });
  assert.deepEqual(layout, { stacked: true, actRight: true, dirFills: true, days: 64, badge: ['9.5px', 'rgb(239, 224, 204)'], delContrast: true,
    narrowName: layout.narrowName });
  assert.ok(layout.narrowName >= 180, `name column ${layout.narrowName}`);

  // Restore the newest row (r.html): confirm, then the file holds version 1.
  await page.click('#bkRows .zvx-bk-row [data-act="restore"]');
  await page.click('.zvx-modal:last-child .zvx-modal-foot .warn');
  await page.waitForFunction(() => /書き戻しました/.test(document.getElementById('zvxToast').textContent));
  assert.equal(readFileSync(p, 'utf8'), 'version 1');
  // The replaced content is itself a backup now.
  await page.waitForFunction(() => [...document.querySelectorAll('#bkRows .c-why')].some((e) => e.textContent === '復元前'));

  // Delete one row.
  const before = await page.evaluate(() => document.querySelectorAll('#bkRows .zvx-bk-row').length);
  await page.click('#bkRows .zvx-bk-row [data-act="del"]');
  await page.click('.zvx-modal:last-child .zvx-modal-foot .warn');
  await page.waitForFunction((n) => document.querySelectorAll('#bkRows .zvx-bk-row').length === n - 1, before);

  // Delete all: the dialog stays open and shows the empty state.
  await page.click('.zvx-bk-modal .zvx-modal-foot .warn');
  await page.click('.zvx-modal:last-child .zvx-modal-foot .warn');
  await page.waitForSelector('#bkRows .zvx-bk-empty');
  assert.equal(await page.textContent('#bkStat'), 'バックアップはまだありません。');
  assert.ok(await page.$('.zvx-bk-modal'));
  await closeAllModals();
});

btest('manager: a name that is not UTF-8 is listed by its own name; an unreadable index is said', async () => {
  // "café.md" in Latin-1: byte E9 is no UTF-8, and travels as U+F7E9.
  const raw = Buffer.concat([Buffer.from(join(docs, 'caf')), Buffer.from([0xE9]), Buffer.from('.md')]);
  writeFileSync(raw, '# café');
  const shown = join(docs, 'caf\uF7E9.md');
  assert.equal(await page.evaluate((p) => ZVX.backup.before(p), shown), true);
  await page.evaluate(() => ZVX.backup.manageDialog());
  await page.waitForSelector('#bkRows .zvx-bk-row');
  const row = await page.evaluate(() => {
    const r = document.querySelector('#bkRows .zvx-bk-row');
    return { name: r.querySelector('.c-name b').textContent, title: r.querySelector('.c-name').title,
      idxErr: document.getElementById('bkIdxErr').hidden };
  });
  assert.deepEqual(row, { name: 'caf\uF7E9.md', title: shown, idxErr: true });
  await closeAllModals();

  // The index replaced by a FIFO: the manager says it cannot be read
  // instead of "no backups yet".
  const index = join(appDir, 'backup', 'index.jsonl');
  renameSync(index, index + '.aside');
  execFileSync('mkfifo', [index]);
  try {
    await page.evaluate(() => ZVX.backup.manageDialog());
    await page.waitForSelector('#bkIdxErr:not([hidden])');
    const shownErr = await page.evaluate(() => ({ stat: document.getElementById('bkStat').textContent,
      err: document.getElementById('bkIdxErr').textContent, visible: document.getElementById('bkIdxErr').offsetHeight > 0 }));
    assert.equal(shownErr.stat, '読み込めたバックアップはありません。');
    assert.equal(shownErr.err, 'バックアップの索引を読めません: ' + index +
      ': 通常のファイルではありません（パイプやデバイスは読み書きできません）\n' +
      'この保管先のバックアップは一覧に出ず、新しいバックアップも書き込まれません。');
    assert.equal(shownErr.visible, true);
    await closeAllModals();
    // A save's backup is refused and says why, not taken as if all were well.
    assert.equal(await page.evaluate((p) => ZVX.backup.before(p), shown), false);
    assert.match(await toastText(), /バックアップに失敗しました: バックアップの索引を読めません/);
  } finally {
    rmSync(index);
    renameSync(index + '.aside', index);
  }
  assert.deepEqual(errors, []);
});

btest('manager: the open file written back is reloaded without the outside-change question', async () => {
  const html = (t) => `<!DOCTYPE html><html><head><title>o</title></head><body><div class="page"><p>${t}</p></div></body></html>`;
  const p = doc('open.html', html('version 1'));
  await page.evaluate((p) => ZVX.backup.before(p), p);
  writeFileSync(p, html('version 2'));
  assert.equal(await page.evaluate((p) => ZVX.openPath(p), p), true);
  // The change watch looks at the file the moment the reload starts, as
  // its timer or a focus change may.
  await page.evaluate(() => {
    const open = ZVX.openPath;
    window.__looked = 0;
    ZVX.openPath = (path, opts) => {
      ZVX.openPath = open;
      return Promise.resolve(ZVX.checkExternalChange()).then(() => { window.__looked++; return open(path, opts); });
    };
  });
  await page.evaluate(() => ZVX.backup.manageDialog());
  await page.waitForSelector('#bkRows .zvx-bk-row');
  await page.click('#bkRows .zvx-bk-row [data-act="restore"]');
  assert.match(await page.textContent('.zvx-modal:last-child .zvx-modal-body'), /書き戻したあと読み込み直します/);
  await page.click('.zvx-modal:last-child .zvx-modal-foot .warn');
  await page.waitForFunction(() => /読み込み直しました/.test(document.getElementById('zvxToast').textContent));
  await page.evaluate(() => ZVX.checkExternalChange());
  const seen = await page.evaluate(() => ({
    looked: window.__looked,
    text: ZVX.docapi.frameDoc().querySelector('.page p').textContent,
    titles: [...document.querySelectorAll('.zvx-modal .zvx-modal-head, .zvx-modal .zvx-modal-title')].map((e) => e.textContent),
  }));
  assert.equal(seen.looked, 1);
  assert.equal(seen.text, 'version 1');
  assert.ok(!seen.titles.some((t) => t.includes('ファイルが更新されました')), `asked again: ${seen.titles}`);
  await closeAllModals();
});

btest('manager: a folder of another PC is refused and the field returns to the setting', async () => {
  const shared = join(host.appData, 'shared', 'PC1_staff1');
  mkdirSync(shared, { recursive: true });
  writeFileSync(join(shared, 'owner.json'), JSON.stringify({ host: 'PC9', user: 'bob', ownerId: 'x',
    lastUsedAt: '2024-05-06T07:08:09.123+09:00' }));
  await setSettings({ backupDir: '' });
  await page.evaluate(() => ZVX.backup.manageDialog());
  await page.waitForSelector('#bkDir');
  await page.click('#bkLocCustom');
  await page.fill('#bkDir', shared);
  await page.press('#bkDir', 'Enter');
  await page.waitForSelector('.zvx-modal:last-child .zvx-dialog-msg');
  const msg = await page.textContent('.zvx-modal:last-child .zvx-dialog-msg');
  assert.match(msg, /別の環境（PC9 の bob）/);
  assert.match(msg, /最終使用: 2024-05-06 07:08:09/);
  await page.click('.zvx-modal:last-child .zvx-modal-foot .primary');
  assert.equal(await page.inputValue('#bkDir'), '');
  assert.equal(await page.isChecked('#bkLocDef'), true);
  assert.equal(await page.evaluate(() => ZVX.settings.backupDir), '');

  // A new folder is claimed and becomes the setting.
  const mine = join(host.appData, 'mine');
  await page.click('#bkLocCustom');
  await page.fill('#bkDir', mine);
  await page.press('#bkDir', 'Enter');
  await page.waitForFunction(() => /保管先を変えました/.test(document.getElementById('zvxToast').textContent));
  assert.equal(await page.evaluate(() => ZVX.settings.backupDir), mine);
  assert.ok(JSON.parse(readFileSync(join(mine, 'PC1_staff1', 'owner.json'), 'utf8')).ownerId);
  assert.match(await page.textContent('#bkDirNote'), /「PC1_staff1」を作り/);
  await closeAllModals();
  await setSettings({ backupDir: '' });
  assert.deepEqual(errors, []);
});
