// The text-edit dialog in WebKitGTK, the engine of the editor on Linux: the
// prose field's keys insert through the editing command of a text area, a
// line-break heading writes itself back unchanged, and an OK without a
// change adds no undo step. Skips when xvfb-run or the GI bindings are missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

const skip = webkitSkipReason();
let host;
before(async () => { if (!skip) host = await startHost(); });
after(async () => { await host?.stop(); });

/** The values of the steps run in WebKitGTK. */
async function steps(list) {
  const r = await runWebkitSteps(host.url, list);
  assert.equal(r.status, 0, 'steps failed: ' + r.stderr);
  return r.results.map((x) => x.value);
}

test('prose keys, line-break round trip and the unchanged OK (WebKitGTK)', { skip }, async () => {
  const script = `(async function(){
    const wait = (ms) => new Promise((r) => setTimeout(r, ms));
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page">' +
      '<div class="page-body"><h3 class="title-lg">A<br>B</h3><p>本文</p></div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
    const fd = ZVX.docapi.frameDoc();
    const ok = async () => { document.querySelector('#zvx-modal-root > .zvx-modal:last-child .zvx-modal-foot button.primary').click(); await wait(60); };
    const page0 = fd.querySelector('.page').outerHTML, depth0 = ZVX.editorKit.state.undoStack.length;
    ZVX.editPartDialogFor(fd.querySelector('h3'));
    await wait(60);
    const heading = document.querySelector('.zvx-modal textarea').value;
    await ok();
    const unchanged = fd.querySelector('.page').outerHTML === page0 && ZVX.editorKit.state.undoStack.length === depth0;
    ZVX.editPartDialogFor(fd.querySelector('p'));
    await wait(60);
    const ta = document.querySelector('.zvx-modal textarea');
    ta.focus();
    ta.setSelectionRange(ta.value.length, ta.value.length);
    ta.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true, cancelable: true }));
    ta.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    document.execCommand('insertText', false, '続き');
    const typed = ta.value;
    await ok();
    return { heading, unchanged, typed, p: fd.querySelector("p").innerHTML, steps: ZVX.editorKit.state.undoStack.length - depth0 };
  })()`;
  const [res] = await steps([{ script, wait: 100 }]);
  assert.deepEqual(res, { heading: 'A\nB', unchanged: true, typed: '本文<br>\n\n続き', p: '本文<br>続き', steps: 1 });
});
