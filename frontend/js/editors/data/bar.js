// Bar chart editor (ZVX.barEditor): horizontal or vertical bars whose
// lengths are percentages of a scale maximum, written as CSS variables.
//
// Invariants:
// - A row's length is computed from its raw value (data-v) and the scale
//   maximum at every OK; the shown number is never read back.
// - A number that would not fit inside a short bar is drawn outside
//   (num-out), and the whole chart then shortens its tracks alike (has-out).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var K = ZVX.chartKit;

  var VALS = [['in', 'バーの中'], ['out', 'バーの外'], ['off', '出さない']];
  var GRIDS = [['0', 'なし'], ['4', '4分割'], ['5', '5分割'], ['10', '10分割']];
  var HINT = '値は<b>実数のまま</b>入れてください。バーの長さは「目盛の最大値」に対する割合です。';
  // Below these a number inside the bar does not fit: px of a vertical bar, % of a horizontal one.
  var FIT_COL_PX = 26;
  var FIT_H_PCT = 18;

  function esc(s) { return ZVX.esc(s); }
  function defaultGap(dir) { return dir === 'col' ? 14 : 8; }

  /**
   * Reads a bar part.
   * @param {Element} el  dl.zvx-bar
   */
  function parseBar(el) {
    var dir = el.classList.contains('bar-col') ? 'col' : 'h';
    var val = 'in';
    for (var i = 0; i < VALS.length; i++) if (el.classList.contains('val-' + VALS[i][0])) { val = VALS[i][0]; break; }
    var maxAttr = el.getAttribute('data-max');
    var max = maxAttr === null || maxAttr.trim() === 'auto' ? 'auto' : K.num(maxAttr, 'auto');
    var grid = Math.round(K.num(el.getAttribute('data-grid'), 0));
    var pal = el.getAttribute('data-pal');
    var unit = el.getAttribute('data-unit');
    var items = Array.prototype.filter.call(el.children, function (c) { return c.classList.contains('bar-row'); }).map(function (row) {
      return { name: K.textOf(row.querySelector('.bar-lb')), val: K.num(row.getAttribute('data-v'), 0), color: K.ownColor(row) };
    });
    return {
      dir: dir, val: val,
      labelW: K.clamp(K.lengthNum(K.styleVar(el, '--bar-lw'), 72), 30, 260),
      thick: K.clamp(K.lengthNum(K.styleVar(el, '--bar-th'), 34), 10, 80),
      len: K.clamp(K.lengthNum(K.styleVar(el, '--bar-len'), 180), 60, 600),
      gap: K.clamp(K.lengthNum(K.styleVar(el, '--bar-gap'), defaultGap(dir)), 0, 60),
      max: max,
      unit: unit === null ? '%' : unit,
      grid: grid > 0 ? Math.min(grid, 100) : 0,
      pal: K.isPalette(pal) ? pal : 'one',
      items: items.length ? items : [{ name: '項目1', val: 60, color: '' }]
    };
  }

  /** The scale maximum: a fixed one (not above 0 → 100), or the largest value (100 when all are 0). */
  function scaleMax(m) {
    if (m.max !== 'auto') {
      var f = Number(m.max);
      return isFinite(f) && f > 0 ? f : 100;
    }
    var top = m.items.reduce(function (s, it) { return Math.max(s, Math.max(0, it.val)); }, 0);
    return top > 0 ? top : 100;
  }

  /**
   * The bar part's HTML.
   * @param {Object} m  a model as parseBar gives it
   */
  function genBar(m) {
    var items = m.items && m.items.length ? m.items : [{ name: '項目1', val: 60, color: '' }];
    var n = items.length;
    var mx = scaleMax({ max: m.max, items: items });
    var anyOut = false;
    var rows = items.map(function (it, i) {
      var p = K.clamp(Math.max(0, it.val) / mx * 100, 0, 100);
      var out = m.val === 'in' && (m.dir === 'col' ? p / 100 * m.len < FIT_COL_PX : p < FIT_H_PCT);
      if (out) anyOut = true;
      return '  <div class="bar-row' + (out ? ' num-out' : '') + '" style="--bar-p:' + K.fmt(p) + '%;--ch-c:' +
        K.itemColor(it, m.pal, i, n) + '" data-v="' + K.fmt(it.val) + '"><dt class="bar-lb">' + esc(it.name) +
        '</dt><dd class="bar-track"><span class="bar-fill">' +
        (m.val === 'off' ? '' : '<span class="bar-num">' + esc(K.fmt(it.val) + m.unit) + '</span>') + '</span></dd></div>';
    });
    var cls = 'zvx-bar bar-' + m.dir + ' val-' + m.val + (m.grid ? ' bar-grid' : '') + (anyOut ? ' has-out' : '');
    var style = (m.dir === 'col' ? '--bar-len:' + K.fmt(m.len) + 'px' : '--bar-lw:' + K.fmt(m.labelW) + 'px;--bar-th:' + K.fmt(m.thick) + 'px') +
      ';--bar-gap:' + K.fmt(m.gap) + 'px' + (m.grid ? ';--bar-step:' + K.fmt(100 / m.grid) + '%' : '');
    var head = '<dl class="' + cls + '" style="' + style + '" data-max="' + (m.max === 'auto' ? 'auto' : K.fmt(m.max)) +
      '" data-pal="' + esc(m.pal) + '" data-unit="' + esc(m.unit) + '"' + (m.grid ? ' data-grid="' + m.grid + '"' : '') + '>';
    return [head].concat(rows, ['</dl>']).join('\n');
  }

  function cardsHtml(m) {
    var fixed = m.max !== 'auto';
    var html = K.selectCard('向き', 'dir', [['h', '横棒'], ['col', '縦棒']], m.dir) +
      '<div class="zvx-field ch-card"><label>目盛の最大値</label><div class="ch-pair">' +
      '<select data-k="maxMode">' + K.options([['auto', 'いちばん大きい値'], ['fixed', '指定する']], fixed ? 'fixed' : 'auto') + '</select>' +
      '<input type="number" data-k="max" min="0.1" step="0.1" value="' + (fixed ? K.fmt(m.max) : '') + '"' + (fixed ? '' : ' disabled') + '></div></div>' +
      K.selectCard('値の表示', 'val', VALS, m.val) +
      K.textCard('単位', 'unit', m.unit) +
      K.selectCard('目盛線', 'grid', GRIDS, String(m.grid)) +
      K.selectCard('配色', 'pal', K.PALETTES, m.pal);
    if (m.dir === 'col') {
      html += K.numberCard('バーの高さ（px）', 'len', m.len, 60, 600, 10) + K.numberCard('バーの間隔（px）', 'gap', m.gap, 0, 60, 1);
    } else {
      html += K.numberCard('ラベルの幅（px）', 'labelW', m.labelW, 30, 260, 2) + K.numberCard('バーの太さ（px）', 'thick', m.thick, 10, 80, 1) +
        K.numberCard('行の間隔（px）', 'gap', m.gap, 0, 40, 1);
    }
    return html;
  }

  function readCards(m, field) {
    m.val = field('val').value;
    m.unit = field('unit').value;
    m.grid = Number(field('grid').value) || 0;
    m.pal = field('pal').value;
    if (field('maxMode').value === 'fixed') m.max = K.fieldNumber(field('max'), scaleMax(m), 0.1, Infinity);
    else m.max = 'auto';
    if (m.dir === 'col') {
      m.len = K.fieldNumber(field('len'), 180, 60, 600);
      m.gap = K.fieldNumber(field('gap'), 14, 0, 60);
    } else {
      m.labelW = K.fieldNumber(field('labelW'), 72, 30, 260);
      m.thick = K.fieldNumber(field('thick'), 34, 10, 80);
      // The field offers 0 to 40; a wider gap the part already has is kept.
      m.gap = K.fieldNumber(field('gap'), 8, 0, 60);
    }
  }

  function beforeChange(e, m, field, drawCards) {
    var k = e.target.getAttribute('data-k');
    if (k === 'dir') {
      // The other direction has its own sizes and its own usual gap.
      m.dir = e.target.value;
      m.gap = defaultGap(m.dir);
      drawCards();
    } else if (k === 'maxMode') {
      var fixed = e.target.value === 'fixed';
      // A fixed maximum starts from the scale the chart shows now.
      m.max = fixed ? Number(K.fmt(Math.max(0.1, scaleMax({ max: 'auto', items: m.items })))) : 'auto';
      field('max').disabled = !fixed;
      field('max').value = fixed ? K.fmt(m.max) : '';
    }
  }

  /**
   * Opens the editor on a bar part.
   * @param {Element} partEl  the part or an element inside it
   */
  function open(partEl) {
    return K.openItemEditor(partEl, {
      sel: '.zvx-bar', parse: parseBar, gen: genBar, title: '棒グラフを編集', name: '棒グラフ', toast: '棒グラフに反映しました',
      hint: HINT, newValue: 50, cardsHtml: cardsHtml, readCards: readCards, beforeChange: beforeChange
    });
  }

  ZVX.barEditor = { open: open, parseBar: parseBar, genBar: genBar };
})();
