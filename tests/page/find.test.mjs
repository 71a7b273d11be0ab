// Find and replace against the real page: the flat text across inline
// formatting and blocks, the options, the replacement syntax, replace one
// and replace all as single undo steps, and the fast replace-all against a
// plain pass-by-pass oracle.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody, bodyHtml, toastText } from './editing-kit.mjs';

let env, page;
before(async () => { env = await startEditing(); page = env.page; });
after(async () => { await env?.stop(); });

/** Sets the panel's inputs and options and searches (the way typing would, without the pause). */
async function find(q, { repl = '', regex = false, caseSensitive = false, wholeWord = false } = {}) {
  return page.evaluate(([q, repl, regex, caseSensitive, wholeWord]) => {
    ZVX.openFind(true);
    const st = ZVX.findPanel._.state;
    Object.assign(st, { regex, caseSensitive, wholeWord });
    document.getElementById('zvxFindQ').value = q; st.query = q;
    document.getElementById('zvxFindR').value = repl; st.replaceStr = repl;
    ZVX.findPanel._.search(0);
    return { count: document.getElementById('zvxFindCount').textContent, msg: document.getElementById('zvxFindMsg').textContent,
      n: st.matches.length, texts: st.matches.map((m) => m.range.toString()) };
  }, [q, repl, regex, caseSensitive, wholeWord]);
}

test('the flat text joins inline formatting and separates blocks; options and errors', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>wo<b>rd</b> x</p><p>A a</p><p>sp</p><p>lit</p>');
  const cases = [
    [['word'], 1, '1 / 1'],
    [['plit'], 0, '見つかりません'],
    [['sp\\nlit', { regex: true }], 1, '1 / 1'],
    [['a'], 2, '1 / 2'],
    [['a', { caseSensitive: true }], 1, '1 / 1'],
    [['^', { regex: true }], 0, '見つかりません'],
    [['(', { regex: true }], 0, 'エラー'],
    [['', {}], 0, '0 件'],
  ];
  for (const [args, n, count] of cases) {
    const r = await find(...args);
    assert.equal(r.n, n, JSON.stringify(args));
    assert.equal(r.count, count, JSON.stringify(args));
  }
  const err = await find('(', { regex: true });
  assert.match(err.msg, /^正規表現エラー: /);
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindRepAll').disabled), true);
  // The highlights never touch the document.
  await find('a');
  assert.equal(await bodyHtml(page), '<p>wo<b>rd</b> x</p><p>A a</p><p>sp</p><p>lit</p>');
  // Every match is marked in the overlay, the current one apart, over its own text.
  const marks = await page.evaluate(() => {
    const fd = ZVX.docapi.frameDoc();
    const boxes = [...fd.querySelectorAll('#zvx-overlay .zvx-ov-find i')];
    const on = (b, m) => {
      const r = b.getBoundingClientRect(), t = m.range;
      const range = fd.createRange(); range.setStart(t.startContainer, t.startOffset); range.setEnd(t.endContainer, t.endOffset);
      const q = range.getBoundingClientRect();
      return Math.abs(r.left - q.left) < 1 && Math.abs(r.top - q.top) < 1 && Math.abs(r.width - q.width) < 1;
    };
    const st = ZVX.findPanel._.state;
    return { classes: boxes.map((b) => b.className), onText: boxes.every((b, i) => on(b, st.matches[i === 0 ? 1 : 0])) };
  });
  assert.deepEqual(marks, { classes: ['a', 'cur'], onText: true });
  await page.evaluate(() => ZVX.findPanel.close());
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelectorAll('#zvx-overlay .zvx-ov-find i').length), 0);
});

