// Opening a part: what a double click, Enter, Ctrl+Enter or F2 does with
// it. `openerOf` is the one answer both activation and the context menu's
// key hints ask, so a hint always names what the key really opens.
//
// Editors of other components are looked up when they are opened; one that
// is still loading is waited for, one that is missing answers with a toast
// instead of doing nothing.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var OPEN_GUARD_MS = 350;   // a tag double click fires twice; only the first opens
  var MSG_UNAVAILABLE = 'この機能はまだ使えません';

  /** PART_EDITORS: definition flag → editor member path; the order is the priority. */
  var PART_EDITORS = [
    ['illustEdit', 'illustEditor.open'], ['tableEdit', 'tableEditor.open'], ['treeEdit', 'treeEditor.open'],
    ['drawEdit', 'drawEditor.openFor'], ['qrEdit', 'qrEditor.open'], ['figureEdit', 'figureEditor.open'],
    ['videoEdit', 'videoEditor.open'], ['fileEdit', 'attachEditor.open'], ['galleryEdit', 'galleryEditor.open'],
    ['heroEdit', 'heroEditor.open'], ['layersEdit', 'layersEditor.open'], ['ganttEdit', 'ganttEditor.open'],
    ['pipelineEdit', 'pipelineEditor.open'], ['matrixEdit', 'matrixEditor.open'], ['colsEdit', 'colsEditor.open'],
    ['tateEdit', 'tateEditor.open'], ['pieEdit', 'pieEditor.open'], ['barEdit', 'barEditor.open'],
    ['radarEdit', 'radarEditor.open'], ['flowEdit', 'flowEditor.open'], ['nestedEdit', 'nestedEditor.open'],
    ['calendarEdit', 'calendarEditor.open'], ['timeschedEdit', 'timeschedEditor.open'], ['tocEdit', 'tocEditor.open']
  ];

  var lastOpenTime = 0;

  /**
   * Calls ZVX.<path>(args…), or tells that it is not there. A part editor
   * still loading right after the start is waited for (js/shell/later-scripts.js).
   */
  function run(path) {
    var args = Array.prototype.slice.call(arguments, 1);
    return ZVX.laterScripts.call(path, args, function () { ZVX.toast(MSG_UNAVAILABLE); });
  }

  function hasRealFields(def) {
    return !!def && !!((Array.isArray(def.fields) && def.fields.length) || def.listEdit || def.pairEdit || def.progressEdit);
  }

  /** Whether the definition opens the text-edit dialog. */
  function hasTextEdit(def) {
    if (!def || def.noTextEdit) return false;
    return hasRealFields(def) || (Array.isArray(def.options) && def.options.length > 0) || !!def.attrEdit;
  }

  /**
   * The caption of a part's edit action (also the text-edit dialog's title).
   * @param {Object} def
   * @returns {string}
   */
  function partEditLabel(def) {
    if (!def) return '編集';
    if (def.editLabel) return String(def.editLabel);
    if (hasRealFields(def)) return 'テキストを編集';
    if (Array.isArray(def.options) && def.options.length) {
      return def.options.map(function (o) { return o && o.label; }).filter(Boolean).join(' / ') + 'を編集';
    }
    return '編集';
  }

  /** The list that takes bulk input for the target, or null. */
  function bulkHostOf(target) {
    var def = ZVX.partOf(target);
    if (!def) return null;
    if (def.bulkList) return target;
    var p = target.parentElement;
    if (def.type === 'list-item' && p) {
      var pd = ZVX.partOf(p);
      if (pd && pd.bulkList) return p;
    }
    return null;
  }

  /**
   * PartOpener of a part: {kind, open}, or null.
   * @param {Element} target
   */
  function openerOf(target) {
    var def = target ? ZVX.partOf(target) : null;
    if (!def) return null;
    if (def.type === 'table-cell') {
      var table = target.closest('.tablewrap') || target.closest('table.table');
      return { kind: 'editor', open: function () { run('tableEditor.open', table || target); } };
    }
    if (def.type === 'calendar-cell') {
      return { kind: 'editor', open: function () { run('calendarEditor.editCell', target); } };
    }
    for (var i = 0; i < PART_EDITORS.length; i++) {
      if (def[PART_EDITORS[i][0]]) {
        var path = PART_EDITORS[i][1];
        return { kind: 'editor', open: function () { run(path, target); } };
      }
    }
    var host = bulkHostOf(target);
    if (host) return { kind: 'bulk', open: function () { run('bulkListDialog', host); } };
    if (hasTextEdit(def)) return { kind: 'text', open: function () { editPartDialogFor(target); } };
    if (def.linkEdit) return { kind: 'link', open: function () { run('linkDialog', target); } };
    return null;
  }

  /**
   * Opens the generated text-edit dialog for the element.
   * @param {Element} el
   * @param {Object} [opts]  `apply` replaces the default undoable apply
   */
  function editPartDialogFor(el, opts) {
    var def = el ? ZVX.partOf(el) : null;
    if (!def) return undefined;
    return run('_editPartDialog', el, def, opts || {});
  }

  /**
   * Opens a part: in place when the mouse was on one of its text fields
   * (only for parts whose opener is none, text or link, and never from a
   * key), else its opener.
   * @param {Element} target
   * @param {{viaKey?: boolean}} [opts]
   */
  function activatePart(target, opts) {
    if (!target || !ZVX.partOf(target)) return;
    var now = Date.now();
    if (now - lastOpenTime < OPEN_GUARD_MS) return;
    lastOpenTime = now;
    var opener = openerOf(target);
    var viaKey = !!(opts && opts.viaKey);
    if ((!opener || opener.kind === 'text' || opener.kind === 'link') && !viaKey) {
      var ie = ZVX.inlineEdit;
      if (ie && typeof ie.tryStart === 'function' && ie.tryStart(target)) return;
    }
    if (opener) opener.open();
  }

  ZVX.partEditLabel = partEditLabel;
  ZVX.editPartDialogFor = editPartDialogFor;
  ZVX.activatePart = activatePart;
  // The editor core opens parts (double click, tag double click) through this member.
  (ZVX.editor = ZVX.editor || {}).activatePart = activatePart;
  ZVX.openerOf = openerOf;
  ZVX.partOpen = { hasTextEdit: hasTextEdit, bulkHostOf: bulkHostOf, run: run, PART_EDITORS: PART_EDITORS };
})();
