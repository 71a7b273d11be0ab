// Helpers shared by the editing-interaction page tests: one host and one
// page per file, documents loaded through the document model, and boxes of
// frame elements in page coordinates for real mouse events.
import { startHost, launchBrowser, openPage } from './harness.mjs';

export async function startEditing() {
  const host = await startHost();
  const browser = await launchBrowser();
  const { page, errors } = await openPage(browser, host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1', null, { timeout: 10000 });
  // The editing interaction acts through the editor core; a page built
  // without it has nothing to test here.
  const core = await page.evaluate(() => !!ZVX.editor && typeof ZVX.editor.applyChange === 'function' && !!ZVX.editorKit);
  return {
    host, browser, page, errors, core,
    async stop() { await browser.close(); await host.stop(); },
  };
}

/** Replaces the document with a page body holding this HTML (a fresh frame and history). */
export async function loadBody(page, bodyHtml) {
  await page.evaluate((html) => {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
      '<div class="page"><div class="page-body">' + html + '</div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
  }, bodyHtml);
}

/** The page body's inner HTML, whitespace between tags dropped. */
export function bodyHtml(page) {
  return page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page-body').innerHTML.replace(/>\s+</g, '><').trim());
}

/** Centre (or a point at fx, fy of the box) of the first frame element matching sel, in page coordinates. */
export function pointOf(page, sel, fx = 0.5, fy = 0.5) {
  return page.evaluate(([s, x, y]) => {
    const fr = document.getElementById('docFrame').getBoundingClientRect();
    const el = ZVX.docapi.frameDoc().querySelector(s);
    el.scrollIntoView({ block: 'center' });
    const b = el.getBoundingClientRect();
    return { x: fr.left + b.left + b.width * x, y: fr.top + b.top + b.height * y };
  }, [sel, fx, fy]);
}

export const toastText = (page) => page.evaluate(() => document.getElementById('zvxToast').textContent);

/** Closes every open dialog, topmost first, by its close button. */
export function closeDialogs(page) {
  return page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
}

/** A selector inside the topmost dialog. */
export const inTopModal = (sel) => `#zvx-modal-root .zvx-modal:last-child ${sel}`;

/** The same as closeDialogs (an afterEach of the dialog tests). */
export const closeModals = closeDialogs;

/** Resolves after two animation frames: the page has drawn what the last action changed. */
export const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** How many dialogs are open. */
export const modalCount = (page) => page.evaluate(() => document.getElementById('zvx-modal-root').children.length);

/** Presses the topmost dialog's primary button (OK). */
export const pressPrimary = (page) => page.click(inTopModal('.zvx-modal-foot button.primary'));

/** The saved form of the document (its save time blanked) and the undo depth: what an unchanged OK must keep. */
export const docSnapshot = (page) => page.evaluate(() => ({
  html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''), undo: ZVX.editorKit.state.undoStack.length,
}));

/** Loads a body holding the HTML and opens the part at sel as a double click would. */
export async function openPartOn(page, html, sel) {
  await loadBody(page, html);
  await page.evaluate((s) => ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(s)).open(), sel);
  await nextFrames(page);
}

/** The page body's inner HTML as it is. */
export const pageBodyHtml = (page) => page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page-body').innerHTML);
