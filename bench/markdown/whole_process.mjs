#!/usr/bin/env node
// md_to_html as a whole process against the cmark-gfm command line, on the
// same 1 MB Markdown corpus (bench/markdown/corpus.mjs, without footnotes,
// which this cmark-gfm's command line cannot read): `zvx-invoke md_to_html
// -` with the request {"text": ...} on its standard input, the way a
// caller hands a command a long text, and `cmark-gfm` with the same
// extensions on the file. Start-up counts on both sides. Rounds alternate
// which side runs first; each timing is the mean of a few runs. Prints
// each side's median, fastest and slowest, and the median of the rounds'
// ratios. With OTHER_BUILD (a build from before a change), its zvx-invoke
// runs in the same rounds.
//
// usage: node bench/markdown/whole_process.mjs [BUILD_DIR=build] [rounds=15] [OTHER_BUILD]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir, loadavg } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { corpus } from './corpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = resolve(process.argv[2] || join(root, 'build'));
const rounds = Number(process.argv[3]) || 15;
const other = process.argv[4] ? resolve(process.argv[4]) : null;
const invokers = [['md_to_html', join(build, 'bin', 'zvx-invoke')]];
if (other) invokers.push(['md_to_html (other build)', join(other, 'bin', 'zvx-invoke')]);
for (const [, exe] of invokers) {
  if (!existsSync(exe)) {
    console.error(`missing ${exe}: build the project first`);
    process.exit(1);
  }
}

const dir = mkdtempSync(join(tmpdir(), 'zvx-md-process-'));
try {
  const text = corpus(1 << 20, false);
  const md = join(dir, 'corpus.md');
  writeFileSync(md, text);
  const request = join(dir, 'request.json');
  writeFileSync(request, JSON.stringify({ text }));
  const out = join(dir, 'out');
  // Both sides read a file and write a file (the shell's redirections), so
  // that neither pays for a pipe to this process.
  const q = (s) => "'" + s.replace(/'/g, "'\\''") + "'";
  const shell = (cmd) => () => execFileSync('sh', ['-c', cmd]);
  const peer = `cmark-gfm --unsafe -e table -e strikethrough -e tasklist -e autolink ${q(md)} > ${q(out)}`;
  const runs = 3;
  const sides = [
    ...invokers.map(([name, exe]) => [name, shell(`${q(exe)} md_to_html - < ${q(request)} > ${q(out)}`)]),
    ['cmark-gfm', shell(peer)],
  ];
  // The answer must be a success.
  const ours = execFileSync(invokers[0][1], ['md_to_html', '-'], { input: JSON.stringify({ text }), maxBuffer: 64 << 20 });
  if (!ours.toString().startsWith('OK "')) throw new Error('md_to_html failed: ' + ours.toString().slice(0, 200));
  const times = sides.map(() => []);
  const ratios = sides.map(() => []);
  for (let r = 0; r < rounds; r++) {
    const order = sides.map((_, i) => i);
    if (r % 2) order.reverse();
    const round = [];
    for (const i of order) {
      sides[i][1]();  // warm: the file cache and the binary's pages
      const t0 = process.hrtime.bigint();
      for (let k = 0; k < runs; k++) sides[i][1]();
      round[i] = Number(process.hrtime.bigint() - t0) / 1e6 / runs;
    }
    round.forEach((ms, i) => { times[i].push(ms); ratios[i].push(ms / round[sides.length - 1]); });
  }
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[s.length >> 1]; };
  console.log(`corpus ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MB without footnotes; ${rounds} rounds of ${runs} runs each; load average ${loadavg()[0].toFixed(1)}`);
  sides.forEach(([name], i) => {
    const ratio = i === sides.length - 1 ? '' : `  ratio to cmark-gfm ${median(ratios[i]).toFixed(2)} (goal <= 1.2)`;
    console.log(`  ${name.padEnd(26)} median ${median(times[i]).toFixed(1)} ms  fastest ${Math.min(...times[i]).toFixed(1)}` +
      `  slowest ${Math.max(...times[i]).toFixed(1)}${ratio}`);
  });
} finally {
  rmSync(dir, { recursive: true, force: true });
}
