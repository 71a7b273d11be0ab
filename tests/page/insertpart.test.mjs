// The insert-part dialog in the real page against the real router: the
// whole catalogue inserted through it, the position rules, wrap-only mode,
// page slots, the remembered choices, keys and the user-part menu.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, bodyHtml, toastText, closeDialogs } from './editing-kit.mjs';

let s, page;

before(async () => {
  s = await startEditing();
  page = s.page;
});

after(async () => { await s?.stop(); });

afterEach(async () => {
  await closeDialogs(page);
  await page.evaluate(() => {
    delete ZVX.state.ui.lastInsertPos;
    delete ZVX.state.ui.lastInsertCat;
  });
});

const faults = () => s.errors.filter((e) => !/^Executing inline event handler violates/.test(e));
const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
const dlg = '#zvx-modal-root > .zvx-modal:last-child';

/** What the open dialog shows: title, categories, items of the active one, position row. */
const shown = () => page.evaluate((q) => {
  const m = document.querySelector(q);
  const radios = [...m.querySelectorAll('.zvx-ins-pos input')];
  return {
    title: m.querySelector('h2').textContent,
    cat: m.querySelector('.zvx-ins-cat.active')?.textContent,
    cats: [...m.querySelectorAll('.zvx-ins-cat')].map((c) => c.textContent),
    items: [...m.querySelectorAll('.zvx-ins-item')].map((i) => i.getAttribute('data-key')),
    active: m.querySelector('.zvx-ins-item.active')?.getAttribute('data-key') || null,
    pos: radios.filter((r) => r.checked).map((r) => r.value)[0] || null,
    enabled: radios.filter((r) => !r.disabled).map((r) => r.value),
  };
}, dlg);

async function openFor(sel, wantPos) {
  await page.evaluate(([q, w]) => {
    const el = q ? ZVX.docapi.frameDoc().querySelector(q) : null;
    ZVX.editor.select(el ? [el] : []);
    ZVX.insertPartDialog(el, w);
  }, [sel, wantPos]);
  await settle();
}

test('every definition and variant inserts through the dialog where it fits, as its own type, one undo step each', async () => {
  const report = await page.evaluate(async () => {
    const kit = ZVX.insertPartKit;
    const fd = () => ZVX.docapi.frameDoc();
    const tick = () => new Promise((r) => setTimeout(r, 0));
    const closeAll = () => {
      const root = document.getElementById('zvx-modal-root');
      while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
    };
    const load = (body) => {
      ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
        '<div class="page"><div class="page-body">' + body + '</div></div></body></html>', null, 'host.html');
      ZVX.editor.setMode('edit');
    };
    const items = kit.buildItems().filter((it) => it.def);
    const failures = [];
    const seenTypes = new Set();
    let inserted = 0;

    /** Inserts the item through the dialog at the place; checks the type and the undo step; undoes. */
    async function insertAt(it, place, retry) {
      ZVX.editor.select(place.el ? [place.el] : []);
      const depth = ZVX.editorKit.state.undoStack.length;
      ZVX.insertPartDialog(place.el, place.want);
      const m = document.querySelector('#zvx-modal-root > .zvx-modal:last-child');
      const catEl = [...m.querySelectorAll('.zvx-ins-cat')].find((c) => c.textContent === it.cat);
      if (!catEl) { failures.push(it.key + ': category not offered'); closeAll(); return; }
      catEl.click();
      const row = m.querySelector('.zvx-ins-item[data-key="' + CSS.escape(it.key) + '"]');
      if (!row) { failures.push(it.key + ': not listed'); closeAll(); return; }
      row.click();
      row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      for (let i = 0; i < 5; i++) await tick();
      const el = ZVX.editor.primary();
      const def = el && ZVX.partOf(el);
      // A wrapped inline part or a titled form field holds the part inside the inserted element.
      const own = def === it.def || (!!el && [...el.querySelectorAll('*')].some((d) => ZVX.partOf(d) === it.def));
      const steps = ZVX.editorKit.state.undoStack.length - depth;
      if (!own && retry) { closeAll(); if (steps) ZVX.editor.undo(); return false; }
      if (!own) failures.push(it.key + ': inserted as ' + (def ? def.type : 'nothing'));
      if (steps !== 1) failures.push(it.key + ': ' + steps + ' undo steps');
      closeAll();
      if (own && steps === 1) { inserted++; seenTypes.add(it.def.type); }
      ZVX.editor.undo();
      return true;
    }

    // Everything that fits at the end of the page body goes there, in an
    // empty page; a part recognised as another type there (a layer's kicker
    // is a plain kicker outside a layer) is tried again in the host.
    load('');
    ZVX.editor.select([]);
    const atEnd = kit.resolve(null);
    const rest = [];
    for (const it of items) {
      if (!kit.fits(atEnd, it, 'inside') || !(await insertAt(it, { el: null, want: undefined }, true))) rest.push(it);
    }
    // The rest into a host of every container template, after a part of its
    // own type where the host has one, else at the first part that offers it.
    load(items.filter((it) => !it.singleton && (it.def.container || it.def.childTarget) && kit.fits(atEnd, it, 'inside'))
      .map((it) => it.html).join('\n'));
    for (const it of rest) {
      const parts = [...fd().querySelectorAll('.page-body *')].filter((el) => ZVX.partOf(el));
      const tries = parts.filter((el) => ZVX.partOf(el) === it.def).map((el) => [el, 'after'])
        .concat(...parts.map((el) => [[el, 'inside'], [el, 'after']]));
      let place = null;
      for (const [el, want] of tries) {
        ZVX.editor.select([el]);
        const ctx = kit.resolve(el, want);
        if (ctx.pos === want && kit.fits(ctx, it, want)) { place = { el, want }; break; }
      }
      if (place) await insertAt(it, place); else failures.push(it.key + ': no place');
    }
    return { failures, inserted, items: items.length, types: seenTypes.size, insertable: new Set(items.map((it) => it.def.type)).size };
  });
  assert.deepEqual(report.failures, []);
  assert.equal(report.inserted, report.items);
  assert.equal(report.types, report.insertable);
  // Definitions without a template (cells, layers, …) are made by their parents.
  assert.ok(report.insertable >= 120 && report.items > report.insertable, JSON.stringify(report));
  assert.deepEqual(faults(), []);
});

