// The folder-tree, flow-tree and nested-block editors in the real page: the
// catalogue parts survive open and OK unchanged, the shared key scheme edits
// the tree, what the model does not hold is kept, and the folder-tree text
// features read and write the formats.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, toastText } from './editing-kit.mjs';

let ed, page;

before(async () => { ed = await startEditing(); page = ed.page; });
after(async () => { await ed?.stop(); });
afterEach(async () => {
  await page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
});

const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
const top = (sel) => `#zvx-modal-root .zvx-modal:last-child ${sel}`;
const pressOk = () => page.click(top('.zvx-modal-foot button.primary'));
const rows = () => page.evaluate(() => [...document.querySelectorAll('#zvx-modal-root .tt-row')]
  .map((r) => (r.classList.contains('sel') ? '*' : '') + r.getAttribute('data-key') + ' ' + r.textContent.trim()));
const part = (sel) => page.evaluate((s) => ZVX.docapi.frameDoc().querySelector(s).outerHTML, sel);
const steps = () => page.evaluate(() => ZVX.editorKit.state.undoStack.length);

async function openOn(html, sel) {
  await loadBody(page, html);
  await page.evaluate((s) => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(s)).open(), sel);
  await settle();
  await page.focus(top('.tt-tree'));
}

test('every catalogue variant of the three parts survives open and OK byte for byte, without an undo step', async () => {
  const cases = await page.evaluate(() => ['fs', 'flow', 'nested'].flatMap((type) => {
    const d = ZVX.registry.find((x) => x.type === type);
    return [d.html, ...(d.variants || []).map((v) => v.html)].map((html) => ({ type, html }));
  }));
  const sel = { fs: 'ul.fs', flow: 'ul.flow', nested: 'div.nested' };
  for (const c of cases) {
    await loadBody(page, '');
    const before = await page.evaluate((h) => {
      ZVX.editor.insertHtmlRelative(null, h, 'inside');
      return { html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ""), undo: ZVX.editorKit.state.undoStack.length, dirty: ZVX.doc.dirty };
    }, c.html);
    await page.evaluate((s) => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(s)).open(), sel[c.type]);
    await settle();
    assert.equal(await page.evaluate(() => document.getElementById('zvx-modal-root').children.length), 1, c.type);
    await pressOk();
    const afterOk = await page.evaluate(() => ({ html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ""), undo: ZVX.editorKit.state.undoStack.length }));
    assert.equal(afterOk.undo, before.undo, c.type);
    assert.equal(afterOk.html, before.html, c.type);
  }
  // The generated form of each template is the template itself.
  const same = await page.evaluate(() => {
    const parse = (h) => { const t = document.createElement('template'); t.innerHTML = h; return t.content.firstElementChild; };
    const d = (t) => ZVX.registry.find((x) => x.type === t).html;
    return [
      ZVX.treeEditor.genTreeHtml(ZVX.treeEditor.parseTree(parse(d('fs')))) === d('fs'),
      parse(ZVX.flowEditor.genFlowHtml(ZVX.flowEditor.parseFlow(parse(d('flow'))))).outerHTML === parse(d('flow')).outerHTML,
      ZVX.nestedEditor.genNestedHtml(ZVX.nestedEditor.parseNested(parse(d('nested')))) === d('nested'),
    ];
  });
  assert.deepEqual(same, [true, true, true]);
});

