// Helpers shared by the save-road page tests: a small document file, an
// edit as the editor makes it, and the topmost modal of the dialog kit.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

/** A document file text with one paragraph; `head` goes into its head. */
export function docText(body, head = '') {
  return '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="UTF-8">\n<title>テスト</title>\n' + head +
    '\n</head>\n<body>\n<div class="page">\n<h1>見出し</h1>\n<p>' + body + '</p>\n</div>\n</body>\n</html>\n';
}

/** Changes the first paragraph and marks the document as the editor does. */
export function edit(page, text) {
  return page.evaluate((text) => {
    const p = ZVX.docapi.frameDoc().querySelector('.page p, .page h1');
    if (p) p.textContent = text;
    if (ZVX.editor && typeof ZVX.editor.markDirty === 'function') { ZVX.editor.markDirty(); return; }
    ZVX.doc.editGen = (ZVX.doc.editGen || 0) + 1;
    ZVX.doc.dirty = true;
    ZVX.updateFileLabel();
  }, text);
}

/** Waits for a modal; resolves to the topmost one's title, text and buttons. */
export async function modal(page) {
  await page.waitForSelector('#zvx-modal-root .zvx-modal');
  return page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    const top = root.lastElementChild;
    return {
      title: top.querySelector('.zvx-modal-head h2').textContent,
      text: top.querySelector('.zvx-modal-body').innerText.trim(),
      buttons: [...top.querySelectorAll('.zvx-modal-foot button')].map((b) => b.textContent),
    };
  });
}

/** Clicks the button with that label in the topmost modal. */
export async function press(page, label) {
  const ok = await page.evaluate((label) => {
    const top = document.getElementById('zvx-modal-root').lastElementChild;
    const b = top && [...top.querySelectorAll('.zvx-modal-foot button')].find((x) => x.textContent === label);
    if (b) b.click();
    return !!b;
  }, label);
  if (!ok) throw new Error('no button ' + label);
  // Let the dialog's action and what follows it run.
  await page.waitForTimeout(50);
}

export function closeAllModals(page) {
  return page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
}

export function toastText(page) {
  return page.evaluate(() => document.getElementById('zvxToast').textContent);
}

/** The window titles the page has set so far, from the host's trace. */
export function titles(host) {
  return readFileSync(host.trace, 'utf8').split('\n')
    .filter((l) => l.startsWith('title main ')).map((l) => l.slice('title main '.length));
}

/**
 * Waits until the last window title the page has set is the one wanted: the
 * title reaches the host's trace on its own time, later on a loaded machine.
 */
export async function waitTitle(page, host, want) {
  for (let i = 0; i < 60; i++) {
    if (titles(host).at(-1) === want) return;
    await page.waitForTimeout(50);
  }
  assert.equal(titles(host).at(-1), want);
}
