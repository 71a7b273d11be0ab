// What the image, video and audio editors share (ZVX.figureKit): the
// figure container's size, placement and look (read from the part, written
// as classes, shown as fields), and replacing a part with its new HTML as
// one undo step, or not at all when nothing changed.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SIZES = [['sz-s', '小'], ['sz-m', '中'], ['sz-l', '大'], ['sz-full', '全幅'], ['sz-custom', 'カスタム']];
  var ALIGNS = [['al-left', '左'], ['al-center', '中央'], ['al-right', '右']];
  var FLOATS = [['', 'なし'], ['float-left', '左に回り込み'], ['float-right', '右に回り込み']];

  function esc(s) { return ZVX.esc(s); }
  function has(el, c) { return el.classList.contains(c); }
  function firstOf(el, list, dflt) {
    for (var i = 0; i < list.length; i++) if (list[i][0] && has(el, list[i][0])) return list[i][0];
    return dflt;
  }

  /** The element's own child of a tag (not one of a nested part). */
  function ownChild(el, tag) {
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (c.localName === tag) return c;
    return null;
  }

  /** An integer, or the default when the text is not one. */
  function intOr(v, dflt) {
    var n = parseInt(v, 10);
    return isFinite(n) ? n : dflt;
  }

  /**
   * The container's frame model.
   * @param {Element} fig  a figure (or a bare img/video/audio: the defaults)
   * @param {number} defaultW  the custom width when none is written
   */
  function readFrame(fig, defaultW) {
    var isFig = fig.localName === 'figure';
    var size = !isFig ? 'sz-m' : has(fig, 'sz-custom') ? 'sz-custom' : firstOf(fig, SIZES.slice(0, 4), 'sz-m');
    return {
      size: size,
      customW: intOr(isFig ? fig.style.maxWidth : '', defaultW),
      align: isFig ? firstOf(fig, ALIGNS, 'al-center') : 'al-center',
      float: isFig ? firstOf(fig, FLOATS, '') : '',
      framed: isFig && has(fig, 'framed'),
      shadow: isFig && has(fig, 'shadow'),
      rounded: isFig && has(fig, 'rounded'),
      capOverlay: isFig && has(fig, 'cap-overlay')
    };
  }

  /** The size, the float or else the alignment, and the looks, in the order they are written. */
  function frameClasses(m) {
    var out = [m.size || 'sz-m', m.float || m.align || 'al-center'];
    if (m.framed) out.push('framed');
    if (m.shadow) out.push('shadow');
    if (m.rounded) out.push('rounded');
    return out;
  }

  function options(list, value) {
    return list.map(function (o) {
      return '<option value="' + esc(o[0]) + '"' + (o[0] === value ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
    }).join('');
  }

  /**
   * The frame fields.
   * @param {Object} m  the frame model
   * @param {{minW:number, capLabel?:string, noCap?:boolean}} o
   */
  function frameFieldsHtml(m, o) {
    var chk = function (k, label) {
      return '<label class="fk-chk-' + k + '"><input type="checkbox" class="fk-' + k + '"' + (m[k] ? ' checked' : '') + '> ' + esc(label) + '</label>';
    };
    return '<div class="zvx-me-grid">' +
      '<div class="zvx-field"><label>サイズ</label><select class="fk-size">' + options(SIZES, m.size) + '</select></div>' +
      '<div class="zvx-field fk-wrow"><label>横幅（px）</label><input type="number" class="fk-w" min="' + o.minW + '" step="10" value="' + esc(m.customW) + '"></div>' +
      '<div class="zvx-field"><label>配置</label><select class="fk-align">' + options(ALIGNS, m.align) + '</select></div>' +
      '<div class="zvx-field"><label>回り込み</label><select class="fk-float">' + options(FLOATS, m.float) + '</select></div>' +
      '</div><div class="zvx-me-chks">' + chk('framed', '枠') + chk('shadow', '影') + chk('rounded', '角丸') +
      (o.noCap ? '' : chk('capOverlay', o.capLabel || 'キャプションを重ねる')) + '</div>';
  }

  /** The frame model of the fields (the custom width as an integer, else the default). */
  function readFrameFields(body, defaultW) {
    var q = function (s) { return body.querySelector(s); };
    var checked = function (k) { var b = q('.fk-' + k); return !!b && b.checked; };
    return {
      size: q('.fk-size').value, customW: intOr(q('.fk-w').value, defaultW),
      align: q('.fk-align').value, float: q('.fk-float').value,
      framed: checked('framed'), shadow: checked('shadow'), rounded: checked('rounded'), capOverlay: checked('capOverlay')
    };
  }

  /** Shows the width only for the custom size; the alignment is off while floating. */
  function syncFrameFields(body) {
    var q = function (s) { return body.querySelector(s); };
    q('.fk-wrow').hidden = q('.fk-size').value !== 'sz-custom';
    q('.fk-align').disabled = !!q('.fk-float').value;
  }

  /**
   * Replaces the part with the HTML as one undo step and selects the result;
   * with `unchanged` only selects it.
   * @returns {Element} the part now in the document
   */
  function replacePart(el, html, unchanged) {
    if (unchanged) {
      if (ZVX.editor.select) ZVX.editor.select([el]);
      return el;
    }
    var t = el.ownerDocument.createElement('template');
    t.innerHTML = html;
    var next = t.content.firstElementChild;
    if (!next) return el;
    ZVX.editor.applyChange(function () {
      el.replaceWith(next);
      ZVX.editor.select([next]);
    });
    return next;
  }

  /** Plain JSON equality of two models. */
  function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }

  ZVX.figureKit = {
    SIZES: SIZES, ALIGNS: ALIGNS, FLOATS: FLOATS,
    ownChild: ownChild, intOr: intOr, options: options,
    readFrame: readFrame, frameClasses: frameClasses, frameFieldsHtml: frameFieldsHtml,
    readFrameFields: readFrameFields, syncFrameFields: syncFrameFields, replacePart: replacePart, same: same
  };
})();