test('folder tree: the key scheme adds, copies, pastes, moves and deletes; OK writes one step', async () => {
  await openOn('<ul class="fs keep" id="t1" style="margin:0"><li data-icon="📁"><b>src</b><div class="desc">code</div>' +
    '<ul><li data-icon="📄">a.js</li><li data-icon="📄">b.js</li></ul></li><li data-icon="📁">docs</li></ul>', 'ul.fs');
  assert.deepEqual(await rows(), ['*0 ▾📁srccode', '0.0 📄a.js', '0.1 📄b.js', '1 📁docs']);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Shift+ArrowDown');
  assert.deepEqual((await rows()).filter((r) => r.startsWith('*')), ['*0.0 📄a.js', '*0.1 📄b.js']);
  await page.keyboard.press('Control+c');
  assert.equal(await toastText(page), 'コピーしました: a.js ほか1件（配下ごと）');
  await page.click(top('.tt-row[data-key="1"]'));
  await page.keyboard.press('Control+Shift+v');
  assert.equal(await toastText(page), '貼り付けました（中・2件）');
  assert.deepEqual(await rows(), ['0 ▾📁srccode', '0.0 📄a.js', '0.1 📄b.js', '1 ▾📁docs', '*1.0 📄a.js', '*1.1 📄b.js']);
  // Lowering the first child of a list does nothing.
  const undoBefore = await page.evaluate(() => document.querySelector('#zvx-modal-root .te-undo').disabled);
  await page.click(top('.tt-row[data-key="1.0"]'));
  await page.keyboard.press('Control+ArrowRight');
  assert.equal((await rows())[4], '*1.0 📄a.js');
  // Delete a node together with a child of it: removed once.
  await page.click(top('.tt-row[data-key="1"]'));
  await page.click(top('.tt-row[data-key="1.1"]'), { modifiers: ['Control'] });
  await page.keyboard.press('Delete');
  assert.deepEqual(await rows(), ['*0 ▾📁srccode', '0.0 📄a.js', '0.1 📄b.js']);
  // Insert adds before, then the name field takes the typing.
  await page.click(top('.tt-row[data-key="0.1"]'));
  await page.keyboard.press('Alt+Insert');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'te-name');
  await page.keyboard.type('c.js');
  await page.focus(top('.tt-tree'));
  await page.keyboard.press('Control+ArrowUp');
  assert.deepEqual(await rows(), ['0 ▾📁srccode', '0.0 📄a.js', '*0.1 📁c.js', '0.2 📄b.js']);
  // Undo the move, then the whole naming is one step.
  await page.click(top('.te-undo'));
  assert.deepEqual((await rows()).map((r) => r.replace('*', '')), ['0 ▾📁srccode', '0.0 📄a.js', '0.1 📄b.js', '0.2 📁c.js']);
  await page.click(top('.te-undo'));
  assert.deepEqual((await rows()).map((r) => r.replace('*', '')), ['0 ▾📁srccode', '0.0 📄a.js', '0.1 📄b.js', '0.2 📁(名称未設定)']);
  await page.click(top('.te-redo'));
  assert.equal(undoBefore, false);
  const before = await steps();
  await pressOk();
  assert.equal(await steps(), before + 1);
  assert.equal(await toastText(page), 'フォルダツリーを反映しました');
  assert.equal(await part('ul.fs'), '<ul class="fs keep" id="t1" style="margin:0">\n' +
    '  <li data-icon="📁"><b>src</b><div class="desc">code</div>\n' +
    '    <ul>\n      <li data-icon="📄">a.js</li>\n      <li data-icon="📄">b.js</li>\n      <li data-icon="📁">c.js</li>\n    </ul>\n  </li>\n</ul>');
});

test('folder tree: path lists, text formats and mkdir lines', async () => {
  const r = await page.evaluate(() => {
    const T = ZVX.fsTreeText;
    const list = T.parsePathList('D:\\P\\src\r\n"D:\\P\\src\\main.js"\nD:\\P\\README.md\nD:\\P\\v1.0\nD:\\P\\notes\nD:\\P\\A&B\\\n');
    const none = T.parsePathList('C:\\a\\x\nD:\\b\\y');
    const show = (n) => n.icon + ZVX.treeKit.plainOf(n.name) + (n.children.length ? '[' + n.children.map(show).join(',') + ']' : '');
    const tree = [{ icon: '📁', name: 'C:\\Project', desc: 'トップ', children: [
      { icon: '📁', name: 'a', desc: '', children: [{ icon: '📄', name: 'x', desc: '', children: [] }] },
      { icon: '📁', name: 'b', desc: '説明', children: [] }] }];
    const unnamed = [{ icon: '📁', name: ' ', desc: '', children: [{ icon: '📁', name: 'in', desc: '', children: [] }] },
      { icon: '📁', name: 'ok', desc: '', children: [{ icon: '📁', name: 'a"b', desc: '', children: [{ icon: '📁', name: 'deep', children: [] }] },
        { icon: '📁', name: '50%', children: [] }, { icon: '📁', name: 'fine', children: [] }] }];
    return {
      list: show(list.root), meta: [list.lines, list.count, list.files, list.common.join('/')],
      escaped: list.root.children.map((c) => c.name),
      none: ZVX.treeKit.plainOf(none.root.name),
      empty: T.parsePathList(' \n\n'),
      treeText: T.treeText(tree, {}),
      treeFull: T.treeText(tree, { icons: true, descs: true }).split('\n')[0],
      paths: [T.pathListText(tree, 'all'), T.pathListText(tree, 'folders'), T.pathListText(tree, 'files'), T.pathListText(unnamed, 'all')],
      mkdir: T.mkdirText(unnamed),
      folders: T.folderPaths(unnamed),
    };
  });
  assert.equal(r.list, '📁P[📁src[📄main.js],📄README.md,📁v1.0,📁notes,📁A&B]');
  assert.deepEqual(r.meta, [6, 6, 2, 'D:/P']);
  assert.ok(r.escaped.includes('A&amp;B'));
  assert.equal(r.none, '（一覧）');
  assert.equal(r.empty, null);
  assert.equal(r.treeText, 'C:\\Project\n├a\n│└x\n└b');
  assert.equal(r.treeFull, '📁 C:\\Project　トップ');
  assert.deepEqual(r.paths, ['C:\\Project\\a\nC:\\Project\\a\\x\nC:\\Project\\b', 'C:\\Project\\a\nC:\\Project\\b', 'C:\\Project\\a\\x',
    'ok\\a"b\nok\\a"b\\deep\nok\\50%\nok\\fine']);
  assert.deepEqual(r.mkdir, { text: 'mkdir "ok"\nmkdir "ok\\fine"', skipped: ['a"b', '50%'] });
  assert.deepEqual(r.folders, ['ok', 'ok/a"b', 'ok/a"b/deep', 'ok/50%', 'ok/fine']);
});

