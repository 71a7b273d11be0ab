// The decoration tools in WebKitGTK, the engine of the editor on Linux:
// the tree hands back an unedited field and joins the text of a deleted
// decoration, Insert wraps a selection through the field's own undoable
// editing command, a selection cutting a decoration is refused, and Escape
// closes the field menu without closing the dialog. Skips when xvfb-run or
// the GI bindings are missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

const skip = webkitSkipReason();
let host;
before(async () => { if (!skip) host = await startHost(); });
after(async () => { await host?.stop(); });

test('tree, Insert, refusal and the field menu (WebKitGTK)', { skip }, async () => {
  const script = `(async function(){
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    const top = () => document.querySelector('#zvx-modal-root > .zvx-modal:last-child');
    const ok = async () => { top().querySelector('.zvx-modal-foot button.primary').click(); await wait(80); };
    const key = (el, k, mods) => el.dispatchEvent(new KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true, cancelable: true }, mods || {})));
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page">' +
      '<div class="page-body"><p>a<strong>b</strong>c</p></div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
    const out = {};
    let got = null;
    ZVX.inlineTree.open({ html: 'a<strong>b</strong>c', onOk: (h) => { got = h; } });
    await wait(120);
    await ok();
    out.unchanged = got;
    ZVX.inlineTree.open({ html: 'a<strong>b</strong>c', onOk: (h) => { got = h; } });
    await wait(120);
    const tree = top().querySelector('.zvx-itree-tree');
    tree.querySelector('[data-i="1"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
    key(tree, 'Delete');
    await wait(40);
    out.rows = Array.from(top().querySelectorAll('.zvx-itree-row')).map((r) => r.textContent);
    await ok();
    out.deleted = got;

    const fd = ZVX.docapi.frameDoc();
    ZVX.editPartDialogFor(fd.querySelector('p'));
    await wait(120);
    const ta = top().querySelector('textarea');
    ta.focus();
    ta.setSelectionRange(10, 21);
    key(ta, 'Insert');
    await wait(80);
    out.refusal = top().querySelector('.zvx-dialog-msg') ? top().querySelector('.zvx-dialog-msg').textContent : '';
    await ok();
    out.after = ta.value;
    ta.focus();
    ta.setSelectionRange(0, 1);
    key(ta, 'Insert');
    await wait(120);
    const sel = top().querySelector('.zvx-deco-form select');
    sel.value = 'em';
    sel.dispatchEvent(new Event('change', { bubbles: true }));
    await wait(40);
    await ok();
    out.wrapped = ta.value;
    document.execCommand('undo');
    out.undone = ta.value;
    const b = ta.getBoundingClientRect();
    ta.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: b.left + 10, clientY: b.top + 10 }));
    out.menu = document.getElementById('zvxInlineCtx').classList.contains('show');
    key(ta, 'Escape');
    await wait(40);
    out.menuAfter = document.getElementById('zvxInlineCtx').classList.contains('show');
    out.dialogs = document.getElementById('zvx-modal-root').children.length;
    return out;
  })()`;
  const r = await runWebkitSteps(host.url, [{ script, wait: 100 }]);
  assert.equal(r.status, 0, 'steps failed: ' + r.stderr);
  assert.deepEqual(r.results[0].value, {
    unchanged: 'a<strong>b</strong>c', rows: ['文字abc'], deleted: 'abc',
    refusal: '選んだ範囲が装飾の途中にかかっているため、そのままでは囲めません。装飾の内側だけを選ぶか、「装飾一覧…」で編集してください。',
    after: 'a<strong>b</strong>c', wrapped: '<em>a</em><strong>b</strong>c', undone: 'a<strong>b</strong>c',
    menu: true, menuAfter: false, dialogs: 1,
  });
});

// The preview splitter of both dialogs: the bar is the element under the
// mouse at its own middle (nothing covers it, at the default height or a
// remembered taller one), a drag there resizes the preview, and the preview
// never slides under what follows it.
test('the preview splitter can be grabbed in the decoration tree and dialog (WebKitGTK)', { skip }, async () => {
  const script = `(async function(){
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    const top = () => document.querySelector('#zvx-modal-root > .zvx-modal:last-child');
    const dialogs = [
      ['tree', 'inlinePreviewH', () => ZVX.inlineTree.open({ html: 'a<strong>b</strong>c', onOk: () => {} })],
      ['deco', 'decoPreviewH', () => ZVX.decoDialog.open({ text: 'T', onOk: () => {} })],
    ];
    const out = {};
    for (const [name, key, open] of dialogs) {
      for (const saved of [null, 200]) {
        if (saved === null) delete ZVX.state.ui[key]; else ZVX.state.ui[key] = saved;
        open();
        await wait(200);
        const m = top();
        const split = m.querySelector('.dg-split'), pv = m.querySelector('.dg-preview');
        const rest = m.querySelector('.zvx-deco-preview').nextElementSibling;
        const b = split.getBoundingClientRect();
        const x = b.left + b.width / 2, y = b.top + b.height / 2;
        const hit = document.elementFromPoint(x, y);
        const h0 = pv.getBoundingClientRect().height;
        const ev = (type, dy) => new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y + dy });
        hit.dispatchEvent(ev('mousedown', 0));
        document.dispatchEvent(ev('mousemove', 30));
        document.dispatchEvent(ev('mouseup', 30));
        await wait(30);
        const h1 = pv.getBoundingClientRect().height;
        out[name + ':' + (saved || 'default')] = {
          hit: hit === split, start: Math.round(h0), grown: Math.round(h1 - h0),
          clear: split.getBoundingClientRect().bottom <= rest.getBoundingClientRect().top + 0.5,
        };
        top().querySelector('.zvx-modal-head .x').click();
        await wait(60);
      }
    }
    return out;
  })()`;
  const r = await runWebkitSteps(host.url, [{ script, wait: 100 }]);
  assert.equal(r.status, 0, 'steps failed: ' + r.stderr);
  assert.deepEqual(r.results[0].value, {
    'tree:default': { hit: true, start: 110, grown: 30, clear: true },
    'tree:200': { hit: true, start: 200, grown: 30, clear: true },
    'deco:default': { hit: true, start: 110, grown: 30, clear: true },
    'deco:200': { hit: true, start: 200, grown: 30, clear: true },
  });
});
