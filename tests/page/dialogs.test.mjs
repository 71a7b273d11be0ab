// The dialog kit in the real page: button order, stacked dialogs with
// topmost-only keys and focus return, the confirmation family, the busy
// overlay, and the text helpers.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, openPage } from './harness.mjs';

let host, browser, page, errors;

before(async () => {
  host = await startHost();
  browser = await launchBrowser();
  ({ page, errors } = await openPage(browser, host.url));
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1' ||
    document.getElementById('zvx-startup-failure'), null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

afterEach(async () => {
  await page.evaluate(() => {
    const root = document.getElementById('zvx-modal-root');
    while (root.lastElementChild) root.lastElementChild.querySelector('.x').click();
  });
});

// Past the kit's 30/40 ms initial focus: waited on the page's own clock, so
// its earlier timers have run even when the machine is slow.
const settle = () => page.evaluate(() => new Promise((r) => setTimeout(r, 60)));
const openCount = () => page.evaluate(() => document.getElementById('zvx-modal-root').children.length);

test('the action button comes first; the others keep their order', async () => {
  const cases = [
    { buttons: [{ label: 'キャンセル' }, { label: 'OK', primary: true }], want: [['OK', 'primary'], ['キャンセル', '']] },
    { buttons: [{ label: 'キャンセル' }, { label: '削除', warn: true }], want: [['削除', 'warn'], ['キャンセル', '']] },
    { buttons: [{ label: 'A' }, { label: 'B' }, { label: 'C', primary: true }, { label: 'D', warn: true }],
      want: [['C', 'primary'], ['A', ''], ['B', ''], ['D', 'warn']] },
    { buttons: undefined, want: [['閉じる', '']] },
  ];
  for (const c of cases) {
    const got = await page.evaluate((buttons) => {
      const h = ZVX.openModal({ title: 't', buttons });
      const out = [...h.wrap.querySelectorAll('.zvx-modal-foot button')]
        .map((b) => [b.textContent, b.classList.contains('primary') ? 'primary' : b.classList.contains('warn') ? 'warn' : '']);
      h.close();
      return out;
    }, c.buttons);
    assert.deepEqual(got, c.want);
  }
  // The three-way question keeps its order.
  const three = await page.evaluate(() => {
    ZVX.confirm3('変更を保存しますか？');
    return [...document.querySelectorAll('.zvx-modal-foot button')].map((b) => b.textContent);
  });
  assert.deepEqual(three, ['保存する', '保存しない', 'キャンセル']);
  // Wrapping buttons stay right-aligned and never shrink.
  const foot = await page.evaluate(() => {
    const f = getComputedStyle(document.querySelector('.zvx-modal-foot'));
    return [f.flexWrap, f.justifyContent];
  });
  assert.deepEqual(foot, ['wrap', 'flex-end']);
});

test('Escape closes only the top dialog and the focus returns inside the other', async () => {
  await page.evaluate(() => ZVX.openModal({ title: 'outer', body: '<input id="o1"><input id="o2">' }));
  await settle();
  await page.focus('#o2');
  await page.evaluate(() => ZVX.openModal({ title: 'inner', body: '<input id="i1">' }));
  await settle();
  assert.equal(await page.evaluate(() => document.activeElement.id), 'i1');
  await page.keyboard.press('Escape');
  assert.equal(await openCount(), 1);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'o2');
  // The outer dialog takes keys again: Tab from its last control wraps inside it.
  await page.keyboard.press('Tab');
  const inOuter = await page.evaluate(() => document.querySelector('.zvx-modal').contains(document.activeElement));
  assert.equal(inOuter, true);
  await page.keyboard.press('Escape');
  assert.equal(await openCount(), 0);
});

test('Escape leaves the dialog alone while a menu or an input conversion takes it', async () => {
  await page.evaluate(() => ZVX.openModal({ title: 't', body: '<textarea id="ta">edited</textarea>' }));
  await settle();
  // The shared edit-field menu shown over the dialog closes itself on Escape.
  await page.evaluate(() => {
    const m = document.createElement('div');
    m.id = 'zvxInlineCtx';
    m.className = 'tg-ctx zvx-inlinectx show';
    m.textContent = 'menu';
    document.body.appendChild(m);
  });
  await page.keyboard.press('Escape');
  assert.equal(await openCount(), 1);
  await page.evaluate(() => document.getElementById('zvxInlineCtx').remove());
  // An Escape that belongs to a Japanese conversion.
  await page.evaluate(() => document.getElementById('ta').dispatchEvent(
    new KeyboardEvent('keydown', { key: 'Escape', isComposing: true, bubbles: true })));
  assert.equal(await openCount(), 1);
  await page.keyboard.press('Escape');
  assert.equal(await openCount(), 0);
});

test('attachEscClose lets a keepOnEsc dialog close its own menu first', async () => {
  const r = await page.evaluate(async () => {
    let menuOpen = true;
    const h = ZVX.openModal({ title: 't', body: '<input id="k">', keepOnEsc: true });
    ZVX.attachEscClose(h, () => { if (menuOpen) { menuOpen = false; return true; } return false; });
    await new Promise((res) => setTimeout(res, 50));
    const esc = () => document.getElementById('k').dispatchEvent(
      new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    esc();
    const afterFirst = document.contains(h.wrap);
    esc();
    return [afterFirst, document.contains(h.wrap)];
  });
  assert.deepEqual(r, [true, false]);
});

test('Ctrl+Enter runs the action button once, and not while it is disabled', async () => {
  const r = await page.evaluate(async () => {
    window.__runs = 0;
    let release;
    const h = ZVX.openModal({
      title: 't', body: '<input id="x">',
      buttons: [{ label: 'キャンセル' }, {
        label: 'OK', primary: true,
        onClick: () => { window.__runs++; return new Promise((r) => { release = r; }); },
      }],
    });
    await new Promise((r) => setTimeout(r, 50));
    const press = () => document.getElementById('x').dispatchEvent(
      new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true, cancelable: true }));
    press();
    await new Promise((r) => setTimeout(r, 0));
    press();  // the commit is still running: the button is disabled
    await new Promise((r) => setTimeout(r, 0));
    const disabledWhileRunning = h.wrap.querySelector('button.primary').disabled;
    release(false);  // false keeps the dialog open
    await new Promise((r) => setTimeout(r, 20));
    return { runs: window.__runs, disabledWhileRunning, open: document.contains(h.wrap),
      enabled: !h.wrap.querySelector('button.primary').disabled };
  });
  assert.deepEqual(r, { runs: 1, disabledWhileRunning: true, open: true, enabled: true });
  await page.evaluate(() => document.getElementById('zvx-modal-root').lastElementChild.querySelector('.x').click());
  // A dialog with only a warn button runs it on Ctrl+Enter.
  const warn = await page.evaluate(async () => {
    const p = ZVX.confirm('消しますか？', { danger: true, okLabel: '削除' });
    await new Promise((r) => setTimeout(r, 50));
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
    return p;
  });
  assert.equal(warn, true);
});

