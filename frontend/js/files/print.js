// Printing: the "print" action prints (or exports as PDF through the print
// dialog) the document frame alone, never the application around it.
//
// States: idle -> printing (from the action until "afterprint", or until the
// main window gets the focus back where "afterprint" never comes) -> guard
// (1200 ms) -> idle. While printing the native side answers close requests
// itself, so the native flag is set and awaited before the print starts (the
// print dialog may hold the native main thread). The guard keeps the page's
// own close check from acting on a close request that was queued during
// printing, after the user already said no to closing.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var GUARD_MS = 1200;

  function noop() {}

  var printing = false;
  var guardTimer = null;

  /** Ends the printing state and starts the guard anew. */
  function endPrinting() {
    if (keptIn) { unwrapKept(keptIn); keptIn = null; }
    if (ZVX.frameMedia) ZVX.frameMedia.setPrinting(false);
    if (!printing) return;
    printing = false;
    ZVX.host.setPrinting(false);
    if (guardTimer !== null) clearTimeout(guardTimer);
    guardTimer = setTimeout(function () { guardTimer = null; }, GUARD_MS);
  }

  /**
   * The paper the document prints on, as its @page rule names it. The web
   * view's print takes its paper from the native print operation, not from
   * that rule, so the native side gets it before the print dialog opens.
   */
  function printPaper() {
    var s = (ZVX.doc && ZVX.doc.settings) || null;
    var info = ZVX.paperInfo;
    return {
      paper: info && typeof info.paperKey === 'function' ? info.paperKey(s) : 'a4',
      orientation: s && s.orientation === 'landscape' ? 'landscape' : 'portrait'
    };
  }

  /**
   * Sets the printing state on or off.
   * @param {boolean} on
   * @returns {Promise<void>} settles once the native side knows (errors ignored)
   */
  function setPrinting(on) {
    if (!on) { endPrinting(); return Promise.resolve(); }
    // A guard still running from an earlier print is left alone.
    printing = true;
    return Promise.resolve(ZVX.host.setPrinting(true, printPaper())).then(noop, noop);
  }

  /** The fallback: the whole page; its failure is ignored. */
  function printPage() {
    try {
      window.addEventListener('afterprint', endPrinting, { once: true });
      window.print();
    } catch (e) { /* nothing more to try */ }
  }

  // ---- Headings kept with what follows ----------------------------------
  //
  // WebKitGTK prints without honouring break-after: avoid, so a heading may
  // end a page alone. For the print only, each heading and the short block
  // after it share a wrapper that may not break; they are unwrapped when
  // the print ends. The wrapper is no change of the document: it is made
  // and removed outside the history, and never saved.

  var KEEP_CLASS = 'zvx-print-keep';
  var HEADINGS = '.title-section, .title-lg, .title-md, .title-sm, h1, h2, h3, h4, h5';
  var KEEP_MAX_PX = 320;  // a longer block after a heading may start on the heading's page

  function keepHeadingsWithNext(doc) {
    var page = doc && doc.querySelector('.page');
    if (!page) return 0;
    var n = 0;
    Array.prototype.forEach.call(page.querySelectorAll(HEADINGS), function (h) {
      var next = h.nextElementSibling;
      if (!next || h.parentElement.classList.contains(KEEP_CLASS) || next.matches(HEADINGS)) return;
      if (h.parentElement.closest('.title-section') || next.offsetHeight > KEEP_MAX_PX) return;
      var wrap = doc.createElement('div');
      wrap.className = KEEP_CLASS;
      wrap.setAttribute('style', 'break-inside:avoid;page-break-inside:avoid');
      h.parentNode.insertBefore(wrap, h);
      wrap.appendChild(h);
      wrap.appendChild(next);
      n++;
    });
    return n;
  }

  function unwrapKept(doc) {
    if (!doc) return;
    Array.prototype.forEach.call(doc.querySelectorAll('.' + KEEP_CLASS), function (wrap) {
      while (wrap.firstChild) wrap.parentNode.insertBefore(wrap.firstChild, wrap);
      wrap.parentNode.removeChild(wrap);
    });
  }

  var keptIn = null;  // the frame document holding wrappers, while printing

  function frameWindow() {
    var frame = document.getElementById('docFrame');
    try { return frame && frame.contentWindow && frame.contentWindow.document ? frame.contentWindow : null; } catch (e) { return null; }
  }

  /** The "print" action. @returns {Promise<void>} settles once the print has been started. */
  function doPrint() {
    var win = frameWindow();
    if (!win) {
      return setPrinting(true).then(printPage);
    }
    try {
      win.addEventListener('afterprint', endPrinting, { once: true });
    } catch (e) {
      return setPrinting(true).then(printPage);
    }
    return setPrinting(true).then(function () {
      // An open drop-down of the toolbar would otherwise be drawn into the print.
      // The frame itself keeps the focus: blurring it would hand the focus to
      // this window, and that focus ends the printing state at once.
      var active = document.activeElement;
      var frame = document.getElementById('docFrame');
      if (active && active !== document.body && active !== frame && typeof active.blur === 'function') active.blur();
      if (ZVX.inlineEdit && typeof ZVX.inlineEdit.commitPending === 'function') ZVX.inlineEdit.commitPending();
      // Images an opened file left to load when seen must be on the paper.
      return ZVX.lazyImages.loadAll(win.document);
    }).then(function () {
      if (keepHeadingsWithNext(win.document)) keptIn = win.document;
      // The paper's size answers the rules that ask the size of the view.
      if (ZVX.frameMedia) ZVX.frameMedia.setPrinting(true);
      win.focus();
      win.print();
    }).then(null, printPage);
  }

  /** True while printing or while the guard after it runs: the close check refuses. */
  function printBlocksClose() { return printing || guardTimer !== null; }

  ZVX.doPrint = doPrint;
  ZVX.endPrinting = endPrinting;
  ZVX.setPrinting = setPrinting;
  ZVX.printBlocksClose = printBlocksClose;
  /** Pure pieces, exposed for tests. */
  ZVX.printKit = { keepHeadingsWithNext: keepHeadingsWithNext, unwrapKept: unwrapKept, printPaper: printPaper };
  Object.defineProperty(ZVX, 'printing', { get: function () { return printing; }, configurable: true });
})();
