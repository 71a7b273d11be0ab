// The Markdown export, the shared-box scanner and the AI-import cleaning in
// WebKitGTK, the engine of the editor on Linux: the same Markdown, ranges
// and cleaned markup as in Chromium. Skips when xvfb-run or the GI bindings
// are missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

const skip = webkitSkipReason();
let host;
before(async () => { if (!skip) host = await startHost(); });
after(async () => { await host?.stop(); });

test('export, shared-box ranges and cleaned imports (WebKitGTK)', { skip }, async () => {
  const script = `(async function(){
    const t = document.createElement('template');
    t.innerHTML = '<p>1. a_b [c]</p><ul class="list-check"><li class="done"><p>x</p><ul><li>y</li></ul></li></ul>' +
      '<table><tr><td>a|b</td><td colspan="2">c</td></tr></table><div class="callout is-note"><div class="ct">T</div><p>body</p></div>';
    const md = ZVX.mdExport.ofElements([...t.content.children], {});
    const text = 'x<script>var s = "</div>";</script><div data-zvx-share="h" title="a>b">old</div>1 <2';
    const r = ZVX.shareReplace.replaceShares(text, { h: '<div data-zvx-share="h">new</div>' });
    const ai = ZVX.aiImport.buildPage('<style>p{}</style><p onclick="x()">a <a href="javascript:x()">l</a></p>', {});
    const ins = await ZVX.mdImport.toInsertHtml('# T\\n\\n<img src="a.png" onerror="x()">\\n', {});
    return { md, text: r.text, ok: ZVX.shareReplace.verify(text, r.text, ['h']), page: ai.page, dropped: ai.dropped, ins: ins.html };
  })()`;
  const r = await runWebkitSteps(host.url, [{ script, wait: 0 }]);
  assert.equal(r.status, 0, 'steps failed: ' + r.stderr);
  assert.deepEqual(r.results[0].value, {
    md: '1\\. a_b \\[c\\]\n\n- [x] x\n  - [ ] y\n\n|  |  |  |\n| --- | --- | --- |\n| a\\|b | c |  |\n\n**【メモ】T**\n\nbody',
    text: 'x<script>var s = "</div>";</script><div data-zvx-share="h">new</div>1 <2',
    ok: true,
    page: '<div class="page"><div class="page-body"><p>a <a>l</a></p></div></div>',
    dropped: { style: 1 },
    ins: '<h2 class="title-lg">T</h2>\n<img src="a.png">',
  });
});

test('paste insertion and the export preview through the dialogs (WebKitGTK)', { skip }, async () => {
  const script = `(async function(){
    const until = async (fn) => { for (let i = 0; i < 200 && !fn(); i++) await new Promise((r) => setTimeout(r, 25)); return fn(); };
    const top = () => document.querySelector('#zvx-modal-root .zvx-modal:last-child');
    const press = (label) => [...top().querySelectorAll('.zvx-modal-foot button')].find((b) => b.textContent === label).click();
    ZVX.docapi.loadFromHtml('<html><body class="tc-slate td-comfort"><div class="page"><div class="page-body"><p id="a">first</p></div></div></body></html>', null, 'w.html');
    ZVX.editor.setMode('edit');
    const p = ZVX.docapi.frameDoc().getElementById('a');
    ZVX.mdImport.pasteDialog({ where: 'insert', pos: 'after', target: p });
    await until(() => top() && top().querySelector('#mdpText'));
    top().querySelector('#mdpText').value = '## Added\\n\\n- [x] one\\n';
    press('取り込む');
    await until(() => !top());
    const body = ZVX.docapi.frameDoc().querySelector('.page-body').innerHTML.replace(/>\\s+</g, '><');
    ZVX.mdExport.exportDialog();
    await until(() => top() && top().querySelector('#mdxOut') && top().querySelector('#mdxOut').value);
    const out = top().querySelector('#mdxOut').value;
    top().querySelector('.x').click();
    return { body, out };
  })()`;
  const r = await runWebkitSteps(host.url, [{ script, wait: 0 }]);
  assert.equal(r.status, 0, 'steps failed: ' + r.stderr);
  assert.deepEqual(r.results[0].value, {
    body: '<p id="a">first</p><h2 class="title-lg">Added</h2><ul class="list-check"><li class="done"><p>one</p></li></ul>',
    out: 'first\n\n## Added\n\n- [x] one\n',
  });
});
