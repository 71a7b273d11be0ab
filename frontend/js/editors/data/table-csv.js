// CSV and TSV text of a table model (ZVX.tableCsv): parsing CSV into rows
// of fields, turning rows into table cells, and writing the model (or a
// rectangle of it) as CSV or TSV text.
//
// Parsing follows RFC 4180 with these decisions: a quote starts a quoted
// section anywhere in a field, CR outside quotes is dropped, blank lines
// (rows of one empty field) are dropped, and a leading byte-order mark is
// removed. The separator is the comma, or the tab for tab-separated files.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /**
   * @param {string} text
   * @param {string} [sep]  "," (default) or "\t"
   * @returns {string[][]}
   */
  function parseCsv(text, sep) {
    var s = String(text || '');
    if (s.charCodeAt(0) === 0xFEFF) s = s.slice(1);
    var SEP = sep === '\t' ? 9 : 44;
    var rows = [], row = [], field = '', quoted = false;
    var start = 0;  // start of the pending plain run in s
    var i = 0, n = s.length;
    // Plain runs are cut out with slice rather than appended a character at
    // a time: imports of tens of thousands of rows stay fast.
    while (i < n) {
      var ch = s.charCodeAt(i);
      if (quoted) {
        if (ch === 34) {
          field += s.slice(start, i);
          if (s.charCodeAt(i + 1) === 34) { field += '"'; i += 2; start = i; continue; }
          quoted = false;
          i++;
          start = i;
          continue;
        }
        i++;
        continue;
      }
      if (ch === 34 || ch === SEP || ch === 13 || ch === 10) {
        field += s.slice(start, i);
        if (ch === 34) quoted = true;
        else if (ch === SEP) { row.push(field); field = ''; }
        else if (ch === 10) { row.push(field); rows.push(row); row = []; field = ''; }
        i++;
        start = i;
        continue;
      }
      i++;
    }
    field += s.slice(start, n);
    if (field !== '' || row.length) { row.push(field); rows.push(row); }
    return rows.filter(function (r) { return !(r.length === 1 && r[0] === ''); });
  }

  /** The separator for a file name: the tab for .tsv, else the comma. */
  function separatorFor(name) { return /\.tsv$/i.test(String(name || '')) ? '\t' : ','; }

  /**
   * The blanks of one line that HTML would fold away (a run at either end
   * of the line, all but the first of a run inside it) as no-break spaces,
   * so the cell shows them and gives them back on export.
   */
  function keepBlanks(line) {
    return line.replace(/^ +| +$| {2,}/g, function (run, at) {
      var edge = at === 0 || at + run.length === line.length;
      var kept = new Array(run.length + 1).join('&nbsp;');
      return edge ? kept : ' ' + kept.slice(6);
    });
  }

  /** A field as cell HTML: escaped, line breaks written <br>, blanks kept. */
  function fieldHtml(text) {
    // Most fields hold nothing to escape and no blank to keep: they are taken as they are.
    if (!/[&<>"\r\n]|^ | $| {2}/.test(text)) return text;
    return ZVX.esc(text).split(/\r?\n/).map(keepBlanks).join('<br>');
  }

  /**
   * Replaces the model's cells by parsed rows; header flags, background and
   * centring stay. Returns the size taken, or null when no rows are left.
   * @param {{rowLimit?: number, colFrom?: number, colTo?: number}} pick  1-based, inclusive
   */
  function applyRows(m, rows, pick) {
    var p = pick || {};
    var data = p.rowLimit ? rows.slice(0, p.rowLimit) : rows.slice();
    if (!data.length) return null;
    var width = 0;
    data.forEach(function (r) { width = Math.max(width, r.length); });
    if (p.colFrom) {
      var from = Math.min(p.colFrom, width);
      var to = Math.min(Math.max(p.colTo || width, from), width);
      if (to - from + 1 < width) data = data.map(function (r) { return r.slice(from - 1, to); });
    }
    var cols = 1;
    data.forEach(function (r) { cols = Math.max(cols, r.length); });
    m.grid = data.map(function (r) {
      var row = new Array(cols);
      for (var c = 0; c < cols; c++) row[c] = { html: c < r.length ? fieldHtml(r[c]) : '' };
      return row;
    });
    m.cols = cols;
    m.colWidths = [];
    for (var k = 0; k < cols; k++) m.colWidths.push('');
    return { rows: m.grid.length, cols: cols };
  }

  var scratch = null;
  var ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00A0' };

  /**
   * The text of HTML that holds only line-break tags and the common
   * character references (what the cells written by this editor hold), or
   * null for anything else, which the HTML parser reads.
   */
  function simpleText(h) {
    var t = h.indexOf('<') < 0 ? h : h.replace(/<br\s*\/?>/gi, '\n');
    if (t.indexOf('<') >= 0) return null;
    if (t.indexOf('&') < 0) return t;
    var plain = true;
    t = t.replace(/&(?:#[xX]([0-9a-fA-F]{1,6})|#([0-9]{1,7})|([a-z]{2,4}));|&/g, function (all, hex, dec, name) {
      if (name) {
        if (Object.prototype.hasOwnProperty.call(ENTITIES, name)) return ENTITIES[name];
      } else if (hex || dec) {
        // Code points the parser reads as themselves (not NUL, controls or
        // surrogates, which it replaces).
        var cp = hex ? parseInt(hex, 16) : parseInt(dec, 10);
        if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp < 0xD800) || (cp >= 0xE000 && cp <= 0x10FFFF && cp !== 0xFFFE && cp !== 0xFFFF) ||
            cp === 9 || cp === 10) return String.fromCodePoint(cp);
      }
      plain = false;
      return all;
    });
    return plain ? t : null;
  }

  /**
   * A cell's text: line-break tags as newlines, no blanks of the markup at
   * line ends (the cell does not show them), no-break spaces as spaces
   * (shown, so kept wherever they stand).
   */
  function cellText(html) {
    var h = String(html || '');
    // Nearly every cell: no markup, no no-break space, no blank at a line end.
    if (!/[<&\u00A0]|[ \t](?:[\n\r\u2028\u2029]|$)/.test(h)) return h;
    var t = /[<&]/.test(h) ? simpleText(h) : h;
    if (t === null) {
      if (!scratch) scratch = document.createElement('template');
      scratch.innerHTML = h.replace(/<br\s*\/?>/gi, '\n');
      t = scratch.content.textContent;
    }
    return t.replace(/[ \t]+$/gm, '').replace(/\u00A0/g, ' ');
  }

  /**
   * What a cell's HTML needs on the way out, found in one pass without a
   * regular expression: PLAIN (its text is the HTML as it is), QUOTE (the
   * same, and a CSV field must be quoted: a double quote, comma, CR or LF)
   * or MARKUP (markup, a character reference, a no-break space or a blank
   * at a line end: cellText reads it).
   */
  var PLAIN = 0, QUOTE = 1, MARKUP = 2;
  function scanCell(h) {
    var kind = PLAIN;
    for (var i = 0, n = h.length; i < n; i++) {
      var ch = h.charCodeAt(i);
      if (ch > 44) {
        if (ch === 60 || ch === 0xA0) return MARKUP;   // < and U+00A0
        continue;
      }
      if (ch === 38) return MARKUP;                     // &
      if (ch === 32 || ch === 9) {
        var next = i + 1 < n ? h.charCodeAt(i + 1) : 10;
        if (next === 10 || next === 13 || next === 0x2028 || next === 0x2029) return MARKUP;
      } else if (ch === 34 || ch === 44 || ch === 10 || ch === 13) {
        kind = QUOTE;
      }
    }
    return kind;
  }

  /** A CSV field: quoted (inner quotes doubled) when asked or needed. */
  function csvField(v, quote) {
    if (!quote) return v;
    return '"' + (v.indexOf('"') < 0 ? v : v.replace(/"/g, '""')) + '"';
  }

  /**
   * The model (or the selection) as CSV or TSV text.
   * @param {Object} m  TableModel
   * @param {Object} o  CsvExportOptions
   * @param {{r0, c0, r1, c1}} [rect]  the selection grown over merges, used with o.selOnly
   * @returns {{text: string, rows: number}}
   */
  function tableToText(m, o, rect) {
    var r0 = 0, c0 = 0, r1 = m.grid.length - 1, c1 = m.cols - 1;
    if (o.selOnly && rect) { r0 = rect.r0; c0 = rect.c0; r1 = rect.r1; c1 = rect.c1; }
    else {
      if (m.hasColHeader && o.withColHeader === false) r0 = 1;
      if (m.hasRowHeader && o.withRowHeader === false) c0 = 1;
    }
    var tsv = !!o.tsv, quoteAll = !!o.quoteAll;
    var sep = tsv ? '\t' : ',', eol = o.crlf === false ? '\n' : '\r\n';
    var lines = [];
    for (var r = r0; r <= r1; r++) {
      var row = m.grid[r];
      var line = '';
      for (var c = c0; c <= c1; c++) {
        var cell = row[c];
        var v = '', kind = PLAIN;
        if (!cell.cv) {
          v = String(cell.html || '');
          kind = scanCell(v);
          if (kind === MARKUP) {
            v = cellText(v);
            kind = /[",\r\n]/.test(v) ? QUOTE : PLAIN;
          }
        }
        // TSV has no quoting: a tab inside a value would split it into two
        // columns when read back, so it becomes a space like a line break.
        if (tsv) { if (/[\r\n\t]/.test(v)) v = v.replace(/\r?\n|\r|\t/g, ' '); }
        else v = csvField(v, quoteAll || kind === QUOTE);
        line = c === c0 ? v : line + sep + v;
      }
      lines.push(line);
    }
    // One join at the end: appending every line to a growing text would
    // make a chain of a string per line, which the young-generation
    // collector copies again and again while it grows.
    return { text: lines.join(eol), rows: lines.length };
  }

  ZVX.tableCsv = { parseCsv: parseCsv, separatorFor: separatorFor, applyRows: applyRows, cellText: cellText, tableToText: tableToText, fieldHtml: fieldHtml };
})();
