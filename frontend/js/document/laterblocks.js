// A long document shows its first screens at once and the rest a little at
// a time, with the editor usable meanwhile.
//
// WebKitGTK lays out a page of 100,000 paragraphs in one go for over twenty
// seconds, with the window frozen and its title not yet set. An opened page
// whose body holds more than LONG_OVER blocks therefore keeps every block
// after the first FIRST in the document, in its place, but marked with
// data-zvx-later, which the frame's own rule leaves undrawn on screen
// (display: none); the marks come off in document order, a batch per frame,
// each batch sized to the time the one before took.
//
// Invariants:
// - Nothing is held outside the document: save, export, find, undo, print
//   and every reader of the page see every block in its order at any time.
//   Only the screen does not draw the marked ones yet (print media draws
//   them: the rule is for the screen only).
// - The marks exist in the live frame only: `strip` takes them off every
//   copy that leaves it (the export copy and part copies), and a file that
//   carries the attribute loses it when it is read.
// - What the user is taken to is drawn first: `reveal(el)` takes the marks
//   off everything up to el at once (find, links, the caret, scrolling to a
//   part).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MARK = 'data-zvx-later';
  var LONG_OVER = 1500;  // blocks of the page body up to which everything is drawn at once
  var FIRST = 300;       // blocks drawn at once: several screens of even short paragraphs
  var STEP_MS = 24;      // aimed at per batch (its layout and drawing included), leaving room for input
  var BATCH_MIN = 20, BATCH_MAX = 4000;

  /** The rule the shown frame carries. */
  var RULE = '@media screen{[' + MARK + ']{display:none!important}}';

  var run = null;  // { doc, queue, at, batch, timer, last } of the frame being filled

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

  function stop() {
    if (run && run.timer !== null) clearTimeout(run.timer);
    run = null;
  }

  /** The frame document that is shown now, or null. */
  function liveDoc() {
    var f = document.getElementById('docFrame');
    try { return f && f.contentDocument ? f.contentDocument : null; } catch (e) { return null; }
  }

  /** Takes the marks off the next `n` blocks of the queue; false when none is left. */
  function unmarkNext(n) {
    var q = run.queue;
    var done = 0;
    while (done < n) {
      if (run.at >= q.length) {
        // Blocks marked after the queue was made (an undo brought back an
        // older page, a copy of a marked block): one more look.
        q = run.queue = marked(run.doc);
        run.at = 0;
        if (!q.length) return false;
      }
      var el = q[run.at];
      if (!el.isConnected) { run.at = q.length; continue; }
      run.at++;
      if (el.hasAttribute(MARK)) { el.removeAttribute(MARK); done++; }
    }
    return true;
  }

  function schedule() {
    // After the next frame: the batch before it is laid out and drawn, and
    // the keys and clicks that came meanwhile have run.
    window.requestAnimationFrame(function () {
      if (!run) return;
      run.timer = setTimeout(step, 0);
    });
  }

  function step() {
    if (!run) return;
    run.timer = null;
    if (run.doc !== liveDoc()) { stop(); return; }
    var now = performance.now();
    if (run.last !== null) {
      var took = Math.max(1, now - run.last);
      run.batch = Math.max(BATCH_MIN, Math.min(BATCH_MAX, Math.round(run.batch * Math.min(2, STEP_MS / took))));
    }
    run.last = now;
    if (!unmarkNext(run.batch)) { finished(); return; }
    schedule();
  }

  function finished() {
    var waiting = run ? run.waiting : [];
    run = null;
    waiting.forEach(function (f) { f(); });
  }

  /**
   * Starts taking the marks off in the shown frame document; again after
   * an undo brought back a page with marks. Nothing to do without marks.
   * @param {Document} doc
   */
  function start(doc) {
    if (run && run.doc === doc) return;
    stop();
    if (!doc) return;
    var q = marked(doc);
    if (!q.length) return;
    run = { doc: doc, queue: q, at: 0, batch: 200, timer: null, last: null, waiting: [] };
    schedule();
  }

  /** True while blocks of the shown document wait to be drawn. */
  function pending() { return !!run && run.doc === liveDoc(); }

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
    if (!run || run.doc !== doc) start(doc);
    if (!run) { block.removeAttribute(MARK); return; }
    while (block.hasAttribute(MARK) && unmarkNext(BATCH_MAX)) { /* in document order, up to the block */ }
    block.removeAttribute(MARK);
  }

  /** Takes every mark off now (the whole document drawn). */
  function revealAll() {
    var doc = run ? run.doc : liveDoc();
    stop();
    if (doc) marked(doc).forEach(function (el) { el.removeAttribute(MARK); });
  }

  /** A promise that settles once every block of the shown document is drawn. */
  function whenDrawn() {
    if (!pending()) return Promise.resolve();
    return new Promise(function (resolve) { run.waiting.push(resolve); });
  }

  /** Takes the marks off a copy (an element or a fragment). */
  function strip(root) {
    if (root.nodeType === 1 && root.hasAttribute(MARK)) root.removeAttribute(MARK);
    Array.prototype.forEach.call(root.querySelectorAll('[' + MARK + ']'), function (el) { el.removeAttribute(MARK); });
  }

  ZVX.laterBlocks = {
    MARK: MARK,
    RULE: RULE,
    hold: hold,
    start: start,
    pending: pending,
    reveal: reveal,
    revealAll: revealAll,
    whenDrawn: whenDrawn,
    strip: strip
  };
})();
