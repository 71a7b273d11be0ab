// Sequence fill of the table grid editor (ZVX.tableSeq): numbers in four
// formats written into the selected cells, with the dialog that sets them.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DEFAULTS = { start: 1, step: 1, dir: 'col', fmt: 'num', digits: 3, prefix: '', suffix: '', emptyOnly: false };

  /** ①..⑳, ㉑..㉟, ㊱..㊿ for 1..50. */
  function circled(n) {
    if (n <= 20) return String.fromCharCode(0x2460 + n - 1);
    if (n <= 35) return String.fromCharCode(0x3251 + n - 21);
    return String.fromCharCode(0x32B1 + n - 36);
  }

  /** Bijective base 26: 1 = A, 26 = Z, 27 = AA. */
  function letters(n) {
    var s = '';
    while (n > 0) { n--; s = String.fromCharCode(65 + (n % 26)) + s; n = Math.floor(n / 26); }
    return s;
  }

  /**
   * The text of one number in a format.
   * @param {number} n
   * @param {'num'|'zero'|'circle'|'alpha'} fmt
   * @param {number} [digits]  for "zero"
   */
  function numberText(n, fmt, digits) {
    var whole = Math.floor(n) === n;
    if (fmt === 'zero') {
      var d = Math.max(1, Math.min(8, digits || 3));
      var abs = String(Math.abs(n));
      while (abs.length < d) abs = '0' + abs;
      return (n < 0 ? '-' : '') + abs;
    }
    if (fmt === 'circle' && whole && n >= 1 && n <= 50) return circled(n);
    if (fmt === 'alpha' && whole && n >= 1) return letters(n);
    return String(n);
  }

  /** The fill's settings read from raw field values, by the fill's own rules. */
  function settings(raw) {
    var start = parseFloat(raw.start);
    var step = parseFloat(raw.step);
    var digits = parseInt(raw.digits, 10);
    return {
      start: isFinite(start) ? start : 0,
      step: isFinite(step) && step !== 0 ? step : 1,
      dir: raw.dir === 'row' ? 'row' : 'col',
      fmt: ['num', 'zero', 'circle', 'alpha'].indexOf(raw.fmt) >= 0 ? raw.fmt : 'num',
      digits: isFinite(digits) ? Math.max(1, Math.min(8, digits)) : 3,
      prefix: String(raw.prefix || ''), suffix: String(raw.suffix || ''), emptyOnly: !!raw.emptyOnly
    };
  }

  /** The slots of a rectangle in fill order, covered slots left out. */
  function slots(m, rect, dir) {
    var out = [];
    var r, c;
    if (dir === 'row') {
      for (r = rect.r0; r <= rect.r1; r++) for (c = rect.c0; c <= rect.c1; c++) if (!m.grid[r][c].cv) out.push([r, c]);
    } else {
      for (c = rect.c0; c <= rect.c1; c++) for (r = rect.r0; r <= rect.r1; r++) if (!m.grid[r][c].cv) out.push([r, c]);
    }
    return out;
  }

  /** The values the fill would write, in fill order. */
  function values(count, s) {
    var out = [];
    for (var i = 0; i < count; i++) out.push(s.prefix + numberText(s.start + i * s.step, s.fmt, s.digits) + s.suffix);
    return out;
  }

  /**
   * Fills the rectangle; a non-blank cell is left alone with emptyOnly but
   * still uses up its number. Returns the count of cells filled.
   */
  function fill(m, rect, s) {
    var list = slots(m, rect, s.dir);
    var n = 0;
    list.forEach(function (p, i) {
      var cell = m.grid[p[0]][p[1]];
      if (s.emptyOnly && ZVX.tableOps.filled(cell)) return;
      cell.html = ZVX.esc(s.prefix) + ZVX.esc(numberText(s.start + i * s.step, s.fmt, s.digits)) + ZVX.esc(s.suffix);
      delete cell.pill;
      n++;
    });
    return n;
  }

  /**
   * "連番を入れる": the dialog over the editor's selection.
   * @param {Object} ctx  the grid editor's context (model, apply, selection)
   */
  function openFill(ctx) {
    var rect = ctx.selection();
    var saved = (ZVX.state && ZVX.state.ui && ZVX.state.ui.tableSeq) || {};
    var s = settings(Object.assign({}, DEFAULTS, saved));
    var handle = ZVX.openModal({
      title: '連番を入れる', noBackdropClose: true, initialFocus: '.tbl-s-start',
      body: '<div class="tbl-seq">' +
        '<div class="tbl-seq-range fnote"></div>' +
        '<div class="zvx-field"><label>開始</label><input type="number" class="tbl-s-start"></div>' +
        '<div class="zvx-field"><label>増分</label><input type="number" class="tbl-s-step"></div>' +
        '<div class="zvx-field"><label>並べる向き</label><select class="tbl-s-dir"><option value="col">縦（上から下）</option><option value="row">横（左から右）</option></select></div>' +
        '<div class="zvx-field"><label>書式</label><select class="tbl-s-fmt"><option value="num">1, 2, 3</option><option value="zero">001, 002（ゼロ埋め）</option>' +
        '<option value="circle">①, ②, ③</option><option value="alpha">A, B, C</option></select></div>' +
        '<div class="zvx-field"><label>ゼロ埋めの桁数</label><input type="number" class="tbl-s-digits" min="1" max="8"></div>' +
        '<div class="zvx-field"><label>前に付ける文字</label><input type="text" class="tbl-s-pre" placeholder="例: No."></div>' +
        '<div class="zvx-field"><label>後ろに付ける文字</label><input type="text" class="tbl-s-suf" placeholder="例: 番"></div>' +
        '<label class="tbl-check"><input type="checkbox" class="tbl-s-empty"> 空のセルだけに入れる（入力済みのセルは変えない）</label>' +
        '<div class="zvx-field"><label>できあがり（先頭の5つ）</label><div class="tbl-seq-preview"></div></div>' +
        '</div>',
      buttons: [{ label: 'キャンセル' }, { label: '入れる', primary: true, onClick: run }]
    });
    var body = handle.body;
    var q = function (sel) { return body.querySelector(sel); };
    q('.tbl-s-start').value = String(s.start);
    q('.tbl-s-step').value = String(s.step);
    q('.tbl-s-dir').value = s.dir;
    q('.tbl-s-fmt').value = s.fmt;
    q('.tbl-s-digits').value = String(s.digits);
    q('.tbl-s-pre').value = s.prefix;
    q('.tbl-s-suf').value = s.suffix;
    q('.tbl-s-empty').checked = s.emptyOnly;

    function read() {
      return settings({
        start: q('.tbl-s-start').value, step: q('.tbl-s-step').value, dir: q('.tbl-s-dir').value, fmt: q('.tbl-s-fmt').value,
        digits: q('.tbl-s-digits').value, prefix: q('.tbl-s-pre').value, suffix: q('.tbl-s-suf').value, emptyOnly: q('.tbl-s-empty').checked
      });
    }
    function refresh() {
      var cur = read();
      var count = slots(ctx.model(), rect, cur.dir).length;
      q('.tbl-s-digits').disabled = cur.fmt !== 'zero';
      q('.tbl-seq-range').textContent = '選んでいる範囲（' + (rect.r1 - rect.r0 + 1) + ' 行 × ' + (rect.c1 - rect.c0 + 1) + ' 列＝' + count + ' セル）に連番を入れます。';
      q('.tbl-seq-preview').textContent = values(Math.min(5, count), cur).join(' / ') + (count > 5 ? ' …' : '');
    }
    body.addEventListener('input', refresh);
    body.addEventListener('change', refresh);

    function run() {
      var cur = read();
      if (ZVX.state && ZVX.state.ui) {
        ZVX.state.ui.tableSeq = cur;
        if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon();
      }
      var n = 0;
      ctx.apply(function (m) { n = fill(m, rect, cur); });
      ZVX.toast(n ? '連番を入れました（' + n + ' セル）' : '対象のセルがありませんでした');
      return true;
    }
    refresh();
    return handle;
  }

  ZVX.tableSeq = { numberText: numberText, settings: settings, fill: fill, openFill: openFill };
})();
