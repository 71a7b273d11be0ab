#!/usr/bin/env node
// write_text_file with a long text as a whole process: `zvx-invoke
// write_text_file -` with the request {"path", "contents"} on its standard
// input, the way the page's tests hand a command a document, against `dd
// conv=fsync` of the same text into a file of the same folder (the same
// bytes made durable, without the command road). With OTHER_BUILD (a build
// from before a change), its zvx-invoke runs in the same rounds
// (bench/process_rounds.mjs).
//
// usage: node bench/invoke/write_text_process.mjs [BUILD_DIR=build] [rounds=15] [OTHER_BUILD] [megabytes=10]
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { corpus } from '../markdown/corpus.mjs';
import { compareProcesses, invokersOf, shellQuote as q, shellRun } from '../process_rounds.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = resolve(process.argv[2] || join(root, 'build'));
const rounds = Number(process.argv[3]) || 15;
const other = process.argv[4] ? resolve(process.argv[4]) : null;
const megabytes = Number(process.argv[5]) || 10;
const invokers = invokersOf('write_text_file', build, other);

const dir = mkdtempSync(join(tmpdir(), 'zvx-write-process-'));
try {
  const text = corpus(megabytes << 20, false);
  const source = join(dir, 'text.md');
  writeFileSync(source, text);
  const target = join(dir, 'written.md');
  const request = join(dir, 'request.json');
  writeFileSync(request, JSON.stringify({ path: target, contents: text }));
  const out = join(dir, 'out');
  const sides = [
    ...invokers.map(([name, exe]) => [name, shellRun(`${q(exe)} write_text_file - < ${q(request)} > ${q(out)}`)]),
    ['dd conv=fsync', shellRun(`dd if=${q(source)} of=${q(join(dir, 'copied.md'))} bs=1M conv=fsync status=none`)],
  ];
  for (const [name, run] of sides.slice(0, -1)) {
    run();
    const answer = shellRun(`cat ${q(out)}`)().toString();
    if (!answer.startsWith('OK')) throw new Error(`${name} failed: ${answer.slice(0, 200)}`);
  }
  compareProcesses(sides, { rounds, title: `text ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MB; ` });
} finally {
  rmSync(dir, { recursive: true, force: true });
}