test('positions: a cell is filled inside, a leaf opens on "after", no target is the page body end', async () => {
  await loadBody(page, '<p>一</p><div class="tablewrap"><table class="table"><tbody><tr><td>セル</td></tr></tbody></table></div>');
  await openFor('td', 'before');
  let v = await shown();
  assert.equal(v.pos, 'inside');
  assert.deepEqual(v.enabled, ['inside']);
  await page.keyboard.press('Escape');

  await openFor('p', 'inside');
  v = await shown();
  assert.equal(v.title, 'パーツを追加 — 基準: 段落');
  assert.equal(v.pos, 'after');
  assert.ok(!v.enabled.includes('inside'));
  await page.keyboard.press('Escape');

  // The key wins over the memory.
  await page.evaluate(() => { ZVX.state.ui.lastInsertPos = 'inside'; });
  await openFor('p', 'before');
  assert.equal((await shown()).pos, 'before');
  await page.keyboard.press('Escape');

  await openFor(null);
  v = await shown();
  assert.equal(v.title, 'パーツを追加（ページ本文の末尾）');
  assert.deepEqual([v.pos, v.enabled], ['inside', ['inside']]);
  // Double click inserts at the end of the page body and closes the dialog.
  await page.evaluate(() => { ZVX.state.ui.lastInsertCat = 'テキスト'; });
  await page.keyboard.press('Escape');
  await openFor(null);
  v = await shown();
  assert.equal(v.cat, 'テキスト');
  assert.equal(v.items[0], 'p');
  await page.dblclick(dlg + ' .zvx-ins-item[data-key="p"]');
  await settle();
  assert.match(await bodyHtml(page), /<\/div><p>本文をここに書きます。<\/p>$/);
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  assert.equal(await page.evaluate(() => ZVX.state.ui.lastInsertPos), 'inside');
});