test('confirmations answer every way of closing, and focus their default button', async () => {
  const r = await page.evaluate(async () => {
    const wait = () => new Promise((res) => setTimeout(res, 50));
    const out = {};
    let p = ZVX.confirm('よろしいですか？', { danger: true });
    await wait();
    // A dangerous action is no default: the box takes the focus, and plain
    // Enter does nothing.
    out.focus = document.activeElement.className;
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    out.stillOpen = !!document.querySelector('.zvx-modal');
    const wrap = document.querySelector('.zvx-modal');
    wrap.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    out.backdrop = await p;
    p = ZVX.confirm3('保存しますか？');
    await wait();
    document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    out.escape3 = await p;
    p = ZVX.alert('一行目\n<b>二行目</b>', {});
    await wait();
    out.alert = { title: document.querySelector('.zvx-modal h2').textContent,
      html: document.querySelector('.zvx-dialog-msg').innerHTML };
    document.querySelector('.zvx-modal .zvx-tb-btn').click();
    out.alertDone = (await p) === undefined;
    p = ZVX.host.confirmDialog('破棄しますか？', null, { okLabel: '破棄する', danger: true });
    await wait();
    out.hostTitle = document.querySelector('.zvx-modal h2').textContent;
    out.hostFirst = document.querySelector('.zvx-modal-foot button').outerHTML;
    document.querySelector('.zvx-modal-foot button').click();
    out.hostAnswer = await p;
    return out;
  });
  assert.deepEqual(r, {
    focus: 'zvx-modal-box sm', stillOpen: true, backdrop: false, escape3: 'cancel',
    alert: { title: 'お知らせ', html: '一行目<br>&lt;b&gt;二行目&lt;/b&gt;' }, alertDone: true,
    hostTitle: 'Zentrivox', hostFirst: '<button type="button" class="zvx-tb-btn warn">破棄する</button>', hostAnswer: true,
  });
});

