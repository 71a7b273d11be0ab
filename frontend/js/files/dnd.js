// Drag and drop in the page. A page drop never tells a file's real path.
// Files dragged from a file manager are taken by the shell before the web
// view sees them (the web view hands them over without any file); it tells
// the page when such a drag enters and leaves (the drop veil shows) and
// sends the dropped paths as the file-drop window's event. Where a drag
// does reach the page as files, the page lays the file-drop window over
// itself ("armed"); that window takes the native drop and sends the paths
// back the same way. This file arms and disarms it, routes the dropped
// paths (a picker of an open dialog first, then documents), and handles the
// plain page drop (files without paths) of browser mode and of drops the
// file-drop window missed.
//
// Invariants:
// - A drop never replaces a document that has edits or a file: those files
//   open in new windows; behind an open dialog nothing opens at all.
// - Questions for several files are asked strictly one after another, and
//   new windows start 500 ms apart (web views started at nearly the same
//   moment collide over their data folder, and some never appear).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SPAWN_GAP_MS = 500;
  var TARGET_SELECTOR = '.zvx-imgpick, .zvx-trace-drop, .zvx-bg-drop, .zvx-csv-drop';
  var MSG_MODAL_OPEN = '開いている画面を閉じてから操作してください';
  var MSG_NOT_DOC = 'HTML（.html / .htm）または Markdown（.md）のファイルをドロップしてください';
  var MSG_NOTHING = 'HTML / Markdown をドロップするか、画像編集中に画像をドロップしてください';
  var MSG_MD_ONE = 'Markdown は1つずつ取り込みます（1つ目のみ）';

  function noop() {}
  function has(obj, name) { return !!obj && typeof obj[name] === 'function'; }
  function errText(err) { return ZVX.host.errorText(err); }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }

  var baseName = ZVX.files.baseName;  // js/files loads first

  /** @param {string} name */
  function isMarkdown(name) { return /\.(md|markdown|mdown|mkd)$/i.test(String(name || '')); }
  /** @param {string} name */
  function isHtml(name) { return /\.html?$/i.test(String(name || '')); }

  function carriesFiles(e) {
    var dt = e && e.dataTransfer;
    if (!dt || !dt.types) return false;
    return Array.prototype.indexOf.call(dt.types, 'Files') >= 0;
  }

  function modalOpen() { return !!document.querySelector('.zvx-modal'); }

  /**
   * The receiver of a dropped path among the drop targets, in document
   * order: the last one that accepts it, else the last one without an
   * acceptance test, else the last of all; null without targets.
   * @param {Element[]} targets
   * @param {string} path
   */
  function pickTarget(targets, path) {
    var willing = null, plain = null;
    targets.forEach(function (el) {
      if (typeof el.__zvxDropAccept === 'function') {
        var ok = false;
        try { ok = el.__zvxDropAccept(path) === true; } catch (e) { ok = false; }
        if (ok) willing = el;
      } else {
        plain = el;
      }
    });
    return willing || plain || (targets.length ? targets[targets.length - 1] : null);
  }

  /**
   * Where dropped HTML files go: the first into this window when it holds a
   * fresh document, the others (or all) into new windows.
   * @returns {{here: string|null, spawn: string[]}}
   */
  function planOpen(files, fresh) {
    if (!files.length) return { here: null, spawn: [] };
    return fresh ? { here: files[0], spawn: files.slice(1) } : { here: null, spawn: files.slice() };
  }

  /**
   * Which road dropped paths take: "target" (a drop target of the topmost
   * dialog takes the first), "blocked" (another dialog is open), "markdown"
   * (Markdown files and no HTML: the first is imported), "open" (the HTML
   * files open), or "nothing" (none of these kinds).
   * @param {string[]} paths
   * @param {{receiver: boolean, modal: boolean}} at
   */
  function roadOf(paths, at) {
    if (at.receiver) return 'target';
    if (at.modal) return 'blocked';
    var names = paths.map(baseName);
    if (names.some(isHtml)) return 'open';
    return names.some(isMarkdown) ? 'markdown' : 'nothing';
  }

  // ==== Veil and arming ==================================================

  var armed = false;
  var veilDepth = 0;

  function veil(on) {
    var v = document.getElementById('dropVeil');
    if (v) v.classList.toggle('show', !!on);
  }

  function arm() {
    if (armed) return;
    armed = true;
    try { ZVX.host.showFileDrop(); } catch (e) { /* ignored */ }
  }

  function disarm() {
    armed = false;
    try { ZVX.host.hideFileDrop(); } catch (e) { /* ignored */ }
  }

  // ==== Dropped file objects =============================================

  function readFileText(file) {
    if (typeof file.text === 'function') return file.text();
    return new Promise(function (resolve, reject) {
      var fr = new FileReader();
      fr.onload = function () { resolve(String(fr.result)); };
      fr.onerror = function () { reject(fr.error || new Error('読み込めません')); };
      fr.readAsText(file);
    });
  }

  /** Opens a file object of a page drop as the document. */
  function openDroppedFile(file) {
    var name = file && file.name ? String(file.name) : '';
    if (isMarkdown(name)) {
      return ZVX.confirmDiscard().then(function (ok) {
        if (!ok) return undefined;
        return ZVX.laterScripts.call('mdImport.importDropped', [file], function () { ZVX.toast('この機能はまだ使えません'); });
      });
    }
    if (!isHtml(name)) {
      ZVX.toast(MSG_NOT_DOC);
      return Promise.resolve();
    }
    var path = typeof file.path === 'string' && file.path ? file.path : null;
    var asked = path ? ZVX.confirmAlreadyOpen(path) : Promise.resolve(true);
    return asked.then(function (go) {
      if (!go) return false;
      return ZVX.confirmDiscard();
    }).then(function (go) {
      if (!go) return undefined;
      return readFileText(file).then(function (text) {
        ZVX.docapi.loadFromHtml(String(text), path, path ? null : name);
        if (has(ZVX, 'syncThemeSelects')) ZVX.syncThemeSelects();
        return ZVX.rememberStamp();
      }).then(function () {
        ZVX.toast('開きました: ' + name + (path ? '' : '（保存時に保存先を指定してください）'));
      }, function (err) {
        return ZVX.host.messageDialog('ファイルを開けませんでした:\n' + errText(err), 'Zentrivox');
      });
    });
  }

  /** The page's (or the frame's) drop event. */
  function onDrop(e) {
    veilDepth = 0;
    veil(false);
    if (!carriesFiles(e)) return;
    e.preventDefault();
    if (modalOpen()) return;
    var files = e.dataTransfer.files;
    if (!files || !files.length) return;
    openDroppedFile(files[0]).then(null, function (err) { console.error('drop: ' + errText(err)); });
  }

  // ==== Paths from the file-drop window ==================================

  function topmostModal() {
    var root = document.getElementById('zvx-modal-root');
    return (root && root.lastElementChild) || null;
  }

  /**
   * The drop targets that may take a dropped file: those of the topmost
   * dialog only, so that a file dropped on the drawing editor never lands in
   * the picker of the image dialog under it.
   */
  function topmostTargets() {
    var top = topmostModal();
    var all = Array.prototype.slice.call(document.querySelectorAll(TARGET_SELECTOR));
    return top ? all.filter(function (el) { return top.contains(el); }) : all;
  }

  function focusTopmostModal() {
    var top = topmostModal();
    if (!top) return;
    var ctl = top.querySelector('.zvx-modal-body input, .zvx-modal-body select, .zvx-modal-body textarea, button');
    if (ctl) ctl.focus();
  }

  /** Asks the already-open question for each file in turn; keeps the confirmed ones. */
  function confirmEach(paths) {
    var kept = [];
    return paths.reduce(function (chain, p) {
      return chain.then(function () {
        return Promise.resolve(ZVX.confirmAlreadyOpen(p)).then(function (ok) { if (ok) kept.push(p); }, noop);
      });
    }, Promise.resolve()).then(function () { return kept; });
  }

  function spawnAll(paths) {
    return paths.reduce(function (chain, p, n) {
      return chain.then(function () {
        // Every path here has had its already-open question.
        return Promise.resolve(ZVX.host.spawnNewWindow(p, n, true)).then(noop, noop).then(function () {
          if (n < paths.length - 1) return sleep(SPAWN_GAP_MS);
          return undefined;
        });
      });
    }, Promise.resolve());
  }

  /**
   * Routes the paths the file-drop window reports.
   * @param {string[]} paths
   * @returns {Promise<void>}
   */
  function onPathsDropped(paths) {
    disarm();
    veil(false);
    var list = (Array.isArray(paths) ? paths : []).filter(function (p) { return typeof p === 'string' && p; });
    if (!list.length) return Promise.resolve();
    ZVX.host.invoke('focus_main', {}).then(noop, noop);

    var receiver = pickTarget(topmostTargets(), list[0]);
    var takes = !!receiver && typeof receiver.__zvxOnDropPath === 'function';
    var road = roadOf(list, { receiver: takes, modal: modalOpen() });
    if (road === 'target') {
      try { receiver.__zvxOnDropPath(list[0]); } catch (e) { console.error('drop target: ' + errText(e)); }
      return Promise.resolve();
    }
    if (road === 'blocked') {
      focusTopmostModal();
      ZVX.toast(MSG_MODAL_OPEN);
      return Promise.resolve();
    }
    var html = list.filter(function (p) { return isHtml(baseName(p)); });
    var md = list.filter(function (p) { return isMarkdown(baseName(p)); });
    if (road === 'markdown') {
      return ZVX.confirmDiscard().then(function (ok) {
        if (!ok) return undefined;
        if (md.length > 1) ZVX.toast(MSG_MD_ONE);
        return ZVX.laterScripts.call('mdImport.importPathWithDialog', [md[0]], function () { ZVX.toast('この機能はまだ使えません'); });
      });
    }
    if (road === 'nothing') {
      ZVX.toast(MSG_NOTHING);
      return Promise.resolve();
    }
    return confirmEach(html).then(function (kept) {
      if (!kept.length) return undefined;
      var doc = ZVX.doc;
      var plan = planOpen(kept, !!doc && !doc.dirty && !doc.path);
      var here = plan.here ? ZVX.openPath(plan.here) : Promise.resolve();
      return Promise.resolve(here).then(noop, noop).then(function () { return spawnAll(plan.spawn); });
    });
  }

  // ==== Listeners ========================================================

  function onDragEnter(e) {
    if (!carriesFiles(e)) return;
    if (ZVX.host.isNative) { arm(); return; }
    if (modalOpen()) return;
    veilDepth++;
    veil(true);
  }

  function onDragLeave() {
    veilDepth = Math.max(0, veilDepth - 1);
    if (veilDepth === 0) veil(false);
  }

  function onDragOver(e) {
    if (!carriesFiles(e)) return;
    e.preventDefault();  // the web view would open the file itself
    if (ZVX.host.isNative) arm();
  }

  function onFrameDragOver(e) {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    if (ZVX.host.isNative) arm();
    else if (!modalOpen()) veil(true);
  }

  /** Installs the drop handling on the current document frame, once per frame document. */
  function hookFrameDnD() {
    var frame = document.getElementById('docFrame');
    var fd = null;
    try { fd = frame && frame.contentDocument; } catch (e) { fd = null; }
    if (!fd || fd._zvxDndHooked) return;
    fd._zvxDndHooked = true;
    fd.addEventListener('dragenter', function (e) { if (carriesFiles(e) && ZVX.host.isNative) arm(); });
    fd.addEventListener('dragover', onFrameDragOver);
    fd.addEventListener('dragleave', function () { veil(false); });
    fd.addEventListener('drop', onDrop);
  }

  var set = false;

  /** Start-up: the page listeners, the file-drop events and ZVX.hookFrameDnD. */
  function setupDnD() {
    if (set) return;
    set = true;
    window.addEventListener('dragenter', onDragEnter);
    window.addEventListener('dragleave', onDragLeave);
    window.addEventListener('dragover', onDragOver);
    window.addEventListener('drop', onDrop);
    ZVX.host.onFileDropped(function (paths) {
      onPathsDropped(paths).then(null, function (err) { console.error('file drop: ' + errText(err)); });
    }).then(null, function (err) { console.error('file-drop events: ' + errText(err)); });
    ZVX.host.onFileDropCancel(disarm).then(null, noop);
    if (has(ZVX.host, 'onFileDrag')) {
      // Behind an open dialog the veil would promise an opening that does
      // not come (the dialog's own drop target takes the file there).
      ZVX.host.onFileDrag(function (over) { veil(over && !modalOpen()); }).then(null, noop);
    }
  }

  ZVX.setupDnD = setupDnD;
  ZVX.hookFrameDnD = hookFrameDnD;
  ZVX.openDroppedFile = openDroppedFile;
  /** Pure helpers, exposed for tests. */
  ZVX.dnd = { isMarkdown: isMarkdown, isHtml: isHtml, pickTarget: pickTarget, planOpen: planOpen, roadOf: roadOf, onPathsDropped: onPathsDropped };
})();
