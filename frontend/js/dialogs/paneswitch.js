// Pane switch (ZVX.attachPaneSwitch): F6 moves the focus between the tree
// pane and the edit pane of a tree-style editor dialog. F6 is the system's
// next-pane key and collides with no text editing, menu or function key
// these dialogs use.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /**
   * @param {Element} body the dialog body (the key works from either pane)
   * @param {{tree: function():Element, first?: function():Element}} options
   */
  function attachPaneSwitch(body, options) {
    var o = options || {};
    if (!body) return;
    body.addEventListener('keydown', function (e) {
      if (e.key !== 'F6' || e.ctrlKey || e.altKey || e.metaKey) return;
      e.preventDefault();
      e.stopPropagation();
      var tree = typeof o.tree === 'function' ? o.tree() : null;
      if (tree && !tree.contains(document.activeElement)) { tree.focus(); return; }
      var target = typeof o.first === 'function' ? o.first() : null;
      if (!target) target = body.querySelector('input:not([disabled]), textarea:not([disabled]), select:not([disabled])');
      if (!target) return;
      target.focus();
      if (typeof target.select === 'function') {
        try { target.select(); } catch (err) { /* not every input selects */ }
      }
    });
  }

  ZVX.attachPaneSwitch = attachPaneSwitch;
})();
