// The key map, the browser-key block, the context menu and part activation
// against the real page, with real mouse and key events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, pointOf, toastText } from './editing-kit.mjs';

let env, page;
before(async () => { env = await startEditing(); page = env.page; });
after(async () => { await env?.stop(); });

const TABLE = '<div class="tablewrap"><table class="table"><tbody>' +
  '<tr><td><p>a1</p></td><td><p>b1</p></td></tr><tr><td><p>a2</p></td><td><p>b2</p></td></tr></tbody></table></div>';
const menuShown = () => page.evaluate(() => document.getElementById('zvx-ctx').classList.contains('show'));
const heading = () => page.evaluate(() => { const h = document.querySelector('#zvx-ctx .clabel'); return h ? h.textContent : null; });
const selected = () => page.evaluate(() => ZVX.editor.sel.map((el) => el.localName + (el.className ? '.' + el.className : '')));

test('a right click on a cell paragraph shows the cell menu even while the table is selected', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, TABLE + '<p>after</p>');
  await page.evaluate(() => ZVX.editor.select([ZVX.docapi.frameDoc().querySelector('.tablewrap')]));
  const at = await pointOf(page, 'td p');
  await page.mouse.click(at.x, at.y, { button: 'right' });
  assert.equal(await menuShown(), true);
  assert.equal(await heading(), 'セル');
  const acts = await page.evaluate(() => [...document.querySelectorAll('#zvx-ctx [data-act]')].map((e) => e.getAttribute('data-act')));
  for (const act of ['cellText', 'tableStruct', 'paste:inside', 'insert', 'html']) assert.ok(acts.includes(act), act);
  assert.ok(!acts.includes('cut') && !acts.includes('delete'), 'a cell is fixed');
  // Escape closes the menu only; the selection stays.
  await page.keyboard.press('Escape');
  assert.equal(await menuShown(), false);
  assert.deepEqual(await selected(), ['td']);
});

test('the menu by keyboard: Shift+F10 highlights the first item, arrows wrap, Enter runs it', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p><p>two</p>');
  await page.evaluate(() => ZVX.editor.select([ZVX.docapi.frameDoc().querySelector('p')]));
  await page.evaluate(() => ZVX.docapi.frameDoc().body.focus());
  await page.keyboard.press('Shift+F10');
  assert.equal(await heading(), '段落');
  const on = () => page.evaluate(() => document.querySelector('#zvx-ctx .kbd-on').getAttribute('data-act'));
  assert.equal(await on(), 'inlineEdit');
  await page.keyboard.press('ArrowUp');
  assert.equal(await on(), 'html');
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowDown');
  assert.equal(await on(), 'text');
  // The part selection did not move with the arrows.
  assert.deepEqual(await selected(), ['p']);
  await page.keyboard.press('Home');
  await page.keyboard.press('Enter');
  assert.equal(await menuShown(), false);
  assert.equal(await page.evaluate(() => ZVX.inlineEdit.active), true);
  await page.keyboard.press('Escape');
});

test('a menu near the bottom right stays inside the window, and so do its submenus', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p>');
  const el = await page.evaluateHandle(() => ZVX.docapi.frameDoc().querySelector('p'));
  await page.evaluate((p) => ZVX.editor.showCtxMenu(window.innerWidth - 3, window.innerHeight - 3, p), el);
  const box = await page.evaluate(() => document.getElementById('zvx-ctx').getBoundingClientRect().toJSON());
  const win = await page.evaluate(() => [window.innerWidth, window.innerHeight]);
  assert.ok(box.right <= win[0] - 8 + 0.5 && box.bottom <= win[1] - 8 + 0.5 && box.left >= 8 && box.top >= 8, JSON.stringify(box));
  await page.hover('#zvx-ctx .has-sub');
  const sub = await page.evaluate(() => document.querySelector('#zvx-ctx .sub.show').getBoundingClientRect().toJSON());
  assert.ok(sub.right <= win[0] - 4 + 0.5 && sub.left >= 4, JSON.stringify(sub));
  await page.keyboard.press('Escape');
});

