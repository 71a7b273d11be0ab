// Backups in the page: ZVX.backup.
//
// The page's single entry point for backups. Every overwrite of a file by
// the page passes through `before` just before the write; start-up prunes
// expired backups silently; the backup manager dialog holds the settings
// (on/off, retention, storage folder) and the list with its restore and
// delete actions. Copying, indexing, listing and pruning are all native:
// this module keeps no backup logic of its own, and a failed backup never
// stops a save (it reports and answers false; callers that must not write
// without a backup check that).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // ==== Constants and pure helpers =======================================

  var DEFAULT_DAYS = 30;
  var MAX_DAYS = 3650;
  /** Rows the manager lists; the count and total always cover every backup. */
  var MAX_ROWS = 300;
  var REASON_LABELS = { save: '上書き保存', replace: '一括置換', restore: '復元前' };

  var MSG_OFFLINE = 'バックアップの保管先が使えないため、ローカルへ退避しました（ファイル →バックアップの管理）';
  var MSG_FAILED = 'バックアップに失敗しました: ';

  /** The offline notice is shown once per page run (one window process). */
  var offlineNoticeShown = false;

  function noop() {}
  function settings() { return ZVX.settings || {}; }
  function invoke(cmd, args) { return ZVX.host.invoke(cmd, args || {}); }
  function errorText(err) {
    if (ZVX.host && typeof ZVX.host.errorText === 'function') return ZVX.host.errorText(err);
    return err && err.message ? err.message : String(err);
  }
  function trimmed(v) { return typeof v === 'string' ? v.trim() : ''; }
  function pad2(n) { return (n < 10 ? '0' : '') + n; }

  /** @returns {boolean} true unless the setting `backupOff` is true. */
  function enabled() { return settings().backupOff !== true; }

  /** @returns {number} retention days: `backupDays` when a number ≥ 0, else 30. */
  function days() {
    var d = settings().backupDays;
    return typeof d === 'number' && d >= 0 ? d : DEFAULT_DAYS;
  }

  /**
   * Local time of a backup as YYYY/MM/DD HH:MM:SS; empty for 0 or missing.
   * @param {number} ms milliseconds since the Unix epoch
   */
  function stamp(ms) {
    if (!ms) return '';
    var d = new Date(ms);
    if (isNaN(d.getTime())) return '';
    return d.getFullYear() + '/' + pad2(d.getMonth() + 1) + '/' + pad2(d.getDate()) + ' ' +
      pad2(d.getHours()) + ':' + pad2(d.getMinutes()) + ':' + pad2(d.getSeconds());
  }

  /**
   * A byte count as "123 B", "1.5 KB" or "2.0 MB"; "0 B" for 0 or missing.
   * @param {number} n bytes
   */
  function size(n) {
    if (!n) return '0 B';
    if (n < 1024) return n + ' B';
    if (n < 1024 * 1024) return (n / 1024).toFixed(1) + ' KB';
    return (n / (1024 * 1024)).toFixed(1) + ' MB';
  }

  /** The dialog's days field as stored: whole, 0 to 3650; nothing or nonsense is 30. */
  function daysFromField(text) {
    var n = parseInt(String(text), 10);
    if (isNaN(n) || n < 0) return DEFAULT_DAYS;
    return n > MAX_DAYS ? MAX_DAYS : n;
  }

  function reasonLabel(reason) {
    if (reason === undefined || reason === null) return '';
    return Object.prototype.hasOwnProperty.call(REASON_LABELS, reason) ? REASON_LABELS[reason] : String(reason);
  }

  /** The folder part of a path: up to and including its last "\" or "/". */
  function folderOf(path) {
    var s = String(path || '');
    var i = Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/'));
    return i < 0 ? '' : s.slice(0, i + 1);
  }

  // ==== Save road and start-up ===========================================

  /**
   * Backs a file up just before it is overwritten.
   * @param {string} path the file about to be written
   * @param {string} [reason] "save" (default) or "replace"
   * @returns {Promise<boolean>} false only when the backup failed
   */
  function before(path, reason) {
    if (!path || !enabled()) return Promise.resolve(true);
    return invoke('backup_file', { path: String(path), reason: reason ? String(reason) : 'save' }).then(function (r) {
      if (r && r.offline === true && !offlineNoticeShown) {
        offlineNoticeShown = true;
        ZVX.toast(MSG_OFFLINE, 7000);
      }
      return true;
    }, function (err) {
      ZVX.toast(MSG_FAILED + errorText(err), 6000);
      return false;
    });
  }

  /** Silent pruning of expired backups at start-up; every failure is ignored. */
  function pruneOnStart() {
    var d = days();
    if (!enabled() || d === 0) return Promise.resolve();
    return invoke('backup_prune', { days: Math.trunc(d) }).then(noop, noop);
  }

  // ==== Manager dialog ===================================================

  function dialogBody() {
    return '<div class="zvx-bk">' +
      '<div class="zvx-bk-top">' +
        '<label><input type="checkbox" id="bkOn"> <b>バックアップを行う</b></label>' +
        '<span>保存期間 <input type="number" id="bkDays" min="0" max="3650" step="1"> 日 ' +
          '<small>（0 で「消さない」）</small></span>' +
        '<button type="button" class="zvx-tb-btn" id="bkPrune">期限切れを今すぐ削除</button>' +
      '</div>' +
      '<div class="zvx-bk-dir">' +
        '<label><input type="radio" name="bkLoc" id="bkLocDef"> 既定（設定フォルダ）</label>' +
        '<label><input type="radio" name="bkLoc" id="bkLocCustom"> 指定したフォルダ</label>' +
        '<input type="text" id="bkDir" placeholder="例: /mnt/fileserver/share/Zentrivox-backup">' +
        '<button type="button" class="zvx-tb-btn" id="bkPick">参照...</button>' +
        '<button type="button" class="zvx-tb-btn" id="bkOpen">開く</button>' +
      '</div>' +
      '<div id="bkDirNote" class="fnote"></div>' +
      '<div id="bkStat" class="fnote"></div>' +
      '<div id="bkIdxErr" class="fnote warn zvx-bk-idxerr" hidden></div>' +
      '<div class="zvx-bk-head zvx-bk-row"><span>日時</span><span>ファイル（下段はフォルダ）</span>' +
        '<span>きっかけ</span><span>大きさ</span><span></span></div>' +
      '<div id="bkRows" class="zvx-bk-list"></div>' +
    '</div>';
  }

  function rowHtml(item, index) {
    var esc = ZVX.esc;
    var src = item.src === undefined || item.src === null ? '' : String(item.src);
    var folder = folderOf(src);
    var badge = item.store === 'local' ? ' <span class="bk-local">ローカル</span>' : '';
    return '<div class="zvx-bk-row" data-i="' + index + '">' +
      '<span class="c-when zvx-bk-time">' + esc(stamp(item.t)) + '</span>' +
      '<span class="c-name" title="' + esc(src) + '"><b class="zvx-bk-path">' + esc(item.name || src) + '</b>' +
        '<small class="zvx-bk-path">' + esc(folder || '（場所不明）') + '</small></span>' +
      '<span class="c-why">' + esc(reasonLabel(item.reason)) + badge + '</span>' +
      '<span class="c-size">' + esc(size(item.size)) + '</span>' +
      '<span class="c-act"><button type="button" class="zvx-tb-btn" data-act="restore">元へ戻す</button>' +
        '<button type="button" class="zvx-tb-btn warn" data-act="del">削除</button></span>' +
    '</div>';
  }

  /** Opens the backup manager (menu action "backup_manage"). */
  function manageDialog() {
    var items = [];
    var lastDir = '';
    var myFolder = '';

    var handle = ZVX.openModal({
      title: 'バックアップの管理',
      size: 'wide',
      boxClass: 'zvx-bk-modal zvx-bk-box',
      body: dialogBody(),
      footNote: '上書き保存・共有コンテナの一括置換のたびに、書き換わる前の中身をバックアップします（同じ中身のときは行いません）。',
      buttons: [
        { label: '閉じる', primary: true },
        { label: 'すべて削除', warn: true, onClick: function () { deleteAll(); return false; } }
      ]
    });
    var root = handle.body;
    function $(id) { return root.querySelector('#' + id); }
    var on = $('bkOn'), daysField = $('bkDays'), locDef = $('bkLocDef'), locCustom = $('bkLocCustom');
    var dirField = $('bkDir'), pick = $('bkPick'), rows = $('bkRows'), stat = $('bkStat'), note = $('bkDirNote');
    var indexErr = $('bkIdxErr');

    function showSaved() {
      var dir = trimmed(settings().backupDir);
      dirField.value = dir;
      locCustom.checked = dir !== '';
      locDef.checked = dir === '';
      paintDirRow();
    }
    on.checked = enabled();
    daysField.value = String(days());
    showSaved();

    function paintDirRow() {
      var custom = locCustom.checked;
      dirField.disabled = !custom;
      pick.disabled = !custom;
      note.textContent = custom
        ? '指定したフォルダの下に「' + (myFolder || 'PC名_ユーザー名') +
          '」を作り、その中に貯めます（共有フォルダでも、ほかのPCと混ざりません）。'
        : '保管先: ' + lastDir;
    }

    function reload() {
      return invoke('backup_list', { limit: MAX_ROWS }).catch(function () { return {}; }).then(function (r) {
        r = r || {};
        items = Array.isArray(r.items) ? r.items : [];
        var count = r.count || 0;
        // A store whose index cannot be read lists nothing: saying "none
        // yet" would hide that its backups exist and new ones go elsewhere.
        var unreadable = Array.isArray(r.indexErrors) ? r.indexErrors.map(String) : [];
        var text = count
          ? count + ' 件 / 合計 ' + size(r.totalSize) + (count > items.length ? '（新しい ' + items.length + ' 件を表示）' : '')
          : unreadable.length ? '読み込めたバックアップはありません。' : 'バックアップはまだありません。';
        if (r.offline) {
          text += '　※うち ' + r.offline + ' 件は、保管先が使えなかったときのローカル退避ぶんです（' + (r.localDir || '') + '）';
        }
        stat.textContent = text;
        indexErr.hidden = !unreadable.length;
        indexErr.textContent = unreadable.length
          ? unreadable.join('\n') + '\nこの保管先のバックアップは一覧に出ず、新しいバックアップも書き込まれません。'
          : '';
        rows.innerHTML = items.length
          ? items.map(rowHtml).join('')
          : '<div class="zvx-bk-empty">上書き保存や一括置換をすると、ここに「前の中身」が貯まります。</div>';
      });
    }

    function refreshDirInfo() {
      return invoke('backup_list', { limit: 1 }).then(function (r) {
        lastDir = r && typeof r.dir === 'string' ? r.dir : '';
      }, function () { lastDir = ''; }).then(function () {
        var path = trimmed(settings().backupDir) || lastDir || '.';
        return invoke('check_backup_dir', { path: path }).then(function (r) {
          if (r && r.me && typeof r.me.folder === 'string') myFolder = r.me.folder;
        }, noop);
      }).then(paintDirRow);
    }

    function saveSimple() {
      settings().backupOff = !on.checked;
      settings().backupDays = daysFromField(daysField.value);
      daysField.value = String(settings().backupDays);
      return Promise.resolve(ZVX.saveSettings()).catch(noop);
    }

    /** Takes a folder into use; resolves true when it became the setting. */
    function applyDir(text) {
      var dir = trimmed(text);
      if (!dir) {
        settings().backupDir = '';
        return Promise.resolve(ZVX.saveSettings()).catch(noop).then(function () {
          dirField.value = '';
          locDef.checked = true;
          return Promise.all([refreshDirInfo(), reload()]);
        }).then(function () { return true; });
      }
      return invoke('check_backup_dir', { path: dir }).then(function (c) {
        if (c.state === 'other') {
          return ZVX.alert('このフォルダは別の環境（' + (c.host || '不明なPC') + ' の ' + (c.user || '不明なユーザー') + '）が使っています。' +
            (c.lastUsedAt ? '\n最終使用: ' + String(c.lastUsedAt).slice(0, 19).replace('T', ' ') : '') +
            '\n\nほかのフォルダを指定してください。', { title: 'ほかの環境のフォルダです' }).then(function () { return false; });
        }
        if (c.state === 'unknown') {
          return ZVX.alert('このフォルダは Zentrivox のバックアップフォルダではありません（中身があります）。\n\n' +
            '空のフォルダか、新しく作ったフォルダを指定してください。', { title: '使えないフォルダです' })
            .then(function () { return false; });
        }
        if (!c.writable) {
          return ZVX.alert('このフォルダには書き込めません:\n' + c.dir, { title: '書き込めません' })
            .then(function () { return false; });
        }
        var asked = c.state === 'adopt'
          ? ZVX.confirm('このフォルダは同じPC・同じユーザー名（' + c.host + ' の ' + c.user + '）で作られていますが、' +
            '記録されている識別子が違います。\n設定を作り直した／PC を入れ直した場合はそのまま引き継げます。\n\n' +
            'このフォルダを引き継ぎますか？', { title: '引き継ぎの確認', okLabel: '引き継ぐ', danger: true })
          : Promise.resolve(null);
        return asked.then(function (answer) {
          if (answer === false) return false;
          return invoke('claim_backup_dir', { path: dir, adopt: answer === true }).then(function () {
            settings().backupDir = dir;
            return Promise.resolve(ZVX.saveSettings()).catch(noop).then(function () {
              dirField.value = dir;
              locCustom.checked = true;
              ZVX.toast('保管先を変えました（これまでのバックアップは元の場所に残ります）', 5000);
              return Promise.all([refreshDirInfo(), reload()]);
            }).then(function () { return true; });
          }, function (err) {
            return ZVX.host.messageDialog('保管先にできません:\n' + errorText(err), 'Zentrivox').then(function () { return false; });
          });
        });
      }, function (err) {
        return ZVX.host.messageDialog('そのフォルダは使えません:\n' + errorText(err), 'Zentrivox').then(function () { return false; });
      });
    }

    function applyOrRevert(text) {
      return applyDir(text).then(function (ok) { if (!ok) showSaved(); });
    }

    function deleteAll() {
      if (!items.length) { ZVX.toast('バックアップはありません'); return; }
      ZVX.confirm('バックアップをすべて削除します。元へ戻せなくなります。よろしいですか？',
        { title: 'すべて削除', okLabel: 'すべて削除する', danger: true }).then(function (yes) {
        if (!yes) return;
        return invoke('backup_delete', { files: [] }).catch(noop).then(reload).then(function () {
          ZVX.toast('すべて削除しました');
        });
      });
    }

    function deleteOne(item) {
      ZVX.confirm('このバックアップを削除しますか？\n\n' + stamp(item.t) + '　' + (item.name || ''),
        { title: 'バックアップの削除', okLabel: '削除する', danger: true }).then(function (yes) {
        if (!yes) return;
        return invoke('backup_delete', { files: [item.file], store: item.store || 'main' }).catch(noop).then(reload);
      });
    }

    function restoreOne(item) {
      var isOpen = !!(ZVX.doc && ZVX.doc.path) && ZVX.doc.path === item.src;
      ZVX.confirm('このバックアップを元の場所へ書き戻します。\n\nバックアップ: ' + stamp(item.t) + '\n戻し先: ' + item.src +
        '\n\n★戻し先の「いまの中身」もバックアップするので、この操作自体もやり直せます。' +
        (isOpen ? '\n★このファイルは編集中です。書き戻したあと読み込み直します（未保存の編集は失われます）。' : ''),
        { title: '元へ戻す', okLabel: '書き戻す', danger: true }).then(function (yes) {
        if (!yes) return;
        // This confirmation already said the open file is reloaded: the
        // outside-change watch must not ask about the same write again.
        var release = isOpen && typeof ZVX.holdChangeWatch === 'function' ? ZVX.holdChangeWatch() : noop;
        return invoke('backup_restore', { file: item.file, store: item.store || 'main' }).then(function () {
          ZVX.toast('書き戻しました: ' + item.name);
          if (isOpen && typeof ZVX.openPath === 'function') {
            Promise.resolve(ZVX.openPath(item.src, { reload: true })).then(release, release);
          } else {
            release();
          }
        }, function (err) {
          release();
          return ZVX.host.messageDialog('書き戻せませんでした:\n' + errorText(err), 'Zentrivox');
        }).then(reload);
      });
    }

    on.addEventListener('change', saveSimple);
    daysField.addEventListener('change', saveSimple);
    locDef.addEventListener('change', function () { if (locDef.checked) applyOrRevert(''); });
    locCustom.addEventListener('change', function () {
      paintDirRow();
      dirField.focus();
    });
    // "change" fires on Enter and when the field loses the focus, so a path
    // typed just before closing the dialog is still checked and applied.
    dirField.addEventListener('change', function () {
      if (trimmed(dirField.value) === trimmed(settings().backupDir)) return;
      applyOrRevert(dirField.value);
    });
    pick.addEventListener('click', function () {
      Promise.resolve(ZVX.host.pickFolder()).then(function (p) {
        if (p) return applyOrRevert(p);
      }, noop);
    });
    $('bkOpen').addEventListener('click', function () { invoke('open_backup_dir', { store: 'main' }).catch(noop); });
    $('bkPrune').addEventListener('click', function () {
      saveSimple().then(function () {
        var d = days();
        if (d === 0) { ZVX.toast('保存期間が「消さない」になっています'); return; }
        return invoke('backup_prune', { days: Math.trunc(d) }).catch(function () { return null; }).then(function (r) {
          ZVX.toast(r && r.removed ? r.removed + ' 件を削除しました（' + size(r.freed) + '）' : '削除するものはありませんでした');
          return reload();
        });
      });
    });
    rows.addEventListener('click', function (e) {
      var btn = e.target.closest ? e.target.closest('button[data-act]') : null;
      if (!btn) return;
      var row = btn.closest('.zvx-bk-row');
      var item = row ? items[Number(row.getAttribute('data-i'))] : null;
      if (!item) return;
      if (btn.getAttribute('data-act') === 'restore') restoreOne(item);
      else deleteOne(item);
    });

    refreshDirInfo();
    reload();
  }

  ZVX.backup = {
    before: before,
    pruneOnStart: pruneOnStart,
    manageDialog: manageDialog,
    enabled: enabled,
    days: days,
    stamp: stamp,
    size: size,
    /** Pure helpers, exposed for tests. */
    _daysFromField: daysFromField,
    _reasonLabel: reasonLabel,
    _folderOf: folderOf
  };
})();
