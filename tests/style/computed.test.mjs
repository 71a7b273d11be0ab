// Computed styles of the fixture page in Chromium, one browser and one page
// for all cases (each case undoes its own DOM setup).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { FIXTURE, CHROMIUM_ARGS, fileUrl } from './library.mjs';
import { CASES, PROBE } from './cases.mjs';

let browser; let page;
const WIDE = 1100;

before(async () => {
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
  page = await browser.newPage({ viewport: { width: WIDE, height: 800 } });
  await page.goto(fileUrl(FIXTURE));
});
after(async () => { await browser?.close(); });

test('computed values of the style library', async (t) => {
  let width = WIDE;
  const probe = new Function(`return ${PROBE}`)();
  // Grouped by viewport width: a resize costs more than a case.
  const ordered = [...CASES].sort((a, b) => (a.width || WIDE) - (b.width || WIDE));
  for (const c of ordered) {
    await t.test(c.name, async () => {
      const w = c.width || WIDE;
      if (w !== width) { await page.setViewportSize({ width: w, height: 800 }); width = w; }
      const got = await page.evaluate(probe, { ...c, expect: undefined });
      if (c.expect instanceof RegExp) assert.match(got, c.expect);
      else assert.equal(got, c.expect);
    });
  }
});

test('layout behaviour that single values do not show', async (t) => {
  await page.setViewportSize({ width: WIDE, height: 800 });
  await page.evaluate(() => { document.body.className = 'tc-slate td-comfort'; document.body.style.cssText = ''; });

  await t.test('tiles wrap by their own width: 600px wraps the third tile, 900px keeps one row', async () => {
    const rows = await page.evaluate(() => {
      const tiles = document.getElementById('tiles');
      const tops = (w) => { tiles.style.width = w + 'px'; tiles.style.setProperty('--tiles-w', '240px');
        return new Set([...tiles.children].map((c) => Math.round(c.getBoundingClientRect().top))).size; };
      const r = [tops(600), tops(900)]; tiles.removeAttribute('style'); return r;
    });
    assert.deepEqual(rows, [2, 1]);
  });

  await t.test('pricing cards have equal heights and their buttons on one line', async () => {
    const m = await page.evaluate(() => ['plan1', 'plan2', 'plan3'].map((id) => {
      const p = document.getElementById(id).getBoundingClientRect();
      const b = document.getElementById(id + '-btn').getBoundingClientRect();
      return [Math.round(p.height), Math.round(b.top), Math.round(b.width)];
    }));
    assert.equal(new Set(m.map((x) => x[0])).size, 1, 'equal heights');
    assert.equal(new Set(m.map((x) => x[1])).size, 1, 'buttons aligned');
    assert.equal(new Set(m.map((x) => x[2])).size, 1, 'featured card keeps the content width');
  });

  await t.test('bar chart tracks keep one length when a number sits outside', async () => {
    const widths = await page.evaluate(() => [...document.querySelectorAll('#bars .bar-track')].map((e) => Math.round(e.getBoundingClientRect().width)));
    assert.equal(new Set(widths).size, 1);
  });

  await t.test('donut hole shows the surface behind it', async () => {
    const mask = await page.evaluate(() => getComputedStyle(document.querySelector('#pie .pie-disc')).maskImage || getComputedStyle(document.querySelector('#pie .pie-disc')).webkitMaskImage);
    assert.match(mask, /radial-gradient/);
  });

  await t.test('flow tree connectors stay on the icon centres, also with fl-tight', async () => {
    for (const tight of [false, true]) {
      const d = await page.evaluate((tight) => {
        const flow = document.getElementById('flow'); flow.classList.toggle('fl-tight', tight);
        const li = flow.querySelector(':scope ul > li');
        const ico = li.querySelector('.ico').getBoundingClientRect();
        const conn = getComputedStyle(li, '::before');
        const liTop = li.getBoundingClientRect().top;
        return Math.abs(liTop + parseFloat(conn.top) + 1 - (ico.top + ico.height / 2));
      }, tight);
      assert.ok(d <= 1, `connector ${d}px off the icon centre (tight=${tight})`);
    }
  });

  await t.test('folder tree: a two-line description does not overlap the next item', async () => {
    const ok = await page.evaluate(() => {
      const items = [...document.querySelectorAll('.fs ul > li')];
      const desc = items[0].querySelector('.desc').getBoundingClientRect();
      return desc.bottom <= items[1].getBoundingClientRect().top + 0.5;
    });
    assert.ok(ok);
  });

  await t.test('a floated figure stays inside its panel', async () => {
    const inside = await page.evaluate(() => {
      const panel = document.getElementById('panel');
      const fig = document.createElement('figure');
      fig.className = 'zvx-figure float-right sz-s';
      fig.innerHTML = '<div class="illustArea" style="height:300px"></div>';
      panel.appendChild(fig);
      const ok = fig.getBoundingClientRect().bottom <= panel.getBoundingClientRect().bottom;
      fig.remove(); return ok;
    });
    assert.ok(inside);
  });
});
