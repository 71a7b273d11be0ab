// Calendar part (ZVX.calendarEditor): the model of a calendar table, its
// layout, reading and writing, and the note dialog of a single day cell on
// the page. The grid editor dialog is in calendar-editor.js.
//
// Invariants:
// - Notes belong to day numbers (days since the start date), never to
//   dates: a new start date only relabels the days.
// - data-notes keeps every non-empty note, also those of days a shorter
//   period cuts off, so they come back when the period grows again; the
//   visible cells win over the attribute when read.
// - A note is plain text; markup typed into a cell is reduced to its text.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'];
  var MAX_DAYS = 366;

  function esc(s) { return ZVX.esc(s); }
  function pad2(n) { return (n < 10 ? '0' : '') + n; }
  function wdClass(wd) { return wd === 0 ? 'wd-sun' : wd === 6 ? 'wd-sat' : ''; }
  function clampInt(v, lo, hi, dflt) {
    var n = parseInt(v, 10);
    return isFinite(n) ? Math.max(lo, Math.min(hi, n)) : dflt;
  }

  /** The date of day n of the model (the local calendar; crosses months and years). */
  function dateOf(m, n) { return new Date(m.y, m.mo - 1, m.d + n); }

  /**
   * The derived layout: blank slots before day 0, rows of seven slots, and
   * the day of a slot (-1 for a blank one).
   */
  function layout(m) {
    var lead = (dateOf(m, 0).getDay() - m.wkst + 7) % 7;
    var total = Math.max(7, Math.ceil((lead + m.days) / 7) * 7);
    return {
      lead: lead,
      rows: total / 7,
      dayAt: function (r, c) { var i = r * 7 + c - lead; return i >= 0 && i < m.days ? i : -1; },
      weekday: function (c) { return (c + m.wkst) % 7; }
    };
  }

  /** "M/D" for day 0 and the first of a month, else "D". */
  function dayLabel(m, i) {
    var dt = dateOf(m, i);
    return i === 0 || dt.getDate() === 1 ? (dt.getMonth() + 1) + '/' + dt.getDate() : String(dt.getDate());
  }

  /**
   * The plain text of a note cell: br and block starts give line breaks,
   * no-break spaces are spaces, blanks before a break go; trimmed.
   */
  function noteText(el) {
    var out = '';
    (function walk(node) {
      Array.prototype.forEach.call(node.childNodes, function (n) {
        // A raw line break in the source shows as a space.
        if (n.nodeType === 3) { out += n.nodeValue.replace(/[\r\n]+/g, ' '); return; }
        if (n.nodeType !== 1) return;
        var tag = n.localName;
        if (tag === 'br') { out += '\n'; return; }
        if ((tag === 'div' || tag === 'p') && n.previousSibling) out += '\n';
        walk(n);
      });
    })(el);
    return out.replace(/\u00a0/g, ' ').replace(/[ \t]+\n/g, '\n').trim();
  }

  /**
   * Reads a calendar table.
   * @param {Element} el  the table or an element inside it
   * @returns {{y:number, mo:number, d:number, days:number, wkst:number, hideWd:number[], notes:Object<string,string>}}
   */
  function parseCalendar(el) {
    var table = el.closest ? el.closest('table.zvx-calendar') : el;
    var parts = String(table.getAttribute('data-start') || '').split('-').map(function (t) { return /^\s*\d+\s*$/.test(t) ? Number(t) : NaN; });
    var start = parts.length === 3 && parts.every(isFinite) ? new Date(parts[0], parts[1] - 1, parts[2]) : null;
    if (!start || isNaN(start.getTime())) { var now = new Date(); start = new Date(now.getFullYear(), now.getMonth(), 1); }
    var hide = String(table.getAttribute('data-hidewd') || '').split(',').map(function (t) { return parseInt(t, 10); })
      .filter(function (n, i, a) { return n >= 0 && n <= 6 && a.indexOf(n) === i; }).sort();
    var notes = {};
    try {
      var raw = JSON.parse(table.getAttribute('data-notes') || '{}');
      if (raw && typeof raw === 'object') {
        Object.keys(raw).forEach(function (k) {
          if (/^\d+$/.test(k) && typeof raw[k] === 'string' && raw[k]) notes[String(Number(k))] = raw[k];
        });
      }
    } catch (e) { /* an unreadable attribute holds no notes */ }
    Array.prototype.forEach.call(table.querySelectorAll('td.day[data-i]'), function (td) {
      if (td.closest('table.zvx-calendar') !== table) return;
      var i = td.getAttribute('data-i');
      if (!/^\d+$/.test(i)) return;
      var note = Array.prototype.filter.call(td.children, function (c) { return c.localName === 'div' && c.classList.contains('note'); })[0];
      var text = note ? noteText(note) : '';
      if (text) notes[String(Number(i))] = text;
      else delete notes[String(Number(i))];
    });
    return {
      y: start.getFullYear(), mo: start.getMonth() + 1, d: start.getDate(),
      days: clampInt(table.getAttribute('data-days'), 1, MAX_DAYS, 31),
      wkst: clampInt(table.getAttribute('data-wkst'), 0, 1, 0),
      hideWd: hide, notes: notes
    };
  }

  /** The notes as the attribute's JSON: non-empty ones, keys ascending. */
  function notesJson(notes) {
    var keys = Object.keys(notes).filter(function (k) { return notes[k]; }).sort(function (a, b) { return a - b; });
    if (!keys.length) return '';
    var o = {};
    keys.forEach(function (k) { o[k] = notes[k]; });
    return JSON.stringify(o);
  }

  /**
   * The calendar table's HTML; hidden weekdays and the weeks left without a
   * visible day are not written.
   * @param {Object} m  a model as parseCalendar gives it
   */
  function genCalendarHtml(m) {
    var L = layout(m);
    var cols = [];
    for (var c = 0; c < 7; c++) if (m.hideWd.indexOf(L.weekday(c)) < 0) cols.push(c);
    var head = cols.map(function (col) {
      var k = wdClass(L.weekday(col));
      return '<th' + (k ? ' class="' + k + '"' : '') + '>' + WEEKDAYS[L.weekday(col)] + '</th>';
    });
    var rows = [];
    for (var r = 0; r < L.rows; r++) {
      if (!cols.some(function (col) { return L.dayAt(r, col) >= 0; })) continue;
      rows.push('    <tr>' + cols.map(function (col) {
        var k = wdClass(L.weekday(col));
        var i = L.dayAt(r, col);
        if (i < 0) return '<td class="cal-cell empty' + (k ? ' ' + k : '') + '"></td>';
        return '<td class="cal-cell day' + (k ? ' ' + k : '') + '" data-i="' + i + '"><span class="dn">' + dayLabel(m, i) +
          '</span><div class="note">' + ZVX.plainToBr(m.notes[i] || '') + '</div></td>';
      }).join('') + '</tr>');
    }
    var json = notesJson(m.notes);
    return [
      '<table class="zvx-calendar" data-start="' + m.y + '-' + pad2(m.mo) + '-' + pad2(m.d) + '" data-days="' + m.days +
        '" data-wkst="' + m.wkst + '"' + (m.hideWd.length ? ' data-hidewd="' + m.hideWd.join(',') + '"' : '') +
        (json ? ' data-notes="' + esc(json) + '"' : '') + '>',
      '  <thead><tr>' + head.join('') + '</tr></thead>',
      '  <tbody>'
    ].concat(rows, ['  </tbody>', '</table>']).join('\n');
  }

  /** A note as the dialog leaves it: trailing white space removed. */
  function cleanNote(text) { return String(text || '').replace(/\r\n?/g, '\n').replace(/\s+$/, ''); }

  /**
   * The note dialog of one day.
   * @param {string} value  the current note
   * @param {function(string)} done  called with the new note on OK
   */
  function noteDialog(value, done) {
    return ZVX.editText({
      title: 'メモを編集', label: 'メモ（Enter で改行）', value: value, rows: 4,
      onOk: function (text) { done(cleanNote(text)); }
    });
  }

  /**
   * Edits the note of a day cell directly in the document.
   * @param {Element} td  td.day of a calendar
   */
  function editCell(td) {
    var cell = td && td.closest ? td.closest('td.day') : null;
    var note = cell && Array.prototype.filter.call(cell.children, function (c) { return c.localName === 'div' && c.classList.contains('note'); })[0];
    if (!note) return null;
    var before = noteText(note);
    return noteDialog(before, function (text) {
      if (text !== before) {
        ZVX.editor.applyChange(function () {
          note.innerHTML = ZVX.plainToBr(text);
          ZVX.editor.select([cell]);
        });
      } else {
        ZVX.editor.select([cell]);
      }
    });
  }

  ZVX.calendarEditor = Object.assign(ZVX.calendarEditor || {}, {
    parseCalendar: parseCalendar, genCalendarHtml: genCalendarHtml, editCell: editCell
  });
  // What the grid editor shares with the page's note dialog.
  ZVX.calendarKit = {
    WEEKDAYS: WEEKDAYS, MAX_DAYS: MAX_DAYS, layout: layout, dayLabel: dayLabel, dateOf: dateOf,
    noteText: noteText, noteDialog: noteDialog, wdClass: wdClass
  };
})();
