// Page start with 2,000 user icons, in headless Chromium against the real
// native host: the time from the page's navigation to its ready mark, with
// and without 2,000 user icon files in the app-data folder, and the time of
// one ZVX.reloadUserIcons over them. The peer run in the same page parses
// the same 2,000 file texts with DOMParser and serialises them again: the
// least work any inert reading of those files does, without the cleaning.
//
//   node bench/icons/start-2000.mjs [icons=2000] [rounds=5]
import { mkdtempSync, mkdirSync, writeFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { startHost, launchBrowser } from '../../tests/page/harness.mjs';

const count = Number(process.argv[2]) || 2000;
const rounds = Number(process.argv[3]) || 5;

function icon(n) {
  const d = Array.from({ length: 30 }, (_, i) => `M${i} ${(i * 7 + n) % 141}l${n % 40} ${i}z`).join('');
  return `<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 141.73 141.73">` +
    `<defs><linearGradient id="g${n}"><stop offset="0" stop-color="#fff"/></linearGradient></defs>` +
    `<g fill="url(#g${n})" stroke="#333"><path d="${d}"/><circle cx="70" cy="70" r="${n % 60}"/></g></svg>`;
}

async function startTime(browser, host) {
  const page = await browser.newPage();
  const t0 = Date.now();
  await page.goto(host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-ready') === '1', null, { timeout: 120000 });
  const ms = Date.now() - t0;
  return { page, ms };
}

const best = (xs) => Math.min(...xs);
const empty = mkdtempSync(join(tmpdir(), 'zvx-bench-icons-'));
const full = mkdtempSync(join(tmpdir(), 'zvx-bench-icons-'));
const folder = join(full, 'Quarnelbury', 'Zentrivox', 'icons');
mkdirSync(folder, { recursive: true });
for (let i = 0; i < count; i++) writeFileSync(join(folder, `icon ${i}.svg`), icon(i));

const hostEmpty = await startHost({ appData: empty });
const hostFull = await startHost({ appData: full });
const browser = await launchBrowser();
try {
  const without = [], withIcons = [], reload = [], peer = [];
  for (let r = 0; r < rounds; r++) {
    const a = await startTime(browser, hostEmpty);
    without.push(a.ms);
    await a.page.close();
    const b = await startTime(browser, hostFull);
    withIcons.push(b.ms);
    const t = await b.page.evaluate(async () => {
      const t0 = performance.now();
      await ZVX.reloadUserIcons();
      const ours = performance.now() - t0;
      const texts = await ZVX.host.invoke('list_user_icons', {});
      const t1 = performance.now();
      let out = 0;
      for (const it of texts) {
        const svg = new DOMParser().parseFromString(it.svg, 'text/html').querySelector('svg');
        out += svg ? svg.outerHTML.length : 0;
      }
      return { ours, peer: performance.now() - t1, n: ZVX.icons.userIds.length, out };
    });
    if (t.n !== count) throw new Error(`${t.n} user icons in the store, ${count} expected`);
    reload.push(t.ours);
    peer.push(t.peer);
    await b.page.close();
  }
  console.log(`start to ready, no user icons:     ${best(without)} ms`);
  console.log(`start to ready, ${count} user icons:  ${best(withIcons)} ms`);
  console.log(`reloadUserIcons (list + clean):   ${best(reload).toFixed(1)} ms`);
  console.log(`peer DOMParser parse + serialise: ${best(peer).toFixed(1)} ms   ratio ${(best(reload) / best(peer)).toFixed(2)}`);
} finally {
  await browser.close();
  await hostEmpty.stop();
  await hostFull.stop();
  rmSync(empty, { recursive: true, force: true });
  rmSync(full, { recursive: true, force: true });
}
