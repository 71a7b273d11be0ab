// The test page host serves the embedded page under the content security
// policy and carries the page interface to the real router.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page } = await openPage(browser, host.url));
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the page interface reaches the real router', async () => {
  const cases = [
    { cmd: 'take_pending_open', args: {}, ok: true },
    { cmd: 'write_text_file', args: { path: 'x' }, error: /contents/ },
    { cmd: 'spawn_new_window', args: { cascade: '2' }, error: /cascade/ },
    { cmd: 'no_such_command', args: {}, error: /no_such_command/ },
  ];
  for (const c of cases) {
    const r = await page.evaluate(({ cmd, args }) => window.__ZVX_SHELL__.invoke(cmd, args)
      .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) })), c);
    if (c.ok) assert.equal(r.ok, true, `${c.cmd}: ${r.error}`);
    else assert.match(r.error, c.error, c.cmd);
  }
});

test('an inline script is blocked by the content security policy', async () => {
  const directive = await page.evaluate(() => new Promise((resolve) => {
    document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true });
    const s = document.createElement('script');
    s.textContent = 'window.__inlineRan = true';
    document.body.appendChild(s);
    setTimeout(() => resolve('none'), 2000);
  }));
  assert.match(directive, /^script-src/);
  assert.equal(await page.evaluate(() => window.__inlineRan === true), false);
});

test('events from the native side reach listeners, and unlisten stops them', async () => {
  await page.evaluate(() => {
    window.__got = [];
    return window.__ZVX_SHELL__.event.listen('menu', (e) => window.__got.push(e.payload))
      .then((off) => { window.__off = off; });
  });
  await host.emit('menu', 'new');
  await page.waitForFunction(() => window.__got.length === 1);
  assert.deepEqual(await page.evaluate(() => window.__got), ['new']);
  await page.evaluate(() => window.__off());
  await host.emit('menu', 'open');
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual(await page.evaluate(() => window.__got), ['new']);
});

test('built-in commands follow the window permission table', async () => {
  const call = (window, cmd, args) => host.invoke(cmd, args, window);
  // The file-drop page may emit but not open dialogs or change the title.
  await fetch(`${host.base}/drop.html?token=${host.token}`);
  assert.equal((await call('filedrop', 'plugin:event|emit', { event: 'x', payload: null })).ok, true);
  for (const cmd of ['plugin:dialog|open', 'plugin:window|set_title', 'plugin:opener|open_url']) {
    const r = await call('filedrop', cmd, {});
    assert.equal(r.ok, false, cmd);
    assert.match(r.error, /not allowed/);
  }
  assert.equal((await call('main', 'plugin:window|set_title', { title: 'a.html - Zentrivox' })).ok, true);
  assert.match((await call('main', 'plugin:opener|open_url', { url: 'file:///etc/passwd' })).error, /not allowed/);
  assert.equal((await call('main', 'plugin:opener|open_url', { url: 'https://example.com/' })).ok, true);
  // A wrong token gets nothing.
  const r = await fetch(`${host.base}/__shell__/invoke?token=bad&window=main`, { method: 'POST', body: '{}' });
  assert.equal(r.status, 403);
});

test('built-in families: application, path, web view and window commands answer; tray, menu and image refuse', async () => {
  const call = async (cmd, args = {}, window = 'main') => {
    const r = await host.invoke(cmd, args, window);
    assert.equal(r.ok, true, `${cmd}: ${r.error}`);
    return r.value;
  };
  assert.equal(await call('plugin:app|name'), 'Zentrivox');
  assert.match(await call('plugin:app|version'), /^\d+\.\d+\.\d+$/);
  assert.equal(await call('plugin:app|supports_multiple_windows'), true);

  assert.equal(await call('plugin:path|basename', { path: '/home/u/a.html', ext: '.html' }), 'a');
  assert.equal(await call('plugin:path|join', { paths: ['/srv', 'x', '../y'] }), '/srv/y');
  assert.equal(await call('plugin:path|is_absolute', { path: 'x' }), false);
  assert.equal(await call('plugin:path|resolve_directory', { directory: 'home', path: 'doc' }), `${process.env.HOME}/doc`);
  assert.match((await host.invoke('plugin:path|resolve_directory', { directory: 'nowhere' }, 'main')).error, /nowhere/);

  await call('plugin:window|set_title', { title: '題名 - Zentrivox' });
  assert.equal(await call('plugin:window|title'), '題名 - Zentrivox');
  await call('plugin:window|set_size', { value: { Physical: { width: 900, height: 700 } } });
  assert.deepEqual(await call('plugin:window|inner_size'), { width: 900, height: 700 });
  await call('plugin:window|set_position', { value: { x: 40, y: 30 } });
  assert.deepEqual(await call('plugin:window|outer_position'), { x: 40, y: 30 });
  assert.equal(await call('plugin:window|is_visible'), true);
  assert.equal(await call('plugin:window|is_maximized'), false);
  await call('plugin:window|internal_toggle_maximize');
  assert.equal(await call('plugin:window|is_maximized'), true);
  await call('plugin:window|internal_toggle_maximize');
  assert.ok((await call('plugin:window|get_all_windows')).includes('main'));
  assert.equal((await call('plugin:window|primary_monitor')).size.width, 1920);
  assert.equal((await call('plugin:window|available_monitors')).length, 1);
  assert.equal((await call('plugin:window|current_monitor')).scaleFactor, 1);
  assert.equal(await call('plugin:window|theme'), 'light');
  assert.ok((await call('plugin:webview|get_all_webviews')).some((w) => w.label === 'main'));
  assert.deepEqual(await call('plugin:webview|webview_size'), { width: 900, height: 700 });
  // The file-drop page reads windows but never changes them.
  assert.match((await host.invoke('plugin:window|set_size', { value: { width: 1, height: 1 } }, 'filedrop')).error, /not allowed/);
  assert.match((await host.invoke('plugin:window|set_size', { value: { width: 'x' } }, 'main')).error, /width/);

  for (const cmd of ['plugin:tray|new', 'plugin:menu|new', 'plugin:image|size']) {
    assert.match((await host.invoke(cmd, {}, 'main')).error, /not supported/, cmd);
  }
});