test('two selected parts: only containers, only "wrap", Enter wraps at once, the position memory stays', async () => {
  await loadBody(page, '<p id="a">A</p><p id="b">B</p><p>C</p>');
  await page.evaluate(() => {
    ZVX.state.ui.lastInsertPos = 'before';
    const fd = ZVX.docapi.frameDoc();
    ZVX.editor.select([fd.getElementById('a'), fd.getElementById('b')]);
    ZVX.insertPartDialog(ZVX.editor.primary());
  });
  await settle();
  const v = await shown();
  assert.equal(v.title, 'パーツを追加 — 選択中の 2 個を中に入れる（器のみ）');
  assert.deepEqual([v.pos, v.enabled], ['wrap', ['wrap']]);
  const notContainers = await page.evaluate(() => {
    const items = ZVX.insertPartKit.buildItems();
    const m = document.querySelector('#zvx-modal-root > .zvx-modal:last-child');
    const out = [];
    for (const c of m.querySelectorAll('.zvx-ins-cat')) {
      c.click();
      for (const row of m.querySelectorAll('.zvx-ins-item')) {
        const it = items.find((x) => x.key === row.getAttribute('data-key'));
        if (!ZVX.insertPartKit.isContainerItem(it)) out.push(it.key);
      }
    }
    [...m.querySelectorAll('.zvx-ins-cat')].find((c) => c.textContent === 'パネル').click();
    return out;
  });
  assert.deepEqual(notContainers, []);
  await page.focus(dlg + ' .zvx-ins');
  await page.keyboard.press('Enter');
  await settle();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  assert.match(await bodyHtml(page), /^<div class="panel[^"]*">.*<p id="a">A<\/p><p id="b">B<\/p><\/div><p>C<\/p>$/);
  assert.equal(await page.evaluate(() => ZVX.state.ui.lastInsertPos), 'before');
  assert.equal(await page.evaluate(() => ZVX.state.ui.lastInsertCat), 'パネル');
});

test('"after" to "wrap" keeps a container active; a leaf turns "wrap" back to "after"', async () => {
  await loadBody(page, '<p>A</p>');
  await page.evaluate(() => { ZVX.state.ui.lastInsertCat = 'パネル'; });
  await openFor('p', 'after');
  let v = await shown();
  const panel = v.active;
  assert.ok(v.enabled.includes('wrap'));
  await page.check(dlg + ' .zvx-ins-pos input[value="wrap"]');
  v = await shown();
  assert.deepEqual([v.pos, v.active], ['wrap', panel]);
  await page.keyboard.press('Escape');
  await page.evaluate(() => { ZVX.state.ui.lastInsertCat = 'テキスト'; });
  await openFor('p', 'after');
  v = await shown();
  assert.ok(!v.enabled.includes('wrap'));
});

test('keys: arrows move by row and column and between the zones, Enter opens the position picker', async () => {
  await loadBody(page, '<p>A</p>');
  await page.evaluate(() => { ZVX.state.ui.lastInsertCat = 'テキスト'; });
  await openFor('p', 'after');
  let v = await shown();
  const items = v.items;
  await page.keyboard.press('ArrowDown');
  assert.equal((await shown()).active, items[2]);
  await page.keyboard.press('ArrowRight');
  assert.equal((await shown()).active, items[3]);
  await page.keyboard.press('ArrowLeft');
  assert.equal((await shown()).active, items[2]);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate((q) => document.querySelector(q + ' .zvx-ins-cats').classList.contains('zone'), dlg), true);
  await page.keyboard.press('ArrowDown');
  v = await shown();
  assert.equal(v.cat, v.cats[v.cats.indexOf('テキスト') + 1]);
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await settle();
  const tiles = await page.evaluate((q) => [document.querySelector(q + ' h2').textContent,
    [...document.querySelectorAll(q + ' .zvx-pospick-tile')].map((t) => [t.getAttribute('data-pos'), t.classList.contains('active')])], dlg);
  assert.deepEqual(tiles, ['挿入位置を選択 — 段落', [['before', false], ['after', true]]]);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Enter');
  await settle();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 0);
  assert.equal(await bodyHtml(page), '<p>本文をここに書きます。</p><p>A</p>');
});

