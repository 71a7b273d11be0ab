#!/usr/bin/env node
// Markdown benchmark: md_to_html (build/bin/zvx_markdown_bench, timed in
// process) against the cmark-gfm command line with the same extensions, on
// the same 1 MB Markdown corpus in one invocation. The command line's
// start-up is removed: its mean time on an empty file is subtracted from
// its mean time on the corpus. The command line of this cmark-gfm build has
// no footnote switch, so the corpus is run twice: with footnotes (only
// md_to_html reads them; the command line takes their definitions for link
// definitions) and without them, where both do the same work. The page
// mapping (ZVX.mdImport.convert) is timed on md_to_html's HTML of the
// corpus in headless Chromium on the test host's page and added to
// md_to_html for the import's whole time.
//
// usage: node bench/markdown/run.mjs [BUILD_DIR] [rounds=20]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHost, launchBrowser, openPage } from '../../tests/page/harness.mjs';
import { corpus } from './corpus.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const build = resolve(process.argv[2] || join(root, 'build'));
const rounds = Number(process.argv[3]) || 20;
const ours = join(build, 'bin', 'zvx_markdown_bench');
if (!existsSync(ours)) {
  console.error(`missing ${ours}: build the target zvx_markdown_bench`);
  process.exit(1);
}

// Mean milliseconds of the page mapping over the corpus's HTML; the
// conversion itself runs once beforehand, outside the timing.
async function mappingMs(page, text) {
  return page.evaluate(async ([t, n]) => {
    const html = await ZVX.host.invoke('md_to_html', { text: t });
    ZVX.mdImport.convert(html, {});
    const t0 = performance.now();
    for (let i = 0; i < n; i++) ZVX.mdImport.convert(html, {});
    return (performance.now() - t0) / n;
  }, [text, Math.max(3, Math.round(rounds / 4))]);
}

const dir = mkdtempSync(join(tmpdir(), 'zvx-md-bench-'));
const host = await startHost();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
  const empty = join(dir, 'empty.md');
  writeFileSync(empty, '');
  const args = ['--unsafe', '-e', 'table', '-e', 'strikethrough', '-e', 'tasklist'];
  const peerRun = (f) => execFileSync('cmark-gfm', [...args, f], { maxBuffer: 64 << 20 });
  const mean = (f) => {
    peerRun(f);
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < rounds; i++) peerRun(f);
    return Number(process.hrtime.bigint() - t0) / 1e3 / rounds;
  };
  for (const footnotes of [true, false]) {
    const file = join(dir, 'corpus.md');
    const text = corpus(1 << 20, footnotes);
    writeFileSync(file, text);
    const [oursUs, oursLen] = execFileSync(ours, [file, String(rounds)], { encoding: 'utf8' }).trim().split(' ').map(Number);
    const peerLen = peerRun(file).length;
    const peerStart = mean(empty);
    const peerUs = mean(file) - peerStart;
    console.log(`corpus ${(Buffer.byteLength(text) / 1048576).toFixed(2)} MB ${footnotes ? 'with' : 'without'} footnotes,` +
      ` HTML ${oursLen} bytes (cmark-gfm ${peerLen})`);
    console.log(`  md_to_html  ${(oursUs / 1000).toFixed(2)} ms per conversion`);
    console.log(`  cmark-gfm   ${(peerUs / 1000).toFixed(2)} ms per conversion (start-up ${(peerStart / 1000).toFixed(2)} ms removed)`);
    console.log(`  ratio md_to_html / cmark-gfm = ${(oursUs / peerUs).toFixed(2)}`);
    const mapMs = await mappingMs(page, text);
    console.log(`  page mapping ${mapMs.toFixed(2)} ms; md_to_html + mapping / cmark-gfm = ` +
      `${((oursUs / 1000 + mapMs) / (peerUs / 1000)).toFixed(2)}`);
  }
} finally {
  await browser.close();
  await host.stop();
  rmSync(dir, { recursive: true, force: true });
}
