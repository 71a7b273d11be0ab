// The line feed that opens a pre, textarea or listing. The HTML parser
// drops one line feed right after those start tags, and the browsers'
// serialisers no longer write the extra one that would make up for it, so
// markup written from the DOM and read again loses the first line break
// of such an element every time (a code block or ASCII art that starts
// with an empty line loses a line per save). Every road that writes markup
// to be parsed again (the saved file, the undo history, copies of parts)
// goes through ZVX.leadBreaks.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SELECTOR = 'pre, textarea, listing';

  function dropsBreak(el) {
    var first = el.firstChild;
    return !!first && first.nodeType === 3 && /^[\n\r]/.test(first.data);
  }

  function eachHolder(root, fn, withRoot) {
    if (withRoot && root.nodeType === 1 && root.matches(SELECTOR)) fn(root);
    var list = root.querySelectorAll ? root.querySelectorAll(SELECTOR) : [];
    for (var i = 0; i < list.length; i++) fn(list[i]);
  }

  function needsHelp(root, withRoot) {
    var found = false;
    eachHolder(root, function (el) { if (!found && dropsBreak(el)) found = true; }, withRoot);
    return found;
  }

  function addBreaks(root, withRoot) {
    eachHolder(root, function (el) { if (dropsBreak(el)) el.firstChild.data = '\n' + el.firstChild.data; }, withRoot);
    return root;
  }

  /**
   * Writes the extra line feed into every pre, textarea and listing of a
   * throwaway tree whose text starts with a line break, so that its
   * serialisation parses back to the text it has now. The tree's own text
   * changes: never call it on the document.
   * @param {Node} root  element, fragment or document
   * @returns {Node} root
   */
  function protect(root) { return root ? addBreaks(root, true) : root; }

  /** The element's outer HTML as the parser reads it back. */
  function outerHtml(el) {
    return needsHelp(el, true) ? addBreaks(el.cloneNode(true), true).outerHTML : el.outerHTML;
  }

  /**
   * The element's inner HTML as the parser reads it back. The element's own
   * start tag is not written, so only its descendants need the extra line feed.
   */
  function innerHtml(el) {
    return needsHelp(el, false) ? addBreaks(el.cloneNode(true), false).innerHTML : el.innerHTML;
  }

  /**
   * The text of a pre, textarea or listing as it goes between the start
   * and end tags of markup built as a string (already escaped).
   * @param {string} escaped
   * @returns {string}
   */
  function textContent(escaped) {
    return /^[\n\r]/.test(escaped) ? '\n' + escaped : escaped;
  }

  /**
   * Whether the element or one of its descendants needs the extra line
   * feed: its serialisation would not parse back to the text it has now.
   * @param {Element} el
   * @returns {boolean}
   */
  function needed(el) { return needsHelp(el, true); }

  ZVX.leadBreaks = { protect: protect, needed: needed, outerHtml: outerHtml, innerHtml: innerHtml, textContent: textContent };
})();
