// Action dispatcher: ZVX.action(id), the page's single entry for the native
// menu's ids and the editor's file keys.
//
// Every call passes, in this order: the repeat filter (the same id within
// 350 ms is dropped; the time is taken before the checks, so a refused call
// counts too), the modal check (while any .zvx-modal exists nothing runs: the
// native menu lies outside the page, so a dialog's backdrop does not stop it),
// then the action. Actions look their components up when they run; one that
// is still loading right after the start is waited for, one that is missing
// answers with a toast instead of failing silently.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var REPEAT_MS = 350;
  var MSG_MODAL_OPEN = '開いている画面を閉じてから操作してください';
  var MSG_UNAVAILABLE = 'この機能はまだ使えません';

  var lastArrival = Object.create(null);  // id -> ms of its last arrival

  var member = ZVX.laterScripts.member;

  /**
   * Calls ZVX.<path>(args…), or tells that the component is not there. One
   * still loading right after the start (the importers) is waited for.
   */
  function run(path) {
    var args = Array.prototype.slice.call(arguments, 1);
    return ZVX.laterScripts.call(path, args, function () { ZVX.toast(MSG_UNAVAILABLE); });
  }

  function syncThemeSelects() {
    if (typeof ZVX.syncThemeSelects === 'function') ZVX.syncThemeSelects();
  }

  function confirmDiscard() {
    var fn = member('confirmDiscard');
    return fn ? fn() : Promise.resolve(!(ZVX.doc && ZVX.doc.dirty));
  }

  /** Editing actions act on the selection, which exists only in edit mode. */
  function editing(method) {
    return function () {
      var ed = ZVX.editor;
      if (!ed || typeof ed[method] !== 'function') { ZVX.toast(MSG_UNAVAILABLE); return undefined; }
      // Text typed into an open in-place field is one step of its own: a
      // menu command acts on the document with it, as the keys do.
      var inline = ZVX.inlineEdit;
      if (inline && typeof inline.commitPending === 'function') inline.commitPending();
      if (typeof ed.mode === 'function' ? ed.mode() === 'view' : ed.mode === 'view') ed.setMode('edit');
      return ed[method]();
    };
  }

  function showError(lead, err) {
    return ZVX.host.messageDialog(lead + '\n' + ZVX.host.errorText(err), 'Zentrivox');
  }

  // ORDER: the menu's own order (file, edit, tools, help).
  var ACTIONS = {
    new: function () {
      if (ZVX.host.isNative) return ZVX.host.spawnNewWindow(null, 0);
      run('docapi.newDocument');
      syncThemeSelects();
      return undefined;
    },
    open: function () { return run('doOpen'); },
    new_from_template: function () {
      return run('templateDialog', {
        onCreate: function (tpl) {
          return confirmDiscard().then(function (ok) {
            if (!ok) return false;
            ZVX.docapi.loadFromHtml(tpl.html, null, tpl.title || null);
            // A document made from a template always asks before it is closed unsaved.
            if (ZVX.doc) ZVX.doc.dirty = true;
            if (typeof ZVX.updateFileLabel === 'function') ZVX.updateFileLabel();
            syncThemeSelects();
            return true;
          });
        }
      });
    },
    import_md: function () {
      // The importer first: without it there is nothing to ask about.
      return ZVX.laterScripts.waitFor('mdImport.importDialog').then(function (importDialog) {
        if (!importDialog) { ZVX.toast(MSG_UNAVAILABLE); return undefined; }
        return confirmDiscard().then(function (ok) { if (ok) return importDialog(); });
      });
    },
    import_md_paste: function () { return run('mdImport.pasteDialog', { confirmDiscard: confirmDiscard }); },
    import_ai: function () {
      return run('aiImport.openDialog', {
        confirmDiscard: confirmDiscard,
        onLoaded: function () {
          if (typeof ZVX.updateFileLabel === 'function') ZVX.updateFileLabel();
          syncThemeSelects();
        }
      });
    },
    export_md: function () { return run('mdExport.exportDialog'); },
    save: function () { return run('doSave', false); },
    save_as: function () { return run('doSave', true); },
    save_template: function () { return run('saveTemplateDialog'); },
    print: function () { run('doPrint'); },  // not awaited: the print dialog holds the window
    page_setup: function () { return run('pageSetupDialog'); },
    head_props: function () { return run('headEditDialog'); },
    backup_manage: function () { return run('backup.manageDialog'); },
    undo: editing('undo'),
    redo: editing('redo'),
    cut: editing('cutSel'),
    copy: editing('copySel'),
    paste: editing('paste'),
    duplicate: editing('duplicateSel'),
    delete: editing('deleteSel'),
    find: function () { return run('openFind', true); },
    share_replace: function () { return run('shareReplace.dialog'); },
    settings: function () { return run('settingsDialog'); },
    custom_theme: function () { return run('customThemeDialog'); },
    custom_design: function () { return run('customDesignDialog'); },
    image_trace: function () { return run('imageTraceDialog'); },
    image_bg: function () { return run('imageBgDialog'); },
    anchor_list: function () { return run('anchorListDialog'); },
    page_scripts: function () { return run('pageScriptDialog'); },
    copy_skill_prompt: function () { return run('copySkillPrompt'); },
    copy_compact_skill: function () { return run('copyCompactSkill'); },
    manual: function () {
      return ZVX.host.invoke('open_manual', {}).then(null, function (err) {
        return showError('マニュアルを開けませんでした:', err);
      });
    },
    about: function () { return run('aboutDialog'); }
  };

  function modalOpen() { return !!document.querySelector('.zvx-modal'); }

  var CONTROL = 'input:not([disabled]), select:not([disabled]), textarea:not([disabled]), button:not([disabled])';

  /**
   * Focuses the first enabled control of the topmost dialog: its body first,
   * so the focus lands where the user was working and not on the head's
   * close button (an Enter there would throw the dialog's edits away).
   */
  function focusTopmostModal() {
    var root = document.getElementById('zvx-modal-root');
    var top = root && root.lastElementChild;
    if (!top) return;
    var body = top.querySelector('.zvx-modal-body');
    var foot = top.querySelector('.zvx-modal-foot');
    var ctl = (body && body.querySelector(CONTROL)) || (foot && foot.querySelector(CONTROL)) || top.querySelector(CONTROL);
    if (ctl) ctl.focus();
  }

  /**
   * Runs the action with this id. Resolves when the action has run, or at
   * once when it is dropped (repeat) or refused (a dialog is open).
   * @param {string} id
   * @returns {Promise<void>}
   */
  function action(id) {
    var key = String(id);
    var now = Date.now();
    var last = lastArrival[key];
    if (last !== undefined && now - last < REPEAT_MS) return Promise.resolve();
    lastArrival[key] = now;

    if (modalOpen()) {
      focusTopmostModal();
      ZVX.toast(MSG_MODAL_OPEN);
      return Promise.resolve();
    }
    var fn = Object.prototype.hasOwnProperty.call(ACTIONS, key) ? ACTIONS[key] : null;
    if (!fn) return Promise.resolve();
    return Promise.resolve()
      .then(fn)
      .then(function () {}, function (err) {
        // Each action reports its own failures; what still escapes is a
        // fault of the page, kept visible in the console.
        console.error('action ' + key + ' failed: ' + ZVX.host.errorText(err));
      });
  }

  ZVX.action = action;
})();
