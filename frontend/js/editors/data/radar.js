// Radar chart editor (ZVX.radarEditor): 3 to 10 axes and up to 3 series
// drawn as one static SVG on a 200 × 200 board, with the axis names as
// positioned labels around it.
//
// Invariants:
// - Each series keeps its raw values in data-v of its area path; the
//   polygon, the dots and the labels are recomputed from them.
// - Every series holds exactly one value per axis (missing ones are padded
//   with 0.7 × the maximum when read).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var K = ZVX.chartKit;

  var MIN_AXES = 3;
  var MAX_AXES = 10;
  var MAX_SERIES = 3;
  var CENTRE = 100;
  var RADIUS = 100;
  var HINT = '値は<b>実数のまま</b>入れてください（目盛の最大値に対する割合で描きます）。';

  function esc(s) { return ZVX.esc(s); }
  function defaultAxes() { return [1, 2, 3, 4, 5].map(function (i) { return '項目' + i; }); }

  /**
   * Reads a radar part.
   * @param {Element} el  div.zvx-radar
   * @returns {{size:number, max:number, rings:number, ticks:boolean, axes:string[], series:Array<{name:string, vals:number[], color:string}>}}
   */
  function parseRadar(el) {
    var max = K.num(el.getAttribute('data-max'), 10);
    if (!(max > 0)) max = 10;
    var axes = Array.prototype.map.call(el.querySelectorAll('.rd-labels > div'), function (d) { return K.textOf(d.querySelector('dt')); });
    if (axes.length < MIN_AXES) axes = defaultAxes();
    axes = axes.slice(0, MAX_AXES);
    var series = Array.prototype.map.call(el.querySelectorAll('.rd-plot path.rd-area'), function (p) {
      var raw = (p.getAttribute('data-v') || '').split(',').filter(function (t) { return t.trim() !== ''; });
      return { name: p.getAttribute('data-nm') || '', vals: raw.map(function (t) { return K.num(t, 0); }), color: K.ownColor(p) };
    }).slice(0, MAX_SERIES);
    if (!series.length) series = [{ name: '系列1', vals: [], color: '' }];
    series.forEach(function (s) {
      while (s.vals.length < axes.length) s.vals.push(Number(K.fmt(0.7 * max)));
      s.vals.length = axes.length;
    });
    return {
      size: K.clamp(K.lengthNum(K.styleVar(el, '--rd-size'), 230), 120, 600),
      max: max,
      rings: K.clamp(Math.round(K.num(el.getAttribute('data-rings'), 5)), 1, 10),
      ticks: el.getAttribute('data-ticks') === '1',
      axes: axes,
      series: series
    };
  }

  /** The point at `r` on axis i of n: axis 0 points up, the others follow clockwise. */
  function point(i, n, r) {
    var a = (-90 + i * 360 / n) * Math.PI / 180;
    return [CENTRE + r * Math.cos(a), CENTRE + r * Math.sin(a)];
  }
  function xy(p) { return K.fmt(p[0]) + ' ' + K.fmt(p[1]); }

  /** A signed px term of a calc: " + 9px" or " - 9px". */
  function term(n) { return (n < 0 ? ' - ' + (-n) : ' + ' + n) + 'px'; }
  function anchor(c) { return c > 0.35 ? '0%' : c < -0.35 ? '-100%' : '-50%'; }

  /**
   * The radar part's HTML.
   * @param {Object} m  a model as parseRadar gives it
   */
  function genRadar(m) {
    var n = m.axes.length;
    var mx = m.max > 0 ? m.max : 10;
    var multi = m.series.length > 1;
    var spokes = [], rings = [], ticks = [], areas = [];
    for (var i = 0; i < n; i++) spokes.push('<path d="M' + CENTRE + ' ' + CENTRE + 'L' + xy(point(i, n, RADIUS)) + '"/>');
    for (var k = m.rings; k >= 1; k--) {
      var pts = [];
      for (var j = 0; j < n; j++) pts.push(K.fmt(point(j, n, RADIUS * k / m.rings)[0]) + ',' + K.fmt(point(j, n, RADIUS * k / m.rings)[1]));
      rings.push('<polygon points="' + pts.join(' ') + '"/>');
    }
    if (m.ticks) {
      for (var t = 1; t <= m.rings; t++) {
        var r = RADIUS * t / m.rings;
        ticks.push('<text class="rd-tick" x="104" y="' + K.fmt(CENTRE - r + 3) + '">' + K.fmt(mx * t / m.rings) + '</text>');
      }
    }
    m.series.forEach(function (s, si) {
      var c = K.itemColor(s, 'cat', si, m.series.length);
      var pts = [], dots = [];
      for (var a = 0; a < n; a++) {
        var v = Number(s.vals[a]) || 0;
        var p = point(a, n, K.clamp(v / mx * RADIUS, 0, RADIUS));
        pts.push(xy(p));
        dots.push('<circle cx="' + K.fmt(p[0]) + '" cy="' + K.fmt(p[1]) + '" r="3"/>');
      }
      areas.push('<path class="rd-area" style="--ch-c:' + c + '" data-nm="' + esc(s.name) + '" data-v="' +
        s.vals.slice(0, n).map(function (v) { return K.fmt(v); }).join(',') + '" d="M' + pts.join('L') + 'Z"/>' +
        '<g class="rd-dots" style="--ch-c:' + c + '">' + dots.join('') + '</g>');
    });
    var labels = m.axes.map(function (name, a) {
      var ang = (-90 + a * 360 / n) * Math.PI / 180;
      var cos = Math.cos(ang), sin = Math.sin(ang);
      var style = 'left:' + K.fmt(50 + 50 * cos) + '%;top:' + K.fmt(50 + 50 * sin) + '%;transform:translate(calc(' +
        anchor(cos) + term(Math.round(10 * cos) || 0) + '), calc(' + anchor(sin) + term(Math.round(10 * sin) || 0) + '))';
      return '    <div style="' + style + '"><dt>' + esc(name) + '</dt>' +
        (multi ? '' : '<dd>' + K.fmt(m.series[0].vals[a]) + '</dd>') + '</div>';
    });
    var out = [
      '<div class="zvx-radar' + (multi ? ' rd-multi' : '') + '" style="--rd-size:' + K.fmt(m.size) + 'px" data-max="' + K.fmt(mx) +
        '" data-rings="' + m.rings + '" data-ticks="' + (m.ticks ? '1' : '0') + '">',
      '  <div class="rd-plot"><svg viewBox="0 0 200 200" aria-hidden="true"><g class="rd-spokes">' + spokes.join('') + '</g>' +
        '<g class="rd-rings">' + rings.join('') + '</g>' + ticks.join('') + areas.join('') + '</svg>',
      '  <dl class="rd-labels">'
    ].concat(labels, ['  </dl></div>']);
    if (multi) {
      out.push('  <ol class="rd-legend">' + m.series.map(function (s, si) {
        return '<li style="--ch-c:' + K.itemColor(s, 'cat', si, m.series.length) + '">' + esc(s.name) + '</li>';
      }).join('') + '</ol>');
    }
    out.push('</div>');
    return out.join('\n');
  }

  function cardsHtml(m) {
    return K.numberCard('大きさ（px）', 'size', m.size, 120, 600, 10) +
      K.numberCard('目盛の最大値', 'max', m.max, 0.1, null, 0.1) +
      K.numberCard('輪の数', 'rings', m.rings, 1, 10, 1) +
      K.selectCard('目盛の数値', 'ticks', [['0', '出さない'], ['1', '出す']], m.ticks ? '1' : '0');
  }

  function seriesHtml(m) {
    var many = m.series.length > 1;
    return '<div class="ch-series">' + m.series.map(function (s, i) {
      return '<div class="ch-row rd-ser" data-s="' + i + '"><span class="ch-chip"></span>' +
        '<input type="text" class="rd-snm" placeholder="系列名" value="' + esc(s.name) + '">' +
        '<label class="ch-lab">色 <input type="color" class="rd-scol" value="' + esc(K.cleanColor(s.color) || '#2a78d6') + '"></label>' +
        '<button type="button" class="zvx-tb-btn rd-sreset" title="系列の色に戻す"' + (K.cleanColor(s.color) ? '' : ' disabled') + '>↺</button>' +
        (many ? '<button type="button" class="zvx-tb-btn rd-sdel" title="系列を削除">×</button>' : '') + '</div>';
    }).join('') + (m.series.length < MAX_SERIES
      ? '<button type="button" class="zvx-tb-btn rd-sadd">＋ 系列を追加（' + m.series.length + '/' + MAX_SERIES + '）</button>' : '') +
      '</div>';
  }

  /** What the value fields of a series are labelled with. */
  function seriesLabel(s, i) { return s.name || '系列' + (i + 1); }

  function axesHtml(m) {
    var n = m.axes.length;
    return m.axes.map(function (name, a) {
      return '<div class="ch-row rd-axis" data-a="' + a + '"><span class="ch-no">' + (a + 1) + '</span>' +
        '<input type="text" class="rd-anm" placeholder="項目名" value="' + esc(name) + '">' +
        m.series.map(function (s, si) {
          return '<label class="ch-lab"><span class="rd-vlab" data-s="' + si + '">' + esc(seriesLabel(s, si)) + '</span> <input type="number" class="rd-val" data-s="' + si +
            '" step="0.1" value="' + esc(K.fmt(s.vals[a])) + '"></label>';
        }).join('') +
        '<button type="button" class="zvx-tb-btn rd-up" title="上へ"' + (a === 0 ? ' disabled' : '') + '>↑</button>' +
        '<button type="button" class="zvx-tb-btn rd-dn" title="下へ"' + (a === n - 1 ? ' disabled' : '') + '>↓</button>' +
        (n > MIN_AXES ? '<button type="button" class="zvx-tb-btn rd-del" title="削除">×</button>' : '') + '</div>';
    }).join('');
  }

  /**
   * Opens the editor on a radar part.
   * @param {Element} partEl  the part or an element inside it
   */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.zvx-radar') : null;
    if (!el) return null;
    var m = parseRadar(el);
    var startHtml = genRadar(m);
    var d = K.openDialog({
      title: 'レーダーチャートを編集', name: 'レーダーチャート', addLabel: '＋ 軸（項目）を追加',
      onAdd: addAxis,
      commit: function () { return K.commit(el, genRadar(m), startHtml, 'レーダーチャートに反映しました'); }
    });
    var half = function () { return Number(K.fmt(0.5 * m.max)); };

    function addAxis() {
      if (m.axes.length >= MAX_AXES) { ZVX.toast('軸は10本までです'); return; }
      m.axes.push('項目' + (m.axes.length + 1));
      m.series.forEach(function (s) { s.vals.push(half()); });
      renderRows();
      refresh();
      var f = d.rows.querySelector('.rd-axis[data-a="' + (m.axes.length - 1) + '"] .rd-anm');
      if (f) { f.focus(); f.select(); }
    }

    function renderRows() {
      d.rows.innerHTML = seriesHtml(m) + '<div class="rd-axes">' + axesHtml(m) + '</div>';
      paint();
    }

    function paint() {
      Array.prototype.forEach.call(d.rows.querySelectorAll('.rd-ser'), function (row, i) {
        row.querySelector('.ch-chip').style.background = K.itemColor(m.series[i], 'cat', i, m.series.length);
      });
    }

    function refresh() { d.preview.show(genRadar(m)); }

    function field(k) { return d.cards.querySelector('[data-k="' + k + '"]'); }

    d.cards.addEventListener('input', function () {
      m.size = K.fieldNumber(field('size'), 230, 120, 600);
      m.max = K.fieldNumber(field('max'), 10, 0.1, Infinity);
      m.rings = Math.round(K.fieldNumber(field('rings'), 5, 1, 10));
      m.ticks = field('ticks').value === '1';
      refresh();
    });
    d.rows.addEventListener('input', function (e) {
      var t = e.target;
      var ser = t.closest('.rd-ser'), ax = t.closest('.rd-axis');
      if (ser && t.classList.contains('rd-snm')) {
        var si = Number(ser.getAttribute('data-s'));
        m.series[si].name = t.value;
        // The value fields are labelled with the series name; only the labels change.
        Array.prototype.forEach.call(d.rows.querySelectorAll('.rd-vlab[data-s="' + si + '"]'), function (l) { l.textContent = seriesLabel(m.series[si], si); });
      } else if (ser && t.classList.contains('rd-scol')) {
        var s = m.series[Number(ser.getAttribute('data-s'))];
        s.color = K.cleanColor(t.value);
        ser.querySelector('.rd-sreset').disabled = !s.color;
        paint();
      } else if (ax && t.classList.contains('rd-anm')) {
        m.axes[Number(ax.getAttribute('data-a'))] = t.value;
      } else if (ax && t.classList.contains('rd-val')) {
        m.series[Number(t.getAttribute('data-s'))].vals[Number(ax.getAttribute('data-a'))] = K.num(t.value, 0);
      }
      refresh();
    });
    d.rows.addEventListener('click', function (e) {
      var b = e.target.closest('button');
      if (!b || b.disabled) return;
      var ser = b.closest('.rd-ser'), ax = b.closest('.rd-axis');
      var si = ser ? Number(ser.getAttribute('data-s')) : -1;
      var a = ax ? Number(ax.getAttribute('data-a')) : -1;
      var focus;   // where the focus goes after the rows are redrawn: [row attribute, index, control]
      if (b.classList.contains('rd-sadd') && m.series.length < MAX_SERIES) {
        m.series.push({ name: '系列' + (m.series.length + 1), vals: m.axes.map(half), color: '' });
        focus = ['data-s', m.series.length - 1, 'rd-snm'];
      } else if (b.classList.contains('rd-sreset')) {
        m.series[si].color = '';
        focus = ['data-s', si, 'rd-scol'];
      } else if (b.classList.contains('rd-sdel') && m.series.length > 1) {
        m.series.splice(si, 1);
        focus = ['data-s', Math.min(si, m.series.length - 1), 'rd-sdel'];
      } else if ((b.classList.contains('rd-up') && a > 0) || (b.classList.contains('rd-dn') && a < m.axes.length - 1)) {
        var to = b.classList.contains('rd-up') ? a - 1 : a + 1;
        swap(m.axes, a, to);
        m.series.forEach(function (s) { swap(s.vals, a, to); });
        focus = ['data-a', to, b.classList.contains('rd-up') ? 'rd-up' : 'rd-dn'];
      } else if (b.classList.contains('rd-del') && m.axes.length > MIN_AXES) {
        m.axes.splice(a, 1);
        m.series.forEach(function (s) { s.vals.splice(a, 1); });
        focus = ['data-a', Math.min(a, m.axes.length - 1), 'rd-del'];
      } else {
        return;
      }
      renderRows();
      K.refocus(d.rows, focus[0], focus[1], focus[2]);
      refresh();
    });

    d.hint.innerHTML = HINT;
    d.cards.innerHTML = cardsHtml(m);
    renderRows();
    refresh();
    d.preview.restore();
    return d.handle;
  }

  function swap(list, a, b) { var t = list[a]; list[a] = list[b]; list[b] = t; }

  ZVX.radarEditor = { open: open, parseRadar: parseRadar, genRadar: genRadar };
})();
