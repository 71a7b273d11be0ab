// Selection, hover and the overlay over the document: the grey veil with
// holes, hover and selection frames, the tag rows above a part, and the
// breadcrumb in the status bar; mouse selection and arrow navigation.
//
// Invariants:
//  - sel holds parts of the frame's .page (never .page itself); the last is
//    the primary selection. A multiple selection shares one parent.
//  - Every box is measured through ZVX.geometry and taken relative to the
//    overlay's own measured position, so zoom and scrolling never shift a
//    frame off its part.
//  - Frames and tag rows live in separate overlay layers: hovering redraws
//    only the frames (and the hover row), so a tag stays the same node
//    between mouse-down and click.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var api = (ZVX.editor = ZVX.editor || {});
  var kit = (ZVX.editorKit = ZVX.editorKit || {});
  var state = kit.state;

  var TAG_DBL_MS = 700;
  var SLOP = 4;
  var VEIL_FILL = 'rgba(98,106,116,.30)';
  var MSG_SAME_LEVEL = '複数選択できるのは同じ階層のパーツのみです';

  function partOf(el) { return typeof ZVX.partOf === 'function' ? ZVX.partOf(el) : null; }
  function esc(s) { return typeof ZVX.esc === 'function' ? ZVX.esc(s) : String(s).replace(/[&<>"]/g, function (c) { return '&#' + c.charCodeAt(0) + ';'; }); }
  function isRuntime(el) { return el.hasAttribute('data-zvx-runtime'); }
  function elementOf(t) { return t && t.nodeType === 1 ? t : (t ? t.parentElement : null); }
  function activate(el) { kit.callOpt(api, 'activatePart', el, {}); }

  /* {==================================================================
     Chrome: stylesheet and overlay
     =================================================================== */

  var LAYERS = ['zvx-ov-find', 'zvx-ov-fmt', 'zvx-ov-marks', 'zvx-ov-hovtags', 'zvx-ov-tags'];

  /** The editor stylesheet and the overlay of the frame document, created when missing. */
  function ensureChrome(fd) {
    if (!fd || !fd.body) return null;
    if (fd.head && !fd.getElementById('zvx-editor-css')) {
      var st = fd.createElement('style');
      st.id = 'zvx-editor-css';
      st.setAttribute('data-zvx-runtime', '1');
      st.textContent = kit.editorCss ? kit.editorCss() : '';
      fd.head.appendChild(st);
    }
    var ov = fd.getElementById('zvx-overlay');
    if (!ov) {
      ov = fd.createElement('div');
      ov.id = 'zvx-overlay';
      ov.setAttribute('data-zvx-runtime', '1');
      LAYERS.forEach(function (c) {
        var l = fd.createElement('div');
        l.className = c;
        ov.appendChild(l);
      });
      fd.body.appendChild(ov);
    }
    if (!ov._zvxBound) bindOverlay(ov);
    return ov;
  }

  /** The overlay as ensureChrome makes it, as HTML text for a frame written whole. */
  function overlayHtml() {
    return '<div id="zvx-overlay" data-zvx-runtime="1">' +
      LAYERS.map(function (c) { return '<div class="' + c + '"></div>'; }).join('') + '</div>';
  }

  function layer(ov, cls) { return ov.querySelector(':scope > .' + cls); }

  /** Same element kind with the same content: only its attributes may differ. */
  function sameInside(a, b) {
    return a.nodeType === 1 && b.nodeType === 1 && a.namespaceURI === b.namespaceURI && a.localName === b.localName &&
      a.childNodes.length === b.childNodes.length &&
      Array.prototype.every.call(a.childNodes, function (c, i) { return c.isEqualNode(b.childNodes[i]); });
  }

  /** Makes to's attributes those of from: a moved mark keeps its element and only moves. */
  function copyAttributes(from, to) {
    for (var i = to.attributes.length - 1; i >= 0; i--) {
      var name = to.attributes[i].name;
      if (!from.hasAttribute(name)) to.removeAttribute(name);
    }
    for (var j = 0; j < from.attributes.length; j++) {
      var a = from.attributes[j];
      if (to.getAttribute(a.name) !== a.value) to.setAttribute(a.name, a.value);
    }
  }

  /**
   * Puts a drawing into an overlay layer (or the breadcrumb), replacing only
   * the children that differ from the ones already there. The overlay is
   * redrawn after every typed key; a layer rebuilt whole would make the web
   * view repaint the entire document each time (in WebKitGTK's software
   * drawing a tenth of a second and more for a long document), where the
   * key moved only the marks of one paragraph.
   * @param {Element} el
   * @param {string} html
   */
  function setLayerHtml(el, html) { setLayerSlice(el, 0, el.childNodes.length, html); }

  /**
   * As setLayerHtml, for `count` children of the layer from the `from`th
   * on: the drawing of one paragraph's formatting marks among the others.
   * @param {Element} el
   * @param {number} from
   * @param {number} count
   * @param {string} html
   */
  function setLayerSlice(el, from, count, html) {
    var tpl = el.ownerDocument.createElement('template');
    tpl.innerHTML = html;
    var fresh = Array.prototype.slice.call(tpl.content.childNodes);
    var kids = el.childNodes;
    var common = Math.min(count, fresh.length);
    for (var i = 0; i < common; i++) {
      var old = kids[from + i];
      if (old.isEqualNode(fresh[i])) continue;
      if (!sameInside(old, fresh[i])) el.replaceChild(fresh[i], old);
      else copyAttributes(fresh[i], old);
    }
    var after = kids[from + common] || null;
    for (var k = common; k < fresh.length; k++) el.insertBefore(fresh[k], after);
    for (var r = common; r < count; r++) el.removeChild(kids[from + common]);
  }

  /** Box of an element in overlay coordinates (document pixels). */
  function boxIn(el, origin) {
    var b = ZVX.geometry.box(el);
    return { left: b.left - origin.left, top: b.top - origin.top, right: b.right - origin.left, bottom: b.bottom - origin.top,
      width: b.width, height: b.height };
  }

  function originOf(ov) { return ov.getBoundingClientRect(); }

  function grow(b, n) { return { left: b.left - n, top: b.top - n, width: b.width + 2 * n, height: b.height + 2 * n }; }

  function px(v) { return Math.round(v * 100) / 100 + 'px'; }

  /* }================================================================== */

  /* {==================================================================
     Selection state
     =================================================================== */

  /** Drops selected elements that left the document and a disconnected hover. */
  function prune() {
    var page = kit.pageEl();
    state.sel = state.sel.filter(function (el) { return !!page && el !== page && page.contains(el); });
    if (state.hoverEl && !(page && page.contains(state.hoverEl))) state.hoverEl = null;
  }

  /** Replaces the selection (empty entries dropped) and redraws; warns once about an overflowing vertical block. */
  function select(els) {
    var page = kit.pageEl();
    var list = [];
    (els || []).forEach(function (el) {
      if (el && el.nodeType === 1 && el !== page && list.indexOf(el) < 0) list.push(el);
    });
    state.sel = list;
    if (!(list.length === 1 && list[0] === state.lastOverWarn)) {
      state.lastOverWarn = null;
      var one = list.length === 1 ? list[0] : null;
      if (one && one.classList.contains('zvx-tate') && ZVX.tateEditor && typeof ZVX.tateEditor.warnIfOver === 'function') {
        if (kit.quiet(function () { return ZVX.tateEditor.warnIfOver(one); })) state.lastOverWarn = one;
      }
    }
    refreshOverlay();
  }

  function primary() { return state.sel.length ? state.sel[state.sel.length - 1] : null; }

  function toggleSelect(el) {
    if (!el) return;
    if (state.sel.length && state.sel[0].parentElement !== el.parentElement) { kit.toast(MSG_SAME_LEVEL); return; }
    var i = state.sel.indexOf(el);
    if (i >= 0) state.sel.splice(i, 1); else state.sel.push(el);
    state.rangeAnchor = state.rangeFocus = el;
    refreshOverlay();
  }

  /** The parent's direct children that are parts and not runtime elements. */
  function scaleOf(parent) {
    var out = [];
    if (!parent) return out;
    for (var c = parent.firstElementChild; c; c = c.nextElementSibling) {
      if (!isRuntime(c) && partOf(c)) out.push(c);
    }
    return out;
  }

  function usable(el, parent) { return !!el && kit.inPage(el) && el.parentElement === parent; }

  function rangeSelect(el) {
    if (!el) return;
    var parent = el.parentElement;
    var anchor = usable(state.rangeAnchor, parent) ? state.rangeAnchor : (usable(state.sel[0], parent) ? state.sel[0] : null);
    if (!anchor) {
      state.rangeAnchor = state.rangeFocus = el;
      select([el]);
      return;
    }
    var scale = scaleOf(parent);
    var a = scale.indexOf(anchor), b = scale.indexOf(el);
    if (a < 0 || b < 0) { select([el]); return; }
    state.rangeAnchor = anchor;
    state.rangeFocus = el;
    select(scale.slice(Math.min(a, b), Math.max(a, b) + 1));
  }

  /** Parts under an element, looking through wrappers that are not parts. */
  function partsUnder(el) {
    var out = [];
    if (!el) return out;
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) {
      if (isRuntime(c)) continue;
      if (partOf(c)) out.push(c); else out.push.apply(out, partsUnder(c));
    }
    return out;
  }

  function parentPart(el) {
    var fd = kit.frameDoc();
    var body = fd && fd.body;
    for (var n = el && el.parentElement; n && n !== body; n = n.parentElement) {
      if (partOf(n)) return n;
    }
    return null;
  }

  function siblingParts(el) {
    var p = parentPart(el);
    return partsUnder(p || kit.pageEl());
  }

  function navTo(el) {
    state.rangeAnchor = state.rangeFocus = el;
    select([el]);
    scrollPartIntoView(el);
  }

  /** With nothing selected, any navigation first selects the first part; true when it did. */
  function firstPartRule() {
    if (primary()) return false;
    var first = partsUnder(kit.pageEl())[0];
    if (first) navTo(first);
    return true;
  }

  function navSibling(dir) {
    if (!kit.pageEl() || firstPartRule()) return;
    var cur = primary();
    var list = siblingParts(cur);
    var i = list.indexOf(cur);
    var next = i < 0 ? null : list[i + (dir < 0 ? -1 : 1)];
    if (next) navTo(next);
  }

  function navParent() {
    if (!kit.pageEl() || firstPartRule()) return;
    var p = parentPart(primary());
    if (p && p !== kit.pageEl()) navTo(p);
  }

  function navChild() {
    if (!kit.pageEl() || firstPartRule()) return;
    var c = partsUnder(primary())[0];
    if (c) navTo(c);
  }

  function rangeStep(dir) {
    if (!kit.pageEl() || firstPartRule()) return;
    var cur = primary();
    var parent = cur.parentElement;
    var scale = scaleOf(parent);
    var anchor = usable(state.rangeAnchor, parent) ? state.rangeAnchor : cur;
    var focus = usable(state.rangeFocus, parent) ? state.rangeFocus : cur;
    var a = scale.indexOf(anchor), f = scale.indexOf(focus);
    if (a < 0 || f < 0) { state.rangeAnchor = state.rangeFocus = cur; return; }
    var nf = f + (dir < 0 ? -1 : 1);
    if (nf < 0 || nf >= scale.length) return;
    state.rangeAnchor = anchor;
    state.rangeFocus = scale[nf];
    select(scale.slice(Math.min(a, nf), Math.max(a, nf) + 1));
    scrollPartIntoView(scale[nf]);
  }

  function selectSiblings() {
    if (!kit.pageEl() || firstPartRule()) return;
    var list = siblingParts(primary());
    if (!list.length) return;
    state.rangeAnchor = state.rangeFocus = list[0];
    select(list);
  }

  /** Scrolls the frame so the part sits inside a margin of the visible height. */
  function scrollPartIntoView(el) {
    var fw = kit.frameWin();
    if (!el || !fw || !el.isConnected) return;
    if (ZVX.laterBlocks) ZVX.laterBlocks.reveal(el);
    if (ZVX.tableRows) ZVX.tableRows.reveal(el);
    var h = fw.innerHeight;
    var margin = Math.min(96, Math.max(40, Math.round(h * 0.12)));
    var b = ZVX.geometry.box(el);
    var delta = 0;
    if (b.height >= h - 2 * margin) delta = b.top - margin;
    else if (b.top < margin) delta = b.top - margin;
    else if (b.bottom > h - margin) delta = b.bottom - (h - margin);
    if (Math.abs(delta) > 1) fw.scrollTo(fw.scrollX, fw.scrollY + delta);
  }

  /* }================================================================== */

  /* {==================================================================
     Drawing
     =================================================================== */

  /** The text of a part's tag. */
  function tagLabel(el) {
    var def = partOf(el);
    var text = def && def.label ? def.label : el.tagName.toLowerCase();
    if (el.classList.contains('u-noprint')) text += '（印刷しない）';
    else if (el.classList.contains('u-printonly')) text += '（印刷のみ）';
    if (el.hasAttribute('data-zvx-over')) text += ' ⚠入りきっていません';
    return text;
  }

  /** The chain of parts from the outermost to the element itself. */
  function chainOf(el) {
    var fd = kit.frameDoc();
    var chain = typeof ZVX.partChain === 'function' ? ZVX.partChain(el, fd.body) : [el];
    return chain.reverse();
  }

  var bodyAtSizing = null;   // the body's box when the overlay was last sized

  /**
   * Sizes the overlay to the document. The overlay counts in the document's
   * size itself, so it is hidden while the size is read, or a document that
   * got smaller would keep its old size. Hiding it makes the web view
   * repaint the whole document (with the page's shadow, a tenth of a second
   * in a long document), far too slow after every typed key and every
   * click: the size is read with the overlay where it is when the body
   * itself reaches the overlay's size (contentCovers), and while text is
   * typed in place and the body has not got smaller (the document can then
   * only have grown; the edit's end sizes it exactly again).
   */
  function sizeOverlay(fd, ov) {
    var root = fd.documentElement, body = fd.body;
    var bb = body.getBoundingClientRect();
    var typing = !!(ZVX.inlineEdit && ZVX.inlineEdit.active);
    var shrank = !bodyAtSizing || bb.width < bodyAtSizing.w || bb.height < bodyAtSizing.h;
    var hide = (!typing || shrank) && !contentCovers(fd, bb, ov);
    if (hide) ov.style.display = 'none';
    var w = Math.max(root.scrollWidth, body.scrollWidth);
    var h = Math.max(root.scrollHeight, body.scrollHeight);
    if (hide) ov.style.display = '';
    bodyAtSizing = { w: bb.width, h: bb.height };
    ov.style.width = w + 'px';
    ov.style.height = h + 'px';
    return { w: w, h: h };
  }

  /**
   * True when the body with its margins reaches as far as the overlay in
   * both directions: the document is then at least the overlay's size
   * without it, and its size read with the overlay in place is its own.
   * Only a document that got smaller than the overlay (or one whose content
   * spills out of the body) needs the overlay out of the way to be measured.
   */
  function contentCovers(fd, bb, ov) {
    var w = parseFloat(ov.style.width), h = parseFloat(ov.style.height);
    if (!(w > 0 && h > 0)) return false;
    var win = fd.defaultView;
    var cs = win.getComputedStyle(fd.body);
    var right = bb.right + win.scrollX + (parseFloat(cs.marginRight) || 0);
    var bottom = bb.bottom + win.scrollY + (parseFloat(cs.marginBottom) || 0);
    // The document's size is read in whole pixels, the body's box is not.
    return right + 1 >= w && bottom + 1 >= h;
  }

  /** Veil, hover frame and selection frames. */
  function drawMarks(fd, ov, size) {
    var marks = layer(ov, 'zvx-ov-marks');
    if (state.mode !== 'edit') { setLayerHtml(marks, ''); return; }
    var origin = originOf(ov);
    var html = '';
    var boxes = state.sel.map(function (el) { return boxIn(el, origin); });
    if (boxes.length) {
      var d = 'M0 0H' + size.w + 'V' + size.h + 'H0Z';
      boxes.forEach(function (b) {
        var g = grow(b, 3);
        d += 'M' + g.left + ' ' + g.top + 'h' + g.width + 'v' + g.height + 'h' + (-g.width) + 'Z';
      });
      html += '<svg class="veil" width="' + size.w + '" height="' + size.h + '" viewBox="0 0 ' + size.w + ' ' + size.h +
        '"><path fill="' + VEIL_FILL + '" fill-rule="evenodd" d="' + d + '"/></svg>';
    }
    var hov = state.hoverEl;
    if (hov && hov.isConnected && state.sel.indexOf(hov) < 0) {
      var hb = grow(boxIn(hov, origin), 2);
      html += '<div class="hov" style="left:' + px(hb.left) + ';top:' + px(hb.top) + ';width:' + px(hb.width) +
        ';height:' + px(hb.height) + '"></div>';
    }
    boxes.forEach(function (b) {
      var g = grow(b, 3);
      html += '<div class="selr" style="left:' + px(g.left) + ';top:' + px(g.top) + ';width:' + px(g.width) +
        ';height:' + px(g.height) + '"></div>';
    });
    setLayerHtml(marks, html);
  }

  /** A tag row for a chain: spans with data-ix, the last one current. */
  function rowHtml(cls, chain, curTitle, left, top, maxWidth) {
    var parts = chain.map(function (el, i) {
      var cur = i === chain.length - 1;
      return '<span class="selt' + (cur ? ' cur' : '') + '" data-ix="' + i + '" title="' +
        esc(cur ? curTitle : 'クリックでこの親パーツを選択') + '">' + esc(tagLabel(el)) + '</span>';
    });
    return '<div class="' + cls + '" style="left:' + px(left) + ';top:' + px(top) + ';max-width:' + maxWidth + 'px">' +
      parts.join('<span class="selsep">›</span>') + '</div>';
  }

  /** Where a row sits above a part, and how wide it may grow inside the visible frame. */
  function rowPlace(fd, b) {
    var fw = fd.defaultView;
    var left = b.left - 3;
    var top = b.top - 22;
    if (top < 2) top = b.top + 3;
    var visibleRight = fw.scrollX + fd.documentElement.clientWidth;
    var maxWidth = Math.max(140, Math.round(visibleRight - left - 8));
    return { left: left, top: top, maxWidth: maxWidth };
  }

  function drawSelectionRow(fd, ov) {
    var tags = layer(ov, 'zvx-ov-tags');
    if (state.mode !== 'edit' || !state.sel.length) {
      setLayerHtml(tags, '');
      state.tagChain = null;
      drawBreadcrumb();
      return;
    }
    var origin = originOf(ov);
    if (state.sel.length === 1) {
      var el = state.sel[0];
      var chain = chainOf(el);
      state.tagChain = chain;
      var p = rowPlace(fd, boxIn(el, origin));
      setLayerHtml(tags, rowHtml('selc', chain, '選択中', p.left, p.top, p.maxWidth));
    } else {
      state.tagChain = null;
      setLayerHtml(tags, state.sel.map(function (s) {
        var b = boxIn(s, origin);
        return '<div class="sell" style="left:' + px(b.left - 3) + ';top:' + px(Math.max(0, b.top - 20)) + '">' +
          esc(tagLabel(s)) + '</div>';
      }).join(''));
    }
    drawBreadcrumb();
  }

  /** True when the hovered part is selected, contains a selected part or lies inside one. */
  function hoverTouchesSelection(h) {
    for (var i = 0; i < state.sel.length; i++) {
      var s = state.sel[i];
      if (s === h || h.contains(s) || s.contains(h)) return true;
    }
    return false;
  }

  function drawHoverRow(fd, ov) {
    var row = layer(ov, 'zvx-ov-hovtags');
    var h = state.hoverEl;
    if (state.mode !== 'edit' || !h || !h.isConnected || hoverTouchesSelection(h)) {
      setLayerHtml(row, '');
      state.hoverChain = null;
      return;
    }
    var chain = chainOf(h);
    state.hoverChain = chain;
    var p = rowPlace(fd, boxIn(h, originOf(ov)));
    setLayerHtml(row, rowHtml('hovc', chain, 'このパーツ（クリックで選択・右クリックでメニュー）', p.left, p.top, p.maxWidth));
  }

  function drawBreadcrumb() {
    var bc = document.getElementById('breadcrumb');
    if (!bc) return;
    bindBreadcrumb(bc);
    var p = primary();
    if (state.mode !== 'edit' || !p) {
      setLayerHtml(bc, '');
      state.bcChain = null;
      return;
    }
    var chain = chainOf(p);
    state.bcChain = chain;
    setLayerHtml(bc, chain.map(function (el, i) {
      var cur = i === chain.length - 1;
      return '<button type="button" class="bc' + (cur ? ' cur' : '') + '" data-ix="' + i + '" title="' +
        (cur ? '選択中' : 'クリックでこの階層を選択') + '">' + esc(tagLabel(el)) + '</button>';
    }).join('<span class="bc-sep">›</span>'));
  }

  /** The field open for typing in place, or null. */
  function typingField() {
    var ie = ZVX.inlineEdit;
    return ie && typeof ie.currentField === 'function' ? ie.currentField() : null;
  }

  /** An element's box as the engine gives it, as text to compare. */
  function boxKey(el) {
    var r = el.getBoundingClientRect();
    return r.left + ' ' + r.top + ' ' + r.width + ' ' + r.height;
  }

  // The open field and its box at the last full redraw: {doc, field, box}.
  var typingBase = null;

  /** Full redraw: frames, formatting marks, both tag rows and the breadcrumb. */
  function refreshOverlay() {
    var fd = kit.frameDoc();
    if (!fd || !fd.body) return;
    prune();
    var ov = ensureChrome(fd);
    if (!ov) return;
    var size = sizeOverlay(fd, ov);
    var field = typingField();
    typingBase = field ? { doc: fd, field: field, box: boxKey(field) } : null;
    drawMarks(fd, ov, size);
    if (typeof kit.drawFmtMarks === 'function') kit.quiet(function () { kit.drawFmtMarks(fd, ov); });
    drawSelectionRow(fd, ov);
    drawHoverRow(fd, ov);
    kit.callOpt(ZVX.findPanel, 'onOverlayRefresh');
  }

  /**
   * The redraw after keys that only typed text into the open field. When
   * the field kept the box it had at the last full redraw, nothing else on
   * the page moved: the frames, the tag rows and the breadcrumb stand as
   * drawn and only the field's own formatting marks follow its text, in
   * this frame. Measuring every paragraph in view again instead cost more
   * than the engine's own work for the key in a long document. Anything
   * else (a new line, a scroll, another field) is a full redraw.
   */
  function refreshAfterTyping() {
    var fd = kit.frameDoc();
    var ov = fd && fd.getElementById('zvx-overlay');
    var field = typingField();
    var base = typingBase;
    var short = !!ov && !!field && !!base && base.doc === fd && base.field === field && boxKey(field) === base.box &&
      typeof kit.drawFieldMarks === 'function' && kit.quiet(function () { return kit.drawFieldMarks(fd, ov, field); }) === true;
    if (!short) { refreshOverlay(); return; }
    kit.callOpt(ZVX.findPanel, 'onOverlayRefresh');
  }

  /** Hover redraw: frames only, never the selection row or the marks. */
  function redrawFrames() {
    var fd = kit.frameDoc();
    var ov = fd && fd.getElementById('zvx-overlay');
    if (!ov) return;
    prune();
    drawMarks(fd, ov, { w: parseFloat(ov.style.width) || 0, h: parseFloat(ov.style.height) || 0 });
  }

  /* }================================================================== */

  /* {==================================================================
     Hover corridor
     =================================================================== */

  /**
   * True when the pointer (overlay coordinates) is on the way from a part
   * to its tag row, where the hover must not switch to the part behind.
   */
  function inCorridor(x, y) {
    var fd = kit.frameDoc();
    var ov = fd && fd.getElementById('zvx-overlay');
    var h = state.hoverEl;
    if (!h || !ov) return false;
    var selRow = state.sel.length === 1 && state.sel[0] === h;
    var row = selRow ? layer(ov, 'zvx-ov-tags').querySelector('.selc') : layer(ov, 'zvx-ov-hovtags').querySelector('.hovc');
    if (!row) return false;
    var owner = selRow ? state.sel[0] : (state.hoverChain && state.hoverChain.length
      ? state.hoverChain[state.hoverChain.length - 1] : h);
    if (!owner.isConnected) return false;
    var origin = originOf(ov);
    var P = boxIn(owner, origin);
    var tr = row.getBoundingClientRect();
    var T = { left: tr.left - origin.left, top: tr.top - origin.top, right: tr.right - origin.left, bottom: tr.bottom - origin.top };
    var bandTop = Math.min(T.top, P.top);
    var bandBottom = Math.max(T.bottom, P.top) + SLOP;
    if (x >= T.left - SLOP && x <= T.right + SLOP && y >= bandTop && y <= bandBottom) return true;
    return x >= P.left - SLOP && x <= P.right + SLOP && y >= bandTop && y <= P.top + SLOP;
  }

  function pointerIn(fd, e) {
    var ov = fd.getElementById('zvx-overlay');
    var o = ov ? ov.getBoundingClientRect() : { left: 0, top: 0 };
    return { x: e.clientX - o.left, y: e.clientY - o.top };
  }

  function evaluateHover(fd, target, e) {
    var page = kit.pageEl();
    var next = ZVX.resolvePartEl ? ZVX.resolvePartEl(target, fd.body) : null;
    if (next === page) next = null;
    if (next === state.hoverEl) return;
    var pt = pointerIn(fd, e);
    if (state.hoverEl && inCorridor(pt.x, pt.y)) { state.corridorHold = true; return; }
    state.corridorHold = false;
    state.hoverEl = next;
    var ov = fd.getElementById('zvx-overlay');
    if (!ov) return;
    redrawFrames();
    drawHoverRow(fd, ov);
  }

  /* }================================================================== */

  /* {==================================================================
     Document listeners
     =================================================================== */

  function inOverlay(t) { return !!t && !!t.closest && !!t.closest('#zvx-overlay'); }

  function clearTagClick() { state.lastTagClick = { el: null, time: 0, x: 0, y: 0 }; }

  function onClick(e) {
    if (state.mode !== 'edit') return;
    var fd = kit.frameDoc();
    var t = elementOf(e.target);
    if (!fd || !fd.body || !t) return;
    if (t.closest('a[href]')) e.preventDefault();
    if (t.closest('.zvx-ff, .zvx-mailcopy, .zvx-formsave')) {
      // A label would tick its box and move the focus into the field, where
      // the editing keys no longer reach the key map.
      e.preventDefault();
      var f = fd.activeElement;
      if (f && /^(INPUT|TEXTAREA|SELECT)$/.test(f.tagName)) f.blur();
    }
    if (inOverlay(t)) return;
    var ctrl = e.ctrlKey || e.metaKey;
    var last = state.lastTagClick;
    if (!ctrl && e.detail >= 2 && last.el && Date.now() - last.time < TAG_DBL_MS && kit.inPage(last.el) && !kit.modalOpen()) {
      // The second click of a tag double click, fallen through because the
      // first click rebuilt the tags.
      var el = last.el;
      clearTagClick();
      select([el]);
      activate(el);
      return;
    }
    if (e.detail < 2) clearTagClick();
    var page = kit.pageEl();
    var target = ZVX.resolvePartEl ? ZVX.resolvePartEl(t, fd.body) : null;
    kit.callOpt(api, 'hideCtx');
    if (!target || target === page) {
      if (!ctrl) select([]);
      return;
    }
    if (ctrl) toggleSelect(target);
    else if (e.shiftKey) rangeSelect(target);
    else {
      state.rangeAnchor = state.rangeFocus = target;
      select([target]);
    }
  }

  function onDblClick(e) {
    if (state.mode !== 'edit') return;
    var fd = kit.frameDoc();
    var t = elementOf(e.target);
    if (!fd || !t || inOverlay(t)) return;
    var target = ZVX.resolvePartEl ? ZVX.resolvePartEl(t, fd.body) : null;
    if (!target || target === kit.pageEl()) return;
    select([target]);
    activate(target);
  }

  function onMouseOver(e) {
    if (state.mode !== 'edit') return;
    var fd = kit.frameDoc();
    var t = elementOf(e.target);
    if (!fd || !fd.body || !t || inOverlay(t)) return;
    evaluateHover(fd, t, e);
  }

  function onMouseMove(e) {
    if (state.mode !== 'edit' || !state.corridorHold) return;
    var fd = kit.frameDoc();
    var t = elementOf(e.target);
    if (!fd || !fd.body || !t || inOverlay(t)) return;
    evaluateHover(fd, t, e);
  }

  /* }================================================================== */

  /* {==================================================================
     Tag and breadcrumb listeners
     =================================================================== */

  /** The part behind a tag: from the hover chain in the hover layer, else the selection chain. */
  function tagPart(tag) {
    var ix = parseInt(tag.getAttribute('data-ix'), 10);
    var chain = tag.closest('.zvx-ov-hovtags') ? state.hoverChain : state.tagChain;
    var el = chain && chain[ix];
    return el && kit.inPage(el) ? el : null;
  }

  function tagOf(t) { return t && t.closest ? t.closest('.selt') : null; }

  /** A plain click on a part's tag or breadcrumb button: selects it; a double click opens it. */
  function clickLabel(el, e) {
    if (e.detail >= 2) {
      clearTagClick();
      if (!kit.modalOpen()) { select([el]); activate(el); }
      return;
    }
    state.rangeAnchor = state.rangeFocus = el;
    select([el]);
    state.lastTagClick = { el: el, time: Date.now(), x: e.clientX, y: e.clientY };
  }

  function bindOverlay(ov) {
    ov._zvxBound = true;
    ov.addEventListener('click', function (e) {
      var tag = tagOf(elementOf(e.target));
      if (!tag) return;
      e.preventDefault();
      var el = tagPart(tag);
      if (!el) return;
      if (e.ctrlKey || e.metaKey) { clearTagClick(); toggleSelect(el); return; }
      if (e.shiftKey) { clearTagClick(); rangeSelect(el); return; }
      clickLabel(el, e);
    });
    ov.addEventListener('mouseover', function (e) {
      var tag = tagOf(elementOf(e.target));
      if (!tag) return;
      var el = tagPart(tag);
      if (!el || el === state.hoverEl) return;
      state.hoverEl = el;
      redrawFrames();
    });
    ov.addEventListener('mouseout', function (e) {
      var tag = tagOf(elementOf(e.target));
      if (!tag || (e.relatedTarget && tag.contains(e.relatedTarget))) return;
      if (!state.hoverEl) return;
      var fd = kit.frameDoc();
      var pt = pointerIn(fd, e);
      if ((state.sel.length === 1 && state.sel[0] === state.hoverEl) || inCorridor(pt.x, pt.y)) {
        state.corridorHold = true;
        return;
      }
      state.corridorHold = false;
      state.hoverEl = null;
      redrawFrames();
    });
    ov.addEventListener('contextmenu', function (e) {
      var tag = tagOf(elementOf(e.target));
      e.preventDefault();
      if (!tag) return;
      var el = tagPart(tag);
      if (!el) return;
      select([el]);
      var fr = kit.frameEl().getBoundingClientRect();
      kit.callOpt(api, 'showCtxMenu', fr.left + e.clientX, fr.top + e.clientY, el);
    });
  }

  var breadcrumbBound = null;

  function bindBreadcrumb(bc) {
    if (breadcrumbBound === bc) return;
    breadcrumbBound = bc;
    bc.addEventListener('click', function (e) {
      var btn = e.target && e.target.closest ? e.target.closest('button.bc') : null;
      if (!btn) return;
      var ix = parseInt(btn.getAttribute('data-ix'), 10);
      var el = state.bcChain && state.bcChain[ix];
      if (!el || !kit.inPage(el)) return;
      clickLabel(el, e);
    });
  }

  /* }================================================================== */

  api.select = select;
  api.primary = primary;
  api.refreshOverlay = refreshOverlay;
  api.toggleSelect = toggleSelect;
  api.rangeSelect = rangeSelect;
  api.rangeStep = rangeStep;
  api.navSibling = navSibling;
  api.navParent = navParent;
  api.navChild = navChild;
  api.selectSiblings = selectSiblings;
  api.scrollPartIntoView = scrollPartIntoView;

  kit.ensureChrome = ensureChrome;
  kit.overlayHtml = overlayHtml;
  kit.setLayerHtml = setLayerHtml;
  kit.setLayerSlice = setLayerSlice;
  kit.refreshAfterTyping = refreshAfterTyping;
  kit.onClick = onClick;
  kit.onDblClick = onDblClick;
  kit.onMouseOver = onMouseOver;
  kit.onMouseMove = onMouseMove;
  kit.partsUnder = partsUnder;
  kit.parentPart = parentPart;
  kit.siblingParts = siblingParts;
  kit.tagLabel = tagLabel;
  kit.tagPart = tagPart;
  kit.inCorridor = inCorridor;
  kit.redrawFrames = redrawFrames;
})();
