// Open and save in the page: opening a file by path and through the "open"
// action, the questions before unsaved changes are discarded and before a
// file that is already open somewhere is opened again, the proposed save
// target, the save road, the stylesheet files of minimal pages, the watch
// for changes made by other programs, and the close check.
//
// Invariants:
// - One save at a time. `savingNow` spans a save from its first step to its
//   end; a second save asked for meanwhile is refused with a toast, so two
//   writes of one document never interleave. While it is set the watch and
//   the recovery copy stand still: this window's own write must never look
//   like another program's change.
// - Until `write_text_file` has answered, a failed save leaves the document
//   as it was (path, head extras, dirty); after it, nothing is rolled back
//   (the file is written, and a rollback would aim the next save at the
//   previous file).
// - The document is captured at the start of a save; a document replaced
//   while the write was pending keeps its own state.
// - The watch and the close check each keep at most one question open.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // ==== Constants and pure helpers =======================================

  var WATCH_MS = 5000;
  var UNTITLED = '無題';
  var MSG_SAVE_RUNNING = '保存中です。終わるまでお待ちください';
  var MSG_BACKUP_FAILED = 'バックアップに失敗しました（前の内容は残っていません）';
  var MSG_DOC_REPLACED = '保存の途中で文書が入れ替わったため、保存をやめました';
  /** Characters that may not stand in a file name; a title loses them. */
  var NAME_FORBIDDEN = /[\\/:*?"<>|]/g;

  function noop() {}
  function has(obj, name) { return !!obj && typeof obj[name] === 'function'; }
  function invoke(cmd, args, options) { return ZVX.host.invoke(cmd, args || {}, options); }

  /**
   * While the shell keeps a trace, one line per step of a save with the
   * moment on the clock the native side shares (ms since 1970), so that a
   * benchmark of the real program can tell where a save's time goes.
   */
  function saveStep(name) {
    if (ZVX.tracing !== true) return;
    var t = (performance.timeOrigin || 0) + performance.now();
    invoke('zvx-shell:trace', { line: 'save-step ' + name + ' ' + t.toFixed(1) }).catch(noop);
  }
  function errText(err) { return ZVX.host.errorText(err); }

  /** The text after the last "\" or "/" of a path. */
  function baseName(path) {
    var s = String(path || '');
    return s.slice(Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/')) + 1);
  }

  /** The folder of a path with its trailing separator; empty without one. */
  function folderOf(path) {
    var s = String(path || '');
    var i = Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/'));
    return i < 0 ? '' : s.slice(0, i + 1);
  }

  /** The name every message uses: file name of the path, else the display name, else "無題". */
  function docName(doc) {
    if (!doc) return UNTITLED;
    if (doc.path) return baseName(doc.path) || UNTITLED;
    return doc.displayName ? String(doc.displayName) : UNTITLED;
  }

  /** Paths compared as the open-file registry compares them: exactly (names here are case-sensitive). */
  function samePath(a, b) {
    return !!a && !!b && String(a) === String(b);
  }

  /** Two stamps are the same only when both exist and both fields agree. */
  function sameStamp(a, b) {
    return !!a && !!b && a.mtime === b.mtime && a.size === b.size;
  }

  /** The first-save name: display name, else the title made safe, else "document"; with ".html". */
  function proposedName(displayName, title) {
    var name = displayName ? String(displayName) : '';
    if (!name) name = String(title || '').replace(NAME_FORBIDDEN, '_').trim();
    if (!name) name = 'document';
    if (!/\.html?$/i.test(name)) name += '.html';
    return name;
  }

  /**
   * A folder of a stylesheet plan as path segments below the page's folder,
   * or null when it could leave that folder: an absolute, drive or UNC form,
   * or a "." or ".." segment. Both separators count (hand-written hrefs may
   * carry either).
   */
  function safeSubdir(dir) {
    var s = String(dir || '');
    if (s === '') return [];
    if (/^[\\/]/.test(s) || /^[A-Za-z]:/.test(s)) return null;
    var parts = s.split(/[\\/]/);
    if (parts[parts.length - 1] === '') parts.pop();
    for (var i = 0; i < parts.length; i++) {
      if (parts[i] === '' || parts[i] === '.' || parts[i] === '..') return null;
    }
    return parts;
  }

  /** A plain file name: no separator, not "." or "..", not empty. */
  function safeFileName(name) {
    var s = String(name || '');
    return s !== '' && s !== '.' && s !== '..' && !/[\\/]/.test(s) && !/^[A-Za-z]:/.test(s);
  }

  function syncThemeSelects() {
    if (has(ZVX, 'syncThemeSelects')) {
      try { ZVX.syncThemeSelects(); } catch (e) { console.error('theme selects: ' + errText(e)); }
    }
  }

  function updateLabel() {
    if (has(ZVX, 'updateFileLabel')) ZVX.updateFileLabel();
  }

  function docapi(name) {
    var api = ZVX.docapi;
    if (!has(api, name)) throw new Error('文書モデルがまだ読み込まれていません（' + name + '）');
    return api[name].bind(api);
  }

  function showError(lead, err) {
    return ZVX.host.messageDialog(lead + '\n' + errText(err), 'Zentrivox');
  }

  // ==== Opening ==========================================================

  // From about this many characters (a few hundred sections) opening takes
  // long enough that the veil must show at once rather than after its delay.
  var LONG_OPEN_TEXT = 200000;

  /** Whether the document's file, as last seen, is long (LONG_OPEN_TEXT bytes or more). */
  function longFile(doc) {
    return !!doc.fileStamp && doc.fileStamp.size >= LONG_OPEN_TEXT;
  }

  /** The length of a text read whole or in its pieces. */
  function textLength(text) {
    if (!Array.isArray(text)) return String(text).length;
    return text.reduce(function (n, piece) { return n + String(piece).length; }, 0);
  }

  /**
   * Opens the file at `path` in this window. Asks nothing (callers ask
   * first); never rejects.
   * @param {string} path
   * @param {{reload?: boolean}} [options]
   * @returns {Promise<boolean>} true when the file was opened
   */
  function openPath(path, options) {
    var reload = !!(options && options.reload);
    var done = ZVX.busy(reload ? '読み込み直しています…' : '開いています…');
    var name = baseName(path);
    var installed = false;
    // The file is asked for at once, so that the native side reads it while
    // the busy notice paints; the heavy load waits for that paint. The stamp
    // is asked for together with the text (the native side answers in
    // order, so it is the stamp of the text read). The text comes in its
    // pieces: a document of embedded images is read without ever being one
    // (wide) string (js/document/longvalues).
    var reading = Promise.all([invoke('read_text_file', { path: String(path) }, { pieces: true }), askStamp(path)]);
    reading.catch(function () {});  // its failure is reported below, after the paint
    return ZVX.paint()
      .then(function () { return reading; })
      .then(function (got) {
        // A long text holds the page for a second or more while it becomes
        // the document: the veil is on screen before that starts.
        if (textLength(got[0]) < LONG_OPEN_TEXT || !has(ZVX, 'busyNow')) return got;
        return ZVX.busyNow().then(function () { return got; });
      })
      .then(function (got) {
        ZVX.host.phaseMark('open-text');
        // A file of the program's own installation (the manual) is opened
        // like a new document of that name: a save asks for a place and
        // never writes over the installed copy.
        installed = !!got[1] && got[1].installed === true;
        var text = Array.isArray(got[0]) ? got[0] : String(got[0]);
        // Throws before it replaces anything when the text is no document.
        docapi('loadFromHtml')(text, installed ? null : String(path), installed ? name : null);
        syncThemeSelects();
        return rememberStamp(ZVX.doc, Promise.resolve(got[1]));
      })
      .then(function () {
        done();
        ZVX.toast((reload ? '読み込み直しました: ' : '開きました: ') + name +
          (installed ? '（Zentrivox に付属のファイルです。保存するときは保存先を選んでください）' : ''));
        return true;
      }, function (err) {
        done();
        return showError('ファイルを開けませんでした:', err).then(function () { return false; });
      });
  }

  /** The "open" action. */
  function doOpen() {
    return confirmDiscard().then(function (ok) {
      if (!ok) return undefined;
      return ZVX.host.openFileDialog().then(function (reply) {
        var path = typeof reply === 'string' ? reply : (reply && typeof reply.path === 'string' ? reply.path : '');
        if (!path) return undefined;
        return confirmAlreadyOpen(path).then(function (go) {
          if (go) return openPath(path);
          return undefined;
        });
      });
    });
  }

  /** @returns {Promise<boolean>} true when nothing is lost or the user agreed. */
  function confirmDiscard() {
    if (ZVX.inlineEdit && has(ZVX.inlineEdit, 'commitPending')) ZVX.inlineEdit.commitPending();  // typed text counts
    if (!ZVX.doc || !ZVX.doc.dirty) return Promise.resolve(true);
    return ZVX.host.confirmDialog('未保存の変更があります。破棄してよろしいですか？', '変更の破棄',
      { okLabel: '破棄する', danger: true });
  }

  /**
   * Asks before a file that is open here or in another window is opened.
   * A failing registry lookup counts as no window: the user is not hindered
   * by what cannot be known.
   * @param {string} path
   * @returns {Promise<boolean>}
   */
  function confirmAlreadyOpen(path) {
    if (!path) return Promise.resolve(true);
    var here = !!(ZVX.doc && samePath(ZVX.doc.path, path));
    var count = here ? Promise.resolve(0) : invoke('find_open_windows', { path: String(path) }).then(function (r) {
      return r && Array.isArray(r.windows) ? r.windows.length : 0;
    }, function () { return 0; });
    return count.then(function (n) {
      if (!here && n === 0) return true;
      var name = baseName(path);
      var message = here
        ? '「' + name + '」は、このウインドウで開いています。\n\n開き直すと、この画面の編集内容は失われます。開きますか？'
        : '「' + name + '」は、ほかのウインドウで開いています。\n\n' +
          'このまま開くと同じファイルを2つのウインドウで編集することになり、' +
          'あとから保存したほうで上書きされます。\n\n開きますか？';
      return ZVX.confirm(message, { title: 'すでに開いています', okLabel: '開く', cancelLabel: 'キャンセル', danger: true });
    });
  }

  // ==== Save road ========================================================

  /** @returns {Promise<string>} the path or name the save dialog proposes. */
  function defaultSaveTarget() {
    var doc = ZVX.doc;
    var unique = function (p) {
      return invoke('unique_path', { path: p }).then(function (r) {
        return typeof r === 'string' && r ? r : p;
      }, function () { return p; });
    };
    if (doc && doc.path) return unique(String(doc.path));
    var title = '';
    try { title = has(ZVX.docapi, 'fileTitle') ? ZVX.docapi.fileTitle() : ''; } catch (e) { title = ''; }
    var name = proposedName(doc && doc.displayName, title);
    if (doc && doc.saveDir) return unique(String(doc.saveDir) + name);
    return Promise.resolve(name);
  }

  var savingNow = false;

  /**
   * The save road.
   * @param {boolean} saveAs ask for a new path even when the document has one
   * @returns {Promise<boolean>} true when the file was written
   */
  function doSave(saveAs) {
    if (ZVX.inlineEdit && has(ZVX.inlineEdit, 'commitPending')) ZVX.inlineEdit.commitPending();  // typed text counts
    var doc = ZVX.doc;
    if (!doc) return Promise.resolve(false);
    if (savingNow) {
      ZVX.toast(MSG_SAVE_RUNNING);
      return Promise.resolve(false);
    }
    savingNow = true;
    saveStep('start');
    var done = noop;
    var state = { doc: doc, saveAs: !!saveAs };
    return Promise.resolve()
      .then(function () { return has(ZVX, 'confirmDocImageDpi') ? ZVX.confirmDocImageDpi() : true; })
      .then(function (go) {
        saveStep('dpi-checked');
        if (go === false) return false;
        return choosePath(state).then(function (path) {
          if (!path) return false;
          state.path = path;
          return checkStamp(state).then(function (ok) {
            saveStep('checked');
            if (!ok) return false;
            return writeDocument(state, function (d) { done = d; });
          });
        });
      })
      .then(function (result) {
        done();
        savingNow = false;
        return result;
      }, function (err) {
        // A fault of the page itself; the file has not been written.
        done();
        savingNow = false;
        console.error('save failed: ' + errText(err));
        return false;
      });
  }

  /** Step 3: the document's path, or the save dialog's answer (null when cancelled). */
  function choosePath(state) {
    var doc = state.doc;
    if (doc.path && !state.saveAs) return Promise.resolve(String(doc.path));
    return defaultSaveTarget().then(function (proposal) {
      return ZVX.host.saveFileDialog(proposal);
    }).then(function (reply) {
      if (typeof reply === 'string') return reply || null;
      return reply && typeof reply.path === 'string' && reply.path ? reply.path : null;
    });
  }

  /** Step 4: over the document's own file, ask when another program changed it since. */
  function checkStamp(state) {
    var doc = state.doc;
    if (state.path !== doc.path || !doc.fileStamp) return Promise.resolve(true);
    return invoke('file_stamp', { path: state.path }).then(null, function () { return null; }).then(function (now) {
      if (!now || sameStamp(now, doc.fileStamp)) return true;
      var name = baseName(state.path);
      return ZVX.confirm('保存先のファイル「' + name + '」は、開いたあとに ほかのプログラムによって更新されています。' +
        '\n\nこのまま保存すると、その変更は失われます。上書きしますか？',
      { title: '上書きの確認', okLabel: '上書きする', cancelLabel: 'やめる', danger: true }).then(function (ok) {
        // Accepted: this version is now the base the watch compares with.
        if (ok) doc.fileStamp = now;
        return !!ok;
      });
    });
  }

  /** Steps 5 to 12. `setDone` receives the overlay's end function once it is shown. */
  function writeDocument(state, setDone) {
    var doc = state.doc;
    var path = state.path;
    var prevPath = doc.path;
    var prevHead = doc.headExtra;
    var minimal = !!doc.savedMinimal && !state.saveAs;
    var css = null;
    var backup = null;
    var written = false;
    var done = noop;
    doc.path = path;  // references are made relative to the new place

    function restore() {
      doc.path = prevPath;
      doc.headExtra = prevHead;
    }

    return Promise.resolve()
      .then(function () { return minimal ? syncExternalCss(path) : null; })
      .then(function (r) {
        css = r;
        // The copy is of the file on disk, which nothing before the write
        // below changes: it is taken while the page paints and serialises.
        backup = takeBackup(path);
        done = ZVX.busy('保存しています…');
        setDone(done);
        // A document whose file is long holds the page while it is
        // serialised and handed over: the overlay is on screen in full
        // before that (the window's own cover, drawn by the window while
        // the page works, or else the page's veil after a frame). A short
        // one is serialised at once: it is written long before the
        // overlay's delay would let it show.
        if (!longFile(doc) || !has(ZVX, 'busyNow')) return null;
        return ZVX.busyNow();
      })
      .then(function () { saveStep('painted'); return Promise.resolve(doc.hydrating).then(noop, noop); })
      .then(function () {
        saveStep('hydrated');
        // The serialiser reads the open document: when another one took its
        // place meanwhile, its content must never land in this file.
        if (ZVX.doc !== doc) throw new Error(MSG_DOC_REPLACED);
        var gen = doc.editGen || 0;
        // The text as pieces: the long embedded images stay the strings
        // they are and are never copied into one string of the whole file.
        var pieces = docapi('exportPieces')(minimal, true);
        saveStep('serialised');
        // A long text goes to the window while the backup is taken, and
        // the window writes it into the new file's place meanwhile (the
        // file is still replaced only after the backup).
        var contents = ZVX.host.textPieces(pieces, path);
        return backup.then(function (backedUp) {
          saveStep('backed-up');
          state.backupFailed = !backedUp;
          return invoke('write_text_file', { path: path, contents: contents });
        }).then(function () {
          saveStep('written');
          written = true;
          return gen;
        });
      })
      .then(function (gen) {
        // The overlay ends with the write: what follows may ask or warn,
        // and a dialog under the overlay could not be clicked.
        done();
        return afterWrite(state, gen, css);
      }, function (err) {
        done();
        restore();
        return showError('保存に失敗しました:', err).then(function () { return false; });
      })
      .then(null, function (err) {
        // Only the steps after the write get here: the file is on disk.
        if (!written) return false;
        console.error('after save: ' + errText(err));
        try { if (ZVX.doc === doc) updateLabel(); } catch (e) { /* the toast still tells */ }
        ZVX.toast('保存しました（保存後の処理で問題が起きました）: ' + baseName(path), 5000);
        return true;
      });
  }

  /**
   * The backup of the file's current content. Its failure never stops the
   * save (the backup module shows its own warning); the answer is false then.
   * @returns {Promise<boolean>}
   */
  function takeBackup(path) {
    if (!ZVX.backup || !has(ZVX.backup, 'before')) return Promise.resolve(true);
    return Promise.resolve(ZVX.backup.before(path, 'save')).then(function (ok) { return ok !== false; },
      function () { return false; });
  }

  /** Steps 11 and 12, after the write answered. */
  function afterWrite(state, gen, css) {
    var doc = state.doc;
    var path = state.path;
    var name = baseName(path);
    if (state.saveAs) doc.savedMinimal = false;
    doc.displayName = name;
    // A key pressed while the write was pending keeps the document unsaved.
    if ((doc.editGen || 0) === gen) doc.dirty = false;
    return rememberStamp(doc).then(function () {
      if (ZVX.doc === doc) updateLabel();
      var text = '保存しました: ' + name;
      if (css && css.written && css.written.length) text += '／CSS出力 ' + css.written.length + '件（' + css.dir + '）';
      if (css && css.added && css.added.length) text += '／リンク追加 ' + css.added.join(', ');
      var scripts = [];
      try { scripts = has(ZVX, 'headScriptsOf') ? (ZVX.headScriptsOf(doc.headExtra || '') || []) : []; } catch (e) { scripts = []; }
      var ms = 2000;
      if (scripts.length) {
        text += '／★head のスクリプト ' + scripts.length + ' 個も書き出しました';
        ms = 6000;
      }
      // The backup's own warning would be replaced by this toast at once,
      // and a save without a backup must not read like an ordinary one.
      if (state.backupFailed) {
        text += '／' + MSG_BACKUP_FAILED;
        ms = Math.max(ms, 6000);
      }
      ZVX.toast(text, ms);
      return true;
    });
  }

  /**
   * Writes the stylesheet files a minimal page links (or should link) and
   * adds the missing links to its head extras. Only below the page's own
   * folder: a plan whose folder or file names could leave it is not used.
   * @param {string} path the page's path
   * @returns {Promise<{written: string[], added: string[], dir: string}|null>}
   */
  function syncExternalCss(path) {
    var api = ZVX.docapi;
    if (!has(api, 'externalCssPlan')) return Promise.resolve(null);
    var plan = api.externalCssPlan();
    if (!plan || !Array.isArray(plan.files)) return Promise.resolve(null);
    var sub = safeSubdir(plan.dir);
    if (!sub || !plan.files.every(function (f) { return f && safeFileName(f.name); })) return Promise.resolve(null);
    var folder = folderOf(path) + (sub.length ? sub.join('/') + '/' : '');
    var dirText = String(plan.dir || '');
    var checks = plan.files.map(function (f) {
      var target = folder + f.name;
      return invoke('read_text_file', { path: target }).then(function (text) {
        return { file: f, target: target, state: String(text) === String(f.text) ? 'same' : 'different' };
      }, function () {
        return { file: f, target: target, state: 'missing' };
      });
    });
    return Promise.all(checks).then(function (list) {
      var different = list.filter(function (c) { return c.state === 'different'; });
      var ask = !different.length ? Promise.resolve(false) : ZVX.host.confirmDialog(
        '次の CSS はページ側の内容がアプリと異なります。最新の内容で上書きしますか？\n\n' +
          different.map(function (c) { return '・' + dirText + c.file.name; }).join('\n'),
        'CSS の更新', { okLabel: '上書きする' });
      return ask.then(function (overwrite) {
        var chosen = list.filter(function (c) { return c.state === 'missing' || (overwrite && c.state === 'different'); });
        var written = [];
        return chosen.reduce(function (chain, c) {
          return chain.then(function () {
            return invoke('write_text_file', { path: c.target, contents: String(c.file.text) }).then(function () {
              written.push(c.file.name);
            });
          });
        }, Promise.resolve()).then(function () {
          var added = has(api, 'addMissingCssLinks') ? (api.addMissingCssLinks(plan) || []) : [];
          return { written: written, added: added, dir: dirText };
        });
      });
    });
  }

  // ==== External-change watch ============================================

  var watchBusy = false;
  var watchTimer = null;
  var watchHolds = 0;

  /**
   * Keeps the watch from asking while the page itself rewrites the open
   * file and reloads it (a backup written back): that write is no outside
   * change, and the user has already been told the file will be reloaded.
   * @returns {function(): void} ends the hold (once)
   */
  function holdChangeWatch() {
    watchHolds++;
    var held = true;
    return function release() {
      if (!held) return;
      held = false;
      watchHolds--;
    };
  }

  /** The file's stamp, or null when it cannot be read. */
  function askStamp(path) {
    return invoke('file_stamp', { path: String(path) }).then(null, function () { return null; });
  }

  /**
   * Stores the file stamp of the document's path (null when unreadable).
   * @param {object} [doc] the document; the open one by default
   * @param {Promise<object|null>} [pending] a stamp already asked for, taken instead of asking again
   * @returns {Promise<void>}
   */
  function rememberStamp(doc, pending) {
    var d = doc || ZVX.doc;
    if (!d || !d.path) return Promise.resolve();
    var path = d.path;
    return (pending || askStamp(path)).then(function (s) {
      if (d.path === path) d.fileStamp = s && typeof s === 'object' ? { mtime: s.mtime, size: s.size } : null;
    });
  }

  /** One look at the open file; asks when another program changed it. */
  function checkExternalChange() {
    var doc = ZVX.doc;
    if (!doc || !doc.path || watchBusy || savingNow || watchHolds || !doc.fileStamp) return Promise.resolve();
    var path = doc.path;
    watchBusy = true;
    return invoke('file_stamp', { path: String(path) }).then(null, function () { return null; }).then(function (now) {
      // Gone or unreadable: a later save recreates it, a warning helps little.
      // A save that began meanwhile takes its own stamp; its write is no outside change.
      // So does a rewrite of the page's own that began meanwhile.
      if (!now || savingNow || watchHolds || ZVX.doc !== doc || doc.path !== path || sameStamp(now, doc.fileStamp)) return undefined;
      // Stored first: a further change while the question is open asks nothing more.
      doc.fileStamp = { mtime: now.mtime, size: now.size };
      var name = baseName(path);
      var dirty = !!doc.dirty;
      var message = '開いているファイル「' + name + '」が、ほかのプログラムによって更新されました。\n\n' +
        (dirty ? '読み込み直すと、この画面で編集した内容は失われます。読み込み直しますか？' : '読み込み直しますか？');
      return ZVX.confirm(message, {
        title: 'ファイルが更新されました', okLabel: '読み込み直す', cancelLabel: 'このままにする', danger: dirty
      }).then(function (reload) {
        if (reload) return openPath(path, { reload: true });
        if (ZVX.doc === doc) return rememberStamp(doc);
        return undefined;
      });
    }).then(function () { watchBusy = false; }, function (err) {
      watchBusy = false;
      console.error('change watch: ' + errText(err));
    });
  }

  /** Starts the watch once per page: every 5 s and whenever the window gets the focus. */
  function startWatch() {
    if (watchTimer !== null) return;
    watchTimer = setInterval(checkExternalChange, WATCH_MS);
    window.addEventListener('focus', function () { checkExternalChange(); });
  }

  // ==== Close check ======================================================

  var closeAsking = false;

  /** @returns {Promise<boolean>} true when the window may close. */
  function confirmCloseAndMaybeSave() {
    if (ZVX.inlineEdit && has(ZVX.inlineEdit, 'commitPending')) ZVX.inlineEdit.commitPending();  // typed text counts
    var doc = ZVX.doc;
    if (!doc || !doc.dirty) return Promise.resolve(true);
    if (closeAsking) return Promise.resolve(false);
    closeAsking = true;
    return ZVX.confirm3('「' + docName(doc) + '」は変更されています。\n保存しますか？', {
      title: '終了', saveLabel: '保存する', discardLabel: '保存しない', cancelLabel: 'キャンセル'
    }).then(function (answer) {
      if (answer === 'save') return doSave(false).then(function (ok) { return ok === true; });
      if (answer === 'discard') {
        // Otherwise the next start would offer what the user just threw away.
        var clear = has(ZVX, 'recoveryClear') ? ZVX.recoveryClear() : null;
        return Promise.resolve(clear).then(function () { return true; }, function () { return true; });
      }
      return false;
    }).then(function (ok) {
      closeAsking = false;
      return ok;
    }, function (err) {
      closeAsking = false;
      console.error('close check: ' + errText(err));
      return false;
    });
  }

  // ==== Exports ==========================================================

  ZVX.openPath = openPath;
  ZVX.doOpen = doOpen;
  ZVX.confirmDiscard = confirmDiscard;
  ZVX.confirmAlreadyOpen = confirmAlreadyOpen;
  ZVX.defaultSaveTarget = defaultSaveTarget;
  ZVX.doSave = doSave;
  ZVX.syncExternalCss = syncExternalCss;
  ZVX.rememberStamp = rememberStamp;
  ZVX.checkExternalChange = checkExternalChange;
  ZVX.holdChangeWatch = holdChangeWatch;
  ZVX.startWatch = startWatch;
  ZVX.confirmCloseAndMaybeSave = confirmCloseAndMaybeSave;
  /** True while a save runs (read by the recovery copy). */
  Object.defineProperty(ZVX, 'savingNow', { get: function () { return savingNow; }, configurable: true });
  /** Pure helpers, exposed for tests. */
  ZVX.files = {
    baseName: baseName, folderOf: folderOf, docName: docName, sameStamp: sameStamp,
    proposedName: proposedName, safeSubdir: safeSubdir, safeFileName: safeFileName
  };
})();
