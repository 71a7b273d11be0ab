// Geometry of the document frame: boxes on screen, whatever the engine does
// under CSS zoom.
//
// The page is scaled with CSS `zoom`. Chromium reports client rectangles of
// elements inside a zoomed subtree in screen pixels; WebKitGTK reports them
// in the subtree's own unzoomed pixels (screen position and size divided by
// the zoom in effect). Every measurement of the editor goes through this
// file, which asks the engine once per frame document which of the two it
// does, and scales only when it must.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var PROBE_ZOOM = 2;

  /**
   * True when client rectangles inside a zoomed element are already in
   * screen pixels. Probed once per document: a 10 px box inside a box of
   * zoom 2 measures 20 px on screen.
   * @param {Document} doc
   * @returns {boolean}
   */
  function rectsAreZoomed(doc) {
    if (!doc) return true;
    if (typeof doc._zvxRectsZoomed === 'boolean') return doc._zvxRectsZoomed;
    var host = doc.body || doc.documentElement;
    if (!host) return true;
    var outer = doc.createElement('div');
    outer.setAttribute('data-zvx-runtime', '1');
    outer.setAttribute('style', 'position:absolute;left:0;top:0;visibility:hidden;zoom:' + PROBE_ZOOM);
    var inner = doc.createElement('div');
    inner.setAttribute('style', 'width:10px;height:10px');
    outer.appendChild(inner);
    host.appendChild(outer);
    var w = inner.getBoundingClientRect().width;
    outer.remove();
    // 20 when zoomed; 10 when not. Anything else (no layout yet) is not
    // an answer: ask again next time.
    if (Math.abs(w - 10 * PROBE_ZOOM) < 1) { doc._zvxRectsZoomed = true; return true; }
    if (Math.abs(w - 10) < 1) { doc._zvxRectsZoomed = false; return false; }
    return true;
  }

  /**
   * The zoom in effect at an element: the product of the `zoom` of the
   * element and its ancestors.
   *
   * Each step asks the engine for a computed style, which for a block of a
   * long document not yet drawn means resolving its style on the spot: a
   * measuring pass over many elements passes a `memo` (a Map, from element
   * to the zoom in effect at it) that lives for that pass only, so that
   * the ancestors the elements share are asked once. Without it nothing is
   * kept: a zoom changed between two calls is always read afresh.
   * @param {Element} el
   * @param {Map<Element, number>} [memo]
   * @returns {number}
   */
  function zoomAt(el, memo) {
    var win = el && el.ownerDocument && el.ownerDocument.defaultView;
    if (!win) return 1;
    var chain = [], z = 1;
    for (var n = el; n && n.nodeType === 1; n = n.parentElement) {
      if (memo && memo.has(n)) { z = memo.get(n); break; }
      chain.push(n);
    }
    for (var i = chain.length - 1; i >= 0; i--) {
      var v = parseFloat(win.getComputedStyle(chain[i]).zoom);
      if (isFinite(v) && v > 0) z *= v;
      if (memo) memo.set(chain[i], z);
    }
    return z;
  }

  /**
   * An unzoomed rectangle in screen pixels. The engine divides the box's
   * position in the document by the zoom and only then takes the viewport's
   * scroll offset off, unscaled: the offset is added back before scaling and
   * taken off after, or a scrolled page puts every box (z - 1) times the
   * scroll offset away from its part.
   */
  function scaled(r, f, sx, sy) {
    var left = (r.left + sx) * f - sx, top = (r.top + sy) * f - sy;
    return { left: left, top: top, right: left + r.width * f, bottom: top + r.height * f, width: r.width * f, height: r.height * f };
  }

  /**
   * A client rectangle measured at an element, in screen pixels of the
   * element's own viewport.
   * @param {DOMRect|{left:number,top:number,right:number,bottom:number,width:number,height:number}} r
   * @param {Element} el  where the rectangle was measured (for its zoom)
   * @param {Map<Element, number>} [memo]  zooms already read in this pass (zoomAt)
   */
  function toScreen(r, el, memo) {
    var plain = { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
    if (!el || rectsAreZoomed(el.ownerDocument)) return plain;
    var z = zoomAt(el, memo);
    if (z === 1) return plain;
    var win = el.ownerDocument.defaultView;
    return scaled(plain, z, win ? win.scrollX : 0, win ? win.scrollY : 0);
  }

  /**
   * The element's box in screen pixels of its viewport.
   * @param {Element} el
   * @param {Map<Element, number>} [memo]  zooms already read in this pass (zoomAt)
   */
  function box(el, memo) { return toScreen(el.getBoundingClientRect(), el, memo); }

  /**
   * The client rectangles of a range (or an element) in screen pixels.
   * @param {Range|Element} what
   * @param {Element} at  the element whose zoom applies
   * @param {Map<Element, number>} [memo]  zooms already read in this pass (zoomAt)
   * @returns {Array<{left:number,top:number,right:number,bottom:number,width:number,height:number}>}
   */
  function rects(what, at, memo) {
    var list = what.getClientRects();
    var out = [];
    // One zoom for all the rectangles: they were all measured at `at`.
    var own = list.length > 1 ? memo || new Map() : memo;
    for (var i = 0; i < list.length; i++) out.push(toScreen(list[i], at, own));
    return out;
  }

  // Elements past the view's edge that are still looked at before the walk
  // stops: columns, tables side by side and placed layers put a later
  // element of the document order higher up than an earlier one.
  var SLACK = 40;
  // Elements without a box in a row after which a halving step counts the
  // place as below the view, and the walk stops: the blocks of a long
  // document not yet drawn are a run of thousands at its end.
  var NO_BOX_RUN = 64;

  /** True when an element has a box at all (display: none has none); asked of the engine's own rectangle. */
  function boxed(r) { return r.width > 0 || r.height > 0 || r.top !== 0 || r.left !== 0; }

  /**
   * The elements of a list in document order that lie within `margin`
   * pixels of the view (viewport coordinates, from -margin to the view's
   * height + margin). The first is found by halving the list (the order of
   * a document runs down the page), then the walk goes on until SLACK
   * elements in a row lie below; as many above the first are looked at
   * too. Elements without a box are left out, as they would be drawn.
   *
   * Whether an element has a box is read from the engine's rectangle
   * before any scaling: scaled for a zoom on a scrolled page, the empty
   * rectangle of an undrawn block would lie away from the origin and read
   * as a box. Only elements with a box are scaled, and the zoom of the
   * ancestors they share is read once per call.
   * @param {ArrayLike<Element>} list
   * @param {Window} win  the view the elements are shown in
   * @param {number} margin
   * @returns {Element[]}
   */
  function inView(list, win, margin) {
    var n = list.length;
    var top = -margin, bottom = win.innerHeight + margin;
    var memo = new Map();
    /** The element's box in screen pixels, or null when it has none. */
    function boxOf(el) {
      var r = el.getBoundingClientRect();
      return boxed(r) ? toScreen(r, el, memo) : null;
    }
    // Halving: the first element whose box ends below the top line. An
    // element without a box says nothing; its next one with a box speaks.
    var lo = 0, hi = n;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      var k = mid, r = null, stop = Math.min(hi, mid + NO_BOX_RUN);
      for (; k < stop; k++) {
        r = boxOf(list[k]);
        if (r) break;
      }
      if (k >= stop) { hi = mid; continue; }
      if (r.bottom < top) lo = k + 1; else hi = mid;
    }
    var out = [];
    for (var b = Math.max(0, lo - SLACK); b < lo; b++) {
      var rb = boxOf(list[b]);
      if (rb && rb.bottom >= top && rb.top <= bottom) out.push(list[b]);
    }
    var below = 0, noBox = 0;
    for (var i = lo; i < n && below < SLACK && noBox < NO_BOX_RUN; i++) {
      var ri = boxOf(list[i]);
      if (!ri) { noBox++; continue; }
      noBox = 0;
      if (ri.top > bottom) { below++; continue; }
      below = 0;
      if (ri.bottom >= top) out.push(list[i]);
    }
    return out;
  }

  ZVX.geometry = { rectsAreZoomed: rectsAreZoomed, zoomAt: zoomAt, toScreen: toScreen, box: box, rects: rects, inView: inView };
})();
