// The test page host keeps to its own pages: requests that name another
// host or come from a page of another origin, and calls whose body is not
// JSON, are refused (a page elsewhere that learnt the token writes nothing);
// "new" starts the editor program through the host, with the window
// arguments of a further window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let dir, host, browser;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-host-'));
  // The program a further window runs: it writes down how it was started.
  const program = path.join(dir, 'editor.sh');
  fs.writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" > "${dir}/spawned.txt"\n`, { mode: 0o755 });
  host = await startHost({ env: { ZVX_SERVE_WINDOW_PROGRAM: program } });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

/** A raw request to the host with the given headers; resolves to the status. */
function request(pathname, { method = 'POST', headers = {}, body = '' } = {}) {
  const u = new URL(host.url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: u.hostname, port: u.port, path: pathname, method, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', reject);
    req.end(body);
  });
}

const written = (name) => fs.existsSync(path.join(host.appData, name));

test('requests naming another host or coming from another origin are refused, and only JSON calls are taken', async () => {
  const u = new URL(host.url);
  const call = (name) => JSON.stringify({ cmd: 'write_text_file', args: { path: path.join(host.appData, name), contents: 'x' }, token: host.token });
  const invoke = `/__shell__/invoke?token=${host.token}&window=main`;
  // The page's request opens the host's main window, which calls need.
  assert.equal(await request(`/index.html?token=${host.token}`, { method: 'GET' }), 200);
  const json = { 'Content-Type': 'application/json' };
  const cases = [
    ['foreign host', invoke, { ...json, Host: `zvx.evil.test:${u.port}` }, 'a.txt', 403],
    ['foreign host on a page', `/index.html?token=${host.token}`, { Host: 'zvx.evil.test' }, null, 403],
    ['foreign origin', invoke, { ...json, Origin: 'http://zvx.evil.test' }, 'b.txt', 403],
    ['opaque origin', invoke, { ...json, Origin: 'null' }, 'c.txt', 403],
    ['plain text body', invoke, { 'Content-Type': 'text/plain;charset=UTF-8', Origin: u.origin }, 'd.txt', 415],
    ['form body', invoke, { 'Content-Type': 'application/x-www-form-urlencoded' }, 'e.txt', 415],
    ['no type', invoke, {}, 'f.txt', 415],
    ['own origin, JSON', invoke, { ...json, Origin: u.origin }, 'g.txt', 200],
  ];
  for (const [what, pathname, headers, file, status] of cases) {
    const got = await request(pathname, { headers, body: file ? call(file) : '', method: file ? 'POST' : 'GET' });
    assert.equal(got, status, what);
    if (file) assert.equal(written(file), status === 200, what);
  }
});

test('a page of another origin that knows the token cannot write a file', async () => {
  const page = await browser.newPage();
  try {
    await page.route('http://zvx-other.test/**', (route) => route.fulfill({ contentType: 'text/html', body: '<!DOCTYPE html><p>other</p>' }));
    await page.goto('http://zvx-other.test/');
    const target = path.join(host.appData, 'from-other.txt');
    await page.evaluate(async ({ url, body }) => {
      // A post without asking first (no-cors, plain text), and one that asks (JSON).
      await fetch(url, { method: 'POST', mode: 'no-cors', body }).catch(() => {});
      await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).catch(() => {});
    }, {
      url: `${host.base}/__shell__/invoke?token=${host.token}&window=main`,
      body: JSON.stringify({ cmd: 'write_text_file', args: { path: target, contents: 'x' }, token: host.token }),
    });
    assert.equal(fs.existsSync(target), false);
    // The page itself tells no other site its address.
    const res = await fetch(host.url);
    assert.equal(res.headers.get('referrer-policy'), 'same-origin');
  } finally {
    await page.close();
  }
});

test('"new" starts the editor program as a further window', async () => {
  const { page, errors } = await openPage(browser, host.url);
  try {
    await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
    await host.emit('menu', 'new');
    const file = path.join(dir, 'spawned.txt');
    // The stand-in's shell creates the file before printf writes into it.
    const written = () => fs.existsSync(file) && fs.readFileSync(file, 'utf8').includes('--cascade');
    for (let i = 0; i < 100 && !written(); i++) await new Promise((r) => setTimeout(r, 100));
    const args = fs.readFileSync(file, 'utf8').trim().split('\n');
    assert.equal(args[0], '--spawned-at');
    assert.deepEqual(args.slice(-2), ['--cascade', '0']);
    assert.deepEqual(errors, []);
    // Without the program the call fails with the host's own message.
    const missing = await startHost({ env: { ZVX_SERVE_WINDOW_PROGRAM: path.join(dir, 'missing') } });
    try {
      await fetch(missing.url);
      const r = await missing.invoke('spawn_new_window', { path: null, cascade: 0 });
      assert.deepEqual(r, { ok: false, error: 'エディター本体が見つかりません: ' + path.join(dir, 'missing') });
    } finally {
      await missing.stop();
    }
  } finally {
    await page.close();
  }
});
