// Steps the chart, diagram, calendar and schedule tests run in Chromium
// and in WebKitGTK alike: each is a self-contained function evaluated in
// the application page, waiting only on the page's own state.

/** The catalogue parts of these editors, with the selector of their root element. */
export const PART_ROOTS = {
  pie: '.zvx-pie', bar: '.zvx-bar', radar: '.zvx-radar', pipeline: '.pipeline', matrix: '.matrix',
  gantt: '.gantt', calendar: '.zvx-calendar', timesched: '.zvx-timesched',
};

/**
 * Every catalogue variant of the parts: inserted, opened with its editor,
 * closed with OK. Resolves to [{type, index, modal, same, undoAdded, toast}].
 */
export const CATALOGUE_PROBE = async (roots) => {
  const settled = async (fn) => {
    for (let i = 0; i < 500 && !fn(); i++) await new Promise((r) => setTimeout(r, 10));
  };
  const root = () => document.getElementById('zvx-modal-root');
  const snapshot = () => ({
    html: ZVX.docapi.exportHtml(false).replace(/"savedAt":"[^"]*"/, ''),
    undo: ZVX.editorKit.state.undoStack.length,
  });
  const out = [];
  for (const [type, sel] of Object.entries(roots)) {
    const d = ZVX.registry.find((x) => x.type === type);
    const list = [d.html, ...(d.variants || []).map((v) => v.html)];
    for (let index = 0; index < list.length; index++) {
      ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
        '<div class="page"><div class="page-body"></div></div></body></html>', null, 't.html');
      ZVX.editor.setMode('edit');
      ZVX.editor.insertHtmlRelative(null, list[index], 'inside');
      const before = snapshot();
      ZVX.openerOf(ZVX.docapi.frameDoc().querySelector(sel)).open();
      const modal = root().children.length;
      document.getElementById('zvxToast').textContent = '';
      root().lastElementChild.querySelector('.zvx-modal-foot button.primary').click();
      await settled(() => !root().children.length);
      const after = snapshot();
      out.push({ type, index, modal, same: after.html === before.html, undoAdded: after.undo - before.undo,
        toast: document.getElementById('zvxToast').textContent });
    }
  }
  return out;
};

/**
 * The main editing steps: a pie value typed into its dialog, the Gantt's
 * bars, and the calendar of July 2026 with a note. Resolves to what the
 * document holds afterwards.
 */
export const EDIT_PROBE = async () => {
  const settled = async (fn) => {
    for (let i = 0; i < 500 && !fn(); i++) await new Promise((r) => setTimeout(r, 10));
  };
  const root = () => document.getElementById('zvx-modal-root');
  const top = (s) => root().lastElementChild.querySelector(s);
  const fd = () => ZVX.docapi.frameDoc();
  const undo = () => ZVX.editorKit.state.undoStack.length;
  const pressOk = async () => {
    const n = root().children.length;
    top('.zvx-modal-foot button.primary').click();
    await settled(() => root().children.length < n);
  };
  const type = (el, value) => { el.value = value; el.dispatchEvent(new Event('input', { bubbles: true })); el.dispatchEvent(new Event('change', { bubbles: true })); };
  const pie = ZVX.registry.find((x) => x.type === 'pie').html;
  const cal = ZVX.registry.find((x) => x.type === 'calendar').html;
  ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="tc-slate td-comfort">' +
    '<div class="page"><div class="page-body">' + pie + cal + '</div></div></body></html>', null, 't.html');
  ZVX.editor.setMode('edit');
  const u0 = undo();

  ZVX.openerOf(fd().querySelector('.zvx-pie')).open();
  type(top('.ch-row[data-i="2"] .ch-val'), '48');
  const previewStops = top('iframe').contentDocument.querySelector('.pie-disc').style.backgroundImage;
  await pressOk();
  const disc = fd().querySelector('.zvx-pie .pie-disc').getAttribute('style');
  const pieUndo = undo() - u0;

  // A day cell opens the calendar editor on that day; typing starts its note.
  ZVX.calendarEditor.open(fd().querySelector('.zvx-calendar td.day[data-i="4"]'));
  const grid = top('.cl-grid');
  grid.dispatchEvent(new KeyboardEvent('keydown', { key: '祭', bubbles: true, cancelable: true }));
  await settled(() => root().children.length === 2);
  const typed = top('textarea').value;
  top('textarea').value = '夏祭り\n18時〜  ';
  await pressOk();
  const gridNote = grid.querySelector('td.act .nt').innerHTML;
  await pressOk();
  const table = fd().querySelector('.zvx-calendar');
  return {
    previewStops, disc, pieUndo, typed, gridNote,
    lead: table.querySelectorAll('tbody tr:first-child td.empty').length,
    rows: table.querySelectorAll('tbody tr').length,
    note: table.querySelector('td[data-i="4"] .note').innerHTML,
    notes: table.getAttribute('data-notes'),
    undo: undo() - u0,
  };
};

/**
 * Resolves once the topmost dialog has taken the keyboard focus (it does
 * so shortly after it opens): typing before that could land in the field
 * the dialog focuses a moment later.
 */
export const dialogFocused = (page) => page.waitForFunction(() => {
  const top = document.getElementById('zvx-modal-root').lastElementChild;
  return !!top && top.contains(document.activeElement);
});