test('page slots: a placed header is marked, skipped and replaced only after asking; a saved footer goes to its slot', async () => {
  await page.evaluate(() => {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
      '<div class="page"><header class="page-header"><h1>旧</h1></header><div class="page-body"><p>本文</p></div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
    ZVX.state.ui.lastInsertCat = 'ページ';
    ZVX.userParts = {
      list: () => [{ id: 'f1', name: '<b>社名</b>フッター', html: '<footer class="page-footer"><p>保存したフッター</p></footer>', singleton: 'footer' }],
      remove: () => Promise.reject(new Error('読み取り専用です')),
      rename: () => Promise.resolve(),
    };
  });
  await openFor('p', 'after');
  const v = await shown();
  const marks = await page.evaluate((q) => [...document.querySelectorAll(q + ' .zvx-ins-item')]
    .filter((i) => i.querySelector('.placed')).map((i) => i.getAttribute('data-key')), dlg);
  assert.ok(marks.length > 0);
  assert.ok(!marks.includes(v.active));
  await page.dblclick(dlg + ' .zvx-ins-item[data-key="' + marks[0] + '"]');
  await settle();
  assert.equal(await page.locator(dlg + ' h2').textContent(), 'ページヘッダーの置き換え');
  await page.keyboard.press('Escape');
  await settle();
  assert.equal(await page.evaluate(() => document.querySelectorAll('.zvx-modal').length), 1);
  await page.dblclick(dlg + ' .zvx-ins-item[data-key="' + marks[0] + '"]');
  await settle();
  await page.click(dlg + ' .zvx-modal-foot button.warn');
  await settle();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('.page > .page-header').length), 1);
  assert.doesNotMatch(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page').innerHTML), /旧/);

  await openFor('p', 'after');
  await page.click(dlg + ' .zvx-ins-cat[data-cat="ユーザーパーツ"]');
  const label = await page.locator(dlg + ' .zvx-ins-item .zvx-ins-label').first().innerHTML();
  assert.match(label, /^&lt;b&gt;社名&lt;\/b&gt;フッター/);
  // The user-part menu: Escape closes the menu only; a failed delete is reported.
  await page.click(dlg + ' .zvx-ins-item', { button: 'right' });
  assert.equal(await page.evaluate(() => document.getElementById('zvxUpCtx').classList.contains('show')), true);
  await page.keyboard.press('Escape');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('zvxUpCtx').classList.contains('show'),
    document.querySelectorAll('.zvx-modal').length]), [false, 1]);
  await page.click(dlg + ' .zvx-ins-item', { button: 'right' });
  await page.click('#zvxUpCtx [data-act="delete"]');
  await settle();
  await page.click(dlg + ' .zvx-modal-foot button.warn');
  await settle();
  assert.match(await page.locator(dlg + ' .zvx-dialog-msg').textContent(), /^削除に失敗しました:/);
  await page.keyboard.press('Escape');
  await settle();
  await page.dblclick(dlg + ' .zvx-ins-item');
  await settle();
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page > .page-footer')?.textContent), '保存したフッター');
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page > :last-child').className), 'page-footer');
  await page.evaluate(() => { delete ZVX.userParts; });
  void toastText;
  assert.deepEqual(faults(), []);
});

test('a remembered category with nothing that fits opens the first available one; the free-HTML part opens its editor', async () => {
  await loadBody(page, '<p>A</p>');
  await page.evaluate(() => { ZVX.state.ui.lastInsertCat = 'ユーザーパーツ'; });
  await openFor('p', 'after');
  const v = await shown();
  assert.equal(v.cat, v.cats[0]);
  await page.evaluate((q) => {
    const m = document.querySelector(q);
    [...m.querySelectorAll('.zvx-ins-cat')].find((c) => c.textContent === 'Web').click();
  }, dlg);
  const key = await page.evaluate(() => ZVX.insertPartKit.buildItems().find((it) => it.def && it.def.custom).key);
  await page.evaluate(([q, k]) => {
    const m = document.querySelector(q);
    const cat = ZVX.insertPartKit.buildItems().find((it) => it.key === k).cat;
    [...m.querySelectorAll('.zvx-ins-cat')].find((c) => c.textContent === cat).click();
  }, [dlg, key]);
  await page.dblclick(dlg + ' .zvx-ins-item[data-key="' + key + '"]');
  await settle();
  assert.equal(await page.locator(dlg + ' h2').textContent(), 'HTMLを編集');
});

