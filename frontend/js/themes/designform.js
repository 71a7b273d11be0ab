// Form parts of the design theme editors: one field per schema field,
// drawn as HTML and wired by delegation on a host element, so fields drawn
// later (another heading kind, another pane) work without wiring of their
// own. Used by the central design dialog and by the part edit section.
//
// Invariant: every value the form writes passes ZVX.designgen.safe first; an
// empty or refused value removes the token (the base default applies).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var D = function () { return ZVX.designgen; };
  var F = function () { return ZVX.themeForm; };

  var CHOICE_TYPES = ['color', 'bg', 'style', 'weight', 'disp', 'align', 'justify', 'font'];
  var TYPE_DELAY_MS = 60;

  function esc(v) { return ZVX.esc(v); }
  function fieldId(prefix, token) { return prefix + '_' + String(token).replace(/[^A-Za-z0-9]/g, '_'); }

  function hint(token) {
    var d = D().defaults()[token];
    return d ? '既定: ' + d : '既定';
  }

  function offered(type, value) {
    return (D().CHOICES[type] || []).some(function (c) { return c[0] === value && c[0].charAt(0) !== '#'; });
  }

  /** The HTML of one field; `prefix` makes the element ids unique per form. */
  function fieldHtml(prefix, f) {
    var id = fieldId(prefix, f.token || 'stick');
    if (f.type === 'stick') {
      return '<div class="zvx-dz-field"><label for="' + id + '">' + esc(f.label) + '</label>' +
        '<select id="' + id + '" data-stick="1"><option value="">しない</option>' +
        '<option value="on">固定する（用紙1枚を縦フレックスにして下端へ）</option></select></div>';
    }
    var head = '<div class="zvx-dz-field" data-field="' + esc(f.token) + '" data-type="' + esc(f.type) + '">' +
      '<label for="' + id + '">' + esc(f.label) + ' <span class="zvx-dz-hint">' + esc(hint(f.token)) + '</span></label>';
    if (CHOICE_TYPES.indexOf(f.type) < 0) {
      return head + '<input type="text" id="' + id + '" data-tok="' + esc(f.token) + '" placeholder="' + esc(hint(f.token)) +
        '" spellcheck="false"></div>';
    }
    var opts = D().CHOICES[f.type].map(function (c) {
      return '<option value="' + esc(c[0]) + '">' + esc(c[1]) + '</option>';
    }).join('');
    var extra = '';
    if (f.type === 'color' || f.type === 'bg') extra += '<button type="button" class="zvx-tb-btn" data-pick="1" hidden>選ぶ…</button>';
    if (f.type === 'bg') extra += '<button type="button" class="zvx-tb-btn" data-ptn="1" hidden>模様…</button>';
    return head + '<div class="zvx-dz-line"><select id="' + id + '" data-tok-sel="' + esc(f.token) + '">' + opts + '</select>' +
      '<input type="text" data-tok="' + esc(f.token) + '" placeholder="値を直接入力" spellcheck="false" hidden>' + extra + '</div></div>';
  }

  function fieldsHtml(prefix, fields) {
    return fields.map(function (f) { return fieldHtml(prefix, f); }).join('');
  }

  /** Brings one field to the token's value: choice, text field and buttons. */
  function refreshField(el, tokens) {
    if (el.hasAttribute('data-stick')) {
      el.value = tokens['--ftr-mt'] === 'auto' ? 'on' : '';
      return;
    }
    var token = el.getAttribute('data-field');
    var type = el.getAttribute('data-type');
    var v = tokens[token] === undefined ? '' : String(tokens[token]);
    var text = el.querySelector('[data-tok]');
    var sel = el.querySelector('[data-tok-sel]');
    text.value = v;
    if (!sel) return;
    var pick = el.querySelector('[data-pick]'), ptn = el.querySelector('[data-ptn]');
    var mode = '';
    if (type === 'bg' && v && D().isPattern(v)) mode = '#pattern';
    else if (v && !offered(type, v)) mode = '#custom';
    var hasCustom = D().CHOICES[type].some(function (c) { return c[0] === '#custom'; });
    sel.value = mode === '#custom' && !hasCustom ? '' : (mode || v);
    text.hidden = !mode;
    if (pick) pick.hidden = mode !== '#custom';
    if (ptn) ptn.hidden = mode !== '#pattern';
  }

  function refreshAll(host, tokens) {
    host.querySelectorAll('[data-field], [data-stick]').forEach(function (el) { refreshField(el, tokens); });
  }

  /**
   * Wires every field of the host, now and later, to the tokens dictionary.
   * opts.tokens() gives the dictionary in use; opts.changed() runs after
   * every change; opts.designCss() the block the pattern preview shows.
   */
  function wire(host, opts) {
    var timer = null;
    function changedSoon() {
      clearTimeout(timer);
      timer = setTimeout(opts.changed, TYPE_DELAY_MS);
    }
    function fieldOf(el) { return el.closest('[data-field]'); }
    function set(token, value) { D().setToken(opts.tokens(), token, value); }

    host.addEventListener('input', function (e) {
      var t = e.target;
      if (!t.hasAttribute || !t.hasAttribute('data-tok')) return;
      set(t.getAttribute('data-tok'), t.value);
      changedSoon();
    });
    host.addEventListener('change', function (e) {
      var t = e.target;
      if (t.hasAttribute && t.hasAttribute('data-stick')) {
        D().STICK.tokens.forEach(function (p) { set(p[0], t.value === 'on' ? p[1] : ''); });
        opts.changed();
        return;
      }
      if (!t.hasAttribute || !t.hasAttribute('data-tok-sel')) return;
      var field = fieldOf(t), token = t.getAttribute('data-tok-sel');
      var text = field.querySelector('[data-tok]');
      if (t.value === '#custom') {
        text.hidden = false;
        var pick = field.querySelector('[data-pick]');
        if (pick) pick.hidden = false;
        var ptn = field.querySelector('[data-ptn]');
        if (ptn) ptn.hidden = true;
        text.focus();
        return;
      }
      if (t.value === '#pattern') { editPattern(field, token); return; }
      set(token, t.value);
      refreshField(field, opts.tokens());
      opts.changed();
    });
    host.addEventListener('click', function (e) {
      var b = e.target.closest && e.target.closest('button[data-pick], button[data-ptn]');
      if (!b || !host.contains(b)) return;
      var field = fieldOf(b), token = field.getAttribute('data-field');
      if (b.hasAttribute('data-ptn')) editPattern(field, token);
      else pickColor(field, token);
    });
    host.addEventListener('focusin', function (e) {
      var t = e.target;
      if (!t.hasAttribute || !t.hasAttribute('data-tok') || t._zvxHex) return;
      var type = fieldOf(t) && fieldOf(t).getAttribute('data-type');
      if (type !== 'color' && type !== 'bg') return;
      t._zvxHex = true;
      ZVX.attachHexInput(t, function (v) {
        t.value = v;
        set(fieldOf(t).getAttribute('data-field'), v);
        opts.changed();
      });
    });

    function pickColor(field, token) {
      var text = field.querySelector('[data-tok]');
      var before = text.value;
      var preview = function (v) { set(token, v); opts.changed(); };
      var done = function (v) {
        var value = v || before;
        text.value = value;
        set(token, value);
        refreshField(field, opts.tokens());
        opts.changed();
      };
      Promise.resolve(ZVX.pickColor({ value: before, title: field.querySelector('label').firstChild.textContent.trim(), preview: preview }))
        .then(function (c) { done(typeof c === 'string' ? c : null); });
    }

    function editPattern(field, token) {
      var tokens = opts.tokens();
      var before = tokens[token] === undefined ? '' : String(tokens[token]);
      patternDialog({
        value: before,
        title: field.querySelector('label').firstChild.textContent.trim(),
        designCss: opts.designCss(),
        preview: function (v) { set(token, v); opts.changed(); }
      }).then(function (v) {
        set(token, v === null ? before : v);
        refreshAll(host, opts.tokens());
        opts.changed();
      });
    }
  }

  /* {==================================================================
     Pattern dialog
     =================================================================== */

  function patternDialog(options) {
    var o = options || {};
    var P = ZVX.layerPatterns;
    var start = P.parsePattern(o.value);
    var cur = {};
    var dflt = P.PTN_DEFAULT;
    ['key', 'color', 'size', 'base'].forEach(function (k) { cur[k] = start && start[k] !== undefined && start[k] !== '' ? start[k] : dflt[k]; });
    if (!start) cur.base = '';
    var note = 'レイヤーブロックの「模様」と同じものです。地の色を空にすると模様の下が透けます。' +
      (start ? '' : '★いまの値は模様の形に当てはまりません（手書きのグラデーション等）。ここで決めると置き換わります。');
    var keys = Object.keys(P.PTN);
    var body = '<label class="zvx-field"><span>模様</span><select data-p="key">' + keys.map(function (k) {
      return '<option value="' + esc(k) + '"' + (k === cur.key ? ' selected' : '') + '>' + esc(P.PTN[k].label) + '</option>';
    }).join('') + '</select></label>' +
      '<label class="zvx-field"><span>模様の色</span><input type="text" data-p="color" value="' + esc(cur.color) + '"></label>' +
      '<label class="zvx-field"><span>大きさ（px）</span><input type="number" data-p="size" min="4" max="200" step="2" value="' +
      esc(cur.size) + '"></label>' +
      '<label class="zvx-field"><span>地の色（模様の下）</span><input type="text" data-p="base" value="' + esc(cur.base) + '"></label>' +
      '<iframe class="zvx-dz-swatch" title="模様の見本" style="width:100%;height:120px;border:1px solid #ccc"></iframe>' +
      '<p class="zvx-note">' + esc(note) + '</p>';
    return new Promise(function (resolve) {
      var answered = false;
      var answer = function (v) { if (!answered) { answered = true; resolve(v); } };
      var h = ZVX.openModal({
        title: '模様を選ぶ' + (o.title ? '（' + o.title + '）' : ''), size: 'sm', body: body,
        initialFocus: F().PRIMARY,
        buttons: [
          { label: 'キャンセル', onClick: function () {
            if (typeof o.preview === 'function') o.preview(o.value);
            answer(null);
          } },
          { label: 'OK', primary: true, onClick: function () { answer(value()); } }
        ],
        onClose: function () {
          if (answered) return;
          if (typeof o.preview === 'function') o.preview(o.value);
          answer(null);
        }
      });
      var q = function (k) { return h.body.querySelector('[data-p=' + k + ']'); };
      function value() {
        return P.patternCss({ key: q('key').value, color: q('color').value.trim(), size: q('size').value, base: q('base').value.trim() });
      }
      var doc = ZVX.doc || {};
      var td = doc.td === 'td-custom' || typeof o.designCss === 'string' ? 'td-custom' : doc.td;
      var swatchDoc = F().writeFrame(h.body.querySelector('iframe'), ZVX.docapi.frameHtml(
        '<div class="zvx-dz-ptn" style="position:absolute;inset:0"></div>', doc.tc || 'tc-slate', td || 'td-comfort',
        typeof o.designCss === 'string' ? { designCss: o.designCss } : {}));
      function paint(quiet) {
        var v = value();
        var el = swatchDoc && swatchDoc.querySelector('.zvx-dz-ptn');
        if (el) el.style.background = D().safe(v) ? v : 'transparent';
        if (quiet !== true && typeof o.preview === 'function') o.preview(v);
      }
      h.body.addEventListener('input', paint);
      h.body.addEventListener('change', paint);
      paint(true);
    });
  }

  /* }================================================================== */

  ZVX.designForm = {
    fieldId: fieldId, fieldHtml: fieldHtml, fieldsHtml: fieldsHtml, refreshField: refreshField, refreshAll: refreshAll,
    wire: wire, patternDialog: patternDialog
  };
  ZVX.designgen.patternDialog = patternDialog;
})();
