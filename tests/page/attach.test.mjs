// The attachment editor in the real page against the real native router:
// catalogue parts survive open and OK unchanged, the block and link markup,
// names never taken from the text shown, the size rules, and executable
// files asked about before they are embedded.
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
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-attach-'));
});
after(async () => { await ed?.stop(); fs.rmSync(dir, { recursive: true, force: true }); });
afterEach(() => closeModals(page));

const pressOk = () => pressPrimary(page);
const settle = () => nextFrames(page);
const snapshot = () => docSnapshot(page);
const body = () => pageBodyHtml(page);
const openOn = (html, sel) => openPartOn(page, html, sel);

test('both catalogue attachments survive open and OK byte for byte without an undo step', async () => {
  const cases = await page.evaluate(() => ['file', 'filelink'].map((t) => ZVX.registry.find((x) => x.type === t).html));
  for (const html of cases) {
    await loadBody(page, '<p>前</p>');
    await page.evaluate((h) => ZVX.editor.insertHtmlRelative(ZVX.docapi.frameDoc().querySelector('p'), h, 'after'), html);
    const before = await snapshot();
    await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.zvx-file, .zvx-filelink')).open());
    await settle();
    assert.equal(await page.textContent(top('.zvx-modal-head h2')), '添付ファイルを編集');
    assert.equal(await page.inputValue(top('.at-name')), '', 'the placeholder is never a name');
    await pressOk();
    await settle();
    assert.equal(await modalCount(page), 0);
    assert.deepEqual(await snapshot(), before, html);
  }
});

test('the attachment markup: names, badges, type lines and sizes', async () => {
  const r = await page.evaluate(() => {
    const A = ZVX.attachEditor;
    const base = { kind: 'block', src: '', absPath: '', name: '', label: '', desc: '', bytes: 0, cls: '' };
    const g = (o) => A.genFile(Object.assign({}, base, o));
    const t = document.createElement('template');
    const parse = (h) => { t.innerHTML = h; return A.parseFile(t.content.firstElementChild); };
    return {
      html: [
        g({}),
        g({ src: './spec.zip', absPath: '/d/spec.zip', name: 'spec.zip', bytes: 2516582, desc: '<説明>' }),
        g({ src: 'data:application/zip;base64,AAAA', name: 'spec.zip', bytes: 3, cls: 'pb-before' }),
        g({ kind: 'link', src: './a.pdf', name: 'a.pdf', cls: 'pb-before', bytes: 900 }),
        g({ kind: 'link', label: 'ここ' }),
      ],
      lines: [['report.docx', 0], ['archive.tar.gz', 2048], ['README', 900], ['x.zip', 1048576]].map(([n, b]) => [ZVX.mediaPick.badgeOf(n), A.typeLine(n, b)]),
      parsed: [
        parse('<a class="zvx-filelink" download>ファイルを選んでください</a>'),
        parse('<a class="zvx-filelink" href="./docs/%E4%BB%95%E6%A7%98.pdf" download data-zvx-size="12">仕様</a>'),
        parse('<div class="zvx-file keep"><a class="fl-a" href="data:text/plain;base64,QUJDRA==" download="a.txt"><span class="fl-nm">偽の名前</span></a><div class="fl-ds"> 説明 </div></div>'),
      ],
    };
  });
  assert.deepEqual(r.html, [
    '<div class="zvx-file">\n  <a class="fl-a" download><span class="fl-ic" aria-hidden="true">FILE</span><span class="fl-tx"><span class="fl-nm">ファイルを選んでください</span>' +
      '<span class="fl-mt">ダブルクリックで設定します</span></span></a>\n  <div class="fl-ds"></div>\n</div>',
    '<div class="zvx-file">\n  <a class="fl-a" href="./spec.zip" download="spec.zip" data-zvx-abspath="/d/spec.zip" data-zvx-size="2516582"><span class="fl-ic" aria-hidden="true">ZIP</span>' +
      '<span class="fl-tx"><span class="fl-nm">spec.zip</span><span class="fl-mt">ZIP ファイル・2.4 MB</span></span></a>\n  <div class="fl-ds">&lt;説明&gt;</div>\n</div>',
    '<div class="zvx-file pb-before">\n  <a class="fl-a" href="data:application/zip;base64,AAAA" download="spec.zip"><span class="fl-ic" aria-hidden="true">ZIP</span>' +
      '<span class="fl-tx"><span class="fl-nm">spec.zip</span><span class="fl-mt">ZIP ファイル・3 バイト</span></span></a>\n  <div class="fl-ds"></div>\n</div>',
    '<a class="zvx-filelink" href="./a.pdf" download="a.pdf" data-zvx-size="900">a.pdf</a>',
    '<a class="zvx-filelink" download>ここ</a>',
  ]);
  assert.deepEqual(r.lines, [['DOCX', 'DOCX ファイル'], ['GZ', 'GZ ファイル・2 KB'], ['FILE', 'ファイル・900 バイト'], ['ZIP', 'ZIP ファイル・1.0 MB']]);
  assert.deepEqual(r.parsed, [
    { kind: 'link', src: '', absPath: '', name: '', label: '', desc: '', bytes: 0, cls: '' },
    { kind: 'link', src: './docs/%E4%BB%95%E6%A7%98.pdf', absPath: '', name: '仕様.pdf', label: '仕様', desc: '', bytes: 12, cls: '' },
    { kind: 'block', src: 'data:text/plain;base64,QUJDRA==', absPath: '', name: 'a.txt', label: '', desc: '説明', bytes: 4, cls: 'keep' },
  ]);
});

