// The image figure, gallery and cover editors in the real page: catalogue
// parts survive open and OK unchanged, the figure markup for each option,
// colours that may enter a style attribute, the dialog's linked fields,
// the gallery's rows and the cover's overlay.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount, pressPrimary, docSnapshot, openPartOn, pageBodyHtml,
} from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(() => closeModals(page));

const pressOk = () => pressPrimary(page);
const settle = () => nextFrames(page);
const snapshot = () => docSnapshot(page);
const body = () => pageBodyHtml(page);
const openOn = (html, sel) => openPartOn(page, html, sel);
const IMG = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';

test('every catalogue image and gallery part, and a cover, survive open and OK byte for byte without an undo step', async () => {
  const cases = await page.evaluate(() => ['figure', 'gallery'].flatMap((type) => {
    const d = ZVX.registry.find((x) => x.type === type);
    return [d.html, ...(d.variants || []).map((v) => v.html)].map((html) => ({ type, html }));
  }));
  cases.push({ type: 'hero', html: '<div class="zvx-hero h-l pos-top scrim-20 tp-left"><img class="bg" src="' + IMG + '" alt="空"><div class="ov"><h2>見出し</h2></div></div>' });
  const sel = { figure: '.zvx-figure', gallery: '.zvx-gallery', hero: '.zvx-hero' };
  const titles = { figure: '画像（図）を編集', gallery: '画像グリッド（ギャラリー）を編集', hero: 'カバー/ヒーロー画像を編集' };
  for (const c of cases) {
    await loadBody(page, '');
    await page.evaluate((h) => ZVX.editor.insertHtmlRelative(null, h, 'inside'), c.html);
    const before = await snapshot();
    await page.evaluate((s) => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(s)).open(), sel[c.type]);
    await settle();
    assert.equal(await page.textContent(top('.zvx-modal-head h2')), titles[c.type]);
    await pressOk();
    await settle();
    assert.equal(await modalCount(page), 0);
    assert.deepEqual(await snapshot(), before, c.html);
  }
});

