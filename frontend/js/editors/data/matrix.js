// Matrix editor (ZVX.matrixEditor): the shape of a comparison grid, its
// column and row headings; the cells are ordinary panels edited on the
// page and are carried over by their (row, column) position.
//
// Invariants:
// - A cell keeps its whole outer HTML; the editor never looks inside it.
// - A cell that no slot of the new shape takes is deleted only after the
//   user agreed to it.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var K = ZVX.chartKit;

  var MAX_COLS = 6;
  var MAX_ROWS = 8;
  var NEW_CELL = '<div class="panel"><div class="panel-title">見出し</div><p>説明</p></div>';

  function esc(s) { return ZVX.esc(s); }
  function blank(list) { return list.every(function (t) { return !String(t).trim(); }); }
  function fit(list, n) { var out = list.slice(0, n); while (out.length < n) out.push(''); return out; }

  /**
   * Reads a matrix.
   * @param {Element} el  div.matrix
   * @returns {{cols:string[], rows:string[], cells:string[], nc0:number}}
   */
  function parseMatrix(el) {
    var cols = [], rows = [], cells = [];
    Array.prototype.forEach.call(el.children, function (c) {
      if (c.classList.contains('mx-col')) cols.push(K.textOf(c));
      else if (c.classList.contains('mx-row')) rows.push(K.textOf(c));
      else if (!c.classList.contains('mx-corner')) cells.push(c.outerHTML);
    });
    var nc = cols.length;
    if (!nc) {
      var m = /(?:^|\s)mx-c([1-9])(?:\s|$)/.exec(el.getAttribute('class') || '');
      nc = m ? Number(m[1]) : 2;
    }
    nc = K.clamp(nc, 1, MAX_COLS);
    var nr = K.clamp(rows.length || Math.max(1, Math.ceil(cells.length / nc)), 1, MAX_ROWS);
    return { cols: fit(cols, nc), rows: fit(rows, nr), cells: cells, nc0: nc };
  }

  /**
   * Where the old cells go in the model's shape: slot (r, c) takes the old
   * cell r × nc0 + c when c < nc0, else a new panel.
   * @returns {{slots: string[], dropped: number}}
   */
  function cellPlan(m) {
    var nc = m.cols.length, nr = m.rows.length;
    var taken = {};
    var slots = [];
    for (var r = 0; r < nr; r++) {
      for (var c = 0; c < nc; c++) {
        var old = r * m.nc0 + c;
        if (c < m.nc0 && old < m.cells.length) { slots.push(m.cells[old]); taken[old] = true; } else slots.push(NEW_CELL);
      }
    }
    var dropped = 0;
    for (var i = 0; i < m.cells.length; i++) if (!taken[i]) dropped++;
    return { slots: slots, dropped: dropped };
  }

  /**
   * The matrix's HTML, one child per line.
   * @param {{cols:string[], rows:string[], cells:string[], nc0:number}} m
   */
  function genMatrix(m) {
    var nc = m.cols.length;
    var withCols = !blank(m.cols), withRows = !blank(m.rows);
    var slots = cellPlan(m).slots;
    var lines = ['<div class="matrix mx-c' + nc + (withRows ? ' mx-rowhead' : '') + '">'];
    if (withCols) m.cols.forEach(function (t) { lines.push('  <div class="mx-col">' + esc(t) + '</div>'); });
    m.rows.forEach(function (t, r) {
      if (withRows) lines.push('  <div class="mx-row">' + esc(t) + '</div>');
      for (var c = 0; c < nc; c++) lines.push('  ' + slots[r * nc + c]);
    });
    lines.push('</div>');
    return lines.join('\n');
  }

  function sideHtml(title, key, label, max, list) {
    var counts = [];
    for (var n = 1; n <= max; n++) counts.push([String(n), String(n)]);
    return '<div class="mx-side"><div class="zvx-field"><label>' + esc(title) + '</label>' +
      '<div class="ch-pair"><span class="ch-lab">' + esc(label) + '</span><select class="mx-n" data-k="' + key + '">' +
      K.options(counts, list.length) + '</select></div></div>' +
      list.map(function (t, i) {
        return '<div class="ch-row"><span class="ch-no">' + (i + 1) + '</span><input type="text" class="mx-head" data-k="' + key +
          '" data-i="' + i + '" placeholder="（空欄なら見出しを表示しない）" value="' + esc(t) + '"></div>';
      }).join('') + '</div>';
  }

  /**
   * Opens the editor on a matrix.
   * @param {Element} partEl  the part or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.matrix') : null;
    if (!el) return null;
    var m = parseMatrix(el);
    var startHtml = genMatrix(m);
    var body = '<div class="ch-ed">' +
      '<div class="fnote ch-hint" style="padding:6px 10px">セル（事象）の中身はパネルです。メイン画面でそのまま編集してください。</div>' +
      ZVX.structPreview.HTML +
      '<div class="te-rest ch-rest"><div class="mx-sides"></div>' +
      '<div class="fnote">見出しは片側だけでも使えます（両方とも空欄なら、見出しの無いグリッドになります）。セルの数は 列数 × 行数 です。</div></div></div>';
    var handle = ZVX.openModal({
      title: 'マトリクスの行と列を設定', size: 'wide', nopad: true, body: body, initialFocus: '.mx-n',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    var q = function (s) { return handle.body.querySelector(s); };
    K.copyTheme(handle.wrap.querySelector('.zvx-modal-box'));
    var preview = ZVX.structPreview.create(q('.te-preview'), q('.ch-rest'), 'diagramPreviewH', { def: 180, restMin: 180 });
    var sides = q('.mx-sides');

    function render() {
      sides.innerHTML = sideHtml('列（横）の見出し', 'cols', '列数', MAX_COLS, m.cols) + sideHtml('行（縦）の見出し', 'rows', '行数', MAX_ROWS, m.rows);
      refresh();
    }
    function refresh() { preview.show(genMatrix(m)); }

    function commit() {
      var plan = cellPlan(m);
      var ask = plan.dropped
        ? ZVX.host.confirmDialog(m.cols.length + '列 × ' + m.rows.length + '行 に収まらないセルが ' + plan.dropped +
          ' 個あります。\nそのセルは中身ごと削除されますが、よろしいですか？', 'マトリクス', { okLabel: '削除して反映', danger: true })
        : Promise.resolve(true);
      return Promise.resolve(ask).then(function (ok) {
        if (!ok) return false;
        return K.commit(el, genMatrix(m), startHtml, 'マトリクスに反映しました');
      });
    }

    sides.addEventListener('input', function (e) {
      if (!e.target.classList.contains('mx-head')) return;
      m[e.target.getAttribute('data-k')][Number(e.target.getAttribute('data-i'))] = e.target.value;
      refresh();
    });
    sides.addEventListener('change', function (e) {
      if (!e.target.classList.contains('mx-n')) return;
      var k = e.target.getAttribute('data-k');
      m[k] = fit(m[k], Number(e.target.value));
      render();
      K.focusField(sides.querySelector('.mx-n[data-k="' + k + '"]'));
    });
    render();
    preview.restore();
    return handle;
  }

  ZVX.matrixEditor = { open: open, parseMatrix: parseMatrix, genMatrix: genMatrix, cellPlan: cellPlan };
})();
