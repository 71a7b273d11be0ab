// The resolution picker in its two dialogs: the save road's check of a
// document's embedded images (ZVX.confirmDocImageDpi) and the user-part save
// dialog. The image measuring helpers (tested with real images in
// imgsrc.test.mjs) are replaced here by a small stand-in with their
// documented contract, so that each image's dpi is what the case needs.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 15000 });
  await page.evaluate(() => {
    // Stand-ins: an image's dpi is its data-test-dpi; shrinking to t dpi
    // keeps the first t characters of the source's payload.
    {
      ZVX.imgPrintInfo = (img, src) => {
        const dpi = Number(img.getAttribute('data-test-dpi')) || 0;
        return { dpi, nat: { w: 1, h: 1 }, cssW: 1, zoomable: false, noResize: /svg|gif/.test(src.slice(0, 30)) };
      };
      ZVX.imgShrinkToTargetDpi = (src, info, t) => {
        window.SHRINKS = (window.SHRINKS || 0) + 1;
        return info.dpi > t * 1.02 ? src.slice(0, src.indexOf(',') + 1 + t) : src;
      };
      ZVX.imgDpiChoices = (dpi) => [100, 150, 200, 250, 300, 400, 600].filter((s) => s < Math.round(dpi));
    }
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

afterEach(async () => {
  await page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
});

const payload = (n) => 'data:image/png;base64,' + 'A'.repeat(n);

/** A fresh document whose page holds the given images (dpi, src, abspath). */
async function docWith(images) {
  await page.evaluate((images) => {
    ZVX.docapi.newDocument();
    const fd = ZVX.docapi.frameDoc();
    const body = fd.querySelector('.page-body');
    for (const im of images) {
      const fig = fd.createElement('figure');
      fig.className = 'figure';
      const img = fd.createElement('img');
      img.setAttribute('src', im.src);
      img.setAttribute('data-test-dpi', String(im.dpi));
      if (im.abs) img.setAttribute('data-zvx-abspath', '/photos/a.png');
      fig.appendChild(img);
      body.appendChild(fig);
    }
  }, images);
}

const pickerState = () => page.evaluate(() => ({
  title: document.querySelector('.zvx-modal h2').textContent,
  options: [...document.querySelectorAll('#dpiSel option')].map((o) => [o.value, o.textContent, o.selected]),
  size: document.getElementById('dpiSize').textContent,
  text: document.querySelector('.zvx-modal-body').innerText,
}));

test('the save check offers the steps below the largest dpi and reduces in one undo step', async () => {
  await docWith([{ dpi: 350, src: payload(2000) }, { dpi: 200, src: payload(500) }, { dpi: 900, src: payload(3000), abs: true }]);
  const asked = page.evaluate(() => ZVX.confirmDocImageDpi());
  await page.waitForFunction(() => / バイト$/.test(document.getElementById('dpiSize')?.textContent || ''));
  const s = await pickerState();
  const unreduced = payload(2000).length + payload(500).length;
  assert.equal(s.size, (unreduced - 2000 + 300) + ' バイト');
  assert.match(s.text, /そのまま: 約 2 KB　／　選択中: 約 /);  // 2544 bytes
  assert.equal(s.title, '画像の解像度');
  assert.deepEqual(s.options, [
    ['300', '300dpi（おすすめ・印刷品質）', true], ['250', '250dpi', false], ['200', '200dpi', false],
    ['150', '150dpi', false], ['100', '100dpi', false], ['0', 'そのまま（縮小しない）', false],
  ]);
  assert.match(s.text, /埋め込みの画像が 2 枚あり、そのうち 1 枚が印刷に必要な解像度（300dpi）を超えています（最大 350dpi）/);
  assert.match(s.text, /ファイル参照の画像は対象外です。/);
  await page.click('.zvx-modal-foot button.primary');
  assert.equal(await asked, true);
  const after = await page.evaluate(() => [...ZVX.docapi.frameDoc().querySelectorAll('.page img')].map((i) => i.getAttribute('src').length));
  assert.deepEqual(after, ['data:image/png;base64,'.length + 300, payload(500).length, payload(3000).length]);
  assert.equal(await page.evaluate(() => document.getElementById('zvxToast').textContent), '1 枚を 300dpi に縮小しました');
  await page.evaluate(() => ZVX.editor.undo());
  const undone = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page img').getAttribute('src').length);
  assert.equal(undone, payload(2000).length);
});

test('cancel and Escape stop the save; そのまま lets this and later saves pass', async () => {
  await docWith([{ dpi: 420, src: payload(1000) }]);
  let asked = page.evaluate(() => ZVX.confirmDocImageDpi());
  await page.waitForSelector('#dpiSel');
  await page.keyboard.press('Escape');
  assert.equal(await asked, false);
  asked = page.evaluate(() => ZVX.confirmDocImageDpi());
  await page.waitForSelector('#dpiSel');
  await page.click('.zvx-modal-foot button:has-text("キャンセル")');
  assert.equal(await asked, false);
  asked = page.evaluate(() => ZVX.confirmDocImageDpi());
  await page.waitForSelector('#dpiSel');
  await page.selectOption('#dpiSel', '0');
  await page.click('.zvx-modal-foot button.primary');
  assert.equal(await asked, true);
  // Not asked again for this document; a new document is asked again.
  assert.equal(await page.evaluate(() => ZVX.confirmDocImageDpi()), true);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page img').getAttribute('src').length), payload(1000).length);
});

test('nothing to ask: no images, only file references, none above the target, or no choice', async () => {
  const cases = [
    [],
    [{ dpi: 900, src: payload(100), abs: true }],
    [{ dpi: 306, src: payload(100) }],  // within the slack
    [{ dpi: 900, src: 'data:image/svg+xml;base64,PHN2Zy8+' }],
  ];
  for (const images of cases) {
    await docWith(images);
    assert.equal(await page.evaluate(() => ZVX.confirmDocImageDpi()), true, JSON.stringify(images));
    assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  }
});

test('quick picker changes show only the last choice, each size computed once', async () => {
  await docWith([{ dpi: 650, src: payload(4000) }]);
  const asked = page.evaluate(() => ZVX.confirmDocImageDpi());
  await page.waitForSelector('#dpiSel');
  await page.evaluate(() => {
    window.SHRINKS = 0;
    const sel = document.getElementById('dpiSel');
    for (const v of ['100', '400', '150', '400']) { sel.value = v; sel.dispatchEvent(new Event('change')); }
  });
  await page.waitForFunction(() => document.getElementById('dpiSize').textContent !== '計算中…');
  const shown = await page.evaluate(() => document.getElementById('dpiSize').textContent);
  assert.equal(shown, (4000 - 4000 + 400 + 'data:image/png;base64,'.length) + ' バイト');
  assert.equal(await page.evaluate(() => window.SHRINKS), 3);  // 100, 400, 150; 400 again from the cache
  await page.keyboard.press('Escape');
  assert.equal(await asked, false);
});

test('the user-part save dialog: notes, picker, the empty name and saving', async () => {
  await docWith([{ dpi: 500, src: payload(3000) }]);
  await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const fig = fd.querySelector('.page figure');
    window.SAVED = [];
    // Stand-in of the user-part library's documented members.
    window.REAL_UP = ZVX.userParts;
    ZVX.userParts = {
      build: (els) => ({
        html: els.map((e) => e.outerHTML).join(''), imgCount: 1, overCount: 1, maxDpi: 500,
        atDpi: (d) => Promise.resolve(d ? '<figure>' + 'x'.repeat(d) + '</figure>' : els[0].outerHTML),
      }),
      singletonOf: () => '',
      defaultName: () => '画像（写真）',
      sizeText: (v) => (typeof v === 'number' ? v : v.length) + ' B',
      save: (rec) => { window.SAVED.push(rec); return Promise.resolve(rec); },
    };
    window.FIG = fig;
  });
  await page.evaluate(() => ZVX.saveUserPartDialog([window.FIG]));
  await page.waitForSelector('#upName');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'upName');
  await page.waitForFunction(() => /^\d+ B$/.test(document.getElementById('dpiSize')?.textContent || ''));
  const s = await page.evaluate(() => ({
    title: document.querySelector('.zvx-modal h2').textContent,
    name: document.getElementById('upName').value,
    text: document.querySelector('.zvx-modal-body').innerText,
    size: document.getElementById('dpiSize').textContent,
  }));
  assert.equal(s.title, 'ユーザーパーツとして保存');
  assert.equal(s.name, '画像（写真）');
  assert.match(s.text, /画像 1 枚をこのパーツの中に埋め込みます/);
  assert.match(s.text, /このうち 1 枚が、印刷に必要な解像度（300dpi）を超えています（最大 500dpi）。/);
  assert.equal(s.size, (300 + '<figure></figure>'.length) + ' B');
  await page.fill('#upName', ' ');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('zvxToast').textContent === '名前を入力してください');
  await page.fill('#upName', '写真の枠');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.querySelector('.zvx-modal'));
  const saved = await page.evaluate(() => window.SAVED);
  assert.deepEqual(saved, [{ name: '写真の枠', singleton: '', html: '<figure>' + 'x'.repeat(300) + '</figure>' }]);
  assert.equal(await page.evaluate(() => document.getElementById('zvxToast').textContent), 'ユーザーパーツ「写真の枠」を保存しました（300dpi に縮小）');
});