test('the figure markup of each option', async () => {
  const got = await page.evaluate((IMG) => {
    const F = ZVX.figureEditor;
    const base = {
      kind: 'image', illust: { layers: [], raw: '' }, src: IMG, absPath: '', alt: 'a', caption: '', size: 'sz-m', customW: 300,
      align: 'al-center', float: '', framed: false, shadow: false, rounded: false, capOverlay: false, zoom: false, illFit: 'auto',
      bg: '', href: '', blank: false, drawSvg: '',
    };
    const g = (o) => F.genFigure(Object.assign({}, base, o)).replace(IMG, 'IMG');
    return [
      g({}),
      g({ float: 'float-left', align: 'al-right', size: 'sz-custom', customW: 'x' }),
      g({ capOverlay: true }),
      g({ capOverlay: true, caption: '一行目\n<二行目>', framed: true, shadow: true, rounded: true }),
      g({ zoom: true, href: '#s', blank: true }),
      g({ zoom: true }),
      g({ bg: '#ffffff', framed: true, caption: 'c' }),
      g({ bg: '#222', framed: true, caption: 'c' }),
      g({ bg: 'var(--surface)', framed: true, caption: 'c' }),
      g({ bg: 'red" onload="x' }),
      g({ bg: '#fff;color:red' }),
      g({ bg: 'rgb(1, 2, 3)' }),
      g({ absPath: '/p/x.png', drawSvg: '<svg class="zvx-draw" viewBox="0 0 1000 560"><g data-draw="rect"></g></svg>' }),
      g({ drawSvg: '<svg class="zvx-draw" viewBox="0 0 1000 560"></svg>' }),
    ];
  }, IMG);
  assert.deepEqual(got, [
    '<figure class="zvx-figure sz-m al-center"><img src="IMG" alt="a" /></figure>',
    '<figure class="zvx-figure sz-custom float-left" style="max-width:300px"><img src="IMG" alt="a" /></figure>',
    '<figure class="zvx-figure sz-m al-center"><img src="IMG" alt="a" /></figure>',
    '<figure class="zvx-figure sz-m al-center framed shadow rounded cap-overlay"><img src="IMG" alt="a" /><figcaption>一行目<br />&lt;二行目&gt;</figcaption></figure>',
    '<figure class="zvx-figure sz-m al-center"><a href="#s" target="_blank" rel="noopener"><img src="IMG" alt="a" /></a></figure>',
    '<figure class="zvx-figure sz-m al-center zvx-imgzoom"><img src="IMG" alt="a" /></figure>',
    '<figure class="zvx-figure sz-m al-center framed" style="background-color:#ffffff"><img style="background-color:#ffffff" src="IMG" alt="a" /><figcaption style="color:rgba(0,0,0,.58)">c</figcaption></figure>',
    '<figure class="zvx-figure sz-m al-center framed" style="background-color:#222"><img style="background-color:#222" src="IMG" alt="a" /><figcaption style="color:rgba(255,255,255,.76)">c</figcaption></figure>',
    '<figure class="zvx-figure sz-m al-center framed" style="background-color:var(--surface)"><img style="background-color:var(--surface)" src="IMG" alt="a" /><figcaption>c</figcaption></figure>',
    '<figure class="zvx-figure sz-m al-center"><img src="IMG" alt="a" /></figure>',
    '<figure class="zvx-figure sz-m al-center"><img src="IMG" alt="a" /></figure>',
    '<figure class="zvx-figure sz-m al-center"><img style="background-color:rgb(1, 2, 3)" src="IMG" alt="a" /></figure>',
    '<figure class="zvx-figure sz-m al-center"><span class="zvx-draw-box"><img src="IMG" data-zvx-abspath="/p/x.png" alt="a" />' +
      '<svg class="zvx-draw" viewBox="0 0 1000 560"><g data-draw="rect"></g></svg></span></figure>',
    '<figure class="zvx-figure sz-m al-center"><img src="IMG" alt="a" /></figure>',
  ]);
});

test('a figure is read back into the model it was written from', async () => {
  const r = await page.evaluate((IMG) => {
    const F = ZVX.figureEditor;
    const t = document.createElement('template');
    t.innerHTML = '<figure class="zvx-figure sz-custom float-right framed cap-overlay" style="max-width:520px;background-color:#fff">' +
      '<a href="https://e.example/" target="_blank" rel="noopener"><span class="zvx-draw-box"><img style="background-color:rgb(255, 255, 255)" src="' + IMG +
      '" data-zvx-abspath="/p/x.png" alt="犬"><svg class="zvx-draw"><g data-draw="rect"></g></svg></span></a><figcaption>一<br>二</figcaption></figure>';
    const m = F.parseFigure(t.content.firstElementChild);
    return Object.assign({}, m, { illust: undefined, src: m.src === IMG });
  }, IMG);
  assert.deepEqual(r, {
    kind: 'image', illust: undefined, src: true, absPath: '/p/x.png', alt: '犬', caption: '一\n二', size: 'sz-custom', customW: 520,
    align: 'al-center', float: 'float-right', framed: true, shadow: false, rounded: false, capOverlay: true, zoom: false,
    illFit: 'auto', bg: '#ffffff', href: 'https://e.example/', blank: true, drawSvg: '<svg class="zvx-draw"><g data-draw="rect"></g></svg>',
  });
});

