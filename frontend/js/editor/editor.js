// Edit-mode core: ZVX.editor, the one entry through which the page changes
// the open document, with its undo history, the two modes and the binding of
// every editor listener to a freshly built document frame.
//
// The editor is split by concern; this file holds the state and the change
// road, and the others add their members to the same objects:
//   editor-normalize.js  the after-change normalisers (cells, list items, …)
//   editor-style.js      the editor stylesheet put into the frame
//   editor-select.js     selection, hover, frames, tag rows, breadcrumb
//   editor-ops.js        part operations and the parts clipboard
//   editor-zoom.js       document zoom and formatting marks
// They share ZVX.editorKit: the EditorState object and the frame look-ups.
//
// Invariants:
//  - Every change to the page is one applyChange: one undo entry (the page's
//    whole HTML plus the selection as index paths), then the normalisers, the
//    dirty mark and the redraw. Undo and redo restore such an entry.
//  - The two history stacks together never hold more than HISTORY_MAX entries.
//  - Undo and redo mark the document changed: after a save the screen and the
//    file differ again, and the close check must ask.
//
// Hooks for the context menu, key map and part activation. The core binds
// the frame's listeners; the bodies live with those components, which add
// these members to ZVX.editor (each call is skipped while it is missing):
//   handleKeydown(e)           the key map (frame keydown, capture phase)
//   onContextMenu(e)           right click in the frame (capture phase)
//   showCtxMenu(x, y, el)      opens the menu at app-window coordinates
//   hideCtx()                  closes the menu
//   activatePart(el, opts)     opens a part (double click, tag double click)
// and ZVX.blockBrowserNavKeys(e) and ZVX.inlineEdit.attach(doc).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var api = (ZVX.editor = ZVX.editor || {});
  var kit = (ZVX.editorKit = ZVX.editorKit || {});

  var HISTORY_MAX = 60;
  var HINT_EDIT = 'クリック=選択 / Ctrl+クリック=同階層の複数選択 / 右クリック=メニュー / ダブルクリック=その場で編集 / ' +
    'Ctrl+ダブルクリック・選択タグをダブルクリック=編集画面';
  var HINT_VIEW = '表示モード（出力されるHTMLのイメージ）';
  var MSG_NO_UNDO = 'これ以上元に戻せません';

  /**
   * EditorState: one per page, never persisted.
   * sel: selected parts, last = primary; clipboard: clean outer HTML of the
   * last copied parts (lives for the page's life, survives attach).
   */
  var state = {
    mode: 'edit',
    sel: [],
    hoverEl: null,
    clipboard: [],
    undoStack: [],
    redoStack: [],
    lastCtxTarget: null,
    tagChain: null,
    hoverChain: null,
    bcChain: null,
    lastTagClick: { el: null, time: 0, x: 0, y: 0 },
    lastOpenTime: 0,
    rangeAnchor: null,
    rangeFocus: null,
    lastOverWarn: null,
    corridorHold: false
  };

  /* {==================================================================
     Frame look-ups and small helpers
     =================================================================== */

  function frameEl() { return document.getElementById('docFrame'); }

  /** The document of the frame, or null. */
  function frameDoc() {
    var f = frameEl();
    try { return f && f.contentDocument ? f.contentDocument : null; } catch (e) { return null; }
  }

  /** The frame's window, or null. */
  function frameWin() {
    var fd = frameDoc();
    return fd ? fd.defaultView : null;
  }

  /** The frame's `.page`, or null. */
  function pageEl() {
    var fd = frameDoc();
    return fd && fd.body ? fd.body.querySelector('.page') : null;
  }

  function quiet(f) { try { return f(); } catch (e) { console.error('editor: ' + (e && e.message || e)); return undefined; } }

  /** Calls an optional function member of an owner; undefined when it is missing. */
  function callOpt(owner, name) {
    if (!owner || typeof owner[name] !== 'function') return undefined;
    var args = Array.prototype.slice.call(arguments, 2);
    return quiet(function () { return owner[name].apply(owner, args); });
  }

  function toast(text) { if (typeof ZVX.toast === 'function') ZVX.toast(text); }

  /** True while any dialog of the kit is open. */
  function modalOpen() { return !!document.querySelector('.zvx-modal'); }

  /** True when the node is inside the frame's current `.page` (the page itself included). */
  function inPage(el) {
    var page = pageEl();
    return !!el && !!page && (el === page || page.contains(el));
  }

  /* }================================================================== */

  /* {==================================================================
     Dirty mark and clean HTML
     =================================================================== */

  /** Marks the document changed: a new edit generation, the file label and the recovery copy. */
  function markDirty() {
    var doc = ZVX.doc;
    if (doc) {
      doc.editGen = (doc.editGen || 0) + 1;
      doc.dirty = true;
    }
    if (typeof ZVX.updateFileLabel === 'function') quiet(ZVX.updateFileLabel);
  }

  var EDIT_ATTRS = ['data-zvx-empty', 'data-zvx-over', 'data-zvx-rows'];

  /**
   * Part HTML without what exists only while editing: runtime elements, the
   * caret markers of in-place editing (empty spans) and the edit-only
   * attributes. Parsed inert (a template of this document).
   * @param {string} html
   * @returns {string}
   */
  function cleanHtml(html) {
    var tpl = document.createElement('template');
    tpl.innerHTML = html === null || html === undefined ? '' : String(html);
    var root = tpl.content;
    Array.prototype.forEach.call(root.querySelectorAll('[data-zvx-runtime], [data-zvx-caret]'), function (el) { el.remove(); });
    if (ZVX.lazyImages) ZVX.lazyImages.strip(root);
    if (ZVX.laterBlocks) ZVX.laterBlocks.strip(root);
    EDIT_ATTRS.forEach(function (name) {
      Array.prototype.forEach.call(root.querySelectorAll('[' + name + ']'), function (el) { el.removeAttribute(name); });
    });
    ZVX.leadBreaks.protect(root);
    return tpl.innerHTML;
  }

  /**
   * Keeps the anchor id and the inline spacing of a part an editor rebuilt.
   * Classes never travel: one the editor removed must stay removed.
   * @returns {Element} newEl
   */
  function carryOverAttrs(oldEl, newEl) {
    if (!oldEl || !newEl || oldEl.nodeType !== 1 || newEl.nodeType !== 1) return newEl;
    var id = oldEl.getAttribute('id');
    if (id && !newEl.hasAttribute('id')) newEl.setAttribute('id', id);
    var style = oldEl.getAttribute('style');
    if (style && style.trim() && !newEl.hasAttribute('style')) newEl.setAttribute('style', style);
    return newEl;
  }

  /* }================================================================== */

  /* {==================================================================
     Change road and history
     =================================================================== */

  /**
   * The after-change steps: dirty mark (unless restoring), normalisers,
   * vertical-writing overflow, overlay, find panel. With overlayInFrame the
   * overlay is drawn in the next frame, before it is painted.
   */
  function afterChange(withDirty, overlayInFrame) {
    if (withDirty) markDirty();
    var fd = frameDoc();
    var page = pageEl();
    if (!fd || !page) return;
    if (typeof kit.normalizeAll === 'function') quiet(function () { kit.normalizeAll(fd, page); });
    // Before anything measures: a long table is laid out only around the view.
    callOpt(ZVX.tableRows, 'update', fd);
    followPage(page);
    callOpt(ZVX.tateEditor, 'checkAll', fd);
    if (overlayInFrame) overlayNextFrame(fd);
    else if (typeof api.refreshOverlay === 'function') quiet(function () { api.refreshOverlay(); });
    callOpt(ZVX.findPanel, 'onDocChanged');
  }

  /**
   * Draws the overlay of fd in the next frame, unless the frame holds
   * another document by then; what the overlay draws a frame later at other
   * times (the formatting marks) goes into that same frame.
   */
  function overlayNextFrame(fd) {
    requestAnimationFrame(function () {
      if (frameDoc() !== fd || typeof api.refreshOverlay !== 'function') return;
      kit.inFrame = true;
      try {
        quiet(function () { api.refreshOverlay(); });
      } finally {
        kit.inFrame = false;
      }
    });
  }

  // Until the page is ready (its first document is being built), nothing
  // is on screen yet.
  function pageReady() { return document.body.getAttribute('data-zvx-ready') === '1'; }

  /** SelectionMark of an element: its index path from `.page`, or null outside it. */
  function markOf(el, page) {
    if (!el || el === page || !page.contains(el)) return null;
    var idx = [];
    for (var n = el; n && n !== page; n = n.parentElement) {
      var i = 0;
      for (var s = n.previousElementSibling; s; s = s.previousElementSibling) i++;
      idx.unshift(i);
    }
    return { idx: idx, tag: el.tagName.toUpperCase() };
  }

  /** The part a mark leads to: the full path with its tag, else the longest prefix that is a part. */
  function resolveMark(mark, page) {
    var partOf = ZVX.partOf || function () { return null; };
    for (var n = mark.idx.length; n >= 1; n--) {
      var el = page;
      for (var k = 0; k < n && el; k++) el = el.children[mark.idx[k]] || null;
      if (!el) continue;
      if (n === mark.idx.length && el.tagName.toUpperCase() !== mark.tag) continue;
      if (!partOf(el)) continue;
      return el;
    }
    return null;
  }

  function takeEntry(page) {
    var marks = [];
    state.sel.forEach(function (el) { var m = markOf(el, page); if (m) marks.push(m); });
    return { html: ZVX.leadBreaks.outerHtml(page), sel: marks };
  }

  function pushUndo() {
    var page = pageEl();
    if (!page) return;
    state.undoStack.push(takeEntry(page));
    while (state.undoStack.length > HISTORY_MAX) state.undoStack.shift();
    state.redoStack.length = 0;
  }

  /** True when two elements have the same tag and the same attributes with the same values. */
  function sameShell(a, b) {
    if (a.nodeType !== 1 || b.nodeType !== 1 || a.tagName !== b.tagName || a.attributes.length !== b.attributes.length) return false;
    for (var i = 0; i < a.attributes.length; i++) {
      var at = a.attributes[i];
      if (b.getAttribute(at.name) !== at.value) return false;
    }
    return true;
  }

  // Children replaced one by one at most (old and new counted together).
  // Each insertion or removal makes the engine look again at every sibling
  // after it, which in a long document costs more than building the page
  // anew beyond a few hundred.
  var PATCH_MAX = 200;

  /**
   * True when the document's node and the copy's are equal, apart from the
   * mark of a block not drawn yet: that mark is the screen's, and a block
   * drawn now stays drawn (the copy takes the node's mark when they are
   * otherwise equal).
   */
  function sameNode(a, b) {
    if (a.isEqualNode(b)) return true;
    var mark = ZVX.laterBlocks && ZVX.laterBlocks.MARK;
    if (!mark || a.nodeType !== 1 || b.nodeType !== 1 || a.hasAttribute(mark) === b.hasAttribute(mark)) return false;
    var had = b.hasAttribute(mark);
    if (had) b.removeAttribute(mark); else b.setAttribute(mark, '');
    if (a.isEqualNode(b)) return true;
    if (had) b.setAttribute(mark, ''); else b.removeAttribute(mark);
    return false;
  }

  /**
   * Makes the children of `cur` (in the document) those of `fresh` (a
   * parsed copy, whose nodes it takes): the equal runs at the start and at
   * the end stay, the children between are replaced by fresh's, and a
   * single element in between that kept its tag and attributes is patched
   * inside in the same way. Walked by sibling links, as the equal runs are
   * most of a long page. False, with nothing changed, when more than
   * PATCH_MAX children would be replaced.
   */
  function patchChildren(cur, fresh) {
    // The first children that differ (null: all equal up to the end).
    var a = cur.firstChild, b = fresh.firstChild;
    while (a && b && sameNode(a, b)) { a = a.nextSibling; b = b.nextSibling; }
    // The last children that differ, walking back no further than the equal start.
    var headA = a ? a.previousSibling : cur.lastChild, headB = b ? b.previousSibling : fresh.lastChild;
    var lastA = cur.lastChild, lastB = fresh.lastChild;
    while (lastA !== headA && lastB !== headB && sameNode(lastA, lastB)) { lastA = lastA.previousSibling; lastB = lastB.previousSibling; }
    var oldRun = [], newRun = [];
    if (lastA !== headA) for (var x = a; x !== lastA.nextSibling && oldRun.length <= PATCH_MAX; x = x.nextSibling) oldRun.push(x);
    if (lastB !== headB) for (var y = b; y !== lastB.nextSibling && newRun.length <= PATCH_MAX; y = y.nextSibling) newRun.push(y);
    if (oldRun.length === 1 && newRun.length === 1 && sameShell(oldRun[0], newRun[0])) return patchChildren(oldRun[0], newRun[0]);
    if (oldRun.length + newRun.length > PATCH_MAX) return false;
    var before = oldRun.length ? oldRun[oldRun.length - 1].nextSibling : (headA ? headA.nextSibling : cur.firstChild);
    for (var r = 0; r < oldRun.length; r++) cur.removeChild(oldRun[r]);
    for (var k = 0; k < newRun.length; k++) cur.insertBefore(newRun[k], before);
    return true;
  }

  /**
   * Puts the page back to a history entry. Only what differs is replaced:
   * the step back over a word typed into one paragraph of a long document
   * replaced all its paragraphs, and the engine styled and laid out every
   * one of them anew (well over a second for 100,000). The page ends up
   * node for node as the entry parses.
   */
  function restore(entry) {
    var fd = frameDoc();
    var page = pageEl();
    if (!fd || !page) return;
    var tpl = fd.createElement('template');
    tpl.innerHTML = entry.html;
    var fresh = tpl.content.firstElementChild;
    if (!fresh) return;
    // An entry of a long document holds the marks of blocks not drawn when
    // it was taken: what is drawn now stays drawn, the rest follows the view.
    var later = ZVX.laterBlocks;
    if (later) later.keepDrawn(fresh, page);
    // A field still open for typing (an undo from the native menu) closes
    // with the page it was opened in: that page is replaced whole.
    var ie = ZVX.inlineEdit;
    var typing = !!(ie && typeof ie.currentField === 'function' && ie.currentField());
    if (typing || !sameShell(page, fresh) || !patchChildren(page, fresh)) {
      page.replaceWith(fresh);
      page = fresh;
    }
    if (later) later.start(fd);
    // Elements may be gone: nothing may redraw from them.
    state.sel = [];
    state.hoverEl = null;
    state.corridorHold = false;
    afterChange(false);
    var found = [];
    entry.sel.forEach(function (m) { var el = resolveMark(m, page); if (el && found.indexOf(el) < 0) found.push(el); });
    if (found.length) {
      api.select(found);
      api.scrollPartIntoView(found[found.length - 1]);
    }
  }

  /**
   * The one undoable change: records the state, runs fn (which changes the
   * document synchronously and may set the selection), then the normalisers,
   * the dirty mark and the redraw. Without a page nothing happens.
   * @param {function():void} fn
   */
  function applyChange(fn) {
    if (!pageEl()) return;
    pushUndo();
    try {
      fn();
    } catch (e) {
      console.error('editor: change failed: ' + (e && e.message || e));
    }
    afterChange(true);
  }

  function undo() {
    var page = pageEl();
    if (!page) return;
    if (!state.undoStack.length) { toast(MSG_NO_UNDO); return; }
    state.redoStack.push(takeEntry(page));
    restore(state.undoStack.pop());
    markDirty();
  }

  function redo() {
    var page = pageEl();
    if (!page || !state.redoStack.length) return;
    state.undoStack.push(takeEntry(page));
    restore(state.redoStack.pop());
    markDirty();
  }

  /* }================================================================== */

  /* {==================================================================
     Modes and status hint
     =================================================================== */

  function setStatusHint(text) {
    var el = document.getElementById('statusHint');
    if (!el) return;
    el.textContent = text ? String(text) : (state.mode === 'view' ? HINT_VIEW : HINT_EDIT);
  }

  /** Switches between "edit" and "view"; anything else counts as "edit". */
  function setMode(mode) { switchMode(mode, true); }

  /**
   * The mode switch; without redraw the empty marks and the overlay are left
   * to the after-change steps that follow at once (binding a new frame), so
   * a large page is searched and measured once, not twice.
   */
  function switchMode(mode, redraw) {
    var m = mode === 'view' ? 'view' : 'edit';
    state.mode = m;
    var fd = frameDoc();
    if (fd && fd.body) fd.body.classList.toggle('zvx-edit', m === 'edit');
    state.hoverEl = null;
    state.corridorHold = false;
    if (m === 'view') callOpt(api, 'hideCtx');
    var be = document.getElementById('btnModeEdit');
    var bv = document.getElementById('btnModeView');
    if (be) be.classList.toggle('active', m === 'edit');
    if (bv) bv.classList.toggle('active', m === 'view');
    setStatusHint(null);
    var page = pageEl();
    if (m === 'edit') {
      if (redraw && page && typeof kit.markEmpty === 'function') quiet(function () { kit.markEmpty(page); });
      callOpt(ZVX.docapi, 'runtimeStop');
    } else {
      if (fd && fd.body) {
        Array.prototype.forEach.call(fd.body.querySelectorAll('[data-zvx-empty]'), function (el) {
          el.removeAttribute('data-zvx-empty');
        });
      }
      // Runtimes rebuild parts of the DOM; in edit mode their listeners would
      // bind twice and their elements become selectable.
      if (fd) callOpt(ZVX.docapi, 'runtimeStart', fd);
    }
    if (redraw && typeof api.refreshOverlay === 'function') quiet(function () { api.refreshOverlay(); });
    callOpt(ZVX.findPanel, 'onModeChanged');
    // The next start opens in this mode. Every frame build re-applies the
    // stored mode; only a real change is written (no key reads as "edit").
    if (ZVX.state) {
      if (!ZVX.state.ui || typeof ZVX.state.ui !== 'object') ZVX.state.ui = {};
      var stored = ZVX.state.ui.mode === 'view' ? 'view' : 'edit';
      if (stored !== m || (ZVX.state.ui.mode !== undefined && ZVX.state.ui.mode !== m)) {
        ZVX.state.ui.mode = m;
        if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon();
      }
    }
  }

  /* }================================================================== */

  /* {==================================================================
     Frame listeners
     =================================================================== */

  // Stable functions: adding the same listener twice to one document is a
  // no-op, so attach may run again on an unchanged frame without doubling.

  var relayoutPending = false;
  // Every change since the redraw was asked for was text typed into the
  // field open for typing in place: the redraw may then be the short one.
  var relayoutTyped = false;

  /** One overlay redraw on the next animation frame, however many ask for it. */
  function scheduleRelayout() { requestRelayout(false); }

  /**
   * As scheduleRelayout; `typed` when the change was text typed into the
   * open field. A key that leaves the field's box as it was moves nothing
   * else on the page, and the redraw after it (kit.refreshAfterTyping)
   * redraws only the field's own formatting marks.
   */
  function requestRelayout(typed) {
    relayoutTyped = (relayoutPending ? relayoutTyped : true) && !!typed;
    if (relayoutPending) return;
    relayoutPending = true;
    window.requestAnimationFrame(function () {
      relayoutPending = false;
      var typedOnly = relayoutTyped;
      relayoutTyped = false;
      if (typedOnly && typeof kit.refreshAfterTyping === 'function') quiet(kit.refreshAfterTyping);
      else if (typeof api.refreshOverlay === 'function') quiet(function () { api.refreshOverlay(); });
    });
  }

  var SCHEME_WEB = /^https?:\/\//i;

  /** View mode: web links go to the system browser, "#id" scrolls, nothing navigates the frame. */
  function onViewLinkClick(e) {
    if (state.mode !== 'view') return;
    var t = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    var a = t && t.closest ? t.closest('a[href]') : null;
    if (!a) return;
    e.preventDefault();
    var href = a.getAttribute('href') || '';
    if (SCHEME_WEB.test(href)) {
      if (ZVX.host && typeof ZVX.host.invoke === 'function') {
        Promise.resolve(ZVX.host.invoke('open_external', { url: href })).catch(function () {});
      }
      return;
    }
    if (href.charAt(0) !== '#') return;
    var fd = frameDoc();
    if (!fd) return;
    var id = href.slice(1);
    var target = fd.getElementById(id);
    if (!target) {
      var decoded = null;
      try { decoded = decodeURIComponent(id); } catch (err) { decoded = null; }
      if (decoded !== null) target = fd.getElementById(decoded);
    }
    if (target && ZVX.laterBlocks) ZVX.laterBlocks.reveal(target);
    if (target) target.scrollIntoView({ behavior: 'smooth', block: 'start' });
  }

  // Keys that the dialog's own keys act on; the rest only bring the focus over.
  function dialogKey(e) { return e.key === 'Escape' || e.key === 'Tab' || (e.key === 'Enter' && (e.ctrlKey || e.metaKey)); }

  /**
   * A key in the frame while a dialog is open belongs to the dialog (the
   * focus stayed in the frame, e.g. after a native menu opened the dialog):
   * the focus goes to the dialog and the dialog's keys act at once.
   */
  function keyToDialog(e) {
    if (typeof ZVX.focusTopModal !== 'function' || !ZVX.focusTopModal()) return false;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (dialogKey(e) && !e.isComposing) {
      document.dispatchEvent(new KeyboardEvent('keydown', {
        key: e.key, code: e.code, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey,
        bubbles: true, cancelable: true
      }));
    }
    return true;
  }

  function onKeydown(e) {
    if (keyToDialog(e)) return;
    if (typeof api.handleKeydown === 'function') api.handleKeydown(e);
  }
  function onBrowserKeys(e) { if (typeof ZVX.blockBrowserNavKeys === 'function') ZVX.blockBrowserNavKeys(e); }

  function onContextMenu(e) {
    // The web view's own menu offers reload; it never shows over the document.
    e.preventDefault();
    if (typeof api.onContextMenu === 'function') api.onContextMenu(e);
  }

  function onScroll() { callOpt(api, 'hideCtx'); }

  function onLoad(e) { if (e.target && e.target.tagName === 'IMG') scheduleRelayout(); }

  function onDragStart(e) { if (state.mode === 'edit') e.preventDefault(); }

  function onWheel(e) { if (typeof kit.onWheel === 'function') kit.onWheel(e); }

  function onResize() { if (typeof api.refreshOverlay === 'function') quiet(function () { api.refreshOverlay(); }); }

  var observer = null;

  function onMutations(records) {
    var fd = frameDoc();
    var ov = fd ? fd.getElementById('zvx-overlay') : null;
    var ie = ZVX.inlineEdit;
    var field = ie && typeof ie.currentField === 'function' ? ie.currentField() : null;
    var relayout = false, typed = !!field, nodesMoved = false;
    for (var i = 0; i < records.length; i++) {
      var t = records[i].target;
      if (ov && (t === ov || ov.contains(t))) continue;
      relayout = true;
      if (typed && !field.contains(t)) typed = false;
      // Nodes came or went: lists of the page's elements kept by the overlay are stale.
      if (!nodesMoved && records[i].type === 'childList') { kit.treeGen = (kit.treeGen || 0) + 1; nodesMoved = true; }
      if (nodesMoved && !typed) break;
    }
    if (relayout) requestRelayout(typed);
  }

  // Layout changes that touch no node of the page: text size and design
  // (attributes of the body), zoom (the root's style), a resized window or
  // page, fonts that arrive late. The overlay follows each at once instead
  // of at the next click. Its own drawing changes none of these, so the
  // redraw never feeds itself.
  var layoutWatch = null;

  function watchLayout(fd) {
    if (layoutWatch) {
      layoutWatch.attrs.disconnect();
      if (layoutWatch.sizes) layoutWatch.sizes.disconnect();
    }
    var attrs = new MutationObserver(scheduleRelayout);
    attrs.observe(fd.documentElement, { attributes: true, attributeFilter: ['class', 'style'] });
    attrs.observe(fd.body, { attributes: true, attributeFilter: ['class', 'style'] });
    var RO = fd.defaultView && fd.defaultView.ResizeObserver;
    var sizes = typeof RO === 'function' ? new RO(scheduleRelayout) : null;
    if (sizes) sizes.observe(fd.body);
    if (fd.fonts && typeof fd.fonts.addEventListener === 'function') fd.fonts.addEventListener('loadingdone', scheduleRelayout);
    layoutWatch = { attrs: attrs, sizes: sizes, page: null };
    followPage(pageEl());
  }

  /** Undo and redo put in a new page element: the size watch moves to it. */
  function followPage(page) {
    var w = layoutWatch;
    if (!w || !w.sizes || !page || w.page === page) return;
    if (w.page) w.sizes.unobserve(w.page);
    w.sizes.observe(page);
    w.page = page;
  }

  /** Binds the editor to the frame that was just (re)built; a fresh history and selection. */
  function attach() {
    var fd = frameDoc();
    if (!fd || !fd.body) return;
    state.sel = [];
    state.hoverEl = null;
    state.corridorHold = false;
    state.undoStack = [];
    state.redoStack = [];
    state.rangeAnchor = state.rangeFocus = null;
    state.lastOverWarn = null;
    state.lastCtxTarget = null;
    state.tagChain = state.hoverChain = state.bcChain = null;
    state.lastTagClick = { el: null, time: 0, x: 0, y: 0 };

    if (typeof kit.ensureChrome === 'function') quiet(function () { kit.ensureChrome(fd); });
    callOpt(ZVX.tableRows, 'update', fd);
    if (typeof kit.applyZoom === 'function') quiet(kit.applyZoom);

    var cap = true;
    if (typeof kit.onClick === 'function') fd.addEventListener('click', kit.onClick, cap);
    fd.addEventListener('click', onViewLinkClick, cap);
    if (typeof kit.onDblClick === 'function') fd.addEventListener('dblclick', kit.onDblClick, cap);
    if (typeof kit.onMouseOver === 'function') fd.addEventListener('mouseover', kit.onMouseOver, cap);
    if (typeof kit.onMouseMove === 'function') fd.addEventListener('mousemove', kit.onMouseMove, cap);
    fd.addEventListener('contextmenu', onContextMenu, cap);
    fd.addEventListener('keydown', onKeydown, cap);
    // In-place editing's keys run after the key map and before the browser-key block.
    callOpt(ZVX.inlineEdit, 'attach', fd);
    fd.addEventListener('keydown', onBrowserKeys, cap);
    fd.addEventListener('scroll', onScroll, cap);
    fd.addEventListener('load', onLoad, cap);
    fd.addEventListener('wheel', onWheel, { capture: cap, passive: false });
    fd.addEventListener('dragstart', onDragStart, cap);
    var fw = fd.defaultView;
    if (fw) fw.addEventListener('resize', onResize);

    if (observer) observer.disconnect();
    observer = new MutationObserver(onMutations);
    observer.observe(fd.body, { childList: true, subtree: true, characterData: true });
    watchLayout(fd);

    var ui = ZVX.state && ZVX.state.ui;
    switchMode(ui && ui.mode === 'view' ? 'view' : 'edit', false);
    // The new document of the start is measured and drawn in the first
    // frame: measuring it now would lay it out before the page is ready, and
    // the engine lays it out for that frame anyway. A file opened at the
    // start is laid out before ready, as a launch with it waits for.
    var fresh = !pageReady() && !(ZVX.doc && ZVX.doc.path);
    afterChange(false, fresh);
    callOpt(ZVX, 'hookFrameDnD');
    // Asked for last: the engine lays the document out to answer, and a
    // long document laid out before the mode and the normalisers above had
    // their say would be laid out all over again.
    if (fd.fonts && fd.fonts.ready) fd.fonts.ready.then(scheduleRelayout, function () {});
  }

  /**
   * What a frame build writes into the frame for the editor, so that the
   * attach that follows finds it in place (js/document/document.js,
   * frameChrome): the editor stylesheet, the overlay (the last child of
   * the body), the mode class of the stored mode and, unzoomed or zoomed
   * out, the zoom variables (zoomed in, they need the page's measured width
   * and come with the attach).
   */
  function frameChrome() {
    var ui = ZVX.state && ZVX.state.ui;
    var out = {
      css: typeof kit.editorCss === 'function' ? kit.editorCss() : null,
      overlay: typeof kit.overlayHtml === 'function' ? kit.overlayHtml() : null,
      bodyClass: ui && ui.mode === 'view' ? [] : ['zvx-edit'],
      rootVars: null
    };
    if (typeof kit.zoomVars === 'function') out.rootVars = kit.zoomVars();
    return out;
  }

  /* }================================================================== */

  /** The current mode, read only. */
  Object.defineProperty(api, 'mode', { get: function () { return state.mode; }, enumerable: true, configurable: true });
  /** The live selection list, read only. */
  Object.defineProperty(api, 'sel', { get: function () { return state.sel; }, enumerable: true, configurable: true });
  /** The internal parts clipboard, read only. */
  Object.defineProperty(api, 'clipboard', { get: function () { return state.clipboard; }, enumerable: true, configurable: true });

  api.attach = attach;
  api.frameChrome = frameChrome;
  api.setMode = setMode;
  api.applyChange = applyChange;
  api.markDirty = markDirty;
  api.undo = undo;
  api.redo = redo;
  api.cleanHtml = cleanHtml;
  api.carryOverAttrs = carryOverAttrs;
  api.setStatusHint = setStatusHint;

  kit.state = state;
  kit.HISTORY_MAX = HISTORY_MAX;
  kit.frameEl = frameEl;
  kit.frameDoc = frameDoc;
  kit.frameWin = frameWin;
  kit.pageEl = pageEl;
  kit.inPage = inPage;
  kit.quiet = quiet;
  kit.callOpt = callOpt;
  kit.toast = toast;
  kit.modalOpen = modalOpen;
  kit.scheduleRelayout = scheduleRelayout;
  kit.afterChange = afterChange;
  kit.markOf = markOf;
  kit.resolveMark = resolveMark;
})();
