// Every heading kind stays readable in WebKitGTK, the engine of the editor
// on Linux: each heading part on the page and on every surface that paints
// its own ground, under every design × colour theme, in edit mode, view
// mode and the saved file, has a contrast of at least 3:1 (WCAG, large
// text) against what lies under its text (heading-contrast.mjs). Skips
// when xvfb-run or the GI bindings are missing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost } from './harness.mjs';
import { webkitSkipReason, runWebkitSteps } from './webkit-steps.mjs';
import { HEADING_PROBE, MIN_CONTRAST } from './heading-contrast.mjs';

const skip = webkitSkipReason();
let host;
before(async () => { if (!skip) host = await startHost(); });
after(async () => { await host?.stop(); });

const DESIGNS = [
  ['td-comfort', 'td-compact'], ['td-editorial', 'td-formal'],
  ['td-soft', 'td-QuarnelburyHtmlDocument'], ['td-ledger', 'td-website'],
];

test('every heading kind is readable under every design and colour theme on every surface (WebKitGTK)', { skip }, async () => {
  const designs = [];
  const failures = [];
  // Four runs of two designs each: one run stays well inside the runner's time.
  for (const group of DESIGNS) {
    const steps = group.map((td) => ({ script: `(${HEADING_PROBE})(${JSON.stringify(td)}, ${MIN_CONTRAST})`, wait: 0 }));
    const r = await runWebkitSteps(host.url, steps);
    assert.equal(r.status, 0, `steps failed: ${r.stderr}`);
    r.results.forEach((res, i) => {
      const v = res.value;
      // 16 heading kinds and variants, 8 surfaces, 21 colour themes, 3 ways to see the document.
      assert.ok(v.kinds.length >= 14 && v.surfaces.length === 8, `${group[i]}: ${v.kinds.length} kinds, ${v.surfaces.length} surfaces`);
      assert.equal(v.measured, v.kinds.length * v.surfaces.length * 21 * 3, `${group[i]}: every heading measured`);
      designs.push(group[i]);
      failures.push(...v.failures);
    });
  }
  assert.equal(designs.length, 8);
  const lines = failures.slice(0, 20).map((f) =>
    `${f.td} ${f.tc} ${f.mode} ${f.surface} ${f.kind}: ${f.low.toFixed(2)} (${f.at.ink} on ${f.at.ground}, "${f.at.text}")`);
  assert.deepEqual(lines, [], `${failures.length} headings below ${MIN_CONTRAST}:1`);
});