test('a bare image becomes a figure; the dialog links float, zoom and link fields', async () => {
  await openOn('<img src="' + IMG + '" alt="写真">', 'img');
  // The focus starts on the picker's file button, where Ctrl+V pastes an image (not in a text field).
  await page.waitForFunction(() => document.activeElement && document.activeElement.classList.contains('zvx-imgpick-file'));
  assert.equal(await page.inputValue(top('.fg-alt')), '写真');
  await pressOk();
  await settle();
  assert.equal(await body(), '<figure class="zvx-figure sz-m al-center"><img src="' + IMG + '" alt="写真"></figure>');
  assert.equal(await toastText(page), '画像を反映しました');

  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('figure')).open());
  await settle();
  await page.selectOption(top('.fk-float'), 'float-right');
  assert.equal(await page.isDisabled(top('.fk-align')), true);
  await page.selectOption(top('.fk-float'), '');
  assert.equal(await page.isDisabled(top('.fk-align')), false);
  assert.equal(await page.isHidden(top('.fk-wrow')), true);
  await page.selectOption(top('.fk-size'), 'sz-custom');
  assert.equal(await page.isVisible(top('.fk-wrow')), true);
  await page.fill(top('.fk-w'), '360');
  await page.check(top('.fg-zoom'));
  await page.fill(top('.fg-href'), '#top');
  assert.equal(await page.isDisabled(top('.fg-zoom')), true);
  assert.match(await page.getAttribute(top('.fg-zoomrow'), 'class'), /is-off/);
  await page.fill(top('.fg-cap'), '上\n下');
  await page.fill(top('.fg-bgtext'), '#123456');
  assert.equal(await page.inputValue(top('.fg-bgwell')), '#123456');
  await pressOk();
  await settle();
  assert.equal(await body(), '<figure class="zvx-figure sz-custom al-center" style="max-width:360px"><a href="#top">' +
    '<img style="background-color:#123456" src="' + IMG + '" alt="写真"></a><figcaption>上<br>下</figcaption></figure>');
  const undo = await page.evaluate(() => ZVX.editorKit.state.undoStack.length);

  // Emptying the link brings the remembered zoom back.
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('figure')).open());
  await settle();
  assert.equal(await page.isChecked(top('.fg-zoom')), false);
  await page.fill(top('.fg-href'), '');
  await page.check(top('.fg-zoom'));
  // The drawing editor opens over the figure's dialog; closing it changes nothing.
  await page.click(top('.fg-draw'));
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  await page.click(top('.zvx-modal-head .x'));
  assert.equal(await modalCount(page), 1);
  await pressOk();
  await settle();
  assert.match(await body(), /^<figure class="zvx-figure sz-custom al-center zvx-imgzoom" style="max-width:360px"><img /);
  assert.equal(await page.evaluate(() => ZVX.editorKit.state.undoStack.length), undo + 1, 'one OK, one undo step');

  // Cancel changes nothing.
  const before = await snapshot();
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('figure')).open());
  await settle();
  await page.fill(top('.fg-alt'), 'changed');
  await page.click(top('.zvx-modal-foot button:not(.primary)'));
  assert.deepEqual(await snapshot(), before);
});

test('drawing without an image asks for one; an illustration turns the drawing row and zoom off', async () => {
  await openOn('<figure class="zvx-figure sz-m al-center"><img src="" alt=""></figure>', 'figure');
  await page.click(top('.fg-draw'));
  assert.equal(await toastText(page), '先に画像を指定してください');
  assert.equal(await page.textContent(top('.fg-drawnote')), '枠・矢印・番号・吹き出し・文字を画像の上に描けます');
  await page.click(top('.zvx-imgsrc-tab[data-tab="illust"]'));
  assert.equal(await page.isHidden(top('.fg-drawrow')), true);
  assert.equal(await page.isDisabled(top('.fg-zoom')), true);
  assert.equal(await page.isVisible(top('.fg-illrow')), true);
  assert.match(await page.textContent(top('.fg-zoomnote')), /^イラスト（アイコン）には付けられません/);
  await closeModals(page);

  // A drawing over the image is counted, and "すべて消す" takes the wrapper away on OK.
  const shape = '<g data-draw="rect" data-x="60" data-y="60" data-w="300" data-h="200" data-r="0" data-c="#e53935" data-sw="4" data-f="none">' +
    '<rect x="60" y="60" width="300" height="200" rx="0" fill="none" stroke="#e53935" stroke-width="4"></rect></g>';
  await openOn('<figure class="zvx-figure sz-m al-center"><span class="zvx-draw-box"><img src="' + IMG + '" alt="">' +
    '<svg class="zvx-draw" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1000 560" preserveAspectRatio="none">' + shape + '</svg></span></figure>', 'figure');
  assert.equal(await page.textContent(top('.fg-drawnote')), '1 個の図形が乗っています');
  await page.click(top('.fg-drawclear'));
  assert.equal(await page.isDisabled(top('.fg-drawclear')), true);
  await pressOk();
  await settle();
  assert.equal(await body(), '<figure class="zvx-figure sz-m al-center"><img src="' + IMG + '" alt=""></figure>');
});