test('replacement text: groups, escapes and literal plain mode', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  const cases = [
    ['ab', '(a)(b)', '$2$1', true, 'ba'],
    ['ab', '(a)(b)', '$3$&$$', true, '$3ab$'],
    ['ab', 'ab', '$1', false, '$1'],
    ['ab', '(a)b', '[\\t]', true, '[\t]'],
  ];
  for (const [text, q, repl, regex, want] of cases) {
    await loadBody(page, `<p>${text}</p>`);
    await find(q, { repl, regex });
    await page.click('#zvxFindRepOne');
    assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page-body p').textContent), want, q + ' ' + repl);
    assert.equal(await toastText(page), '置換しました');
  }
});

test('replace all doubles each match once and one undo restores it', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>a<b>a</b>ba</p><p>banana</p>');
  const r = await find('a', { repl: 'aa' });
  assert.equal(r.n, 6);
  await page.click('#zvxFindRepAll');
  assert.equal(await bodyHtml(page), '<p>aa<b>aa</b>baa</p><p>baanaanaa</p>');
  assert.equal(await toastText(page), '6 件を置換しました');
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindCount').textContent), '1 / 12');
  await page.evaluate(() => ZVX.editor.undo());
  assert.equal(await bodyHtml(page), '<p>a<b>a</b>ba</p><p>banana</p>');
  // The panel follows the undo at once.
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindCount').textContent), '1 / 6');
  await find('zzz', { repl: 'y' });
  await page.click('#zvxFindRepAll');
  assert.equal(await toastText(page), '一致がありませんでした');
});

test('replacing is refused in view mode, with the grey note only while the replace row shows', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>abc</p>');
  await find('b', { repl: 'x' });
  await page.evaluate(() => ZVX.editor.setMode('view'));
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindMsg').textContent), '表示モードでは置換できません（編集モードで置換できます）');
  await page.evaluate(() => ZVX.findPanel._.state && document.getElementById('zvxFindRepOne').click());
  await page.evaluate(() => { document.getElementById('zvxFindRepOne').disabled = false; document.getElementById('zvxFindRepOne').click(); });
  assert.equal(await toastText(page), '表示モードでは置換できません（編集モードに切り替えてください）');
  await page.click('#zvxFindTgl');
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindMsg').textContent), '');
  await page.click('#zvxFindTgl');
  await page.evaluate(() => ZVX.editor.setMode('edit'));
  assert.equal(await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('.page-body p').textContent), 'abc');
});

test('keys: Ctrl+H opens with the replace field, Enter walks the matches, Escape closes', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>x y x y x</p>');
  await page.evaluate(() => ZVX.findPanel.close());
  await page.click('#docFrame', { position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+h');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'zvxFindR');
  await page.click('#zvxFindQ');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('x');
  await page.waitForFunction(() => document.getElementById('zvxFindCount').textContent === '1 / 3');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindCount').textContent), '3 / 3');
  await page.keyboard.press('Shift+F3');
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindCount').textContent), '2 / 3');
  await page.keyboard.press('Alt+r');
  assert.equal(await page.evaluate(() => document.querySelector('.zvx-find-opt[data-opt="regex"]').classList.contains('on')), true);
  await page.keyboard.press('Alt+r');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => ZVX.findPanel.isOpen()), false);
});

test('keys typed right after Ctrl+F land in the query field, also while the page is busy', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  await loadBody(page, '<p>abc abd abc</p>');
  await page.evaluate(() => {
    ZVX.findPanel.close();
    document.getElementById('zvxFindQ').value = '';
    ZVX.findPanel._.state.query = '';
  });
  // The field has the focus as soon as the panel is open, not only after a timer.
  assert.equal(await page.evaluate(() => { ZVX.openFind(); const id = document.activeElement && document.activeElement.id; ZVX.findPanel.close(); return id; }), 'zvxFindQ');
  await page.click('#docFrame', { position: { x: 5, y: 5 } });
  // The page is held for a while just after the key, as by a long document's first reading.
  await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const hold = (e) => {
      if (!(e.ctrlKey && e.key === 'f')) return;
      fd.removeEventListener('keydown', hold, true);
      setTimeout(() => { const end = performance.now() + 200; while (performance.now() < end) { /* busy */ } }, 0);
    };
    fd.addEventListener('keydown', hold, true);
  });
  await page.keyboard.press('Control+f');
  await page.keyboard.type('abc');
  await page.waitForFunction(() => document.getElementById('zvxFindCount').textContent === '1 / 2');
  assert.equal(await page.evaluate(() => document.getElementById('zvxFindQ').value), 'abc');
  await page.keyboard.press('Escape');
});

