// The Markdown import conversion in WebKitGTK, the engine of the editor on
// Linux: its text decoders read Shift_JIS and keep a byte-order mark for
// the module to remove, and its template parsing gives the same parts as
// in Chromium. Skips when xvfb-run or the GI bindings are missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';

const skip = webkitSkipReason();
let host;
before(async () => { if (!skip) host = await startHost(); });
after(async () => { await host?.stop(); });

test('bytes and parts (WebKitGTK)', { skip }, async () => {
  const script = `(async function(){
    const conv = async (text) => ZVX.mdImport.convert(await ZVX.host.invoke('md_to_html', { text }), {}).html;
    const sjis = new Uint8Array([].concat(...Array(20).fill([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea, 0x0a])));
    return {
      sjis: ZVX.mdImport.decodeBytes(sjis).slice(0, 4),
      bom: ZVX.mdImport.decodeBytes(new Uint8Array([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x41])),
      tree: await conv('- 📁 src — the sources\\n  - 📄 main.js\\n'),
      tags: await conv('Press <Tab> and \`<b>\`\\n'),
      note: await conv('a[^n]\\n\\n[^n]: note\\n'),
      task: await conv('- [x] done\\n- [ ] open\\n'),
    };
  })()`;
  const r = await runWebkitSteps(host.url, [{ script, wait: 0 }]);
  assert.equal(r.status, 0, 'steps failed: ' + r.stderr);
  assert.deepEqual(r.results[0].value, {
    sjis: '日本語\n',
    bom: '\uFEFFA',
    tree: '<ul class="fs"><li data-icon="📁">src<div class="desc">the sources</div>' +
      '<ul><li data-icon="📄">main.js</li></ul></li></ul>',
    tags: '<p>Press &lt;Tab&gt; and <code class="code-inline">&lt;b&gt;</code></p>',
    note: '<p>a<sup class="footnote-reference" id="fnref-1"><a href="#fn-1">1</a></sup></p>\n' +
      '<p class="muted" id="fn-1"><sup class="footnote-definition-label">1</sup>\nnote ' +
      '<a class="footnote-back" href="#fnref-1" aria-label="本文へ戻る">↩</a></p>',
    task: '<ul class="list-check"><li class="done">done</li><li>open</li></ul>',
  });
});