test('a trimmed illustration keeps its offsets proportional to the drawn extent', async () => {
  const html = await page.evaluate(() => {
    const cell = ZVX.illustCell;
    const had = cell.contentBox;
    cell.contentBox = () => ({ x: 28.7, y: 28.7, w: 84.33, h: 84.33 });
    const layer = Object.assign(cell.newLayer('svg_x'), { offX: 20, offY: 20 });
    const m = { kind: 'illust', illust: { layers: [layer], raw: '' }, src: '', absPath: '', alt: '', caption: '', size: 'sz-m', customW: 300,
      align: 'al-center', float: '', framed: false, shadow: false, rounded: false, capOverlay: false, zoom: true, illFit: 'auto', bg: '', href: '', blank: false, drawSvg: '' };
    const out = ZVX.figureEditor.genFigure(m);
    const square = ZVX.figureEditor.genFigure(Object.assign({}, m, { illFit: 'square' }));
    cell.contentBox = had;
    return { out, square };
  });
  assert.match(html.out, /^<figure class="zvx-figure sz-m al-center is-illust"><span class="illustArea" style="--ill-ar: 84.33\/84.33;">/);
  assert.match(html.out, /viewBox="28.7 28.7 84.33 84.33"/);
  assert.match(html.out, /translate\(11.9 11.9/);
  assert.match(html.out, /data-off="vb"/);
  assert.match(html.square, /^<figure class="zvx-figure sz-m al-center is-illust ill-square"><span class="illustArea">/);
  assert.doesNotMatch(html.square, /11\.9|data-off/);
});

test('a figure of a gallery opens the gallery editor, which keeps the gallery\'s form', async () => {
  await openOn('<div class="zvx-gallery g-cols-3">\n  <figure class="zvx-figure"><img src="' + IMG + '" alt="a"></figure>\n</div>', '.zvx-gallery > figure');
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), '画像グリッド（ギャラリー）を編集');
});

test('gallery: rows move and go, an emptied gallery keeps one placeholder, adding opens the picture dialog', async () => {
  await openOn('<div class="zvx-gallery g-cols-3">\n  <figure class="zvx-figure"><img src="' + IMG + '" alt="a"><figcaption>A</figcaption></figure>\n' +
    '  <figure class="zvx-figure"><img src="' + IMG + '" alt="b"></figure>\n</div>', '.zvx-gallery');
  const alts = () => page.$$eval(top('.gl-alt'), (els) => els.map((e) => e.value));
  assert.deepEqual(await alts(), ['a', 'b']);
  await page.click(top('.zvx-gl-row[data-i="0"] .gl-up'));
  await page.click(top('.zvx-gl-row[data-i="0"] .gl-down'));
  assert.deepEqual(await alts(), ['b', 'a']);
  await page.fill(top('.zvx-gl-row[data-i="1"] .gl-capt'), ' 新しい ');
  await page.selectOption(top('.gl-cols'), '2');
  await page.uncheck(top('.gl-cap'));
  await pressOk();
  await settle();
  assert.equal(await body(), '<div class="zvx-gallery g-cols-2 no-cap">\n  <figure class="zvx-figure"><img src="' + IMG + '" alt="b"></figure>\n' +
    '  <figure class="zvx-figure"><img src="' + IMG + '" alt="a"><figcaption>新しい</figcaption></figure>\n</div>');
  assert.equal(await toastText(page), 'ギャラリーを反映しました');

  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.zvx-gallery')).open());
  await settle();
  await page.click(top('.zvx-gl-row[data-i="0"] .gl-del'));
  await page.click(top('.zvx-gl-row[data-i="0"] .gl-del'));
  assert.equal(await page.locator(top('.zvx-gl-row')).count(), 1);
  await page.click(top('.gl-add'));
  assert.equal(await modalCount(page), 2);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), '画像／イラストを選択（2枚目）');
  await page.evaluate((IMG) => document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-imgpick-url').value = IMG, IMG);
  await page.dispatchEvent(top('.zvx-imgpick-url'), 'input');
  await pressOk();
  await pressOk();
  await settle();
  const ph = await page.evaluate(() => ZVX.esc(ZVX.IMG_PLACEHOLDER));
  assert.equal(await body(), '<div class="zvx-gallery g-cols-2 no-cap">\n  <figure class="zvx-figure"><img src="' + ph + '" alt=""></figure>\n' +
    '  <figure class="zvx-figure"><img src="' + IMG + '" alt=""></figure>\n</div>');
});

