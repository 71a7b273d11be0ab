// Caret movement across fields while typing in place: Up and Down move one
// visual line at a time and, from a field's first or last line, continue in
// the field that lies visually above or below at the same horizontal
// position; Left and Right at a field's very start or end continue in the
// previous or next field in document order.
//
// The browser's own Up and Down are not used: they forget their column as
// soon as a script places the caret. The column (a viewport x) is kept
// while Up and Down follow each other, also through a move into another
// field, and forgotten by any other key, a mouse-down, or a fresh start.
// Inside vertical-writing fields the browser keeps all four arrows.
//
// All boxes are in viewport pixels of the frame (through ZVX.geometry, which
// evens out the engines' different answers under CSS zoom).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_UNIT_STEPS = 500;
  var EDGE_PX = 24;          // a line this close to the window edge is scrolled in first
  var MEDIA = 'img,svg,video,audio,iframe,object,embed,canvas,input,select,textarea,button,hr';

  var column = null;         // remembered x, or null
  var cache = null;          // {page, gen, count, list}

  function isEl(n) { return !!n && n.nodeType === 1; }
  function isAtomic(el) { return el.matches(MEDIA) || el.hasAttribute('id') || el.hasAttribute('name'); }

  // js/geometry loads later but is there long before the first key.
  function boxOf(el) { return ZVX.geometry.box(el); }
  function rectsOf(what, at) { return ZVX.geometry.rects(what, at); }
  function mid(b) { return (b.top + b.bottom) / 2; }

  function isVertical(field) {
    var wm = '';
    try { wm = field.ownerDocument.defaultView.getComputedStyle(field).writingMode || ''; } catch (e) { wm = ''; }
    return wm.indexOf('vertical') === 0;
  }

  /* {====================================================================
   * Lines
   * ==================================================================== */

  /** Boxes of the field's text, breaks and media; the field's own box is not used. */
  function lineBoxes(field) {
    var doc = field.ownerDocument;
    var out = [];
    var walker = doc.createTreeWalker(field, 5, null);
    var r = doc.createRange();
    for (var n = walker.nextNode(); n; n = walker.nextNode()) {
      var list;
      if (n.nodeType === 3) {
        if (!n.data.length) continue;
        r.selectNodeContents(n);
        list = rectsOf(r, n.parentElement);
      } else if (n.localName === 'br' || n.matches(MEDIA)) {
        list = rectsOf(n, n);
      } else {
        continue;
      }
      for (var i = 0; i < list.length; i++) if (list[i].height > 0) out.push(list[i]);
    }
    return out;
  }

  /** The visual lines, top to bottom: boxes whose middle lies inside a line widen it. */
  function visualLines(field) {
    var boxes = lineBoxes(field).sort(function (a, b) { return mid(a) - mid(b); });
    var lines = [];
    boxes.forEach(function (b) {
      var m = mid(b);
      for (var i = 0; i < lines.length; i++) {
        var l = lines[i];
        if (m > l.top && m < l.bottom) {
          l.top = Math.min(l.top, b.top);
          l.bottom = Math.max(l.bottom, b.bottom);
          l.left = Math.min(l.left, b.left);
          l.right = Math.max(l.right, b.right);
          return;
        }
      }
      lines.push({ top: b.top, bottom: b.bottom, left: b.left, right: b.right });
    });
    return lines.sort(function (a, b) { return a.top - b.top; });
  }

  function textExtent(el) {
    var lines = visualLines(el);
    if (!lines.length) { var b = boxOf(el); return { top: b.top, bottom: b.bottom }; }
    return { top: lines[0].top, bottom: lines[lines.length - 1].bottom };
  }

  /* }====================================================================
   * Caret positions
   * ==================================================================== */

  function indexIn(parent, node) { return Array.prototype.indexOf.call(parent.childNodes, node); }

  /** The unit after (forward) or before a position: {char: [node, offset]} or {el}; null at the field's end. */
  function unitNext(field, node, offset, forward) {
    for (var step = 0; step < MAX_UNIT_STEPS; step++) {
      if (node.nodeType === 3) {
        if (forward ? offset < node.data.length : offset > 0) {
          return { node: node, offset: forward ? offset : offset - 1 };
        }
      } else {
        var child = forward ? node.childNodes[offset] : node.childNodes[offset - 1];
        if (child) {
          if (isEl(child) && (child.localName === 'br' || isAtomic(child))) return { el: child };
          if (child.nodeType === 3 || isEl(child)) {
            node = child;
            offset = forward ? 0 : (child.nodeType === 3 ? child.data.length : child.childNodes.length);
          } else {
            offset += forward ? 1 : -1;
          }
          continue;
        }
      }
      if (node === field || !node.parentNode) return null;
      var p = node.parentNode;
      var i = indexIn(p, node);
      node = p;
      offset = forward ? i + 1 : i;
    }
    return null;
  }

  function unitBoxes(u) {
    if (u.el) return rectsOf(u.el, u.el).filter(function (b) { return b.height > 0; });
    var r = u.node.ownerDocument.createRange();
    r.setStart(u.node, u.offset);
    r.setEnd(u.node, u.offset + 1);
    return rectsOf(r, u.node.parentElement).filter(function (b) { return b.height > 0; });
  }

  function isHardBreak(u) {
    return !!u && (u.el ? u.el.localName === 'br' : u.node.data.charAt(u.offset) === '\n');
  }

  /**
   * Where the caret can show at a position: one candidate, or two at a soft
   * wrap (the end of the upper line and the start of the lower one).
   */
  function candidatesAt(field, node, offset) {
    var after = unitNext(field, node, offset, true);
    var before = unitNext(field, node, offset, false);
    var ab = after ? unitBoxes(after)[0] : null;
    var bbs = before ? unitBoxes(before) : [];
    var bb = bbs.length ? bbs[bbs.length - 1] : null;
    var lower = ab ? { x: ab.left, top: ab.top, bottom: ab.bottom } : null;
    var upper = null;
    if (bb && isHardBreak(before)) {
      if (!after) {
        var fb = boxOf(field);
        return [{ x: fb.left, top: bb.bottom, bottom: bb.bottom + bb.height }];
      }
    } else if (bb) {
      upper = { x: bb.right, top: bb.top, bottom: bb.bottom };
    }
    if (upper && lower) {
      var oneLine = (mid(upper) > lower.top && mid(upper) < lower.bottom) || (mid(lower) > upper.top && mid(lower) < upper.bottom);
      return oneLine ? [lower] : [upper, lower];
    }
    if (upper || lower) return [upper || lower];
    var box = boxOf(field);
    return [{ x: box.left, top: box.top, bottom: box.bottom }];
  }

  function selectionOf(field) {
    var s = field.ownerDocument.defaultView.getSelection();
    return s && s.rangeCount ? s : null;
  }

  /**
   * Puts the caret on the line at the column; false when the point does not
   * land inside the field (the caller then leaves the key to the browser).
   */
  function placeAt(field, line, x) {
    var doc = field.ownerDocument;
    var win = doc.defaultView;
    var y = mid(line);
    var h = win.innerHeight;
    if (y < EDGE_PX || y > h - EDGE_PX) {
      var want = y < EDGE_PX ? y - EDGE_PX : y - (h - EDGE_PX);
      var before = win.scrollY;
      win.scrollBy(0, want);
      y -= win.scrollY - before;
    }
    var fb = boxOf(field);
    var px = Math.max(fb.left + 1, Math.min(fb.right - 1, x));
    var r = null;
    if (typeof doc.caretRangeFromPoint === 'function') r = doc.caretRangeFromPoint(px, y);
    else if (typeof doc.caretPositionFromPoint === 'function') {
      var p = doc.caretPositionFromPoint(px, y);
      if (p) { r = doc.createRange(); r.setStart(p.offsetNode, p.offset); r.collapse(true); }
    }
    if (!r || !field.contains(r.startContainer)) return false;
    var s = win.getSelection();
    s.removeAllRanges();
    s.addRange(r);
    var cands = candidatesAt(field, r.startContainer, r.startOffset);
    if (cands.length === 2 && cands[0].top <= y && y <= cands[0].bottom && typeof s.modify === 'function') {
      // The column lies beyond the upper line's end: show the caret there.
      s.modify('move', 'backward', 'character');
      s.modify('move', 'forward', 'lineboundary');
    }
    return true;
  }

  /**
   * Places the caret on the field's first or last visual line at the column.
   * @param {Element} field
   * @param {"first"|"last"} which
   * @param {number} x
   */
  function placeOnLine(field, which, x) {
    var lines = visualLines(field);
    var line = lines.length ? lines[which === 'last' ? lines.length - 1 : 0] : boxOf(field);
    return placeAt(field, line, x);
  }

  /* }====================================================================
   * The field above or below
   * ==================================================================== */

  function inline() { return ZVX.inlineEdit; }

  /** The fields of the page, cached while the page, its edit generation and its size stay. */
  function navList() {
    var ie = inline();
    var doc = ZVX.docapi && typeof ZVX.docapi.frameDoc === 'function' ? ZVX.docapi.frameDoc() : null;
    var page = doc ? doc.querySelector('.page') : null;
    if (!page || !ie) return [];
    var gen = ZVX.doc ? ZVX.doc.editGen || 0 : 0;
    var count = page.getElementsByTagName('*').length;
    if (cache && cache.page === page && cache.gen === gen && cache.count === count &&
        cache.list.every(function (t) { return t.el.isConnected; })) return cache.list;
    cache = { page: page, gen: gen, count: count, list: ie.fieldsOfPage() };
    return cache.list;
  }

  function overlapsX(a, b) { return a.left < b.right && b.left < a.right; }

  /**
   * The nearest field in the direction from the caret candidate c at column x.
   * @param {number} dir  -1 up, 1 down
   */
  function fieldBeside(field, dir, c, x, line) {
    var slack = Math.max(16, 1.5 * (c.bottom - c.top));
    var own = boxOf(field);
    var same = [], all = [];
    navList().forEach(function (t) {
      var el = t.el;
      if (el === field || el.contains(field) || field.contains(el)) return;
      var b = boxOf(el);
      if (!b.width && !b.height) return;
      if (dir < 0 ? !(b.top < c.top) : !(b.bottom > c.bottom)) return;
      var dx = x < b.left ? b.left - x : x > b.right ? x - b.right : 0;
      var cand = { t: t, box: b, dx: dx };
      all.push(cand);
      if (dx <= slack || overlapsX(b, own)) same.push(cand);
    });
    var order = function (a, b) { return dir < 0 ? b.box.bottom - a.box.bottom : a.box.top - b.box.top; };
    same.sort(order);
    all.sort(order);
    return choose(same, dir, line) || choose(all, dir, line);
  }

  /** Walks the candidates from the nearest box, measuring text only until a box lies beyond the nearest row. */
  function choose(list, dir, line) {
    var nearest = null;
    var visited = [];
    for (var i = 0; i < list.length; i++) {
      var cand = list[i];
      if (nearest) {
        var beyond = dir < 0 ? cand.box.bottom <= nearest.ext.top : cand.box.top >= nearest.ext.bottom;
        if (beyond) break;
      }
      var ext = textExtent(cand.t.el);
      var overlap = Math.min(ext.bottom, line.bottom) - Math.max(ext.top, line.top);
      if (overlap > 1) continue;
      cand.ext = ext;
      cand.dy = dir < 0 ? line.top - ext.bottom : ext.top - line.bottom;
      visited.push(cand);
      if (!nearest || cand.dy < nearest.dy) nearest = cand;
    }
    if (!nearest) return null;
    var best = null;
    visited.forEach(function (cand) {
      if (!(cand.ext.top < nearest.ext.bottom && nearest.ext.top < cand.ext.bottom)) return;
      if (!best || cand.dx < best.dx || (cand.dx === best.dx && cand.dy < best.dy)) best = cand;
    });
    return best ? best.t : null;
  }

  /* }====================================================================
   * Keys
   * ==================================================================== */

  function moveInto(t, opts) {
    var ie = inline();
    return !!ie && ie.moveInto(t, opts);
  }

  /**
   * Up (-1) or Down (1) in the open field; true when handled.
   * @param {number} dir
   * @param {Element} field
   */
  function vertical(dir, field) {
    if (!field || isVertical(field)) return false;
    var s = selectionOf(field);
    if (!s) return false;
    var r = s.getRangeAt(0);
    var node = dir < 0 ? r.startContainer : r.endContainer;
    var offset = dir < 0 ? r.startOffset : r.endOffset;
    if (!field.contains(node)) return false;
    var cands = candidatesAt(field, node, offset);
    var caret = cands[0];
    if (cands.length === 2) {
      if (column !== null) {
        caret = Math.abs(cands[1].x - column) < Math.abs(cands[0].x - column) ? cands[1] : cands[0];
      } else if (typeof s.modify === 'function') {
        // Which of the two the caret shows on: ask the browser for the start
        // of the line it is drawn on, then put the selection back.
        var saved = r.cloneRange();
        s.collapse(node, offset);
        s.modify('move', 'backward', 'lineboundary');
        var at = s.rangeCount ? s.getRangeAt(0) : null;
        var there = at ? candidatesAt(field, at.startContainer, at.startOffset) : [];
        s.removeAllRanges();
        s.addRange(saved);
        var last = there[there.length - 1];
        caret = cands[1];
        if (last) {
          var m = mid(last);
          for (var i = 0; i < cands.length; i++) if (cands[i].top <= m && m <= cands[i].bottom) { caret = cands[i]; break; }
        }
      } else {
        caret = cands[1];
      }
    }
    if (column === null) column = caret.x;
    var lines = visualLines(field);
    var cm = mid(caret);
    var idx = -1;
    for (var k = 0; k < lines.length; k++) if (cm > lines[k].top && cm < lines[k].bottom) { idx = k; break; }
    if (idx < 0 && lines.length) {
      var bestD = Infinity;
      lines.forEach(function (l, j) { var d = Math.abs(mid(l) - cm); if (d < bestD) { bestD = d; idx = j; } });
    }
    var line = idx >= 0 ? lines[idx] : { top: caret.top, bottom: caret.bottom };
    var nextLine = idx >= 0 ? lines[idx + dir] : null;
    if (nextLine) return placeAt(field, nextLine, column);
    var t = fieldBeside(field, dir, caret, column, line);
    if (t) {
      if (isVertical(t.el)) return moveInto(t, { at: dir < 0 ? 'end' : 'start' }) || true;
      moveInto(t, { column: { x: column, line: dir < 0 ? 'last' : 'first' } });
      return true;
    }
    if (typeof s.modify === 'function') {
      s.collapse(node, offset);
      s.modify('move', dir < 0 ? 'backward' : 'forward', 'lineboundary');
    }
    return true;
  }

  function atEdge(field, r, atEnd) {
    var side = field.ownerDocument.createRange();
    if (atEnd) { side.setStart(r.endContainer, r.endOffset); side.setEnd(field, field.childNodes.length); }
    else { side.setStart(field, 0); side.setEnd(r.startContainer, r.startOffset); }
    var frag = side.cloneContents();
    var box = field.ownerDocument.createElement('div');
    box.appendChild(frag);
    return box.textContent === '' && !box.querySelector('br') && !box.querySelector(MEDIA);
  }

  /**
   * Left (-1) or Right (1) at the field's very start or end; true when handled.
   * @param {number} dir
   * @param {Element} field
   */
  function horizontal(dir, field) {
    if (!field || isVertical(field)) return false;
    var s = selectionOf(field);
    if (!s) return false;
    var r = s.getRangeAt(0);
    if (!r.collapsed || !field.contains(r.startContainer)) return false;
    if (!atEdge(field, r, dir > 0)) return false;
    var list = navList();
    var idx = -1;
    for (var i = 0; i < list.length; i++) if (list[i].el === field) { idx = i; break; }
    var t = idx >= 0 ? list[idx + dir] : null;
    if (!t || !t.el.isConnected) return false;
    moveInto(t, { at: dir < 0 ? 'end' : 'start' });
    return true;
  }

  ZVX.caretNav = {
    vertical: vertical,
    horizontal: horizontal,
    placeOnLine: placeOnLine,
    forgetColumn: function () { column = null; },
    /** Drops the navigation cache and the column (a new frame). */
    reset: function () { column = null; cache = null; },
    /** Exposed for tests. */
    _: { visualLines: visualLines, candidatesAt: candidatesAt, column: function () { return column; } }
  };
})();
