// Writes the documents the start-up benchmark opens, made by the editor's own
// page (headless Chromium against the test page host) so that they are real
// saved documents:
//   sections500.html  500 sections, each with a heading and two paragraphs
//   images50mb.html   a few sections and 43 figures (50 MB in all) of about 1 MB of PNG each
//
//   node bench/shell/make-docs.mjs OUT_DIR [BUILD_DIR=build]
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { writeFileSync, mkdirSync } from 'node:fs';

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] || '.');
const build = resolve(process.argv[3] || join(here, '..', '..', 'build'));
process.env.ZVX_BIN_DIR = join(build, 'bin');
const { startHost, openPage, launchBrowser } = await import('../../tests/page/harness.mjs');

mkdirSync(out, { recursive: true });
const host = await startHost();
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 30000 });
  const make = (sections, images) => page.evaluate(({ sections, images }) => {
    const api = ZVX.docapi;
    api.newDocument();
    const fd = api.frameDoc();
    const body = fd.querySelector('.page-body');
    body.textContent = '';
    const def = ZVX.registry.find((d) => d.type === 'section');
    const t = document.createElement('template');
    for (let n = 0; n < sections; n++) {
      t.innerHTML = def.html;
      const sec = fd.importNode(t.content, true).firstElementChild;
      const h = sec.querySelector('h1, h2, h3, h4');
      if (h) h.textContent = `第${n + 1}節 見出しの文字列`;
      for (let k = 0; k < 2; k++) {
        const p = fd.createElement('p');
        p.textContent = `本文の段落 ${n + 1}-${k + 1}。`.repeat(12);
        sec.appendChild(p);
      }
      body.appendChild(sec);
    }
    // Noise does not compress: 512 x 512 random pixels make a PNG of about 1 MB.
    const canvas = document.createElement('canvas');
    canvas.width = 512; canvas.height = 512;
    const g = canvas.getContext('2d');
    const img = g.createImageData(512, 512);
    for (let k = 0; k < images; k++) {
      for (let i = 0; i < img.data.length; i++) img.data[i] = (i & 3) === 3 ? 255 : (Math.random() * 256) | 0;
      g.putImageData(img, 0, 0);
      const fig = fd.createElement('figure');
      fig.className = 'zvx-figure';
      const im = fd.createElement('img');
      im.alt = '';
      im.setAttribute('src', canvas.toDataURL('image/png'));
      fig.appendChild(im);
      body.appendChild(fig);
    }
    return api.exportHtml(false);
  }, { sections, images });
  const files = { 'sections500.html': await make(500, 0), 'images50mb.html': await make(5, 43) };
  for (const [name, html] of Object.entries(files)) {
    writeFileSync(join(out, name), html);
    console.log(`${name}: ${(Buffer.byteLength(html) / 1024).toFixed(0)} KB`);
  }
} finally {
  await browser.close();
  await host.stop();
}