test('the user-part dialog refuses an empty selection and keeps the dialog on a failed save', async () => {
  await page.evaluate(() => ZVX.saveUserPartDialog([document.createElement('div')]));
  assert.equal(await page.evaluate(() => document.getElementById('zvxToast').textContent), 'パーツを選択してください');
  await docWith([]);
  await page.evaluate(() => {
    ZVX.userParts.build = (els) => ({ html: els[0].outerHTML, imgCount: 0, overCount: 0, maxDpi: 0, atDpi: () => els[0].outerHTML });
    ZVX.userParts.singletonOf = () => 'header';
    ZVX.userParts.save = () => Promise.reject(new Error('書けません'));
    return ZVX.saveUserPartDialog([ZVX.docapi.frameDoc().querySelector('.page-header')]);
  });
  await page.waitForSelector('#upName');
  const text = await page.evaluate(() => document.querySelector('.zvx-modal-body').innerText);
  assert.match(text, /このパーツはページヘッダーです。挿入すると本文ではなくページの先頭に入り/);
  assert.equal(await page.evaluate(() => !!document.getElementById('dpiSel')), false);
  await page.click('.zvx-modal-foot button.primary');
  await page.waitForFunction(() => document.querySelectorAll('.zvx-modal').length === 2);
  assert.match(await page.evaluate(() => document.querySelector('.zvx-modal:last-child .zvx-modal-body').innerText),
    /^保存に失敗しました:\n書けません/);
  await page.evaluate(() => { ZVX.userParts = window.REAL_UP; });
});

test('no page errors', () => {
  assert.deepEqual(errors, []);
});
