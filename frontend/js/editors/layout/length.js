// The free length rule of the layout editors (heights, gaps, font sizes):
// a bare number is px, or a number with one CSS unit of a short list; any
// other text counts as not set, so nothing typed can break out of an inline
// style.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var BARE = /^-?\d+(\.\d+)?$/;
  var WITH_UNIT = /^-?(\d+(\.\d+)?|\.\d+)(px|vh|vw|em|rem|ch|cm|mm|in|pt|pc|%)$/i;

  /**
   * @param {*} text  what was typed
   * @param {{nonNegative?: boolean}} [opts]  refuse a negative bare number
   * @returns {string}  the length to write, or '' for not set
   */
  function freeLength(text, opts) {
    var t = String(text === undefined || text === null ? '' : text).trim();
    if (!t) return '';
    if (BARE.test(t)) {
      if (opts && opts.nonNegative && t.charAt(0) === '-') return '';
      return t + 'px';
    }
    return WITH_UNIT.test(t) ? t : '';
  }

  ZVX.freeLength = freeLength;
})();
