// The two icon dialogs over real user icon files: the illustration picker
// (categories, search, the current icon, one answer) and the icon margin
// dialog (previews that run nothing, the viewBox written into the file and
// taken back, the messages when it cannot work).
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { startHost, launchBrowser, openPage } from './harness.mjs';
import { inTopModal as top, closeModals, toastText, modalCount, nextFrames } from './editing-kit.mjs';

let host, browser, page, errors, appData, folder;

const WIDE = '<?xml version="1.0"?>\n<!-- drawn by hand -->\n<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100" onload="window.HIT=1">' +
  '<rect x="50" y="25" width="100" height="50" onclick="window.HIT=2"/><image href="missing.png" onerror="window.HIT=3"/></svg>';

before(async () => {
  appData = mkdtempSync(join(tmpdir(), 'zvx-illust-icons-'));
  folder = join(appData, 'Quarnelbury', 'Zentrivox', 'icons');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'wide.svg'), WIDE);
  writeFileSync(join(folder, 'flat.svg'), '<svg viewBox="0 0 10 10"><path d="M0 0h9"/></svg>');
  // A comment that is never closed must not swallow the files read after it.
  writeFileSync(join(folder, 'open-comment.svg'), '<svg viewBox="0 0 4 4"><rect width="2" height="2"/></svg><!-- never closed');
  host = await startHost({ appData });
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
  rmSync(appData, { recursive: true, force: true });
});

afterEach(() => closeModals(page));

const settle = () => nextFrames(page);

test('picker: categories filtered by name with their counts, the current icon marked, one answer per opening', async () => {
  await page.evaluate(() => {
    const d = document.createElement('div');
    d.innerHTML = '<div class="cd-icon-sprites"><svg id="svg_fromDoc" viewBox="0 0 141.73 141.73"><circle r="9"/></svg></div>';
    ZVX.adoptDocIcons(d);
    window.picked = [];
    ZVX.pickIllust({ title: 'ノードのアイコンを選択', current: 'svg_星' }).then((id) => window.picked.push(id));
  });
  await settle();
  const view = () => page.evaluate(() => {
    const box = document.querySelector('#zvx-modal-root .zvx-modal:last-child');
    return {
      title: box.querySelector('h2').textContent,
      focus: document.activeElement.className,
      cats: [...box.querySelectorAll('.zvx-illustpick-cat h3')].map((h) => h.textContent),
      cur: [...box.querySelectorAll('.zvx-illustpick-tile.cur')].map((t) => t.dataset.id),
      fromDoc: !!box.querySelector('[data-id="svg_fromDoc"]'),
      none: box.querySelector('.zvx-illustpick-none')?.textContent || '',
    };
  });
  let v = await view();
  assert.equal(v.title, 'ノードのアイコンを選択');
  assert.equal(v.focus, 'zvx-illustpick-q');
  assert.ok(v.cats.includes('罫線 17') && v.cats.includes('ユーザー 3'), v.cats.join());
  assert.deepEqual(await page.evaluate(() => ['svg_u_flat', 'svg_u_open-comment', 'svg_u_wide'].map((id) => /<(path|rect)/.exec(ZVX.icons.src[id])[1])),
    ['path', 'rect', 'rect']);
  assert.deepEqual([v.cur, v.fromDoc], [['svg_星'], false]);

  await page.keyboard.type('WID');
  v = await view();
  assert.deepEqual([v.cats, v.none], [['ユーザー 1'], '']);
  await page.fill(top('.zvx-illustpick-q'), '矢印h50');
  assert.deepEqual((await view()).cats, ['矢印 2']);
  await page.fill(top('.zvx-illustpick-q'), 'zzz');
  v = await view();
  assert.deepEqual([v.cats, v.none], [[], '該当するアイコンがありません']);

  await page.fill(top('.zvx-illustpick-q'), '歯車');
  await page.click(top('.zvx-illustpick-tile[data-id="svg_歯車"]'));
  await settle();
  assert.equal(await modalCount(page), 0);

  // Escape, the backdrop and a current icon the library lacks.
  await page.evaluate(() => { ZVX.pickIllust({ current: 'svg_fromDoc' }).then((id) => window.picked.push(id)); });
  await settle();
  assert.equal(await page.textContent(top('h2')), 'イラストを選択');
  assert.equal(await page.locator(top('.zvx-illustpick-tile.cur')).count(), 0);
  await page.keyboard.press('Escape');
  await settle();
  assert.deepEqual(await page.evaluate(() => window.picked), ['svg_歯車', null]);
});

