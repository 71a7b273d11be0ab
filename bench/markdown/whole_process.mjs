#!/usr/bin/env node
// md_to_html as a whole process against the cmark-gfm command line, on the
// same 1 MB Markdown corpus (bench/markdown/corpus.mjs, without footnotes,
// which this cmark-gfm's command line cannot read): `zvx-invoke md_to_html
// -` with the request {"text": ...} on its standard input, the way a
// caller hands a command a long text, and `cmark-gfm` with the same
// extensions on the file. Start-up counts on both sides. Rounds alternate
// which side runs first (bench/process_rounds.mjs). With OTHER_BUILD (a
// build from before a change), its zvx-invoke runs in the same rounds.
//
// usage: node bench/markdown/whole_process.mjs [BUILD_DIR=build] [rounds=15] [OTHER_BUILD]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { corpus } from './corpus.mjs';
import { compareProcesses, invokersOf, shellQuote, shellRun } from '../process_rounds.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = resolve(process.argv[2] || join(root, 'build'));
const rounds = Number(process.argv[3]) || 15;
const other = process.argv[4] ? resolve(process.argv[4]) : null;
const invokers = invokersOf('md_to_html', build, other);

const dir = mkdtempSync(join(tmpdir(), 'zvx-md-process-'));
try {
  const text = corpus(1 << 20, false);
  const md = join(dir, 'corpus.md');
  writeFileSync(md, text);
  const request = join(dir, 'request.json');
  writeFileSync(request, JSON.stringify({ text }));
  const out = join(dir, 'out');
  const q = shellQuote;
  const shell = shellRun;
  const peer = `cmark-gfm --unsafe -e table -e strikethrough -e tasklist -e autolink ${q(md)} > ${q(out)}`;
  const sides = [
    ...invokers.map(([name, exe]) => [name, shell(`${q(exe)} md_to_html - < ${q(request)} > ${q(out)}`)]),
    ['cmark-gfm', shell(peer)],
  ];
  // The answer must be a success.
  const ours = execFileSync(invokers[0][1], ['md_to_html', '-'], { input: JSON.stringify({ text }), maxBuffer: 64 << 20 });
  if (!ours.toString().startsWith('OK "')) throw new Error('md_to_html failed: ' + ours.toString().slice(0, 200));
  compareProcesses(sides, {
    rounds, goal: 1.2, title: `corpus ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MB without footnotes; `,
  });
} finally {
  rmSync(dir, { recursive: true, force: true });
}