test('an embedded file shows its real size: Base64 padding and blanks do not count', async () => {
  const b64 = (n) => Buffer.alloc(n, 0x41).toString('base64');
  const cases = [
    ['data:application/octet-stream;base64,' + b64(40), 40],  // 56 characters, "=="
    ['data:application/octet-stream;base64,' + b64(41), 41],  // one "="
    ['data:application/octet-stream;base64,' + b64(42), 42],  // no padding
    ['data:application/octet-stream;base64,' + b64(40).replace(/=+$/, ''), 40],  // padding left off
    ['data:text/plain;base64,' + b64(40).replace(/(.{20})/g, '$1\n'), 40],
    ['data:text/plain;base64,', 0],
    ['data:text/plain,a%20b%E3%81%82', 6],  // percent-encoded text, not Base64
    ['data:text/plain,あ', 3],
  ];
  const r = await page.evaluate((list) => list.map(([src]) => {
    const t = document.createElement('template');
    t.innerHTML = '<div class="zvx-file"><a class="fl-a" download="a.bin"></a></div>';
    t.content.querySelector('a').setAttribute('href', src);
    return ZVX.attachEditor.parseFile(t.content.firstElementChild).bytes;
  }), cases);
  assert.deepEqual(r, cases.map((c) => c[1]));

  // Reopened in the dialog, a 40-byte embedded file says 40 バイト.
  await loadBody(page, '<div class="zvx-file"><a class="fl-a" href="data:application/octet-stream;base64,' + b64(40) +
    '" download="forty.bin"><span class="fl-ic" aria-hidden="true">BIN</span><span class="fl-tx"><span class="fl-nm">forty.bin</span>' +
    '<span class="fl-mt">BIN ファイル・40 バイト</span></span></a>\n  <div class="fl-ds"></div>\n</div>');
  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.zvx-file')).open());
  await settle();
  assert.match(await page.textContent(top('.at-size')), /（40 バイト）/);
});