test('folder tree: the path-list dialog imports a new root as one undo step; the file rows go on request', async () => {
  await openOn('<ul class="fs"><li data-icon="📁">x</li></ul>', 'ul.fs');
  await page.click(top('button[data-act="importList"]'));
  await settle();
  await page.fill(top('.pl-text'), 'D:\\P\\src\nD:\\P\\src\\main.js\nD:\\P\\README.md');
  assert.match(await page.textContent(top('.pl-status')), /3 行を読み取りました　→　根「P」の下に 3 項目（うち 📄 ファイル 2）共通の場所: D:\/P/);
  await pressOk();
  assert.equal(await toastText(page), '取り込みました: P（3 項目）');
  assert.deepEqual((await rows()).map((r) => r.replace('*', '')), ['0 📁x', '1 ▾📁P', '1.0 ▾📁src', '1.0.0 📄main.js', '1.1 📄README.md']);
  await page.click(top('button[data-act="dropFiles"]'));
  await settle();
  assert.match(await page.textContent(top('.zvx-dialog-msg')), /📄 ファイルの行を 2 件削除して/);
  await page.click(top('.zvx-modal-foot button'));   // the front button, a danger one here
  await settle();
  assert.deepEqual((await rows()).map((r) => r.replace('*', '')), ['0 📁x', '1 ▾📁P', '1.0 📁src']);
  await page.click(top('.te-undo'));
  assert.equal((await rows()).length, 5);
  // The text dialog shows the tree and keeps what the user edits.
  await page.click(top('button[data-act="text"]'));
  await settle();
  assert.equal(await page.inputValue(top('.tx-out')), 'x\nP\n├src\n│└main.js\n└README.md');
  await page.check(top('input[name="tx-fmt"][value="mkdir"]'));
  assert.equal(await page.inputValue(top('.tx-out')), 'mkdir "x"\nmkdir "P"\nmkdir "P\\src"');
});

