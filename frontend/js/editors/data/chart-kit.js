// What the pie, bar and radar editors share: number texts, the colour
// palettes, reading a part's raw values back, and the dialog frame (toolbar,
// live preview, hint, setting cards and the item rows of pie and bar).
//
// Invariants:
// - A chart keeps its raw values in data-* attributes and CSS variables;
//   nothing here reads a shown text back as a number.
// - Only a "#rrggbb" value of --ch-c is an item's own colour; every other
//   colour is recomputed from the palette, so a theme change repaints it.
// - Every colour or number written into a style attribute is made here from
//   numbers or a checked colour code, never copied from the document.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var HEX = /^#[0-9a-f]{6}$/i;
  var CAT_COLOURS = 8;
  var PICKER_EMPTY = '#2a78d6';
  // The theme values the colour chips of the dialog paint with.
  var THEME_VARS = ['--accent', '--accent-ink', '--surface', '--surface-2', '--ink', '--muted', '--line',
    '--chart-1', '--chart-2', '--chart-3', '--chart-4', '--chart-5', '--chart-6', '--chart-7', '--chart-8'];
  var PALETTES = [['cat', '系列色（8色・見分けやすい）'], ['ramp', 'テーマ色の濃淡'], ['one', 'テーマ色1色']];
  var MSG_CAT_OVER = '9項目目からは色を分けられません（灰色になります）。見分けが要るなら小さい項目を「その他」にまとめてください。';

  /* {====================================================================
   * Numbers and texts
   * ==================================================================== */

  /** A number rounded to one decimal as its shortest text ("12", "12.5"; never "-0"). */
  function fmt(n) {
    var r = Math.round(Number(n) * 10) / 10;
    if (!isFinite(r) || r === 0) return '0';
    return String(r);
  }

  /** The number of a text, or dflt when it is not one. */
  function num(v, dflt) {
    if (v === null || v === undefined || String(v).trim() === '') return dflt;
    var n = Number(String(v).trim());
    return isFinite(n) ? n : dflt;
  }

  /** The number in front of a length ("200px" → 200), or dflt. */
  function lengthNum(v, dflt) {
    var n = parseFloat(String(v === null || v === undefined ? '' : v));
    return isFinite(n) ? n : dflt;
  }

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  /** The trimmed text of an element (markup reduced to its text), '' without one. */
  function textOf(el) { return el ? String(el.textContent || '').replace(/\s+/g, ' ').trim() : ''; }

  /** The element's own inline value of a CSS variable, trimmed. */
  function styleVar(el, name) { return el ? (el.style.getPropertyValue(name) || '').trim() : ''; }

  /** The own colour of an element: its --ch-c when that is "#rrggbb", else ''. */
  function ownColor(el) {
    var c = styleVar(el, '--ch-c');
    return HEX.test(c) ? c.toLowerCase() : '';
  }

  /** A colour that may be written as an own colour: "#rrggbb" or ''. */
  function cleanColor(c) { return HEX.test(String(c || '')) ? String(c).toLowerCase() : ''; }

  /* }====================================================================
   * Palettes
   * ==================================================================== */

  function isPalette(p) { return PALETTES.some(function (x) { return x[0] === p; }); }

  /**
   * The palette colour of item i of n.
   * @param {string} pal  "cat", "ramp" or "one"
   */
  function paletteColor(pal, i, n) {
    if (pal === 'ramp') {
      var p = n > 1 ? Math.round(100 - 55 * i / (n - 1)) : 100;
      return 'color-mix(in srgb, var(--accent) ' + p + '%, var(--surface))';
    }
    if (pal === 'one') return 'var(--accent)';
    return i < CAT_COLOURS ? 'var(--chart-' + (i + 1) + ')' : 'var(--muted)';
  }

  /** The colour an item is painted with: its own colour wins over the palette. */
  function itemColor(item, pal, i, n) { return cleanColor(item.color) || paletteColor(pal, i, n); }

  /* }====================================================================
   * Dialog pieces
   * ==================================================================== */

  function esc(s) { return ZVX.esc(s); }

  function options(list, value) {
    return list.map(function (o) {
      return '<option value="' + esc(o[0]) + '"' + (String(o[0]) === String(value) ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
    }).join('');
  }

  /** A setting card with a number field. */
  function numberCard(label, key, value, min, max, step) {
    return '<div class="zvx-field ch-card"><label>' + esc(label) + '</label><input type="number" data-k="' + key + '"' +
      (min !== null ? ' min="' + min + '"' : '') + (max !== null ? ' max="' + max + '"' : '') +
      ' step="' + (step || 1) + '" value="' + esc(fmt(value)) + '"></div>';
  }

  /** A setting card with a choice. */
  function selectCard(label, key, list, value) {
    return '<div class="zvx-field ch-card"><label>' + esc(label) + '</label><select data-k="' + key + '">' +
      options(list, value) + '</select></div>';
  }

  /** A setting card with a text field. */
  function textCard(label, key, value, placeholder) {
    return '<div class="zvx-field ch-card"><label>' + esc(label) + '</label><input type="text" data-k="' + key + '"' +
      (placeholder ? ' placeholder="' + esc(placeholder) + '"' : '') + ' value="' + esc(value) + '"></div>';
  }

  /** The value of a number field: not a number → dflt, then clamped. */
  function fieldNumber(input, dflt, lo, hi) { return clamp(num(input.value, dflt), lo, hi); }

  /** Copies the document's theme values onto the dialog, so that chips show its colours. */
  function copyTheme(box) {
    var fd = ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null;
    var body = fd && fd.body;
    if (!body || !fd.defaultView) return;
    var cs = fd.defaultView.getComputedStyle(body);
    THEME_VARS.forEach(function (name) {
      var v = cs.getPropertyValue(name).trim();
      if (v) box.style.setProperty(name, v);
    });
  }

  /**
   * The editor dialog of charts, diagrams and the Gantt chart: a toolbar
   * (the part's name, or `tools`, and an add button), the live preview, a
   * hint and the area of setting cards and rows.
   * @param {{title:string, name?:string, tools?:string, addLabel:string, onAdd:function, commit:function,
   *   previewKey?:string, previewDef?:number, restMin?:number, initialFocus?:string}} o
   * @returns {{handle, q, preview, hint: Element, cards: Element, rows: Element, tools: Element, addButton: Element}}
   */
  function openDialog(o) {
    var body = '<div class="ch-ed">' +
      '<div class="tg-tools">' + (o.tools || '<b class="ch-name">' + esc(o.name) + '</b>') + '<span class="zvx-spacer"></span>' +
      '<button type="button" class="ch-add">' + esc(o.addLabel) + '</button></div>' +
      ZVX.structPreview.HTML +
      '<div class="te-rest ch-rest"><div class="fnote ch-hint"></div><div class="ch-cards"></div><div class="ch-rows"></div></div>' +
      '</div>';
    var handle = ZVX.openModal({
      title: o.title, size: 'wide', nopad: true, body: body,
      initialFocus: o.initialFocus || '.ch-cards input, .ch-cards select, .ch-rows input',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: o.commit }]
    });
    var q = function (s) { return handle.body.querySelector(s); };
    copyTheme(handle.wrap.querySelector('.zvx-modal-box'));
    var preview = ZVX.structPreview.create(q('.te-preview'), q('.ch-rest'), o.previewKey || 'chartPreviewH',
      { def: o.previewDef || 210, restMin: o.restMin || 160 });
    q('.ch-add').addEventListener('click', function () { o.onAdd(); });
    return {
      handle: handle, q: q, preview: preview, hint: q('.ch-hint'), cards: q('.ch-cards'), rows: q('.ch-rows'),
      tools: q('.tg-tools'), addButton: q('.ch-add')
    };
  }

  /* }====================================================================
   * Item rows of the pie and bar editors
   * ==================================================================== */

  /**
   * Builds and wires the rows of named values with their colours.
   * @param {Element} box
   * @param {{items: Array, pal: function():string, changed: function()}} o
   *   items is the model's list, changed in place
   * @returns {{render: function(), focusName: function(number)}}
   */
  function itemRows(box, o) {
    var items = o.items;

    function chip(i) { return itemColor(items[i], o.pal(), i, items.length); }

    function render() {
      var n = items.length;
      box.innerHTML = items.map(function (it, i) {
        return '<div class="ch-row" data-i="' + i + '"><span class="ch-no">' + (i + 1) + '</span>' +
          '<input type="text" class="ch-nm" placeholder="項目名" value="' + esc(it.name) + '">' +
          '<label class="ch-lab">値 <input type="number" class="ch-val" step="0.1" value="' + esc(fmt(it.val)) + '"></label>' +
          '<label class="ch-lab">色 <input type="color" class="ch-col" value="' + esc(cleanColor(it.color) || PICKER_EMPTY) + '"></label>' +
          '<button type="button" class="zvx-tb-btn ch-reset" title="配色に戻す"' + (cleanColor(it.color) ? '' : ' disabled') + '>↺</button>' +
          '<span class="ch-chip"></span>' + rowButtons(i, n, n > 1) + '</div>';
      }).join('');
      paintChips();
    }

    function paintChips() {
      Array.prototype.forEach.call(box.querySelectorAll('.ch-row'), function (row, i) {
        row.querySelector('.ch-chip').style.background = chip(i);
      });
    }

    function rowOf(e) {
      var row = e.target.closest('.ch-row');
      return row ? Number(row.getAttribute('data-i')) : -1;
    }

    box.addEventListener('input', function (e) {
      var i = rowOf(e);
      if (i < 0) return;
      var t = e.target;
      if (t.classList.contains('ch-nm')) items[i].name = t.value;
      else if (t.classList.contains('ch-val')) items[i].val = num(t.value, 0);
      else if (t.classList.contains('ch-col')) {
        items[i].color = cleanColor(t.value);
        t.closest('.ch-row').querySelector('.ch-reset').disabled = !items[i].color;
        paintChips();
      }
      o.changed();
    });
    box.addEventListener('click', function (e) {
      var b = e.target.closest('button');
      var i = rowOf(e);
      if (!b || i < 0 || b.disabled) return;
      var cls = b.classList.contains('ch-reset') ? 'ch-col' : b.classList.contains('ch-del') ? 'ch-del' : b.classList[1];
      if (b.classList.contains('ch-reset')) items[i].color = '';
      else if (!moveOrDelete(items, i, b)) return;
      render();
      refocus(box, 'data-i', indexAfter(b, i, items.length), cls);
      o.changed();
    });

    return {
      render: render,
      paint: paintChips,
      focusName: function (i) { focusField(box.querySelector('.ch-row[data-i="' + i + '"] .ch-nm')); }
    };
  }

  /** The hint of pie and bar: the base text, plus the warning when "cat" runs out of colours. */
  function itemsHint(el, base, pal, n) {
    el.innerHTML = base + (pal === 'cat' && n > CAT_COLOURS ? '<br><b>' + esc(MSG_CAT_OVER) + '</b>' : '');
  }

  /**
   * The editor of a chart of named values (pie, bar): the dialog, its
   * setting cards and its item rows, all working on one model.
   * @param {Element} partEl  the part or an element inside it
   * @param {{sel:string, parse:function, gen:function, title:string, name:string, toast:string, hint:string,
   *   newValue:number, cardsHtml:function(Object):string, readCards:function(Object, function(string):Element),
   *   beforeChange?:function(Event, Object, function(string):Element, function())}} o
   *   beforeChange runs on a card's change before the cards are read
   *   again; its last argument redraws the cards from the model
   */
  function openItemEditor(partEl, o) {
    var el = partEl && partEl.closest ? partEl.closest(o.sel) : null;
    if (!el) return null;
    var m = o.parse(el);
    var startHtml = o.gen(m);
    var d = openDialog({
      title: o.title, name: o.name, addLabel: '＋ 項目を追加',
      onAdd: function () {
        m.items.push({ name: '項目' + (m.items.length + 1), val: o.newValue, color: '' });
        rows.render();
        refresh();
        rows.focusName(m.items.length - 1);
      },
      commit: function () { return commit(el, o.gen(m), startHtml, o.toast); }
    });
    var rows = itemRows(d.rows, { items: m.items, pal: function () { return m.pal; }, changed: refresh });
    var field = function (k) { return d.cards.querySelector('[data-k="' + k + '"]'); };
    var drawCards = function () { d.cards.innerHTML = o.cardsHtml(m); };

    function refresh() {
      itemsHint(d.hint, o.hint, m.pal, m.items.length);
      d.preview.show(o.gen(m));
    }

    d.cards.addEventListener('input', function () { o.readCards(m, field); rows.paint(); refresh(); });
    d.cards.addEventListener('change', function (e) {
      if (o.beforeChange) o.beforeChange(e, m, field, drawCards);
      o.readCards(m, field);
      rows.paint();
      refresh();
    });
    drawCards();
    rows.render();
    refresh();
    d.preview.restore();
    return d.handle;
  }

  /**
   * The ↑, ↓ and × buttons of a row list: moves or removes entry i of the
   * list in place. Removing the last entry is refused unless `emptyOk`.
   * @returns {boolean} whether the list changed
   */
  function moveOrDelete(list, i, btn, emptyOk) {
    if (btn.classList.contains('ch-up') && i > 0) list.splice(i - 1, 0, list.splice(i, 1)[0]);
    else if (btn.classList.contains('ch-dn') && i < list.length - 1) list.splice(i + 1, 0, list.splice(i, 1)[0]);
    else if (btn.classList.contains('ch-del') && (list.length > 1 || emptyOk)) list.splice(i, 1);
    else return false;
    return true;
  }

  /** The ↑, ↓ and × buttons of row i of n. */
  function rowButtons(i, n, canDelete) {
    return '<button type="button" class="zvx-tb-btn ch-up" title="上へ"' + (i === 0 ? ' disabled' : '') + '>↑</button>' +
      '<button type="button" class="zvx-tb-btn ch-dn" title="下へ"' + (i === n - 1 ? ' disabled' : '') + '>↓</button>' +
      '<button type="button" class="zvx-tb-btn ch-del" title="削除"' + (canDelete ? '' : ' disabled') + '>×</button>';
  }

  /**
   * Puts the focus back after a list was redrawn under it: on the control
   * of class `cls` in the row whose `attr` is `index` (the row's first
   * field when that control is gone or disabled), else the list's first
   * field. Without it the focus falls out of the dialog, and with it the
   * dialog's keys.
   */
  function refocus(box, attr, index, cls) {
    var row = box.querySelector('[' + attr + '="' + index + '"]');
    var f = row && cls ? row.querySelector('.' + cls + ':not([disabled])') : null;
    if (!f && row) f = row.querySelector('input, textarea');
    if (!f) f = box.querySelector('input, textarea, button:not([disabled])');
    if (f) f.focus();
  }

  /** The row a list button leaves the focus in: where the entry went, or the nearest one left. */
  function indexAfter(btn, i, n) {
    if (btn.classList.contains('ch-up')) return i - 1;
    if (btn.classList.contains('ch-dn')) return i + 1;
    return Math.min(i, n - 1);
  }

  /** Focuses a field and selects its text. */
  function focusField(f) { if (f) { f.focus(); if (typeof f.select === 'function') f.select(); } }

  /**
   * OK of a chart editor: the generated part replaces the old one inside
   * one undoable change, unless it is what the dialog opened with.
   */
  function commit(el, html, startHtml, toast) { return ZVX.treeKit.commitPart(el, html, startHtml, toast); }

  ZVX.chartKit = {
    fmt: fmt, num: num, lengthNum: lengthNum, clamp: clamp, textOf: textOf, styleVar: styleVar,
    ownColor: ownColor, cleanColor: cleanColor, isPalette: isPalette, paletteColor: paletteColor, itemColor: itemColor,
    PALETTES: PALETTES, MSG_CAT_OVER: MSG_CAT_OVER,
    options: options, numberCard: numberCard, selectCard: selectCard, textCard: textCard, fieldNumber: fieldNumber,
    copyTheme: copyTheme, openDialog: openDialog, itemRows: itemRows, itemsHint: itemsHint, commit: commit,
    moveOrDelete: moveOrDelete, rowButtons: rowButtons, focusField: focusField, openItemEditor: openItemEditor,
    refocus: refocus, indexAfter: indexAfter
  };
})();