/** The dialog's previews: their sources decoded, the outlined one's size. */
function previews() {
  return page.evaluate(() => {
    const box = document.querySelector('#zvx-modal-root .zvx-modal:last-child');
    const a = box.querySelector('.zvx-im-a'), b = box.querySelector('.zvx-im-b');
    const svg = decodeURIComponent(a.src.slice(a.src.indexOf(',') + 1));
    return {
      sameSrc: a.src === b.src, data: a.src.startsWith('data:image/svg+xml'), svg,
      vb: /viewBox="([^"]*)"/.exec(svg)[1], size: [a.style.width, a.style.height],
      range: box.querySelector('.zvx-im-range').value, num: box.querySelector('.zvx-im-num').value,
      note: box.querySelector('.zvx-im-note').textContent, revert: !!box.querySelector('.zvx-im-revert'),
      hit: window.HIT || 0, inline: document.querySelectorAll('#zvx-modal-root svg rect').length,
    };
  });
}

test('margin: previews run nothing; typed, slid and fitted margins; OK writes the file, a second opening can take it back', async () => {
  await page.evaluate(() => { window.done = 0; return ZVX.iconMarginDialog({ stem: 'wide', onDone: () => { window.done++; } }); });
  await settle();
  assert.equal(await page.textContent(top('h2')), '余白の調整 — wide');
  let p = await previews();
  assert.deepEqual([p.data, p.sameSrc, p.hit, p.inline, p.revert], [true, true, 0, 0, false]);
  assert.doesNotMatch(p.svg, /onload|onclick|onerror|missing\.png/);
  assert.deepEqual([p.vb, p.range, p.num], ['25 0 150 100', '25', '25']);
  assert.match(p.note, /この絵の実寸は 100 × 50（縦横比 2 : 1）、登録時の余白は 25%。/);

  await page.fill(top('.zvx-im-num'), '45');
  p = await previews();
  assert.deepEqual([p.vb, p.range], ['5 -20 190 140', '30']);
  await page.click(top('.zvx-im-fit'));
  p = await previews();
  assert.deepEqual([p.vb, p.num, p.size], ['50 25 100 50', '0', ['300px', '150px']]);
  await page.fill(top('.zvx-im-num'), '10');
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => window.done === 1);
  assert.equal(await toastText(page), '余白を 10.0% にしました');
  assert.equal(await modalCount(page), 0);
  const saved = readFileSync(join(folder, 'wide.svg'), 'utf8');
  assert.ok(saved.startsWith('<?xml version="1.0"?>\n<!-- drawn by hand -->\n<svg'), saved);
  // A wide picture gets the same absolute margin above as beside it: 10% of its width.
  assert.match(saved, /viewBox="40 15 120 70"/);
  assert.match(saved, /data-zvx-vb0="0 0 200 100"/);
  assert.match(saved, /data-zvx-margin="10"/);

  // Cancel changes nothing; the revert returns the registered viewBox.
  await page.evaluate(() => ZVX.iconMarginDialog('wide', () => { window.done++; }));
  await settle();
  p = await previews();
  assert.deepEqual([p.revert, p.num], [true, '10']);
  await page.fill(top('.zvx-im-num'), '3');
  await page.click(top('.zvx-modal-foot button:not(.primary)'));
  assert.equal(readFileSync(join(folder, 'wide.svg'), 'utf8'), saved);

  await page.evaluate(() => ZVX.iconMarginDialog('wide', () => { window.done++; }));
  await settle();
  await page.click(top('.zvx-im-revert'));
  p = await previews();
  assert.equal(p.vb, '0 0 200 100');
  assert.match(p.note, /［登録時のままに戻します］/);
  await page.click(top('.zvx-modal-foot button.primary'));
  await page.waitForFunction(() => window.done === 2);
  assert.equal(await toastText(page), '登録時の余白に戻しました');
  const back = readFileSync(join(folder, 'wide.svg'), 'utf8');
  assert.match(back, /viewBox="0 0 200 100"/);
  assert.doesNotMatch(back, /data-zvx-/);
  assert.equal(await page.evaluate(() => window.HIT || 0), 0);
});

test('margin: an icon file that is gone or whose picture cannot be measured gets a message and no dialog', async () => {
  for (const [stem, message] of [['nothing-here', 'アイコンのファイルが見つかりませんでした。'],
    ['flat', 'このSVGは絵の範囲を測れませんでした。余白の指定はできません。']]) {
    await page.evaluate((s) => { ZVX.iconMarginDialog(s); }, stem);
    await page.waitForSelector(top('.zvx-modal-body'));
    assert.equal((await page.textContent(top('.zvx-modal-body'))).replace(/\s+/g, ''), message, stem);
    assert.equal(await page.locator(top('.zvx-im-range')).count(), 0);
    await closeModals(page);
  }
  // Chromium reports an on… attribute that an inert parser reads as a policy
  // violation although nothing runs there; the live page holds none.
  const live = await page.evaluate(() => [...document.querySelectorAll('*')].filter((el) =>
    [...el.attributes].some((a) => a.name.startsWith('on'))).length);
  assert.equal(live, 0);
  assert.deepEqual(errors.filter((e) => !e.startsWith('Executing inline event handler violates')), []);
});
