// Find and replace: the floating panel that searches the document frame's
// `.page` and replaces matches through the editor's one change entry.
//
// The document is searched as one flat string made of its text nodes in
// document order. Text nodes of one block join without a gap (inline
// formatting never splits a word); between two blocks stands one "\n", so a
// match cannot run from one paragraph into the next unless the pattern asks
// for a line end. Matches are marked with boxes in the editor's overlay,
// which is no part of the document.
//
// The flat text is built once per state of the document and kept until the
// page changes (a mutation observer drops it), so typing in the field only
// runs the pattern again. Building it for a long document takes a while:
// it is built in slices between which the page takes its events (typing in
// the field is never held), starting when the panel opens, and while it is
// not ready the count says so. A match's document range is made when it is
// needed (drawn, scrolled to, replaced), not for every match found.
//
// Invariants:
// - `state.matches` always belong to the current frame and the current
//   document text: every change, rebuild and mode switch searches again.
// - Replace-all is one applyChange; matches are replaced left to right and
//   text a replacement inserted is never searched again.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MAX_MATCHES = 100000;       // a pathological pattern stops here instead of hanging
  var MAX_REPLACE_PASSES = 19999;
  var TYPE_DELAY_MS = 120;
  var FOCUS_DELAY_MS = 20;
  var FIRST_SLICE_MS = 40;        // a search builds this long at once: short documents need no more
  var SLICE_MS = 12;              // then a slice at a time, the page's events in between
  var REVEAL_AT_ONCE = 1200;      // undrawn blocks a search draws to show its match; more wait for Enter
  var MSG_BUSY = '検索中…';
  var MSG_MOVING = '一致箇所を表示しています…';
  var SKIP_TAGS = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1 };

  var MSG_VIEW_MODE = '表示モードでは置換できません（編集モードに切り替えてください）';
  var MSG_VIEW_INFO = '表示モードでは置換できません（編集モードで置換できます）';

  /** FindState: lives as long as the page; queries and options survive closing. */
  var state = {
    open: false, regex: false, caseSensitive: false, wholeWord: false, showReplace: true,
    query: '', replaceStr: '', matches: [], current: -1, error: '',
    busy: false,      // a search waits for the flat text
    unshown: false    // the current match was not scrolled to (drawing it would take long)
  };
  var panel = null;        // the panel element once built
  var selfChange = false;  // true while our own applyChange runs
  var typeTimer = null;

  var access = ZVX.editorAccess;
  var has = access.has;
  var frameDoc = access.frameDoc;
  var framePage = access.framePage;
  var editorMode = access.mode;
  function $(id) { return document.getElementById(id); }

  /** A mark in the shell's trace, while it keeps one (benchmarks and tests read the search's steps). */
  function trace(line) {
    if (ZVX.tracing !== true || !ZVX.host || typeof ZVX.host.invoke !== 'function') return;
    ZVX.host.invoke('zvx-shell:trace', { line: line }).catch(function () {});
  }

  /* {====================================================================
   * Flat text
   * ==================================================================== */

  function excludedEl(el) {
    return SKIP_TAGS[el.nodeName.toUpperCase()] === 1 || el.id === 'zvx-overlay' || el.hasAttribute('data-zvx-runtime');
  }

  var LATER_MARK = 'data-zvx-later';

  /**
   * What decides an element's display here: its tag, classes, inline style
   * and hidden flag, and those of its parent (a flex or grid parent changes
   * its children's display, a list's class its items').
   */
  function displayKey(el) {
    var p = el.parentElement;
    var own = el.nodeName + '.' + el.className + '|' + (el.getAttribute('style') || '') + (el.hidden ? '|h' : '');
    return p ? own + '<' + p.nodeName + '.' + p.className + '|' + (p.getAttribute('style') || '') : own;
  }

  /**
   * Whether the element is laid out as a block (display neither inline nor
   * contents). Elements alike by displayKey share one reading of the
   * computed style: a long document's blocks not yet drawn have no style
   * resolved, and resolving it for each of a hundred thousand paragraphs
   * takes the engine seconds. A block waiting to be drawn counts as a block
   * (its display is none until then).
   */
  function isBlockEl(el, cache) {
    if (el.hasAttribute(LATER_MARK)) return true;
    var key = 'k:' + displayKey(el);
    var hit = cache.get(key);
    if (hit !== undefined) return hit;
    var d;
    try { d = el.ownerDocument.defaultView.getComputedStyle(el).display; } catch (e) { d = 'block'; }
    var block = d !== 'inline' && d !== 'contents';
    cache.set(key, block);
    return block;
  }

  /**
   * The nearest ancestor that is a block; the cache maps elements to their
   * block (and display keys to their kind) for one build (or one
   * replace-all, whose replacements never change an element's display).
   */
  function blockOf(parent, cache) {
    var hit = cache.get(parent);
    if (hit) return hit;
    var found = null;
    for (var n = parent; n && n.nodeType === 1; n = n.parentElement) {
      if (isBlockEl(n, cache)) { found = n; break; }
    }
    found = found || parent;
    cache.set(parent, found);
    return found;
  }

  /**
   * Builds the flat text of a page, all at once or a slice at a time
   * (`step`); the page must not change between the slices.
   * @param {Element} page
   * @param {Map} [cache]
   */
  function FlatBuilder(page, cache) {
    this.blocks = cache || new Map();
    this.walker = page.ownerDocument.createTreeWalker(page, 5 /* SHOW_ELEMENT | SHOW_TEXT */, {
      acceptNode: function (n) {
        if (n.nodeType === 1) return excludedEl(n) ? 2 /* REJECT */ : 3 /* SKIP */;
        return n.data.length ? 1 /* ACCEPT */ : 3;
      }
    });
    this.parts = [];
    this.segs = [];
    this.pos = 0;
    this.prevBlock = null;
    this.flat = null;
  }

  /**
   * Goes on until the text is complete or the clock passes the deadline.
   * @param {number} deadline  a performance.now() time
   * @returns {boolean} true when the text is complete (then in `flat`)
   */
  FlatBuilder.prototype.step = function (deadline) {
    if (this.flat) return true;
    var k = 0;
    for (var n = this.walker.nextNode(); n; n = this.walker.nextNode()) {
      var block = blockOf(n.parentNode, this.blocks);
      if (this.prevBlock && block !== this.prevBlock) {
        this.segs.push({ node: null, s: this.pos, len: 1 });
        this.parts.push('\n');
        this.pos += 1;
      }
      this.prevBlock = block;
      this.segs.push({ node: n, s: this.pos, len: n.data.length });
      this.parts.push(n.data);
      this.pos += n.data.length;
      if ((++k & 255) === 0 && performance.now() > deadline) return false;
    }
    this.flat = { text: this.parts.join(''), segs: this.segs };
    this.parts = null;
    return true;
  };

  /**
   * @param {Element} page
   * @param {Map} [cache]
   * @returns {{text: string, segs: Array<{node: Text|null, s: number, len: number}>}}
   */
  function buildFlat(page, cache) {
    var b = new FlatBuilder(page, cache);
    b.step(Infinity);
    return b.flat;
  }

  /* }====================================================================
   * The kept flat text
   * ==================================================================== */

  var kept = null;       // {page, look, builder, observer, started} of the shown page
  var pumping = false;   // a slice is scheduled
  var waiting = null;    // {anchor, reveal} of the search that waits for the text

  /** What else decides the text's blocks: the body's classes (mode, themes). */
  function lookOf(page) {
    var body = page.ownerDocument.body;
    return body ? body.className : '';
  }

  function dropKept() {
    if (kept && kept.observer) kept.observer.disconnect();
    kept = null;
  }

  /** The kept text's record for the page: the current one, or a fresh build started. */
  function keptFor(page) {
    if (kept && kept.observer && kept.observer.takeRecords().length) dropKept();  // changed in this very task
    if (kept && kept.page === page && kept.look === lookOf(page)) return kept;
    dropKept();
    var rec = { page: page, look: lookOf(page), builder: new FlatBuilder(page), observer: null, started: performance.now() };
    var MO = page.ownerDocument.defaultView && page.ownerDocument.defaultView.MutationObserver;
    if (MO) {
      rec.observer = new MO(function () { if (kept === rec) dropKept(); });
      rec.observer.observe(page, { childList: true, characterData: true, subtree: true, attributes: true,
        attributeFilter: ['class', 'style', 'hidden'] });
    }
    kept = rec;
    trace('find-build start');
    return rec;
  }

  function builtTrace(rec) {
    trace('find-build done ' + Math.round(performance.now() - rec.started));
  }

  /** The page's flat text when it is complete, after at most `budget` ms more of building; else null. */
  function flatNow(page, budget) {
    var rec = keptFor(page);
    var wasDone = !!rec.builder.flat;
    if (rec.builder.step(performance.now() + budget)) {
      if (!wasDone) builtTrace(rec);
      return rec.builder.flat;
    }
    pump();
    return null;
  }

  /** Builds the kept text a slice at a time; a waiting search runs once it is complete. */
  function pump() {
    if (pumping) return;
    pumping = true;
    setTimeout(function () {
      pumping = false;
      var page = framePage();
      if (!page || !state.open) return;  // closed: the rest is built when asked for
      var rec = keptFor(page);
      var wasDone = !!rec.builder.flat;  // completed meanwhile by a search's own slice
      if (!rec.builder.step(performance.now() + SLICE_MS)) { pump(); return; }
      if (!wasDone) builtTrace(rec);
      if (state.busy) {
        var w = waiting;
        waiting = null;
        search(w ? w.anchor : undefined, w ? w.reveal : false);
      }
    }, 0);
  }

  /** Starts building the flat text before it is asked for (the panel opened). */
  function warm() {
    var page = framePage();
    if (!page) return;
    var rec = keptFor(page);
    if (!rec.builder.flat) pump();
  }

  /** Index of the segment that holds the position (the last one starting at or before it). */
  function segIndex(segs, pos) {
    var lo = 0, hi = segs.length - 1;
    if (hi < 0) return -1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (segs[mid].s <= pos) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  /** A document point for a flat start position (snapping forward off a separator), or null. */
  function startPoint(segs, pos) {
    var i = segIndex(segs, pos);
    if (i < 0) return null;
    var seg = segs[i];
    if (seg.node && pos < seg.s + seg.len) return { node: seg.node, offset: pos - seg.s };
    for (var k = i + 1; k < segs.length; k++) if (segs[k].node) return { node: segs[k].node, offset: 0 };
    return null;
  }

  /** A document point for a flat end position (exclusive; snapping back off a separator), or null. */
  function endPoint(segs, pos) {
    if (pos <= 0) return null;
    var i = segIndex(segs, pos - 1);
    if (i < 0) return null;
    var seg = segs[i];
    if (seg.node) return { node: seg.node, offset: pos - 1 - seg.s + 1 };
    for (var k = i - 1; k >= 0; k--) if (segs[k].node) return { node: segs[k].node, offset: segs[k].len };
    return null;
  }

  function rangeOf(segs, s, e, doc) {
    var a = startPoint(segs, s);
    var b = endPoint(segs, e);
    if (!a || !b) return null;
    try {
      var r = doc.createRange();
      r.setStart(a.node, a.offset);
      r.setEnd(b.node, b.offset);
      return r.collapsed && e > s ? null : r;
    } catch (err) {
      return null;
    }
  }

  /**
   * A match's range as a static range where the engine has them: live
   * ranges are updated by every later mutation of the document, so ten
   * thousand of them would make each replacement pay for all of them.
   */
  function staticOf(r) {
    var win = r.startContainer.ownerDocument.defaultView;
    if (!win || typeof win.StaticRange !== 'function') return r;
    try {
      return new win.StaticRange({ startContainer: r.startContainer, startOffset: r.startOffset,
        endContainer: r.endContainer, endOffset: r.endOffset });
    } catch (e) {
      return r;
    }
  }

  /** A live range over a stored match range (which may be static). */
  function liveRange(sr) {
    if (typeof sr.getClientRects === 'function') return sr;
    var r = sr.startContainer.ownerDocument.createRange();
    r.setStart(sr.startContainer, sr.startOffset);
    r.setEnd(sr.endContainer, sr.endOffset);
    return r;
  }

  /* }====================================================================
   * Patterns and replacement text
   * ==================================================================== */

  var REGEX_SPECIALS = /[.*+?^${}()|[\]\\]/g;

  /**
   * The global pattern of the query, null for an empty query; an invalid
   * pattern leaves its message in `out.error`.
   */
  function compile(opts, out) {
    if (out) out.error = '';
    if (!opts.query) return null;
    var src = opts.regex ? opts.query : opts.query.replace(REGEX_SPECIALS, '\\$&');
    if (opts.wholeWord) src = '\\b(?:' + src + ')\\b';
    try {
      return new RegExp(src, 'g' + (opts.caseSensitive ? '' : 'i'));
    } catch (e) {
      if (out) out.error = '正規表現エラー: ' + e.message;
      return null;
    }
  }

  /**
   * The replacement for one match. Only regular-expression mode expands:
   * first the escapes \n \r \t \\, then $$, $& and $n / $nn (a group that
   * exists and took part; otherwise the text stays as written).
   * @param {string} repl
   * @param {Array<string|undefined>} groups  the whole match, then the captures
   * @param {boolean} regex
   */
  function expand(repl, groups, regex) {
    if (!regex) return repl;
    var esc = repl.replace(/\\([nrt\\])/g, function (m, c) {
      return c === 'n' ? '\n' : c === 'r' ? '\r' : c === 't' ? '\t' : '\\';
    });
    return esc.replace(/\$(\$|&|\d{1,2})/g, function (m, what) {
      if (what === '$') return '$';
      if (what === '&') return groups[0];
      var n = parseInt(what, 10);
      if (n >= 1 && n < groups.length && groups[n] !== undefined) return groups[n];
      return m;
    });
  }

  /** Deletes the range's contents and puts one text node with the replacement at its start. */
  function replaceRange(range, text) {
    range.deleteContents();
    if (!text) return null;
    var node = range.startContainer.ownerDocument.createTextNode(text);
    range.insertNode(node);
    return node;
  }

  /* }====================================================================
   * Search
   * ==================================================================== */

  /**
   * The matches in the flat text, each with its positions and groups; its
   * range comes when it is needed (matchRange). A match of nothing but a
   * block boundary is none.
   */
  function collect(flat, re) {
    var out = [];
    re.lastIndex = 0;
    var m;
    while (out.length < MAX_MATCHES && (m = re.exec(flat.text)) !== null) {
      if (m[0].length === 0) { re.lastIndex = m.index + 1; continue; }
      var s = m.index, e = s + m[0].length;
      if (e - s === 1 && flat.text.charAt(s) === '\n') {
        var seg = flat.segs[segIndex(flat.segs, s)];
        if (seg && !seg.node) continue;
      }
      out.push({ s: s, e: e, range: null, groups: Array.prototype.slice.call(m) });
    }
    return out;
  }

  var matchFlat = null;  // the flat text the current matches were found in

  /** The match's range in the document (made once), or null where it has none. */
  function matchRange(m) {
    if (!m) return null;
    if (m.range === null && matchFlat) {
      var doc = frameDoc();
      var r = doc ? rangeOf(matchFlat.segs, m.s, m.e, doc) : null;
      m.range = r ? staticOf(r) : false;
    }
    return m.range || null;
  }

  // ---- Marks ----------------------------------------------------------
  //
  // Boxes in the overlay's find layer, one per client rectangle of a match,
  // instead of the frame's custom highlights: WebKitGTK does not paint those
  // in a frame. The overlay is no part of the page, so nothing reaches the
  // document or its history. Up to DRAW_ALL matches are drawn at once (the
  // overlay scrolls with the page); beyond that only those around the view,
  // again after each scroll.

  var DRAW_ALL = 2000;
  var VIEW_MARGIN = 400;  // px above and below the view drawn in the windowed case

  function findLayer(doc) {
    var kit = ZVX.editorKit;
    var ov = doc && doc.body ? (doc.getElementById('zvx-overlay') ||
      (kit && typeof kit.ensureChrome === 'function' ? kit.ensureChrome(doc) : null)) : null;
    if (!ov) return null;
    var layer = ov.querySelector(':scope > .zvx-ov-find');
    if (!layer) {
      // Under the other layers: the frames and tags stay readable.
      layer = doc.createElement('div');
      layer.className = 'zvx-ov-find';
      ov.insertBefore(layer, ov.firstChild);
    }
    return { ov: ov, layer: layer };
  }

  function ensureFindCss(doc) {
    if (doc.getElementById('zvx-find-css') || !doc.head) return;
    var st = doc.createElement('style');
    st.id = 'zvx-find-css';
    st.setAttribute('data-zvx-runtime', '1');
    st.textContent = '#zvx-overlay .zvx-ov-find i{position:absolute;border-radius:2px;' +
        'background:rgba(255,214,0,.42);box-shadow:0 0 0 1px rgba(214,160,0,.55)}' +
      '#zvx-overlay .zvx-ov-find i.cur{background:rgba(255,120,0,.45);box-shadow:0 0 0 2px #f57c00}' +
      '@media print{#zvx-overlay .zvx-ov-find{display:none}}';
    doc.head.appendChild(st);
  }

  function clearHighlights() {
    var f = findLayer(frameDoc());
    if (f && f.layer) f.layer.innerHTML = '';
  }

  /** Index of the first match whose box ends below `y` (view pixels), in document order. */
  function firstBelow(y) {
    var lo = 0, hi = state.matches.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      var r = matchRange(state.matches[mid]);
      if (!r || screenBox(r).bottom < y) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  function boxesHtml(m, origin, cls) {
    var stored = matchRange(m);
    if (!stored) return '';
    var range = liveRange(stored);
    var at = range.startContainer.nodeType === 1 ? range.startContainer : range.startContainer.parentElement;
    var list = ZVX.geometry && at ? ZVX.geometry.rects(range, at) : Array.prototype.slice.call(range.getClientRects());
    var html = '';
    for (var i = 0; i < list.length; i++) {
      var r = list[i];
      if (r.width <= 0 && r.height <= 0) continue;
      html += '<i class="' + cls + '" style="left:' + (r.left - origin.left).toFixed(1) + 'px;top:' +
        (r.top - origin.top).toFixed(1) + 'px;width:' + Math.max(2, r.width).toFixed(1) + 'px;height:' +
        r.height.toFixed(1) + 'px"></i>';
    }
    return html;
  }

  /** Draws the marks of the matches again (after a search, a move or a layout change). */
  function paintHighlights() {
    var doc = frameDoc();
    var f = state.open ? findLayer(doc) : null;
    if (!f || !f.layer) { clearHighlights(); return; }
    ensureFindCss(doc);
    var n = state.matches.length;
    var from = 0, to = n;
    var win = doc.defaultView;
    if (n > DRAW_ALL && win) {
      from = firstBelow(-VIEW_MARGIN);
      to = from;
      var limit = win.innerHeight + VIEW_MARGIN;
      while (to < n && to - from < DRAW_ALL) {
        var r = matchRange(state.matches[to]);
        if (r && screenBox(r).top > limit) break;
        to++;
      }
    }
    var origin = f.ov.getBoundingClientRect();
    var html = '';
    for (var i = from; i < to; i++) if (i !== state.current) html += boxesHtml(state.matches[i], origin, 'a');
    // The current match last, so that it lies on top of its neighbours.
    if (state.matches[state.current]) html += boxesHtml(state.matches[state.current], origin, 'cur');
    ZVX.editorKit.setLayerHtml(f.layer, html);
  }

  function paintCurrent() { paintHighlights(); }

  var scrollPaint = false;

  /** The windowed case follows the view. */
  function onFrameScroll() {
    if (!state.open || state.matches.length <= DRAW_ALL || scrollPaint) return;
    scrollPaint = true;
    requestAnimationFrame(function () { scrollPaint = false; paintHighlights(); });
  }

  var scrollBound = null;  // the frame document whose scroll is watched

  function watchScroll() {
    var doc = frameDoc();
    if (!doc || doc === scrollBound) return;
    doc.addEventListener('scroll', onFrameScroll, true);
    scrollBound = doc;
  }

  function screenBox(stored) {
    var range = liveRange(stored);
    var list = range.getClientRects();
    var r = list.length ? list[0] : range.getBoundingClientRect();
    var at = range.startContainer.nodeType === 1 ? range.startContainer : range.startContainer.parentElement;
    return ZVX.geometry && at ? ZVX.geometry.toScreen(r, at) : r;
  }

  /** How many blocks of a long document must be drawn before the match can be shown. */
  function revealCost(m) {
    var r = matchRange(m);
    var lb = ZVX.laterBlocks;
    return r && lb && typeof lb.waitingBefore === 'function' ? lb.waitingBefore(r.startContainer) : 0;
  }

  function scrollToMatch(m) {
    var doc = frameDoc();
    var win = doc && doc.defaultView;
    var stored = matchRange(m);
    if (!stored || !win) return;
    // A match in a block or a table row of a long document not yet drawn: drawn now.
    if (ZVX.laterBlocks) ZVX.laterBlocks.reveal(stored.startContainer);
    if (ZVX.tableRows) ZVX.tableRows.reveal(stored.startContainer);
    var box = screenBox(stored);
    var h = win.innerHeight;
    var margin = Math.max(60, Math.min(180, Math.round(h / 4)));
    var dy = 0;
    if (box.top < margin) dy = box.top - margin;
    else if (box.bottom > h - margin) dy = box.bottom - (h - margin);
    if (Math.abs(dy) > 1) win.scrollBy(0, dy);
  }

  /**
   * Searches again. The current match becomes the first at or after the
   * anchor (the given one, else the previous current start, else 0),
   * wrapping to the first. While the flat text is not ready the search
   * waits for it (the count says so) and runs when it is.
   * @param {number} [anchor]
   * @param {boolean} [reveal]  scroll to the current match even where a
   *   long document must draw many blocks first (a move the user asked
   *   for); otherwise such a match waits for Enter
   */
  function search(anchor, reveal) {
    clearHighlights();
    var prev = state.matches[state.current];
    var prevStart = prev ? prev.s : (waiting && typeof waiting.anchor === 'number' ? waiting.anchor : null);
    state.matches = [];
    matchFlat = null;
    var re = compile(state, state);
    var page = framePage();
    if (!re || !page) {
      state.current = -1;
      state.busy = false;
      waiting = null;
      updateStatus();
      return;
    }
    var flat = flatNow(page, FIRST_SLICE_MS);
    if (!flat) {
      state.current = -1;
      state.busy = true;
      waiting = { anchor: typeof anchor === 'number' ? anchor : prevStart, reveal: !!reveal };
      updateStatus();
      return;
    }
    state.busy = false;
    waiting = null;
    matchFlat = flat;
    state.matches = collect(flat, re);
    var at = typeof anchor === 'number' ? anchor : (prevStart !== null ? prevStart : 0);
    state.current = -1;
    for (var i = 0; i < state.matches.length; i++) {
      if (state.matches[i].s >= at) { state.current = i; break; }
    }
    if (state.current < 0 && state.matches.length) state.current = 0;
    watchScroll();
    // The count first: a long document may still have to draw the match.
    updateStatus();
    trace('find-count ' + state.matches.length + ' ' + JSON.stringify(state.query));
    var cur = state.matches[state.current];
    state.unshown = !!cur && !reveal && revealCost(cur) > REVEAL_AT_ONCE;
    if (reveal) showMatch(cur);
    else if (!state.unshown) scrollToMatch(cur);
    paintHighlights();
  }

  /** Scrolls to the match; where many blocks must be drawn first, behind the busy sign. */
  function showMatch(m) {
    state.unshown = false;
    if (!m) return;
    if (revealCost(m) <= REVEAL_AT_ONCE || typeof ZVX.busy !== 'function' || typeof ZVX.paint !== 'function') {
      scrollToMatch(m);
      return;
    }
    var done = ZVX.busy(MSG_MOVING);
    if (typeof ZVX.busyNow === 'function') ZVX.busyNow();
    ZVX.paint().then(function () {
      try {
        if (state.matches[state.current] === m) {
          scrollToMatch(m);
          paintCurrent();
        }
      } finally {
        done();
      }
    });
  }

  /**
   * Moves the current match by delta (+1 next, -1 previous), wrapping
   * around; a current match not yet scrolled to is shown first.
   */
  function go(delta) {
    var n = state.matches.length;
    if (!n) return;
    if (state.unshown) {
      showMatch(state.matches[state.current]);
      paintCurrent();
      return;
    }
    state.current = ((state.current + (delta < 0 ? -1 : 1)) % n + n) % n;
    showMatch(state.matches[state.current]);
    paintCurrent();
    updateStatus();
  }

  /* }====================================================================
   * Replace
   * ==================================================================== */

  function canChange() {
    return !!ZVX.editor && typeof ZVX.editor.applyChange === 'function';
  }

  /** An open in-place edit ends first: the change must not snapshot editing marks. */
  function commitInlineEdit() {
    if (ZVX.inlineEdit && ZVX.inlineEdit.active && has(ZVX.inlineEdit, 'commit')) ZVX.inlineEdit.commit();
  }

  function applyOwnChange(fn) {
    selfChange = true;
    try { ZVX.editor.applyChange(fn); } finally { selfChange = false; }
  }

  function replaceOne() {
    if (editorMode() !== 'edit') { ZVX.toast(MSG_VIEW_MODE); return; }
    if (state.error) return;
    var m = state.matches[state.current];
    if (!m) { search(); return; }
    if (!canChange()) { ZVX.toast('この機能はまだ使えません'); return; }
    commitInlineEdit();
    // The commit may have changed the document: take the match afresh.
    m = state.matches[state.current];
    if (!m) return;
    var stored = matchRange(m);
    if (!stored) return;
    var text = expand(state.replaceStr, m.groups, state.regex);
    applyOwnChange(function () { replaceRange(liveRange(stored), text); });
    search(m.s + text.length, true);
    ZVX.toast('置換しました');
  }

  /**
   * Whether the pattern can look at text before the search position other
   * than through \b and \B (one character back, checked per pass). Such a
   * pattern is re-run on the rebuilt flat text after every replacement.
   */
  function looksBehind(source) {
    for (var i = 0; i < source.length; i++) {
      var c = source.charAt(i);
      if (c === '\\') { i++; continue; }
      if (c === '^' && source.charAt(i - 1) !== '[') return true;
      if (c === '(' && source.slice(i, i + 4) === '(?<=') return true;
      if (c === '(' && source.slice(i, i + 4) === '(?<!') return true;
    }
    return false;
  }

  var WORD_CHAR = /[A-Za-z0-9_]/;
  function wordness(ch) { return !!ch && WORD_CHAR.test(ch); }

  /**
   * Replaces every match, left to right, inside the caller's applyChange.
   * Each pass looks for the next match at or after the cursor in the text
   * as it now is. The text is kept up to date without walking the document
   * again: replacing a match that lies inside one block turns the flat text
   * into exactly before + replacement + after, so the search runs on the
   * unchanged tail of the text it started with, shifted by `delta`. Only
   * the character just before the cursor can differ for the pattern (\b,
   * \B); when its kind differs, or for a pattern that looks further back,
   * or after a match that crossed a block boundary, the flat text is
   * rebuilt from the document for that pass.
   * @param {{flat: Object, blocks: Map}} [first]  a flat text just built of this page
   * @returns {number} replacements made
   */
  function replaceAllIn(page, re, repl, regex, first) {
    var doc = page.ownerDocument;
    var blocks = first ? first.blocks : new Map();
    var behind = looksBehind(re.source);
    var flat, delta, override, changed;
    var cursor = 0;      // in positions of the text as it now is
    var newBefore = '';  // the character before the cursor in that text
    var count = 0;
    var work = doc.createRange();  // one live range for every pass

    function rebuild() {
      flat = buildFlat(page, blocks);
      delta = 0;         // current position = flat position + delta (for the rest of flat)
      override = null;   // {i, node, base}: segment i's rest now lives in node, offset = local - base
      changed = false;   // a replacement happened since the build
    }

    function segPoint(i, local) {
      if (override && override.i === i) return { node: override.node, offset: local - override.base };
      return { node: flat.segs[i].node, offset: local };
    }

    if (first && first.flat) {
      flat = first.flat;
      delta = 0;
      override = null;
      changed = false;
    } else {
      rebuild();
    }
    for (var pass = 0; pass < MAX_REPLACE_PASSES; pass++) {
      if (changed) {
        var from = cursor - delta;
        var oldBefore = from > 0 ? flat.text.charAt(from - 1) : '';
        if (behind || wordness(newBefore) !== wordness(oldBefore)) rebuild();
      }
      var at = cursor - delta;
      re.lastIndex = at;
      var m = re.exec(flat.text);
      if (m && m[0].length === 0 && m.index === at) {
        re.lastIndex = at + 1;
        m = at + 1 <= flat.text.length ? re.exec(flat.text) : null;
      }
      if (!m) break;
      var s = m.index, e = s + m[0].length;
      if (s === e) {
        cursor = s + delta + 1;
        newBefore = flat.text.charAt(s);
        continue;
      }
      var si = segIndex(flat.segs, s);
      var ei = segIndex(flat.segs, e - 1);
      var crosses = false;
      for (var k = si; k <= ei && !crosses; k++) if (!flat.segs[k].node) crosses = true;
      var t = expand(repl, Array.prototype.slice.call(m), regex);

      if (crosses) {
        // Deleting across blocks changes the block structure: the pass runs
        // on a fresh flat text with plain lookups, and the next one too.
        if (changed) { rebuild(); pass--; continue; }
        var range = rangeOf(flat.segs, s, e, doc);
        if (!range) { cursor = e; newBefore = flat.text.charAt(e - 1); continue; }
        replaceRange(range, t);
        count++;
        cursor = s + t.length;
        rebuild();
        newBefore = '';
        continue;
      }

      var a = segPoint(si, s - flat.segs[si].s);
      var endLocal = e - flat.segs[ei].s;
      var b = segPoint(ei, endLocal);
      var r = work;
      try {
        r.setStart(a.node, a.offset);
        r.setEnd(b.node, b.offset);
      } catch (err) {
        cursor = e + delta;
        newBefore = flat.text.charAt(e - 1);
        continue;
      }
      var inserted = replaceRange(r, t);
      count++;
      // Where the rest of the end segment lives now. Inside one node the
      // insertion split it: the rest is the node after the inserted one;
      // with nothing inserted the node keeps head + rest. Across nodes the
      // end node only lost its head.
      if (a.node === b.node) {
        if (inserted && inserted.nextSibling && inserted.nextSibling.nodeType === 3) {
          override = { i: ei, node: inserted.nextSibling, base: endLocal };
        } else {
          override = { i: ei, node: a.node, base: endLocal - a.offset };
        }
      } else {
        override = { i: ei, node: b.node, base: endLocal };
      }
      if (t) newBefore = t.charAt(t.length - 1);
      else if (s > at) newBefore = flat.text.charAt(s - 1);
      cursor = s + delta + t.length;
      delta += t.length - (e - s);
      changed = true;
    }
    return count;
  }

  function replaceAll() {
    if (editorMode() !== 'edit') { ZVX.toast(MSG_VIEW_MODE); return; }
    if (state.error) return;
    var re = compile(state, null);
    if (!re) return;
    if (!canChange()) { ZVX.toast('この機能はまだ使えません'); return; }
    commitInlineEdit();
    var page = framePage();
    if (!page) return;
    var probeBlocks = new Map();
    var probe = buildFlat(page, probeBlocks);
    var any = false;
    re.lastIndex = 0;
    var m;
    while ((m = re.exec(probe.text)) !== null) {
      if (m[0].length) { any = true; break; }
      re.lastIndex = m.index + 1;
    }
    if (!any) { ZVX.toast('一致がありませんでした'); return; }
    var count = 0;
    var repl = state.replaceStr;
    clearHighlights();
    state.matches = [];
    var regex = state.regex;
    applyOwnChange(function () {
      // Taking the undo entry does not touch the document: the probe's flat
      // text still describes it.
      var live = framePage();
      if (live) count = replaceAllIn(live, re, repl, regex, live === page ? { flat: probe, blocks: probeBlocks } : null);
    });
    search();
    ZVX.toast(count + ' 件を置換しました');
  }

  /* }====================================================================
   * Panel
   * ==================================================================== */

  function panelHtml() {
    return '<div class="zvx-find-head" id="zvxFindHead"><span class="zvx-find-title">検索と置換</span>' +
      '<button type="button" class="zvx-find-x" id="zvxFindClose" title="閉じる (Esc)">✕</button></div>' +
      '<div class="zvx-find-body">' +
      '<div class="zvx-find-row">' +
        '<button type="button" class="zvx-find-tgl" id="zvxFindTgl"></button>' +
        '<span class="zvx-find-qwrap"><input type="text" id="zvxFindQ" placeholder="検索する文字列" spellcheck="false" autocomplete="off">' +
          '<span class="zvx-find-count" id="zvxFindCount"></span></span>' +
        '<button type="button" class="zvx-find-opt" data-opt="caseSensitive" title="大文字と小文字を区別 (Alt+C)">Aa</button>' +
        '<button type="button" class="zvx-find-opt" data-opt="wholeWord" title="単語単位で検索 (Alt+W)">\\b</button>' +
        '<button type="button" class="zvx-find-opt" data-opt="regex" title="正規表現 (Alt+R)">.*</button>' +
        '<button type="button" class="zvx-find-nav" id="zvxFindPrev" title="前へ (Shift+Enter / Shift+F3)">▲</button>' +
        '<button type="button" class="zvx-find-nav" id="zvxFindNext" title="次へ (Enter / F3)">▼</button>' +
      '</div>' +
      '<div class="zvx-find-row" id="zvxFindRepRow">' +
        '<input type="text" id="zvxFindR" placeholder="置換後の文字列" spellcheck="false" autocomplete="off">' +
        '<button type="button" class="zvx-find-btn" id="zvxFindRepOne" title="現在の一致を置換">置換</button>' +
        '<button type="button" class="zvx-find-btn" id="zvxFindRepAll" title="すべて置換">全置換</button>' +
      '</div>' +
      '<div class="zvx-find-msg" id="zvxFindMsg"></div>' +
      '</div>';
  }

  function buildPanel() {
    panel = document.createElement('div');
    panel.className = 'zvx-find';
    panel.id = 'zvxFind';
    panel.innerHTML = panelHtml();
    document.body.appendChild(panel);
    var q = $('zvxFindQ');
    var r = $('zvxFindR');
    q.value = state.query;
    r.value = state.replaceStr;
    q.addEventListener('input', function () {
      state.query = q.value;
      trace('find-input ' + JSON.stringify(q.value));
      // Not a count of the text before the key while the text is still being read.
      if (q.value && (!kept || !kept.builder.flat)) {
        state.busy = true;
        updateStatus();
        warm();
      }
      if (typeTimer) clearTimeout(typeTimer);
      typeTimer = setTimeout(function () { typeTimer = null; search(0); }, TYPE_DELAY_MS);
    });
    r.addEventListener('input', function () { state.replaceStr = r.value; });
    q.addEventListener('keydown', function (e) { fieldKey(e, false); });
    r.addEventListener('keydown', function (e) { fieldKey(e, true); });
    $('zvxFindClose').addEventListener('click', close);
    $('zvxFindTgl').addEventListener('click', function () { setReplaceRow(!state.showReplace); updateStatus(); });
    $('zvxFindPrev').addEventListener('click', function () { go(-1); });
    $('zvxFindNext').addEventListener('click', function () { go(1); });
    $('zvxFindRepOne').addEventListener('click', replaceOne);
    $('zvxFindRepAll').addEventListener('click', replaceAll);
    Array.prototype.forEach.call(panel.querySelectorAll('.zvx-find-opt'), function (b) {
      b.addEventListener('click', function () { toggleOption(b.getAttribute('data-opt')); });
    });
    $('zvxFindHead').addEventListener('mousedown', startDrag);
    setReplaceRow(state.showReplace);
    syncOptionButtons();
  }

  function setReplaceRow(show) {
    state.showReplace = !!show;
    panel.classList.toggle('rep-off', !state.showReplace);
    var t = $('zvxFindTgl');
    t.textContent = state.showReplace ? '▾' : '▸';
    t.title = state.showReplace ? '置換欄を隠す' : '置換欄を表示';
  }

  function syncOptionButtons() {
    Array.prototype.forEach.call(panel.querySelectorAll('.zvx-find-opt'), function (b) {
      b.classList.toggle('on', !!state[b.getAttribute('data-opt')]);
    });
  }

  function toggleOption(name) {
    state[name] = !state[name];
    if (panel) syncOptionButtons();
    search(0);
  }

  function isComposing(e) { return e.isComposing || e.keyCode === 229; }

  /** Keys of the two fields; none of them reaches the web view's own find. */
  function fieldKey(e, inReplace) {
    if (isComposing(e)) return;
    var ctrl = e.ctrlKey || e.metaKey;
    var k = e.key;
    var lower = typeof k === 'string' ? k.toLowerCase() : '';
    var handled = true;
    if (k === 'Enter' && !ctrl && !e.altKey) {
      if (inReplace) replaceOne();
      else go(e.shiftKey ? -1 : 1);
    } else if (k === 'F3') {
      go(e.shiftKey ? -1 : 1);
    } else if (k === 'Escape') {
      close();
    } else if (ctrl && !e.altKey && lower === 'f') {
      focusField($('zvxFindQ'));
    } else if (ctrl && !e.altKey && lower === 'h') {
      setReplaceRow(true);
      updateStatus();
      focusField($('zvxFindR'));
    } else if (e.altKey && !ctrl && (e.code === 'KeyC' || lower === 'c')) {
      toggleOption('caseSensitive');
    } else if (e.altKey && !ctrl && (e.code === 'KeyW' || lower === 'w')) {
      toggleOption('wholeWord');
    } else if (e.altKey && !ctrl && (e.code === 'KeyR' || lower === 'r')) {
      toggleOption('regex');
    } else {
      handled = false;
    }
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  }

  function focusField(input) {
    if (!input) return;
    input.focus();
    input.select();
  }

  function updateStatus() {
    if (!panel) return;
    var count = $('zvxFindCount');
    var msg = $('zvxFindMsg');
    var q = $('zvxFindQ');
    var n = state.matches.length;
    var edit = editorMode() === 'edit';
    q.classList.toggle('err', !!state.error);
    msg.classList.remove('info');
    if (state.error) {
      count.textContent = 'エラー';
      msg.textContent = state.error;
    } else if (state.busy) {
      count.textContent = MSG_BUSY;
      msg.textContent = '';
    } else {
      count.textContent = n ? (state.current + 1) + ' / ' + n : (state.query ? '見つかりません' : '0 件');
      if (!edit && state.showReplace) {
        msg.textContent = MSG_VIEW_INFO;
        msg.classList.add('info');
      } else {
        msg.textContent = '';
      }
    }
    panel.classList.toggle('busy', !!state.busy);
    $('zvxFindPrev').disabled = !n;
    $('zvxFindNext').disabled = !n;
    $('zvxFindRepOne').disabled = state.current < 0 || !edit;
    $('zvxFindRepAll').disabled = !state.query || !!state.error || !edit;
  }

  // Dragging: the panel switches from right to left anchoring where it
  // stands, then follows the pointer, kept 4 px inside the window.
  function startDrag(e) {
    if (e.button !== 0 || e.target.closest('#zvxFindClose')) return;
    e.preventDefault();
    var box = panel.getBoundingClientRect();
    var dx = e.clientX - box.left, dy = e.clientY - box.top;
    panel.style.left = box.left + 'px';
    panel.style.top = box.top + 'px';
    panel.style.right = 'auto';
    function move(ev) {
      var w = panel.offsetWidth, h = panel.offsetHeight;
      var x = Math.max(4, Math.min(window.innerWidth - w - 4, ev.clientX - dx));
      var y = Math.max(4, Math.min(window.innerHeight - h - 4, ev.clientY - dy));
      panel.style.left = x + 'px';
      panel.style.top = y + 'px';
    }
    function up() {
      document.removeEventListener('mousemove', move, true);
      document.removeEventListener('mouseup', up, true);
    }
    document.addEventListener('mousemove', move, true);
    document.addEventListener('mouseup', up, true);
  }

  /**
   * Shows the panel; with focusReplace the replace row shows and its field
   * takes the focus.
   * @param {boolean} [focusReplace]
   */
  function open(focusReplace) {
    if (!panel) buildPanel();
    state.open = true;
    panel.classList.add('show');
    if (focusReplace) setReplaceRow(true);
    if (state.query) search(); else { updateStatus(); warm(); }
    // The field takes the focus at once: the keys typed right after Ctrl+F
    // must land in it even while the page is busy (reading a long
    // document's text, the panel's first paint) and a timer would run late;
    // until then they went to the document and were lost.
    var field = focusReplace ? $('zvxFindR') : $('zvxFindQ');
    focusField(field);
    var typed = field.value;
    setTimeout(function () {
      // Closed again before the delay ran out: the field stays unfocused.
      if (!state.open) return;
      // Once more after the opening key has been handled, in case its own
      // action moved the focus; a query typed meanwhile is neither
      // selected nor typed over.
      if (document.activeElement !== field) field.focus();
      if (field.value === typed) field.select();
    }, FOCUS_DELAY_MS);
  }

  function close() {
    state.open = false;
    state.busy = false;
    waiting = null;
    if (typeTimer) { clearTimeout(typeTimer); typeTimer = null; }
    if (panel) panel.classList.remove('show');
    clearHighlights();
    // A hidden field keeping the focus would swallow the editor's keys
    // (they count as typing in a field): hand the focus back to the document.
    if (panel && panel.contains(document.activeElement)) {
      document.activeElement.blur();
      var frame = document.getElementById('docFrame');
      try { if (frame && frame.contentWindow) frame.contentWindow.focus(); } catch (e) { /* a frame being rebuilt */ }
    }
  }

  function isOpen() { return state.open; }

  /** The frame was rebuilt: its ranges belong to the old document. */
  function onDocReset() {
    state.matches = [];
    state.current = -1;
    matchFlat = null;
    dropKept();
    if (!state.open) return;
    if (state.query) search(0); else updateStatus();
  }

  function onDocChanged() {
    if (!state.open || selfChange) return;
    search();
  }

  function onModeChanged() {
    if (state.open) updateStatus();
  }

  /** The overlay was redrawn after a layout change: the marks follow. */
  function onOverlayRefresh() {
    if (state.open && state.matches.length) paintHighlights();
  }

  ZVX.findPanel = {
    open: open, close: close, isOpen: isOpen, go: go, onOverlayRefresh: onOverlayRefresh,
    onDocReset: onDocReset, onDocChanged: onDocChanged, onModeChanged: onModeChanged,
    /** Pure pieces, exposed for tests and the benchmark. */
    _: { buildFlat: buildFlat, compile: compile, expand: expand, replaceAllIn: replaceAllIn, search: search, state: state,
      matchRange: matchRange }
  };
  ZVX.openFind = function (focusReplace) { open(!!focusReplace); };
})();
