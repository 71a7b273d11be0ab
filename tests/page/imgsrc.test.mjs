// The image source picker and the image rules in the real page against the
// real native router: references relative to the document, downscaling on
// embedding, EPS conversion, typed paths, the print-resolution functions,
// re-reading referenced images after opening, and Ctrl+V reaching only the
// topmost dialog's picker.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startEditing, loadBody, inTopModal as top, closeModals, nextFrames } from './editing-kit.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

let ed, page, dir;

/** A PNG (or JPEG) of w × h drawn by the page's canvas, written to dir/name. */
async function writeImage(name, w, h, type = 'image/png') {
  const b64 = await page.evaluate(([w, h, type]) => {
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = '#3a7'; g.fillRect(0, 0, w, h);
    g.fillStyle = '#c33'; g.fillRect(0, 0, w / 2, h / 2);
    return c.toDataURL(type).split(',')[1];
  }, [w, h, type]);
  const file = path.join(dir, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.from(b64, 'base64'));
  return file;
}

/** A little-endian, uncompressed 8-bit RGB TIFF of w × h pixels of one colour. */
function tiffRgb(w, h, [r, g, b]) {
  const entries = [[256, 3, 1, w], [257, 3, 1, h], [258, 3, 3, 122], [259, 3, 1, 1], [262, 3, 1, 2],
    [273, 4, 1, 128], [277, 3, 1, 3], [278, 3, 1, h], [279, 4, 1, w * h * 3]];
  const buf = Buffer.alloc(128 + w * h * 3);
  buf.write('II*\0', 0, 'latin1');
  buf.writeUInt32LE(8, 4);
  buf.writeUInt16LE(entries.length, 8);
  entries.forEach(([tag, type, count, value], i) => {
    const at = 10 + i * 12;
    buf.writeUInt16LE(tag, at);
    buf.writeUInt16LE(type, at + 2);
    buf.writeUInt32LE(count, at + 4);
    if (type === 3 && count === 1) buf.writeUInt16LE(value, at + 8); else buf.writeUInt32LE(value, at + 8);
  });
  for (let i = 0; i < 3; i++) buf.writeUInt16LE(8, 122 + i * 2);
  for (let i = 0; i < w * h; i++) buf.set([r, g, b], 128 + i * 3);
  return buf;
}

const EPS = '%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\nnewpath 10 10 moveto 90 40 lineto 2 setlinewidth stroke\nshowpage\n';

