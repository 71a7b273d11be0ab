// The editor's keyboard map and the browser-key block.
//
// One handler serves the frame document (capture phase, bound for every
// new frame) and the app document (bubble phase, bound once). Its rules
// run in a fixed order of precedence; the first that matches handles the
// key (ORDER KEYMAP: the rule list in handleKeydown is that order). Ctrl
// means Ctrl or Meta; a modal is open while any .zvx-modal exists.
//
// The web view is the whole application: reload, history and pane keys
// would throw the page and the unsaved document away, so the block keeps
// them from the web view whatever has the focus.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var seenByMap = new WeakSet();    // an event reaches the map once, however it was bound
  var seenByBlock = new WeakSet();

  var access = ZVX.editorAccess;
  var has = access.has;
  var edCall = access.call;
  var mode = access.mode;
  function ed() { return ZVX.editor || null; }
  function primary() {
    var e = ed();
    if (has(e, 'primary')) return e.primary();
    return null;
  }
  function modalOpen() { return !!document.querySelector('.zvx-modal'); }
  var frameDoc = access.frameDoc;
  function ctx() { return ZVX.ctxMenu || null; }
  function ctxOpen() { return !!ctx() && ctx().isOpen(); }

  /** The key's letter in lower case, from the key or the physical key. */
  function letter(e) {
    if (typeof e.key === 'string' && e.key.length === 1) return e.key.toLowerCase();
    return /^Key[A-Z]$/.test(e.code || '') ? e.code.slice(3).toLowerCase() : '';
  }

  function toggleMode() {
    if (ZVX.inlineEdit && has(ZVX.inlineEdit, 'commitPending')) ZVX.inlineEdit.commitPending();
    edCall('setMode', mode() === 'edit' ? 'view' : 'edit');
  }

  /** In a vertical-writing block the text runs right to left: the arrows turn. */
  function primaryInTate() {
    var p = primary();
    var parent = p && p.parentElement;
    return !!parent && !!parent.closest('.zvx-tate');
  }

  /** Enter inline, Ctrl+Enter and Alt+Enter not inline. */
  function openFromKey(e, inline) {
    e.preventDefault();
    var p = primary();
    if (!p) return;
    var ie = ZVX.inlineEdit;
    if (inline && ie && ie.canInline(p) && ie.startForSelection(p)) {
      // In-place editing's own key handler sits later on the same document
      // and would split the paragraph with this very Enter.
      e.stopImmediatePropagation();
      return;
    }
    if (typeof ZVX.activatePart === 'function') ZVX.activatePart(p, { viaKey: true });
  }

  /** True when the key belongs to a field: inputs and editable content, except form fields in the frame in edit mode. */
  function inField(e) {
    var t = e.target;
    if (!t || t.nodeType !== 1) return false;
    var form = t.matches('input, textarea, select');
    if (!form && !t.isContentEditable) return false;
    if (form && t.ownerDocument === frameDoc() && mode() === 'edit') return false;
    return true;
  }

  /**
   * The key map. Handles a key at most once per event.
   * @param {KeyboardEvent} e
   */
  function handleKeydown(e) {
    if (seenByMap.has(e)) return;
    seenByMap.add(e);
    if (e.isComposing || e.keyCode === 229) return;
    var k = e.key;
    var ctrl = e.ctrlKey || e.metaKey;
    var alt = e.altKey, shift = e.shiftKey;
    var l = letter(e);
    var modal = modalOpen();
    var stop = function () { e.preventDefault(); e.stopPropagation(); };

    // 1-5: the open context menu takes the keys.
    if (ctxOpen()) {
      if (k === 'ArrowDown' || k === 'ArrowUp') { ctx().moveHighlight(k === 'ArrowDown' ? 1 : -1); stop(); return; }
      if (k === 'Home' || k === 'End') { ctx().highlightEdge(k === 'Home'); stop(); return; }
      if (k === 'Enter' || k === ' ') { ctx().runHighlighted(); stop(); return; }
      if (k === 'Escape') { ctx().hide(); stop(); return; }
      if (k === 'Tab') { stop(); return; }
    }
    // 6: search works on the main document only.
    if (modal && (k === 'F3' || (ctrl && !alt && (l === 'f' || l === 'h')))) { e.preventDefault(); return; }
    // 7
    if (!modal && ((k === 'F10' && shift) || k === 'ContextMenu')) {
      stop();
      if (mode() === 'edit' && ctx()) ctx().openForSelection();
      return;
    }
    // 8: the web view's own print, save, new-window and open must never run.
    if (ctrl && !alt && (l === 'p' || l === 's' || l === 'n' || l === 'o')) {
      e.preventDefault();
      if (!modal && typeof ZVX.action === 'function') {
        ZVX.action(l === 'p' ? 'print' : l === 's' ? (shift ? 'save_as' : 'save') : l === 'n' ? 'new' : 'open');
      }
      return;
    }
    // 9
    if (ctrl && shift && !alt && (e.code === 'Digit8' || k === '8' || k === '(' || k === '*')) {
      e.preventDefault();
      if (!modal) edCall('toggleFmtMarks');
      return;
    }
    // 10, 11
    if (inField(e)) return;
    if (modal) return;

    var handled = true;
    var find = ZVX.findPanel;
    if (ctrl && l === 'e') toggleMode();                                         // 12
    else if (ctrl && !alt && (l === 'f' || l === 'h')) {                       // 13
      ZVX.partOpen.run('openFind', l === 'h');
    } else if (k === 'F3') {                                                     // 14
      if (find && find.isOpen()) find.go(shift ? -1 : 1);
      else ZVX.partOpen.run('openFind', false);
    } else if (k === 'Escape' && find && find.isOpen()) {                        // 15
      find.close();
      return;
    } else if (ctrl && (k === '+' || k === '=')) edCall('zoomBy', 0.1);             // 16
    else if (ctrl && (k === '-' || k === '_')) edCall('zoomBy', -0.1);
    else if (ctrl && k === '0') edCall('setDocZoom', 1);
    else handled = false;
    if (handled) { e.preventDefault(); return; }

    if (mode() === 'view') return;                                               // 17

    handled = true;
    if (ctrl && l === 'a') edCall('selectSiblings');                             // 18
    else if (ctrl && alt && l === 'c') edCall('copyText', shift);             // 19
    else if (ctrl && alt && l === 'm') edCall('copyMd');
    else if (ctrl && !alt && l === 'c') { ownCopy(e, edCall('copySel')); return; }  // 20
    else if (ctrl && l === 'x') { ownCopy(e, edCall('cutSel')); return; }
    else if (ctrl && l === 'v') edCall('paste', alt ? 'after' : shift ? 'inside' : 'before');  // 21
    else if (ctrl && l === 'd') edCall('duplicateSel');                          // 22
    else if (ctrl && l === 'z') edCall('undo');
    else if (ctrl && l === 'y') edCall('redo');
    else if (ctrl && k === 'Enter') { openFromKey(e, false); return; }           // 23
    else if (k === 'Insert' && !shift && !(ctrl && !alt)) {                      // 24
      var where = ctrl && alt ? 'inside' : alt ? 'after' : 'before';
      ZVX.partOpen.run('insertPartDialog', primary(), where);
    } else if (k === 'F2' && !ctrl && !alt && !shift) {                           // 25
      if (ZVX.inlineEdit) ZVX.inlineEdit.startForSelection();
    } else if (alt && !ctrl && k === 'Enter') { openFromKey(e, false); return; } // 26
    else if (k === 'Delete') { edCall('deleteSel'); return; }                    // 27
    else if (k === 'Escape') { edCall('select', []); if (ctx()) ctx().hide(); return; }  // 28
    else if (ctrl && (k === 'ArrowUp' || k === 'ArrowDown')) edCall('moveSel', k === 'ArrowUp' ? -1 : 1);  // 29
    else if (ctrl && (k === 'ArrowRight' || k === 'ArrowLeft') && primaryInTate()) {                      // 30
      edCall('moveSel', k === 'ArrowRight' ? -1 : 1);
    } else if (shift && !ctrl && !alt && (k === 'ArrowUp' || k === 'ArrowDown')) {                         // 31
      edCall('rangeStep', k === 'ArrowUp' ? -1 : 1);
    } else if (!ctrl && !alt && !shift && /^Arrow/.test(k)) navigate(k);         // 32
    else if (k === 'Enter' && !ctrl && !alt && !shift) { openFromKey(e, true); return; }  // 33
    else handled = false;
    if (handled) e.preventDefault();
  }

  /**
   * Ctrl+C and Ctrl+X keep the web view's own copy, for text selected where
   * no part is, unless the editor copied parts: that copy wrote the system
   * clipboard natively, and WebKitGTK's copy, running after the key, would
   * put its private pasteboard data over it.
   */
  function ownCopy(e, tookKey) {
    if (tookKey === true) e.preventDefault();
  }

  function navigate(k) {
    var p = primary();
    var tate = !!p && primaryInTate() && !p.classList.contains('zvx-tate');
    var dir = tate
      ? { ArrowRight: 'prev', ArrowLeft: 'next', ArrowUp: 'out', ArrowDown: 'in' }[k]
      : { ArrowUp: 'prev', ArrowDown: 'next', ArrowLeft: 'out', ArrowRight: 'in' }[k];
    if (dir === 'prev') edCall('navSibling', -1);
    else if (dir === 'next') edCall('navSibling', 1);
    else if (dir === 'out') edCall('navParent');
    else if (dir === 'in') edCall('navChild');
  }

  /**
   * The browser-key block: F6, F5, Ctrl+R and Alt+Left/Right never reach
   * the web view. Plain F5 without a dialog toggles the mode.
   * @param {KeyboardEvent} e
   */
  function blockBrowserNavKeys(e) {
    if (seenByBlock.has(e)) return;
    seenByBlock.add(e);
    var k = e.key;
    var ctrl = e.ctrlKey || e.metaKey;
    if (k === 'F6' && !ctrl && !e.altKey && !e.shiftKey) {
      // Pane switching leaves the window dark; tree editors still get the key.
      e.preventDefault();
      return;
    }
    var reload = k === 'F5' || (ctrl && (k === 'r' || k === 'R')) || (e.altKey && (k === 'ArrowLeft' || k === 'ArrowRight'));
    if (!reload) return;
    e.preventDefault();
    e.stopPropagation();
    if (k === 'F5' && !ctrl && !e.shiftKey && !e.altKey && !modalOpen()) toggleMode();
  }

  document.addEventListener('keydown', blockBrowserNavKeys, true);
  document.addEventListener('keydown', handleKeydown, false);

  ZVX.blockBrowserNavKeys = blockBrowserNavKeys;
  ZVX.keymap = { handleKeydown: handleKeydown };
  // The editor core binds the frame's keys to this member (capture phase).
  (ZVX.editor = ZVX.editor || {}).handleKeydown = handleKeydown;
})();
