#!/usr/bin/env node
// QR benchmark: encode + SVG, our encoder (the page file, run in node's V8,
// the engine family of the page) against libqrencode
// (build/bin/zvx_qrencode_peer) in the same invocation. Both encode the
// same bytes as one 8-bit segment, choose the version (the smallest that
// holds the text) and the mask by the penalty rules, and write the same SVG
// text (checked: with the peer's mask ours gives the peer's SVG byte for
// byte); start-up is outside both timings (warm-up rounds first, then the
// mean of the timed rounds).
//
// Size classes: versions 1 to 5 (the codes people print: a URL, a short
// note), each with three payloads (the smallest, a middle and the largest
// byte count of that version at the level), then a few larger versions up
// to 40. Rounds alternate sides (ours, peer, peer, ours, ...) so a change of
// machine load hits both alike; each payload's figure is the median of its
// rounds, and a class's ratio is that of its payloads' summed times.
//
// usage: node bench/qr/run.mjs [BUILD_DIR] [rounds=7] [level=M]
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = resolve(process.argv[2] || join(root, 'build'));
const rounds = Number(process.argv[3]) || 7;
const level = process.argv[4] || 'M';
const peer = join(build, 'bin', 'zvx_qrencode_peer');
if (!existsSync(peer)) {
  console.error(`missing ${peer}: install libqrencode-dev and build the target zvx_qrencode_peer`);
  process.exit(1);
}
vm.runInThisContext(readFileSync(join(root, 'frontend', 'js', 'editors', 'structure', 'qr.js'), 'utf8'));
const qr = globalThis.ZVX.qr;

// Lower-case letters keep both encoders in one 8-bit segment.
const textOf = (n) => Array.from({ length: n }, (_, i) => 'abcdefghijklmnopqrstuvwxyz'[(i * 7) % 26]).join('');

/** Largest byte count that version v holds at the level (8-bit mode). */
function maxBytes(v) {
  const countBits = v <= 9 ? 8 : 16;
  return Math.floor((8 * qr.dataCodewords(v, level) - 4 - countBits) / 8);
}

const classes = [1, 2, 3, 4, 5, 10, 20, 40].map((v) => {
  const lo = v === 1 ? 1 : maxBytes(v - 1) + 1;
  const hi = maxBytes(v);
  return { v, sizes: [...new Set([lo, Math.round((lo + hi) / 2), hi])] };
});

/** Micro-seconds per encode + SVG of ours over `reps` repetitions. */
function oursOnce(text, reps) {
  let svg;
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < reps; i++) svg = qr.toSvg(qr.encode(text, { ec: level }), { margin: 4 });
  const us = Number(process.hrtime.bigint() - t0) / 1e3 / reps;
  return { us, len: svg.length };
}

function peerOnce(text, reps) {
  const [us, version, len] = execFileSync(peer, [String(reps), level], { input: text, encoding: 'utf8' })
    .trim().split(' ').map(Number);
  return { us, version, len };
}

/**
 * The mask of a symbol given as our SVG (margin 4): the modules of the path's
 * runs, then the first copy of the format bits around the top-left finder.
 */
function maskOfSvg(svg, size) {
  const dark = new Set();
  for (const m of /d="([^"]*)"/.exec(svg)[1].matchAll(/M(\d+) (\d+)h(\d+)/g)) {
    for (let k = 0; k < Number(m[3]); k++) dark.add((Number(m[2]) - 4) * size + Number(m[1]) - 4 + k);
  }
  const at = (r, c) => (dark.has(r * size + c) ? 1 : 0);
  const slots = [[0, 8], [1, 8], [2, 8], [3, 8], [4, 8], [5, 8], [7, 8], [8, 8], [8, 7], [8, 5], [8, 4], [8, 3], [8, 2], [8, 1], [8, 0]];
  let bits = 0;
  slots.forEach(([r, c], i) => { bits |= at(r, c) << i; });
  return ((bits ^ 0x5412) >> 10) & 7;
}

const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[s.length >> 1]; };

console.log(`level ${level}, ${rounds} alternating rounds, medians, µs per encode + SVG`);
console.log('version  bytes     ours     peer  ratio');
let worst = 0;
for (const c of classes) {
  let sumOurs = 0, sumPeer = 0;
  for (const n of c.sizes) {
    const text = textOf(n);
    const sym = qr.encode(text, { ec: level });
    // Warm-up first (the optimising compiler settles), then about 100 ms
    // of our work per timed round, the same count of encodes for the peer.
    oursOnce(text, 500);
    const probe = oursOnce(text, 200);
    const reps = Math.max(50, Math.min(50000, Math.round(100000 / probe.us)));
    const check = peerOnce(text, 3);
    if (check.version !== sym.version) {
      console.error(`payload ${n}: peer version ${check.version} SVG ${check.len}, ours ${sym.version} SVG ${probe.len}`);
      process.exit(1);
    }
    // Equal work: the two may pick different masks (libqrencode reads the
    // finder-like rule its own way), so ours is made once with the peer's
    // mask, read from its format bits, and must give the peer's SVG.
    const peerSvg = execFileSync(peer, ['svg', level], { input: text, encoding: 'utf8' });
    const peerMask = maskOfSvg(peerSvg, sym.size);
    const same = qr.toSvg(qr.encode(text, { ec: level, mask: peerMask }), { margin: 4 });
    if (same !== peerSvg) {
      console.error(`payload ${n}: with the peer's mask ${peerMask} our SVG differs from the peer's`);
      process.exit(1);
    }
    const ours = [], theirs = [];
    for (let r = 0; r < rounds; r++) {
      if (r % 2 === 0) { ours.push(oursOnce(text, reps).us); theirs.push(peerOnce(text, reps).us); }
      else { theirs.push(peerOnce(text, reps).us); ours.push(oursOnce(text, reps).us); }
    }
    const o = median(ours), p = median(theirs);
    sumOurs += o; sumPeer += p;
    console.log(`${String(sym.version).padStart(7)} ${String(n).padStart(6)} ${o.toFixed(1).padStart(8)} ${p.toFixed(1).padStart(8)} ${(o / p).toFixed(2).padStart(6)}`);
  }
  const ratio = sumOurs / sumPeer;
  if (c.v <= 5) worst = Math.max(worst, ratio);
  console.log(`class v${c.v}: ratio ${ratio.toFixed(2)}`);
}
console.log(`worst class of versions 1-5: ${worst.toFixed(2)}`);
