#!/usr/bin/env node
// Tracing benchmark: our tracer against @neplex/vectorizer (a public colour
// tracer, installed into a temporary folder for this run only) on five
// images (a logo, a photo-like image, pixel art, a flat poster whose shapes
// all meet each other, a grainy gradient) at 480, 900 and 1920 px wide. Both trace
// the PNG file bytes with the same configuration (the trace self-test's:
// colour, stacked, spline, speckle 4, precision 7, gradient step 43,
// corner 70, segment 7.5, splice 45, 10 iterations, 2 decimals). Both SVGs
// are rendered with rsvg-convert and compared with the source: the mean
// channel error, and the seams (pixels where the page shows through: near
// white in the render, not near white in the source).
//
// usage: node bench/imagetools/run.mjs [BUILD_DIR]   (default: build)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const build = resolve(process.argv[2] || 'build');
const driver = join(build, 'bin', 'zvx_trace_bench');
if (!existsSync(driver)) {
  console.error(`missing ${driver}: build the target zvx_trace_bench first`);
  process.exit(1);
}
const work = mkdtempSync(join(tmpdir(), 'zvx-trace-bench-'));
// Each side traces an image once untimed, then REPEAT times per round (the
// best time counts), in ROUNDS rounds.
const REPEAT = 2;
const ROUNDS = 3;

try {
  // The peer lives outside the repository and outside package.json.
  execFileSync('npm', ['install', '--no-audit', '--no-fund', '--silent', '--prefix', work, '@neplex/vectorizer'], {
    stdio: 'inherit',
  });
  const require = createRequire(join(work, 'package.json'));
  const vec = require('@neplex/vectorizer');
  const config = {
    colorMode: vec.ColorMode.Color,
    hierarchical: vec.Hierarchical.Stacked,
    mode: vec.PathSimplifyMode.Spline,
    filterSpeckle: 4,
    colorPrecision: 7,
    layerDifference: 43,
    cornerThreshold: 70,
    lengthThreshold: 7.5,
    maxIterations: 10,
    spliceThreshold: 45,
    pathPrecision: 2,
  };

  execFileSync(driver, ['fixtures', work]);
  const rows = [];
  for (const kind of ['logo', 'photo', 'pixelart', 'poster', 'gradient']) {
    for (const w of [480, 900, 1920]) {
      const png = join(work, `${kind}-${w}.png`);
      const bytes = readFileSync(png);
      const h = kind === 'photo' ? Math.floor((w * 2) / 3) : Math.floor((w * 3) / 4);

      // Rounds alternate between the two sides, so that a change in the
      // machine's load during the run falls on both.
      let ourMs = Infinity;
      let ourPaths = 0;
      let peerMs = Infinity;
      let peerSvg = '';
      vec.vectorizeSync(bytes, config);  // untimed, as the driver's first trace
      for (let round = 0; round < ROUNDS; round++) {
        const [ms, paths] = execFileSync(driver, ['trace', png, join(work, 'ours.svg'), String(REPEAT)])
          .toString().trim().split(' ').map(Number);
        ourMs = Math.min(ourMs, ms);
        ourPaths = paths;
        for (let i = 0; i < REPEAT; i++) {
          const t0 = process.hrtime.bigint();
          peerSvg = vec.vectorizeSync(bytes, config);
          peerMs = Math.min(peerMs, Number(process.hrtime.bigint() - t0) / 1e6);
        }
      }
      writeFileSync(join(work, 'peer.svg'), peerSvg);
      const peerPaths = (peerSvg.match(/<path/g) || []).length;

      const measure = (name) => {
        const out = join(work, `${name}.png`);
        execFileSync('rsvg-convert', ['-w', String(w), '-h', String(h), join(work, `${name}.svg`), '-o', out]);
        return [
          Number(execFileSync(driver, ['compare', png, out]).toString()),
          Number(execFileSync(driver, ['seams', png, out]).toString()),
        ];
      };
      const [ourErr, ourSeams] = measure('ours');
      const [peerErr, peerSeams] = measure('peer');
      rows.push({ kind, w, ourMs, peerMs, ourPaths, peerPaths, ourErr, peerErr, ourSeams, peerSeams });
    }
  }

  const f = (v, d = 1) => v.toFixed(d).padStart(9);
  console.log('image        width   ours ms   peer ms   time×   paths  peer paths  paths×  err ours  err peer   err×' +
    '  seams ours  seams peer');
  for (const r of rows) {
    console.log(
      `${r.kind.padEnd(12)} ${String(r.w).padStart(5)} ${f(r.ourMs)} ${f(r.peerMs)} ${f(r.ourMs / r.peerMs, 2)}` +
        ` ${String(r.ourPaths).padStart(7)} ${String(r.peerPaths).padStart(11)} ${f(r.ourPaths / r.peerPaths, 2)}` +
        ` ${f(r.ourErr, 2)} ${f(r.peerErr, 2)} ${f(r.ourErr / Math.max(r.peerErr, 1e-9), 2)}` +
        ` ${String(r.ourSeams).padStart(11)} ${String(r.peerSeams).padStart(11)}`,
    );
  }
  const geo = (k) => Math.exp(rows.reduce((s, r) => s + Math.log(k(r)), 0) / rows.length);
  console.log(`geometric mean ratios (ours / peer): time ${geo((r) => r.ourMs / r.peerMs).toFixed(2)}, ` +
    `paths ${geo((r) => r.ourPaths / r.peerPaths).toFixed(2)}, ` +
    `error ${geo((r) => Math.max(r.ourErr, 0.01) / Math.max(r.peerErr, 0.01)).toFixed(2)}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