test('fast replace-all equals the plain pass-by-pass replacement', async (t) => {
  if (!env.core) return t.skip('no editor core in the page');
  // The oracle rebuilds the flat text from the document before every pass.
  const fixtures = [
    ['<p>a <b>ab</b> ba</p><p>a</p>', 'a', 'xa', false, false],
    ['<p>a_a a.a</p><p>aa a</p>', 'a', 'b', false, true],
    ['<p>a_a a.a</p><p>aa a</p>', 'a', '', false, true],
    ['<p>cat</p><p>dog</p><p>cat</p>', 't\\nd', '-', true, false],
    ['<p>x<i>yx</i>y xy</p>', 'xy', 'Y', false, false],
    ['<p>aaa</p>', '(?<=a)a', 'b', true, false],
    ['<p>one two</p><p>three</p>', '\\w+', '[$&]', true, false],
    ['<p>ab ab</p>', 'b', '', false, false],
  ];
  for (const [html, q, repl, regex, wholeWord] of fixtures) {
    const out = await page.evaluate(([html, q, repl, regex, wholeWord]) => {
      const F = ZVX.findPanel._;
      const run = (fast) => {
        const d = document.createElement('iframe');
        document.body.appendChild(d);
        d.contentDocument.open(); d.contentDocument.write('<div class="page">' + html + '</div>'); d.contentDocument.close();
        const pg = d.contentDocument.querySelector('.page');
        const re = F.compile({ query: q, regex, wholeWord, caseSensitive: false }, null);
        let n = 0;
        if (fast) n = F.replaceAllIn(pg, re, repl, regex);
        else {
          let cursor = 0;
          for (let pass = 0; pass < 19999; pass++) {
            const flat = F.buildFlat(pg);
            re.lastIndex = cursor;
            let m = re.exec(flat.text);
            if (m && m[0].length === 0 && m.index === cursor) { re.lastIndex = cursor + 1; m = re.exec(flat.text); }
            if (!m) break;
            if (!m[0].length) { cursor = m.index + 1; continue; }
            const t = F.expand(repl, Array.from(m), regex);
            const r = d.contentDocument.createRange();
            const at = (p, end) => { // flat position to a document point, looked up plainly
              const segs = flat.segs; let i = 0;
              while (i + 1 < segs.length && segs[i + 1].s <= (end ? p - 1 : p)) i++;
              const sg = segs[i];
              if (sg.node) return [sg.node, (end ? p - 1 : p) - sg.s + (end ? 1 : 0)];
              if (end) { for (let k = i - 1; k >= 0; k--) if (segs[k].node) return [segs[k].node, segs[k].len]; }
              else { for (let k = i + 1; k < segs.length; k++) if (segs[k].node) return [segs[k].node, 0]; }
              return null;
            };
            const a = at(m.index, false), b = at(m.index + m[0].length, true);
            r.setStart(a[0], a[1]); r.setEnd(b[0], b[1]);
            r.deleteContents();
            if (t) r.insertNode(d.contentDocument.createTextNode(t));
            n++;
            cursor = m.index + t.length;
          }
        }
        const text = F.buildFlat(pg).text;
        d.remove();
        return [n, text];
      };
      return [run(true), run(false)];
    }, [html, q, repl, regex, wholeWord]);
    assert.deepEqual(out[0], out[1], `${html} ${q} → ${repl}`);
  }
});
