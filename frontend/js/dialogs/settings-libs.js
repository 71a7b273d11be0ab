// The library panels of the settings dialog: saved colour and design themes,
// user icons and user parts. Each change goes to its folder at once through
// the library's own command; the settings dialog's Save and Cancel do not
// touch them.
//
// A library whose component is missing from the page shows a note instead
// of its list, and its buttons stay off: nothing fails when clicked.
//
// Every list host gets one click handler, so it keeps working after redraws.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MISSING = 'この機能はまだ使えません';
  var ICON_BOARD = '0 0 141.73 141.73';
  var NAME_MAX = 40;

  var esc = function (v) { return ZVX.esc(v); };
  function fn(o, k) { return !!o && typeof o[k] === 'function'; }
  function errText(err) { return ZVX.host && fn(ZVX.host, 'errorText') ? ZVX.host.errorText(err) : String(err); }

  function parts(panel) {
    return {
      list: panel.querySelector('[data-role=list]'),
      add: panel.querySelector('[data-role=add]'),
      folder: panel.querySelector('[data-role=folder]'),
      reload: panel.querySelector('[data-role=reload]')
    };
  }

  function unavailable(p) {
    p.list.innerHTML = '<p class="zvx-note">' + esc(MISSING) + '</p>';
    [p.add, p.folder, p.reload].forEach(function (b) { if (b) b.disabled = true; });
  }

  function openFolder(command) {
    Promise.resolve().then(function () { return ZVX.host.invoke(command, {}); }).then(null, function () { /* silent */ });
  }

  /** Colour or design themes: the list and buttons of their library manager. */
  function wireThemes(panel, manager) {
    if (!panel) return;
    var p = parts(panel);
    if (!fn(manager, 'render') || !fn(manager, 'wireButtons')) { unavailable(p); return; }
    manager.render(p.list);
    manager.wireButtons(p.folder, p.reload, function () { manager.render(p.list); });
  }

  /* {==================================================================
     User icons
     =================================================================== */

  function iconName(id) {
    var names = ZVX.icons && ZVX.icons.names;
    return names && typeof names[id] === 'string' && names[id] ? names[id] : id;
  }

  function drawIcons(host) {
    var ids = ZVX.icons && Array.isArray(ZVX.icons.userIds) ? ZVX.icons.userIds : [];
    if (!ids.length) {
      host.innerHTML = '<p class="zvx-note">登録なし。「SVGを追加…」か、フォルダに .svg を置いて「再読み込み」。</p>';
      return;
    }
    host.innerHTML = '<div class="zvx-set-icons">' + ids.map(function (id) {
      var name = iconName(id);
      return '<div class="zvx-set-icon" data-id="' + esc(id) + '" title="クリックで余白を調整">' +
        '<svg viewBox="' + ICON_BOARD + '" aria-hidden="true"><use href="#' + esc(id) + '"></use></svg>' +
        '<span class="zvx-set-icon-name" title="' + esc(name) + '">' + esc(name) + '</span>' +
        '<button type="button" class="zvx-set-icon-del" data-act="delete" title="削除">×</button></div>';
    }).join('') + '</div>';
  }

  function reloadIcons() {
    return Promise.resolve().then(function () { return fn(ZVX, 'reloadUserIcons') ? ZVX.reloadUserIcons() : null; });
  }

  /** The file name without its folders and without a final ".svg" (any case). */
  function iconStem(path) {
    return String(path).split(/[\\/]/).pop().replace(/\.svg$/i, '');
  }

  /** Adds each chosen SVG file in order; one that cannot be read or saved is skipped. Resolves to the count. */
  function addIconFiles(paths) {
    var added = 0;
    return paths.reduce(function (chain, path) {
      return chain.then(function () {
        return ZVX.host.invoke('read_text_file', { path: path }).then(function (svg) {
          return ZVX.host.invoke('save_user_icon', { name: iconStem(path), svg: String(svg) });
        }).then(function () { added++; }, function () { /* skipped */ });
      });
    }, Promise.resolve()).then(function () { return added; });
  }

  function wireIcons(panel) {
    if (!panel) return;
    var p = parts(panel);
    if (!ZVX.icons) { unavailable(p); return; }
    var redraw = function () { drawIcons(p.list); };
    redraw();

    p.list.addEventListener('click', function (e) {
      var tile = e.target.closest('.zvx-set-icon');
      if (!tile || !p.list.contains(tile)) return;
      var id = tile.getAttribute('data-id');
      var stem = iconName(id);
      if (e.target.closest('[data-act=delete]')) {
        ZVX.confirm('「' + stem + '」を削除しますか？', { title: 'ユーザーアイコンの削除', okLabel: '削除', danger: true }).then(function (yes) {
          if (!yes) return;
          return ZVX.host.invoke('delete_user_icon', { name: stem }).then(function () {
            return reloadIcons().then(function () {
              redraw();
              ZVX.toast('削除しました');
            });
          }, function (err) { ZVX.alert('削除に失敗しました：\n' + errText(err)); });
        });
        return;
      }
      if (!fn(ZVX, 'iconMarginDialog')) { ZVX.toast(MISSING); return; }
      ZVX.iconMarginDialog(stem, redraw);
    });

    p.add.addEventListener('click', function () {
      if (!ZVX.host.isNative) { ZVX.alert('ブラウザモードでは追加できません（アプリで実行してください）。'); return; }
      Promise.resolve().then(function () { return ZVX.host.pickSvgFiles(); }).then(function (paths) {
        if (!Array.isArray(paths) || !paths.length) return;
        return addIconFiles(paths).then(function (n) {
          return reloadIcons().then(function () {
            redraw();
            ZVX.toast(n > 0 ? n + '件追加しました' : '追加できるSVGがありませんでした');
          });
        });
      }, function () { /* a dialog that failed to open is a cancel */ });
    });
    p.folder.addEventListener('click', function () { openFolder('open_user_icons_dir'); });
    p.reload.addEventListener('click', function () {
      reloadIcons().then(function () {
        redraw();
        ZVX.toast('再読み込みしました');
      });
    });
  }

  /* }================================================================== */

  /* {==================================================================
     User parts
     =================================================================== */

  function shortName(name) {
    var chars = Array.from(name);
    return chars.length > NAME_MAX ? chars.slice(0, NAME_MAX - 1).join('') + '…' : name;
  }

  function drawUserParts(host) {
    var list = [];
    try { list = ZVX.userParts.list() || []; } catch (e) { list = []; }
    if (!list.length) {
      host.innerHTML = '<p class="zvx-note">登録なし。編集画面でパーツを右クリック→「ユーザーパーツとして保存…」で登録できます。</p>';
      return;
    }
    host.innerHTML = '<ul class="zvx-theme-list">' + list.map(function (r) {
      var name = r.name ? String(r.name) : '(名前なし)';
      var badge = r.singleton === 'header' ? 'ヘッダー' : r.singleton === 'footer' ? 'フッター' : '';
      return '<li class="zvx-theme-row" data-id="' + esc(r.id) + '"><span class="zvx-theme-name" title="' + esc(name) + '">' +
        esc(shortName(name)) + '</span>' + (badge ? '<span class="zvx-set-badge">' + badge + '</span>' : '') +
        '<button type="button" class="zvx-tb-btn" data-act="rename">名前を変更</button>' +
        '<button type="button" class="zvx-tb-btn warn" data-act="delete">削除</button></li>';
    }).join('') + '</ul>';
  }

  function renameUserPart(rec, redraw) {
    var h = ZVX.openModal({
      title: 'ユーザーパーツの名前', size: 'sm',
      body: '<div class="zvx-field"><label for="zvxSetUpName">名前</label><input type="text" id="zvxSetUpName"></div>',
      initialFocus: '#zvxSetUpName',
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (api) {
          var name = api.body.querySelector('#zvxSetUpName').value.trim();
          if (!name || name === rec.name) return;
          return Promise.resolve().then(function () { return ZVX.userParts.rename(rec.id, name); }).then(function () {
            redraw();
            ZVX.toast('名前を変更しました');
          }, function () { ZVX.toast('名前を変更できませんでした'); });
        } }
      ]
    });
    h.body.querySelector('#zvxSetUpName').value = rec.name || '';
  }

  function wireUserParts(panel) {
    if (!panel) return;
    var p = parts(panel);
    var up = ZVX.userParts;
    if (!fn(up, 'list')) { unavailable(p); return; }
    var redraw = function () { drawUserParts(p.list); };
    redraw();
    p.list.addEventListener('click', function (e) {
      var btn = e.target.closest('button[data-act]');
      var row = btn && btn.closest('.zvx-theme-row');
      if (!row || !p.list.contains(row)) return;
      var rec = fn(up, 'byId') ? up.byId(row.getAttribute('data-id')) : null;
      if (!rec) return;
      if (btn.getAttribute('data-act') === 'rename') { renameUserPart(rec, redraw); return; }
      ZVX.confirm('ユーザーパーツ「' + (rec.name || '(名前なし)') + '」を削除しますか？',
        { title: 'ユーザーパーツの削除', okLabel: '削除する', danger: true }).then(function (yes) {
        if (!yes) return;
        return Promise.resolve().then(function () { return up.remove(rec.id); }).then(function () {
          redraw();
          ZVX.toast('削除しました');
        }, function () { ZVX.toast('削除に失敗しました'); });
      });
    });
    p.folder.addEventListener('click', function () { openFolder('open_user_parts_dir'); });
    p.reload.addEventListener('click', function () {
      Promise.resolve().then(function () { return up.load(); }).then(null, function () {}).then(function () {
        redraw();
        ZVX.toast('再読み込みしました');
      });
    });
  }

  /* }================================================================== */

  ZVX.settingsLibs = { wireThemes: wireThemes, wireIcons: wireIcons, wireUserParts: wireUserParts };
})();
