// The video and audio editor and the media picker in the real page against
// the real native router: catalogue parts survive open and OK unchanged,
// the video-service functions, the media markup, the YouTube checks of the
// dialog, and references that are measured but never read.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startEditing, loadBody, toastText, inTopModal as top, closeModals, nextFrames, modalCount, pressPrimary, docSnapshot, openPartOn, pageBodyHtml,
} from './editing-kit.mjs';

let ed, page, dir;

before(async () => {
  ed = await startEditing();
  page = ed.page;
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-media-'));
});
after(async () => { await ed?.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
afterEach(() => closeModals(page));

const pressOk = () => pressPrimary(page);
const settle = () => nextFrames(page);
const snapshot = () => docSnapshot(page);
const body = () => pageBodyHtml(page);
const openOn = (html, sel) => openPartOn(page, html, sel);

test('every catalogue video, video link, YouTube and audio part survives open and OK byte for byte without an undo step', async () => {
  const cases = await page.evaluate(() => ['video', 'vlink', 'ytembed', 'audio'].flatMap((type) => {
    const d = ZVX.registry.find((x) => x.type === type);
    return [d.html, ...(d.variants || []).map((v) => v.html)];
  }));
  assert.ok(cases.length >= 7);
  for (const html of cases) {
    await loadBody(page, '');
    await page.evaluate((h) => ZVX.editor.insertHtmlRelative(null, h, 'inside'), html);
    const before = await snapshot();
    await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.zvx-figure')).open());
    await settle();
    assert.equal(await page.textContent(top('.zvx-modal-head h2')), '動画・音声を編集');
    await pressOk();
    await settle();
    assert.equal(await modalCount(page), 0, html);
    assert.deepEqual(await snapshot(), before, html);
  }
});

test('video-service functions: times, ids, watch and thumbnail URLs', async () => {
  const r = await page.evaluate(() => {
    const y = ZVX.yt;
    const ID = 'dQw4w9WgXcQ';
    return {
      time: ['90', '90s', '1m30s', '1:30', '1h2m3s', '1:02:03', '1:5', '1:234', 'abc', '', ' 2M '].map((t) => y.time(t)),
      fmt: [90, 3723, 0, -5, 59.9].map((s) => y.fmt(s)),
      parse: [
        ID, 'https://www.youtube.com/watch?v=' + ID + '&t=1m30s', 'youtu.be/' + ID + '?t=45', '//m.youtube.com/shorts/' + ID,
        '<iframe width="560" src="https://www.youtube-nocookie.com/embed/' + ID + '?start=12&amp;rel=0"></iframe>',
        'https://music.youtube.com/watch?feature=x&amp;v=' + ID, 'https://www.youtube.com/live/' + ID + '#t=20',
        'dQw4w9WgXc', 'https://vimeo.com/' + ID, 'https://www.youtube.com/watch?v=' + ID + '&t=abc', 'not a url at all',
      ].map((t) => y.parse(t)),
      watch: [y.watchUrl(ID, 0), y.watchUrl(ID, 90.7)],
      thumb: y.thumb(ID),
      isThumb: ['https://i.ytimg.com/vi/' + ID + '/hqdefault.jpg', 'https://i9.ytimg.com/vi_webp/x/a.webp',
        'https://img.youtube.com/vi/x/0.jpg', 'http://i.ytimg.com/vi/x/a.jpg', 'https://i.ytimg.com/other/x', 'https://evil.example/vi/x'].map((s) => y.isThumb(s)),
    };
  });
  assert.deepEqual(r.time.slice(0, 7), [90, 90, 90, 90, 3723, 3723, 65]);
  assert.ok(Number.isNaN(r.time[7]) && Number.isNaN(r.time[8]));
  assert.deepEqual(r.time.slice(9), [0, 120]);
  assert.deepEqual(r.fmt, ['1:30', '1:02:03', '', '', '0:59']);
  const id = 'dQw4w9WgXcQ';
  assert.deepEqual(r.parse, [
    { id, start: 0, short: false }, { id, start: 90, short: false }, { id, start: 45, short: false }, { id, start: 0, short: true },
    { id, start: 12, short: false }, { id, start: 0, short: false }, { id, start: 20, short: false },
    null, null, { id, start: 0, short: false }, null,
  ]);
  assert.deepEqual(r.watch, ['https://www.youtube.com/watch?v=' + id, 'https://www.youtube.com/watch?v=' + id + '&t=90s']);
  assert.equal(r.thumb, 'https://i.ytimg.com/vi/' + id + '/hqdefault.jpg');
  assert.deepEqual(r.isThumb, [true, true, true, false, false, false]);
});

test('the media markup of each kind', async () => {
  const got = await page.evaluate(() => {
    const V = ZVX.videoEditor;
    const t = document.createElement('template');
    t.innerHTML = '<figure class="zvx-figure zvx-video sz-m al-center"><video controls preload="metadata" playsinline></video></figure>';
    const base = V.parseMedia(t.content.firstElementChild);
    const g = (o) => V.genMedia(Object.assign({}, base, o));
    return [
      g({ autoplay: true, muted: false, src: './m.mp4', absPath: '/d/m.mp4' }),
      g({ poster: ZVX.VIDEO_PLACEHOLDER }),
      g({ poster: 'data:image/png;base64,AA', posterAbs: '/d/p.png', controls: false, loop: true, preload: 'none', size: 'sz-custom', customW: 'x' }),
      g({ kind: 'audio', poster: 'data:image/png;base64,AA', capOverlay: true, caption: 'c' }),
      g({ kind: 'yt', ytId: '', alt: 'a', float: 'float-left' }).replace(/src="[^"]*"/, 'src="P"'),
      g({ kind: 'yt', ytId: 'dQw4w9WgXcQ', ytStart: 40, ytEnd: 30, ytAr: '9x16', ytAutoplay: true, ytCc: 'on', ytNoFs: true, poster: 'https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg' }),
      g({ kind: 'yt', ytId: 'dQw4w9WgXcQ', ytStart: 5, ytEnd: 30, ytClick: true, ytAutoplay: true, poster: 'x.png' }),
      g({ kind: 'vlink', href: '', blank: false, poster: 'x.png', posterAbs: '/d/x.png', caption: 'a\nb' }),
    ];
  });
  assert.deepEqual(got, [
    '<figure class="zvx-figure zvx-video sz-m al-center"><video src="./m.mp4" data-zvx-abspath="/d/m.mp4" controls autoplay muted playsinline preload="metadata"></video></figure>',
    '<figure class="zvx-figure zvx-video sz-m al-center"><video controls playsinline preload="metadata"></video></figure>',
    '<figure class="zvx-figure zvx-video sz-custom al-center" style="max-width:400px"><video poster="data:image/png;base64,AA" data-zvx-posterabs="/d/p.png" loop playsinline preload="none"></video></figure>',
    '<figure class="zvx-figure zvx-audio sz-m al-center"><audio controls preload="metadata"></audio><figcaption>c</figcaption></figure>',
    '<figure class="zvx-figure zvx-ytembed sz-m float-left"><a target="_blank" rel="noopener"><img src="P" alt="a" /><span class="vl-play" aria-hidden="true"></span></a></figure>',
    '<figure class="zvx-figure zvx-ytembed sz-m al-center yt-9x16" data-yt="dQw4w9WgXcQ" data-yt-start="40" data-yt-cc="on" data-yt-fs="0">' +
      '<a href="https://www.youtube.com/watch?v=dQw4w9WgXcQ&amp;t=40s" target="_blank" rel="noopener"><img src="https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg" alt="" />' +
      '<span class="vl-play" aria-hidden="true"></span></a></figure>',
    '<figure class="zvx-figure zvx-ytembed sz-m al-center" data-yt="dQw4w9WgXcQ" data-yt-start="5" data-yt-end="30" data-yt-click="1" data-yt-autoplay="1">' +
      '<a href="https://www.youtube.com/watch?v=dQw4w9WgXcQ&amp;t=5s" target="_blank" rel="noopener"><img src="x.png" alt="" /><span class="vl-play" aria-hidden="true"></span></a></figure>',
    '<figure class="zvx-figure zvx-vlink sz-m al-center"><a href="#"><img src="x.png" data-zvx-abspath="/d/x.png" alt="" /><span class="vl-play" aria-hidden="true"></span></a>' +
      '<figcaption>a<br />b</figcaption></figure>',
  ]);
});

test('YouTube in the dialog: a short URL turns the ratio upright, a bad end keeps the dialog open, OK writes the player', async () => {
  await page.evaluate(() => {
    // No network here: the thumbnail answer is immediate and says it loaded.
    window.REAL_BEST = ZVX.yt.bestThumb;
    ZVX.yt.bestThumb = (id) => Promise.resolve({ url: ZVX.yt.thumb(id, 'maxresdefault'), ok: true });
  });
  const ytPart = await page.evaluate(() => ZVX.registry.find((x) => x.type === 'ytembed').html);
  await openOn(ytPart, '.zvx-ytembed');
  assert.match(await page.innerHTML(top('.vd-urlnote')), /共有ボタンの URL・アドレスバーの URL・埋め込みコード/);
  await page.fill(top('.vd-url'), 'https://www.youtube.com/shorts/dQw4w9WgXcQ?t=40');
  assert.equal(await page.inputValue(top('.vd-ar')), '9x16');
  assert.equal(await page.inputValue(top('.vd-start')), '0:40');
  assert.match(await page.textContent(top('.vd-urlnote')), /動画 ID：dQw4w9WgXcQ（0:40 から再生）ショート動画の URL なので縦長（9:16）にしました。/);
  await page.fill(top('.vd-end'), '30');
  await pressOk();
  assert.equal(await modalCount(page), 1);
  assert.equal(await toastText(page), '終了位置は開始位置より後にしてください');
  assert.equal(await page.evaluate(() => document.activeElement.classList.contains('vd-end')), true);
  await page.fill(top('.vd-end'), '1:5');
  assert.equal(await page.isDisabled(top('.vd-ytauto')), true);
  await page.selectOption(top('.vd-mode'), 'click');
  assert.equal(await page.isDisabled(top('.vd-ytauto')), false);
  await page.check(top('.vd-ytauto'));
  await pressOk();
  await settle();
  assert.equal(await toastText(page), '動画を反映しました');
  assert.match(await body(), /^<figure class="zvx-figure zvx-ytembed sz-m al-center rounded yt-9x16" data-yt="dQw4w9WgXcQ" data-yt-start="40" data-yt-end="65" data-yt-click="1" data-yt-autoplay="1"><a href="https:\/\/www.youtube.com\/watch\?v=dQw4w9WgXcQ&amp;t=40s" target="_blank" rel="noopener"><img src="https:\/\/i.ytimg.com\/vi\/dQw4w9WgXcQ\/maxresdefault.jpg" alt="">/);

  // An unreadable URL is refused with its message; an empty one is allowed.
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.zvx-ytembed')).open());
  await settle();
  assert.equal(await page.inputValue(top('.vd-url')), 'https://www.youtube.com/watch?v=dQw4w9WgXcQ');
  await page.fill(top('.vd-url'), 'https://vimeo.com/1');
  await pressOk();
  assert.equal(await toastText(page), 'YouTube の動画の URL として読めません。動画のページのアドレスか、共有ボタンの URL を貼ってください');
  await page.fill(top('.vd-url'), '');
  await page.selectOption(top('.vd-kind'), 'vlink');
  assert.equal(await page.isVisible(top('.vd-href')), true);
  await pressOk();
  await settle();
  assert.match(await body(), /^<figure class="zvx-figure zvx-vlink sz-m al-center rounded"><a href="https:\/\/www.youtube.com\/watch\?v=dQw4w9WgXcQ&amp;t=40s" target="_blank" rel="noopener"><img src="https:\/\/i.ytimg.com\/vi\/dQw4w9WgXcQ\/maxresdefault.jpg" alt="">/);
  await page.evaluate(() => { ZVX.yt.bestThumb = window.REAL_BEST; });
});

test('autoplay needs mute: ticking it ticks and locks mute; a bare video becomes a figure', async () => {
  await openOn('<video src="data:video/mp4;base64,AAAA" controls></video>', 'video');
  await page.check(top('.vd-autoplay'));
  assert.equal(await page.isChecked(top('.vd-muted')), true);
  assert.equal(await page.isDisabled(top('.vd-muted')), true);
  assert.match(await page.textContent(top('.vd-playnote')), /^自動再生には「ミュート」が必要です/);
  assert.equal(await page.inputValue(top('.zvx-mediapick .zvx-imgpick-mode')), 'embed');
  await pressOk();
  await settle();
  assert.equal(await body(), '<figure class="zvx-figure zvx-video sz-m al-center"><video src="data:video/mp4;base64,AAAA" controls="" autoplay="" muted="" playsinline="" preload="metadata"></video></figure>');
});

test('the media picker references a file without reading it, and asks before embedding a large one', async () => {
  const mp4 = path.join(dir, 'b', 'm.mp4');
  fs.mkdirSync(path.dirname(mp4), { recursive: true });
  fs.writeFileSync(mp4, Buffer.alloc(2048));
  const big = path.join(dir, 'big.mp4');
  fs.writeFileSync(big, '');
  fs.truncateSync(big, 25 * 1024 * 1024);
  const huge = path.join(dir, 'huge.mp4');
  fs.writeFileSync(huge, '');
  fs.truncateSync(huge, 120 * 1024 * 1024);

  await loadBody(page, '');
  await page.evaluate((p) => {
    ZVX.doc.path = p;
    window.CALLS = [];
    const inv = ZVX.host.invoke;
    window.REAL_INVOKE = inv;
    ZVX.host.invoke = (cmd, a) => { window.CALLS.push(cmd); return inv(cmd, a); };
    window.CHANGES = [];
    const h = ZVX.openModal({ title: 't', body: '' });
    window.M = ZVX.mediaSource('', { kind: 'video', onChange: (v) => window.CHANGES.push(v) });
    h.body.appendChild(window.M.el);
  }, path.join(dir, 'doc.html'));
  assert.equal(await page.inputValue(top('.zvx-imgpick-mode')), 'ref');
  await page.evaluate((p) => window.M.el.__zvxOnDropPath(p), mp4);
  await page.waitForFunction(() => window.CHANGES.length === 1);
  assert.deepEqual(await page.evaluate(() => [window.M.getSrc(), window.M.getAbsPath()]), ['./b/m.mp4', mp4]);
  assert.equal(await page.textContent(top('.zvx-imgpick-info')), 'ファイル参照に設定しました: m.mp4（2 KB）');
  assert.deepEqual(await page.evaluate(() => window.CALLS), ['file_stamp'], 'measured, never read');

  // Reference mode never asks, whatever the size.
  await page.evaluate((p) => window.M.el.__zvxOnDropPath(p), huge);
  await page.waitForFunction(() => window.CHANGES.length === 2);
  assert.equal(await modalCount(page), 1);

  // Switching to embedding takes the remembered file again: above 100 MiB
  // the question is the strong, dangerous one.
  await page.selectOption(top('.zvx-imgpick-mode'), 'embed');
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /この大きさでは「ファイル参照」を強くおすすめします。/);
  assert.equal(await page.locator(top('.zvx-modal-foot button.warn')).count(), 1);
  await page.click(top('.zvx-modal-foot button:not(.warn)'));
  await settle();

  // Embedding 25 MiB asks once, plainly; declining keeps the value.
  await page.evaluate((p) => window.M.el.__zvxOnDropPath(p), big);
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /^このファイルは 25\.0 MB あります。埋め込むと HTML が約 34\.3 MB になり/);
  assert.equal(await page.locator(top('.zvx-modal-foot button.warn')).count(), 0);
  await page.click(top('.zvx-modal-foot button:not(.primary)'));
  await settle();
  assert.equal(await modalCount(page), 1);
  assert.equal(await page.evaluate(() => window.M.getSrc()), './huge.mp4');
  assert.equal(await page.evaluate(() => window.CALLS.includes('read_file_data_url')), false);

  // Drops: a video picker takes video files only.
  assert.deepEqual(await page.evaluate(() => ['a.MP4', 'a.mp3', 'a.png'].map((p) => window.M.el.__zvxDropAccept(p))), [true, false, false]);
  await page.evaluate(() => { ZVX.host.invoke = window.REAL_INVOKE; ZVX.doc.path = null; });
});

