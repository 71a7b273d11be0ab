// Application settings (Tools → 設定): the defaults new documents start
// from, in-place editing, the file-manager verb, and the user's libraries.
//
// Three kinds of state meet here and are kept apart:
// - ZVX.settings (the settings file) changes only on Save, which writes it
//   whole through ZVX.saveSettings and gives the open document its fonts
//   (and margins, paper and orientation only where it has none of its own).
// - The file-manager verb is a desktop entry in the user's applications
//   folder: read every time the dialog opens, changed on Save only when the
//   choice differs from what is registered or the registration is stale
//   (every change rebuilds the folder's MIME cache).
// - The libraries (themes, icons, user parts) are written at once by their
//   own commands; Cancel does not undo them. Their panels live in
//   js/dialogs/settings-libs.js.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MONO_PRESETS = [
    '"BIZ UDGothic","MS Gothic",Consolas,monospace',
    '"MS Gothic",monospace',
    'Consolas,"Courier New",monospace',
    '"Cascadia Code",Consolas,monospace',
    '"Source Han Code JP","Consolas",monospace'
  ];

  // ORDER PANELS: the category list, top to bottom.
  var PANELS = [
    ['fonts', 'フォント'], ['theme', '既定テーマ'], ['margin', 'ページ'], ['editing', '編集'], ['shell', 'ファイルマネージャー'],
    ['colorthemes', 'カラーテーマ'], ['designthemes', 'デザインテーマ'], ['icons', 'イラストライブラリ'], ['userparts', 'ユーザーパーツ']
  ];

  var MARGIN_KEYS = ['marginX', 'marginY', 'printMarginX', 'printMarginY', 'spMarginX', 'spMarginY', 'spFontScale'];

  // No writable applications folder (supported false), or no native side at all.
  var SHELL_UNSUPPORTED = 'この環境では設定できません（このユーザーのアプリケーションの登録先フォルダに書き込めません）。';
  var SHELL_UNAVAILABLE = 'この環境では設定できません（アプリで実行してください）。';

  var esc = function (v) { return ZVX.esc(v); };
  function pf() { return ZVX.pageFields; }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  function themeOptions(ui, value) {
    if (ui && typeof ui.optionsHtml === 'function') {
      try { return ui.optionsHtml(value); } catch (e) { /* falls through to the value alone */ }
    }
    return '<option value="' + esc(value) + '" selected>' + esc(value) + '</option>';
  }

  /* {==================================================================
     Panels
     =================================================================== */

  function fontsPanel(s) {
    var F = pf();
    return '<div class="zvx-field"><label for="setFontBody">ページ全体で使用するフォント（font-family）</label>' +
      '<input type="text" id="setFontBody" list="setFontPresets" placeholder="空欄 = デザインテーマの既定" value="' + esc(s.fontBody || '') + '">' +
      F.datalistHtml('setFontPresets', F.FONT_PRESETS) +
      '<span class="fnote">CSS の font-family 形式。候補から選ぶか直接入力。</span></div>' +
      '<div class="zvx-field"><label for="setFontMono">pre タグ等で使用する固定長フォント（font-family）</label>' +
      '<input type="text" id="setFontMono" list="setMonoPresets" placeholder="空欄 = BIZ UDGothic, MS Gothic, Consolas, monospace" value="' +
      esc(s.fontMono || '') + '">' + F.datalistHtml('setMonoPresets', MONO_PRESETS) + '</div>' +
      '<p class="zvx-note"><b>基本文字サイズ</b>は文書ごとの設定です。ツールバーの「<b>文字</b>」で、' +
      'デザインテーマの既定に対する倍率（％）か、px 固定を選べます（保存する HTML に残ります）。</p>';
  }

  function themePanel(s) {
    return '<div class="zvx-field"><label for="setColorTheme">新規文書の既定カラーテーマ</label>' +
      '<select id="setColorTheme">' + themeOptions(ZVX.colorThemeUI, s.defaultColorTheme || 'tc-slate') + '</select></div>' +
      '<div class="zvx-field"><label for="setDesignTheme">新規文書の既定デザインテーマ</label>' +
      '<select id="setDesignTheme">' + themeOptions(ZVX.designThemeUI, s.defaultDesignTheme || 'td-comfort') + '</select></div>';
  }

  function marginPanel(s) {
    var F = pf();
    var paper = F.PAPER_OPTS.some(function (o) { return o[0] === s.defaultPaper; }) ? s.defaultPaper : 'a4';
    return '<div class="zvx-field"><label for="setPaper">新規文書の既定の用紙</label><div class="zvx-pf-row">' +
      '<select id="setPaper">' + F.optionsHtml(F.PAPER_OPTS, paper) + '</select>' +
      '<select id="setOrient">' + F.optionsHtml(F.ORIENT_OPTS, s.defaultOrientation === 'landscape' ? 'landscape' : 'portrait') + '</select></div>' +
      '<span class="fnote">版面の幅・画面だけの幅は<b>文書ごと</b>の指定です（ファイル → ページ設定）。</span></div>' +
      '<p class="zvx-note"><b>新規文書の既定ページ余白（mm）</b><br>※現在の文書は変わりません（個別変更は ファイル → ページ設定）</p>' +
      F.marginFieldsHtml('set', s);
  }

  function editingPanel(s) {
    return '<div class="zvx-field"><span class="lbl">文字の編集</span>' +
      '<label class="zvx-chk"><input type="checkbox" id="setInlineEdit"' + (s.inlineEditOff === true ? '' : ' checked') + '>' +
      '文字をその場で編集する（ダブルクリック・F2）</label>' +
      '<span class="fnote">オンのとき、本文の文字を<b>ダブルクリック</b>または <b>F2</b> でその場で打ち替えられます。' +
      '編集画面（ダイアログ）は <b>Enter</b>・<b>Ctrl+ダブルクリック</b>・<b>ホバー/選択タグのダブルクリック</b>から開きます。<br>' +
      'オフにすると、すべて従来どおり編集画面で編集します。表・グラフ・フローなど専用の編集画面を持つパーツは、この設定に関係なく従来どおりです。</span></div>';
  }

  function shellPanel() {
    return '<div class="zvx-field"><span class="lbl">右クリックメニュー</span>' +
      '<label class="zvx-chk"><input type="checkbox" id="setShellMenu" disabled>' +
      'ファイルマネージャーの右クリックに「<b>Zentrivox で開く</b>」を追加する（<b>.html</b> / <b>.htm</b> / <b>.md</b>）</label>' +
      '<div class="zvx-note" id="setShellStatus">いまの状態を確認しています…</div>' +
      '<span class="fnote">このパソコンの<b>このユーザー</b>にだけ追加します（管理者権限は要りません）。' +
      '<b>初めて起動したとき</b>に自動で追加してあります。ここで外すと、次からは追加しません。<br>' +
      '★ファイルマネージャー（Nautilus・Thunar・Dolphin・Nemo など）では、右クリックの' +
      '「<b>別のアプリケーションで開く</b>」（Dolphin では「<b>アプリケーションで開く</b>」）の中に出ます。' +
      'ダブルクリックで開くアプリ（既定のアプリ）は<b>変わりません</b>。<br>' +
      '<b>.md</b> は「開く」ではなく<b>取り込み</b>（Markdown を Zentrivo のパーツに変換）になります。' +
      'ファイルを複数選んで実行すると、選んだ数だけウインドウが開きます。</span></div>';
  }

  function libraryPanel(note, buttons) {
    return '<p class="zvx-note">' + note + '</p><div class="zvx-pf-row">' + buttons.map(function (b) {
      return '<button type="button" class="zvx-tb-btn" data-role="' + b[0] + '">' + b[1] + '</button>';
    }).join('') + '</div><div data-role="list" class="zvx-set-list"></div>';
  }

  var FOLDER = ['folder', 'フォルダを開く'], RELOAD = ['reload', '再読み込み'];

  function panelHtml(key, s) {
    switch (key) {
      case 'fonts': return fontsPanel(s);
      case 'theme': return themePanel(s);
      case 'margin': return marginPanel(s);
      case 'editing': return editingPanel(s);
      case 'shell': return shellPanel();
      case 'colorthemes':
        return libraryPanel('<b>マイテーマ</b>　' + esc(ZVX.appDataPath('ColorThemes/')) + ' の .json（設定とは独立に即保存）。' +
          '新規作成・色の編集は「ツール」→「カスタムカラーテーマ…」から行います。', [FOLDER, RELOAD]);
      case 'designthemes':
        return libraryPanel('<b>マイデザイン</b>　' + esc(ZVX.appDataPath('DesignThemes/')) + ' の .json（設定とは独立に即保存）。' +
          '新規作成・形の編集は「ツール」→「カスタムデザインテーマ…」から行います。', [FOLDER, RELOAD]);
      case 'icons':
        return libraryPanel('<b>ユーザーアイコン</b>　' + esc(ZVX.appDataPath('icons/')) + ' の .svg を「ユーザー」カテゴリに登録（設定とは独立に即保存）<br>' +
          'アイコンを<b>クリック</b>すると<b>余白</b>を調整できます（作図ソフトが書き出したSVGは絵のまわりに余白を持っていることが多く、そのぶん小さく見えます）',
          [['add', 'SVGを追加…'], FOLDER, RELOAD]);
      case 'userparts':
        return libraryPanel('<b>ユーザーパーツ</b>　' + esc(ZVX.appDataPath('Parts/')) + ' の .json（設定とは独立に即保存）。' +
          '登録は編集画面でパーツを右クリック→「<b>ユーザーパーツとして保存…</b>」。パーツ追加の「ユーザーパーツ」カテゴリに出ます。', [FOLDER, RELOAD]);
      default: return '';
    }
  }

  function bodyHtml(s) {
    var doc = ZVX.doc;
    var notice = doc && doc.settingsSource === 'file'
      ? '<div class="zvx-set-notice">編集中のファイルは <b>HTML内に保存された一時設定</b> を使用しています。<br>' +
        'ここに表示されているのは設定ファイル（JSON）の内容です。［保存］すると、この内容が設定ファイルと編集中の文書の両方に適用されます。</div>'
      : '';
    return notice + '<div class="zvx-set-wrap"><ul class="zvx-set-cats" role="tablist">' + PANELS.map(function (p, i) {
      return '<li><button type="button" role="tab" data-cat="' + p[0] + '"' + (i === 0 ? ' class="active" aria-selected="true"' : '') + '>' +
        esc(p[1]) + '</button></li>';
    }).join('') + '</ul><div class="zvx-set-panels">' + PANELS.map(function (p, i) {
      return '<section class="zvx-set-panel" data-panel="' + p[0] + '"' + (i === 0 ? '' : ' hidden') + '>' + panelHtml(p[0], s) + '</section>';
    }).join('') + '</div></div>';
  }

  /* }================================================================== */

  /* {==================================================================
     File-manager verb
     =================================================================== */

  /** Reads the registration into the panel; `shell` remembers it while the dialog is open. */
  function readShellStatus(h, shell) {
    var box = h.body.querySelector('#setShellMenu');
    var note = h.body.querySelector('#setShellStatus');
    var unsupported = function (text) {
      if (!document.contains(box)) return;
      box.checked = false;
      box.disabled = true;
      note.textContent = text;
    };
    return Promise.resolve().then(function () { return ZVX.host.invoke('shell_menu_status', {}); }).then(function (st) {
      if (!isObject(st)) { unsupported(SHELL_UNAVAILABLE); return; }
      if (st.supported !== true) { unsupported(SHELL_UNSUPPORTED); return; }
      if (!document.contains(box)) return;
      shell.registered = st.registered === true;
      shell.stale = st.stale === true;
      // Registered but missing from the desktop's list of applications.
      shell.hidden = shell.registered && st.visible === false;
      box.disabled = false;
      box.checked = shell.registered;
      var exts = (Array.isArray(st.registeredExts) ? st.registeredExts : []).map(String).join(' / ');
      if (shell.registered) {
        note.innerHTML = 'いまは<b>追加されています</b>（' + esc(exts) + '）。' + (shell.stale
          ? 'ただし<b>登録されている場所が、いまの Zentrivox と違います</b>。［保存］すると今の場所に直します。' : '') +
          (shell.hidden ? 'ただし<b>ファイルマネージャーにはまだ出ません</b>（デスクトップのアプリ一覧 mimeinfo.cache に載っていません。' +
            'desktop-file-utils を入れてから［保存］すると載せ直します）。' : '');
      } else if (st.partial === true) {
        note.innerHTML = 'いまは<b>一部の拡張子だけ</b>追加されています（' + esc(exts) + '）。［保存］すると3つそろいます。';
      } else {
        note.innerHTML = 'いまは<b>追加されていません</b>。';
      }
    }, function () { unsupported(SHELL_UNAVAILABLE); });
  }

  /** Changes the verb when the choice asks for it; resolves to the toast's suffix ("" when nothing was sent). */
  function applyShellChoice(h, shell) {
    var box = h.body.querySelector('#setShellMenu');
    // Before the status arrived (or without support) the verb is left alone.
    if (!box || box.disabled || shell.registered === null) return Promise.resolve('');
    var want = box.checked;
    if (want === shell.registered && !(want && (shell.stale || shell.hidden))) return Promise.resolve('');
    return Promise.resolve().then(function () { return ZVX.host.invoke('shell_menu_set', { enabled: want }); }).then(function () {
      shell.registered = want;
      shell.stale = false;
      shell.hidden = false;
      return want ? '（右クリックメニューに追加しました）' : '（右クリックメニューから削除しました）';
    }, function () { return '（右クリックメニューは変更できませんでした）'; });
  }

  /* }================================================================== */

  /* {==================================================================
     Save
     =================================================================== */

  function readSettings(h, s) {
    var q = function (id) { return h.body.querySelector('#' + id); };
    s.fontBody = q('setFontBody').value.trim();
    s.fontMono = q('setFontMono').value.trim();
    s.defaultColorTheme = q('setColorTheme').value;
    s.defaultDesignTheme = q('setDesignTheme').value;
    var m = pf().readMargins(h, 'set');
    MARGIN_KEYS.forEach(function (k) { s[k] = m[k]; });
    s.defaultOrientation = q('setOrient').value === 'landscape' ? 'landscape' : 'portrait';
    s.defaultPaper = q('setPaper').value;
    s.inlineEditOff = !q('setInlineEdit').checked;
  }

  /**
   * The open document's settings after Save: its fonts become the new ones;
   * margins, orientation, paper and widths stay where it has its own; every
   * other member stays as it is.
   */
  function docSettingsAfterSave(old, s) {
    var out = {};
    Object.keys(old).forEach(function (k) { out[k] = old[k]; });
    out.fontBody = s.fontBody;
    out.fontMono = s.fontMono;
    MARGIN_KEYS.forEach(function (k) { out[k] = isNum(old[k]) ? old[k] : s[k]; });
    out.orientation = (old.orientation || s.defaultOrientation) === 'landscape' ? 'landscape' : 'portrait';
    out.paper = old.paper || s.defaultPaper || 'a4';
    out.pageWidth = isNum(old.pageWidth) ? old.pageWidth : 0;
    out.screenWidth = isNum(old.screenWidth) ? old.screenWidth : 0;
    return out;
  }

  /** Whether two settings objects hold the same members with the same values. */
  function sameSettings(a, b) {
    var keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    return keys.every(function (k) {
      return Object.prototype.hasOwnProperty.call(b, k) && JSON.stringify(a[k]) === JSON.stringify(b[k]);
    });
  }

  function save(h, shell) {
    var s = ZVX.settings;
    readSettings(h, s);
    return applyShellChoice(h, shell).then(function (suffix) {
      return Promise.resolve().then(function () { return ZVX.saveSettings(); }).then(function () {
        var doc = ZVX.doc;
        if (doc) {
          var before = isObject(doc.settings) ? doc.settings : {};
          var after = docSettingsAfterSave(before, s);
          // Only a change the saved file would show marks the document:
          // a Save with nothing changed leaves it as clean as it was.
          var changed = doc.settingsSource !== 'global' || !sameSettings(before, after);
          doc.settings = after;
          doc.settingsSource = 'global';
          ZVX.docapi.applyDocSettings();
          if (changed) ZVX.editor.markDirty();
        }
        ZVX.toast('設定を保存しました' + suffix);
      }, function (err) {
        // The dialog stays open with what the user chose; the saver has
        // already said why the file could not be written, and the panel
        // repeats it where the user is looking.
        var el = h.body.querySelector('[data-role=save-error]');
        if (el) {
          el.textContent = '設定を保存できませんでした: ' + ZVX.host.errorText(err);
          el.hidden = false;
        }
        return false;
      });
    });
  }

  /* }================================================================== */

  function settingsDialog() {
    var s = ZVX.settings || {};
    var shell = { registered: null, stale: false, hidden: false };
    var h = ZVX.openModal({
      title: '設定', size: 'mid', boxClass: 'zvx-settings',
      body: '<div class="zvx-set-error" data-role="save-error" role="alert" hidden></div>' + bodyHtml(s),
      footNote: '保存先: ' + ZVX.appDataPath('ZentrivoxSetting.json'),
      buttons: [
        { label: 'キャンセル' },
        { label: '保存', primary: true, onClick: function (api) { return save(api, shell); } }
      ]
    });

    var cats = h.body.querySelector('.zvx-set-cats');
    cats.addEventListener('click', function (e) {
      var btn = e.target.closest('button[data-cat]');
      if (!btn) return;
      var key = btn.getAttribute('data-cat');
      Array.prototype.forEach.call(cats.querySelectorAll('button[data-cat]'), function (b) {
        var on = b === btn;
        b.classList.toggle('active', on);
        b.setAttribute('aria-selected', on ? 'true' : 'false');
      });
      Array.prototype.forEach.call(h.body.querySelectorAll('.zvx-set-panel'), function (p) {
        p.hidden = p.getAttribute('data-panel') !== key;
      });
    });

    var panel = function (key) { return h.body.querySelector('.zvx-set-panel[data-panel="' + key + '"]'); };
    var libs = ZVX.settingsLibs || {};
    if (typeof libs.wireThemes === 'function') {
      libs.wireThemes(panel('colorthemes'), ZVX.themeManager);
      libs.wireThemes(panel('designthemes'), ZVX.designManager);
    }
    if (typeof libs.wireIcons === 'function') libs.wireIcons(panel('icons'));
    if (typeof libs.wireUserParts === 'function') libs.wireUserParts(panel('userparts'));

    h.shellStatus = readShellStatus(h, shell);
    return h;
  }

  ZVX.MONO_PRESETS = MONO_PRESETS;
  ZVX.settingsDialog = settingsDialog;
})();
