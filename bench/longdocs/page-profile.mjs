// Opening a long document in headless Chromium against the real router, with
// the page's CPU profile: the time the open road takes, then the time until
// the page is idle (no task longer than 50 ms for a second), and the
// functions that took the most time on their own.
//
//   node bench/longdocs/page-profile.mjs FILE [BUILD_DIR=build] [TOP=25]
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const file = resolve(process.argv[2]);
const build = resolve(process.argv[3] || join(here, '..', '..', 'build'));
const top = Number(process.argv[4] || 25);
process.env.ZVX_BIN_DIR = join(build, 'bin');
const { startHost, openPage, launchBrowser } = await import('../../tests/page/harness.mjs');

const host = await startHost();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, host.url, { width: 1400, height: 900 });
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 60000 });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
  await cdp.send('Profiler.start');
  const times = await page.evaluate(async (path) => {
    const t0 = performance.now();
    const ok = await ZVX.openPath(path);
    const opened = performance.now() - t0;
    // Idle: a second in which no timer slice came more than 50 ms late.
    let last = performance.now(), quietSince = last;
    await new Promise((done) => {
      const tick = () => {
        const now = performance.now();
        if (now - last > 50) quietSince = now;
        last = now;
        if (now - quietSince >= 1000 || now - t0 > 300000) done(); else setTimeout(tick, 10);
      };
      setTimeout(tick, 10);
    });
    return { ok, opened, idle: quietSince - t0, title: document.title };
  }, file);
  const { profile } = await cdp.send('Profiler.stop');
  console.log(`open ${times.opened.toFixed(0)} ms, idle after ${times.idle.toFixed(0)} ms, ok ${times.ok}, title ${times.title}`);
  const self = new Map();
  const dt = profile.timeDeltas;
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  for (let i = 0; i < profile.samples.length; i++) {
    const n = byId.get(profile.samples[i]);
    const cf = n.callFrame;
    const key = `${cf.functionName || '(anon)'} ${cf.url.split('/').pop()}:${cf.lineNumber + 1}`;
    self.set(key, (self.get(key) || 0) + (dt[i] || 0) / 1000);
  }
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n);
  const name = (n) => `${n.callFrame.functionName || '(anon)'}:${n.callFrame.lineNumber + 1}`;
  const chains = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    let n = byId.get(profile.samples[i]);
    const cf = n.callFrame;
    const key = `${cf.functionName || '(anon)'} ${cf.url.split('/').pop()}:${cf.lineNumber + 1}`;
    const up = [];
    for (let p = parent.get(n.id), k = 0; p && k < 5; p = parent.get(p.id), k++) up.push(name(p));
    const m = chains.get(key) || new Map();
    const c = up.join(' < ');
    m.set(c, (m.get(c) || 0) + (dt[i] || 0) / 1000);
    chains.set(key, m);
  }
  [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, top).forEach(([k, v], i) => {
    console.log(`${v.toFixed(0).padStart(8)} ms  ${k}`);
    // Where the heaviest native calls come from.
    if (i < 6) [...chains.get(k).entries()].sort((a, b) => b[1] - a[1]).slice(0, 3)
      .forEach(([c, t]) => console.log(`${''.padStart(14)}${t.toFixed(0)} ms < ${c}`));
  });
} finally {
  await browser.close();
  await host.stop();
}
