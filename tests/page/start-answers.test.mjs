// The start's answers served with the page: the router's own answers to the
// start's first calls and the style library's texts, each taken once in
// place of its call or fetch, given only to the window's own page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import vm from 'node:vm';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors, appData;
const calls = [];  // commands the page sent to the router, in order (not its trace lines to the shell)
const fetched = []; // page-relative paths of the page's fetches

before(async () => {
  appData = mkdtempSync(join(tmpdir(), 'zvx-start-answers-'));
  const parts = join(appData, 'Quarnelbury', 'Zentrivox', 'Parts');
  mkdirSync(parts, { recursive: true });
  writeFileSync(join(parts, 'a.json'), JSON.stringify({ v: 1, id: 'up-a', name: 'あいう', html: '<p>a</p>' }));
  // A saved setting: the start's answer for it is the stored file's.
  writeFileSync(join(appData, 'Quarnelbury', 'Zentrivox', 'ZentrivoxSetting.json'), JSON.stringify({ fmtMarks: false }));
  host = await startHost({ appData });
  browser = await launchBrowser();
  const p = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  p.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname === '/__shell__/invoke') {
      const cmd = JSON.parse(r.postData()).cmd;
      if (cmd !== 'zvx-shell:trace') calls.push(cmd);
    }
    else if (r.resourceType() === 'fetch') fetched.push(u.pathname.slice(1));
  });
  page = p;
  errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-ready') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  rmSync(appData, { recursive: true, force: true });
});

/** The answers script as the host serves it, run apart from any page. */
async function served(query) {
  const r = await fetch(`${host.base}/start-answers.js${query}`);
  assert.equal(r.status, 200);
  const sandbox = { window: {} };
  vm.runInNewContext(await r.text(), sandbox);
  return sandbox.window.__zvxStartAnswers;
}

test('the start makes none of the answered calls or fetches, and runs on their answers', async () => {
  const answered = ['list_user_icons', 'load_icon_sprites', 'list_recoveries', 'load_app_json', 'app_data_folder',
    'list_user_parts', 'list_color_themes', 'list_design_themes', 'take_pending_open'];
  assert.deepEqual(calls.filter((c) => answered.includes(c)), [], 'calls: ' + calls.join(' '));
  assert.deepEqual(fetched.filter((f) => f.endsWith('.css') || f.startsWith('runtime/')), []);
  const r = await page.evaluate(() => ({
    parts: ZVX.userParts.list().map((x) => x.id),
    fmtMarks: ZVX.settings.fmtMarks,
    core: ZVX.docapi.rawCss('core').length > 1000,
    leftover: '__zvxStartAnswers' in window,
  }));
  assert.deepEqual(r, { parts: ['up-a'], fmtMarks: false, core: true, leftover: false });
  assert.deepEqual(errors, []);
});

test('each answer is taken once: the same call again goes to the router', async () => {
  const before = calls.length;
  const r = await page.evaluate(async () => ({
    parts: (await ZVX.host.invoke('list_user_parts', {})).map((x) => x.id),
    again: ZVX.host.startFile('assets/core.css'),
  }));
  assert.deepEqual(calls.slice(before), ['list_user_parts']);
  assert.deepEqual(r, { parts: ['up-a'], again: null });
});

test('the served answers are the router\'s for the same calls, and its files the page\'s own', async () => {
  const answers = await served(`?token=${host.token}&window=main`);
  const cmds = answers.calls.map((c) => c.cmd + ' ' + JSON.stringify(c.args));
  for (const want of ['list_user_parts {}', 'load_app_json {"name":"settings"}', 'load_app_json {"name":"state"}',
    'load_icon_sprites {}', 'take_pending_open {}']) assert.ok(cmds.includes(want), want + ' in ' + cmds.join(', '));
  for (const c of answers.calls) {
    const r = await host.invoke(c.cmd, c.args);
    if ('error' in c) assert.deepEqual({ ok: r.ok, error: r.error }, { ok: false, error: c.error }, c.cmd);
    else assert.deepEqual({ ok: r.ok, value: r.value ?? null }, { ok: true, value: JSON.parse(JSON.stringify(c.value)) }, c.cmd);
  }
  for (const path of ['assets/core.css', 'css/zentrivox-doc.css', 'assets/themes/formal.css']) {
    const r = await fetch(`${host.base}/${path}`);
    assert.equal(answers.files[path], await r.text(), path);
  }
});

test('only the window\'s own page gets answers; anything else the empty stand-in', async () => {
  assert.equal(await served(''), undefined);
  assert.equal(await served('?token=wrong&window=main'), undefined);
});

test('the files named at launch are never taken for the answers: the page takes them itself', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'zvx-start-pending-'));
  const doc = join(dir, 'named.html');
  writeFileSync(doc, '<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title></head><body><p>x</p></body></html>');
  const other = await startHost({ pending: [doc] });
  try {
    const r = await fetch(`${other.base}/start-answers.js?token=${other.token}&window=main`);
    const sandbox = { window: {} };
    vm.runInNewContext(await r.text(), sandbox);
    const answers = sandbox.window.__zvxStartAnswers;
    assert.ok(answers.calls.length > 0);
    assert.equal(answers.calls.some((c) => c.cmd === 'take_pending_open'), false);
    await fetch(other.url);  // the page's window, which calls need
    const taken = await other.invoke('take_pending_open', {});
    assert.equal(taken.ok, true);
    assert.equal(taken.value.length, 1);
  } finally {
    await other.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