test('a dialog takes the keys at once: Enter presses the default button, Tab skips ✕', async () => {
  const focused = () => page.evaluate(() => {
    const a = document.activeElement;
    return a && a.closest('.zvx-modal') ? (a.textContent || a.className) : 'outside';
  });
  // A notice: Enter is its OK.
  let p = page.evaluate(() => ZVX.alert('マニュアルを開けませんでした').then(() => 'closed'));
  await settle();
  assert.equal(await focused(), 'OK');
  await page.keyboard.press('Enter');
  assert.equal(await p, 'closed');
  // The unsaved-changes question: on 保存する, and Tab stays among the buttons.
  p = page.evaluate(() => ZVX.confirm3('未保存の変更があります。'));
  await settle();
  assert.equal(await focused(), '保存する');
  const order = [];
  for (let i = 0; i < 3; i++) { await page.keyboard.press('Tab'); order.push(await focused()); }
  assert.deepEqual(order, ['保存しない', 'キャンセル', '保存する']);
  await page.keyboard.press('Escape');
  assert.equal(await p, 'cancel');
  // A plain question: Enter is its OK.
  p = page.evaluate(() => ZVX.confirm('コピーしますか？'));
  await settle();
  await page.keyboard.press('Enter');
  assert.equal(await p, true);
});

test('keys that reach the document frame while a dialog is open act on the dialog', { timeout: 15000 }, async () => {
  // After a native menu the web view gives the focus back to the frame
  // that had it, not to the dialog that opened meanwhile.
  const toFrame = () => page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const p = fd.querySelector('.page p, .page h2, .page h1');
    p.setAttribute('tabindex', '-1');
    p.focus();
    return document.activeElement.id;
  });
  let p = page.evaluate(() => ZVX.confirm3('未保存の変更があります。'));
  await settle();
  assert.equal(await toFrame(), 'docFrame');
  await page.keyboard.press('Escape');
  assert.equal(await p, 'cancel');
  p = page.evaluate(() => ZVX.confirm('続けますか？'));
  await settle();
  await toFrame();
  // Any key brings the focus to the dialog; then its default button takes Enter.
  await page.keyboard.press('Shift');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'OK');
  await page.keyboard.press('Enter');
  assert.equal(await p, true);
  await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('[tabindex="-1"]')?.removeAttribute('tabindex'));
});

test('keys typed right after a dialog opens land in its field, also while the page is busy', async () => {
  // The document frame has the keys, as while editing; the dialog opens
  // and the page is held for a while just after, as by a long document.
  await page.evaluate(() => {
    const fd = document.getElementById('docFrame').contentDocument;
    const p = fd.querySelector('.page p, .page h2, .page h1');
    p.setAttribute('tabindex', '-1');
    p.focus();
    window.__frameKeys = [];
    fd.addEventListener('keydown', (e) => window.__frameKeys.push(e.key), { capture: true });
    const input = document.createElement('input');
    input.id = 'typeAheadField';
    input.value = '前の値';
    ZVX.openModal({ title: '名前', body: input, buttons: [{ label: 'OK', primary: true }] });
    setTimeout(() => { const end = performance.now() + 200; while (performance.now() < end) { /* busy */ } }, 0);
  });
  await page.keyboard.type('abc');
  await settle();
  const got = await page.evaluate(() => ({
    value: document.getElementById('typeAheadField').value,
    inFrame: window.__frameKeys,
  }));
  // The old value was selected, so the typed text replaces it.
  assert.deepEqual(got, { value: 'abc', inFrame: [] });
  await page.evaluate(() => ZVX.docapi.frameDoc().querySelector('[tabindex="-1"]')?.removeAttribute('tabindex'));
});

test('editText puts the caret at the end and hands the text to onOk', async () => {
  const r = await page.evaluate(async () => {
    let got = null;
    ZVX.editText({ title: 'メモ', value: 'abc', onOk: (v) => { got = v; } });
    await new Promise((res) => setTimeout(res, 80));
    const ta = document.getElementById('etText');
    const caret = [ta.selectionStart, ta.selectionEnd, document.activeElement === ta];
    ta.value = 'abc\ndef';
    ta.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
    await new Promise((res) => setTimeout(res, 20));
    return { caret, got, open: !!document.querySelector('.zvx-modal') };
  });
  assert.deepEqual(r, { caret: [3, 3, true], got: 'abc\ndef', open: false });
});

