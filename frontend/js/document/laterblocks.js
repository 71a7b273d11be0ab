// A long document shows its first screens at once and the rest a little at
// a time, with the editor usable meanwhile.
//
// WebKitGTK lays out a page of 100,000 paragraphs in one go for over twenty
// seconds, with the window frozen and its title not yet set. An opened page
// whose body holds more than LONG_OVER blocks therefore keeps every block
// after the first FIRST in the document, in its place, but marked with
// data-zvx-later, which the frame's own rule leaves undrawn on screen
// (display: none). The marks come off in document order, a batch at a time,
// as the view nears the end of what is drawn. Not in the background: each
// batch costs WebKitGTK tens of milliseconds more than its blocks' own
// layout (it walks the undrawn blocks after it), so drawing the rest
// unasked would keep the window busy for minutes and make keys wait.
//
// Invariants:
// - Nothing is held outside the document: save, export, find, undo, print
//   and every reader of the page see every block in its order at any time.
//   Only the screen does not draw the marked ones yet (print media draws
//   them: the rule is for the screen only).
// - The marks exist in the live frame only: `strip` takes them off every
//   copy that leaves it (the export copy and part copies), and a file that
//   carries the attribute loses it when it is read.
// - The drawn blocks of the body are its first ones: the marks come off in
//   document order, and what the user adds goes next to drawn blocks.
// - What the user is taken to is drawn first: `reveal(el)` takes the marks
//   off everything up to el at once (find, links, the caret, scrolling to a
//   part).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MARK = 'data-zvx-later';
  var LONG_OVER = 1500;  // blocks of the page body up to which everything is drawn at once
  var FIRST = 300;       // blocks drawn at once: several screens of even short paragraphs
  var BATCH = 400;       // blocks drawn at a time as the view nears the end of what is drawn
  var AHEAD = 3;         // view heights kept drawn below the view

  /** The rule the shown frame carries. */
  var RULE = '@media screen{[' + MARK + ']{display:none!important}}';

  var run = null;  // { doc, queue, at, ahead } of the shown frame while it holds marked blocks

  /** The element whose children are the document's blocks: the page body, else the page. */
  function blockHolder(page) {
    var kids = page.children;
    for (var i = 0; i < kids.length; i++) if (kids[i].classList.contains('page-body')) return kids[i];
    return page;
  }

  /**
   * Marks the blocks after the first FIRST of a long page that is not yet
   * shown (parsed, not in the frame). Returns how many were marked.
   * @param {Element} page
   */
  function hold(page) {
    var kids = blockHolder(page).children;
    if (kids.length <= LONG_OVER) return 0;
    for (var i = FIRST; i < kids.length; i++) kids[i].setAttribute(MARK, '');
    return kids.length - FIRST;
  }

  function marked(doc) { return Array.prototype.slice.call(doc.querySelectorAll('[' + MARK + ']')); }

  /** The frame document that is shown now, or null. */
  function liveDoc() {
    var f = document.getElementById('docFrame');
    try { return f && f.contentDocument ? f.contentDocument : null; } catch (e) { return null; }
  }

  function current() {
    if (run && run.doc !== liveDoc()) run = null;
    return run;
  }

  /** Takes the marks off the next `n` blocks in document order; false when none is left. */
  function unmarkNext(n) {
    var done = 0;
    while (done < n) {
      if (run.at >= run.queue.length) {
        // Blocks marked after the queue was made (an undo brought back an
        // older page): one more look.
        run.queue = marked(run.doc);
        run.at = 0;
        if (!run.queue.length) return false;
      }
      var el = run.queue[run.at];
      if (!el.isConnected) { run.at = run.queue.length; continue; }
      run.at++;
      if (el.hasAttribute(MARK)) { el.removeAttribute(MARK); done++; }
    }
    return true;
  }

  /** True when what is drawn ends less than AHEAD view heights below the view. */
  function nearEnd() {
    var win = run.doc.defaultView;
    var next = run.queue[run.at];
    if (!win || !next) return true;
    // The last drawn block before the next marked one.
    var prev = next.previousElementSibling;
    while (prev && prev.hasAttribute(MARK)) prev = prev.previousElementSibling;
    if (!prev) return true;
    var b = ZVX.geometry ? ZVX.geometry.box(prev) : prev.getBoundingClientRect();
    return b.bottom < win.innerHeight * (AHEAD + 1);
  }

  /** One batch when the view nears the end of what is drawn; again on the next frame while it still does. */
  function keepAhead() {
    if (!current() || run.ahead) return;
    run.ahead = true;
    window.requestAnimationFrame(function () {
      if (!current()) return;
      run.ahead = false;
      if (!nearEnd()) return;
      if (!unmarkNext(BATCH)) { run = null; return; }
      keepAhead();
    });
  }

  function onScroll() { keepAhead(); }

  /**
   * Follows the view of the shown frame document, whose long page was
   * marked by `hold`; again after an undo brought back a page with marks.
   * Nothing to do without marks.
   * @param {Document} doc
   */
  function start(doc) {
    run = null;
    if (!doc) return;
    var q = marked(doc);
    if (!q.length) return;
    run = { doc: doc, queue: q, at: 0, ahead: false };
    doc.addEventListener('scroll', onScroll, true);
    if (doc.defaultView) doc.defaultView.addEventListener('resize', onScroll);
    keepAhead();
  }

  /** True while blocks of the shown document wait to be drawn. */
  function pending() { return !!current(); }

  /**
   * Takes the marks off at once up to the element (itself, or the marked
   * block that holds it), so that it can be drawn, measured and scrolled to.
   * @param {Node} node
   */
  function reveal(node) {
    var el = node && node.nodeType === 1 ? node : node && node.parentElement;
    if (!el || !el.closest) return;
    var block = el.closest('[' + MARK + ']');
    if (!block) return;
    var doc = el.ownerDocument;
    if (!current()) start(doc);
    if (!run) { block.removeAttribute(MARK); return; }
    while (block.hasAttribute(MARK) && unmarkNext(BATCH)) { /* in document order, up to the block */ }
    block.removeAttribute(MARK);
    keepAhead();
  }

  /**
   * How many blocks `reveal(node)` would draw: 0 when the node is drawn.
   * A search asks before it takes the view to a match.
   * @param {Node} node
   */
  function waitingBefore(node) {
    var el = node && node.nodeType === 1 ? node : node && node.parentElement;
    var block = el && el.closest ? el.closest('[' + MARK + ']') : null;
    if (!block) return 0;
    if (!current()) start(el.ownerDocument);
    if (!run) return 1;
    // The queue is in document order: the block's place in it, by halves.
    var lo = run.at, hi = run.queue.length - 1;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      var q = run.queue[mid];
      if (q === block) { lo = hi = mid; break; }
      if (q.compareDocumentPosition(block) & 4 /* FOLLOWING */) lo = mid + 1; else hi = mid;
    }
    return Math.max(1, lo - run.at + 1);
  }

  /** Takes every mark off now (the whole document drawn). */
  function revealAll() {
    var doc = current() ? run.doc : liveDoc();
    run = null;
    if (doc) marked(doc).forEach(function (el) { el.removeAttribute(MARK); });
  }

  /**
   * An undo entry's page, about to replace the shown one: what is drawn now
   * stays drawn (the first blocks of its body, as many as the shown body
   * has drawn), so that the view does not jump.
   * @param {Element} fresh  the entry's page, not yet in the document
   * @param {Element} shown  the page it replaces
   */
  function keepDrawn(fresh, shown) {
    var kids = blockHolder(shown).children;
    var drawn = 0;
    while (drawn < kids.length && !kids[drawn].hasAttribute(MARK)) drawn++;
    if (drawn === kids.length) { strip(fresh); return; }
    var now = blockHolder(fresh).children;
    for (var i = 0; i < now.length && i < drawn; i++) now[i].removeAttribute(MARK);
  }

  /** Takes the marks off a copy (an element or a fragment). */
  function strip(root) {
    if (root.nodeType === 1 && root.hasAttribute(MARK)) root.removeAttribute(MARK);
    // A plain loop: a long document's copy has ten thousand marks, and a
    // call per element through forEach took about twice as long here.
    var marked = root.querySelectorAll('[' + MARK + ']');
    for (var i = 0; i < marked.length; i++) marked[i].removeAttribute(MARK);
  }

  ZVX.laterBlocks = {
    MARK: MARK,
    RULE: RULE,
    hold: hold,
    start: start,
    pending: pending,
    reveal: reveal,
    waitingBefore: waitingBefore,
    revealAll: revealAll,
    keepDrawn: keepDrawn,
    strip: strip
  };
})();
