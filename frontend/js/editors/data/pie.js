// Pie chart editor (ZVX.pieEditor): a static pie or donut drawn by one
// conic gradient, with a legend whose items carry the raw values.
//
// Invariants:
// - The shares are computed from the raw values in data-v at every OK; the
//   shown percentages are never read back.
// - Negative values count as 0; a pie whose values are all 0 draws a faint
//   full circle.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var K = ZVX.chartKit;

  var LEGENDS = [['right', '右'], ['left', '左'], ['bottom', '下'], ['none', '出さない']];
  var SHOWS = [['pct', 'パーセント'], ['val', '実数'], ['both', '実数とパーセント'], ['none', '出さない']];
  var EMPTY_DISC = 'color-mix(in srgb, var(--ink) 8%, transparent) 0% 100%';
  var GAP_COLOUR = '#0000';
  var HINT = '値は<b>実数のまま</b>入れてください（合計から割合を計算します）。色は空欄なら配色の設定どおりです。';
  var LIMITS = { size: [80, 600, 200], hole: [20, 85, 58], gap: [0, 5, 0] };

  function esc(s) { return ZVX.esc(s); }
  function isOf(list, v) { return list.some(function (x) { return x[0] === v; }); }

  /**
   * Reads a pie part.
   * @param {Element} el  div.zvx-pie
   * @returns {{size:number, donut:boolean, hole:number, gap:number, legend:string, show:string, unit:string,
   *   pal:string, midV:string, midT:string, items:Array<{name:string, val:number, color:string}>}}
   */
  function parsePie(el) {
    var legend = 'right';
    for (var i = 0; i < LEGENDS.length; i++) if (el.classList.contains('pie-' + LEGENDS[i][0])) { legend = LEGENDS[i][0]; break; }
    var show = el.getAttribute('data-show');
    var pal = el.getAttribute('data-pal');
    var lim = function (k, v) { return K.clamp(v, LIMITS[k][0], LIMITS[k][1]); };
    var items = Array.prototype.map.call(el.querySelectorAll('.pie-legend > li'), function (li) {
      return { name: K.textOf(li.querySelector('.pie-nm')), val: K.num(li.getAttribute('data-v'), 0), color: K.ownColor(li) };
    });
    return {
      size: lim('size', K.lengthNum(K.styleVar(el, '--pie-size'), 200)),
      donut: el.classList.contains('pie-donut'),
      hole: lim('hole', K.lengthNum(K.styleVar(el, '--pie-hole'), 58)),
      gap: lim('gap', K.num(el.getAttribute('data-gap'), 0)),
      legend: legend,
      show: isOf(SHOWS, show) ? show : 'pct',
      unit: el.getAttribute('data-unit') || '',
      pal: K.isPalette(pal) ? pal : 'cat',
      midV: el.getAttribute('data-mid-v') || '',
      midT: el.getAttribute('data-mid-t') || '',
      items: items.length ? items : [{ name: '項目1', val: 50, color: '' }]
    };
  }

  /** The share in percent of every item (0 for all when the total is 0). */
  function sharesOf(items) {
    var total = items.reduce(function (s, it) { return s + Math.max(0, it.val); }, 0);
    return items.map(function (it) { return total > 0 ? Math.max(0, it.val) / total * 100 : 0; });
  }

  /** The stops of the disc's conic gradient, gaps included. */
  function gradientStops(items, colours, gap) {
    var shares = sharesOf(items);
    var n = items.length;
    var g = K.clamp(Number(gap) || 0, 0, 5);
    var gp = g / 360 * 100;
    var stops = [];
    var a = 0;
    items.forEach(function (it, i) {
      var b = a + shares[i];
      var s = i === 0 ? a : a + gp;
      var e = b;
      // The last slice also leaves a gap before twelve o'clock.
      var lastGap = i === n - 1 && g > 0 && n >= 2;
      if (lastGap) e = Math.max(s, b - gp);
      if (e > s) stops.push(colours[i] + ' ' + K.fmt(s) + '% ' + K.fmt(e) + '%');
      if (lastGap) stops.push(GAP_COLOUR + ' ' + K.fmt(e) + '% 100%');
      else if (g > 0) stops.push(GAP_COLOUR + ' ' + K.fmt(b) + '% ' + K.fmt(Math.min(100, b + gp)) + '%');
      a = b;
    });
    return stops.length ? stops.join(', ') : EMPTY_DISC;
  }

  /** The value text of an item under the value display. */
  function valueText(show, val, unit, share) {
    var pct = K.fmt(share) + '%';
    if (show === 'val') return K.fmt(val) + unit;
    if (show === 'both') return K.fmt(val) + unit + '（' + pct + '）';
    if (show === 'none') return null;
    return pct;
  }

  /**
   * The pie part's HTML.
   * @param {Object} m  a model as parsePie gives it
   * @returns {string}
   */
  function genPie(m) {
    var items = m.items && m.items.length ? m.items : [{ name: '項目1', val: 50, color: '' }];
    var n = items.length;
    var colours = items.map(function (it, i) { return K.itemColor(it, m.pal, i, n); });
    var shares = sharesOf(items);
    var style = '--pie-size:' + K.fmt(m.size) + 'px' + (m.donut ? ';--pie-hole:' + K.fmt(m.hole) + '%' : '');
    var attrs = ' data-show="' + esc(m.show) + '" data-pal="' + esc(m.pal) + '"' +
      (m.unit ? ' data-unit="' + esc(m.unit) + '"' : '') +
      (Number(m.gap) ? ' data-gap="' + K.fmt(m.gap) + '"' : '') +
      (m.donut && m.midV ? ' data-mid-v="' + esc(m.midV) + '"' : '') +
      (m.donut && m.midT ? ' data-mid-t="' + esc(m.midT) + '"' : '');
    var mid = m.donut && (m.midV || m.midT)
      ? '<div class="pie-mid">' + (m.midV ? '<span class="pie-mid-v">' + esc(m.midV) + '</span>' : '') +
        (m.midT ? '<span class="pie-mid-t">' + esc(m.midT) + '</span>' : '') + '</div>'
      : '';
    var lis = items.map(function (it, i) {
      var vt = valueText(m.show, it.val, m.unit, shares[i]);
      return '    <li style="--ch-c:' + colours[i] + '" data-v="' + K.fmt(it.val) + '"><span class="pie-nm">' + esc(it.name) + '</span>' +
        (vt === null ? '' : '<span class="pie-vl">' + esc(vt) + '</span>') + '</li>';
    });
    return [
      '<div class="zvx-pie pie-' + m.legend + (m.donut ? ' pie-donut' : '') + '" style="' + style + '"' + attrs + '>',
      '  <div class="pie-fig"><div class="pie-disc" style="background-image:conic-gradient(' + gradientStops(items, colours, m.gap) + ')"></div>' + mid + '</div>',
      '  <ol class="pie-legend">'
    ].concat(lis, ['  </ol>', '</div>']).join('\n');
  }

  function cardsHtml(m) {
    return K.numberCard('大きさ（px）', 'size', m.size, 80, 600, 10) +
      K.selectCard('形', 'donut', [['0', '円'], ['1', 'ドーナツ']], m.donut ? '1' : '0') +
      K.numberCard('穴の大きさ（%）', 'hole', m.hole, 20, 85, 1) +
      K.selectCard('凡例', 'legend', LEGENDS, m.legend) +
      K.selectCard('値の表示', 'show', SHOWS, m.show) +
      K.textCard('単位', 'unit', m.unit) +
      K.numberCard('すき間（°）', 'gap', m.gap, 0, 5, 0.5) +
      K.selectCard('配色', 'pal', K.PALETTES, m.pal) +
      (m.donut ? K.textCard('中央の数値', 'midV', m.midV) + K.textCard('中央の見出し', 'midT', m.midT) : '');
  }

  function readCards(m, field) {
    m.size = K.fieldNumber(field('size'), 200, 80, 600);
    m.donut = field('donut').value === '1';
    m.hole = K.fieldNumber(field('hole'), 58, 20, 85);
    m.legend = field('legend').value;
    m.show = field('show').value;
    m.unit = field('unit').value;
    m.gap = K.fieldNumber(field('gap'), 0, 0, 5);
    m.pal = field('pal').value;
    if (field('midV')) m.midV = field('midV').value;
    if (field('midT')) m.midT = field('midT').value;
  }

  /**
   * Opens the editor on a pie part.
   * @param {Element} partEl  the part or an element inside it
   */
  function open(partEl) {
    return K.openItemEditor(partEl, {
      sel: '.zvx-pie', parse: parsePie, gen: genPie, title: '円グラフを編集', name: '円グラフ', toast: '円グラフに反映しました',
      hint: HINT, newValue: 10, cardsHtml: cardsHtml, readCards: readCards,
      beforeChange: function (e, m, field, drawCards) {
        // The middle texts belong to a donut only.
        if (e.target.getAttribute('data-k') === 'donut') { m.donut = e.target.value === '1'; drawCards(); }
      }
    });
  }

  ZVX.pieEditor = { open: open, parsePie: parsePie, genPie: genPie };
})();