test('nested busy states keep the overlay until the outermost done', async () => {
  const r = await page.evaluate(() => {
    const st = () => ({ on: document.getElementById('zvxBusy').classList.contains('on'),
      body: document.body.classList.contains('zvx-busy-on'),
      msg: document.querySelector('#zvxBusy .zvx-busy-msg').textContent });
    const out = [];
    const outer = ZVX.busy('保存しています…');
    const inner = ZVX.busy();
    out.push(st());
    inner();
    out.push(st());
    inner();  // a second call does not end the outer state
    out.push(st());
    outer();
    out.push(st());
    out.push(document.getElementById('zvxBusy').parentNode === document.body);
    return out;
  });
  assert.deepEqual(r, [
    { on: true, body: true, msg: '処理しています…' },
    { on: true, body: true, msg: '保存しています…' },
    { on: true, body: true, msg: '保存しています…' },
    { on: false, body: false, msg: '保存しています…' },
    true,
  ]);
  // The overlay's appearance is delayed by the stylesheet, not by a timer.
  const anim = await page.evaluate(() => {
    const done = ZVX.busy();
    const cs = getComputedStyle(document.getElementById('zvxBusy'));
    const out = [cs.animationDelay, cs.animationDuration, cs.opacity, cs.zIndex];
    done();
    return out;
  });
  assert.deepEqual(anim, ['0.3s', '0.12s', '0', '1400']);

  // A dialog opened while the overlay is up lies above it and takes clicks.
  const hit = await page.evaluate(async () => {
    const done = ZVX.busy('保存しています…');
    const answered = ZVX.alert('失敗しました');
    await new Promise((res) => setTimeout(res, 450));  // past the overlay's delay
    const b = document.querySelector('.zvx-modal-foot button');
    const r = b.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    b.click();
    await answered;
    done();
    return top === b;
  });
  assert.equal(hit, true);
});

test('where the window draws its own cover, that cover is the overlay, and it steps aside for a dialog', async () => {
  const r = await page.evaluate(async () => {
    const calls = [];
    const own = ZVX.host.cover;
    ZVX.host.cover = (text, now) => { calls.push([text, now]); return Promise.resolve(); };
    const veil = () => { const el = document.getElementById('zvxBusy'); return !!el && el.classList.contains('on'); };
    const veils = [];
    try {
      const outer = ZVX.busy('保存しています…');
      const inner = ZVX.busy();
      calls.push('now');
      await ZVX.busyNow();
      veils.push(veil());
      calls.push('inner done');
      inner();
      calls.push('dialog');
      const answered = ZVX.alert('失敗しました');
      document.querySelector('.zvx-modal-foot button').click();
      await answered;
      calls.push('outer done');
      outer();
      outer();
      veils.push(veil(), document.body.classList.contains('zvx-busy-on'));
    } finally {
      ZVX.host.cover = own;
    }
    return { calls, veils };
  });
  assert.deepEqual(r.calls, [
    ['保存しています…', false], ['処理しています…', false],
    'now', ['処理しています…', true],
    'inner done', ['保存しています…', true],
    // The dialog must be answerable: nothing of the page lies above the window's cover.
    'dialog', [null, false], ['保存しています…', true],
    'outer done', [null, false],
  ]);
  assert.deepEqual(r.veils, [false, false, false], 'the page draws no veil of its own');
});

test('text helpers: esc, jsonEmbed, plainToBr and brToPlain', async () => {
  const r = await page.evaluate(() => {
    const values = [{ a: '</script>--!>' }, { c: '<!-- x -->', n: [1, '>'] }, 'a<b'];
    return {
      embeds: values.map((v) => {
        const t = ZVX.jsonEmbed(v);
        return { clean: !/[<>]/.test(t), same: JSON.stringify(JSON.parse(t)) === JSON.stringify(v) };
      }),
      first: ZVX.jsonEmbed({ a: '</script>--!>' }),
      esc: [ZVX.esc(null), ZVX.esc(undefined), ZVX.esc(0), ZVX.esc('<a href="x">&\'</a>')],
      br: ZVX.plainToBr('1 < 2\r\nzwei\rdrei'),
      back: (() => {
        const d = document.createElement('div');
        d.innerHTML = ZVX.plainToBr('a<b\nc') + '<!-- note -->';
        return [ZVX.brToPlain(d), ZVX.brToPlain(null)];
      })(),
    };
  });
  assert.deepEqual(r.embeds, [{ clean: true, same: true }, { clean: true, same: true }, { clean: true, same: true }]);
  assert.equal(r.first, '{"a":"\\u003c/script\\u003e--!\\u003e"}');
  assert.deepEqual(r.esc, ['', '', '0', '&lt;a href=&quot;x&quot;&gt;&amp;\'&lt;/a&gt;']);
  assert.equal(r.br, '1 &lt; 2<br />zwei<br />drei');
  assert.deepEqual(r.back, ['a<b\nc', '']);
  assert.deepEqual(errors, []);
});