test('the dialog: a file needs a name, a reference records its size, the link form drops the block classes', async () => {
  const zip = path.join(dir, 'spec.zip');
  fs.writeFileSync(zip, Buffer.alloc(2516582));
  await openOn('<div class="zvx-file pb-before">\n  <a class="fl-a" download><span class="fl-ic" aria-hidden="true">FILE</span><span class="fl-tx"><span class="fl-nm">ファイルを選んでください</span>' +
    '<span class="fl-mt">ダブルクリックで設定します</span></span></a>\n  <div class="fl-ds"></div>\n</div>', '.zvx-file');
  await page.evaluate((p) => ZVX.doc.path = p, path.join(dir, 'doc.html'));
  assert.equal(await page.textContent(top('.at-size')), 'ファイルを選ぶと、ここに種類と容量が出ます。');
  await page.evaluate((p) => document.querySelector('#zvx-modal-root .zvx-mediapick').__zvxOnDropPath(p), zip);
  await page.waitForFunction(() => document.querySelector('#zvx-modal-root .at-name').value === 'spec.zip');
  assert.match(await page.textContent(top('.at-size')), /^ファイル参照です.*札は ZIP、行は ZIP ファイル・2\.4 MB と出ます。$/);
  await page.fill(top('.at-name'), '');
  await pressOk();
  assert.equal(await modalCount(page), 1);
  assert.equal(await toastText(page), '保存されるファイル名を入れてください（例: 仕様書.zip）');
  await page.fill(top('.at-name'), '仕様書.zip');
  await page.fill(top('.at-desc'), '4月版');
  await pressOk();
  await settle();
  assert.equal(await toastText(page), '添付ファイルを反映しました');
  assert.equal(await body(), '<div class="zvx-file pb-before">\n  <a class="fl-a" href="./spec.zip" download="仕様書.zip" data-zvx-abspath="' + zip +
    '" data-zvx-size="2516582"><span class="fl-ic" aria-hidden="true">ZIP</span><span class="fl-tx"><span class="fl-nm">仕様書.zip</span>' +
    '<span class="fl-mt">ZIP ファイル・2.4 MB</span></span></a>\n  <div class="fl-ds">4月版</div>\n</div>');

  await page.evaluate(() => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector('.zvx-file')).open());
  await settle();
  await page.selectOption(top('.at-form'), 'link');
  await page.fill(top('.at-label'), '仕様書');
  await pressOk();
  await settle();
  assert.equal(await body(), '<a class="zvx-filelink" href="./spec.zip" download="仕様書.zip" data-zvx-abspath="' + zip + '" data-zvx-size="2516582">仕様書</a>');
  const saved = await page.evaluate(() => ZVX.docapi.exportHtml(false));
  assert.match(saved, /<a class="zvx-filelink" href="\.\/spec\.zip" download="仕様書\.zip" data-zvx-size="2516582">仕様書<\/a>/);
  await page.evaluate(() => { ZVX.doc.path = null; });
});

test('an executable is asked about before it is embedded; declining leaves the picker as it was', async () => {
  const exe = path.join(dir, 'setup.exe');
  fs.writeFileSync(exe, 'MZ');
  await openOn('<a class="zvx-filelink" download>ファイルを選んでください</a>', '.zvx-filelink');
  await page.selectOption(top('.zvx-imgpick-mode'), 'embed');
  await page.evaluate((p) => document.querySelector('#zvx-modal-root .zvx-mediapick').__zvxOnDropPath(p), exe);
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  assert.equal(await page.textContent(top('.zvx-modal-head h2')), '実行ファイルの埋め込み');
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /^setup\.exe は実行できる種類のファイルです。/);
  await page.click(top('.zvx-modal-foot button:not(.warn)'));
  await settle();
  assert.equal(await page.inputValue(top('.at-name')), '');
  assert.equal(await page.evaluate(() => document.querySelector('#zvx-modal-root .zvx-mediapick').__zvxDropAccept('a.png')), false);

  await page.evaluate((p) => document.querySelector('#zvx-modal-root .zvx-mediapick').__zvxOnDropPath(p), exe);
  await page.waitForFunction(() => document.getElementById('zvx-modal-root').children.length === 2);
  await page.click(top('.zvx-modal-foot button.warn'));
  await page.waitForFunction(() => document.querySelector('#zvx-modal-root .at-name').value === 'setup.exe');
  await page.waitForFunction(() => /^この文書に埋め込まれます/.test(document.querySelector('#zvx-modal-root .at-size').textContent));
  await pressOk();
  await settle();
  assert.equal(await body(), '<a class="zvx-filelink" href="data:application/octet-stream;base64,TVo=" download="setup.exe">setup.exe</a>');
});