test('cover: the overlay is written only with a heading or sub-text, all four look classes always', async () => {
  await openOn('<div class="zvx-hero h-m pos-center scrim-40 tp-center"><img class="bg" src="' + IMG + '" alt=""><div class="ov"><h2>見出し</h2><p>補足</p></div></div>', '.zvx-hero');
  assert.equal(await page.inputValue(top('.hr-title')), '見出し');
  await page.fill(top('.hr-title'), '');
  await page.fill(top('.hr-sub'), '');
  await page.selectOption(top('.hr-scrim'), 'scrim-0');
  await pressOk();
  await settle();
  assert.equal(await body(), '<div class="zvx-hero h-m pos-center scrim-0 tp-center"><img class="bg" src="' + IMG + '" alt=""></div>');
  assert.equal(await toastText(page), 'ヒーロー画像を反映しました');
  const gen = await page.evaluate(() => ZVX.heroEditor.genHero({ src: '', absPath: '', alt: '<a>', height: 'h-s', pos: 'pos-top', scrim: 'scrim-60', textPos: 'tp-bottom', title: '', sub: 'x & y' }));
  assert.equal(gen, '<div class="zvx-hero h-s pos-top scrim-60 tp-bottom"><img class="bg" src="' +
    (await page.evaluate(() => ZVX.esc(ZVX.IMG_PLACEHOLDER))) + '" alt="&lt;a&gt;" /><div class="ov"><p>x &amp; y</p></div></div>');
});

test('WebKitGTK: image, gallery, video and attachment editors opened from the catalogue and closed with OK change nothing', { skip: webkitSkipReason() }, async () => {
  const probe = `(async () => {
    const out = [];
    for (const [type, sel] of [['figure', '.zvx-figure'], ['gallery', '.zvx-gallery'], ['video', '.zvx-video'], ['ytembed', '.zvx-ytembed'], ['file', '.zvx-file']]) {
      ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body"></div></div></body></html>', null, 't.html');
      ZVX.editor.setMode('edit');
      ZVX.editor.insertHtmlRelative(null, ZVX.registry.find((x) => x.type === type).html, 'inside');
      const snap = () => ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, '') + ZVX.editorKit.state.undoStack.length;
      const before = snap();
      ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(sel)).open();
      await new Promise((r) => setTimeout(r, 50));
      document.querySelector('#zvx-modal-root .zvx-modal:last-child .zvx-modal-foot button.primary').click();
      await new Promise((r) => setTimeout(r, 50));
      out.push([type, document.getElementById('zvx-modal-root').children.length, snap() === before]);
    }
    return JSON.stringify(out);
  })()`;
  const r = await runWebkitSteps(ed.host.url, [{ script: probe, wait: 0 }]);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  assert.deepEqual(JSON.parse(r.results[0].value), [['figure', 0, true], ['gallery', 0, true], ['video', 0, true], ['ytembed', 0, true], ['file', 0, true]]);
});
