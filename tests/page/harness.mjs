// Shared harness of the page tests: one test page host (zvx-invoke --serve,
// the real native router) with its own app-data folder, and one headless
// Chromium reused by every test of a file.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = join(here, '..', '..');
export const binDir = process.env.ZVX_BIN_DIR || join(repoRoot, 'build', 'bin');

export const chromiumArgs = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--disable-quic',
];

// The host takes the bodies of its calls only as JSON.
const JSON_TYPE = { 'Content-Type': 'application/json' };

/**
 * Starts the test page host. Resolves to { url, base, token, appData, trace, stop }.
 * `exe` runs another copy of zvx-invoke (its resource lookup starts at its own folder).
 */
export async function startHost({ appData, pending = [], env = {}, exe } = {}) {
  const dir = appData || mkdtempSync(join(tmpdir(), 'zvx-page-'));
  const trace = join(dir, 'trace.log');
  const child = spawn(exe || join(binDir, 'zvx-invoke'), ['--serve', '0', ...pending], {
    // The file-manager verb goes to this folder, never to the user's own.
    env: { ...process.env, APPDATA: dir, XDG_DATA_HOME: join(dir, 'data'), XDG_CONFIG_HOME: join(dir, 'config'), ZVX_TRACE: trace, ...env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    rl.once('line', (line) => resolve(line.trim()));
    child.once('exit', (code) => reject(new Error('zvx-invoke --serve ended with ' + code)));
  });
  const u = new URL(url);
  return {
    url, base: u.origin, token: u.searchParams.get('token'), appData: dir, dataHome: env.XDG_DATA_HOME || join(dir, 'data'), configHome: env.XDG_CONFIG_HOME || join(dir, 'config'), trace,
    /** Calls a command through the host's page interface endpoint (as the main page). */
    async invoke(cmd, args = {}, window = 'main') {
      const r = await fetch(`${u.origin}/__shell__/invoke?token=${u.searchParams.get('token')}&window=${window}`,
        { method: 'POST', headers: JSON_TYPE, body: JSON.stringify({ cmd, args, token: u.searchParams.get('token') }) });
      return r.json();
    },
    /** Queues answers for the next native dialogs (open/save/message). */
    async answer(...values) {
      await fetch(`${u.origin}/__shell__/answers?token=${u.searchParams.get('token')}`,
        { method: 'POST', headers: JSON_TYPE, body: JSON.stringify(values) });
    },
    /** Sends an event to a window's page, as the native side would. */
    async emit(event, payload = null, window = 'main') {
      await fetch(`${u.origin}/__shell__/emit?token=${u.searchParams.get('token')}`,
        { method: 'POST', headers: JSON_TYPE, body: JSON.stringify({ window, event, payload }) });
    },
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
      if (!appData) rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Launches headless Chromium (Debian's) once per test file; `extraArgs` add switches (benchmarks: --js-flags). */
export async function launchBrowser({ extraArgs = [] } = {}) {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: [...chromiumArgs, ...extraArgs] });
}

/** Opens a page and collects its console errors and page errors. */
export async function openPage(browser, url, { width = 1280, height = 860 } = {}) {
  const page = await browser.newPage({ viewport: { width, height } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url);
  return { page, errors };
}
