#!/usr/bin/env node
// QR benchmark: encode + SVG of a version-40 code at level L, our encoder
// (the page file, run in node's V8, the engine family of the page) against
// libqrencode (build/bin/zvx_qrencode_peer) in the same invocation. Both
// encode the same 2,900 bytes as one 8-bit segment, choose the mask by the
// penalty rules and write the same SVG text; start-up is outside both
// timings (warm-up rounds first, then the mean of the timed rounds).
//
// usage: node bench/qr/run.mjs [BUILD_DIR] [rounds=30]
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = resolve(process.argv[2] || join(root, 'build'));
const rounds = Number(process.argv[3]) || 30;
const peer = join(build, 'bin', 'zvx_qrencode_peer');
if (!existsSync(peer)) {
  console.error(`missing ${peer}: install libqrencode-dev and build the target zvx_qrencode_peer`);
  process.exit(1);
}
vm.runInThisContext(readFileSync(join(root, 'frontend', 'js', 'editors', 'structure', 'qr.js'), 'utf8'));
const qr = globalThis.ZVX.qr;

// Lower-case letters keep both encoders in one 8-bit segment.
const text = Array.from({ length: 2900 }, (_, i) => 'abcdefghijklmnopqrstuvwxyz'[(i * 7) % 26]).join('');

let sym, svg;
for (let i = 0; i < 3; i++) svg = qr.toSvg(qr.encode(text, { ec: 'L' }), { margin: 4 });
const t0 = process.hrtime.bigint();
for (let i = 0; i < rounds; i++) {
  sym = qr.encode(text, { ec: 'L' });
  svg = qr.toSvg(sym, { margin: 4 });
}
const ours = Number(process.hrtime.bigint() - t0) / 1e3 / rounds;

execFileSync(peer, ['3', 'L'], { input: text });
const [theirs, peerVersion, peerLen] = execFileSync(peer, [String(rounds), 'L'], { input: text, encoding: 'utf8' }).trim().split(' ').map(Number);

console.log(`version ${sym.version} (peer ${peerVersion}), SVG ${svg.length} chars (peer ${peerLen})`);
console.log(`ours       ${(ours / 1000).toFixed(2)} ms per encode + SVG`);
console.log(`libqrencode ${(theirs / 1000).toFixed(2)} ms per encode + SVG`);
console.log(`ratio ours / libqrencode = ${(ours / theirs).toFixed(2)}`);
