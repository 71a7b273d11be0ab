// Open and save of a large document through the whole road, in the real
// page (headless Chromium against the test page host and its native
// router): a document of about 50 MB, almost all of it embedded PNG images
// of random pixels (which do not compress), opened with ZVX.openPath and
// saved with ZVX.doSave (stamp check, serialising, backup of the previous
// content, atomic write, new stamp). The peer, run in the same invocation,
// is `cp` of the same file: the cost of moving those bytes once.
//
// The test host carries every command over local HTTP, which dominates the
// whole-road figures; the editor's own web view passes the text through its
// message handler instead. So the run also prints the two halves without
// that transport: the page's own work (loading and serialising, timed in
// the page) and the native commands of the road run in-process through the
// real router (zvx_saveroad_bench), each against `cp` of the same file.
//
//   node bench/saveroad/run.mjs [BUILD_DIR=build] [megabytes=50] [rounds=3]
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.argv[2] || join(here, '..', '..', 'build'));
const megabytes = Number(process.argv[3]) || 50;
const rounds = Number(process.argv[4]) || 3;
if (!existsSync(join(build, 'bin', 'zvx-invoke'))) {
  console.error(`missing ${join(build, 'bin', 'zvx-invoke')}: build the project first`);
  process.exit(1);
}
process.env.ZVX_BIN_DIR = join(build, 'bin');
const { startHost, launchBrowser, openPage } = await import('../../tests/page/harness.mjs');

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[s.length >> 1]; };

const host = await startHost();
const browser = await launchBrowser();
try {
  const docs = join(host.appData, 'docs');
  mkdirSync(docs, { recursive: true });
  const file = join(docs, 'big.html');
  const { page } = await openPage(browser, host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 20000 });

  // The document: paragraphs and figures with noise PNGs of about 1 MB each.
  const images = Math.max(1, Math.round(megabytes / 1.05));
  await page.evaluate((images) => {
    const api = ZVX.docapi;
    api.newDocument();
    const fd = api.frameDoc();
    const body = fd.querySelector('.page-body') || fd.querySelector('.page');
    const canvas = document.createElement('canvas');
    canvas.width = 512; canvas.height = 512;
    const g = canvas.getContext('2d');
    const img = g.createImageData(512, 512);
    for (let k = 0; k < images; k++) {
      for (let i = 0; i < img.data.length; i++) img.data[i] = (i & 3) === 3 ? 255 : (Math.random() * 256) | 0;
      g.putImageData(img, 0, 0);
      const p = fd.createElement('p');
      p.textContent = '画像 ' + (k + 1) + ' の説明文です。';
      body.appendChild(p);
      const fig = fd.createElement('figure');
      fig.className = 'zvx-figure';
      fig.innerHTML = '<img alt="">';
      fig.firstChild.setAttribute('src', canvas.toDataURL('image/png'));
      body.appendChild(fig);
    }
    ZVX.doc.dirty = true;
  }, images);
  await host.answer(file);
  if (!(await page.evaluate(() => ZVX.doSave(true)))) throw new Error('the first save failed');
  const bytes = statSync(file).size;

  // A change before each save, so that the backup sees new content.
  const edit = (n) => page.evaluate((n) => {
    const p = ZVX.docapi.frameDoc().querySelector('.page p');
    p.textContent = '変更 ' + n;
    ZVX.doc.editGen = (ZVX.doc.editGen || 0) + 1;
    ZVX.doc.dirty = true;
    ZVX.updateFileLabel();
  }, n);
  const timed = async (fn) => { const t0 = performance.now(); const ok = await fn(); return [performance.now() - t0, ok]; };

  const openMs = [], saveMs = [], cpMs = [];
  for (let r = 0; r < rounds; r++) {
    const [o, opened] = await timed(() => page.evaluate((p) => ZVX.openPath(p), file));
    if (!opened) throw new Error('open failed');
    openMs.push(o);
    await edit(r);
    const [s, saved] = await timed(() => page.evaluate(() => ZVX.doSave(false)));
    if (!saved) throw new Error('save failed');
    saveMs.push(s);
    const t0 = performance.now();
    execFileSync('cp', [file, join(docs, 'copy.html')]);
    cpMs.push(performance.now() - t0);
  }

  // The page's own work, without any command.
  const work = await page.evaluate(async ({ file, rounds }) => {
    const text = await ZVX.host.invoke('read_text_file', { path: file });
    const load = [], exp = [];
    for (let r = 0; r < rounds; r++) {
      let t0 = performance.now();
      ZVX.docapi.loadFromHtml(text, file, null);
      load.push(performance.now() - t0);
      await ZVX.doc.hydrating;
      t0 = performance.now();
      ZVX.docapi.exportHtml(true);
      exp.push(performance.now() - t0);
    }
    return { load, exp };
  }, { file, rounds });

  const cp = median(cpMs), open = median(openMs), save = median(saveMs);
  const ratio = (x) => `${(x / cp).toFixed(1)} x cp`;
  console.log(`document: ${(bytes / 1048576).toFixed(1)} MiB, ${images} embedded images; medians of ${rounds} rounds`);
  console.log(`cp of the file:                         ${cp.toFixed(0)} ms`);
  console.log(`whole road, open (ZVX.openPath):        ${open.toFixed(0)} ms  (${ratio(open)}; test host transport included)`);
  console.log(`whole road, save (ZVX.doSave):          ${save.toFixed(0)} ms  (${ratio(save)}; transport and backup included)`);
  console.log(`page work, load (docapi.loadFromHtml):  ${median(work.load).toFixed(0)} ms  (${ratio(median(work.load))})`);
  console.log(`page work, serialise (docapi.exportHtml): ${median(work.exp).toFixed(0)} ms  (${ratio(median(work.exp))})`);
  // The native commands of the road, in-process, on the same file.
  const nativeEnv = { ...process.env, APPDATA: join(host.appData, 'native') };
  process.stdout.write(execFileSync(join(build, 'bin', 'zvx_saveroad_bench'), [file, String(Math.max(rounds, 5))],
    { env: nativeEnv, encoding: 'utf8' }));
} finally {
  await browser.close();
  await host.stop();
}
