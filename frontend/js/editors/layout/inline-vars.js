// The inline CSS variables of a part (--cols-n, --tate-h, --lay-op …) as the
// layout editors read and write them: read trimmed, written only when the
// value differs, so a part whose values did not change keeps its style
// attribute byte for byte.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** The variable's text on the element's own style, trimmed; '' when absent. */
  function read(el, name) { return (el.style.getPropertyValue(name) || '').trim(); }

  /**
   * Sets the variable to value, or removes it for an empty value; a style
   * attribute left empty goes too.
   */
  function put(el, name, value) {
    if (value) {
      if (read(el, name) !== value) el.style.setProperty(name, value);
    } else if (el.style.getPropertyValue(name) !== '') {
      el.style.removeProperty(name);
      if (el.getAttribute('style') === '') el.removeAttribute('style');
    }
  }

  ZVX.inlineVars = { read: read, put: put };
})();
