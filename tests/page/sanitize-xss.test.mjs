// The cleaner against a corpus of hostile HTML, in both engines: Chromium
// (headless) and WebKitGTK (the editor's engine on Linux). Each engine
// cleans every vector itself, loads the results into a frame the way the
// document model and a browser do, hovers and clicks every element, and no
// vector may get its script to run. One page load per engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchBrowser } from './harness.mjs';
import { VECTORS, armed } from './fixtures/xss-vectors.mjs';

// Vectors that run in both engines when nothing cleans them: the runner
// must catch every one of them uncleaned, or a silent run would prove nothing.
const CALIBRATION = ['a href, plain', 'a href, raw tab inside', 'a href, tab entity inside', 'svg a xlink:href',
  'form action', 'button formaction', 'img onerror', 'div onmouseover', 'div onclick', 'svg onload',
  'set href on svg a', 'animate values href', 'foreignObject img', 'iframe srcdoc', 'a with data html link',
  'declarative shadow root', 'script', 'noscript comment', 'form hiding attributes, as found',
  'form hiding removeChild with a script'];

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.join(HERE, '..', '..');
const PYTHON = fs.existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';

let dir, pageUrl;

/** The runner page: the cleaner, the runner and the armed corpus, all inline. */
function runnerPage() {
  const script = (text) => '<script>\n' + text.replace(/<\/script/gi, '<\\/script') + '\n</script>\n';
  const json = (v) => JSON.stringify(v).replace(/</g, '\\u003c').replace(/>/g, '\\u003e');
  const all = armed();
  // Each calibration vector carries its index in the corpus: the number its report names.
  const calibration = all.map((v, n) => [...v, n]).filter(([name]) => CALIBRATION.includes(name));
  return '<!DOCTYPE html>\n<html><head><meta charset="UTF-8"><title>xss</title></head><body>\n' +
    ['safedom.js', 'sanitize.js'].map((f) => script(fs.readFileSync(path.join(ROOT, 'frontend', 'js', 'document', f), 'utf8'))).join('') +
    script(fs.readFileSync(path.join(HERE, 'fixtures', 'xss-runner.js'), 'utf8')) +
    script('zvxRunCorpus(' + json(all) + ', ' + json(calibration) + ');') + '</body></html>\n';
}

before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zvx-xss-'));
  const file = path.join(dir, 'xss.html');
  fs.writeFileSync(file, runnerPage());
  pageUrl = pathToFileURL(file).href;
});

after(() => { if (dir) fs.rmSync(dir, { recursive: true, force: true }); });

function describeHits(result) {
  return result.hits.map(([n, road]) => `#${n} ${VECTORS[n][0]} (${road}): ${result.kept[n]?.[0]}`).join('\n');
}

function checkResult({ clean, raw }) {
  assert.deepEqual(clean.errors, []);
  assert.ok(clean.frames >= VECTORS.length * 3, 'every vector went through its three roads');
  assert.ok(clean.elements > VECTORS.length, 'elements were exercised');
  assert.equal(clean.hits.length, 0, 'scripts ran:\n' + describeHits(clean));
  const caught = new Set(raw.hits.map(([n]) => VECTORS[n][0]));
  assert.deepEqual(CALIBRATION.filter((name) => !caught.has(name)), [], 'uncleaned vectors the runner missed');
}

test('the corpus is large and every vector is armed', () => {
  assert.ok(VECTORS.length >= 100, `${VECTORS.length} vectors`);
  assert.equal(new Set(VECTORS.map((v) => v[0])).size, VECTORS.length, 'names are unique');
  for (const name of CALIBRATION) assert.ok(VECTORS.some((v) => v[0] === name), name);
  // A vector without its marker would report nothing however badly it was cleaned.
  for (const [name, html] of armed((n) => `@${n}@`)) assert.match(html, /@\d+@|;base64,[A-Za-z0-9+/=]{24,}/, name);
});

test('no vector runs script in Chromium', async () => {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
    await page.goto(pageUrl);
    await page.waitForFunction(() => window.zvxDone === true, null, { timeout: 120000, polling: 200 });
    checkResult(await page.evaluate(() => window.zvxResult));
  } finally {
    await browser.close();
  }
});

function webkitSkip() {
  try { execFileSync('sh', ['-c', 'command -v xvfb-run'], { stdio: 'ignore' }); } catch { return 'xvfb-run not installed'; }
  const gi = spawnSync(PYTHON, ['-c', "import gi; gi.require_version('Gtk','3.0'); gi.require_version('WebKit2','4.1'); from gi.repository import WebKit2"], { stdio: 'ignore' });
  return gi.status === 0 ? false : 'python3-gi with gir1.2-webkit2-4.1 not installed';
}

test('no vector runs script in WebKitGTK', { skip: webkitSkip() }, () => {
  const run = spawnSync('xvfb-run', ['-a', PYTHON, path.join(HERE, 'fixtures', 'webkit_run.py'), pageUrl, '150'], {
    encoding: 'utf8', timeout: 180000, env: { ...process.env, GDK_BACKEND: 'x11', WEBKIT_DISABLE_COMPOSITING_MODE: '1' },
  });
  assert.equal(run.status, 0, `runner failed: ${run.stderr}`);
  checkResult(JSON.parse(run.stdout.trim().split('\n').pop()));
});