test('F5 switches the mode and never reloads; Ctrl+F5 and F5 inside a dialog do nothing', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p>');
  await page.evaluate(() => { window.__stay = 1; ZVX.docapi.frameDoc().body.focus(); });
  await page.keyboard.press('F5');
  assert.equal(await page.evaluate(() => ZVX.editor.mode), 'view');
  await page.keyboard.press('F5');
  assert.equal(await page.evaluate(() => ZVX.editor.mode), 'edit');
  await page.keyboard.press('Control+F5');
  await page.keyboard.press('Control+r');
  await page.keyboard.press('Alt+ArrowLeft');
  assert.equal(await page.evaluate(() => ZVX.editor.mode), 'edit');
  await page.evaluate(() => ZVX.editText({ title: 'x' }));
  await page.waitForSelector('.zvx-modal textarea');
  await page.focus('.zvx-modal textarea');
  await page.keyboard.press('F5');
  assert.equal(await page.evaluate(() => ZVX.editor.mode), 'edit');
  await page.evaluate(() => document.querySelector('.zvx-modal .x').click());
  assert.equal(await page.evaluate(() => window.__stay), 1, 'the page was not reloaded');
});

test('opening parts: double click edits in place, Ctrl+double click opens the dialog, Enter on a heading types in place', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<h2 class="title-md">Head</h2><p>text here</p>' + TABLE);
  // Opens are recorded in the page itself, so reading them right after the
  // clicks sees every open the clicks made (a binding to the test process
  // would deliver them later, and later still on a loaded machine).
  const opened = () => page.evaluate(() => window.__opened.slice());
  await page.evaluate(() => {
    window.__opened = [];
    ZVX._editPartDialog = (el, def) => window.__opened.push('text:' + def.type);
    ZVX.tableEditor = { open: (el) => window.__opened.push('table:' + el.className) };
  });
  let at = await pointOf(page, 'p', 0.2, 0.5);
  await page.mouse.dblclick(at.x, at.y);
  assert.equal(await page.evaluate(() => ZVX.inlineEdit.active), true);
  await page.keyboard.press('Escape');
  await page.waitForTimeout(400);
  await page.keyboard.down('Control');
  await page.mouse.dblclick(at.x, at.y);
  await page.keyboard.up('Control');
  await page.waitForTimeout(400);
  // A cell's empty area opens the table editor.
  at = await pointOf(page, 'td', 0.95, 0.9);
  await page.mouse.dblclick(at.x, at.y);
  assert.deepEqual(await opened(), ['text:p', 'table:tablewrap']);
  // Two opens within 350 ms open one dialog.
  await page.waitForTimeout(400);
  await page.evaluate(() => { const p = ZVX.docapi.frameDoc().querySelector('p'); ZVX.activatePart(p, { viaKey: true }); ZVX.activatePart(p, { viaKey: true }); });
  assert.equal((await opened()).length, 3);
  await page.evaluate(() => { ZVX.editor.select([ZVX.docapi.frameDoc().querySelector('h2')]); ZVX.docapi.frameDoc().body.focus(); });
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('h2').isContentEditable), true);
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('h2, p').length), 1 + 1 + 4);
  await page.keyboard.press('Escape');
  await page.evaluate(() => { delete ZVX._editPartDialog; delete ZVX.tableEditor; delete window.__opened; });
});

test('editor keys: copy and paste parts, undo, the find panel and the file keys', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>one</p><p>two</p>');
  await page.evaluate(() => { ZVX.editor.select([ZVX.docapi.frameDoc().querySelector('p')]); ZVX.docapi.frameDoc().body.focus(); });
  await page.keyboard.press('Control+c');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Control+Alt+v');
  await page.waitForFunction(() => ZVX.docapi.frameDoc().querySelectorAll('.page-body p').length === 3);
  assert.deepEqual(await page.evaluate(() => [...ZVX.docapi.frameDoc().querySelectorAll('.page-body p')].map((p) => p.textContent)), ['one', 'two', 'one']);
  await page.keyboard.press('Control+z');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.page-body p').length), 2);
  await page.keyboard.press('Control+f');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'zvxFindQ');
  await page.keyboard.press('Escape');
  // Closing the panel hands the focus back to the document, or the hidden
  // field would swallow the editor's keys.
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'docFrame', null, { timeout: 3000 });
  // Ctrl+N never opens the web view's window; it is the application's action.
  await page.evaluate(() => ZVX.docapi.frameDoc().body.focus());
  // The mode switch runs through the action dispatcher, which may settle a
  // moment after the key and drops a repeat of the same action within 350 ms.
  const modeBecomes = (mode) => page.waitForFunction((m) => ZVX.editor.mode === m, mode, { timeout: 3000 })
    .then(() => mode, () => page.evaluate(() => ZVX.editor.mode));
  await page.keyboard.press('Control+e');
  assert.equal(await modeBecomes('view'), 'view');
  await page.waitForTimeout(400);
  await page.keyboard.press('Control+e');
  assert.equal(await modeBecomes('edit'), 'edit');
  assert.equal(env.errors.filter((e) => !/favicon/.test(e)).length, 0, env.errors.join('\n'));
});
