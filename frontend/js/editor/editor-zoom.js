// Document zoom, formatting marks and the reading position kept across a
// change of the page's look: view aids that never touch the document. The zoom lives in CSS variables on the frame's root element
// (the editor stylesheet applies them to .page on screen only); the marks
// are drawn into the overlay's bottom layer, outside .page. Both settings
// persist in ZVX.state.ui ("docZoom", "fmtMarksOff").
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var api = (ZVX.editor = ZVX.editor || {});
  var kit = (ZVX.editorKit = ZVX.editorKit || {});
  var state = kit.state;

  var ZOOM_MIN = 0.25;
  var ZOOM_MAX = 2;
  var DEFAULT_DESIGN_W = 960;
  var FIT_GAP = 40;

  var MSG_MARKS_ON = '編集記号を表示します（段落の終わり＝↵・段落の中の改行＝↓）';
  var MSG_MARKS_OFF = '編集記号を隠しました（Ctrl+Shift+8 でまた表示できます）';

  function ui() {
    if (!ZVX.state) ZVX.state = { ui: {} };
    if (!ZVX.state.ui || typeof ZVX.state.ui !== 'object') ZVX.state.ui = {};
    return ZVX.state.ui;
  }

  function saveSoon() { if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon(); }

  /** A stored or asked-for zoom as it applies: not a number reads as 1, the rest is clamped. */
  function clampZoom(z) {
    var n = typeof z === 'number' ? z : NaN;
    if (!isFinite(n)) return 1;
    return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, n));
  }

  function getDocZoom() { return clampZoom(ui().docZoom === undefined ? 1 : ui().docZoom); }

  /** The page's design width: --screen-w, else --page-w, else 960 px. */
  function designWidth() {
    var fd = kit.frameDoc();
    if (!fd || !fd.body || !fd.defaultView) return DEFAULT_DESIGN_W;
    var cs = fd.defaultView.getComputedStyle(fd.body);
    var names = ['--screen-w', '--page-w'];
    for (var i = 0; i < names.length; i++) {
      var v = parseFloat(cs.getPropertyValue(names[i]));
      if (isFinite(v) && v > 0) return v;
    }
    return DEFAULT_DESIGN_W;
  }

  /**
   * The frame root's zoom variables for the stored zoom, as [name, value]
   * pairs; null zoomed in, where the width comes from the laid-out page.
   */
  function zoomVars() {
    var z = getDocZoom();
    return z > 1 ? null : [['--doc-zoom', String(z)], ['--page-fixed-w', 'auto']];
  }

  /** Writes the stored zoom into the frame and onto the reset button. */
  function applyZoom() {
    var z = getDocZoom();
    var fd = kit.frameDoc();
    if (fd && fd.documentElement) {
      var st = fd.documentElement.style;
      // Zoomed in, the page keeps its design width and scrolls sideways, so
      // the layout does not switch to its narrow form while enlarged.
      var vars = zoomVars() || [['--doc-zoom', String(z)], ['--page-fixed-w', designWidth() + 'px']];
      // A value set again as it is would still restyle the whole document.
      vars.forEach(function (v) { if (st.getPropertyValue(v[0]) !== v[1]) st.setProperty(v[0], v[1]); });
    }
    var btn = document.getElementById('btnZoomReset');
    if (btn) btn.textContent = Math.round(z * 100) + '%';
  }

  function setDocZoom(z) {
    var v = clampZoom(typeof z === 'number' ? z : Number(z));
    ui().docZoom = v;
    saveSoon();
    applyZoom();
    if (typeof api.refreshOverlay === 'function') api.refreshOverlay();
  }

  function zoomBy(delta) { setDocZoom(getDocZoom() + (Number(delta) || 0)); }

  /** The zoom at which the page fills the frame's width, or null without a frame. */
  function fitZoom() {
    var fd = kit.frameDoc();
    if (!fd || !fd.defaultView) return null;
    var avail = (fd.documentElement && fd.documentElement.clientWidth) || fd.defaultView.innerWidth;
    if (!avail) return null;
    return clampZoom((avail - FIT_GAP) / designWidth());
  }

  function fitDocWidth() {
    var z = fitZoom();
    if (z !== null) setDocZoom(z);
  }

  /** Zooms out to the width when the page does not fit; never zooms in. True when it zoomed. */
  function fitDocWidthIfNarrow() {
    var z = fitZoom();
    if (z === null || !(z < getDocZoom())) return false;
    setDocZoom(z);
    return true;
  }

  /** Ctrl+wheel over the frame. */
  function onWheel(e) {
    if (!(e.ctrlKey || e.metaKey)) return;
    e.preventDefault();
    zoomBy(e.deltaY < 0 ? 0.1 : -0.1);
  }

  /* {==================================================================
     Reading position
     =================================================================== */

  var ANCHOR_PROBES = [4, 24, 60, 120, 200];

  /** The part under a point of the view, passing over the overlay; null on the page's own ground. */
  function partAt(fd, page, x, y) {
    var hits = fd.elementsFromPoint(x, y);
    for (var k = 0; k < hits.length; k++) {
      var el = hits[k];
      if (el.closest('#zvx-overlay')) continue;
      if (!page.contains(el) || el === page || el.classList.contains('page-body')) return null;
      var part = typeof ZVX.resolvePartEl === 'function' ? ZVX.resolvePartEl(el, fd.body) : el;
      return part && part !== page && page.contains(part) ? part : el;
    }
    return null;
  }

  /**
   * The part the reader is at and its distance from the view's top: the
   * first part near the top that begins inside the view (the one cut by the
   * top edge only when none does), or null when nothing of the page is
   * there.
   */
  function readingAnchor(fd) {
    var win = fd.defaultView;
    var page = kit.pageEl();
    if (!win || !page || typeof fd.elementsFromPoint !== 'function') return null;
    var x = Math.round(win.innerWidth / 2);
    var cut = null;
    for (var i = 0; i < ANCHOR_PROBES.length; i++) {
      var el = partAt(fd, page, x, ANCHOR_PROBES[i]);
      if (!el) continue;
      var top = ZVX.geometry.box(el).top;
      if (top >= -1) return { el: el, top: top };
      if (!cut) cut = { el: el, top: top };
    }
    return cut;
  }

  function restoreAnchor(fd, a) {
    if (!a.el.isConnected || !fd.defaultView) return;
    var d = ZVX.geometry.box(a.el).top - a.top;
    if (Math.abs(d) >= 0.5) fd.defaultView.scrollBy(0, d);
  }

  /**
   * Runs a change of the page's look (text size, design, colours) and keeps
   * the part at the top of the view where it was, at once and once more on
   * the next frame for what settles late. A scroll by the user in between
   * wins.
   */
  function keepReadingPosition(change) {
    var fd = kit.frameDoc();
    var a = fd && fd.body ? readingAnchor(fd) : null;
    var restore = function () {
      if (!a || kit.frameDoc() !== fd) return;
      restoreAnchor(fd, a);
      var win = fd.defaultView;
      var y = win.scrollY;
      win.requestAnimationFrame(function () {
        if (kit.frameDoc() === fd && win.scrollY === y) restoreAnchor(fd, a);
      });
    };
    var out;
    try {
      out = change();
    } finally {
      restore();
    }
    // A change that ends later (a theme read from disk) is followed once more.
    if (out && typeof out.then === 'function') out.then(restore, function () {});
    return out;
  }

  /* }================================================================== */

  /* {==================================================================
     Formatting marks
     =================================================================== */

  function marksOn() { return ui().fmtMarksOff !== true; }

  function syncFmtButton() {
    var b = document.getElementById('btnFmtMarks');
    if (b) b.setAttribute('aria-pressed', marksOn() ? 'true' : 'false');
  }

  function toggleFmtMarks() {
    var on = !marksOn();
    if (on) delete ui().fmtMarksOff; else ui().fmtMarksOff = true;
    saveSoon();
    syncFmtButton();
    if (typeof api.refreshOverlay === 'function') api.refreshOverlay();
    kit.toast(on ? MSG_MARKS_ON : MSG_MARKS_OFF);
  }

  var VISIBLE_TAGS = 'br,img,svg,video,audio,iframe,object,embed,canvas,input,select,textarea,button';
  var VISIBLE_SET = {};
  VISIBLE_TAGS.split(',').forEach(function (t) { VISIBLE_SET[t.toUpperCase()] = 1; });

  function visible(node) {
    if (node.nodeType === 3) return /\S/.test(node.nodeValue);
    if (node.nodeType !== 1) return false;
    if (VISIBLE_SET[node.tagName.toUpperCase()]) return true;
    if (/\S/.test(node.textContent)) return true;
    return !!node.querySelector(VISIBLE_TAGS);
  }

  /** True when something visible follows the node inside the element. */
  function visibleAfter(node, el) {
    for (var n = node; n && n !== el; n = n.parentNode) {
      for (var s = n.nextSibling; s; s = s.nextSibling) if (visible(s)) return true;
    }
    return false;
  }

  function rel(b, o) {
    return { left: b.left - o.left, top: b.top - o.top, right: b.right - o.left, bottom: b.bottom - o.top,
      width: b.width, height: b.height };
  }

  /** One mark: an `i` at (x, y) for a line of the given size. */
  function markHtml(ch, x, y, size, vertical) {
    var fs = Math.min(18, Math.max(8, Math.round(size * 0.72)));
    var lh = Math.round(fs * 1.2);
    var left, top;
    if (vertical) { left = x - fs / 2; top = y; } else { left = x + 1; top = y + Math.max(0, (size - fs * 1.2) / 2); }
    return '<i' + (vertical ? ' class="v"' : '') + ' style="left:' + Math.round(left) + 'px;top:' + Math.round(top) +
      'px;font-size:' + fs + 'px;line-height:' + lh + 'px">' + ch + '</i>';
  }

  function marksFor(el, fd, origin, memo) {
    var G = ZVX.geometry;
    var vertical = !!el.closest('.zvx-tate');
    var out = '';
    var lastDown = null;
    var brs = el.getElementsByTagName('br');
    var lastBr = brs.length ? brs[brs.length - 1] : null;
    for (var i = 0; i < brs.length; i++) {
      var br = brs[i];
      if (!visibleAfter(br, el)) continue;
      var b = rel(G.box(br, memo), origin);
      if (b.width === 0 && b.height === 0) continue;
      if (vertical) {
        out += markHtml('↓', b.left + b.width / 2, b.top, b.width, true);
      } else {
        out += markHtml('↓', b.left, b.top, b.height, false);
        lastDown = { left: b.left, top: b.top, fs: Math.min(18, Math.max(8, Math.round(b.height * 0.72))) };
      }
    }
    var range = fd.createRange();
    range.selectNodeContents(el);
    var boxes = G.rects(range, el, memo).filter(function (r) { return vertical ? r.height > 0.5 : r.width > 0.5; });
    if (!boxes.length) {
      var cs = fd.defaultView.getComputedStyle(el);
      var z = G.zoomAt(el, memo);
      var fsz = parseFloat(cs.fontSize);
      var size = parseFloat(cs.lineHeight);
      size = isFinite(size) && size > 0 ? size * z : (isFinite(fsz) && fsz > 0 ? fsz * 1.6 * z : 16);
      var eb = rel(G.box(el, memo), origin);
      var padL = (parseFloat(cs.paddingLeft) || 0) * z, padT = (parseFloat(cs.paddingTop) || 0) * z;
      var padR = (parseFloat(cs.paddingRight) || 0) * z;
      if (vertical) return out + markHtml('↵', eb.right - padR - size / 2, eb.top + padT, size, true);
      return out + markHtml('↵', eb.left + padL, eb.top + padT, size, false);
    }
    var last = rel(boxes[boxes.length - 1], origin);
    if (vertical) return out + markHtml('↵', last.left + last.width / 2, last.bottom, last.width, true);
    if (lastBr && !visibleAfter(lastBr, el)) {
      var lb = rel(G.box(lastBr, memo), origin);
      // The paragraph ends on the empty line after a final break, as in a word processor.
      if (lb.height > 0 && lb.top > last.top + last.height / 2) return out + markHtml('↵', lb.left, lb.top, lb.height, false);
    }
    var s = Math.min(last.height, 24);
    var x = last.right;
    if (lastDown && Math.abs(lastDown.left - x) <= 3 && Math.abs(lastDown.top - last.top) <= 3) x += lastDown.fs;
    return out + markHtml('↵', x, last.bottom - s, s, false);
  }

  var fmtPending = false;

  // Up to this many paragraphs and headings every one is measured; beyond,
  // only those within a view's height above and below the view, and the
  // marks follow the scrolling. A long document otherwise costs range
  // measurements of every paragraph on each refresh (seconds at 100,000).
  var MARKS_ALL = 400;
  var MARKED_TAGS = 'p,h1,h2,h3,h4,h5,h6';
  var drawnBand = null;  // { doc, y } of the last windowed drawing
  // The paragraphs and headings of the page, found again only after nodes
  // came or went (kit.treeGen): typed text changes neither, and looking
  // through a long page for them on every key cost more than the key.
  var found = { page: null, gen: -1, els: null };
  // The last full drawing, one entry per element measured, in the layer's
  // order: {doc, els, html (its marks), count (how many)}. A key typed into
  // the open field redraws only the field's entries (drawFieldMarks).
  var painted = null;

  function marksMargin(win) { return Math.max(400, win.innerHeight); }

  /**
   * Redraws the marks layer; the measuring (a range per paragraph) runs at
   * most once per animation frame, however many refreshes ask for it.
   */
  function drawFmtMarks(fd, ov) {
    var lay = ov.querySelector(':scope > .zvx-ov-fmt');
    var page = kit.pageEl();
    if (state.mode !== 'edit' || !marksOn() || !page) { drawnBand = null; painted = null; kit.setLayerHtml(lay, ''); return; }
    // Drawn within a frame already (kit.inFrame), the marks go into it.
    if (kit.inFrame) { kit.quiet(function () { paintFmtMarks(); }); return; }
    if (fmtPending) return;
    fmtPending = true;
    window.requestAnimationFrame(function () {
      fmtPending = false;
      kit.quiet(function () { paintFmtMarks(); });
    });
  }

  /** A scroll of the frame: the windowed marks follow once the view nears the edge of what was drawn. */
  function onMarksScroll() {
    var fd = kit.frameDoc();
    var win = fd && fd.defaultView;
    if (!drawnBand || drawnBand.doc !== fd || !win || fmtPending) return;
    if (Math.abs(win.scrollY - drawnBand.y) < marksMargin(win) / 2) return;
    var ov = fd.getElementById('zvx-overlay');
    if (ov) drawFmtMarks(fd, ov);
  }

  function paintFmtMarks() {
    var fd = kit.frameDoc();
    var ov = fd && fd.getElementById('zvx-overlay');
    var page = kit.pageEl();
    if (!ov || !page) return;
    var lay = ov.querySelector(':scope > .zvx-ov-fmt');
    drawnBand = null;
    painted = null;
    if (state.mode !== 'edit' || !marksOn()) { kit.setLayerHtml(lay, ''); return; }
    var origin = ov.getBoundingClientRect();
    var html = '';
    var gen = kit.treeGen || 0;
    if (found.page !== page || found.gen !== gen) found = { page: page, gen: gen, els: page.querySelectorAll(MARKED_TAGS) };
    var els = found.els;
    var win = fd.defaultView;
    var list = els;
    if (els.length > MARKS_ALL && win) {
      list = ZVX.geometry.inView(els, win, marksMargin(win));
      drawnBand = { doc: fd, y: win.scrollY };
      // Rewriting the frame for the next document drops its listeners but
      // keeps the document object: the listener is added each time (the
      // same function twice is one listener).
      fd.addEventListener('scroll', onMarksScroll, true);
    }
    // The zooms read while measuring, for this drawing only (ZVX.geometry.zoomAt).
    var memo = new Map();
    var drawn = { doc: fd, els: [], html: [], count: [] };
    for (var i = 0; i < list.length; i++) {
      if (!list[i].getClientRects().length) continue;
      var one = marksFor(list[i], fd, origin, memo);
      drawn.els.push(list[i]);
      drawn.html.push(one);
      drawn.count.push(markCount(one));
      html += one;
    }
    kit.setLayerHtml(lay, html);
    painted = drawn;
  }

  /** How many marks a drawing of marksFor holds (each is one `i`). */
  function markCount(html) { return html.split('<i').length - 1; }

  /** The paragraphs and headings that hold the field, are it or lie in it, drawn ones only, in document order. */
  function fieldMarked(field, page) {
    var out = [];
    for (var a = field.parentElement; a && a !== page; a = a.parentElement) if (a.matches(MARKED_TAGS)) out.unshift(a);
    if (field.matches(MARKED_TAGS)) out.push(field);
    Array.prototype.push.apply(out, field.querySelectorAll(MARKED_TAGS));
    return out.filter(function (el) { return el.getClientRects().length > 0; });
  }

  /**
   * Redraws the marks of the open field alone, after keys typed into it
   * that left its box as it was, so that no other mark moved. True when
   * the layer is right afterwards (a full drawing already asked for counts:
   * it draws the field too); false when the marks on screen were not drawn
   * from this page or the field's paragraphs are not those drawn, and the
   * caller must redraw everything.
   */
  function drawFieldMarks(fd, ov, field) {
    if (state.mode !== 'edit' || !marksOn() || fmtPending) return true;
    var lay = ov.querySelector(':scope > .zvx-ov-fmt');
    var page = kit.pageEl();
    var p = painted;
    if (!lay || !page || !p || p.doc !== fd) return false;
    var first = -1, last = -1;
    for (var i = 0; i < p.els.length; i++) {
      var el = p.els[i];
      if (el === field || field.contains(el) || el.contains(field)) {
        if (first < 0) first = i;
        last = i;
      }
    }
    var now = fieldMarked(field, page);
    if (first < 0) return !now.length;
    var had = p.els.slice(first, last + 1);
    if (now.length !== had.length || now.some(function (e, k) { return e !== had[k]; })) return false;
    var start = 0, total = 0;
    for (var j = 0; j < p.count.length; j++) {
      if (j < first) start += p.count[j];
      total += p.count[j];
    }
    if (lay.childNodes.length !== total) return false;
    var origin = ov.getBoundingClientRect();
    var memo = new Map();
    for (var k = first; k <= last; k++) {
      var one = marksFor(p.els[k], fd, origin, memo);
      var n = markCount(one);
      if (one !== p.html[k]) kit.setLayerSlice(lay, start, p.count[k], one);
      p.html[k] = one;
      p.count[k] = n;
      start += n;
    }
    return true;
  }

  /* }================================================================== */

  api.setDocZoom = setDocZoom;
  api.zoomBy = zoomBy;
  api.fitDocWidth = fitDocWidth;
  api.fitDocWidthIfNarrow = fitDocWidthIfNarrow;
  api.getDocZoom = getDocZoom;
  api.toggleFmtMarks = toggleFmtMarks;
  api.keepReadingPosition = keepReadingPosition;
  api.syncFmtButton = syncFmtButton;

  kit.applyZoom = applyZoom;
  kit.zoomVars = zoomVars;
  kit.onWheel = onWheel;
  kit.drawFmtMarks = drawFmtMarks;
  kit.drawFieldMarks = drawFieldMarks;
  kit.clampZoom = clampZoom;
})();
