// The document frame's media rules that depend on the size of the view
// ("@media (max-width: 640px)"), answered once for the frame's size and
// held as "all" or "not all" until that size changes.
//
// With such a rule in its style sheets, WebKitGTK resolves the style of the
// whole frame again at every key typed, and with it walks every block of
// the page: about 12 ms a key in a document of 100,000 paragraphs (2 ms at
// 20,000), enough to make keys miss their frame. A rule held as "all" or
// "not all" no longer asks for that, and it applies exactly as its own
// query would: the query is asked again whenever the frame's view changes
// size, and a print gets the rules back as written, since a page has a size
// of its own.
//
// Only the live frame's rules change: the saved file's style sheet is built
// from the library's texts, never read back from the frame.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var VIEWPORT_FEATURE = /\b(width|height|aspect-ratio|orientation)\b/;

  var original = new WeakMap();  // CSSMediaRule -> its own media text
  var held = [];                 // the held rules of the watched frame
  var watched = null;            // { doc, win, observer }
  var printing = false;

  /** Every media rule of the sheets, nested ones too; a sheet that cannot be read is left out. */
  function mediaRules(doc) {
    var out = [];
    function walk(rules) {
      for (var i = 0; i < rules.length; i++) {
        var r = rules[i];
        if (r.media && typeof r.media.mediaText === 'string' && r.cssRules) out.push(r);
        if (r.cssRules) walk(r.cssRules);
      }
    }
    Array.prototype.forEach.call(doc.styleSheets, function (sheet) {
      try { walk(sheet.cssRules); } catch (e) { /* a sheet from elsewhere */ }
    });
    return out;
  }

  /** Each held rule as its query answers for the view now. */
  function answer() {
    var win = watched && watched.win;
    if (!win || typeof win.matchMedia !== 'function') return;
    held.forEach(function (r) {
      var text = original.get(r);
      var now = win.matchMedia(text).matches ? 'all' : 'not all';
      if (r.media.mediaText !== now) r.media.mediaText = now;
    });
  }

  /** Finds the rules to hold (sheets come and go with themes and designs) and answers them. */
  function hold() {
    if (!watched || printing) return;
    held = mediaRules(watched.doc).filter(function (r) {
      if (!original.has(r)) {
        if (!VIEWPORT_FEATURE.test(r.media.mediaText)) return false;
        original.set(r, r.media.mediaText);
      }
      return true;
    });
    answer();
  }

  // The first screen does not need the rules held (its own view is wide),
  // and walking every rule of the style library is a good part of building
  // the first document: during start-up the hold waits until the page is
  // ready, and the sheets added meanwhile are found then in one walk.
  var holdWaiting = false;

  function holdSoon() {
    if (holdWaiting) return;
    holdWaiting = true;
    var run = function () { holdWaiting = false; hold(); };
    if (typeof ZVX.afterStartUp === 'function') ZVX.afterStartUp(run); else run();
  }

  /** Every held rule back as written. */
  function release() {
    held.forEach(function (r) { r.media.mediaText = original.get(r); });
  }

  /**
   * A print of the frame begins (true) or ends (false): the rules are as
   * written meanwhile. The print action says so itself, since the engine's
   * print events do not come in every road to a print; they come too.
   * @param {boolean} on
   */
  function setPrinting(on) {
    if (!!on === printing) return;
    printing = !!on;
    if (printing) release(); else hold();
  }

  function onResize() { if (!printing) answer(); }
  function onBeforePrint() { setPrinting(true); }
  function onAfterPrint() { setPrinting(false); }

  /**
   * Holds the rules of a frame document just (re)built, and follows its
   * style sheets and its size from then on.
   * @param {Document} doc
   */
  function watch(doc) {
    var win = doc && doc.defaultView;
    var head = doc && doc.head;
    if (!win || !head) return;
    if (watched) watched.observer.disconnect();
    var observer = new MutationObserver(holdSoon);
    observer.observe(head, { childList: true, subtree: true, characterData: true });
    watched = { doc: doc, win: win, observer: observer };
    printing = false;
    // Rewriting the frame drops its window's listeners; the same function
    // added twice is one listener.
    win.addEventListener('resize', onResize);
    win.addEventListener('beforeprint', onBeforePrint);
    win.addEventListener('afterprint', onAfterPrint);
    holdSoon();
  }

  ZVX.frameMedia = { watch: watch, setPrinting: setPrinting };
})();
