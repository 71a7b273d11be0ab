// Table operations (ZVX.tableOps): rows, columns, merges, clearing,
// alignment and paste on a table model (ZVX.tableModel).
//
// Invariants:
// - Every operation works on the model in place and answers
//   {ok, msg?, count?}; a refused operation (ok false) changes nothing.
// - The operations leave spans for ZVX.tableModel.repair to make
//   consistent; callers run it before drawing.
// - Rectangles are {r0, c0, r1, c1}, inclusive; whether they are grown over
//   merges is the caller's choice.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var TM = function () { return ZVX.tableModel; };

  var MSG_MOVE = '結合したセルをまたぐため移動できません';
  var MSG_DUP = '結合したセルをまたぐため複製できません';
  var MSG_MERGE_FEW = '2つ以上のセルを選んでください';
  var MSG_MERGE_HEAD = '列見出しの行と本文の行は、またいで結合できません';
  var MSG_NO_MERGE = '結合したセルが選ばれていません';

  function empty() { return { html: '' }; }
  function rowsOf(m) { return m.grid.length; }
  function spanR(cell) { return cell.rs || 1; }
  function spanC(cell) { return cell.cs || 1; }
  function ok(extra) { var o = { ok: true }; for (var k in extra) o[k] = extra[k]; return o; }
  function refuse(msg) { return { ok: false, msg: msg }; }

  /** Whether a cell holds something to keep: text or an element other than a line break. */
  function filled(cell) {
    if (!cell || cell.cv) return false;
    var h = String(cell.html || '').replace(/<br\s*\/?>/gi, '').replace(/&nbsp;/g, ' ');
    return /\S/.test(h);
  }

  /** Dissolves the merge anchored at (r, c): its covered slots become empty cells. */
  function dissolve(m, r, c) {
    var a = m.grid[r][c];
    for (var i = 0; i < spanR(a); i++) for (var j = 0; j < spanC(a); j++) if (i || j) m.grid[r + i][c + j] = empty();
    delete a.rs;
    delete a.cs;
  }

  /** Dissolves every merge for which `pick(r0, c0, r1, c1)` holds; the count. */
  function dissolveWhere(m, pick) {
    var n = 0;
    TM().anchors(m).forEach(function (p) {
      var a = m.grid[p[0]][p[1]];
      if (pick(p[0], p[1], p[0] + spanR(a) - 1, p[1] + spanC(a) - 1)) { dissolve(m, p[0], p[1]); n++; }
    });
    return n;
  }

  // ==== Rows and columns as one ==========================================
  // Columns are handled as the rows of the transposed grid, so that every
  // row rule is written once.

  function transpose(m) {
    var R = rowsOf(m), C = m.cols, g = [];
    for (var c = 0; c < C; c++) {
      g[c] = [];
      for (var r = 0; r < R; r++) {
        var cell = m.grid[r][c];
        var t = {};
        for (var k in cell) t[k] = cell[k];
        if (cell.rs) t.cs = cell.rs; else delete t.cs;
        if (cell.cs) t.rs = cell.cs; else delete t.rs;
        g[c][r] = t;
      }
    }
    return g;
  }

  /** Runs `fn` on a view of the model whose rows are its columns, and writes the result back. */
  function onColumns(m, fn) {
    var view = { grid: transpose(m), cols: rowsOf(m), hasColHeader: false };
    var res = fn(view);
    if (res.ok !== false) {
      m.grid = transpose({ grid: view.grid, cols: view.grid.length ? view.grid[0].length : 0 });
      m.cols = view.grid.length;
    }
    return res;
  }

  function insertLine(m, i) {
    var R = rowsOf(m), C = m.cols;
    var row = [];
    for (var c = 0; c < C; c++) row.push(empty());
    if (i > 0 && i < R) {
      TM().anchors(m).forEach(function (p) {
        var a = m.grid[p[0]][p[1]];
        if (p[0] < i && p[0] + spanR(a) - 1 >= i) {
          a.rs = spanR(a) + 1;
          for (var j = 0; j < spanC(a); j++) row[p[1] + j] = { html: '', cv: true };
        }
      });
    }
    m.grid.splice(i, 0, row);
    return ok();
  }

  /** Whether a merge crosses the border of rows r0..r1. */
  function crossesRows(m, r0, r1) {
    return TM().anchors(m).some(function (p) {
      var a = m.grid[p[0]][p[1]];
      var top = p[0], bottom = p[0] + spanR(a) - 1;
      var inside = top >= r0 && bottom <= r1;
      var apart = bottom < r0 || top > r1;
      return !inside && !apart && spanR(a) > 1;
    });
  }

  /** Whether a merge of more than one row touches row r. */
  function rowInVerticalMerge(m, r) {
    return TM().anchors(m).some(function (p) {
      var a = m.grid[p[0]][p[1]];
      return spanR(a) > 1 && p[0] <= r && p[0] + spanR(a) - 1 >= r;
    });
  }

  function moveLines(m, r0, r1, dir) {
    if (dir < 0 ? r0 <= 0 : r1 >= rowsOf(m) - 1) return refuse('');
    var other = dir < 0 ? r0 - 1 : r1 + 1;
    if (crossesRows(m, r0, r1) || rowInVerticalMerge(m, other)) return refuse(MSG_MOVE);
    var moved = m.grid.splice(other, 1)[0];
    m.grid.splice(dir < 0 ? r1 : r0, 0, moved);
    return ok();
  }

  function duplicateLines(m, r0, r1) {
    if (crossesRows(m, r0, r1)) return refuse(MSG_DUP);
    var copy = TM().clone({ g: m.grid.slice(r0, r1 + 1) }).g;
    Array.prototype.splice.apply(m.grid, [r1 + 1, 0].concat(copy));
    return ok();
  }

  function deleteLines(m, r0, r1) {
    var R = rowsOf(m), C = m.cols;
    if (r0 <= 0 && r1 >= R - 1) {
      var row = [];
      for (var c = 0; c < C; c++) row.push(empty());
      m.grid = [row];
      return ok();
    }
    var n = r1 - r0 + 1;
    TM().anchors(m).forEach(function (p) {
      var a = m.grid[p[0]][p[1]];
      var top = p[0], bottom = p[0] + spanR(a) - 1;
      if (bottom < r0 || top > r1) return;
      var overlap = Math.min(bottom, r1) - Math.max(top, r0) + 1;
      var left = spanR(a) - overlap;
      if (left <= 0) return;  // the block goes with the rows
      if (top >= r0) {
        // The anchor goes, part of the block stays: the content moves to the first surviving row.
        var moved = { html: a.html };
        if (a.pill) moved.pill = true;
        if (a.align) moved.align = a.align;
        if (left > 1) moved.rs = left;
        if (spanC(a) > 1) moved.cs = spanC(a);
        m.grid[r1 + 1][p[1]] = moved;
      } else {
        if (left > 1) a.rs = left; else delete a.rs;
      }
    });
    m.grid.splice(r0, n);
    return ok();
  }

  function insertBlockLines(m, i, block) {
    var n = 0;
    if (i > 0 && i < rowsOf(m)) n = dissolveWhere(m, function (r0, c0, r1) { return r0 < i && r1 >= i; });
    var rows = block.map(function (src) {
      var row = [];
      for (var c = 0; c < m.cols; c++) row.push(src[c] ? copyCell(src[c]) : empty());
      return row;
    });
    Array.prototype.splice.apply(m.grid, [i, 0].concat(rows));
    return ok(n ? { count: n, msg: '挿入位置をまたぐ結合を解除しました（' + n + ' か所）' } : {});
  }

  function copyCell(src) {
    var cell = { html: String(src.html || '') };
    if (src.pill) cell.pill = true;
    if (src.align) cell.align = src.align;
    return cell;
  }

  function unmergeAcrossLine(m, i) {
    return dissolveWhere(m, function (r0, c0, r1) { return r0 < i && r1 >= i; });
  }

  // ==== The operations ===================================================

  function insertRow(m, i) { return insertLine(m, Math.max(0, Math.min(i, rowsOf(m)))); }

  function insertCol(m, i) {
    i = Math.max(0, Math.min(i, m.cols));
    var res = onColumns(m, function (v) { return insertLine(v, i); });
    m.colWidths.splice(i, 0, '');
    return res;
  }

  function moveRows(m, rect, dir) { return moveLines(m, rect.r0, rect.r1, dir); }

  function moveCols(m, rect, dir) {
    var res = onColumns(m, function (v) { return moveLines(v, rect.c0, rect.c1, dir); });
    if (res.ok) {
      var other = dir < 0 ? rect.c0 - 1 : rect.c1 + 1;
      var w = m.colWidths.splice(other, 1)[0];
      m.colWidths.splice(dir < 0 ? rect.c1 : rect.c0, 0, w);
    }
    return res;
  }

  function duplicateRows(m, rect) { return duplicateLines(m, rect.r0, rect.r1); }

  function deleteRows(m, rect) { return deleteLines(m, rect.r0, rect.r1); }

  function deleteCols(m, rect) {
    var all = rect.c0 <= 0 && rect.c1 >= m.cols - 1;
    var res = onColumns(m, function (v) { return deleteLines(v, rect.c0, rect.c1); });
    if (all) m.colWidths = [''];
    else m.colWidths.splice(rect.c0, rect.c1 - rect.c0 + 1);
    return res;
  }

  function eachCell(m, rect, fn) {
    for (var r = rect.r0; r <= rect.r1; r++) for (var c = rect.c0; c <= rect.c1; c++) if (!m.grid[r][c].cv) fn(m.grid[r][c], r, c);
  }

  function clear(m, rect) {
    eachCell(m, rect, function (cell) { cell.html = ''; delete cell.pill; });
    return ok();
  }

  function togglePill(m, rect) {
    var all = true;
    eachCell(m, rect, function (cell) { if (!cell.pill) all = false; });
    eachCell(m, rect, function (cell) { if (all) delete cell.pill; else cell.pill = true; });
    return ok();
  }

  function setAlign(m, rect, align) {
    eachCell(m, rect, function (cell) { if (align) cell.align = align; else delete cell.align; });
    return ok();
  }

  /** What a merge of the rectangle would do: a refusal text, or the count of cells whose content goes. */
  function mergeCheck(m, rect) {
    if (rect.r0 === rect.r1 && rect.c0 === rect.c1) return refuse(MSG_MERGE_FEW);
    if (m.hasColHeader && rect.r0 === 0 && rect.r1 > 0) return refuse(MSG_MERGE_HEAD);
    var n = 0;
    eachCell(m, rect, function (cell) { if (filled(cell)) n++; });
    return ok({ lost: Math.max(0, n - 1) });
  }

  function merge(m, rect) {
    var check = mergeCheck(m, rect);
    if (!check.ok) return check;
    var keep = null;
    eachCell(m, rect, function (cell) { if (!keep && filled(cell)) keep = cell; });
    var anchor = m.grid[rect.r0][rect.c0];
    var out = { html: keep ? keep.html : anchor.html };
    if ((keep || anchor).pill) out.pill = true;
    if (anchor.align) out.align = anchor.align;
    if (rect.r1 > rect.r0) out.rs = rect.r1 - rect.r0 + 1;
    if (rect.c1 > rect.c0) out.cs = rect.c1 - rect.c0 + 1;
    for (var r = rect.r0; r <= rect.r1; r++) for (var c = rect.c0; c <= rect.c1; c++) m.grid[r][c] = { html: '', cv: true };
    m.grid[rect.r0][rect.c0] = out;
    return ok({ lost: check.lost });
  }

  function overlaps(rect) {
    return function (r0, c0, r1, c1) { return r0 <= rect.r1 && r1 >= rect.r0 && c0 <= rect.c1 && c1 >= rect.c0; };
  }

  function unmerge(m, rect) {
    var n = dissolveWhere(m, overlaps(rect));
    return n ? ok({ count: n }) : refuse(MSG_NO_MERGE);
  }

  function unmergeAcrossRow(m, i) { return unmergeAcrossLine(m, i); }

  function unmergeAcrossCol(m, i) {
    var n = 0;
    onColumns(m, function (v) { n = unmergeAcrossLine(v, i); return ok(); });
    return n;
  }

  function setColHeader(m, on) {
    m.hasColHeader = !!on;
    if (!on || rowsOf(m) < 2) return ok();
    var n = unmergeAcrossRow(m, 1);
    return ok(n ? { count: n, msg: '列見出しの行をまたぐ結合を解除しました（' + n + ' か所）' } : {});
  }

  /** Appends empty columns (automatic widths) until the table has `cols`. */
  function widen(m, cols) {
    while (m.cols < cols) {
      m.grid.forEach(function (row) { row.push(empty()); });
      m.colWidths.push('');
      m.cols++;
    }
  }

  function lengthen(m, rows) {
    while (rowsOf(m) < rows) {
      var row = [];
      for (var c = 0; c < m.cols; c++) row.push(empty());
      m.grid.push(row);
    }
  }

  /** Overwrites from (r, c) with a block of cells, growing the table to fit. */
  function overwrite(m, r, c, block) {
    var h = block.length, w = 0;
    block.forEach(function (row) { w = Math.max(w, row.length); });
    if (!h || !w) return ok();
    lengthen(m, r + h);
    widen(m, c + w);
    var target = { r0: r, c0: c, r1: r + h - 1, c1: c + w - 1 };
    var n = dissolveWhere(m, overlaps(target));
    block.forEach(function (row, i) {
      row.forEach(function (src, j) { m.grid[r + i][c + j] = copyCell(src); });
    });
    return ok(n ? { count: n, msg: '貼り付け先の結合を解除しました（' + n + ' か所）' } : {});
  }

  function insertRows(m, i, block) { return insertBlockLines(m, Math.max(0, Math.min(i, rowsOf(m))), block); }

  /** Inserts columns at i; `block` holds one array per table row (the cells of the new columns). */
  function insertCols(m, i, block) {
    i = Math.max(0, Math.min(i, m.cols));
    var w = 1;
    block.forEach(function (row) { w = Math.max(w, row.length); });
    lengthen(m, block.length);
    var lines = [];
    for (var k = 0; k < w; k++) {
      lines.push(m.grid.map(function (row, r) { return block[r] && block[r][k] ? block[r][k] : empty(); }));
    }
    var res = onColumns(m, function (v) { return insertBlockLines(v, i, lines); });
    for (k = 0; k < w; k++) m.colWidths.splice(i, 0, '');
    return res;
  }

  ZVX.tableOps = {
    insertRow: insertRow, insertCol: insertCol, moveRows: moveRows, moveCols: moveCols,
    duplicateRows: duplicateRows, deleteRows: deleteRows, deleteCols: deleteCols,
    clear: clear, togglePill: togglePill, setAlign: setAlign, mergeCheck: mergeCheck, merge: merge,
    unmerge: unmerge, unmergeAcrossRow: unmergeAcrossRow, unmergeAcrossCol: unmergeAcrossCol,
    setColHeader: setColHeader, overwrite: overwrite, insertRows: insertRows, insertCols: insertCols,
    filled: filled
  };
})();
