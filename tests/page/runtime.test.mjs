// The document runtime in saved pages: documents are exported by the editor
// (the real page against the real router), then opened in Chromium the way
// a reader opens them, served from 127.0.0.1 or from a file on disk.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startHost, launchBrowser, openPage, binDir, repoRoot } from './harness.mjs';
import { launchFirefox, firefoxSkipReason } from './firefox.mjs';

let host, browser, editor, server, origin, tmp;
const served = new Map(); // path -> { type, body }

// A 4000 × 3000 picture without any image codec: an SVG with that size.
const BIG_SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="3000">' +
  '<rect width="4000" height="3000" fill="#468"/></svg>';

before(async () => {
  tmp = mkdtempSync(join(tmpdir(), 'zvx-runtime-'));
  host = await startHost();
  browser = await launchBrowser();
  ({ page: editor } = await openPage(browser, host.url));
  await editor.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1' ||
    document.getElementById('zvx-startup-failure'), null, { timeout: 15000 });
  await editor.waitForFunction(() => window.ZVX && ZVX.docapi && ZVX.runtimePack && window.ZVXRT);
  served.set('/big.svg', { type: 'image/svg+xml', body: BIG_SVG });
  server = createServer((req, res) => {
    const hit = served.get(new URL(req.url, 'http://x').pathname);
    if (!hit) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': hit.type });
    res.end(hit.body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  await browser?.close();
  await host?.stop();
  await new Promise((r) => (server ? server.close(r) : r()));
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

/**
 * The editor's saved file for a page body: loaded as a document, then
 * exported in the full form. `scripts` are the page-script options.
 */
async function exportDoc(bodyHtml, { title = '', scripts = null } = {}) {
  return editor.evaluate(({ bodyHtml, title, scripts }) => {
    const src = '<!DOCTYPE html><html><head><title>' + title + '</title></head>' +
      '<body class="tc-slate td-comfort"><div class="page">' + bodyHtml + '</div></body></html>';
    ZVX.docapi.loadFromHtml(src, null, 'test.html');
    if (title) ZVX.doc.title = title;
    if (scripts) ZVX.doc.scripts = scripts;
    return ZVX.docapi.exportHtml(false);
  }, { bodyHtml, title, scripts });
}

/** The runtime block of a saved file ("" when it has none). */
function scriptBlockOf(html) {
  const start = html.indexOf('<script>\n/*! Zentrivox runtime */\n');
  if (start < 0) return '';
  const end = html.indexOf('</script>\n', start);
  return html.slice(start, end + '</script>\n'.length);
}

let pageNo = 0;
/** Serves the saved file and opens it like a reader, in its own context. */
async function openServed(html, { width = 1280, height = 860, clipboard = true } = {}) {
  const path = `/doc${++pageNo}.html`;
  served.set(path, { type: 'text/html; charset=utf-8', body: html });
  const context = await browser.newContext({
    viewport: { width, height }, acceptDownloads: true,
    permissions: clipboard ? ['clipboard-read', 'clipboard-write'] : [],
  });
  // Nothing leaves the machine: the video service is never reached.
  await context.route(/youtube/, (route) => route.abort());
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(origin + path);
  return { page, context, errors };
}

// A copy box as the part registry writes it: the kind classes on the host
// choose the buttons (the editor rebuilds the bar from them on load).
const copyBox = (body, { kinds = [], bar = '<button type="button" class="cb-btn">コピー</button>', attrs = '' } = {}) =>
  `<div class="${['zvx-copybox', ...kinds, 'nt-toast'].join(' ')}"${attrs}><div class="cb-bar">${bar}</div>` +
  `<div class="cb-body">${body}</div></div>`;
const MAIL_ONLY = { kinds: ['cb-x-nocopy', 'cb-x-mail'], bar: '<button type="button" class="cb-btn cb-btn-mail">メール用</button>' };

test('the skill runtime builder writes exactly the script block of a copy-box page', async () => {
  const html = await exportDoc(copyBox('<p>本文</p>'));
  const block = scriptBlockOf(html);
  assert.ok(block, 'the saved page has a runtime block');
  assert.match(block, /\(function\(\)\{var R=window\.ZVXRT\|\|\{\};if\(R\.copybox\)try\{R\.copybox\(document\);\}catch\(e\)\{\}\}\)\(\);\n<\/script>\n$/);

  // The real switch with its default module folder (the page's own
  // modules) and a fresh skill root.
  const root = join(tmp, 'skill');
  const logDir = mkdtempSync(join(tmp, 'log-'));
  const run = spawnSync(join(binDir, 'zentrivox'), ['--build-skill-runtime', '--', root],
    { env: { ...process.env, TMPDIR: logDir }, encoding: 'utf8' });
  const log = readFileSync(join(logDir, 'zentrivox_templates.log'), 'utf8').trim().split('\n');
  assert.equal(run.status, 0, log.join('\n'));
  assert.equal(run.stdout + run.stderr, '');
  assert.match(log.at(-1), /^RUNTIME OK .*copybox\.html bytes=\d+ modules=_notify\+_clip\+copybox$/);
  assert.equal(readFileSync(join(root, 'assets', 'runtime', 'copybox.html'), 'utf8'), block);
});

test('the page and the native builder filter module lines alike', async () => {
  // Module texts at the edges of the line filter, three per build (the
  // builder's one block embeds _notify, _clip and copybox).
  const texts = [
    '\uFEFF// a byte-order mark\r\nvar a = 1;\r\n',
    '/*/\nvar b;\n  /* open\n still\n */ var gone;\nvar c;',
    '\u3000// after an ideographic space\nvar d;\n \u00A0\t\nvar e = "http://x"; // tail',
    '\u0085// after a next-line mark\nvar f;\n\u2028\nvar g;\r',
    '    // only\n/* comments */ var h;\n  var i;\n',
    'var j;\n\u000B\f\nvar k = "/* not a comment */";',
  ];
  for (let at = 0; at < texts.length; at += 3) {
    const src = mkdtempSync(join(tmp, 'mods-'));
    const root = mkdtempSync(join(tmp, 'root-'));
    const keys = ['_notify', '_clip', 'copybox'];
    keys.forEach((k, i) => writeFileSync(join(src, k + '.js'), texts[at + i]));
    const run = spawnSync(join(binDir, 'zentrivox'), ['--build-skill-runtime', src, root],
      { env: { ...process.env, TMPDIR: src }, encoding: 'utf8' });
    assert.equal(run.status, 0, readFileSync(join(src, 'zentrivox_templates.log'), 'utf8'));
    const native = readFileSync(join(root, 'assets', 'runtime', 'copybox.html'), 'utf8');
    const page = await editor.evaluate((t) => ZVX.runtimePack.scriptBlock(['copybox'], { _notify: t[0], _clip: t[1], copybox: t[2] }),
      texts.slice(at, at + 3));
    assert.equal(page, native, 'texts ' + at + ' to ' + (at + 2));
  }
});

test('the skill template builder: silent, logged, and a second run changes nothing', () => {
  // A copy of the repository's skill folder (its stylesheets are links to
  // the page's library; the copy holds the files themselves).
  const root = join(tmp, 'template');
  cpSync(join(repoRoot, 'zentrivo'), root, { recursive: true, dereference: true });
  const logDir = mkdtempSync(join(tmp, 'log-'));
  const run = () => {
    const r = spawnSync(join(binDir, 'zentrivox'), ['--build-skill-template', root],
      { env: { ...process.env, TMPDIR: logDir }, encoding: 'utf8' });
    const log = readFileSync(join(logDir, 'zentrivox_templates.log'), 'utf8').trim().split('\n');
    return { code: r.status, output: r.stdout + r.stderr, last: log.at(-1) };
  };
  const hash = () => createHash('sha256').update(readFileSync(join(root, 'assets', 'template.html'))).digest('hex');
  const first = run();
  assert.equal(first.code, 0, first.last);
  assert.equal(first.output, '');
  assert.match(first.last, new RegExp('^TEMPLATE OK css_bytes=\\d+ files=13 out=' + root + '/assets/template\\.html$'));
  const once = hash();
  const second = run();
  assert.equal(second.code, 0);
  assert.equal(second.last, first.last);
  assert.equal(hash(), once);

  // A second marker in a comment: refused, the template as it was.
  const tpl = join(root, 'assets', 'template.html');
  const twice = readFileSync(tpl, 'utf8').replace('<head>', '<head>\n<!-- <style id="zvx-inline"> -->');
  writeFileSync(tpl, twice);
  const bad = run();
  assert.equal(bad.code, 1);
  assert.equal(bad.output, '');
  assert.equal(bad.last, 'TEMPLATE ERR マーカー <style id="zvx-inline"> が 2 個（ちょうど1個必要。コメント等に同じ文字列を書かないこと）');
  assert.equal(readFileSync(tpl, 'utf8'), twice);
});

test('the registry of the runtime pack is the document model\'s; effective options', async () => {
  const r = await editor.evaluate(() => {
    const shape = (list) => JSON.stringify(list.map((e) => [e.key, e.sel || null, e.needs || [], !!e.page, e.opts || null]));
    const eff = (stored) => ZVX.runtimePack.effectiveOptions('mknew', stored);
    return {
      same: shape(ZVX.runtimePack.RUNTIME) === shape(ZVX.docapi.RUNTIME),
      none: ZVX.runtimePack.effectiveOptions('copybox', {}),
      boot: ZVX.runtimePack.startStatement('mknew', { text: 'a\u2028</script>' }),
      stored: [eff({ days: '7', text: 5, bg: '', pos: 'before', future: 0 }), eff({ days: '' }).days, eff({ days: true }).days,
        eff({ days: 'x' }).days, eff({ days: Infinity }).days, eff(null).days],
    };
  });
  assert.ok(r.same);
  assert.equal(r.none, null);
  // The options of a boot line can neither end the script nor break it in
  // an engine older than ES2019.
  assert.ok(r.boot.includes('"text":"a\\u2028\\u003c/script\\u003e"'), r.boot);
  assert.deepEqual(r.stored, [{ days: 7, text: '5', bg: '', pos: 'before', future: false }, 30, 30, 30, 30, 30]);
});

test('saved pages carry exactly the modules they use, in registry order', async () => {
  const cases = [
    { name: 'mail copy and copy box', body: '<span class="zvx-mailcopy" data-m="YUBiLmpw"><button type="button" class="mc-btn">m</button></span>' +
      copyBox('<p>x</p>'), modules: ['_notify', '_clip', 'mailcopy', 'copybox'], starts: ['mailcopy', 'copybox'] },
    { name: 'image zoom alone', body: '<figure class="zvx-figure zvx-imgzoom"><img src="a.png" alt=""></figure>',
      modules: ['imgzoom'], starts: ['imgzoom'] },
    { name: 'form save', body: '<span class="zvx-formsave nt-toast"><button type="button" class="fs-btn">保存</button></span>',
      modules: ['_notify', 'formsave'], starts: ['formsave'] },
    { name: 'no runtime part', body: '<p>本文だけ</p>', modules: [], starts: [] },
  ];
  for (const c of cases) {
    const block = scriptBlockOf(await exportDoc(c.body));
    // Each module is found by the member it defines; they must stand in
    // the expected order and no other module may be there.
    const member = { _notify: 'notify', _clip: 'clip', mailcopy: 'mailcopy', copybox: 'copybox', formsave: 'formsave',
      imgzoom: 'imgzoom', ytembed: 'ytembed', mknew: 'mknew' };
    const at = Object.keys(member).map((k) => [k, block.search(new RegExp('^  R\\.' + member[k] + ' = ', 'm'))])
      .filter(([, i]) => i >= 0).sort((a, b) => a[1] - b[1]).map(([k]) => k);
    assert.deepEqual(at, c.modules, c.name);
    const starts = [...block.matchAll(/if\(R\.(\w+)\)try/g)].map((m) => m[1]);
    assert.deepEqual(starts, c.starts, c.name);
  }
});

test('notices: modes, the toast timer, the press rule of the mask, choices', async () => {
  const html = await exportDoc(copyBox('<p>x</p>'));
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.clock.install();
    served.set('/notices.html', { type: 'text/html; charset=utf-8', body: html });
    await page.goto(origin + '/notices.html');
    // Time stands still from here; runFor moves it.
    await page.clock.pauseAt(new Date(Date.now() + 60000));
    const shown = () => page.evaluate(() => ({
      toast: document.querySelectorAll('.zvx-note-toast').length, dialog: document.querySelectorAll('.zvx-note-mask').length,
    }));
    const notify = (cls, o) => page.evaluate(({ cls, o }) => {
      const host = document.createElement('span');
      host.className = cls;
      ZVXRT.notify(host, o);
    }, { cls, o });

    await notify('nt-toast nt-none', { message: 'x' });
    await notify('nt-toast', { message: null });
    await notify('', { message: '' });
    assert.deepEqual(await shown(), { toast: 0, dialog: 0 }, 'none wins; an empty message shows nothing');
    await notify('nt-none', { message: 'forced', mode: 'toast' });
    assert.deepEqual(await shown(), { toast: 1, dialog: 0 });
    await page.clock.runFor(4499);
    assert.equal((await shown()).toast, 1);
    await page.clock.runFor(1);
    assert.equal((await shown()).toast, 0, 'gone after 4500 ms');

    // A press inside the box dragged out over the mask keeps the dialog;
    // a press and release on the mask closes it.
    await notify('', { title: '題', message: '本文' });
    assert.equal(await page.evaluate(() => document.activeElement.className), 'nd-ok');
    const box = await page.locator('.zvx-note-dlg').boundingBox();
    await page.mouse.move(box.x + 10, box.y + 10);
    await page.mouse.down();
    await page.mouse.move(5, 5, { steps: 3 });
    await page.mouse.up();
    assert.equal((await shown()).dialog, 1);
    await page.mouse.click(5, 5);
    assert.equal((await shown()).dialog, 0);

    // A choice: Escape never calls back; a choice calls once, after closing.
    await page.evaluate(() => {
      window.__picked = [];
      const pick = (k) => window.__picked.push([k, document.querySelectorAll('.zvx-note-mask').length]);
      ZVXRT.notifyChoose(document.body, { choices: [{ key: 'a', label: 'A' }, { key: 'b', label: 'B' }] }, pick);
    });
    await page.keyboard.press('Escape');
    await page.evaluate(() => ZVXRT.notifyChoose(document.body, { choices: [{ key: 'a', label: 'A' }, { key: 'b', label: 'B' }] },
      (k) => window.__picked.push([k, document.querySelectorAll('.zvx-note-mask').length])));
    assert.deepEqual(await page.locator('.nd-btns button').allTextContents(), ['A', 'B', '取り消し']);
    await page.click('.nd-btn >> text=B');
    assert.deepEqual(await page.evaluate(() => window.__picked), [['b', 0]]);

    // Closing all notices of one document leaves another's open.
    const left = await page.evaluate(() => {
      const other = document.implementation.createHTMLDocument('');
      ZVXRT.notify(other.body, { message: 'other' });
      ZVXRT.notify(document.body, { message: 'mine' });
      ZVXRT.notifyCloseAll(document);
      const r = [other.querySelectorAll('.zvx-note-mask').length, document.querySelectorAll('.zvx-note-mask').length];
      ZVXRT.notifyCloseAll();
      return r.concat(other.querySelectorAll('.zvx-note-mask').length);
    });
    assert.deepEqual(left, [1, 0, 0]);
  } finally {
    await context.close();
  }
});

test('copy box copies the text of a list and of a table', async () => {
  const cases = [
    { name: 'disc list and paragraphs',
      body: '<ul class="list-disc"><li><p>りんご</p></li><li><p>みかん</p></li></ul><p>一つ目。</p><p></p><p></p><p></p><p>二つ目。</p>',
      text: '・りんご\n・みかん\n\n一つ目。\n\n二つ目。' },
    { name: 'plain list', body: '<ul class="list-check"><li><p>A</p></li><li><p>B</p></li></ul>', text: 'A\nB' },
    { name: 'table',
      body: '<table class="tbl"><thead><tr><th>品名</th><th>数量</th></tr></thead>' +
        '<tbody><tr><td>ノート<br>A5</td><td>3</td></tr><tr><td>ペン</td><td>10</td></tr></tbody></table>',
      text: '品名\t数量\nノート A5\t3\nペン\t10' },
    { name: 'headings with a section number, code kept whole',
      body: '<div class="title-section"><span class="sec-no">1</span><h2 class="title-lg">概要</h2></div>' +
        '<h5>補足</h5><pre class="code-block">if (a) {\n    b();\n\n}\n   </pre>',
      text: '■ 1 概要\n\n[補足]\n\nif (a) {\n    b();\n\n}' },
    { name: 'what is not text',
      body: '<p>見える</p><p hidden>隠れ</p><p style="display:none">消え</p><select><option>選択肢</option></select>' +
        copyBox('<p>内側</p>', { bar: '<button type="button" class="cb-btn">内側のボタン</button>' }),
      text: '見える\n\n内側' },
  ];
  const boxes = cases.map((c) => copyBox(c.body)).join('');
  const { page, context, errors } = await openServed(await exportDoc(boxes));
  try {
    for (let i = 0; i < cases.length; i++) {
      await page.locator('.page > .zvx-copybox > .cb-bar > .cb-btn').nth(i).click();
      await page.waitForSelector('.zvx-note-toast');
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), cases[i].text, cases[i].name);
      assert.equal(await page.textContent('.zvx-note-toast'), 'コピーしました。');
      await page.evaluate(() => ZVXRT.notifyCloseAll(document));
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Copy boxes whose first line is as long as the box: plain, framed and
// filled, with one and with three buttons, text and a code block.
const FULL_LINE_BOXES = '<div class="page-body">' + [
  copyBox('<p>x</p>'),
  copyBox('<p>x</p>', { kinds: ['cb-framed'] }),
  copyBox('<p>x</p>', { kinds: ['cb-fill', 'cb-x-md', 'cb-x-mail'] }),
  copyBox('<pre class="code-block">x</pre>'),
  copyBox('<p>x</p>', { kinds: ['cb-x-ask', 'cb-x-md'] }),
].join('') + '</div>';

/**
 * In the saved page's document: for each copy box and each length of its
 * first line around what one line holds, the lines that run under a shown
 * button. Runs in Chromium and in Firefox alike (no module, no helper).
 */
function linesUnderButtons(doc) {
  const hits = [];
  const boxes = doc.querySelectorAll('.page-body > .zvx-copybox');
  boxes.forEach((box, i) => {
    const buttons = [...box.querySelectorAll(':scope > .cb-bar > .cb-btn')]
      .filter((b) => b.getClientRects().length > 0).map((b) => b.getBoundingClientRect());
    const first = box.querySelector(':scope > .cb-body').firstElementChild;
    const ch = first.tagName === 'PRE' ? 'w' : 'あ';
    first.textContent = ch;
    const one = doc.createRange();
    one.selectNodeContents(first);
    const perChar = one.getBoundingClientRect().width;
    const holds = Math.floor(first.clientWidth / perChar);
    for (let n = Math.max(1, holds - 8); n <= holds; n++) {
      first.textContent = ch.repeat(n);
      const r = doc.createRange();
      r.selectNodeContents(first);
      for (const line of r.getClientRects()) {
        for (const b of buttons) {
          const overlap = line.left < b.right - 0.5 && line.right > b.left + 0.5 && line.top < b.bottom - 0.5 && line.bottom > b.top + 0.5;
          if (overlap) { hits.push(`box ${i} (${box.className}) at ${n} characters`); return; }
        }
      }
    }
  });
  return { boxes: boxes.length, hits };
}

test('the copy box\'s buttons never cover its first line: Chromium at 390 and 1280 px', async () => {
  const html = await exportDoc(FULL_LINE_BOXES);
  for (const width of [390, 1280]) {
    const { page, context, errors } = await openServed(html, { width });
    try {
      const r = await page.evaluate(`(${linesUnderButtons})(document)`);
      if (process.env.ZVX_KEEP_SHOTS) {
        await page.screenshot({ path: join(process.env.ZVX_KEEP_SHOTS, `copybox-chromium-${width}.png`), fullPage: true });
      }
      assert.equal(r.boxes, 5, String(width));
      assert.deepEqual(r.hits, [], `${width} px`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
});

test('the copy box\'s buttons never cover its first line: Firefox ESR at 378 px', { skip: firefoxSkipReason() }, async () => {
  const html = await exportDoc(FULL_LINE_BOXES);
  served.set('/firefox-doc.html', { type: 'text/html; charset=utf-8', body: html });
  // A window is at least about 450 px wide in Firefox: the page is read in
  // a frame of the width to test, which is that page's viewport.
  served.set('/firefox-378.html', { type: 'text/html; charset=utf-8',
    body: '<!DOCTYPE html><body style="margin:0"><iframe src="/firefox-doc.html" style="width:378px;height:1200px;border:0"></iframe></body>' });
  const ff = await launchFirefox({ width: 800, height: 1300 });
  try {
    await ff.goto(origin + '/firefox-378.html');
    const r = await ff.run(`(${linesUnderButtons})(document.querySelector('iframe').contentDocument)`);
    if (process.env.ZVX_KEEP_SHOTS) await ff.screenshot(join(process.env.ZVX_KEEP_SHOTS, 'copybox-firefox-378.png'));
    const inner = await ff.run('document.querySelector(\'iframe\').contentWindow.innerWidth');
    assert.equal(inner, 378);
    assert.equal(r.boxes, 5);
    assert.deepEqual(r.hits, []);
  } finally {
    await ff.stop();
  }
});

test('mail copy: the mail form wraps, the address button decodes', async () => {
  const wide = 'あ'.repeat(40);
  const b64 = Buffer.from('info@例え.jp').toString('base64');
  const body =
    copyBox(`<p>${wide}</p><p>${'い'.repeat(35)}。続き</p>`, MAIL_ONLY) +
    copyBox('<p>' + 'x'.repeat(30) + '</p><p>aaaa bbbbbbbb cccccccccc</p>', { ...MAIL_ONLY, attrs: ' data-mail-bytes="20px"' }) +
    `<span class="zvx-mailcopy nt-toast" data-m="${b64}"><button type="button" class="mc-btn">アドレス</button></span>` +
    '<span class="zvx-mailcopy" data-m="@@not base64@@"><button type="button" class="mc-btn">壊れ</button></span>';
  const { page, context, errors } = await openServed(await exportDoc(body));
  const clip = () => page.evaluate(() => navigator.clipboard.readText());
  try {
    await page.locator('.cb-btn-mail').nth(0).click();
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await clip(), 'あ'.repeat(35) + '\n' + 'あ'.repeat(5) + '\n\n' + 'い'.repeat(35) + '。\n続き');
    await page.evaluate(() => ZVXRT.notifyCloseAll(document));

    // Width 20 from the leading digits: a long token is cut at the width,
    // an ASCII word that crosses it moves whole and its space goes.
    await page.locator('.cb-btn-mail').nth(1).click();
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await clip(), 'x'.repeat(20) + '\n' + 'x'.repeat(10) + '\n\naaaa bbbbbbbb\ncccccccccc');
    await page.evaluate(() => ZVXRT.notifyCloseAll(document));

    await page.locator('.mc-btn').nth(0).click();
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await clip(), 'info@例え.jp');
    assert.equal(await page.textContent('.zvx-note-toast'), 'メールアドレスをコピーしました。メールソフトに貼り付けてご利用ください。');
    await page.evaluate(() => ZVXRT.notifyCloseAll(document));

    // No notice class: a dialog.
    await page.locator('.mc-btn').nth(1).click();
    await page.waitForSelector('.zvx-note-dlg');
    assert.equal(await page.textContent('.zvx-note-dlg .nd-msg'), 'メールアドレスが設定されていません。');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.zvx-note-mask').count(), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('copy box: forms of the ask button and the Markdown button', async () => {
  const ask = (modes) => `<button type="button" class="cb-btn cb-btn-ask" data-modes="${modes}">コピー</button>`;
  const body =
    copyBox('<p>本文</p>', { kinds: ['cb-x-ask', 'cb-x-nocopy', 'cb-x-md'], bar: ask('md'), attrs: ' data-md="# 見出し"' }) +
    copyBox('<p>本文</p>', { kinds: ['cb-x-ask'], bar: ask('copy') }) +
    copyBox('<p>本文</p>', { kinds: ['cb-x-ask', 'cb-x-mail'], bar: ask('copy,mail') }) +
    copyBox('<p>本文</p>', { kinds: ['cb-x-nocopy', 'cb-x-md'], bar: '<button type="button" class="cb-btn cb-btn-md">Markdown</button>' });
  const { page, context, errors } = await openServed(await exportDoc(body));
  const clip = () => page.evaluate(() => navigator.clipboard.readText());
  const box = (i) => page.locator('.page > .zvx-copybox').nth(i).locator('.cb-btn');
  try {
    // The export's Markdown baking writes data-md of boxes that offer it.
    const md = await page.getAttribute('.page > .zvx-copybox >> nth=0', 'data-md');
    await box(0).click();
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await clip(), md || '');
    await page.evaluate(() => ZVXRT.notifyCloseAll(document));

    // Words that name no form: plain text.
    await page.evaluate(() => document.querySelectorAll('.page > .zvx-copybox')[1].querySelector('.cb-btn-ask').setAttribute('data-modes', 'foo'));
    await page.evaluate(() => navigator.clipboard.writeText('-'));
    await box(1).click();
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await clip(), '本文');
    await page.evaluate(() => ZVXRT.notifyCloseAll(document));

    await box(2).click();
    await page.waitForSelector('.zvx-note-dlg');
    assert.equal(await page.textContent('.zvx-note-dlg .nd-title'), 'コピーする形');
    assert.deepEqual(await page.locator('.zvx-note-dlg .nd-btn').allTextContents(), ['そのまま', 'メール用（折り返し）', '取り消し']);
    await page.evaluate(() => navigator.clipboard.writeText('-'));
    await page.click('.nd-cancel');
    assert.equal(await page.locator('.zvx-note-mask').count(), 0);
    assert.equal(await clip(), '-', 'closing the choice copies nothing');
    await box(2).click();
    await page.click('.zvx-note-dlg .nd-btn >> text=そのまま');
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await clip(), '本文');
    await page.evaluate(() => ZVXRT.notifyCloseAll(document));

    // A Markdown button on a box without data-md.
    await page.evaluate(() => document.querySelectorAll('.page > .zvx-copybox')[3].removeAttribute('data-md'));
    await box(3).click();
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await page.textContent('.zvx-note-toast'), 'Markdown を用意できませんでした。Zentrivox で保存し直してください。');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('copy box from a file on disk falls back to the hidden text area', async () => {
  const html = await exportDoc('<p><input id="field" value="入力"></p>' + copyBox('<p>ファイルから</p>'));
  const file = join(tmp, 'local.html');
  writeFileSync(file, html);
  const context = await browser.newContext();
  // A page from disk is no secure context in most browsers: the clipboard
  // interface refuses, as it does there.
  await context.addInitScript(() => {
    if (navigator.clipboard) {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('refused', 'NotAllowedError'));
    }
  });
  const page = await context.newPage();
  try {
    await page.goto(pathToFileURL(file).href);
    await page.evaluate(() => {
      window.__copied = [];
      document.addEventListener('copy', (e) => {
        const t = e.target && e.target.closest ? e.target.closest('textarea') : null;
        window.__copied.push(t ? t.value : document.getSelection().toString());
      }, true);
    });
    await page.focus('#field');
    await page.evaluate(() => document.querySelector('.cb-btn').click());
    await page.waitForSelector('.zvx-note-toast');
    assert.deepEqual(await page.evaluate(() => window.__copied), ['ファイルから']);
    assert.equal(await page.textContent('.zvx-note-toast'), 'コピーしました。');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'field');
    assert.equal(await page.locator('textarea').count(), 0);
  } finally {
    await context.close();
  }
});

test('the new badge marks recent dates and only real dates', async () => {
  const marks = [
    ['更新日: 2026-08-01', true],
    ['令和8年7月30日', true],
    ['２０２６年８月１日', true],
    ['2026.8.7', true],
    ['2026/8/1', true],
    ['2026-02-31', false],
    ['12026年8月1日', false],
    ['0.1.48', false],
    ['2026-08/01', false],
    ['2026-08-011', false],
    ['2026年6月1日', false],
  ];
  const body = marks.map(([t], i) => `<p id="m${i}"><span class="zvx-mk zvx-mk-new">${t}</span></p>`).join('') +
    '<p id="attr"><span class="zvx-mk zvx-mk-new" data-d="2026-08-01">先日</span></p>';
  const html = await exportDoc(body);
  assert.match(scriptBlockOf(html), /R\.mknew\(document,\{"opt":\{"days":30,"text":"NEW","bg":"bc-red","pos":"after","future":true\}\}\)/);
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.clock.setFixedTime(new Date(2026, 7, 10, 21, 30));
    served.set('/mknew.html', { type: 'text/html; charset=utf-8', body: html });
    await page.goto(origin + '/mknew.html');
    for (let i = 0; i < marks.length; i++) {
      const n = await page.locator(`#m${i} .zvx-mk-new-badge`).count();
      assert.equal(n, marks[i][1] ? 1 : 0, marks[i][0]);
    }
    assert.equal(await page.locator('#attr .zvx-mk-new-badge').count(), 1);
    const badge = await page.evaluate(() => {
      const b = document.querySelector('#m0 .zvx-mk-new-badge');
      return { cls: b.className, text: b.textContent, left: b.style.marginLeft, after: b.previousElementSibling.className };
    });
    assert.deepEqual(badge, { cls: 'badge zvx-mk-new-badge bc-red', text: 'NEW', left: '0.4em', after: 'zvx-mk zvx-mk-new' });
    const hooks = await page.evaluate(() => ({
      find: ZVXRT.mknewFind('更新日: 2026-08-01'),
      none: ZVXRT.mknewFind('12026年8月1日'),
      era: ZVXRT.mknewFind('令和元年5月1日').note,
      past: ZVXRT.mknewPreview(document.querySelector('#m0 .zvx-mk-new')),
      bad: ZVXRT.mknewPreview(document.querySelector('#m5 .zvx-mk-new')),
    }));
    assert.deepEqual(hooks, {
      find: { index: 5, len: 10, note: '2026-08-01' }, none: null, era: '2019-05-01',
      past: { on: true, note: '2026-08-01（9日前）' }, bad: { on: false, note: '日付として読めません' },
    });
    // The edges of the decision, and a second run without the off function.
    const edges = await page.evaluate(() => {
      const mark = (t) => { const m = document.createElement('span'); m.className = 'zvx-mk zvx-mk-new'; m.textContent = t; return m; };
      const st = (t, opt) => ZVXRT.mknewPreview(mark(t), opt);
      ZVXRT.mknew(document, { opt: {} });
      return {
        today: st('2026-08-10'), day30: st('2026-07-11').on, day31: st('2026-07-10').on,
        tomorrow: st('2026-08-11'), noFuture: st('2026-08-11', { future: false }).on,
        zeroDays: st('2026-07-11', { days: 0 }).on, badges: document.querySelectorAll('#m0 .zvx-mk-new-badge').length,
      };
    });
    assert.deepEqual(edges, {
      today: { on: true, note: '2026-08-10（今日）' }, day30: true, day31: false,
      tomorrow: { on: true, note: '2026-08-11（1日後）' }, noFuture: false, zeroDays: true, badges: 1,
    });

    // The document's options reach the saved page through the boot line.
    const short = await exportDoc(body, { scripts: { mknew: { days: 5, bg: '', pos: 'before' } } });
    served.set('/mknew2.html', { type: 'text/html; charset=utf-8', body: short });
    await page.goto(origin + '/mknew2.html');
    assert.equal(await page.locator('#m0 .zvx-mk-new-badge').count(), 0, '9 days ago is older than 5');
    assert.equal(await page.locator('#m3 .zvx-mk-new-badge').count(), 1, '3 days ago');
    assert.deepEqual(await page.evaluate(() => {
      const b = document.querySelector('#m3 .zvx-mk-new-badge');
      return { cls: b.className, right: b.style.marginRight, before: b.nextElementSibling.className };
    }), { cls: 'badge zvx-mk-new-badge', right: '0.4em', before: 'zvx-mk zvx-mk-new' });
  } finally {
    await context.close();
  }
});

test('image zoom opens a 4000 × 3000 picture at 25 % in a 1000 × 750 window', async () => {
  const body = '<figure class="zvx-figure zvx-imgzoom" id="z"><img src="/big.svg" alt="大きな図"><figcaption> 図 1 </figcaption></figure>' +
    '<figure class="zvx-figure zvx-imgzoom" id="linked"><a href="/elsewhere"><img src="/big.svg" alt=""></a></figure>' +
    '<figure class="zvx-figure zvx-imgzoom" id="broken"><img src="/missing.png" alt=""></figure>';
  const { page, context, errors } = await openServed(await exportDoc(body), { width: 1000, height: 750 });
  const pct = () => page.textContent('.zvx-iz-bar .iz-pct');
  try {
    await page.click('#z img');
    await page.waitForSelector('.zvx-iz-mask.iz-ready');
    assert.equal(await pct(), '25%');
    assert.equal(await page.textContent('.zvx-iz-cap'), '図 1');
    assert.equal(await page.getAttribute('.zvx-iz-mask', 'aria-label'), '大きな図');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'zvx-iz-close');

    await page.dblclick('.zvx-iz-stage', { position: { x: 500, y: 375 } });
    assert.equal(await pct(), '100%');
    await page.dblclick('.zvx-iz-stage', { position: { x: 500, y: 375 } });
    assert.equal(await pct(), '25%');

    // A resize follows the whole picture; a zoomed one keeps its scale.
    await page.setViewportSize({ width: 800, height: 600 });
    await page.waitForFunction(() => document.querySelector('.iz-pct').textContent === '20%');
    await page.click('.iz-in');
    assert.equal(await pct(), '25%');
    await page.setViewportSize({ width: 1000, height: 750 });
    await page.waitForTimeout(100);
    assert.equal(await pct(), '25%');
    await page.click('.iz-pct');
    assert.equal(await pct(), '25%');

    // Down to half the fit scale, up to eight times.
    for (let i = 0; i < 4; i++) await page.click('.iz-out', { force: true });
    assert.equal(await pct(), '13%');
    assert.ok(await page.isDisabled('.iz-out'));
    await page.click('.iz-pct');
    for (let i = 0; i < 20 && !(await page.isDisabled('.iz-in')); i++) await page.click('.iz-in');
    assert.equal(await pct(), '800%');

    // A drag released over the background keeps the viewer; a plain click
    // on the background closes it.
    await page.mouse.move(500, 375);
    await page.mouse.down();
    await page.mouse.move(300, 200, { steps: 5 });
    await page.mouse.up();
    assert.equal(await page.locator('.zvx-iz-mask').count(), 1);
    // At 25 % the picture fills the whole stage; at 20 % there is a margin.
    await page.click('.iz-pct');
    await page.click('.iz-out');
    assert.equal(await pct(), '20%');
    await page.mouse.click(20, 375);
    assert.equal(await page.locator('.zvx-iz-mask').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BODY');

    // A host with its own link opens no viewer (the link is followed).
    await page.evaluate(() => document.querySelector('#linked a').addEventListener('click', (e) => e.preventDefault()));
    await page.click('#linked img');
    assert.equal(await page.locator('.zvx-iz-mask').count(), 0);

    // An image that cannot load says so; Escape still closes.
    await page.evaluate(() => document.querySelector('#broken img').click());
    await page.waitForSelector('.zvx-iz-stage .iz-err');
    assert.equal(await page.textContent('.iz-err'), '画像を読み込めませんでした。');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.zvx-iz-mask').count(), 0);
    assert.deepEqual(errors.filter((e) => !/missing\.png/.test(e)), []);
  } finally {
    await context.close();
  }
});

test('form save downloads the filled page, and a second press carries no notice', async () => {
  const body = '<form><input type="text" id="name"><input type="checkbox" id="ok"><input type="radio" name="r" id="r1" checked>' +
    '<select id="sel"><option>一</option><option>二</option></select><textarea id="memo"></textarea>' +
    '<label class="cb-sw"><input type="checkbox" id="wrap"><span>折り返し</span></label></form>' +
    '<span class="zvx-formsave nt-toast"><button type="button" class="fs-btn">入力内容を保存</button></span>';
  const { page, context, errors } = await openServed(await exportDoc(body, { title: 'a/b:c' }));
  try {
    await page.fill('#name', '山田');
    await page.check('#ok');
    await page.selectOption('#sel', '二');
    await page.fill('#memo', '備考です');
    await page.check('#wrap');
    const [first] = await Promise.all([page.waitForEvent('download'), page.click('.fs-btn')]);
    assert.equal(first.suggestedFilename(), 'a_b_c.html');
    await page.waitForSelector('.zvx-note-toast');
    assert.equal(await page.textContent('.zvx-note-toast'), '入力内容を保存しました。保存したファイルをご返送ください。');
    const [second] = await Promise.all([page.waitForEvent('download'), page.click('.fs-btn')]);
    const saved = readFileSync(await second.path(), 'utf8');
    assert.ok(saved.startsWith('<!DOCTYPE html>\n<html'));
    assert.ok(saved.includes('id="name" value="山田"'), 'typed text');
    assert.match(saved, /<input type="checkbox" id="ok" checked="">/);
    assert.match(saved, /<option selected="">二<\/option>/);
    assert.ok(!/<option selected="">一/.test(saved));
    assert.ok(saved.includes('<textarea id="memo">備考です</textarea>'));
    assert.match(saved, /<input type="checkbox" id="wrap">/, 'the wrap switch keeps its attributes');
    assert.ok(!/<div[^>]*class="zvx-note-toast"/.test(saved), 'no notice of the first press');
    assert.ok(saved.includes('/*! Zentrivox runtime */'), 'the returned page still works');

    // File names from other titles: none, and one longer than 80 characters.
    for (const [title, name] of [['  ', '入力内容.html'], ['題'.repeat(100), '題'.repeat(80) + '.html']]) {
      await page.evaluate((t) => { document.title = t; }, title);
      const [d] = await Promise.all([page.waitForEvent('download'), page.click('.fs-btn')]);
      assert.equal(d.suggestedFilename(), name);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});


test('form save bakes a hand-edited form whose controls are named like the members it reads', { timeout: 20000 }, async () => {
  // Written into the saved file by hand: the editor's cleaner never lets such names in.
  const hostile = '<form><input type="text" name="parentNode" id="a"></form><form><input type="text" name="getAttribute" id="b"></form>' +
    '<form><input type="checkbox" name="nodeType" id="c"></form>';
  const html = (await exportDoc('<p>HAND</p><span class="zvx-formsave nt-toast"><button type="button" class="fs-btn">保存</button></span>'))
    .replace('<p>HAND</p>', hostile);
  const { page, context, errors } = await openServed(html);
  try {
    // Typed from the page: the test driver's own checks read the hidden members too.
    await page.evaluate(() => {
      document.getElementById('a').value = '一';
      document.getElementById('b').value = '二';
      document.getElementById('c').checked = true;
    });
    const [d] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), page.evaluate(() => { document.querySelector('.fs-btn').click(); })]);
    const saved = readFileSync(await d.path(), 'utf8');
    assert.ok(saved.includes('id="a" value="一"') && saved.includes('id="b" value="二"'), 'typed text');
    assert.match(saved, /id="c" checked="">/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
test('video embed builds players on served pages only', async () => {
  const id = 'dQw4w9WgXcQ';
  const vlink = (attrs) => `<figure class="zvx-figure zvx-ytembed" data-yt="${id}"${attrs}>` +
    `<a href="https://www.youtube.com/watch?v=${id}" target="_blank" rel="noopener"><img src="/big.svg" alt="紹介動画"><span class="vl-play"></span></a></figure>`;
  const body = `<div id="v1">${vlink(' data-yt-start="30" data-yt-end="20"')}</div>` +
    `<div id="v2">${vlink(' data-yt-click="1"')}</div>` +
    `<div id="v3"><figure class="zvx-figure zvx-ytembed" data-yt="short"><a href="https://www.youtube.com/watch?v=short"><img src="/big.svg" alt=""></a></figure></div>`;
  const html = await exportDoc(body);
  const { page, context, errors } = await openServed(html);
  try {
    const src = await page.getAttribute('#v1 .yt-player iframe', 'src');
    const u = new URL(src);
    assert.equal(u.origin + u.pathname, 'https://www.youtube-nocookie.com/embed/' + id);
    assert.equal(u.search, `?playsinline=1&rel=0&start=30&enablejsapi=1&origin=${encodeURIComponent(origin)}`);
    assert.equal(await page.getAttribute('#v1 iframe', 'loading'), 'lazy');
    assert.equal(await page.getAttribute('#v1 iframe', 'title'), '紹介動画');
    assert.equal(await page.locator('#v3 .yt-player').count(), 0, 'an id that is not 11 characters');

    // Click mode: a modified click is left to the link; a plain one builds
    // one player, and later clicks build no other.
    assert.equal(await page.locator('#v2 .yt-player').count(), 0);
    await page.evaluate(() => {
      const a = document.querySelector('#v2 a');
      window.__followed = 0;
      a.addEventListener('click', (e) => { if (!e.defaultPrevented) { window.__followed++; e.preventDefault(); } });
    });
    await page.click('#v2 a', { modifiers: ['Control'] });
    assert.equal(await page.locator('#v2 .yt-player').count(), 0);
    assert.equal(await page.evaluate(() => window.__followed), 1);
    await page.evaluate(() => document.querySelector('#v2 a').click());
    await page.evaluate(() => document.querySelector('#v2 a').click());
    assert.equal(await page.locator('#v2 .yt-player').count(), 1);
    assert.equal(await page.evaluate(() => window.__followed), 1);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }

  // From disk there is no referrer for the service: poster and link stay.
  const file = join(tmp, 'video.html');
  writeFileSync(file, html);
  const local = await browser.newContext();
  await local.route(/youtube/, (route) => route.abort());
  try {
    const p = await local.newPage();
    await p.goto(pathToFileURL(file).href);
    assert.equal(await p.locator('.yt-player').count(), 0);
  } finally {
    await local.close();
  }
});

test('runtime additions in the editor\'s view mode never reach the saved file', async () => {
  const r = await editor.evaluate(() => {
    const body = '<p><span class="zvx-mk zvx-mk-new">' + new Date().getFullYear() + '年' + (new Date().getMonth() + 1) +
      '月' + new Date().getDate() + '日</span></p>' +
      '<p><input type="text" id="typed"></p><span class="zvx-formsave nt-toast"><button type="button" class="fs-btn">保存</button></span>' +
      '<div class="zvx-copybox nt-toast"><div class="cb-bar"><button type="button" class="cb-btn">c</button></div><div class="cb-body"><p>x</p></div></div>';
    ZVX.docapi.loadFromHtml('<html><body class="tc-slate td-comfort"><div class="page">' + body + '</div></body></html>', null, 'v.html');
    const frame = document.getElementById('docFrame');
    const fd = frame.contentDocument;
    ZVX.docapi.runtimeStart(fd);
    fd.getElementById('typed').value = '表示モードで入力';
    fd.querySelector('.fs-btn').click();
    const shown = {
      badge: fd.querySelectorAll('.zvx-mk-new-badge').length,
      notice: fd.querySelector('.zvx-note-toast') ? fd.querySelector('.zvx-note-toast').textContent : null,
    };
    const html = ZVX.docapi.exportHtml(false);
    ZVX.docapi.runtimeStop();
    return { shown, html, after: fd.querySelectorAll('.zvx-mk-new-badge, .zvx-note-toast, .zvx-note-mask').length };
  });
  assert.equal(r.shown.badge, 1);
  assert.equal(r.shown.notice, '表示モードでは保存されません。書き出した HTML をブラウザーで開いたときに保存されます' +
    '（Zentrivox で保存する場合は「ファイル」→「保存」をお使いください）。');
  const page = r.html.slice(r.html.indexOf('<div class="page"'), r.html.indexOf('<script>'));
  assert.ok(!page.includes('zvx-mk-new-badge'));
  assert.ok(!page.includes('zvx-note-toast'));
  assert.ok(!page.includes('data-zvx-runtime'));
  assert.ok(page.includes('id="typed" value="表示モードで入力"'), 'values typed in view mode are saved');
  assert.equal(r.after, 0, 'stopping view mode removes what the runtimes added');
});