test('flow tree: extras, line breaks, legacy icons and list classes survive; opened from a deep node', async () => {
  const html = '<ul class="flow fl-tight u-noprint"><li><div class="node"><span class="ico"><i>★</i></span><div class="nbody">' +
    '<span class="nm">一<br>二</span><br><span class="ds">d</span><ul class="list-disc"><li>kept</li></ul></div></div>' +
    '<ul><li><div class="node"><span class="ico"></span><div class="nbody"><span class="nm">b</span><br><span class="ds"></span></div></div>' +
    '<ul><li><div class="node"><span class="ico"></span><div class="nbody"><span class="nm">c</span><br><span class="ds"></span></div></div>' +
    '<ul><li><div class="node"><span class="ico"></span><div class="nbody"><span class="nm">deep</span><br><span class="ds"></span></div></div></li></ul>' +
    '</li></ul></li></ul></li></ul>';
  await loadBody(page, html);
  await page.evaluate(() => ZVX.openerOf([...ZVX.docapi.frameDoc().querySelectorAll('.node')][3]).open());
  await settle();
  assert.deepEqual((await rows()).filter((r) => r.startsWith('*')), ['*0.0.0.0 —deep']);
  const model = await page.evaluate(() => {
    const m = ZVX.flowEditor.parseFlow(ZVX.docapi.frameDoc().querySelector('ul.flow'));
    return { name: m.roots[0].name, raw: m.roots[0].icon.raw, extra: m.roots[0].extra, cls: m.cls, tight: m.tight };
  });
  assert.deepEqual(model, { name: '一\n二', raw: '<i>★</i>', extra: '<ul class="list-disc"><li>kept</li></ul>', cls: ['fl-tight', 'u-noprint'], tight: true });
  // Clearing "コンパクト" keeps the other class; the node's extras stay.
  await page.uncheck(top('.fe-tight'));
  await pressOk();
  const out = await part('ul.flow');
  assert.match(out, /^<ul class="flow u-noprint">/);
  assert.match(out, /<span class="nm">一<br>二<\/span><br><span class="ds">d<\/span>\n {6}<ul class="list-disc"><li>kept<\/li><\/ul>\n {4}<\/div><\/div>/);
  assert.match(out, /<span class="ico"><i>★<\/i><\/span>/);
});

test('nested blocks: the whole outermost block, the root rule and kept body text', async () => {
  await openOn('<div class="nested tone-neutral"><div class="nested-title">親</div><div class="row">' +
    '<div class="nested tone-accent"><div class="nested-title">A</div><div class="nested"><div class="nested-title">deep</div></div></div>' +
    '<div class="nested tone-accent"><div class="nested-title">B</div></div></div>' +
    '<div class="nested"><div class="nested-title">C</div></div><p>after row</p>a &lt;b text</div>', 'div.nested .nested .nested');
  assert.deepEqual((await rows()).map((r) => r.replace('*', '')), ['0 ▾親グレー / 子は横並び', '0.0 ▾A主色（既定） / 子は縦積み', '0.0.0 deep地なし', '0.1 B主色（既定）', '0.2 C地なし']);
  assert.equal((await rows())[0][0], '*');
  await page.keyboard.press('Delete');
  assert.equal(await toastText(page), 'いちばん外側のブロックは削除できません（パーツごと削除してください）');
  await page.click(top('.tt-row[data-key="0.1"]'));
  await page.keyboard.press('Control+ArrowLeft');
  assert.equal((await rows()).length, 5);
  // Insert on the root adds inside it.
  await page.click(top('.tt-row[data-key="0"]'));
  await page.keyboard.press('Insert');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'ne-title');
  await page.keyboard.type('D');
  await pressOk();
  const out = await part('div.nested');
  assert.equal(out.split('\n').slice(0, 3).join('\n'), '<div class="nested tone-neutral">\n  <div class="nested-title">親</div>\n  <p>after row</p>a &lt;b text');
  assert.match(out, /<div class="nested tone-accent"><div class="nested-title">D<\/div><\/div>\n {2}<\/div>\n<\/div>$/);
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.nested .row > .nested').length), 4);
});

