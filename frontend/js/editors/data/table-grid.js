// Table grid editor (ZVX.tableEditor.open): a table part shown as a grid
// with column letters and row numbers, edited cell by cell, by the
// structural operations of ZVX.tableOps, by copy and paste (also with other
// programs, as TSV), and written back on OK as one document change.
//
// Invariants:
// - Every structural change runs the span repair before the grid is
//   rebuilt; a pure selection change only repaints the selection marks.
// - The dialog keeps its own history of model snapshots (not of the
//   selection); restoring one records nothing.
// - OK on a model equal to the one read writes nothing and records no
//   undo step in the document.
// - Cell HTML comes from the document; the grid is built in an inert
//   template and cleaned by ZVX.sanitize before it is shown.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_HISTORY = 200;
  var ROW_CHUNK = 200;      // rows drawn at a time
  var ROW_AHEAD_PX = 800;   // the next rows are drawn this far before they come into view
  var MENU_INSET = 6;
  var HELP = 'ダブルクリック・F2・文字の入力でセルを編集（Enter で確定、Shift+Enter で改行）。右クリックで行・列・結合の操作。' +
    'Ctrl+C / Ctrl+V は Excel などとも TSV でやり取りできます。';
  var PASTE_HINT = { rows: '：行（Ctrl+V で上に挿入 / 右クリックで下にも）', cols: '：列（Ctrl+V で左に挿入 / 右クリックで右にも）' };

  // The editor's own clipboard: {kind, cells, tsv}; kept across dialogs.
  var clip = null;

  // The open grid editor's view of itself, for the shell's key trace: null when none is open.
  var shown = null;

  function TM() { return ZVX.tableModel; }
  function OPS() { return ZVX.tableOps; }
  function esc(s) { return ZVX.esc(s); }

  /** A, B, …, Z, AA, AB, … for column index 0, 1, … */
  function colName(c) { return ZVX.tableSeq.numberText(c + 1, 'alpha'); }

  /** A typed column width as stored: '' (automatic), a length, or null (refused). */
  function normWidth(text) {
    var t = String(text || '').trim();
    if (!t) return '';
    if (/^\d+(\.\d+)?$/.test(t)) return t + 'px';
    if (/^\d+(\.\d+)?(px|%|em|rem)$/i.test(t)) return t.toLowerCase();
    return null;
  }

  /**
   * A committed cell's HTML: no no-break entities, no bare div or p (the
   * wrappers typing leaves; an opening one becomes a space), every line
   * break <br>, no blank edges. A div or p with attributes is a part placed
   * in the cell and keeps its tags, and so do the closing tags of the
   * elements it holds.
   */
  function normCellHtml(html) {
    var h = String(html || '').replace(/&nbsp;/g, ' ');
    var t = document.createElement('template');
    t.innerHTML = h;
    Array.prototype.forEach.call(t.content.querySelectorAll('div, p'), function (el) {
      if (el.attributes.length) return;
      var parent = el.parentNode;
      parent.insertBefore(el.ownerDocument.createTextNode(' '), el);
      while (el.firstChild) parent.insertBefore(el.firstChild, el);
      parent.removeChild(el);
    });
    h = t.innerHTML.replace(/<br\s*\/?>/gi, '<br>');
    h = h.replace(/^(\s|<br>)+/, '').replace(/(\s|<br>)+$/, '');
    return h.trim();
  }

  /** Cells of a rectangle for the clipboard: anchors keep content, covered slots come empty, no spans. */
  function cellsOf(m, rect) {
    var out = [];
    for (var r = rect.r0; r <= rect.r1; r++) {
      var row = [];
      for (var c = rect.c0; c <= rect.c1; c++) {
        var cell = m.grid[r][c];
        var copy = { html: cell.cv ? '' : cell.html };
        if (!cell.cv && cell.pill) copy.pill = true;
        if (!cell.cv && cell.align) copy.align = cell.align;
        row.push(copy);
      }
      out.push(row);
    }
    return out;
  }

  function cellsTsv(cells) {
    return cells.map(function (row) {
      return row.map(function (cell) { return ZVX.tableCsv.cellText(cell.html).replace(/[\t\r\n]/g, ' '); }).join('\t');
    }).join('\n');
  }

  /** Text from another program as cells: CR removed, one trailing newline dropped, rows padded. */
  function tsvCells(text) {
    var t = String(text).replace(/\r/g, '').replace(/\n$/, '');
    var rows = t.split('\n').map(function (line) { return line.split('\t'); });
    var w = 0;
    rows.forEach(function (r) { w = Math.max(w, r.length); });
    return rows.map(function (r) {
      var out = [];
      for (var i = 0; i < w; i++) out.push({ html: i < r.length ? esc(r[i]) : '' });
      return out;
    });
  }

  function sameClipText(a, b) {
    var n = function (s) { return String(s).replace(/\r/g, '').replace(/\n+$/, ''); };
    return n(a) === n(b);
  }

  function bodyHtml() {
    return '<div class="tbl-ed">' +
      '<div class="tbl-toolbar">' +
      '<button type="button" class="zvx-tb-btn tbl-undo">↶ 元に戻す</button>' +
      '<button type="button" class="zvx-tb-btn tbl-redo">↷ やり直し</button>' +
      '<label class="tbl-check"><input type="checkbox" class="tbl-ch"> 列見出し</label>' +
      '<label class="tbl-check"><input type="checkbox" class="tbl-rh"> 行見出し</label>' +
      '<label class="tbl-check">背景 <select class="tbl-bg"><option value="none">なし</option><option value="stripe">ストライプ</option>' +
      '<option value="theme">テーマ色</option></select></label>' +
      '<button type="button" class="zvx-tb-btn tbl-csv-in">CSVを取り込み…</button>' +
      '<button type="button" class="zvx-tb-btn tbl-csv-out">CSV/TSVを書き出し…</button>' +
      '<button type="button" class="zvx-tb-btn tbl-seq-btn">連番を入れる…</button>' +
      '</div>' +
      '<div class="tbl-help fnote">' + esc(HELP) + '</div>' +
      '<div class="tbl-gridwrap" tabindex="0"><table class="tbl-grid"></table></div>' +
      '<div class="tg-ctx tbl-menu"></div>' +
      '</div>';
  }

  /**
   * Opens the grid editor on a table part.
   * @param {Element} partEl  div.tablewrap or table.table
   */
  function open(partEl) {
    var el = partEl;
    if (!el || !el.ownerDocument) return null;
    var m = TM().parseTable(el);
    var readJson = null;  // the model as read, as JSON: set with the first history base
    var sel = { ar: 0, ac: 0, br: 0, bc: 0 };
    var editing = null;   // {r, c, td, before}
    var base = null;      // the model as last recorded
    var cellEls = [];     // [r][c] -> td of an anchor or plain cell; null for covered slots
    var drag = null;      // 'cell' | 'col' | 'row' while the mouse extends the selection
    var rowHeads = [];    // [r] -> the row's number cell, for the rows drawn
    var drawn = 0;        // rows drawn so far (the first ones)
    var rowWatch = null;  // watches the last drawn row while rows are left to draw

    var handle = ZVX.openModal({
      title: '表を編集（グリッド）', size: 'wide', nopad: true, noBackdropClose: true, keepOnEsc: true,
      body: bodyHtml(), initialFocus: '.tbl-gridwrap',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }],
      onClose: function () {
        if (shown === self) shown = null;
        document.removeEventListener('mouseup', endDrag, true);
        document.removeEventListener('mousedown', outsideMenu, true);
        if (rowWatch) rowWatch.disconnect();
      }
    });
    var self = { typing: function () { return !!editing; } };
    shown = self;
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var wrapEl = q('.tbl-gridwrap');
    var gridEl = q('.tbl-grid');
    var menu = q('.tbl-menu');
    var okBtn = handle.el.querySelector('.zvx-modal-foot button.primary');

    var history = ZVX.makeUndo({
      snapshot: function () { return base; },
      restore: function (s) { m = s; base = TM().clone(s); clampSel(); build(true); },
      buttons: function () { return { undo: q('.tbl-undo'), redo: q('.tbl-redo') }; },
      max: MAX_HISTORY
    });

    function rows() { return m.grid.length; }

    // ==== Selection =====================================================

    function raw() {
      return { r0: Math.min(sel.ar, sel.br), r1: Math.max(sel.ar, sel.br), c0: Math.min(sel.ac, sel.bc), c1: Math.max(sel.ac, sel.bc) };
    }
    function grown() { return TM().grow(m, raw()); }
    function kind() {
      var g = grown();
      var allCols = g.c0 === 0 && g.c1 === m.cols - 1, allRows = g.r0 === 0 && g.r1 === rows() - 1;
      if (allCols && !allRows) return 'rows';
      if (allRows && !allCols) return 'cols';
      return 'cells';
    }
    function clampSel() {
      ['ar', 'br'].forEach(function (k) { sel[k] = Math.max(0, Math.min(sel[k], rows() - 1)); });
      ['ac', 'bc'].forEach(function (k) { sel[k] = Math.max(0, Math.min(sel[k], m.cols - 1)); });
    }
    /** Puts the active cell (and the anchor unless extending) on a slot; a covered slot means its anchor. */
    function setActive(r, c, extend) {
      r = Math.max(0, Math.min(r, rows() - 1));
      c = Math.max(0, Math.min(c, m.cols - 1));
      var a = TM().anchorOf(m, r, c) || [r, c];
      sel.ar = a[0];
      sel.ac = a[1];
      if (!extend) { sel.br = a[0]; sel.bc = a[1]; }
      paint();
      scrollToActive();
    }
    function selectRect(r0, c0, r1, c1) {
      sel = { ar: r0, ac: c0, br: r1, bc: c1 };
      clampSel();
      paint();
    }
    function selectCol(c, extend) {
      var from = extend ? sel.bc : c;
      sel = { ar: 0, ac: c, br: rows() - 1, bc: from };
      paint();
    }
    function selectRow(r, extend) {
      var from = extend ? sel.br : r;
      sel = { ar: r, ac: 0, br: from, bc: m.cols - 1 };
      paint();
    }

    function paint() {
      drawRows(sel.ar + 1);
      var g = grown();
      Array.prototype.forEach.call(gridEl.querySelectorAll('.sel, .active, .hl'), function (x) { x.classList.remove('sel', 'active', 'hl'); });
      var last = Math.min(g.r1, drawn - 1);
      for (var r = g.r0; r <= last; r++) {
        for (var c = g.c0; c <= g.c1; c++) { var td = cellEls[r] && cellEls[r][c]; if (td) td.classList.add('sel'); }
      }
      var act = cellEls[sel.ar] && cellEls[sel.ar][sel.ac];
      if (act) act.classList.add('active');
      for (var cc = g.c0; cc <= g.c1; cc++) { var h = gridEl.querySelector('.tbl-colh[data-c="' + cc + '"]'); if (h) h.classList.add('hl'); }
      for (var rr = g.r0; rr <= last; rr++) { if (rowHeads[rr]) rowHeads[rr].classList.add('hl'); }
    }
    function scrollToActive() {
      var act = cellEls[sel.ar] && cellEls[sel.ar][sel.ac];
      if (act && act.scrollIntoView) act.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }

    // ==== Drawing and history ===========================================

    function cellInner(cell) { return cell.pill ? '<span class="pill-cell">' + cell.html + '</span>' : cell.html; }

    /** Puts cell HTML into a grid cell: parsed inert and cleaned before it is live. */
    function showHtml(td, html) {
      var t = document.createElement('template');
      t.innerHTML = html;
      if (typeof ZVX.sanitize === 'function') ZVX.sanitize(t.content);
      td.textContent = '';
      td.appendChild(t.content);
    }

    function rowHtml(r) {
      var html = '<tr><th class="tbl-rowh" data-r="' + r + '">' + (r + 1) + '</th>';
      for (var c = 0; c < m.cols; c++) {
        var cell = m.grid[r][c];
        if (cell.cv) continue;
        var cls = 'tbl-cell' + (m.hasColHeader && r === 0 ? ' is-head' : '') + (m.hasRowHeader && c === 0 && !(m.hasColHeader && r === 0) ? ' is-key' : '');
        html += '<td class="' + cls + '" data-r="' + r + '" data-c="' + c + '"' +
          ((cell.cs || 1) > 1 ? ' colspan="' + cell.cs + '"' : '') + ((cell.rs || 1) > 1 ? ' rowspan="' + cell.rs + '"' : '') +
          (cell.align ? ' style="text-align:' + cell.align + '"' : '') + '>' + cellInner(cell) + '</td>';
      }
      return html + '</tr>';
    }

    /**
     * Draws the rows up to `upto` (exclusive) that are not drawn yet, at
     * least a chunk at a time. A long table is drawn as it comes into view:
     * the last drawn row is watched, and the next chunk follows when it
     * nears the visible part of the grid. Rows not drawn yet only lack
     * their elements; the model holds them all.
     */
    function drawRows(upto) {
      var to = Math.min(rows(), Math.max(upto, drawn ? 0 : ROW_CHUNK));
      if (to <= drawn) return;
      if (to < rows()) to = Math.min(rows(), Math.max(to, drawn + ROW_CHUNK));
      var html = '';
      var marked = false;
      for (var r = drawn; r < to; r++) {
        html += rowHtml(r);
        if (!marked) marked = m.grid[r].some(function (cl) { return cl.html.indexOf('<') >= 0; });
      }
      var t = document.createElement('template');
      t.innerHTML = '<table><tbody>' + html + '</tbody></table>';
      // Only cell HTML can bring markup; the grid's own is known to be clean.
      if (marked && typeof ZVX.sanitize === 'function') ZVX.sanitize(t.content);
      var fresh = t.content.firstElementChild.tBodies[0];
      Array.prototype.forEach.call(fresh.querySelectorAll('td.tbl-cell'), function (td) {
        cellEls[Number(td.getAttribute('data-r'))][Number(td.getAttribute('data-c'))] = td;
      });
      Array.prototype.forEach.call(fresh.querySelectorAll('th.tbl-rowh'), function (th) {
        rowHeads[Number(th.getAttribute('data-r'))] = th;
      });
      var tbody = gridEl.tBodies[0];
      while (fresh.firstChild) tbody.appendChild(fresh.firstChild);
      drawn = to;
      watchLastRow();
    }

    function watchLastRow() {
      if (rowWatch) rowWatch.disconnect();
      rowWatch = null;
      if (drawn >= rows() || typeof IntersectionObserver !== 'function') {
        // Without an observer every row is drawn at once, as a short table is.
        if (drawn < rows()) drawRows(rows());
        return;
      }
      var lastRow = rowHeads[drawn - 1] && rowHeads[drawn - 1].parentNode;
      if (!lastRow) return;
      rowWatch = new IntersectionObserver(function (entries) {
        if (!entries.some(function (en) { return en.isIntersecting; })) return;
        drawRows(drawn + ROW_CHUNK);
        paint();
      }, { root: wrapEl, rootMargin: '0px 0px ' + ROW_AHEAD_PX + 'px 0px' });
      rowWatch.observe(lastRow);
    }

    /** Rebuilds the grid after the span repair; records a history step unless restoring. */
    function build(restoring) {
      var keep = drawn;
      thawColumns();
      TM().repair(m);
      clampSel();
      var head = '<tr><th class="tbl-corner" title="すべて選択"></th>';
      var widths = '<tr class="tbl-wrow"><th class="tbl-wlabel">幅</th>';
      for (var c = 0; c < m.cols; c++) {
        head += '<th class="tbl-colh" data-c="' + c + '">' + colName(c) + '</th>';
        widths += '<td class="tbl-wcell"><input type="text" class="tbl-w" data-c="' + c + '" placeholder="auto"></td>';
      }
      var t = document.createElement('template');
      t.innerHTML = '<table><thead>' + head + '</tr>' + widths + '</tr></thead><tbody></tbody></table>';
      var fresh = t.content.firstElementChild;
      gridEl.textContent = '';
      while (fresh.firstChild) gridEl.appendChild(fresh.firstChild);
      Array.prototype.forEach.call(gridEl.querySelectorAll('.tbl-w'), function (input) {
        input.value = m.colWidths[Number(input.getAttribute('data-c'))] || '';
      });
      cellEls = m.grid.map(function () { return []; });
      rowHeads = [];
      drawn = 0;
      // What was drawn stays drawn: a rebuild after a change keeps the
      // place the user scrolled to.
      drawRows(Math.max(keep, sel.ar + 1));
      q('.tbl-ch').checked = m.hasColHeader;
      q('.tbl-rh').checked = m.hasRowHeader;
      q('.tbl-bg').value = m.bg;
      paint();
      if (!restoring) record();
    }

    function record() {
      if (base === null) {
        // The first base is the model as read (the span repair of the first
        // build changes nothing after the reading's own): one serialization
        // serves both.
        var json = JSON.stringify(m);
        if (readJson === null) readJson = json;
        base = JSON.parse(json);
        history.syncButtons();
        return;
      }
      if (JSON.stringify(m) === JSON.stringify(base)) return;
      history.record();
      base = TM().clone(m);
    }

    /** Runs a change of the model and shows its message; a refused one changes nothing. */
    function change(fn) {
      commitEdit();
      var before = TM().clone(m);
      var res = fn(m) || { ok: true };
      if (res.ok === false) {
        m = before;
        if (res.msg) ZVX.toast(res.msg);
        return res;
      }
      build();
      if (res.msg) ZVX.toast(res.msg);
      return res;
    }

    function undo() { commitEdit(); history.undo(); }
    function redo() { commitEdit(); history.redo(); }

    // ==== Cell editing ==================================================

    function placeCaretAtEnd(node) {
      var range = document.createRange();
      range.selectNodeContents(node);
      range.collapse(false);
      var s = window.getSelection();
      s.removeAllRanges();
      s.addRange(range);
    }

    // While a cell takes typing the columns keep their widths: text that
    // outgrows its column wraps there (the row may grow) instead of
    // widening the column, which lays every drawn row out again at each key.
    var frozen = null;
    function freezeColumns() {
      var head = gridEl.tHead && gridEl.tHead.rows[0];
      if (frozen || !head) return;
      var cols = document.createElement('colgroup');
      Array.prototype.forEach.call(head.cells, function (th) {
        var col = document.createElement('col');
        col.style.width = th.offsetWidth + 'px';
        cols.appendChild(col);
      });
      gridEl.style.width = gridEl.offsetWidth + 'px';
      gridEl.insertBefore(cols, gridEl.firstChild);
      gridEl.style.tableLayout = 'fixed';
      frozen = cols;
    }
    function thawColumns() {
      if (!frozen) return;
      if (frozen.parentNode) frozen.parentNode.removeChild(frozen);
      frozen = null;
      gridEl.style.width = '';
      gridEl.style.tableLayout = '';
    }

    /** Makes the active cell editable; `typed` starts it empty with that character. */
    function startEdit(typed) {
      if (editing) return;
      var cell = m.grid[sel.ar][sel.ac];
      var td = cellEls[sel.ar] && cellEls[sel.ar][sel.ac];
      if (!td || cell.cv) { ZVX.toast('結合で隠れているセルは編集できません'); return; }
      selectRect(sel.ar, sel.ac, sel.ar, sel.ac);
      freezeColumns();
      editing = { r: sel.ar, c: sel.ac, td: td, before: cell.html };
      td.classList.add('editing');
      if (typed === undefined) showHtml(td, cell.html);
      else td.textContent = typed;
      editing.shown = typed === undefined ? td.innerHTML : null;
      td.contentEditable = 'true';
      td.focus();
      placeCaretAtEnd(td);
    }

    function endEdit(keep) {
      if (!editing) return false;
      var e = editing;
      editing = null;
      var cell = m.grid[e.r][e.c];
      // An edit that changed nothing keeps the cell's HTML as it was read.
      var untouched = e.shown !== null && e.td.innerHTML === e.shown;
      var html = keep && !untouched ? normCellHtml(e.td.innerHTML) : e.before;
      e.td.contentEditable = 'false';
      e.td.removeAttribute('contenteditable');
      e.td.classList.remove('editing');
      if (keep && html !== cell.html) {
        cell.html = html;
        record();
      }
      showHtml(e.td, cellInner(cell));
      thawColumns();
      wrapEl.focus();
      return true;
    }
    function commitEdit() { return endEdit(true); }
    function cancelEdit() { return endEdit(false); }

    // ==== Moving ========================================================

    function move(dr, dc, extend) {
      var b = TM().blockOf(m, sel.ar, sel.ac);
      var r = dr > 0 ? b.r1 + 1 : dr < 0 ? b.r0 - 1 : sel.ar;
      var c = dc > 0 ? b.c1 + 1 : dc < 0 ? b.c0 - 1 : sel.ac;
      setActive(r, c, extend);
    }

    /** Tab order: the next (or previous) cell that is not covered; false past the end. */
    function tabMove(back) {
      var b = TM().blockOf(m, sel.ar, sel.ac);
      var r = sel.ar, c = back ? b.c0 - 1 : b.c1 + 1;
      for (;;) {
        if (c >= m.cols) { r++; c = 0; }
        if (c < 0) { r--; c = m.cols - 1; }
        if (r < 0 || r >= rows()) return false;
        if (!m.grid[r][c].cv) { setActive(r, c, false); return true; }
        c += back ? -1 : 1;
      }
    }

    function lastWidthField() { var list = gridEl.querySelectorAll('.tbl-w'); return list[list.length - 1]; }

    // ==== Operations ====================================================

    function insertRow(after) {
      var g = grown();
      var i = after ? g.r1 + 1 : g.r0;
      change(function (mm) { return OPS().insertRow(mm, i); });
      setActive(i, sel.ac, false);
    }
    function insertCol(after) {
      var g = grown();
      var i = after ? g.c1 + 1 : g.c0;
      change(function (mm) { return OPS().insertCol(mm, i); });
      setActive(sel.ar, i, false);
    }
    function moveRows(dir) {
      var g = grown();
      var res = change(function (mm) { return OPS().moveRows(mm, g, dir); });
      if (res.ok) selectRect(sel.ar + dir, sel.ac, sel.br + dir, sel.bc);
    }
    function moveCols(dir) {
      var g = grown();
      var res = change(function (mm) { return OPS().moveCols(mm, g, dir); });
      if (res.ok) selectRect(sel.ar, sel.ac + dir, sel.br, sel.bc + dir);
    }
    function deleteRows() { var r = raw(); change(function (mm) { return OPS().deleteRows(mm, r); }); selectRect(r.r0, sel.ac, r.r0, sel.ac); }
    function deleteCols() { var r = raw(); change(function (mm) { return OPS().deleteCols(mm, r); }); selectRect(sel.ar, r.c0, sel.ar, r.c0); }

    function merge() {
      commitEdit();
      var g = grown();
      var check = OPS().mergeCheck(m, g);
      if (!check.ok) { ZVX.toast(check.msg); return Promise.resolve(false); }
      var ask = check.lost > 0
        ? ZVX.confirm('結合すると、いちばん先頭のセル以外の内容（' + check.lost + ' 個）は削除されます。よろしいですか？',
          { title: '表を編集（グリッド）', okLabel: '結合する', danger: true })
        : Promise.resolve(true);
      return Promise.resolve(ask).then(function (yes) {
        if (!yes) return false;
        change(function (mm) { return OPS().merge(mm, g); });
        selectRect(g.r0, g.c0, g.r0, g.c0);
        wrapEl.focus();
        return true;
      });
    }
    function unmerge() {
      var g = grown();
      var res = change(function (mm) { return OPS().unmerge(mm, g); });
      if (res.ok) ZVX.toast('結合を解除しました（' + res.count + ' か所）');
    }

    function copy(cut) {
      commitEdit();
      var g = grown();
      var k = kind();
      clip = { kind: k, cells: cellsOf(m, g) };
      clip.tsv = cellsTsv(clip.cells);
      Promise.resolve().then(function () { return ZVX.host.invoke('clipboard_write_text', { text: clip.tsv }); }).catch(function () {});
      if (cut) {
        var r = raw();
        if (k === 'rows') change(function (mm) { return OPS().deleteRows(mm, r); });
        else if (k === 'cols') change(function (mm) { return OPS().deleteCols(mm, r); });
        else change(function (mm) { return OPS().clear(mm, g); });
        clampSel();
        paint();
      }
      var verb = cut ? '切り取り' : 'コピー';
      ZVX.toast(PASTE_HINT[k] ? verb + PASTE_HINT[k] : (cut ? '切り取りました' : 'コピーしました'));
    }

    /** Pastes the editor's own clipboard: rows above (or below), columns left (or right), cells from the active cell. */
    function pasteInternal(after) {
      var g = grown();
      var block = clip.cells;
      if (clip.kind === 'rows') {
        var at = after ? g.r1 + 1 : g.r0;
        if (change(function (mm) { return OPS().insertRows(mm, at, block); }).ok) selectRect(at, 0, at + block.length - 1, m.cols - 1);
      } else if (clip.kind === 'cols') {
        var ci = after ? g.c1 + 1 : g.c0;
        var w = block[0] ? block[0].length : 1;
        if (change(function (mm) { return OPS().insertCols(mm, ci, block); }).ok) selectRect(0, ci, rows() - 1, ci + w - 1);
      } else {
        pasteCells(block);
      }
    }
    function pasteCells(block) {
      var r = sel.ar, c = sel.ac;
      if (change(function (mm) { return OPS().overwrite(mm, r, c, block); }).ok) {
        selectRect(r, c, r + block.length - 1, c + (block[0] ? block[0].length : 1) - 1);
      }
    }
    function paste() {
      commitEdit();
      return Promise.resolve().then(function () { return ZVX.host.invoke('clipboard_read_text', {}); })
        .then(function (t) { return typeof t === 'string' ? t : ''; }, function () { return ''; })
        .then(function (text) {
          if (clip && (text === '' || sameClipText(text, clip.tsv))) pasteInternal(false);
          else if (text !== '') pasteCells(tsvCells(text));
        });
    }

    function decorate() {
      commitEdit();
      var cell = m.grid[sel.ar][sel.ac];
      if (cell.cv) { ZVX.toast('結合で隠れているセルは編集できません'); return; }
      if (!ZVX.inlineTree || typeof ZVX.inlineTree.open !== 'function') { ZVX.toast('この機能はまだ使えません'); return; }
      var r = sel.ar, c = sel.ac;
      ZVX.inlineTree.open({
        html: cell.html, title: 'セル（' + (r + 1) + '行 ' + (c + 1) + '列）', doc: el.ownerDocument,
        previewWrap: function (h) { return '<table class="table"><tbody><tr><td>' + h + '</td></tr></tbody></table>'; },
        onOk: function (html) { change(function (mm) { mm.grid[r][c].html = String(html); }); }
      });
    }

    var ctx = {
      model: function () { return m; },
      apply: function (fn) { change(function (mm) { fn(mm); return { ok: true }; }); },
      selection: function () { return grown(); },
      selectFirst: function () { selectRect(0, 0, 0, 0); }
    };
    function csvIn(path, file) { commitEdit(); return ZVX.tableCsvIo.openImport(ctx, path, file); }
    function csvOut() { commitEdit(); return ZVX.tableCsvIo.openExport(ctx); }
    function seqFill() { commitEdit(); return ZVX.tableSeq.openFill(ctx); }

    // ==== Context menu ==================================================

    function menuEntries() {
      var g = grown();
      var single = g.r0 === g.r1 && g.c0 === g.c1;
      var merged = TM().anchors(m).some(function (p) {
        var a = m.grid[p[0]][p[1]];
        return p[0] <= g.r1 && p[0] + (a.rs || 1) - 1 >= g.r0 && p[1] <= g.c1 && p[1] + (a.cs || 1) - 1 >= g.c0;
      });
      var list = [
        { label: 'セルを結合', key: 'Ctrl+M', run: merge, disabled: single, hint: single ? '2つ以上のセルを選ぶと結合できます' : '' },
        { label: '結合を解除', key: 'Ctrl+Shift+M', run: unmerge, disabled: !merged, hint: merged ? '' : '結合したセルを選ぶと解除できます' },
        '-',
        { label: '行挿入 ↑（上）', key: 'Ctrl+Shift+↑', run: function () { insertRow(false); } },
        { label: '行挿入 ↓（下）', key: 'Ctrl+Shift+↓', run: function () { insertRow(true); } },
        { label: '列挿入 ←（左）', key: 'Ctrl+Shift+←', run: function () { insertCol(false); } },
        { label: '列挿入 →（右）', key: 'Ctrl+Shift+→', run: function () { insertCol(true); } },
        '-',
        { label: '行移動 ↑（上）', key: 'Ctrl+↑', run: function () { moveRows(-1); } },
        { label: '行移動 ↓（下）', key: 'Ctrl+↓', run: function () { moveRows(1); } },
        { label: '列移動 ←（左）', key: 'Ctrl+←', run: function () { moveCols(-1); } },
        { label: '列移動 →（右）', key: 'Ctrl+→', run: function () { moveCols(1); } },
        { label: '行複製', key: 'Ctrl+D', run: function () { change(function (mm) { return OPS().duplicateRows(mm, grown()); }); } },
        { label: '行削除', key: 'Ctrl+Delete', run: deleteRows, danger: true },
        { label: '列削除', key: 'Ctrl+Shift+Delete', run: deleteCols, danger: true },
        '-',
        { label: 'コピー', key: 'Ctrl+C', run: function () { copy(false); } },
        { label: '切り取り', key: 'Ctrl+X', run: function () { copy(true); } }
      ];
      if (clip && clip.kind === 'rows') {
        list.push({ label: 'コピーした行を上に挿入', key: 'Ctrl+V', run: function () { pasteInternal(false); } },
          { label: 'コピーした行を下に挿入', run: function () { pasteInternal(true); } });
      } else if (clip && clip.kind === 'cols') {
        list.push({ label: 'コピーした列を左に挿入', key: 'Ctrl+V', run: function () { pasteInternal(false); } },
          { label: 'コピーした列を右に挿入', run: function () { pasteInternal(true); } });
      } else if (clip) {
        list.push({ label: '貼り付け', key: 'Ctrl+V', run: function () { pasteInternal(false); } });
      }
      return list.concat([
        { label: '内容をクリア', key: 'Delete', run: clearSel },
        '-',
        { label: '連番を入れる…', run: seqFill },
        { label: 'CSV / TSV を書き出す…', run: csvOut },
        '-',
        { label: '左寄せ', key: 'Alt+L', run: function () { align('left'); } },
        { label: '中央寄せ', key: 'Alt+C', run: function () { align('center'); } },
        { label: '右寄せ', key: 'Alt+R', run: function () { align('right'); } },
        { label: '寄せを解除', key: 'Alt+N', run: function () { align(''); } },
        { label: '強調表示（丸囲み）', key: 'Ctrl+B', run: function () { change(function (mm) { return OPS().togglePill(mm, grown()); }); } },
        { label: '装飾一覧…', key: 'Alt+Insert', run: decorate }
      ]);
    }
    function clearSel() { var g = grown(); change(function (mm) { return OPS().clear(mm, g); }); }
    function align(a) { var g = grown(); change(function (mm) { return OPS().setAlign(mm, g, a); }); }

    function showMenu(x, y) {
      var entries = menuEntries();
      menu.innerHTML = entries.map(function (en, i) {
        if (en === '-') return '<div class="csep"></div>';
        return '<div class="ci' + (en.disabled ? ' is-disabled' : '') + (en.danger ? ' is-danger' : '') + '" data-i="' + i + '"' +
          (en.hint ? ' title="' + esc(en.hint) + '"' : '') + '><span>' + esc(en.label) +
          (en.hint ? '<small class="tbl-hint">' + esc(en.hint) + '</small>' : '') + '</span>' +
          (en.key ? '<span class="key">' + esc(en.key) + '</span>' : '') + '</div>';
      }).join('');
      menu._entries = entries;
      menu.classList.add('show');
      var w = menu.offsetWidth, h = menu.offsetHeight;
      menu.style.left = Math.max(MENU_INSET, Math.min(x, window.innerWidth - w - MENU_INSET)) + 'px';
      menu.style.top = Math.max(MENU_INSET, Math.min(y, window.innerHeight - h - MENU_INSET)) + 'px';
    }
    function hideMenu() { menu.classList.remove('show'); }
    function menuOpen() { return menu.classList.contains('show'); }
    function outsideMenu(e) { if (!menu.contains(e.target)) hideMenu(); }
    document.addEventListener('mousedown', outsideMenu, true);
    menu.addEventListener('mousedown', function (e) { e.preventDefault(); });
    menu.addEventListener('click', function (e) {
      var item = e.target.closest('.ci');
      if (!item) return;
      var en = menu._entries[Number(item.getAttribute('data-i'))];
      if (!en || en.disabled) return;
      hideMenu();
      wrapEl.focus();
      en.run();
    });

    // ==== Mouse =========================================================

    function slotOf(target) {
      var td = target.closest && target.closest('td.tbl-cell');
      return td && gridEl.contains(td) ? [Number(td.getAttribute('data-r')), Number(td.getAttribute('data-c'))] : null;
    }
    function insideSel(r, c) { var g = grown(); return r >= g.r0 && r <= g.r1 && c >= g.c0 && c <= g.c1; }

    gridEl.addEventListener('mousedown', function (e) {
      if (editing && editing.td.contains(e.target)) return;
      var t = e.target;
      var right = e.button === 2;
      if (e.button !== 0 && !right) return;
      if (t.closest('.tbl-w')) return;
      if (editing) commitEdit();
      var slot = slotOf(t);
      var colh = t.closest('.tbl-colh'), rowh = t.closest('.tbl-rowh');
      if (t.closest('.tbl-corner')) {
        var g0 = grown();
        var all = g0.r0 === 0 && g0.c0 === 0 && g0.r1 === rows() - 1 && g0.c1 === m.cols - 1;
        if (!(right && all)) selectRect(0, 0, rows() - 1, m.cols - 1);
      }
      else if (colh) {
        var c = Number(colh.getAttribute('data-c'));
        if (!(right && grown().r0 === 0 && grown().r1 === rows() - 1 && c >= grown().c0 && c <= grown().c1)) { selectCol(c, e.shiftKey && !right); if (!right) drag = 'col'; }
      } else if (rowh) {
        var r = Number(rowh.getAttribute('data-r'));
        if (!(right && grown().c0 === 0 && grown().c1 === m.cols - 1 && r >= grown().r0 && r <= grown().r1)) { selectRow(r, e.shiftKey && !right); if (!right) drag = 'row'; }
      } else if (slot) {
        if (!(right && insideSel(slot[0], slot[1]))) { setActive(slot[0], slot[1], e.shiftKey && !right); if (!right) drag = 'cell'; }
      } else return;
      e.preventDefault();
      wrapEl.focus();
    });
    gridEl.addEventListener('mouseover', function (e) {
      if (!drag || !(e.buttons & 1)) return;
      var t = e.target;
      if (drag === 'cell') { var s = slotOf(t); if (s) { sel.ar = s[0]; sel.ac = s[1]; paint(); } }
      else if (drag === 'col') { var h = t.closest('.tbl-colh') || t.closest('td.tbl-cell'); if (h) { sel.ac = Number(h.getAttribute('data-c')); paint(); } }
      else if (drag === 'row') { var rh = t.closest('.tbl-rowh') || t.closest('td.tbl-cell'); if (rh) { sel.ar = Number(rh.getAttribute('data-r')); paint(); } }
    });
    function endDrag() { drag = null; }
    document.addEventListener('mouseup', endDrag, true);
    gridEl.addEventListener('dblclick', function (e) {
      var s = slotOf(e.target);
      if (!s || editing) return;
      setActive(s[0], s[1], false);
      startEdit();
    });
    gridEl.addEventListener('contextmenu', function (e) {
      if (editing && editing.td.contains(e.target)) return;
      e.preventDefault();
      showMenu(e.clientX, e.clientY);
    });

    // ==== Width fields ==================================================

    gridEl.addEventListener('change', function (e) {
      var input = e.target.closest && e.target.closest('.tbl-w');
      if (input) commitWidth(input);
    });
    function commitWidth(input) {
      var c = Number(input.getAttribute('data-c'));
      var w = normWidth(input.value);
      if (w === null) { input.value = m.colWidths[c] || ''; return; }
      input.value = w;
      if ((m.colWidths[c] || '') === w) return;
      m.colWidths[c] = w;
      record();
    }
    gridEl.addEventListener('keydown', function (e) {
      var input = e.target.closest && e.target.closest('.tbl-w');
      if (!input || e.isComposing || e.keyCode === 229) return;
      if (e.key === 'Enter') { e.preventDefault(); commitWidth(input); }
      else if (e.key === 'Tab' && !e.shiftKey && input === lastWidthField()) {
        e.preventDefault();
        commitWidth(input);
        wrapEl.focus();
        setActive(0, 0, false);
      }
      e.stopPropagation();
    });

    // ==== Keys ==========================================================

    ZVX.attachEscClose(handle, function () {
      if (menuOpen()) { hideMenu(); return true; }
      if (editing) { cancelEdit(); return true; }
      var a = document.activeElement;
      if (a && a.classList && a.classList.contains('tbl-w')) {
        a.value = m.colWidths[Number(a.getAttribute('data-c'))] || '';
        return true;
      }
      return false;
    });

    okBtn.addEventListener('keydown', function (e) {
      if (e.key === 'Tab' && e.shiftKey) {
        e.preventDefault();
        e.stopPropagation();
        wrapEl.focus();
        setActive(rows() - 1, m.cols - 1, false);
      }
    });

    // Keys while a cell is being edited.
    gridEl.addEventListener('keydown', function (e) {
      if (!editing || !editing.td.contains(e.target)) return;
      if (e.isComposing || e.keyCode === 229) return;
      if (e.key === 'Enter' && !e.shiftKey && !e.ctrlKey) { e.preventDefault(); e.stopPropagation(); commitEdit(); move(1, 0, false); }
      else if (e.key === 'Enter' && e.shiftKey) { e.preventDefault(); e.stopPropagation(); document.execCommand('insertLineBreak'); }
      else if (e.key === 'Tab') { e.preventDefault(); e.stopPropagation(); commitEdit(); if (!tabMove(e.shiftKey)) tabPast(e.shiftKey); }
      else if (e.key !== 'Escape') e.stopPropagation();
    });
    gridEl.addEventListener('paste', function (e) {
      if (!editing) return;
      e.preventDefault();
      var text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
      document.execCommand('insertText', false, text);
    });
    gridEl.addEventListener('drop', function (e) { if (editing && editing.td.contains(e.target)) { e.preventDefault(); e.stopPropagation(); } });

    function tabPast(back) {
      if (back) { var f = lastWidthField(); if (f) f.focus(); }
      else okBtn.focus();
    }

    var ARROWS = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };

    wrapEl.addEventListener('keydown', function (e) {
      if (e.target !== wrapEl || editing) return;
      if (e.isComposing || e.keyCode === 229) return;
      var k = e.key, ctrl = e.ctrlKey || e.metaKey, shift = e.shiftKey, alt = e.altKey;
      var lower = k.length === 1 ? k.toLowerCase() : k;
      var done = true;
      if (ctrl && !alt && ARROWS[k]) {
        var d = ARROWS[k];
        if (shift) { if (d[0]) insertRow(d[0] > 0); else insertCol(d[1] > 0); }
        else if (d[0]) moveRows(d[0]); else moveCols(d[1]);
      } else if (ctrl && !alt && lower === 'm') { if (shift) unmerge(); else merge(); }
      else if (ctrl && !alt && lower === 'd') change(function (mm) { return OPS().duplicateRows(mm, grown()); });
      else if (ctrl && !alt && k === 'Delete') { if (shift) deleteCols(); else deleteRows(); }
      else if (ctrl && !alt && lower === 'c') copy(false);
      else if (ctrl && !alt && lower === 'x') copy(true);
      else if (ctrl && !alt && lower === 'v') paste();
      else if (ctrl && !alt && lower === 'z') { if (shift) redo(); else undo(); }
      else if (ctrl && !alt && lower === 'y') redo();
      else if (ctrl && !alt && lower === 'a') selectRect(0, 0, rows() - 1, m.cols - 1);
      else if (ctrl && !alt && lower === 'b') change(function (mm) { return OPS().togglePill(mm, grown()); });
      else if (alt && !ctrl && k === 'Insert') decorate();
      else if (alt && !ctrl && ['l', 'c', 'r', 'n'].indexOf(lower) >= 0) align({ l: 'left', c: 'center', r: 'right', n: '' }[lower]);
      else if (!ctrl && !alt && (k === 'Delete' || k === 'Backspace')) clearSel();
      else if (!ctrl && !alt && k === 'Enter') move(1, 0, false);
      else if (!ctrl && !alt && k === 'Tab') { if (!tabMove(shift)) tabPast(shift); }
      else if (!ctrl && !alt && ARROWS[k]) move(ARROWS[k][0], ARROWS[k][1], shift);
      else if (!ctrl && !alt && k === 'F2') startEdit();
      else if (!ctrl && !alt && k.length === 1) startEdit(k);
      else done = false;
      if (done) { e.preventDefault(); e.stopPropagation(); }
    });

    // ==== Toolbar and drop ==============================================

    // The toolbar's buttons leave the keyboard focus on the grid, where it
    // also comes back when a dialog they open closes.
    Array.prototype.forEach.call(body.querySelectorAll('.tbl-toolbar button'), function (b) {
      b.addEventListener('mousedown', function (e) { e.preventDefault(); });
    });
    q('.tbl-undo').addEventListener('click', undo);
    q('.tbl-redo').addEventListener('click', redo);
    q('.tbl-ch').addEventListener('change', function (e) {
      var on = e.target.checked;
      change(function (mm) { return OPS().setColHeader(mm, on); });
    });
    q('.tbl-rh').addEventListener('change', function (e) {
      var on = e.target.checked;
      change(function (mm) { mm.hasRowHeader = on; return { ok: true }; });
    });
    q('.tbl-bg').addEventListener('change', function (e) {
      var v = e.target.value;
      change(function (mm) { mm.bg = v; return { ok: true }; });
    });
    q('.tbl-csv-in').addEventListener('click', function () { csvIn(); });
    q('.tbl-csv-out').addEventListener('click', csvOut);
    q('.tbl-seq-btn').addEventListener('click', seqFill);

    var dropBox = q('.tbl-ed');
    dropBox.classList.add('zvx-csv-drop');
    dropBox.__zvxOnDropPath = function (p) { csvIn(p); };
    dropBox.addEventListener('dragover', function (e) { e.preventDefault(); dropBox.classList.add('drag'); });
    dropBox.addEventListener('dragleave', function (e) { if (e.target === dropBox) dropBox.classList.remove('drag'); });
    dropBox.addEventListener('drop', function (e) {
      e.preventDefault();
      dropBox.classList.remove('drag');
      var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (f) csvIn(null, f);
    });

    // ==== OK ============================================================

    function commit() {
      commitEdit();
      TM().repair(m);
      if (JSON.stringify(m) === readJson) {
        ZVX.editor.select([el]);
        ZVX.toast('表を反映しました');
        return true;
      }
      var t = el.ownerDocument.createElement('template');
      t.innerHTML = TM().genTableHtml(m);
      var fresh = t.content.firstElementChild;
      ZVX.editor.applyChange(function () {
        ZVX.editor.carryOverAttrs(el, fresh);
        el.parentNode.replaceChild(fresh, el);
        ZVX.editor.select([fresh]);
      });
      ZVX.toast('表を反映しました');
      return true;
    }

    build();
    return handle;
  }

  ZVX.tableEditor = {
    open: open,
    genTableHtml: function (m) { return ZVX.tableModel.genTableHtml(m); },
    parseTable: function (el) { return ZVX.tableModel.parseTable(el); },
    normWidth: normWidth, normCellHtml: normCellHtml, tsvCells: tsvCells,
    /** Whether a grid editor is open, and whether one of its cells takes typing. */
    state: function () { return { open: !!shown, typing: !!shown && shown.typing() }; }
  };
})();