test('drops in the video dialog: a video reaches the media picker, a picture the poster picker', async () => {
  const mp4 = path.join(dir, 'drop.mp4');
  fs.writeFileSync(mp4, Buffer.alloc(64));
  const png = path.join(dir, 'poster.png');
  fs.writeFileSync(png, Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64'));
  const part = await page.evaluate(() => ZVX.registry.find((x) => x.type === 'video').html);
  await openOn(part, '.zvx-video');
  await ed.host.emit('zvx:file-dropped', { paths: [mp4] });
  await page.waitForFunction(() => /^ファイル参照に設定しました: drop\.mp4/.test(document.querySelector('#zvx-modal-root .zvx-mediapick .zvx-imgpick-info').textContent));
  await ed.host.emit('zvx:file-dropped', { paths: [png] });
  await page.waitForFunction(() => /^data:image\/png/.test(document.querySelector('#zvx-modal-root .vd-poster .zvx-imgpick-prev img').getAttribute('src')));
  await pressOk();
  await settle();
  assert.match(await body(), /^<figure class="zvx-figure zvx-video sz-m al-center"><video src="file:\/\/\/[^"]*drop\.mp4" data-zvx-abspath="[^"]*drop\.mp4" poster="data:image\/png;base64,[^"]+" controls="" playsinline="" preload="metadata"><\/video>/);
});
