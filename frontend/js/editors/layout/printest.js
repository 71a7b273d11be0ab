// Print pagination estimate: how the open document falls onto printed
// sheets, without printing it. Editors ask it for a sheet's height in
// document pixels, for the heights "用紙1ページ分" and "このページの残り" of a
// block, and for the printed millimetres of a width in screen pixels.
//
// Invariants:
// - Every paper number comes from ZVX.paperInfo (paper, orientation, design
//   width are decided there); this file only measures.
// - Rectangles are measured in screen pixels through ZVX.geometry and
//   divided by the editing view's document zoom (the zoom scales boxes, not
//   computed style values); positions are used as they are, never summed
//   heights, so margins and their collapsing count once.
// - The members join ZVX.layersEditor, whose editor adds its own.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var api = (ZVX.layersEditor = ZVX.layersEditor || {});

  var SAFETY_PX = 6;
  var DEFAULT_PRINT_MARGIN_MM = 10;
  var FALLBACK_PRINT_ZOOM = 0.71;
  var FALLBACK_LINE_PX = 28;
  var MIN_HEIGHT_PX = 100;

  /** Units that printing never splits. */
  var UNBREAKABLE = '.title-section,.card,.callout,.panel,.ribbon-panel,.pipeline,.flow > li,.zvx-tate,figure,table,.tablewrap,' +
    '.stat,.zvx-pie,.zvx-bar,.zvx-radar,.u-avoid-break,.avoid,h1,h2,h3,h4,h5,.title-lg,.title-md,.title-sm,.title-ribbon,' +
    '.title-impact,.title-sub,.cap';
  /** Headings that stay with what follows. */
  var KEEP_WITH_NEXT = 'h1,h2,h3,h4,h5,.title-lg,.title-md,.title-sm,.title-section,.title-ribbon,.title-impact,.title-sub,.cap';

  function mmToPx(mm) { return mm * 96 / 25.4; }
  function settings() { return (ZVX.doc && ZVX.doc.settings) || {}; }

  function printZoom() {
    var z = ZVX.paperInfo && ZVX.paperInfo.effectivePrintZoom ? Number(ZVX.paperInfo.effectivePrintZoom(settings())) : NaN;
    return z > 0 ? z : FALLBACK_PRINT_ZOOM;
  }

  /** Height of one printed sheet in CSS px. */
  function sheetPx() {
    var s = settings();
    var h = ZVX.paperInfo && ZVX.paperInfo.printableMm ? ZVX.paperInfo.printableMm(s).h
      : (s.orientation === 'landscape' ? 210 : 297) - 28;
    return mmToPx(h / printZoom());
  }

  /** A sheet less the page body's vertical print margins. */
  function pageFullPx() {
    var m = Number(settings().printMarginY);
    if (typeof settings().printMarginY !== 'number' || !isFinite(m)) m = DEFAULT_PRINT_MARGIN_MM;
    return sheetPx() - 2 * mmToPx(m);
  }

  /** Printed millimetres of a length in screen CSS px. */
  function pxToPrintMm(px) {
    var n = Number(px);
    if (!isFinite(n)) n = 0;
    return n * printZoom() * 25.4 / 96;
  }

  function zoom() {
    var z = ZVX.editor && ZVX.editor.getDocZoom ? Number(ZVX.editor.getDocZoom()) : 1;
    return z > 0 ? z : 1;
  }

  function directChild(parent, cls) {
    for (var c = parent && parent.firstElementChild; c; c = c.nextElementSibling) if (c.classList.contains(cls)) return c;
    return null;
  }

  /**
   * The flow units of the document and the sheet each starts on.
   * @param {Document} doc
   * @param {Element} [stopAt]  an element that must stay one unit
   */
  function paginate(doc, stopAt) {
    var page = doc && doc.querySelector('.page');
    var body = directChild(page, 'page-body');
    var full = pageFullPx();
    if (!body || !(full > 0)) return null;
    var win = doc.defaultView;
    var z = zoom();
    var css = function (el) { return win.getComputedStyle(el); };
    // Screen pixels in either engine (the geometry helper knows whether
    // this one zooms client rectangles), then document pixels.
    var rect = function (el) { return ZVX.geometry && ZVX.geometry.box ? ZVX.geometry.box(el) : el.getBoundingClientRect(); };
    var H = function (el) { return rect(el).height / z; };
    var T = function (el) { return rect(el).top / z; };
    // Flow position 0 is where the body's first block starts, below the
    // header: the body's top padding is a screen margin that does not
    // print, and the print's own top margin is already off the sheet
    // (`full` is the sheet less both print margins). So the first block of
    // a document has nothing before it but the header, in either engine.
    var header = directChild(page, 'page-header');
    var headTop = header ? H(header) : 0;
    var bodyStyle = css(body);
    var flowTop = T(body) + (parseFloat(bodyStyle.borderTopWidth) || 0) + (parseFloat(bodyStyle.paddingTop) || 0);
    var yOf = function (el) { return headTop + T(el) - flowTop; };

    var isUnit = function (el) { return el.matches(UNBREAKABLE); };
    var holdsUnit = function (el) { return isUnit(el) || !!el.querySelector(UNBREAKABLE); };
    var inFlow = function (el) {
      var s = css(el);
      return s.position === 'static' && s.cssFloat === 'none' && s.display.indexOf('inline') !== 0;
    };
    var opens = function (el) {
      var kids = Array.prototype.slice.call(el.children);
      return kids.length > 0 && el !== stopAt && !isUnit(el) && kids.some(holdsUnit) && kids.every(inFlow);
    };
    var flat = [];
    (function walk(parent) {
      for (var c = parent.firstElementChild; c; c = c.nextElementSibling) {
        if (opens(c)) walk(c); else flat.push(c);
      }
    })(body);

    var units = [];
    var sheet = 1, start = 0;
    for (var i = 0; i < flat.length; i++) {
      var el = flat[i];
      var y = yOf(el);
      while (y - start >= full) { start += full; sheet++; }
      if (el.classList.contains('page-break')) {
        start = y; sheet++;
        units.push({ el: el, sheet: sheet, startY: start });
        continue;
      }
      var need = H(el);
      var heading = el.matches(KEEP_WITH_NEXT);
      if (heading && flat[i + 1]) {
        var next = flat[i + 1];
        if (next.matches(KEEP_WITH_NEXT) || isUnit(next)) need += H(next);
        else need += parseFloat(css(next).lineHeight) || FALLBACK_LINE_PX;
      }
      if ((heading || isUnit(el)) && y > start && need <= full && y - start + need > full) { start = y; sheet++; }
      units.push({ el: el, sheet: sheet, startY: start });
    }
    return { full: full, yOf: yOf, headTop: headTop, units: units, sheets: sheet, page: page, body: body, H: H };
  }

  /** Where a block sits on its sheet, or null when it is not in the flow. */
  function blockGeometry(el) {
    var doc = el && el.ownerDocument;
    var p = doc ? paginate(doc, el) : null;
    if (!p) return null;
    var unit = null, first = p.units[0];
    for (var i = 0; i < p.units.length; i++) {
      if (p.units[i].el === el || p.units[i].el.contains(el)) { unit = p.units[i]; break; }
    }
    if (!unit) return null;
    var y = p.yOf(el), start = unit.startY, sheet = unit.sheet;
    while (y - start >= p.full) { start += p.full; sheet++; }
    var used = Math.max(0, y - start);
    var win = doc.defaultView;
    // The body's bottom padding is a screen margin as well; the print's
    // bottom margin is already off the sheet.
    var trail = 0, trailParts = [];
    if (!followedByContent(p.body, el, p.H)) {
      var footer = directChild(p.page, 'page-footer');
      var fh = footer ? p.H(footer) : 0;
      var mb = parseFloat(win.getComputedStyle(el).marginBottom) || 0;
      trail = fh + mb;
      if (footer && fh > 0) trailParts.push('フッター ' + Math.round(fh) + 'px');
    }
    return { full: p.full, used: used, trail: trail, trailParts: trailParts, top0: unit === first ? p.headTop : 0, sheet: sheet };
  }

  /** Whether an element after el (not inside it, no page break, with a height) is in the body. */
  function followedByContent(body, el, H) {
    var all = body.getElementsByTagName('*');
    var after = false;
    for (var i = 0; i < all.length; i++) {
      var n = all[i];
      if (!after) { if (n === el) after = true; continue; }
      if (el.contains(n)) continue;
      if (n.classList.contains('page-break')) continue;
      if (H(n) > 0) return true;
    }
    return false;
  }

  /** {h, note}: the height of one whole sheet for the block. */
  function onePageHeight(el) {
    var g = blockGeometry(el);
    if (!g) return { h: (Math.round(pageFullPx()) - SAFETY_PX) + 'px', note: '（用紙1ページ分）' };
    var h = Math.max(MIN_HEIGHT_PX, Math.round(g.full - g.top0 - g.trail) - SAFETY_PX);
    var note = '（用紙1ページ分' + (g.trailParts.length ? ' − ' + g.trailParts.join('・') : '') + '）';
    var before = Math.round(g.used - g.top0);
    if (before > 1) {
      note += ' ※このページには前に ' + before + 'px の内容があるので、このままだと次のページへ続きます。' +
        '1枚に収めるならブロックの前に改ページを入れるか、「このページの残り」を使ってください。';
    }
    return { h: h + 'px', note: note };
  }

  /** {h, note}: what is left of the block's sheet. */
  function restOfPageHeight(el) {
    var g = blockGeometry(el);
    if (!g) return onePageHeight(el);
    var h = Math.max(MIN_HEIGHT_PX, Math.round(g.full - g.used - g.trail) - SAFETY_PX);
    var parts = [];
    if (g.used > 0.5) parts.push('前の内容 ' + Math.round(g.used) + 'px');
    parts = parts.concat(g.trailParts);
    var note = parts.length ? '（用紙1ページ分から ' + parts.join('・') + ' を引いた残り）' : '（このページの残り＝用紙1ページ分）';
    return { h: h + 'px', note: note };
  }

  api.sheetPx = sheetPx;
  api.pageFullPx = pageFullPx;
  api.pxToPrintMm = pxToPrintMm;
  api.paginate = paginate;
  api.onePageHeight = onePageHeight;
  api.restOfPageHeight = restOfPageHeight;
})();
