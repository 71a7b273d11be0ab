// Large embedded images of an opened file load when they come into view.
//
// WebKitGTK reports every image load to the program's UI process with the
// whole address, which for an embedded image is all of its data, several
// times over; a file with forty images of a megabyte each spent about a
// second there before the window was ready. An opened file's large data:
// images therefore get loading="lazy", with data-zvx-lazy marking the ones
// this module marked, so that only those in view load at the start.
//
// Invariants:
// - The marks exist in the live frame only: `strip` takes both attributes
//   off the marked images of a copy, and every copy that leaves the frame
//   (save, recovery copy, backup, clipboard, user parts) passes through it.
//   An image that had a loading attribute of its own is never marked.
// - Printing draws every image: `loadAll` makes the marked images load now
//   and settles when each has loaded or failed.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MARK = 'data-zvx-lazy';
  var LAZY_MIN_CHARS = 64 * 1024;  // smaller images cost little and should not appear late
  var LOAD_WAIT_MS = 10000;

  function all(root, sel) { return Array.prototype.slice.call(root.querySelectorAll(sel)); }

  function unmark(img) {
    img.removeAttribute('loading');
    img.removeAttribute(MARK);
  }

  /**
   * Marks the large data: images under root (not yet in a shown document)
   * to load when seen. `knownLength(img, 'src')`, when given, tells the
   * length of a src put back after the parse (-1 when it does not know):
   * reading a value of a megabyte copies it, which for forty images cost
   * as much as everything else this module spares.
   */
  function defer(root, knownLength) {
    all(root, 'img[src^="data:" i]:not([loading])').forEach(function (img) {
      var n = knownLength ? knownLength(img, 'src') : -1;
      if (n < 0) n = img.getAttribute('src').length;
      if (n < LAZY_MIN_CHARS) return;
      img.setAttribute('loading', 'lazy');
      img.setAttribute(MARK, '1');
    });
  }

  /** Takes the marks off a copy (an element or a fragment): what this module added goes, nothing else. */
  function strip(root) { all(root, '[' + MARK + ']').forEach(unmark); }

  /**
   * Makes the marked images of a shown document load now.
   * @param {Document} doc
   * @returns {Promise<void>} settles when each has loaded or failed, or after LOAD_WAIT_MS
   */
  function loadAll(doc) {
    var imgs = doc ? all(doc, 'img[' + MARK + ']') : [];
    if (!imgs.length) return Promise.resolve();
    imgs.forEach(unmark);
    var loaded = Promise.all(imgs.map(function (img) {
      return typeof img.decode === 'function' ? img.decode().then(null, function () {}) : null;
    }));
    // A print a little early beats no print at all.
    var late = new Promise(function (resolve) { setTimeout(resolve, LOAD_WAIT_MS); });
    return Promise.race([loaded, late]).then(function () {});
  }

  ZVX.lazyImages = { MARK: MARK, defer: defer, strip: strip, loadAll: loadAll, LAZY_MIN_CHARS: LAZY_MIN_CHARS };
})();
