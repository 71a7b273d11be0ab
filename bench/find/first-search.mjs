// The first search in a long document, in WebKitGTK (the editor's engine),
// against the real router: a document of 100,000 paragraphs is opened, the
// find panel opens, and a query is typed one key at a time as a user would
// (an input event every 60 ms). Measured in the page:
//   first count   from the first key to the count of the whole query shown
//                 (the panel's count reads "n / m" or "見つかりません")
//   longest hold  the longest time the page's thread was held meanwhile
//                 (the gap between two timer ticks 4 ms apart): while it is
//                 held, keys typed in the field wait
// Then a second query in the same document (its text already read).
// Goals: the first count within 1 s, no hold longer than a frame or two.
//
// With OTHER_BUILD (a build from before a change, laid out as a repository:
// OTHER/build/bin/zvx-invoke two folders below its root), its page runs the
// same rounds in the same run, alternating with this one.
//
//   node bench/find/first-search.mjs [ROUNDS=3] [OTHER_BUILD] [PARAGRAPHS=100000]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost } from '../../tests/page/harness.mjs';
import { runWebkitSteps, webkitSkipReason } from '../../tests/page/webkit-steps.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[2]) || 3;
const other = process.argv[3] ? path.resolve(process.argv[3]) : null;
const paragraphs = Number(process.argv[4]) || 100000;

const skip = webkitSkipReason();
if (skip) { console.error(skip); process.exit(3); }

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-bench-find-'));
const file = path.join(dir, 'long.html');
{
  const py = `import sys; sys.path.insert(0, ${JSON.stringify(path.join(here, '..', 'longdocs'))}); import make_docs; ` +
    `make_docs.write(${JSON.stringify(file)}, "long", make_docs.paragraphs(${paragraphs}))`;
  execFileSync('python3', ['-c', py]);
}

// Types the query into the panel's field key by key and waits for its count.
const TYPE_PROBE = (query) => `(async function () {
  const q = document.getElementById('zvxFindQ');
  const count = () => document.getElementById('zvxFindCount').textContent;
  const final = (t) => /^\\d+ \\/ \\d+$|^見つかりません$/.test(t);
  let held = 0, last = performance.now(), ticking = true;
  (function tick() { const now = performance.now(); held = Math.max(held, now - last); last = now; if (ticking) setTimeout(tick, 4); })();
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const t0 = performance.now();
  const text = ${JSON.stringify(query)};
  for (let i = 1; i <= text.length; i++) {
    q.value = text.slice(0, i);
    q.dispatchEvent(new Event('input', { bubbles: true }));
    await sleep(60);
  }
  const typed = performance.now();
  // The count of the whole query: after the panel's own typing pause.
  while (true) {
    await sleep(5);
    const st = ZVX.findPanel._.state;
    if (!st.busy && final(count()) && performance.now() - typed > 125) break;
    if (performance.now() - t0 > 120000) break;
  }
  ticking = false;
  return { first: performance.now() - t0, typing: typed - t0, held, count: count() };
})()`;

const STEPS = (doc) => [
  { script: `ZVX.openPath(${JSON.stringify(doc)}).then((ok) => ok ? 'opened' : 'failed')`, wait: 3000 },
  { script: `(ZVX.openFind(false), 'open')`, wait: 50 },
  { script: TYPE_PROBE('段落 99999 の'), wait: 0 },
  { script: TYPE_PROBE('段落 5 の'), wait: 0 },
];

async function once(exe) {
  const host = await startHost(exe ? { exe } : {});
  try {
    const r = await runWebkitSteps(host.url, STEPS(file), { width: 1280, height: 860 });
    if (r.status !== 0) throw new Error(`webkit run failed: ${r.stderr.slice(-600)}`);
    const [, , first, second] = r.results.map((x) => x.value);
    return { first, second };
  } finally {
    await host.stop();
  }
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[s.length >> 1]; };
const spread = (xs) => `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}`;
const runs = { this: [], other: [] };
for (let i = 0; i < rounds; i++) {
  runs.this.push(await once(null));
  if (other) runs.other.push(await once(path.join(other, 'build', 'bin', 'zvx-invoke')));
}
try {
  console.log(`first search in ${paragraphs} paragraphs, WebKitGTK, ${rounds} rounds (median, spread in ms)`);
  for (const [name, list] of Object.entries(runs)) {
    if (!list.length) continue;
    for (const k of ['first', 'second']) {
      const whole = list.map((r) => r[k].first - r[k].typing);
      const held = list.map((r) => r[k].held);
      console.log(`  ${name.padEnd(5)} ${k.padEnd(6)}: count ${median(whole).toFixed(0)} ms after the last key (${spread(whole)}),` +
        ` ${median(list.map((r) => r[k].first)).toFixed(0)} ms after the first; longest hold ${median(held).toFixed(0)} ms (${spread(held)}); "${list[0][k].count}"`);
    }
  }
  if (runs.other.length) {
    for (const k of ['first', 'second']) {
      const a = median(runs.other.map((r) => r[k].held)), b = median(runs.this.map((r) => r[k].held));
      const c = median(runs.other.map((r) => r[k].first)), d = median(runs.this.map((r) => r[k].first));
      console.log(`  ${k}: count after the first key ${(c / d).toFixed(1)} x sooner, longest hold ${(a / b).toFixed(1)} x shorter than OTHER_BUILD`);
    }
  }
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