test('folder tree: a real folder comes in through read_dir_tree and the tree goes out through create_dir_tree', async () => {
  const { mkdtempSync, mkdirSync, writeFileSync, existsSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  const { join } = await import('node:path');
  const src = mkdtempSync(join(tmpdir(), 'zvx-fs-in-'));
  const dst = mkdtempSync(join(tmpdir(), 'zvx-fs-out-'));
  try {
    mkdirSync(join(src, 'B'));
    mkdirSync(join(src, 'a'));
    writeFileSync(join(src, 'Z.txt'), '');
    writeFileSync(join(src, 'b&c.txt'), '');
    await openOn('<ul class="fs"><li data-icon="📁">old</li></ul>', 'ul.fs');
    // The folder pickers are the host's dialogs; the test answers them.
    await page.evaluate((p) => { ZVX.host.__pick = ZVX.host.pickFolder; ZVX.host.pickFolder = () => Promise.resolve(p); }, src);
    await page.click(top('button[data-act="importDir"]'));
    await page.waitForFunction(() => document.querySelectorAll('#zvx-modal-root .tt-row').length === 6);
    const name = src.split('/').pop();
    assert.deepEqual((await rows()).map((r) => r.replace('*', '')),
      ['0 📁old', '1 ▾📁' + name, '1.0 📁a', '1.1 📁B', '1.2 📄b&c.txt', '1.3 📄Z.txt']);
    assert.equal(await toastText(page), '取り込みました: ' + name + '（5 項目）');

    await page.evaluate((p) => { ZVX.host.pickFolder = () => Promise.resolve(p); }, dst);
    await page.click(top('button[data-act="mkdirs"]'));
    await settle();
    assert.match(await page.textContent(top('.zvx-dialog-msg')), /の下に 4 個のフォルダを作成します。/);
    await page.click(top('.zvx-modal-foot button'));
    await page.waitForFunction(() => /^フォルダを作成しました/.test(document.getElementById('zvxToast').textContent));
    assert.equal(await toastText(page), 'フォルダを作成しました（作成 4 件 / 既存 0 件）');
    assert.deepEqual([existsSync(join(dst, 'old')), existsSync(join(dst, name, 'a')), existsSync(join(dst, name, 'B')),
      existsSync(join(dst, name, 'Z.txt'))], [true, true, true, false]);
  } finally {
    await page.evaluate(() => { if (ZVX.host.__pick) ZVX.host.pickFolder = ZVX.host.__pick; });
    rmSync(src, { recursive: true, force: true });
    rmSync(dst, { recursive: true, force: true });
  }
});

test('flow tree icons: adding replaces a legacy icon, two layers overlay, removing one leaves a single layer', async () => {
  // The illustration-cell helpers and the icon picker belong to the icon
  // library; a small stand-in of their contract drives the panel here.
  await page.evaluate(() => {
    window.__keep = { cell: ZVX.illustCell, pick: ZVX.pickIllust };
    let next = 0;
    ZVX.pickIllust = () => Promise.resolve(['svg_a', 'svg_b'][next++ % 2]);
    ZVX.illustCell = {
      ROT_OPTS: [['', '回転なし'], ['rotate90', '右90°(rotate90)']],
      newLayer: (id) => ({ iconId: id, rotClass: '', offX: 0, offY: 0, scale: 100 }),
      clampScale: (v) => Math.min(400, Math.max(10, Math.round(Number(v)) || 100)),
      svgTag: (id, rot, x, y, mode, scale) => '<svg class="' + (rot || 'n') + '" data-mode="' + mode + '" data-o="' + x + ',' + y + ',' + scale + '"><use href="#' + id + '"></use></svg>',
      svgLayerFrom: (svg) => ({ iconId: svg.querySelector('use').getAttribute('href').slice(1), rotClass: '', offX: 0, offY: 0, scale: 100 }),
    };
  });
  try {
    await openOn('<ul class="flow"><li><div class="node"><span class="ico"><i>★</i></span><div class="nbody"><span class="nm">n</span><br><span class="ds"></span></div></div></li></ul>', 'ul.flow');
    await page.click(top('.fe-add-icon'));
    await page.waitForSelector(top('.fe-layer'));
    await page.click(top('.fe-add-icon'));
    await page.waitForSelector(top('.fe-layer[data-i="1"]'));
    await page.click(top('.fe-layer[data-i="1"] [data-step="offX"][data-d="20"]'));
    await page.click(top('.fe-layer[data-i="0"] [data-step="scale"][data-d="-10"]'));
    await page.selectOption(top('.fe-layer[data-i="0"] .fe-rot'), 'rotate90');
    await pressOk();
    let ico = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.ico').innerHTML);
    assert.equal(ico, '<span class="illustArea overlayillust"><svg class="rotate90" data-mode="overlayBase" data-o="0,0,90"><use href="#svg_a"></use></svg>' +
      '<svg class="n" data-mode="overlayTop" data-o="20,0,100"><use href="#svg_b"></use></svg></span>');
    await page.evaluate(() => ZVX.flowEditor.open(ZVX.docapi.frameDoc().querySelector('ul.flow')));
    await settle();
    await page.click(top('.fe-layer[data-i="0"] [data-lay="del"]'));
    await pressOk();
    ico = await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.ico').innerHTML);
    assert.equal(ico, '<span class="illustArea"><svg class="n" data-mode="single" data-o="0,0,100"><use href="#svg_b"></use></svg></span>');
  } finally {
    await page.evaluate(() => { ZVX.illustCell = window.__keep.cell; ZVX.pickIllust = window.__keep.pick; });
  }
});