before(async () => {
  ed = await startEditing();
  page = ed.page;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-imgsrc-'));
});
after(async () => { await ed?.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
afterEach(() => closeModals(page));

/** Opens a dialog holding one picker (window.P) whose changes are counted in window.CHANGES. */
async function openPicker(initial = '', opts = {}) {
  await page.evaluate(([initial, opts]) => {
    window.CHANGES = [];
    const h = ZVX.openModal({ title: 'test', body: '', buttons: [{ label: 'OK', primary: true }] });
    window.P = ZVX.imageSource(initial, Object.assign({ onChange: (v) => window.CHANGES.push(v) }, opts));
    h.body.appendChild(window.P.el);
  }, [initial, opts]);
  await nextFrames(page);
}
const info = () => page.textContent(top('.zvx-imgpick-info'));
const srcOf = () => page.evaluate(() => window.P.getSrc());
const naturalOf = (src) => page.evaluate((s) => ZVX.imgNaturalSize(s), src);
const setDocPath = (p) => page.evaluate((p) => { ZVX.doc.path = p; }, p);

test('references are written relative to the document on this platform\'s paths, and resolved back', async () => {
  const got = await page.evaluate(() => {
    const rel = [
      ['/home/u/docs/b/doc.html', '/home/u/docs/b/x.png'],
      ['/home/u/docs/b/doc.html', '/home/u/docs/img/x.png'],
      ['/home/u/docs/b/doc.html', '/home/u/docs/b/pics/x.png'],
      ['/home/u/docs/b/doc.html', '/srv/x.png'],
      ['/home/u/Docs/doc.html', '/home/u/docs/x.png'],     // case counts here
      ['/home/u/doc.html', '/home/u/a\\b.png'],            // a backslash is part of the name
      ['/home/u/doc.html', '/home/u/a#1 50%?.png'],        // characters that would end a URL's path
    ].map(([d, t]) => { ZVX.doc.path = d; return ZVX.imgToRefSrc(t); });
    ZVX.doc.path = null;
    const unsaved = ZVX.imgToRefSrc('/home/u/x y.png');
    const abs = [
      ['/home/u/docs/b/doc.html', './x.png'], ['/home/u/docs/b/doc.html', '../img/x.png'],
      ['/home/u/docs/b/doc.html', 'pics/./x.png'], ['', './x.png'], ['', 'file:///home/u/x%20y.png'],
      ['/d/doc.html', '/abs/x.png'], ['/d/doc.html', 'file://server/share/x.png'], ['/d/doc.html', '../../../x.png'],
      ['/d/doc.html', './a%231 50%25%3F.png'], ['/d/doc.html', './100%.png'], ['/d/doc.html', ZVX.imgRefs.fileUrl('/d/a#b.png')],
    ].map(([d, r]) => ZVX.imgResolveAbs(d, r));
    return { rel, unsaved, abs };
  });
  assert.deepEqual(got.rel, ['./x.png', '../img/x.png', './pics/x.png', '../../../../srv/x.png', '../docs/x.png', './a\\b.png',
    './a%231 50%25%3F.png']);
  assert.equal(got.unsaved, 'file:///home/u/x y.png');
  assert.deepEqual(got.abs, ['/home/u/docs/b/x.png', '/home/u/docs/img/x.png', '/home/u/docs/b/pics/x.png', '',
    '/home/u/x y.png', '/abs/x.png', '', '/x.png', '/d/a#1 50%?.png', '/d/100%.png', '/d/a#b.png']);
});

test('a referenced image is saved as ./x.png beside the document and ../img/x.png one folder up', async () => {
  await loadBody(page, '<figure class="zvx-figure sz-m al-center"><img src="data:image/png;base64,AAAA" data-zvx-abspath="/w/b/x.png" alt=""></figure>' +
    '<figure class="zvx-figure sz-m al-center"><img src="data:image/png;base64,AAAA" data-zvx-abspath="/w/img/x.png" alt=""></figure>');
  await setDocPath('/w/b/doc.html');
  const html = await page.evaluate(() => ZVX.docapi.exportHtml(false));
  assert.match(html, /<img src="\.\/x\.png" alt="">/);
  assert.match(html, /<img src="\.\.\/img\/x\.png" alt="">/);
  assert.doesNotMatch(html, /data-zvx-abspath|base64,AAAA/);
});

test('embedding downscales a 4000 × 3000 PNG to 1600 × 1200; JPEG stays JPEG, GIF and SVG are untouched', async () => {
  const big = await writeImage('big.png', 4000, 3000);
  await openPicker();
  await ed.host.answer(big);
  await page.click(top('.zvx-imgpick-file'));
  await page.waitForFunction(() => window.CHANGES.length === 1);
  const src = await srcOf();
  assert.match(src, /^data:image\/png;base64,/);
  assert.deepEqual(await naturalOf(src), { w: 1600, h: 1200 });
  assert.equal(await page.evaluate(() => window.P.getAbsPath()), '');
  assert.match(await info(), /^埋め込みサイズ 約 \d+(\.\d\d MB| KB| B)$/);

  // The box limit and the unticked box.
  const r = await page.evaluate(async () => {
    const c = document.createElement('canvas'); c.width = 900; c.height = 300;
    c.getContext('2d').fillRect(0, 0, 10, 10);
    const jpg = c.toDataURL('image/jpeg');
    const gif = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
    const svg = 'data:image/svg+xml,' + encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="5000" height="10"/>');
    const small = await ZVX.imgResizeDataUrl(jpg, 300);
    return {
      jpg: small.slice(0, 23), size: await ZVX.imgNaturalSize(small), same: (await ZVX.imgResizeDataUrl(jpg, 0)) === jpg,
      gif: (await ZVX.imgResizeDataUrl(gif, 1)) === gif, svg: (await ZVX.imgResizeDataUrl(svg, 1)) === svg,
      broken: await ZVX.imgResizeDataUrl('data:image/png;base64,AAAA', 10),
    };
  });
  assert.deepEqual(r, { jpg: 'data:image/jpeg;base64,', size: { w: 300, h: 100 }, same: true, gif: true, svg: true, broken: 'data:image/png;base64,AAAA' });

  await page.uncheck(top('.zvx-imgpick-resize'));
  await ed.host.answer(big);
  await page.click(top('.zvx-imgpick-file'));
  await page.waitForFunction(() => window.CHANGES.length === 2);
  assert.deepEqual(await naturalOf(await srcOf()), { w: 4000, h: 3000 });
});

test('reference mode records the path; switching modes takes the remembered file again; clear forgets it', async () => {
  const file = await writeImage('b/x.png', 2000, 1000);
  await setDocPath(path.join(dir, 'b', 'doc.html'));
  await openPicker();
  await ed.host.answer(file);
  await page.click(top('.zvx-imgpick-file'));
  await page.waitForFunction(() => window.CHANGES.length === 1);
  assert.equal(await page.evaluate(() => window.P.getAbsPath()), '');

  await page.selectOption(top('.zvx-imgpick-mode'), 'ref');
  await page.waitForFunction(() => window.CHANGES.length === 2);
  assert.equal(await page.evaluate(() => window.P.getAbsPath()), file);
  assert.equal(await page.inputValue(top('.zvx-imgpick-url')), './x.png');
  assert.equal(await info(), 'ファイル参照（HTMLに画像は埋め込まれません。画像ファイルは別途必要）');
  assert.equal(await page.isHidden(top('.zvx-imgpick-embedonly')), true);
  // The display copy is at most 1600 px; the reference keeps the whole file.
  assert.deepEqual(await naturalOf(await srcOf()), { w: 1600, h: 800 });

  await page.selectOption(top('.zvx-imgpick-mode'), 'embed');
  await page.waitForFunction(() => window.CHANGES.length === 3);
  assert.equal(await page.evaluate(() => window.P.getAbsPath()), '');

  await page.click(top('.zvx-imgpick-clear'));
  assert.equal(await srcOf(), '');
  await page.selectOption(top('.zvx-imgpick-mode'), 'ref');
  await nextFrames(page);
  assert.equal(await srcOf(), '');
  assert.equal(await info(), '参照する画像をドロップ／選択、または下の欄にパスを入力してください');
  await setDocPath(null);
});

test('an EPS arrives as its SVG; in reference mode the picker switches to embedding and says so', async () => {
  const eps = path.join(dir, 'logo.eps');
  fs.writeFileSync(eps, EPS);
  await openPicker();
  await page.uncheck(top('.zvx-imgpick-resize'));
  await page.selectOption(top('.zvx-imgpick-mode'), 'ref');
  await page.evaluate(() => {
    window.EPS_ARGS = [];
    const orig = ZVX.host.epsToImage;
    ZVX.host.epsToImage = (p, m) => { window.EPS_ARGS.push(m); return orig(p, m); };
  });
  await page.evaluate((p) => window.P.el.__zvxOnDropPath(p), eps);
  await page.waitForFunction(() => window.CHANGES.length === 1);
  assert.match(await srcOf(), /^data:image\/svg\+xml;base64,/);
  assert.equal(await page.inputValue(top('.zvx-imgpick-mode')), 'embed');
  assert.match(await info(), /^PostScript の EPS をベクター（SVG）に変換しました。EPS はブラウザが表示できないため「埋め込み」で取り込みました/);
  assert.deepEqual(await page.evaluate(() => window.EPS_ARGS), [0]);

  const notes = await page.evaluate(() => [
    ZVX.imgPick.epsNote({ kind: 'photo', isVector: false, pixelSize: [1600, 1200], notes: ['CMYK を RGB にしました', '縮小しました'] }, false),
    ZVX.imgPick.epsNote({ kind: 'illustrator', isVector: false, fallback: true, pixelSize: null, notes: ['文字を描けないため、埋め込みのプレビューを使いました'] }, false),
    ZVX.imgPick.epsNote({ kind: 'other', isVector: true, notes: [] }, true),
  ]);
  assert.deepEqual(notes, [
    '写真の EPS を画像に変換しました。1600×1200 px。CMYK を RGB にしました / 縮小しました',
    'Illustrator の EPS を画像に変換しました。文字を描けないため、埋め込みのプレビューを使いました',
    'EPS をベクター（SVG）に変換しました。EPS はブラウザが表示できないため「埋め込み」で取り込みました',
  ]);

  fs.writeFileSync(eps, 'not postscript');
  await page.evaluate((p) => window.P.el.__zvxOnDropPath(p), eps);
  await page.waitForFunction(() => /変換できませんでした/.test(document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
  assert.equal(await page.getAttribute(top('.zvx-imgpick-info'), 'class'), 'zvx-imgpick-info warn');
  assert.match(await srcOf(), /^data:image\/svg\+xml;base64,/);
  await page.evaluate(() => { delete ZVX.host.epsToImage; });
});

test('a TIFF is embedded as PNG, also from reference mode; what the view cannot show is refused with a word', async () => {
  const tiff = path.join(dir, 'scan.tif');
  fs.writeFileSync(tiff, tiffRgb(60, 40, [200, 30, 40]));
  const drop = async (p) => {
    const before = await page.evaluate(() => window.CHANGES.length);
    await page.evaluate((p) => window.P.el.__zvxOnDropPath(p), p);
    await page.waitForFunction(() => !/中…$/.test(document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
    return (await page.evaluate(() => window.CHANGES.length)) - before;
  };
  // What the preview shows: drawn, of the file's size and colour.
  const shown = () => page.evaluate(() => {
    const img = document.querySelector('#zvx-modal-root .zvx-imgpick-prev img');
    const c = document.createElement('canvas');
    c.width = img.naturalWidth; c.height = img.naturalHeight;
    const g = c.getContext('2d');
    if (img.naturalWidth) g.drawImage(img, 0, 0);
    return { w: img.naturalWidth, h: img.naturalHeight, px: img.naturalWidth ? [...g.getImageData(5, 5, 1, 1).data] : [] };
  });

  for (const mode of ['ref', 'embed']) {
    await closeModals(page);
    await openPicker();
    await page.selectOption(top('.zvx-imgpick-mode'), mode);
    assert.equal(await drop(tiff), 1, mode);
    assert.match(await srcOf(), /^data:image\/png;base64,/, mode);
    assert.deepEqual(await shown(), { w: 60, h: 40, px: [200, 30, 40, 255] }, mode);
    assert.equal(await page.inputValue(top('.zvx-imgpick-mode')), 'embed', mode);
    assert.equal(await page.evaluate(() => window.P.getAbsPath()), '', mode);
    assert.equal(await info(), mode === 'ref' ? 'TIFF はブラウザが表示できないため、PNG に変換して「埋め込み」で取り込みました'
      : 'TIFF を PNG に変換して埋め込みました', mode);
  }
  const good = await srcOf();
  // Switching to reference mode takes the TIFF again, embedded.
  await page.selectOption(top('.zvx-imgpick-mode'), 'ref');
  await page.waitForFunction(() => /^TIFF はブラウザが表示できないため/.test(document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
  assert.equal(await page.inputValue(top('.zvx-imgpick-mode')), 'embed');
  assert.equal(await srcOf(), good);

  // A damaged TIFF, a file the view cannot draw, one that only claims to be
  // an image: each refused, the image taken before stays.
  const cases = [
    ['broken.tiff', tiffRgb(60, 40, [1, 2, 3]).subarray(0, 20), /^.*broken\.tiff: TIFF 画像を読み込めません（/],
    ['photo.heic', Buffer.from('ftypheic'), /^画像として表示できないファイルです: photo\.heic$/],
    ['fake.png', Buffer.from('not a png at all'), /^画像として表示できないファイルです: fake\.png（壊れているか、対応していない形式です）$/],
  ];
  for (const [name, bytes, word] of cases) {
    const p = path.join(dir, name);
    fs.writeFileSync(p, bytes);
    assert.equal(await drop(p), 0, name);
    assert.match(await info(), word, name);
    assert.equal(await page.getAttribute(top('.zvx-imgpick-info'), 'class'), 'zvx-imgpick-info warn', name);
    assert.equal(await srcOf(), good, name);
  }

  // A typed path to a TIFF would be a broken image in the saved page.
  await setDocPath(path.join(dir, 'doc.html'));
  await page.fill(top('.zvx-imgpick-url'), './scan.tif');
  await page.waitForFunction(() => /^TIFF はブラウザが表示できないため、パスでは使えません/.test(
    document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
  assert.equal(await page.getAttribute(top('.zvx-imgpick-info'), 'class'), 'zvx-imgpick-info warn');
  await setDocPath(null);
});

test('typed values: a script URL is ignored, a missing file warns, a found one becomes the reference', async () => {
  const file = await writeImage('typed.png', 40, 30);
  await setDocPath(path.join(dir, 'doc.html'));
  await openPicker('', {});
  await page.fill(top('.zvx-imgpick-url'), 'javascript:alert(1)');
  assert.equal(await srcOf(), '');
  await page.fill(top('.zvx-imgpick-url'), './nothing.png');
  await page.click(top('.zvx-imgpick-mode'));   // leaving the field checks at once
  await page.waitForFunction(() => /^ファイルが見つかりません: /.test(document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
  assert.equal(await info(), 'ファイルが見つかりません: ' + path.join(dir, 'nothing.png'));

  await page.fill(top('.zvx-imgpick-url'), './typed.png');
  await page.click(top('.zvx-imgpick-mode'));
  await page.waitForFunction(() => /^ファイルを確認しました/.test(document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
  assert.equal(await srcOf(), './typed.png', 'embed mode keeps the typed text: never embedded silently');
  await page.selectOption(top('.zvx-imgpick-mode'), 'ref');
  await page.waitForFunction(() => window.P.getAbsPath() !== '');
  assert.equal(await page.evaluate(() => window.P.getAbsPath()), file);
  assert.match(await srcOf(), /^data:image\/png/);
  await setDocPath(null);
  await page.fill(top('.zvx-imgpick-url'), 'pics/a.png');
  await page.click(top('.zvx-imgpick-mode'));
  await page.waitForFunction(() => /^文書を保存すると/.test(document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
});

test('print resolution: measuring, the 2 % slack, shrinking and the dpi choices', async () => {
  const r = await page.evaluate(async () => {
    const c = document.createElement('canvas'); c.width = 3000; c.height = 1500;
    c.getContext('2d').fillRect(0, 0, 3000, 1500);
    const src = c.toDataURL('image/png');
    const fd = ZVX.docapi.frameDoc();
    const body = fd.querySelector('.page-body');
    body.innerHTML = '<img style="width:960px;max-width:none;display:block" alt="">';
    const img = body.firstChild;
    await new Promise((res) => { img.onload = res; img.src = src; });
    const mmPerPx = ZVX.imgPageMmPerPx(fd);
    const i = ZVX.imgPrintInfo(img, src);
    const shrunk = await ZVX.imgShrinkToTargetDpi(src, i, 300);
    const base = { nat: { w: 3000, h: 1500 }, noResize: false };
    return {
      mm: Math.round(mmPerPx * 960), dpi: Math.round(i.dpi), cssW: Math.round(i.cssW), noResize: i.noResize,
      shrunk: await ZVX.imgNaturalSize(shrunk),
      at306: (await ZVX.imgShrinkToTargetDpi(src, Object.assign({ dpi: 306 }, base), 300)) === src,
      at307: (await ZVX.imgShrinkToTargetDpi(src, Object.assign({ dpi: 307 }, base), 300)) === src,
      gif: ZVX.imgPrintInfo(img, 'data:image/gif;base64,R0lGODlhAQABAAAAACw=').noResize,
      choices: [250, 250.4, 0, 1000].map((d) => ZVX.imgDpiChoices(d)),
    };
  });
  assert.equal(r.mm, 182);
  assert.equal(r.dpi, 419);
  assert.equal(r.cssW, 960);
  assert.equal(r.noResize, false);
  const long = Math.round(3000 * 300 / (3000 / (182 / 25.4)));
  assert.deepEqual(r.shrunk, { w: long, h: Math.round(long / 2) });
  assert.equal(r.at306, true);
  assert.equal(r.at307, false);
  assert.equal(r.gif, true);
  assert.deepEqual(r.choices, [[100, 150, 200], [100, 150, 200], [], [100, 150, 200, 250, 300, 400, 600]]);
});

test('referenced images are read again after opening and saved back as their references', async () => {
  await writeImage('pics/r.png', 2400, 600);
  const docFile = path.join(dir, 'opened.html');
  await page.evaluate((p) => {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
      '<figure class="zvx-figure sz-m al-center"><img src="./pics/r.png" alt="a"></figure>' +
      '<p><img src="./pics/missing.png" alt=""></p>' +
      '<figure class="zvx-figure zvx-video sz-m al-center"><video src="../movies/m.mp4" controls preload="metadata" playsinline></video></figure>' +
      '<a class="zvx-filelink" href="spec.zip" download="spec.zip">spec.zip</a>' +
      '</div></div></body></html>', p, 'opened.html');
  }, docFile);
  await page.evaluate(() => ZVX.doc.hydrating);
  const live = await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const img = fd.querySelector('figure img');
    return {
      src: img.getAttribute('src').slice(0, 22), abs: img.getAttribute('data-zvx-abspath'),
      missing: fd.querySelector('p img').getAttribute('src'),
      video: [fd.querySelector('video').getAttribute('src'), fd.querySelector('video').getAttribute('data-zvx-abspath')],
      file: fd.querySelector('a').getAttribute('data-zvx-abspath'),
    };
  });
  assert.deepEqual(live, {
    src: 'data:image/png;base64,', abs: path.join(dir, 'pics', 'r.png'), missing: './pics/missing.png',
    video: ['../movies/m.mp4', path.join(path.dirname(dir), 'movies', 'm.mp4')], file: path.join(dir, 'spec.zip'),
  });
  const html = await page.evaluate(() => ZVX.docapi.exportHtml(false));
  assert.match(html, /<img src="\.\/pics\/r\.png" alt="a">/);
  assert.match(html, /<video src="\.\.\/movies\/m\.mp4"/);
  assert.match(html, /href="\.\/spec\.zip"/);
});

test('Ctrl+V goes to the picker of the topmost dialog only, never while typing in a field', async () => {
  await openPicker();
  await page.evaluate(() => {
    window.READS = 0;
    ZVX.host.readClipboardImage = () => { window.READS++; return Promise.resolve({ kind: 'none' }); };
    window.LOWER = window.P;
    ZVX.openModal({ title: 'over', body: '<input class="over-field">' });
  });
  await nextFrames(page);
  await page.keyboard.press('Control+V');
  assert.equal(await page.evaluate(() => window.READS), 0, 'a dialog above the picker takes no paste for it');
  await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-modal:last-child .x').click());
  await page.focus(top('.zvx-imgpick-url'));
  await page.keyboard.press('Control+V');
  assert.equal(await page.evaluate(() => window.READS), 0, 'a text field keeps its own paste');
  await page.focus(top('.zvx-imgpick-file'));
  await page.keyboard.press('Control+V');
  await page.waitForFunction(() => /^クリップボードに画像がありません/.test(document.querySelector('#zvx-modal-root .zvx-imgpick-info').textContent));
  assert.equal(await page.evaluate(() => window.READS), 1);
  await page.evaluate(() => { delete ZVX.host.readClipboardImage; });
});

test('illustrations: the tabs show only when allowed; taking an image switches back to the image tab', async () => {
  await openPicker('', { allowIllust: true, initialKind: 'illust', initialIllust: { layers: [], raw: '<svg></svg>' } });
  assert.equal(await page.evaluate(() => window.P.getKind()), 'illust');
  assert.deepEqual(await page.$$eval(top('.zvx-imgsrc-tab'), (b) => b.map((x) => [x.textContent, x.classList.contains('active')])),
    [['画像', false], ['イラスト', true]]);
  await page.evaluate(() => window.P.el.querySelector('.zvx-imgpick').__zvxOnDropPath('/nonexistent/a.png'));
  assert.equal(await page.evaluate(() => window.P.getKind()), 'image');
  assert.equal(await page.evaluate(() => window.P.getIllust().raw), '<svg></svg>');
  await closeModals(page);
  await openPicker('');
  assert.equal(await page.locator(top('.zvx-imgsrc-tab')).count(), 0);
  assert.equal(await page.evaluate(() => window.P.getKind()), 'image');
});

test('WebKitGTK: the picker embeds and downscales, and references resolve', { skip: webkitSkipReason() }, async () => {
  const big = await writeImage('wk.png', 3200, 1600);
  const tiff = path.join(dir, 'wk.tiff');
  fs.writeFileSync(tiff, tiffRgb(30, 20, [20, 120, 200]));
  const steps = [
    { script: `(() => { const h = ZVX.openModal({ title: 't', body: '' }); window.P = ZVX.imageSource('', {}); h.body.appendChild(window.P.el);
        window.P.el.__zvxOnDropPath(${JSON.stringify(big)}); return 'ok'; })()`, wait: 1500 },
    { script: `(async () => { const s = window.P.getSrc(); const n = await ZVX.imgNaturalSize(s);
        ZVX.doc.path = '/w/b/doc.html';
        return JSON.stringify({ type: s.slice(0, 15), n, ref: [ZVX.imgToRefSrc('/w/b/x.png'), ZVX.imgToRefSrc('/w/img/x.png')],
          info: document.querySelector('.zvx-imgpick-info').textContent.slice(0, 9) }); })()`, wait: 0 },
    // A TIFF, which WebKitGTK does not draw either, arrives drawn as PNG.
    { script: `(() => { window.P.el.__zvxOnDropPath(${JSON.stringify(tiff)}); return 'ok'; })()`, wait: 1500 },
    { script: `(() => { const img = document.querySelector('.zvx-imgpick-prev img');
        return JSON.stringify({ type: window.P.getSrc().slice(0, 15), w: img.naturalWidth, h: img.naturalHeight,
          info: document.querySelector('.zvx-imgpick-info').textContent }); })()`, wait: 0 },
  ];
  const r = await runWebkitSteps(ed.host.url, steps);
  assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
  assert.deepEqual(JSON.parse(r.results[1].value), {
    type: 'data:image/png;', n: { w: 1600, h: 800 }, ref: ['./x.png', '../img/x.png'], info: '埋め込みサイズ 約',
  });
  assert.deepEqual(JSON.parse(r.results[3].value), { type: 'data:image/png;', w: 30, h: 20, info: 'TIFF を PNG に変換して埋め込みました' });
});
