// Debian's Firefox ESR driven through its own remote protocol (Marionette),
// for page checks that must hold in Gecko too. No downloaded browser build
// and no driver program: the browser listens on a port of 127.0.0.1 that it
// picks itself and writes into its profile, and this client speaks the
// protocol's length-prefixed JSON over that socket.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const FIREFOX = process.env.ZVX_FIREFOX || '/usr/bin/firefox-esr';

/** Why Firefox tests cannot run here, or undefined when they can. */
export function firefoxSkipReason() {
  return existsSync(FIREFOX) ? undefined : FIREFOX + ' is not installed (scripts/setup installs firefox-esr)';
}

// Nothing is fetched at start: no updates, reports, start page or add-on checks.
const PREFS = {
  'marionette.port': 0,
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.page': 0,
  'browser.startup.homepage': 'about:blank',
  'browser.newtabpage.enabled': false,
  'browser.aboutwelcome.enabled': false,
  'app.update.enabled': false,
  'app.update.auto': false,
  'datareporting.policy.dataSubmissionEnabled': false,
  'datareporting.healthreport.uploadEnabled': false,
  'toolkit.telemetry.enabled': false,
  'extensions.update.enabled': false,
  'extensions.getAddons.cache.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'browser.region.network.url': '',
  'services.settings.server': 'http://127.0.0.1:9/',
};

function userJs() {
  return Object.entries(PREFS).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});`).join('\n') + '\n';
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** One Marionette connection: send(name, params) resolves to the command's result. */
function session(socket) {
  let buf = Buffer.alloc(0);
  let nextId = 1;
  const waiting = new Map();
  let hello;
  const helloSeen = new Promise((r) => { hello = r; });
  socket.on('data', (chunk) => {
    buf = Buffer.concat([buf, chunk]);
    for (;;) {
      const colon = buf.indexOf(':');
      if (colon < 0) return;
      const len = Number(buf.subarray(0, colon).toString());
      if (buf.length < colon + 1 + len) return;
      const msg = JSON.parse(buf.subarray(colon + 1, colon + 1 + len).toString('utf8'));
      buf = buf.subarray(colon + 1 + len);
      if (!Array.isArray(msg)) { hello(msg); continue; }
      const [, id, error, result] = msg;
      const w = waiting.get(id);
      if (!w) continue;
      waiting.delete(id);
      if (error) w.reject(new Error(`${error.error}: ${error.message}`));
      else w.resolve(result);
    }
  });
  socket.on('close', () => { for (const w of waiting.values()) w.reject(new Error('Firefox closed the connection')); });
  return {
    helloSeen,
    send(name, params = {}) {
      const id = nextId++;
      const text = JSON.stringify([0, id, name, params]);
      socket.write(Buffer.byteLength(text) + ':' + text);
      return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
    },
  };
}

/**
 * Starts headless Firefox with a fresh profile. Resolves to
 * { goto(url), run(fn, ...args), resize(w, h), screenshot(file), stop() }.
 * `run` takes a function whose source runs in the page; its result comes back as JSON.
 */
export async function launchFirefox({ width = 1280, height = 860 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'zvx-firefox-'));
  writeFileSync(join(profile, 'user.js'), userJs());
  const child = spawn(FIREFOX, ['--headless', '--marionette', '--no-remote', '--profile', profile,
    '--window-size=' + width + ',' + height, 'about:blank'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1', MOZ_DISABLE_AUTO_SAFE_MODE: '1' },
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const portFile = join(profile, 'MarionetteActivePort');
  let port = 0;
  for (let i = 0; i < 600 && !port; i++) {
    if (child.exitCode !== null) throw new Error('firefox ended with ' + child.exitCode + ': ' + stderr);
    if (existsSync(portFile)) port = Number(readFileSync(portFile, 'utf8').trim()) || 0;
    if (!port) await sleep(100);
  }
  if (!port) { child.kill('SIGKILL'); throw new Error('firefox opened no Marionette port: ' + stderr); }
  const socket = connect(port, '127.0.0.1');
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });
  const m = session(socket);
  await m.helloSeen;
  await m.send('WebDriver:NewSession', { capabilities: { alwaysMatch: { acceptInsecureCerts: false } } });
  const api = {
    stderr: () => stderr,
    goto: (url) => m.send('WebDriver:Navigate', { url }),
    /** Runs an expression (a string), or a function called with `args`; resolves to its JSON value. */
    async run(fn, ...args) {
      const script = typeof fn === 'string' ? `return JSON.stringify(${fn});`
        : `return JSON.stringify((${fn.toString()}).apply(null, arguments));`;
      const r = await m.send('WebDriver:ExecuteScript', { script, args });
      return JSON.parse(r.value);
    },
    /** Sets the viewport (inner) size, correcting the window size for its frame. */
    async resize(w, h) {
      await m.send('WebDriver:SetWindowRect', { width: w, height: h });
      const inner = await api.run(() => [window.innerWidth, window.innerHeight]);
      if (inner[0] !== w || inner[1] !== h) {
        await m.send('WebDriver:SetWindowRect', { width: w + (w - inner[0]), height: h + (h - inner[1]) });
      }
      return api.run(() => [window.innerWidth, window.innerHeight]);
    },
    async screenshot(file) {
      const r = await m.send('WebDriver:TakeScreenshot', { full: false, hash: false });
      writeFileSync(file, Buffer.from(r.value, 'base64'));
    },
    async stop() {
      try { await Promise.race([m.send('Marionette:Quit', { flags: ['eForceQuit'] }), sleep(3000)]); } catch { /* gone already */ }
      socket.destroy();
      if (child.exitCode === null) {
        const gone = new Promise((r) => child.once('exit', r));
        await Promise.race([gone, sleep(5000)]);
        if (child.exitCode === null) { child.kill('SIGKILL'); await gone; }
      }
      rmSync(profile, { recursive: true, force: true });
    },
  };
  return api;
}
