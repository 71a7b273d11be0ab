// Calendar grid editor (ZVX.calendarEditor.open): the period, the first
// weekday and the shown weekdays of a calendar, and its notes edited in a
// grid of all seven weekdays with a rectangular selection, keys and a
// clipboard of its own.
//
// Invariants:
// - The grid always shows seven columns; hidden weekdays are dimmed here
//   and left out only in the written part.
// - Slots are addressed by (row, column) of the layout; a blank slot holds
//   no day and never takes a note.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var C = ZVX.calendarKit;

  var MAX_ROWS = 53;

  function esc(s) { return ZVX.esc(s); }
  function pad2(n) { return (n < 10 ? '0' : '') + n; }
  function clip(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }
  /** A note as one TSV field: tabs and line breaks become spaces. */
  function tsvField(t) { return String(t || '').replace(/[\t\r\n]+/g, ' '); }

  /** The rectangle of strings of a TSV text: CR removed, one trailing newline dropped. */
  function parseTsv(text) {
    var t = String(text || '').replace(/\r/g, '');
    if (t.slice(-1) === '\n') t = t.slice(0, -1);
    return t === '' ? [] : t.split('\n').map(function (line) { return line.split('\t'); });
  }

  function bodyHtml(m) {
    var wd = C.WEEKDAYS.map(function (name, i) {
      return '<label class="ch-lab"><input type="checkbox" class="cl-wd" data-wd="' + i + '"' + (m.hideWd.indexOf(i) < 0 ? ' checked' : '') + '> ' + name + '</label>';
    }).join('');
    return '<div class="ch-ed">' +
      '<div class="ch-rest cl-rest"><div class="ch-cards">' +
      '<div class="zvx-field ch-card"><label>開始年月日</label><input type="date" class="cl-start"></div>' +
      '<div class="zvx-field ch-card"><label>日数</label><input type="number" class="cl-days" min="1" max="366" step="1"></div>' +
      '<div class="zvx-field ch-card"><label>行数（週）</label><input type="number" class="cl-rows" min="1" max="53" step="1"></div>' +
      '<div class="zvx-field ch-card"><label>週の開始</label><select class="cl-wkst"><option value="0">日曜</option><option value="1">月曜</option></select></div>' +
      '<div class="zvx-field ch-card cl-wds"><label>表示する曜日</label><div class="ch-ticks">' + wd + '</div></div>' +
      '</div>' +
      '<div class="fnote ch-hint">セルをクリックして選び、Enter・F2・ダブルクリックでメモを編集します（文字を打つとそのまま書き始めます）。' +
      'Shift＋矢印・ドラッグで範囲を選び、Delete で消去、Ctrl+C / Ctrl+X / Ctrl+V でコピー・切り取り・貼り付け（表計算ソフトとも TSV でやりとりできます）。' +
      '外した曜日は薄く表示され、パーツには書き出されません。</div>' +
      '<div class="cl-grid" tabindex="0"></div></div></div>';
  }

  /**
   * Opens the editor on a calendar.
   * @param {Element} partEl  the table or an element inside it; a day cell
   *   is selected first
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('table.zvx-calendar') : null;
    if (!el) return null;
    var api = ZVX.calendarEditor;
    var m = api.parseCalendar(el);
    var startHtml = api.genCalendarHtml(m);
    var handle = ZVX.openModal({
      title: 'カレンダーを編集', size: 'wide', nopad: true, body: bodyHtml(m), initialFocus: '.cl-grid',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var q = function (s) { return handle.body.querySelector(s); };
    var grid = q('.cl-grid');
    var L = C.layout(m);
    var active = { r: 0, c: 0 }, anchor = { r: 0, c: 0 };
    var own = null;     // the editor's own copy: a rectangle of strings
    var dragging = false;

    function commit() {
      var html = api.genCalendarHtml(m);
      return ZVX.treeKit.commitPart(el, html, startHtml, 'カレンダーを反映しました');
    }

    function fillFields() {
      q('.cl-start').value = String(m.y).padStart(4, '0') + '-' + pad2(m.mo) + '-' + pad2(m.d);
      q('.cl-days').value = String(m.days);
      q('.cl-rows').value = String(L.rows);
      q('.cl-wkst').value = String(m.wkst);
    }

    function relayout() {
      L = C.layout(m);
      active = { r: clip(active.r, 0, L.rows - 1), c: active.c };
      anchor = { r: clip(anchor.r, 0, L.rows - 1), c: anchor.c };
      fillFields();
      render();
    }

    function rect() {
      return { r0: Math.min(active.r, anchor.r), r1: Math.max(active.r, anchor.r), c0: Math.min(active.c, anchor.c), c1: Math.max(active.c, anchor.c) };
    }

    function render() {
      var R = rect();
      var html = '<table class="cl-table"><thead><tr>';
      for (var c = 0; c < 7; c++) {
        var wd = L.weekday(c);
        html += '<th class="' + C.wdClass(wd) + (m.hideWd.indexOf(wd) >= 0 ? ' ch-off' : '') + '">' + C.WEEKDAYS[wd] + '</th>';
      }
      html += '</tr></thead><tbody>';
      for (var r = 0; r < L.rows; r++) {
        html += '<tr>';
        for (c = 0; c < 7; c++) {
          var i = L.dayAt(r, c);
          var cls = [C.wdClass(L.weekday(c)), i < 0 ? 'blank' : 'day'];
          if (m.hideWd.indexOf(L.weekday(c)) >= 0) cls.push('ch-off');
          if (r >= R.r0 && r <= R.r1 && c >= R.c0 && c <= R.c1) cls.push('sel');
          if (r === active.r && c === active.c) cls.push('act');
          html += '<td class="' + cls.join(' ').trim() + '" data-r="' + r + '" data-c="' + c + '">' +
            (i < 0 ? '' : '<span class="dn">' + esc(C.dayLabel(m, i)) + '</span><div class="nt">' + ZVX.plainToBr(m.notes[i] || '') + '</div>') + '</td>';
        }
        html += '</tr>';
      }
      grid.innerHTML = html + '</tbody></table>';
      var act = grid.querySelector('td.act');
      if (act && act.scrollIntoView) act.scrollIntoView({ block: 'nearest' });
    }

    function setNote(i, text) {
      if (i < 0) return;
      if (text) m.notes[i] = text; else delete m.notes[i];
    }

    function editActive(initial) {
      var i = L.dayAt(active.r, active.c);
      if (i < 0) return;
      C.noteDialog(initial !== undefined ? initial : (m.notes[i] || ''), function (text) {
        setNote(i, text);
        render();
        grid.focus();
      });
    }

    function eachSelected(fn) {
      var R = rect();
      for (var r = R.r0; r <= R.r1; r++) for (var c = R.c0; c <= R.c1; c++) fn(L.dayAt(r, c), r, c);
    }

    function copy() {
      var R = rect();
      var out = [];
      for (var r = R.r0; r <= R.r1; r++) {
        var line = [];
        for (var c = R.c0; c <= R.c1; c++) { var i = L.dayAt(r, c); line.push(i < 0 ? '' : (m.notes[i] || '')); }
        out.push(line);
      }
      own = out;
      var tsv = out.map(function (line) { return line.map(tsvField).join('\t'); }).join('\n');
      return ZVX.host.invoke('clipboard_write_text', { text: tsv }).catch(function () { /* the editor keeps its own copy */ });
    }

    function clearSelection() { eachSelected(function (i) { setNote(i, ''); }); render(); }

    function paste() {
      var from = own ? Promise.resolve(own)
        : ZVX.host.invoke('clipboard_read_text', {}).then(function (t) { return parseTsv(typeof t === 'string' ? t : ''); }, function () { return []; });
      return from.then(function (rows) {
        if (!rows.length) return;
        var w = 0;
        rows.forEach(function (line, dr) {
          w = Math.max(w, line.length);
          line.forEach(function (v, dc) {
            var r = active.r + dr, c = active.c + dc;
            if (r >= L.rows || c >= 7) return;
            setNote(L.dayAt(r, c), String(v).trim());
          });
        });
        anchor = { r: active.r, c: active.c };
        active = { r: Math.min(L.rows - 1, active.r + rows.length - 1), c: Math.min(6, active.c + w - 1) };
        render();
      });
    }

    function move(dr, dc, extend) {
      active = { r: clip(active.r + dr, 0, L.rows - 1), c: clip(active.c + dc, 0, 6) };
      if (!extend) anchor = { r: active.r, c: active.c };
      render();
    }

    grid.addEventListener('keydown', function (e) {
      if (e.isComposing || e.keyCode === 229) return;
      var ctrl = e.ctrlKey || e.metaKey;
      var k = e.key;
      var done = true;
      if (k === 'ArrowUp') move(-1, 0, e.shiftKey);
      else if (k === 'ArrowDown') move(1, 0, e.shiftKey);
      else if (k === 'ArrowLeft') move(0, -1, e.shiftKey);
      else if (k === 'ArrowRight') move(0, 1, e.shiftKey);
      else if (k === 'Tab' && !ctrl && !e.altKey) move(0, e.shiftKey ? -1 : 1, false);
      else if (ctrl && !e.altKey && (k === 'a' || k === 'A')) { anchor = { r: 0, c: 0 }; active = { r: L.rows - 1, c: 6 }; render(); }
      else if (ctrl && !e.altKey && (k === 'c' || k === 'C')) copy();
      else if (ctrl && !e.altKey && (k === 'x' || k === 'X')) { copy(); clearSelection(); }
      else if (ctrl && !e.altKey && (k === 'v' || k === 'V')) paste();
      else if ((k === 'Enter' && !ctrl) || k === 'F2') editActive();
      else if (k === 'Delete' || k === 'Backspace') clearSelection();
      else if (k.length === 1 && !ctrl && !e.altKey) editActive(k);
      else done = false;
      if (done) { e.preventDefault(); e.stopPropagation(); }
    });

    function slotOf(e) {
      var td = e.target.closest && e.target.closest('td[data-r]');
      return td && grid.contains(td) ? { r: Number(td.getAttribute('data-r')), c: Number(td.getAttribute('data-c')) } : null;
    }
    grid.addEventListener('mousedown', function (e) {
      var s = slotOf(e);
      if (!s || e.button !== 0) return;
      active = s;
      if (!e.shiftKey) anchor = { r: s.r, c: s.c };
      dragging = true;
      render();
      grid.focus();
      e.preventDefault();
    });
    grid.addEventListener('mousemove', function (e) {
      if (!dragging || !(e.buttons & 1)) { dragging = false; return; }
      var s = slotOf(e);
      if (s && (s.r !== active.r || s.c !== active.c)) { active = s; render(); }
    });
    grid.addEventListener('mouseup', function () { dragging = false; });
    grid.addEventListener('dblclick', function (e) { if (slotOf(e)) editActive(); });

    q('.cl-start').addEventListener('change', function (e) {
      var p = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(e.target.value);
      var dt = p ? new Date(Number(p[1]), Number(p[2]) - 1, Number(p[3])) : null;
      if (dt && !isNaN(dt.getTime())) { m.y = dt.getFullYear(); m.mo = dt.getMonth() + 1; m.d = dt.getDate(); }
      relayout();
    });
    q('.cl-days').addEventListener('change', function (e) {
      var n = parseInt(e.target.value, 10);
      if (isFinite(n)) m.days = clip(n, 1, C.MAX_DAYS);
      relayout();
    });
    q('.cl-rows').addEventListener('change', function (e) {
      var n = parseInt(e.target.value, 10);
      if (isFinite(n)) m.days = clip(clip(n, 1, MAX_ROWS) * 7 - L.lead, 1, C.MAX_DAYS);
      relayout();
    });
    q('.cl-wkst').addEventListener('change', function (e) { m.wkst = e.target.value === '1' ? 1 : 0; relayout(); });
    q('.cl-wds').addEventListener('change', function (e) {
      var box = e.target.closest('.cl-wd');
      if (!box) return;
      var wd = Number(box.getAttribute('data-wd'));
      var hide = m.hideWd.filter(function (x) { return x !== wd; });
      if (!box.checked) hide.push(wd);
      // A calendar keeps at least one weekday: a table without columns shows nothing.
      if (hide.length >= 7) { box.checked = true; ZVX.toast('曜日は1つ以上表示してください'); return; }
      m.hideWd = hide.sort();
      render();
    });

    // Opened from a day cell: that day is selected first.
    var fromDay = partEl.closest('td.day[data-i]');
    if (fromDay && el.contains(fromDay)) {
      var i0 = Number(fromDay.getAttribute('data-i'));
      for (var r = 0; r < L.rows; r++) for (var c = 0; c < 7; c++) if (L.dayAt(r, c) === i0) { active = { r: r, c: c }; anchor = { r: r, c: c }; }
    }
    fillFields();
    render();
    return handle;
  }

  ZVX.calendarEditor = Object.assign(ZVX.calendarEditor || {}, { open: open, parseTsv: parseTsv });
})();
