// Table model (ZVX.tableModel): a table part read into a rectangular grid,
// written back as the part's HTML, and the span repair and rectangle growth
// that keep merges consistent.
//
// Invariants:
// - Every row of `grid` has exactly `cols` cells. A merge is an anchor (the
//   block's top-left slot, with `rs` and `cs`) plus covered slots (`cv`),
//   so structural operations work on plain rows and columns.
// - A span covers only covered slots: a cell with content is never
//   swallowed. `repair` restores this after any operation.
// - Reading keeps each cell's inner HTML as it was; writing a model read
//   from a part gives the same cells, spans, widths, classes and caption.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // The largest span read from a document: a hostile rowspan must not make
  // the editor build tens of thousands of rows (browsers clamp likewise).
  var MAX_SPAN = 1000;
  var ALIGNS = ['left', 'center', 'right'];

  /**
   * @typedef {{html: string, pill?: boolean, align?: string, rs?: number, cs?: number, cv?: boolean}} TableCell
   * @typedef {{bare: boolean, cols: number, grid: TableCell[][], hasColHeader: boolean,
   *   hasRowHeader: boolean, bg: string, center: boolean, colWidths: string[]}} TableModel
   */

  function emptyCell() { return { html: '' }; }
  function coveredCell() { return { html: '', cv: true }; }
  function rowsOf(m) { return m.grid.length; }

  function childRows(parent, tag) {
    var out = [];
    Array.prototype.forEach.call(parent.children, function (el) {
      if (el.localName === tag) Array.prototype.forEach.call(el.children, function (tr) { if (tr.localName === 'tr') out.push(tr); });
    });
    return out;
  }

  function spanOf(el, name) {
    var n = parseInt(el.getAttribute(name), 10);
    return isFinite(n) && n > 1 ? Math.min(n, MAX_SPAN) : 1;
  }

  var TEXT_ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '\u00a0': '&nbsp;' };

  /** A text node's text as innerHTML writes it (outside raw-text elements). */
  function textHtml(text) {
    return /[&<>\u00a0]/.test(text) ? text.replace(/[&<>\u00a0]/g, function (ch) { return TEXT_ENTITIES[ch]; }) : text;
  }

  /** The cell's content as the model keeps it: a lone pill or a bare paragraph is unwrapped. */
  function contentOf(td) {
    // Most cells of a long table hold one text node or nothing: their
    // HTML is the escaped text, without the serializer and without the
    // child list that every cell would otherwise get for the reading.
    var first = td.firstChild;
    if (!first) return { html: '', pill: false };
    if (first.nodeType === 3 && !first.nextSibling) return { html: textHtml(first.nodeValue).trim(), pill: false };
    var elems = [], text = false;
    for (var n = first; n; n = n.nextSibling) {
      if (n.nodeType === 1) elems.push(n);
      else if (n.nodeType === 3 && /\S/.test(n.nodeValue)) text = true;
      else if (n.nodeType !== 3 && n.nodeType !== 8) text = true;
    }
    if (!text && elems.length === 1) {
      var only = elems[0];
      if (only.localName === 'span' && only.classList.contains('pill-cell')) return { html: only.innerHTML.trim(), pill: true };
      if (only.localName === 'p' && !only.attributes.length) return { html: only.innerHTML.trim(), pill: false };
    }
    return { html: td.innerHTML.trim(), pill: false };
  }

  function alignOf(td) {
    // Without either attribute there is no alignment; reading `style` would
    // make a style object for every cell.
    if (!td.hasAttribute('style') && !td.hasAttribute('align')) return '';
    var a = String((td.style && td.style.textAlign) || td.getAttribute('align') || '').toLowerCase();
    return ALIGNS.indexOf(a) >= 0 ? a : '';
  }

  function tableOf(partEl) {
    if (!partEl) return null;
    if (partEl.localName === 'table') return partEl;
    return partEl.querySelector('table');
  }

  /**
   * Reads a table part (div.tablewrap or table.table) into a model, placing
   * cells as a browser lays out a table.
   * @returns {TableModel}
   */
  function parseTable(partEl) {
    var table = tableOf(partEl);
    var m = {
      bare: !!partEl && partEl.localName === 'table',
      cols: 0, grid: [], hasColHeader: false, hasRowHeader: false,
      bg: 'none', center: false, colWidths: []
    };
    if (!table) { m.cols = 2; m.grid = [[emptyCell(), emptyCell()]]; m.colWidths = ['', '']; return m; }
    var cl = table.classList;
    m.bg = cl.contains('stripe') ? 'stripe' : cl.contains('tbg') ? 'theme' : 'none';
    m.center = cl.contains('center');
    // Markup the grid does not edit travels through unchanged: further
    // classes of the table and the wrapper (a template's look) and the
    // caption, which is text the user wrote.
    var own = ['table', 'stripe', 'tbg', 'center'];
    var extra = Array.prototype.filter.call(cl, function (k) { return own.indexOf(k) < 0; });
    if (extra.length) m.tableClasses = extra;
    if (!m.bare) {
      var wrapExtra = Array.prototype.filter.call(partEl.classList, function (k) { return k !== 'tablewrap'; });
      if (wrapExtra.length) m.wrapClasses = wrapExtra;
    }
    var caption = Array.prototype.filter.call(table.children, function (el) { return el.localName === 'caption'; })[0];
    if (caption) m.caption = caption.outerHTML;

    var head = childRows(table, 'thead');
    var hasBody = Array.prototype.some.call(table.children, function (el) { return el.localName === 'tbody'; });
    var body = hasBody ? childRows(table, 'tbody')
      : Array.prototype.filter.call(table.children, function (el) { return el.localName === 'tr'; });
    var trs = head.concat(body, childRows(table, 'tfoot'));
    m.hasColHeader = head.length > 0;

    var grid = [];
    var firstCellOf = [];  // for each column, the element that starts there without colspan (for widths)
    trs.forEach(function (tr, r) {
      if (!grid[r]) grid[r] = [];
      var c = 0;
      Array.prototype.forEach.call(tr.children, function (td) {
        if (td.localName !== 'td' && td.localName !== 'th') return;
        while (grid[r][c]) c++;
        var rs = spanOf(td, 'rowspan'), cs = spanOf(td, 'colspan');
        var content = contentOf(td);
        var cell = { html: content.html };
        if (content.pill) cell.pill = true;
        var a = alignOf(td);
        if (a) cell.align = a;
        if (rs > 1) cell.rs = rs;
        if (cs > 1) cell.cs = cs;
        for (var i = 0; i < rs; i++) {
          if (!grid[r + i]) grid[r + i] = [];
          for (var j = 0; j < cs; j++) if (i || j) grid[r + i][c + j] = coveredCell();
        }
        grid[r][c] = cell;
        if (cs === 1 && !firstCellOf[c]) firstCellOf[c] = td;
        c += cs;
      });
    });
    if (!grid.length || !grid.some(function (row) { return row.length; })) grid = [[emptyCell(), emptyCell()]];

    var cols = 1;
    grid.forEach(function (row) { cols = Math.max(cols, row.length); });
    for (var r = 0; r < grid.length; r++) {
      if (!grid[r]) grid[r] = [];
      for (var c = 0; c < cols; c++) if (!grid[r][c]) grid[r][c] = emptyCell();
    }
    m.grid = grid;
    m.cols = cols;

    var bodyFirst = body[0] || (head.length ? null : trs[0]);
    var firstCell = bodyFirst && Array.prototype.filter.call(bodyFirst.children, function (el) {
      return el.localName === 'td' || el.localName === 'th';
    })[0];
    m.hasRowHeader = !!firstCell && (firstCell.classList.contains('key') || firstCell.localName === 'th');

    var widths = [];
    var colgroup = Array.prototype.filter.call(table.children, function (el) { return el.localName === 'colgroup'; })[0];
    if (colgroup) {
      Array.prototype.filter.call(colgroup.children, function (el) { return el.localName === 'col'; }).forEach(function (col, i) {
        var w = (col.style && col.style.width) || col.getAttribute('width') || '';
        if (/^\d+(\.\d+)?$/.test(w)) w += 'px';  // the attribute's bare number is pixels
        if (w && i < cols) widths[i] = w;
      });
    }
    for (var k = 0; k < cols; k++) {
      if (!widths[k] && firstCellOf[k] && firstCellOf[k].style && firstCellOf[k].style.width) widths[k] = firstCellOf[k].style.width;
      if (!widths[k]) widths[k] = '';
    }
    m.colWidths = widths;
    repair(m);
    return m;
  }

  // ==== Writing ==========================================================

  function cellTag(cell, tag, extraClass, style) {
    var attrs = extraClass ? ' class="' + extraClass + '"' : '';
    if ((cell.cs || 1) > 1) attrs += ' colspan="' + cell.cs + '"';
    if ((cell.rs || 1) > 1) attrs += ' rowspan="' + cell.rs + '"';
    if (style) attrs += ' style="' + ZVX.esc(style) + '"';
    var inner = cell.pill ? '<span class="pill-cell">' + cell.html + '</span>' : cell.html;
    return '<' + tag + attrs + '>' + inner + '</' + tag + '>';
  }

  /** Whether the first grid row holds a merge, which puts the widths into a colgroup. */
  function firstRowMerged(m) {
    return m.grid[0].some(function (cell) { return cell.cv || (cell.cs || 1) > 1; });
  }

  /**
   * The part's HTML for a model: one line per row, two spaces a level.
   * @param {TableModel} m
   * @returns {string}
   */
  function genTableHtml(m) {
    var cls = 'table' + (m.bg === 'stripe' ? ' stripe' : m.bg === 'theme' ? ' tbg' : '') + (m.center ? ' center' : '') +
      (m.tableClasses ? ' ' + m.tableClasses.join(' ') : '');
    var pad = m.bare ? '' : '  ';
    var lines = [];
    var anyWidth = m.colWidths.some(function (w) { return !!w; });
    var useColgroup = anyWidth && firstRowMerged(m);
    lines.push(pad + '<table class="' + ZVX.esc(cls) + '">');
    if (m.caption) lines.push(pad + '  ' + m.caption);
    if (useColgroup) {
      lines.push(pad + '  <colgroup>' + m.colWidths.map(function (w) {
        return w ? '<col style="width:' + ZVX.esc(w) + '">' : '<col>';
      }).join('') + '</colgroup>');
    }
    function rowHtml(row, r, tag) {
      var out = '';
      row.forEach(function (cell, c) {
        if (cell.cv) return;
        var style = cell.align ? 'text-align:' + cell.align : '';
        if (r === 0 && !useColgroup && m.colWidths[c]) style += (style ? ';' : '') + 'width:' + m.colWidths[c];
        var key = tag === 'td' && m.hasRowHeader && c === 0 ? 'key' : '';
        out += cellTag(cell, tag, key, style);
      });
      return '<tr>' + out + '</tr>';
    }
    var start = 0;
    if (m.hasColHeader) {
      lines.push(pad + '  <thead>');
      lines.push(pad + '    ' + rowHtml(m.grid[0], 0, 'th'));
      lines.push(pad + '  </thead>');
      start = 1;
    }
    if (start < m.grid.length) {
      lines.push(pad + '  <tbody>');
      for (var r = start; r < m.grid.length; r++) lines.push(pad + '    ' + rowHtml(m.grid[r], r, 'td'));
      lines.push(pad + '  </tbody>');
    }
    lines.push(pad + '</table>');
    var wrapCls = 'tablewrap' + (m.wrapClasses ? ' ' + m.wrapClasses.join(' ') : '');
    return m.bare ? lines.join('\n') : '<div class="' + ZVX.esc(wrapCls) + '">\n' + lines.join('\n') + '\n</div>';
  }

  // ==== Span repair and merged blocks ====================================

  /** A slot that an anchor may still claim: covered and not yet claimed. */
  function free(m, claimed, r, c) { return m.grid[r][c].cv && !claimed[r][c]; }

  /**
   * Makes the spans consistent: clamps them to the grid, cuts each anchor's
   * block where it would reach a slot that is not a free covered slot, and
   * turns covered slots that no anchor claims into empty cells.
   */
  function repair(m) {
    var R = rowsOf(m), C = m.cols;
    var claimed = m.grid.map(function (row) { return row.map(function () { return false; }); });
    for (var r = 0; r < R; r++) {
      for (var c = 0; c < C; c++) {
        var cell = m.grid[r][c];
        if (cell.cv) continue;
        var rs = Math.max(1, Math.min(cell.rs || 1, R - r));
        var cs = Math.max(1, Math.min(cell.cs || 1, C - c));
        var k;
        for (k = 1; k < cs; k++) if (!free(m, claimed, r, c + k)) break;
        cs = k;
        for (k = 1; k < rs; k++) if (!free(m, claimed, r + k, c)) break;
        rs = k;
        for (var i = 1; i < rs; i++) {
          for (k = 1; k < cs; k++) if (!free(m, claimed, r + i, c + k)) break;
          cs = Math.min(cs, k);
        }
        for (i = 0; i < rs; i++) for (k = 0; k < cs; k++) if (i || k) claimed[r + i][c + k] = true;
        if (rs > 1) cell.rs = rs; else delete cell.rs;
        if (cs > 1) cell.cs = cs; else delete cell.cs;
      }
    }
    for (r = 0; r < R; r++) {
      for (c = 0; c < C; c++) {
        var s = m.grid[r][c];
        if (s.cv && !claimed[r][c]) m.grid[r][c] = emptyCell();
        else if (s.cv) { s.html = ''; delete s.pill; delete s.rs; delete s.cs; }
      }
    }
    return m;
  }

  /** The anchor [r, c] whose block holds the slot (the slot itself when it is not covered), or null. */
  function anchorOf(m, r, c) {
    if (!m.grid[r][c].cv) return [r, c];
    for (var rr = r; rr >= 0; rr--) {
      for (var cc = c; cc >= 0; cc--) {
        var a = m.grid[rr][cc];
        if (!a.cv && rr + (a.rs || 1) > r && cc + (a.cs || 1) > c) return [rr, cc];
      }
    }
    return null;
  }

  /** The block {r0, c0, r1, c1} that holds the slot (inclusive). */
  function blockOf(m, r, c) {
    var a = anchorOf(m, r, c);
    if (!a) return { r0: r, c0: c, r1: r, c1: c };
    var cell = m.grid[a[0]][a[1]];
    return { r0: a[0], c0: a[1], r1: a[0] + (cell.rs || 1) - 1, c1: a[1] + (cell.cs || 1) - 1 };
  }

  /** A rectangle {r0, c0, r1, c1} grown until it holds every merged block it touches. */
  function grow(m, rect) {
    var g = { r0: rect.r0, c0: rect.c0, r1: rect.r1, c1: rect.c1 };
    var rounds = rowsOf(m) + m.cols + 2;
    for (var n = 0; n < rounds; n++) {
      var changed = false;
      for (var r = g.r0; r <= g.r1; r++) {
        for (var c = g.c0; c <= g.c1; c++) {
          var cell = m.grid[r][c];
          if (!cell.cv && (cell.rs || 1) === 1 && (cell.cs || 1) === 1) continue;
          var b = blockOf(m, r, c);
          if (b.r0 < g.r0) { g.r0 = b.r0; changed = true; }
          if (b.c0 < g.c0) { g.c0 = b.c0; changed = true; }
          if (b.r1 > g.r1) { g.r1 = b.r1; changed = true; }
          if (b.c1 > g.c1) { g.c1 = b.c1; changed = true; }
        }
      }
      if (!changed) break;
    }
    return g;
  }

  /** Every anchor of a merge, as [r, c]. */
  function anchors(m) {
    var out = [];
    m.grid.forEach(function (row, r) {
      row.forEach(function (cell, c) { if (!cell.cv && ((cell.rs || 1) > 1 || (cell.cs || 1) > 1)) out.push([r, c]); });
    });
    return out;
  }

  /** Whether the model holds any merge. */
  function hasMerge(m) { return anchors(m).length > 0; }

  /** A deep copy of the model (also the undo snapshot). */
  function clone(m) { return JSON.parse(JSON.stringify(m)); }

  /** A fresh model with the catalogue's shape: two rows of two cells. */
  function blank() {
    return { bare: false, cols: 2, grid: [[emptyCell(), emptyCell()], [emptyCell(), emptyCell()]], hasColHeader: false,
      hasRowHeader: false, bg: 'none', center: false, colWidths: ['', ''] };
  }

  ZVX.tableModel = {
    parseTable: parseTable, genTableHtml: genTableHtml, repair: repair, anchorOf: anchorOf, blockOf: blockOf,
    grow: grow, anchors: anchors, hasMerge: hasMerge, clone: clone, blank: blank,
    emptyCell: emptyCell, coveredCell: coveredCell, MAX_SPAN: MAX_SPAN
  };
})();
