// Page field groups shared by the page setup dialog (this document) and the
// settings dialog (the defaults of new documents): the paper group with its
// live print note, the margin group, and the font suggestions.
//
// Each group's inputs are named prefix + a fixed suffix (psPaper, setMx, …),
// so that one dialog can hold a group twice under different prefixes and the
// readers find the fields by id inside the dialog they are given.
//
// Readers never let an out-of-range number through: widths outside 480 to
// 4000 become 0 (automatic), margins are clamped to 0 to 60 and the phone
// text scale to 50 to 200 %.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var esc = function (v) { return ZVX.esc(v); };

  /** Font-family values offered by the font fields (quotation marks are part of the values). */
  var FONT_PRESETS = [
    '"Hiragino Kaku Gothic ProN","Hiragino Sans","Yu Gothic","YuGothic","Meiryo",system-ui,sans-serif',
    '"Yu Gothic","YuGothic","Meiryo",sans-serif',
    '"Meiryo",sans-serif',
    '"BIZ UDPGothic","Meiryo",sans-serif',
    '"Yu Mincho","YuMincho","Hiragino Mincho ProN",serif',
    'system-ui,sans-serif'
  ];

  // ORDER PAPER (js/document/paper.js keeps the geometry).
  var PAPER_OPTS = [['a4', 'A4'], ['a3', 'A3'], ['b4', 'B4'], ['b5', 'B5'], ['letter', 'レター']];
  var ORIENT_OPTS = [['portrait', '縦（ポートレート）'], ['landscape', '横（ランドスケープ）']];

  var W_MIN = 480, W_MAX = 4000;
  var MARGIN_MAX = 60;
  var SCALE_MIN_PCT = 50, SCALE_MAX_PCT = 200;
  var PHONE_MARGIN_DEFAULT = 16;
  var BASE_PX_DEFAULT = 15;
  var SMALL_PRINT_PT = 7;
  var STD_FALLBACK = 960;

  function paperInfo() { return ZVX.paperInfo || null; }

  function num(v, d) { return ZVX.numOr(v, d); }

  function optionsHtml(list, current) {
    return list.map(function (o) {
      return '<option value="' + esc(o[0]) + '"' + (o[0] === current ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
    }).join('');
  }

  /** A datalist of the values, with this id. */
  function datalistHtml(id, values) {
    return '<datalist id="' + esc(id) + '">' + values.map(function (v) {
      return '<option value="' + esc(v) + '"></option>';
    }).join('') + '</datalist>';
  }

  function byId(dialog, id) {
    var root = dialog && (dialog.body || dialog.el || dialog);
    return root && root.querySelector ? root.querySelector('#' + id) : null;
  }

  function widthText(v) { return typeof v === 'number' && v > 0 ? String(v) : ''; }

  /* {==================================================================
     Paper group
     =================================================================== */

  function stdWidthOf(settings) {
    var pi = paperInfo();
    var w = pi ? Number(pi.stdPageWidth(settings)) : NaN;
    return isFinite(w) && w > 0 ? w : STD_FALLBACK;
  }

  /**
   * The paper, orientation, design-width and screen-width fields.
   * @param {string} prefix id prefix ("ps")
   * @param {object} values DocumentSettings-like: paper, orientation, pageWidth, screenWidth
   */
  function paperFieldsHtml(prefix, values) {
    var v = values || {};
    var pi = paperInfo();
    var paper = pi ? pi.paperKey(v) : 'a4';
    var orient = v.orientation === 'landscape' ? 'landscape' : 'portrait';
    var std = stdWidthOf(v);
    return '<div class="zvx-field"><label for="' + prefix + 'Paper">用紙</label>' +
      '<div class="zvx-pf-row"><select id="' + prefix + 'Paper">' + optionsHtml(PAPER_OPTS, paper) + '</select>' +
      '<select id="' + prefix + 'Orient">' + optionsHtml(ORIENT_OPTS, orient) + '</select></div>' +
      '<span class="fnote">用紙を大きくすると版面も比例して広がるので、<b>印刷の文字の大きさは変わりません</b>。' +
      '横向き・大きい用紙は表・段組み・図表向きです。ツールバーの「幅に合わせる」で全体表示できます。</span></div>' +
      '<div class="zvx-field"><label for="' + prefix + 'PageW">版面の幅（設計幅）</label>' +
      '<div class="zvx-pf-row"><input type="number" id="' + prefix + 'PageW" min="' + W_MIN + '" max="' + W_MAX + '" step="10"' +
      ' value="' + esc(widthText(v.pageWidth)) + '" placeholder="' + esc(std) + '">' +
      '<span class="fnote" data-role="stdw">空欄 = 用紙の標準（' + esc(std) + 'px）</span></div>' +
      '<div class="zvx-pf-note" id="' + prefix + 'PwNote"></div></div>' +
      '<div class="zvx-field"><label for="' + prefix + 'ScrW">画面だけの幅</label>' +
      '<div class="zvx-pf-row"><input type="number" class="zvx-pf-wide" id="' + prefix + 'ScrW" min="' + W_MIN + '" max="' + W_MAX + '" step="10"' +
      ' value="' + esc(widthText(v.screenWidth)) + '" placeholder="版面の幅どおり">' +
      '<span class="fnote">空欄 = 版面の幅どおり</span></div>' +
      '<span class="fnote"><b>画面でだけ</b>広く表示します。印刷は版面の幅のままなので<b>文字の大きさは変わりません</b>' +
      '（折り返す位置だけ変わります）。紙より画面を優先する<b>Webページ向け</b>の指定です。</span></div>';
  }

  function widthOf(input) {
    if (!input) return 0;
    var n = Math.round(Number(input.value));
    return input.value.trim() !== '' && isFinite(n) && n >= W_MIN && n <= W_MAX ? n : 0;
  }

  /** The paper group's values: {paper, orientation, pageWidth, screenWidth}. */
  function readPaper(dialog, prefix) {
    var paper = byId(dialog, prefix + 'Paper');
    var orient = byId(dialog, prefix + 'Orient');
    var key = paper ? paper.value : 'a4';
    return {
      paper: PAPER_OPTS.some(function (o) { return o[0] === key; }) ? key : 'a4',
      orientation: orient && orient.value === 'landscape' ? 'landscape' : 'portrait',
      pageWidth: widthOf(byId(dialog, prefix + 'PageW')),
      screenWidth: widthOf(byId(dialog, prefix + 'ScrW'))
    };
  }

  /** The document's base text size in px: --font-base of its .page (or body), else 15. */
  function baseTextPx() {
    var fd = ZVX.docapi && typeof ZVX.docapi.frameDoc === 'function' ? ZVX.docapi.frameDoc() : null;
    try {
      var el = fd && (fd.querySelector('.page') || fd.body);
      if (!el) return BASE_PX_DEFAULT;
      var view = fd.defaultView || window;
      var v = parseFloat(view.getComputedStyle(el).getPropertyValue('--font-base'));
      return isFinite(v) && v > 0 ? v : BASE_PX_DEFAULT;
    } catch (e) {
      return BASE_PX_DEFAULT;
    }
  }

  /**
   * The print note's HTML for these paper settings and base size: the
   * printable area, the print zoom, the size of the body text on paper, and
   * the warnings for a widened page and for text below 7pt.
   */
  function printNoteHtml(settings, basePx) {
    var pi = paperInfo();
    if (!pi) return '';
    var s = { paper: settings.paper, orientation: settings.orientation, pageWidth: settings.pageWidth };
    var std = stdWidthOf(s);
    var w = pi.pageWidthFor(s);
    var mm = pi.printableMm(s);
    var zoom = Number(pi.effectivePrintZoom(s));
    var base = basePx > 0 ? basePx : BASE_PX_DEFAULT;
    var pt = Math.round(base * zoom * 72 / 96 * 10) / 10;
    var html = '刷り面 ' + Math.round(mm.w) + '×' + Math.round(mm.h) + 'mm ／ 印刷は <b>' +
      (Math.round(zoom * 1000) / 10) + '%</b> に縮小（本文 ' + (Math.round(base * 10) / 10) +
      'px → 紙の上で約 <b>' + pt + 'pt</b>）';
    if (w > std) {
      html += '<br>版面を標準より広げているため、印刷はそのぶん小さくなります。' +
        '<b>紙でも読みやすくしたいときは、用紙を大きくする（横向き・A3）か、これではなく下の「画面だけの幅」を使ってください。</b>';
    }
    if (pt < SMALL_PRINT_PT) {
      html += '<div class="t-important">紙の本文が 7pt を下回ります。読みづらくなるのでおすすめしません。</div>';
    }
    return html;
  }

  /** Recomputes the print note and the design width's placeholder from the fields. */
  function updatePaperNote(dialog, prefix) {
    var note = byId(dialog, prefix + 'PwNote');
    var pageW = byId(dialog, prefix + 'PageW');
    var paper = byId(dialog, prefix + 'Paper');
    var orient = byId(dialog, prefix + 'Orient');
    var s = {
      paper: paper ? paper.value : 'a4',
      orientation: orient && orient.value === 'landscape' ? 'landscape' : 'portrait',
      // The typed number as it is: pageWidthFor falls back to the standard
      // outside 480..4000, as the saved setting will.
      pageWidth: pageW && pageW.value.trim() !== '' && isFinite(Number(pageW.value)) ? Number(pageW.value) : 0
    };
    var std = stdWidthOf(s);
    if (pageW) pageW.placeholder = String(std);
    var stdNote = pageW && pageW.parentNode ? pageW.parentNode.querySelector('[data-role=stdw]') : null;
    if (stdNote) stdNote.textContent = '空欄 = 用紙の標準（' + std + 'px）';
    if (note) note.innerHTML = printNoteHtml(s, baseTextPx());
  }

  /** Keeps the print note current while the paper, orientation and design width change. */
  function bindPaperFields(dialog, prefix) {
    var update = function () { updatePaperNote(dialog, prefix); };
    ['Paper', 'Orient', 'PageW'].forEach(function (suffix) {
      var el = byId(dialog, prefix + suffix);
      if (!el) return;
      el.addEventListener('change', update);
      el.addEventListener('input', update);
    });
    update();
  }

  /* }================================================================== */

  /* {==================================================================
     Margin group
     =================================================================== */

  function intField(id, label, value, unit, min, max, step) {
    return '<label class="zvx-pf-num"><span>' + esc(label) + '</span><input type="number" id="' + id + '" min="' + min +
      '" max="' + max + '" step="' + step + '" value="' + esc(value) + '"><span>' + esc(unit) + '</span></label>';
  }

  function marginValue(v, d) {
    var n = num(v, d);
    return Math.round(n);
  }

  /**
   * The screen, print and phone margin rows.
   * @param {string} prefix id prefix ("ps", "set")
   * @param {object} values marginX … spFontScale
   */
  function marginFieldsHtml(prefix, values) {
    var v = values || {};
    // Settings made before the phone fields existed must not open as 0
    // (and be saved as 0): absent phone margins show their default.
    var scale = num(v.spFontScale, 1);
    return '<div class="zvx-field"><span class="lbl">画面（表示）</span><div class="zvx-pf-row">' +
      intField(prefix + 'Mx', '左右', marginValue(v.marginX, 0), 'mm', 0, MARGIN_MAX, 1) +
      intField(prefix + 'My', '上下', marginValue(v.marginY, 0), 'mm', 0, MARGIN_MAX, 1) + '</div></div>' +
      '<div class="zvx-field"><span class="lbl">印刷</span><div class="zvx-pf-row">' +
      intField(prefix + 'Pmx', '左右', marginValue(v.printMarginX, 0), 'mm', 0, MARGIN_MAX, 1) +
      intField(prefix + 'Pmy', '上下', marginValue(v.printMarginY, 0), 'mm', 0, MARGIN_MAX, 1) + '</div>' +
      '<span class="fnote">用紙余白（@page 14mm）とは別枠。左右を0にすると用紙余白だけになり、余白の二重を防げます。</span></div>' +
      '<div class="zvx-field"><span class="lbl">スマホ（幅640px以下）</span><div class="zvx-pf-row">' +
      intField(prefix + 'Smx', '左右', marginValue(v.spMarginX, PHONE_MARGIN_DEFAULT), 'px', 0, MARGIN_MAX, 1) +
      intField(prefix + 'Smy', '上下', marginValue(v.spMarginY, PHONE_MARGIN_DEFAULT), 'px', 0, MARGIN_MAX, 1) +
      intField(prefix + 'Sfs', '文字の倍率', Math.round(scale * 100), '%', SCALE_MIN_PCT, SCALE_MAX_PCT, 5) + '</div>' +
      '<span class="fnote">狭い画面でだけ効きます（PC表示・印刷は変わりません）。紙の見立てをやめて画面いっぱいに広げ、' +
      '左右の余白をこの値にします。既定（左右16px）で、375px の画面の本文は 252px→343px になります。</span></div>';
  }

  function clampInt(input, lo, hi, empty) {
    if (!input || input.value.trim() === '') return empty;
    var n = Math.round(Number(input.value));
    if (!isFinite(n)) return empty;
    return Math.min(hi, Math.max(lo, n));
  }

  /** The margin group's values: marginX … spMarginY (integers 0..60) and spFontScale (0.5..2). */
  function readMargins(dialog, prefix) {
    var f = function (suffix) { return clampInt(byId(dialog, prefix + suffix), 0, MARGIN_MAX, 0); };
    var pct = clampInt(byId(dialog, prefix + 'Sfs'), SCALE_MIN_PCT, SCALE_MAX_PCT, 100);
    return {
      marginX: f('Mx'), marginY: f('My'),
      printMarginX: f('Pmx'), printMarginY: f('Pmy'),
      spMarginX: f('Smx'), spMarginY: f('Smy'),
      spFontScale: pct / 100
    };
  }

  /* }================================================================== */

  ZVX.FONT_PRESETS = FONT_PRESETS;
  ZVX.pageFields = {
    FONT_PRESETS: FONT_PRESETS,
    PAPER_OPTS: PAPER_OPTS,
    ORIENT_OPTS: ORIENT_OPTS,
    optionsHtml: optionsHtml,
    datalistHtml: datalistHtml,
    paperFieldsHtml: paperFieldsHtml,
    bindPaperFields: bindPaperFields,
    readPaper: readPaper,
    updatePaperNote: updatePaperNote,
    printNoteHtml: printNoteHtml,
    marginFieldsHtml: marginFieldsHtml,
    readMargins: readMargins
  };
})();
