// Time schedule editor (ZVX.timeschedEditor): the first date, the hours of
// a day and the number of hour rows of a schedule, and which rows are
// shown. The rows' contents are parts placed on the page; the editor only
// carries them over by their (day, hour) key.
//
// Invariants:
// - Row i of the layout is on day ⌊i / h⌋ at hour start + (i mod h), where
//   h is the number of hours of a day: a count above h goes on to the next
//   day from the start hour.
// - Contents stay in the model while the dialog is open, also those a
//   smaller range leaves out; only the rows of the layout are written.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'];
  var MAX_COUNT = 400;
  var SUMMARY_MAX = 80;
  var HINT = '各行左のチェックで表示/非表示（外すと表示・印刷で隠れます。編集中は薄く表示）。「空の行を表示」で内容の無い行のチェックを一括ON/OFF。' +
    '内容は本文キャンバスで各行にパーツを挿入します。開始/終了/時間数を変えると範囲外の内容は OK で削除されます。';

  function esc(s) { return ZVX.esc(s); }
  function pad2(n) { return (n < 10 ? '0' : '') + n; }
  function clampInt(v, lo, hi, dflt) {
    var n = parseInt(v, 10);
    return isFinite(n) ? Math.max(lo, Math.min(hi, n)) : dflt;
  }
  function key(day, hour) { return day + ':' + hour; }

  /** Hours of one day. */
  function perDay(m) { return Math.max(1, m.end - m.start + 1); }

  /** The rows of the layout, in order: {day, hour, key}. */
  function rowsOf(m) {
    var h = perDay(m), out = [];
    for (var i = 0; i < m.count; i++) {
      var day = Math.floor(i / h), hour = m.start + (i % h);
      out.push({ day: day, hour: hour, key: key(day, hour) });
    }
    return out;
  }

  /** "2026/07/13(月)" of day n. */
  function dateLabel(m, n) {
    var dt = new Date(m.y, m.mo - 1, m.d + n);
    return String(dt.getFullYear()).padStart(4, '0') + '/' + pad2(dt.getMonth() + 1) + '/' + pad2(dt.getDate()) + '(' + WEEKDAYS[dt.getDay()] + ')';
  }

  /**
   * Reads a time schedule.
   * @param {Element} el  div.zvx-timesched
   * @returns {{y:number, mo:number, d:number, start:number, end:number, count:number, hide:Object<string,boolean>, cells:Object<string,string>}}
   */
  function parseTimesched(el) {
    var parts = String(el.getAttribute('data-date') || '').split('-').map(function (t) { return /^\s*\d+\s*$/.test(t) ? Number(t) : NaN; });
    var dt = parts.length === 3 && parts.every(isFinite) ? new Date(parts[0], parts[1] - 1, parts[2]) : null;
    if (!dt || isNaN(dt.getTime())) { var now = new Date(); dt = new Date(now.getFullYear(), now.getMonth(), now.getDate()); }
    var start = clampInt(el.getAttribute('data-start'), 0, 23, 9);
    var end = Math.max(start, clampInt(el.getAttribute('data-end'), 0, 23, 23));
    var count = parseInt(el.getAttribute('data-count'), 10);
    if (!isFinite(count) || count === 0) count = end - start + 1;
    var m = {
      y: dt.getFullYear(), mo: dt.getMonth() + 1, d: dt.getDate(), start: start, end: end,
      count: Math.max(1, Math.min(MAX_COUNT, count)), hide: {}, cells: {}
    };
    var days = Array.prototype.filter.call(el.children, function (c) { return c.classList.contains('ts-day'); });
    days.forEach(function (day, n) {
      Array.prototype.forEach.call(day.children, function (row) {
        if (!row.classList.contains('ts-row')) return;
        var h = row.getAttribute('data-h');
        if (!/^\s*\d+\s*$/.test(h || '')) return;
        var k = key(n, Number(h));
        if (row.classList.contains('ts-hh')) m.hide[k] = true;
        var body = Array.prototype.filter.call(row.children, function (c) { return c.classList.contains('ts-body'); })[0];
        var html = body ? ZVX.editor.cleanHtml(body.innerHTML).trim() : '';
        if (html) m.cells[k] = html;
      });
    });
    return m;
  }

  /**
   * The schedule's HTML: one day block per day of the layout, one row per hour.
   * @param {Object} m  a model as parseTimesched gives it
   */
  function genTimeschedHtml(m) {
    var lines = ['<div class="zvx-timesched" data-date="' + m.y + '-' + pad2(m.mo) + '-' + pad2(m.d) + '" data-start="' + m.start +
      '" data-end="' + m.end + '" data-count="' + m.count + '">'];
    var day = -1;
    rowsOf(m).forEach(function (r) {
      if (r.day !== day) {
        if (day >= 0) lines.push('  </div>');
        day = r.day;
        lines.push('  <div class="ts-day">', '    <div class="ts-date">' + dateLabel(m, day) + '</div>');
      }
      lines.push('    <div class="ts-row' + (m.hide[r.key] ? ' ts-hh' : '') + '" data-d="' + r.day + '" data-h="' + r.hour +
        '"><div class="ts-time">' + pad2(r.hour) + ':00</div><div class="ts-body">' + (m.cells[r.key] || '') + '</div></div>');
    });
    if (day >= 0) lines.push('  </div>');
    lines.push('</div>');
    return lines.join('\n');
  }

  /** What the list shows of a row's content. */
  function summary(html) {
    if (!html) return '（空き）';
    var tpl = document.createElement('template');
    tpl.innerHTML = html;
    var text = String(tpl.content.textContent || '').replace(/\s+/g, ' ').trim();
    if (!text) return '（パーツ）';
    return text.length > SUMMARY_MAX ? text.slice(0, SUMMARY_MAX) : text;
  }

  function hourOptions() {
    var out = '';
    for (var h = 0; h < 24; h++) out += '<option value="' + h + '">' + pad2(h) + ':00</option>';
    return out;
  }

  function bodyHtml() {
    return '<div class="ch-ed"><div class="ch-rest">' +
      '<div class="ch-cards">' +
      '<div class="zvx-field ch-card"><label>日付</label><input type="date" class="ts-f-date"></div>' +
      '<div class="zvx-field ch-card"><label>開始時間</label><select class="ts-f-start">' + hourOptions() + '</select></div>' +
      '<div class="zvx-field ch-card"><label>終了時間</label><select class="ts-f-end">' + hourOptions() + '</select></div>' +
      '<div class="zvx-field ch-card"><label>時間数</label><input type="number" class="ts-f-count" min="1" max="400" step="1"></div>' +
      '<div class="zvx-field ch-card"><label>&nbsp;</label><label class="ch-lab"><input type="checkbox" class="ts-f-empty"> 空の行を表示</label></div>' +
      '</div><div class="fnote ch-hint">' + esc(HINT) + '</div><div class="ts-list"></div></div></div>';
  }

  /**
   * Opens the editor on a time schedule.
   * @param {Element} partEl  the schedule or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.zvx-timesched') : null;
    if (!el) return null;
    var m = parseTimesched(el);
    var startHtml = genTimeschedHtml(m);
    var handle = ZVX.openModal({
      title: 'タイムスケジュールを編集', size: 'wide', nopad: true, body: bodyHtml(), initialFocus: '.ts-f-date',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var q = function (s) { return handle.body.querySelector(s); };
    var list = q('.ts-list');

    function commit() { return ZVX.treeKit.commitPart(el, genTimeschedHtml(m), startHtml, 'タイムスケジュールを反映しました'); }

    function emptyRows() { return rowsOf(m).filter(function (r) { return !m.cells[r.key]; }); }

    function syncEmptyBox() {
      var empty = emptyRows();
      q('.ts-f-empty').checked = !(empty.length && empty.every(function (r) { return m.hide[r.key]; }));
    }

    function render() {
      var html = '', day = -1;
      rowsOf(m).forEach(function (r) {
        if (r.day !== day) {
          if (day >= 0) html += '</div>';
          day = r.day;
          html += '<div class="ts-l-day"><div class="ts-l-date">' + esc(dateLabel(m, day)) + '</div>';
        }
        html += '<label class="ch-row ts-l-row' + (m.hide[r.key] ? ' ch-off' : '') + '"><input type="checkbox" class="ts-l-show" data-k="' + r.key + '"' +
          (m.hide[r.key] ? '' : ' checked') + '><span class="ts-l-time">' + pad2(r.hour) + ':00</span>' +
          '<span class="ts-l-sum">' + esc(summary(m.cells[r.key])) + '</span></label>';
      });
      if (day >= 0) html += '</div>';
      list.innerHTML = html;
      syncEmptyBox();
    }

    /** After a change of the range: flags outside the layout go, the fields show the values. */
    function relayout() {
      var inside = {};
      rowsOf(m).forEach(function (r) { inside[r.key] = true; });
      Object.keys(m.hide).forEach(function (k) { if (!inside[k]) delete m.hide[k]; });
      fillFields();
      render();
    }

    function fillFields() {
      q('.ts-f-date').value = String(m.y).padStart(4, '0') + '-' + pad2(m.mo) + '-' + pad2(m.d);
      q('.ts-f-start').value = String(m.start);
      q('.ts-f-end').value = String(m.end);
      q('.ts-f-count').value = String(m.count);
    }

    q('.ts-f-date').addEventListener('change', function (e) {
      var p = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(e.target.value);
      var dt = p ? new Date(Number(p[1]), Number(p[2]) - 1, Number(p[3])) : null;
      if (dt && !isNaN(dt.getTime())) { m.y = dt.getFullYear(); m.mo = dt.getMonth() + 1; m.d = dt.getDate(); }
      fillFields();
      render();
    });
    q('.ts-f-start').addEventListener('change', function (e) {
      var follow = m.count === perDay(m);
      m.start = clampInt(e.target.value, 0, 23, m.start);
      if (m.end < m.start) m.end = m.start;
      if (follow) m.count = perDay(m);
      relayout();
    });
    q('.ts-f-end').addEventListener('change', function (e) {
      var follow = m.count === perDay(m);
      m.end = clampInt(e.target.value, 0, 23, m.end);
      if (m.start > m.end) m.start = m.end;
      if (follow) m.count = perDay(m);
      relayout();
    });
    q('.ts-f-count').addEventListener('change', function (e) {
      m.count = clampInt(e.target.value, 1, MAX_COUNT, m.count);
      relayout();
    });
    q('.ts-f-empty').addEventListener('change', function (e) {
      var show = e.target.checked;
      emptyRows().forEach(function (r) { if (show) delete m.hide[r.key]; else m.hide[r.key] = true; });
      render();
    });
    list.addEventListener('change', function (e) {
      var box = e.target.closest('.ts-l-show');
      if (!box) return;
      var k = box.getAttribute('data-k');
      if (box.checked) delete m.hide[k]; else m.hide[k] = true;
      box.closest('.ts-l-row').classList.toggle('ch-off', !box.checked);
      syncEmptyBox();
    });
    fillFields();
    render();
    return handle;
  }

  ZVX.timeschedEditor = { open: open, parseTimesched: parseTimesched, genTimeschedHtml: genTimeschedHtml };
})();
