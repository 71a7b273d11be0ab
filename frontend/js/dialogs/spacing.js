// Spacing of one part: the dialog that overrides the design theme's padding
// and margin (ZVX.spaceDialog) and the normaliser that brings the older
// inline form into the current class form (ZVX.normalizeSpacing).
//
// Current form: the row's class on the element plus its custom property in
// the inline style; the document style library maps the class to the
// property, and its container-edge trimming still wins over the class. The
// older form (a plain inline padding or margin) always wins over that
// trimming, which is why the normaliser rewrites it.
//
// Invariants:
// - A value the dialog did not write ("raw": typed by hand or by older
//   versions) is kept untouched until the user picks something else, and
//   the normaliser leaves it too.
// - Writing a row removes the older property first; removing a row removes
//   its class and custom property; an emptied style attribute goes.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // ORDER ROWS: the dialog's rows top to bottom.
  var ROWS = [
    { label: 'パディング（内側）上下', cls: 'zvx-sp-pb', prop: '--zvx-pb', old: 'padding-block', token: '--space' },
    { label: 'パディング（内側）左右', cls: 'zvx-sp-pi', prop: '--zvx-pi', old: 'padding-inline', token: '--space' },
    { label: 'マージン（外側）上下', cls: 'zvx-sp-mb', prop: '--zvx-mb', old: 'margin-block', token: '--block-gap' },
    { label: 'マージン（外側）左右', cls: 'zvx-sp-mi', prop: '--zvx-mi', old: 'margin-inline', token: '--block-gap' }
  ];
  var STEPS = [
    { key: 's', factor: '.5', label: '小さめ' },
    { key: 'm', factor: '1', label: '標準' },
    { key: 'l', factor: '2', label: '大きめ' }
  ];
  var PX_RE = /^-?[0-9.]+px$/;

  function stepValue(row, step) {
    return step.factor === '1' ? 'var(' + row.token + ')' : 'calc(var(' + row.token + ') * ' + step.factor + ')';
  }
  function squash(v) { return String(v).replace(/\s+/g, '').toLowerCase(); }

  /** {kind: "none"|"step"|"px"|"raw", value, step?, px?} of one row. */
  function readRow(el, row) {
    var st = el.style;
    var v = el.classList.contains(row.cls) ? st.getPropertyValue(row.prop) : st.getPropertyValue(row.old);
    v = String(v || '').trim();
    if (!v) return { kind: 'none', value: '' };
    for (var i = 0; i < STEPS.length; i++) {
      if (squash(v) === squash(stepValue(row, STEPS[i]))) return { kind: 'step', value: v, step: STEPS[i] };
    }
    if (PX_RE.test(v)) return { kind: 'px', value: v, px: v.slice(0, -2) };
    return { kind: 'raw', value: v };
  }

  function removeRow(el, row) {
    el.style.removeProperty(row.old);
    el.classList.remove(row.cls);
    el.style.removeProperty(row.prop);
  }

  function setRow(el, row, value) {
    el.style.removeProperty(row.old);
    el.classList.add(row.cls);
    el.style.setProperty(row.prop, value);
  }

  function dropEmptyStyle(el) {
    var s = el.getAttribute('style');
    if (s !== null && !s.trim()) el.removeAttribute('style');
    if (el.getAttribute('class') === '') el.removeAttribute('class');
  }

  /**
   * Rewrites the older inline form below the root into the class form.
   * @param {Element} root
   * @returns {number} the number of rewritten settings (0: nothing changed)
   */
  function normalizeSpacing(root) {
    if (!root || typeof root.querySelectorAll !== 'function') return 0;
    var n = 0;
    var sel = ROWS.map(function (r) { return '[style*="' + r.old + '"]'; }).join(',');
    Array.prototype.forEach.call(root.querySelectorAll(sel), function (el) {
      var touched = false;
      ROWS.forEach(function (row) {
        var v = String(el.style.getPropertyValue(row.old) || '').trim();
        if (!v) return;
        var kind = readOld(row, v);
        if (kind !== 'step' && kind !== 'px') return;
        setRow(el, row, v);
        touched = true;
        n++;
      });
      if (touched) dropEmptyStyle(el);
    });
    return n;
  }

  function readOld(row, v) {
    for (var i = 0; i < STEPS.length; i++) if (squash(v) === squash(stepValue(row, STEPS[i]))) return 'step';
    return PX_RE.test(v) ? 'px' : 'raw';
  }

  /* {====================================================================
   * Dialog
   * ==================================================================== */

  var WARN = 'この設定は<b>デザインテーマの余白を、このパーツだけ部分的に変更</b>します。' +
    '画像の配置やレイアウトの微調整をしたいときだけお使いください。';

  /** The token's current value in pixels, read without touching the document; null when unreadable. */
  function tokenPx(el, token) {
    try {
      var win = el.ownerDocument.defaultView;
      var raw = win.getComputedStyle(el).getPropertyValue(token).trim();
      var m = /^(-?[0-9.]+)(px|rem|em)$/.exec(raw);
      if (!m) return null;
      var n = parseFloat(m[1]);
      if (m[2] === 'px') return n;
      var base = m[2] === 'rem' ? el.ownerDocument.documentElement : el;
      return n * parseFloat(win.getComputedStyle(base).fontSize);
    } catch (e) { return null; }
  }

  function stepsText(px) {
    if (px === null) return '―';
    return STEPS.map(function (s) { return (Math.round(px * parseFloat(s.factor) * 10) / 10).toFixed(1); }).join(' / ');
  }

  /**
   * @param {Element} el
   * @param {string} [label] the part's label, for the title
   */
  function spaceDialog(el, label) {
    if (!el) return undefined;
    var esc = ZVX.esc;
    var state = ROWS.map(function (row) { return readRow(el, row); });
    var padPx = tokenPx(el, '--space'), marPx = tokenPx(el, '--block-gap');
    var html = '<div class="fnote warn">' + WARN + '</div><div class="zvx-spacegrid">';
    ROWS.forEach(function (row, i) {
      var s = state[i];
      var opts = '<option value="none">指定なし（テーマのまま）</option>';
      STEPS.forEach(function (st) {
        opts += '<option value="' + st.key + '"' + (s.kind === 'step' && s.step === st ? ' selected' : '') + '>' +
          esc(st.label) + '（テーマに追従）</option>';
      });
      opts += '<option value="px"' + (s.kind === 'px' ? ' selected' : '') + '>ピクセル指定</option>';
      if (s.kind === 'raw') opts += '<option value="raw" selected>' + esc('そのまま（' + s.value + '）') + '</option>';
      html += '<div class="zvx-field zvx-space-row"><label for="zvxSp' + i + '">' + esc(row.label) + '</label>' +
        '<select id="zvxSp' + i + '" data-row="' + i + '">' + opts + '</select>' +
        '<span class="zvx-space-px"><input type="number" class="zvx-spacepx" data-px="' + i + '" min="0" step="1" placeholder="0"' +
        ' value="' + esc(s.kind === 'px' ? s.px : '') + '"> px</span></div>';
    });
    html += '</div><div class="fnote">「テーマに追従」はデザインテーマの余白の単位を基準にした大きさです。' +
      '今のテーマでは <b>パディング</b> が小さめ/標準/大きめ＝<b>' + esc(stepsText(padPx)) + '</b>、' +
      '<b>マージン</b> が<b>' + esc(stepsText(marPx)) + '</b>。' +
      'デザインテーマを切り替えるとこの値も一緒に変わります。<b>ピクセル指定だけはテーマを変えても変わりません。</b></div>' +
      '<button type="button" class="zvx-tb-btn zvx-space-reset">すべて指定なしに戻す</button>';

    var h = ZVX.openModal({
      title: '余白を調整' + (label ? ' — ' + label : ''), size: 'mid', body: html,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (hd) { commit(hd); return true; } }
      ]
    });
    var body = h.body;
    function sync() {
      ROWS.forEach(function (row, i) {
        body.querySelector('[data-px="' + i + '"]').disabled = body.querySelector('[data-row="' + i + '"]').value !== 'px';
      });
    }
    body.addEventListener('change', sync);
    body.querySelector('.zvx-space-reset').addEventListener('click', function () {
      ROWS.forEach(function (row, i) { body.querySelector('[data-row="' + i + '"]').value = 'none'; });
      sync();
    });
    sync();

    function commit(hd) {
      if (!el.isConnected) return;
      var probe = el.cloneNode(false);
      var plan = ROWS.map(function (row, i) {
        var choice = hd.body.querySelector('[data-row="' + i + '"]').value;
        var px = hd.body.querySelector('[data-px="' + i + '"]').value.trim();
        return { row: row, choice: choice, px: px };
      });
      function apply(target) {
        plan.forEach(function (p) {
          if (p.choice === 'raw') return;
          if (p.choice === 'none') { removeRow(target, p.row); return; }
          if (p.choice === 'px') {
            var n = parseFloat(p.px);
            if (p.px !== '' && Number.isFinite(n)) setRow(target, p.row, n + 'px'); else removeRow(target, p.row);
            return;
          }
          var step = STEPS.filter(function (s) { return s.key === p.choice; })[0];
          setRow(target, p.row, stepValue(p.row, step));
        });
        dropEmptyStyle(target);
      }
      apply(probe);
      // Nothing different: no change and no undo step.
      if (probe.outerHTML === el.cloneNode(false).outerHTML) return;
      ZVX.editor.applyChange(function () { apply(el); });
      ZVX.toast('余白を設定しました');
    }
    return h;
  }

  /* }==================================================================== */

  ZVX.spaceDialog = spaceDialog;
  ZVX.normalizeSpacing = normalizeSpacing;
  ZVX.spacingRows = ROWS;
})();