test('every item the list offers comes out as its own part at the place: inside columns, after a list item, beside a kicker', async () => {
  const places = [
    ['<div class="cols"><div class="col"><p>x</p></div></div>', '.cols', 'inside'],
    ['<div class="cols"><div class="col"><p>x</p></div></div>', '.col > p', 'after'],
    ['<ul class="list-disc"><li>一</li><li>二</li></ul>', 'li', 'after'],
    ['<div class="cover"><div class="kicker">提案資料</div><div class="ctitle">表紙</div></div>', '.kicker', 'after'],
    ['<p>連絡先 <span class="zvx-mailcopy" data-m=""><button type="button" class="mc-btn">メールアドレスをコピー</button></span></p>', '.zvx-mailcopy', 'after'],
  ];
  const report = await page.evaluate(async (list) => {
    const kit = ZVX.insertPartKit;
    const fd = () => ZVX.docapi.frameDoc();
    const out = [];
    for (const [body, sel, want] of list) {
      ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
        '<div class="page"><div class="page-body">' + body + '</div></div></body></html>', null, 'host.html');
      ZVX.editor.setMode('edit');
      const items = kit.buildItems().filter((it) => it.def && !it.singleton);
      const target = () => fd().querySelector(sel);
      ZVX.editor.select([target()]);
      const ctx = kit.resolve(target(), want);
      // Asked before anything is inserted: an undo replaces the page's elements.
      const offered = items.filter((it) => kit.fits(ctx, it, ctx.pos, null));
      const wrong = [];
      for (const it of offered) {
        const depth = ZVX.editorKit.state.undoStack.length;
        ZVX.editor.insertHtmlRelative(target(), it.html, ctx.pos);
        const el = ZVX.editor.primary();
        const own = !!el && (ZVX.partOf(el) === it.def || [...el.querySelectorAll('*')].some((d) => ZVX.partOf(d) === it.def));
        // Nothing inserted into columns turns into a column (a sticky's row, a nested block).
        if (el && it.def.type !== 'col' && el.parentElement.classList.contains('cols') && ZVX.partOf(el).type === 'col') {
          wrong.push(it.key + ': became a column');
        }
        if (!own) wrong.push(it.key + '→' + (el && ZVX.partOf(el) ? ZVX.partOf(el).type : 'none'));
        if (ZVX.editorKit.state.undoStack.length > depth) ZVX.editor.undo();
        ZVX.editor.select([target()]);
      }
      out.push({ place: sel + ' ' + ctx.pos, offered: offered.length, wrong });
    }
    return out;
  }, places);
  for (const r of report) {
    assert.deepEqual(r.wrong, [], r.place);
    assert.ok(r.offered >= 5, r.place + ': ' + r.offered + ' offered');
  }
  // The reported case: a panel inside the columns would become a column.
  const panel = await page.evaluate(() => {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort"><div class="page"><div class="page-body">' +
      '<div class="cols"><div class="col"><p>x</p></div></div></div></div></body></html>', null, 'host.html');
    ZVX.editor.setMode('edit');
    const cols = ZVX.docapi.frameDoc().querySelector('.cols');
    const ctx = ZVX.insertPartKit.resolve(cols, 'inside');
    const it = ZVX.insertPartKit.buildItems().find((x) => x.key === 'panel:0');
    return [ctx.pos, ZVX.insertPartKit.fits(ctx, it, 'inside', null)];
  });
  assert.deepEqual(panel, ['inside', false]);
  assert.deepEqual(faults(), []);
});

test('a block part put beside an inline part goes beside its paragraph; the saved file holds what the editor shows', async () => {
  const para = '<p>連絡先 <span class="zvx-mailcopy" data-m=""><button type="button" class="mc-btn">メールアドレスをコピー</button></span></p>';
  const cases = [
    ['copy box after', 'copybox', 'after', /^<p>連絡先 <span class="zvx-mailcopy"[^]*<\/span><\/p><div class="zvx-copybox/],
    ['figure before', 'figure', 'before', /^<figure class="zvx-figure[^]*<\/figure><p>連絡先 /],
    ['badge after stays inline', 'badge', 'after', /^<p>連絡先 <span class="zvx-mailcopy"[^]*<\/span><span class="badge[^]*<\/p>$/],
  ];
  for (const [name, type, pos, shape] of cases) {
    await loadBody(page, para);
    const r = await page.evaluate(([t, p]) => {
      const fd = ZVX.docapi.frameDoc();
      const def = ZVX.registry.find((d) => d.type === t);
      const html = def.variants && def.variants.length ? def.variants[0].html : def.html;
      const mc = fd.querySelector('.zvx-mailcopy');
      ZVX.editor.select([mc]);
      ZVX.editor.insertHtmlRelative(mc, html, p);
      const body = fd.querySelector('.page-body').innerHTML;
      // What a browser makes of the saved file.
      const saved = new DOMParser().parseFromString(ZVX.docapi.exportHtml(false), 'text/html').querySelector('.page-body').innerHTML;
      return { body, saved, primary: ZVX.partOf(ZVX.editor.primary()).type };
    }, [type, pos]);
    assert.match(r.body, shape, name);
    assert.equal(r.saved.replace(/\s+data-md="[^"]*"/g, ''), r.body.replace(/\s+data-md="[^"]*"/g, ''), name);
    assert.equal(r.primary, type, name);
  }
});
