// File label, window title and the recovery copy: ZVX.updateFileLabel,
// which every change of the document's name or unsaved state passes
// through, the crash-recovery copy written 5 s after the last edit (and at
// once when the window loses the focus with a copy pending), and the
// recovery offer at start-up.
//
// Invariants:
// - updateFileLabel runs on every keystroke: it touches the open-file record
//   only when the path changed, the label, the window title and the native
//   unsaved state only when they changed; otherwise it only restarts the
//   timer.
// - The copy never touches the user's file; it is this process's copy in the
//   app-data folder. It is cleared only when this process wrote or adopted
//   one (`ownCopy`), and a clear asked for while a write runs is carried out
//   when that write has ended, so a discarded document never comes back.
// - Nothing here reports a failure of the copy: editing goes on without it.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var RECOVERY_DELAY_MS = 5000;
  var UNTITLED = '無題';
  var APP_TITLE = 'Zentrivox';

  function noop() {}
  function has(obj, name) { return !!obj && typeof obj[name] === 'function'; }
  function invoke(cmd, args) { return ZVX.host.invoke(cmd, args || {}); }
  function errText(err) { return ZVX.host.errorText(err); }

  // The path and name helpers of the save road (js/files loads first).
  var folderOf = ZVX.files.folderOf;
  var docName = ZVX.files.docName;

  /**
   * A copy's size as the offer shows it: whole KiB + " KB" from 1024 bytes
   * on, else the byte count + " バイト".
   * @param {number} n
   */
  function sizeText(n) {
    var b = Number(n) || 0;
    return b >= 1024 ? Math.round(b / 1024) + ' KB' : b + ' バイト';
  }

  function pad2(n) { return (n < 10 ? '0' : '') + n; }

  /**
   * Local date and time of an RFC 3339 text as a Japanese desktop writes it
   * ("2026/12/16 3:50:14"), whatever the machine's locale; empty when it is
   * no valid time.
   */
  function timeText(at) {
    if (!at) return '';
    var d = new Date(String(at));
    if (isNaN(d.getTime())) return '';
    return d.getFullYear() + '/' + pad2(d.getMonth() + 1) + '/' + pad2(d.getDate()) + ' ' +
      d.getHours() + ':' + pad2(d.getMinutes()) + ':' + pad2(d.getSeconds());
  }

  // ==== Referenced-image loading =========================================

  // The promise in doc.hydrating holds the copy back until it settles; its
  // settling is noted here, since a promise cannot be asked synchronously.
  var watchedLoads = new WeakSet();
  var settledLoads = new WeakSet();

  function loadPending(doc) {
    var h = doc && doc.hydrating;
    if (!h || typeof h.then !== 'function') return false;
    if (settledLoads.has(h)) return false;
    if (!watchedLoads.has(h)) {
      watchedLoads.add(h);
      var settle = function () { settledLoads.add(h); };
      h.then(settle, settle);
    }
    return true;
  }

  // ==== Recovery copy ====================================================

  var recTimer = null;
  var recRunning = null;   // promise of the running write, or null
  var ownCopy = false;     // this process wrote or adopted a copy that still exists
  var clearAfterWrite = false;
  var flushAfterWrite = false;  // the window was left while a write ran

  function schedule() {
    if (recTimer !== null) clearTimeout(recTimer);
    recTimer = setTimeout(onTimer, RECOVERY_DELAY_MS);
  }

  function cancelTimer() {
    if (recTimer !== null) clearTimeout(recTimer);
    recTimer = null;
  }

  function onTimer() {
    recTimer = null;
    // A write still running serialised an older state: try again later
    // rather than lose the last edits' copy.
    if (recRunning) { schedule(); return; }
    writeCopy();
  }

  /** Writes the copy now when the document needs one and nothing holds it back. */
  function writeCopy() {
    var doc = ZVX.doc;
    if (!doc || !doc.dirty || recRunning) return Promise.resolve();
    if (ZVX.savingNow || ZVX.printing || loadPending(doc)) {
      // All end soon; the copy follows after the full delay. (While
      // printing, headings sit in print-only wrappers that no copy may keep.)
      schedule();
      return Promise.resolve();
    }
    clearAfterWrite = false;
    flushAfterWrite = false;
    recRunning = Promise.resolve().then(function () {
      var html = ZVX.docapi.exportHtml(false);
      return invoke('write_recovery', { html: String(html), name: docName(doc), path: doc.path ? String(doc.path) : null });
    }).then(function () { ownCopy = true; }, noop).then(function () {
      recRunning = null;
      // Cleared or saved while the write ran: the copy just written is stale.
      var cur = ZVX.doc;
      if (clearAfterWrite || !cur || !cur.dirty) return clearCopy();
      // Left the window while this write ran: the edits since then are
      // written now rather than after the timer.
      if (flushAfterWrite) return recoveryFlush();
      return undefined;
    });
    return recRunning;
  }

  function clearCopy() {
    clearAfterWrite = false;
    if (!ownCopy) return Promise.resolve();
    ownCopy = false;
    return invoke('clear_recovery', {}).then(noop, noop);
  }

  /** Writes a pending copy at once (leaving the window); nothing without one. */
  function recoveryFlush() {
    if (recTimer === null) return Promise.resolve();
    if (recRunning) {
      flushAfterWrite = true;
      return recRunning;
    }
    cancelTimer();
    return writeCopy();
  }

  /** Cancels a pending copy and deletes this process's copy. */
  function recoveryClear() {
    cancelTimer();
    flushAfterWrite = false;
    if (recRunning) {
      clearAfterWrite = true;
      return recRunning;
    }
    return clearCopy();
  }

  // ==== File label =======================================================

  var sentPath;   // undefined until the first call
  var sentDirty;
  var sentName;
  var sentTitle;

  /** Refreshes label, title, open-file record and unsaved state after a change. */
  function updateFileLabel() {
    var doc = ZVX.doc;
    var dirty = !!(doc && doc.dirty);
    var name = docName(doc);
    var shown = (doc && (doc.path || doc.displayName)) ? String(doc.path || doc.displayName) : UNTITLED;

    // The label only when it changes: setting even the same text makes the
    // web view repaint the whole window, the document included, on every key.
    var label = document.getElementById('fileLabel');
    var text = (dirty ? '● ' : '') + shown;
    if (label && label.textContent !== text) label.textContent = text;
    if (label && label.title !== shown) label.title = shown;
    if (label && label.classList.contains('dirty') !== dirty) label.classList.toggle('dirty', dirty);
    // A native call: only when the title changes, not on every key.
    var title = (dirty ? '*' : '') + name + ' - ' + APP_TITLE;
    if (title !== sentTitle) {
      sentTitle = title;
      ZVX.host.setWindowTitle(title);
    }

    var path = doc && doc.path ? String(doc.path) : '';
    if (path !== sentPath) {
      sentPath = path;
      invoke('mark_open_file', { path: path }).then(noop, noop);
    }
    // The shutdown guard reads this state without calling into the page.
    // The name goes again when it changes while unsaved (it names the
    // document in the shutdown screen).
    if (dirty !== sentDirty || (dirty && name !== sentName)) {
      var becameClean = !dirty && sentDirty !== false;
      sentDirty = dirty;
      sentName = name;
      invoke('set_dirty_state', { dirty: dirty, name: name }).then(noop, noop);
      if (becameClean) recoveryClear();
    }
    if (dirty) {
      loadPending(doc);  // start noting the load's end now
      schedule();
    }
  }

  // ==== Recovery offer ===================================================

  function offerBody(items, current) {
    var esc = ZVX.esc;
    var rows = items.map(function (it, i) {
      var when = timeText(it.at);
      return '<label class="zvx-recrow"><input type="radio" name="recPick" value="' + esc(it.pid) + '"' +
        (i === 0 ? ' checked' : '') + '> <b>' + esc(it.name || UNTITLED) + '</b>' +
        (it.path ? ' <small>' + esc(it.path) + '</small>' : '') +
        ' — ' + esc(when) + '・' + esc(sizeText(it.size)) + '</label>';
    }).join('');
    return '<div class="zvx-recovery">' +
      '<p>保存せずに終了した文書が ' + items.length + ' 件あります（シャットダウン・強制終了・電源断など）。' +
        '復元すると、その時点の内容で開きます。</p>' +
      '<div class="zvx-reclist">' + rows + '</div>' +
      (current ? '<p class="fnote">※ 復元すると、いま開いている「' + esc(current) + '」は閉じます。</p>' : '') +
      '<p class="fnote">※「あとで」を選ぶと控えはそのまま残り、次回また出ます。' +
        '復元した文書は<b>まだ保存されていません</b>。名前を付けて保存してください。</p>' +
    '</div>';
  }

  function restore(item) {
    var loaded = false;
    return invoke('read_recovery', { pid: item.pid }).then(function (html) {
      ZVX.docapi.loadFromHtml(String(html), null, item.name || '復元した文書.html');
      loaded = true;
      if (has(ZVX, 'syncThemeSelects')) ZVX.syncThemeSelects();
      var doc = ZVX.doc;
      doc.dirty = true;
      if (item.path) doc.saveDir = folderOf(item.path);
      // Adopted, not deleted: a crash right after restoring must not lose it.
      return invoke('adopt_recovery', { pid: item.pid });
    }).then(function () {
      ownCopy = true;
      updateFileLabel();
      ZVX.toast('復元しました（まだ保存されていません）');
    }).then(null, function (err) {
      // Restored but not adopted: the document on screen is unsaved all the
      // same, so the title, the shutdown guard and a copy of its own must
      // know; the old copy stays for the next start.
      if (loaded) {
        try { updateFileLabel(); } catch (e) { /* the message still tells */ }
      }
      return ZVX.host.messageDialog('復元に失敗しました:\n' + errText(err), 'Zentrivox');
    });
  }

  var askedListing = null;

  /**
   * Asks for the copies ahead of the offer, at the start: the answer then
   * waits while the first document is built and drawn, not after it.
   */
  function askRecoveries() {
    if (!askedListing) {
      askedListing = invoke('list_recoveries', {});
      askedListing.then(null, noop);  // a failure counts when the offer reads it
    }
  }

  /**
   * The start-up offer of the copies that ended processes left behind.
   * @returns {Promise<void>} settles when the dialog has closed and its choice has run
   */
  function offerRecovery() {
    var listing = askedListing || invoke('list_recoveries', {});
    askedListing = null;
    return listing.then(function (reply) {
      var items = reply && Array.isArray(reply.items) ? reply.items.filter(function (it) { return it && it.pid !== undefined; }) : [];
      if (!items.length) return undefined;
      items.sort(function (a, b) {
        var x = String(a.at || ''), y = String(b.at || '');
        return x < y ? 1 : x > y ? -1 : 0;
      });
      var doc = ZVX.doc;
      var current = doc && (doc.path || doc.displayName) ? docName(doc) : '';
      return new Promise(function (resolve) {
        var choice = 'later';
        var picked = items[0];
        var pick = function (h) {
          var r = h.body.querySelector('input[name="recPick"]:checked');
          var pid = r ? String(r.value) : '';
          picked = items.filter(function (it) { return String(it.pid) === pid; })[0] || items[0];
        };
        ZVX.openModal({
          title: '前回の文書を復元しますか？',
          size: 'mid',
          body: offerBody(items, current),
          buttons: [
            { label: 'この控えを破棄', warn: true, onClick: function (h) { pick(h); choice = 'discard'; } },
            { label: 'あとで', onClick: function () { choice = 'later'; } },
            { label: '復元する', primary: true, onClick: function (h) { pick(h); choice = 'restore'; } }
          ],
          onClose: function () {
            var run;
            if (choice === 'discard') {
              run = invoke('discard_recovery', { pid: picked.pid }).then(noop, noop).then(function () {
                ZVX.toast('控えを破棄しました');
              });
            } else if (choice === 'restore') {
              run = restore(picked);
            } else {
              run = Promise.resolve();  // kept for the next start
            }
            run.then(function () { resolve(); }, function () { resolve(); });
          }
        });
      });
    }, noop);
  }

  ZVX.updateFileLabel = updateFileLabel;
  ZVX.recoveryFlush = recoveryFlush;
  ZVX.recoveryClear = recoveryClear;
  ZVX.offerRecovery = offerRecovery;
  ZVX.askRecoveries = askRecoveries;
  /** Pure helpers, exposed for tests. */
  ZVX.autosave = { docName: docName, sizeText: sizeText, timeText: timeText };
})();
