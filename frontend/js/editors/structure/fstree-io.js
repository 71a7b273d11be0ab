// The folder-tree editor's file-system features: importing a real folder
// (read_dir_tree) or a "dir /s /b" path list, creating the tree's folders
// below a chosen folder (create_dir_tree), and the text-for-copying dialog.
// Each works on the editor's FolderTreeModel and records one undo step of
// the editor when it changes it.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var CONFIRM_LIST = 12;
  var ERROR_LIST = 10;

  function esc(s) { return ZVX.esc(s); }
  function txt() { return ZVX.fsTreeText; }
  function plain(html) { return ZVX.treeKit.plainOf(html); }
  function native() { return !!(ZVX.host && ZVX.host.isNative); }
  function errText(e) { return e && e.message ? e.message : String(e); }

  /** Appends a new top-level node as one undo step and selects it. */
  function addRoot(model, record, pane, node) {
    record();
    model.roots.push(node);
    pane.selectNodes([node], node);
    pane.render();
  }

  function pickedPath(v) { return v && typeof v === 'object' ? v.path : v; }

  /** "📂 実フォルダから取込…" */
  function importDir(model, record, pane) {
    if (!native()) {
      return ZVX.alert('実フォルダの取込はアプリ版でのみ利用できます（ブラウザ確認では不可）。', { title: 'フォルダツリー' });
    }
    return Promise.resolve(ZVX.host.pickFolder()).then(function (picked) {
      var path = pickedPath(picked);
      if (!path) return null;
      return ZVX.host.invoke('read_dir_tree', { path: path }).then(function (tree) {
        var node = txt().fromDirTree(tree);
        addRoot(model, record, pane, node);
        ZVX.toast('取り込みました: ' + (plain(node.name) || '(無名)') + '（' + txt().countNodes(node) + ' 項目' +
          (tree.truncated ? '・上限で一部省略' : '') + '）');
      }, function (e) {
        return ZVX.alert('フォルダを読み取れませんでした:\n' + errText(e));
      });
    });
  }

  /** "📃 一覧から取込…": the path-list dialog. */
  function importList(model, record, pane) {
    var parsed = null;
    var handle = ZVX.openModal({
      title: 'パスの一覧から取り込み（dir /s /b）', size: 'sm',
      body: '<div class="zvx-field"><textarea class="pl-text mono" rows="8" placeholder="D:\\Project\\src\nD:\\Project\\src\\main.js"></textarea></div>' +
        '<div class="zvx-csv-drop zvx-imgpick" style="display:flex;gap:8px;align-items:center;margin-bottom:8px">' +
        '<span class="fnote" style="flex:1">list.txt をここにドロップ</span><button type="button" class="zvx-tb-btn pl-pick">ファイルを選択</button></div>' +
        '<div class="pl-status fnote" style="font-size:11.5px"></div>',
      buttons: [
        { label: 'キャンセル' },
        {
          label: '取り込む', primary: true, onClick: function () {
            if (!parsed) { ZVX.toast('一覧を入力してください'); return false; }
            addRoot(model, record, pane, parsed.root);
            ZVX.toast('取り込みました: ' + plain(parsed.root.name) + '（' + parsed.count + ' 項目）');
            return true;
          }
        }
      ]
    });
    var body = handle.body;
    var area = body.querySelector('.pl-text');
    var status = body.querySelector('.pl-status');
    var okBtn = handle.el.querySelector('.zvx-modal-foot button.primary');
    var drop = body.querySelector('.zvx-csv-drop');

    function reparse() {
      parsed = txt().parsePathList(area.value);
      if (okBtn) okBtn.disabled = !parsed;
      if (!parsed) {
        status.innerHTML = '一覧をドロップするか、上の欄に貼り付けてください。<b>いまのツリーに、新しい根として追加します。</b>';
        return;
      }
      status.innerHTML = '<b>' + parsed.lines + ' 行</b>を読み取りました　→　根「<b>' + esc(plain(parsed.root.name)) + '</b>」の下に <b>' +
        parsed.count + ' 項目</b>（うち 📄 ファイル <b>' + parsed.files + '</b>）' +
        (parsed.common.length ? '<br>共通の場所: ' + esc(parsed.common.join('/')) : '');
    }
    function setText(t) { area.value = t; reparse(); }
    function readPath(path) {
      return ZVX.host.invoke('read_text_file', { path: path }).then(setText, function (e) {
        return ZVX.alert('読み取れませんでした:\n' + errText(e), { title: '一覧から取込' });
      });
    }
    area.addEventListener('input', reparse);
    // A file dropped on the host window arrives by path through the drop hook.
    drop.__zvxOnDropPath = readPath;
    drop.addEventListener('dragover', function (e) { e.preventDefault(); drop.classList.add('drag'); });
    drop.addEventListener('dragleave', function () { drop.classList.remove('drag'); });
    drop.addEventListener('drop', function (e) {
      e.preventDefault();
      drop.classList.remove('drag');
      var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (f && f.text) f.text().then(setText);
    });
    body.querySelector('.pl-pick').addEventListener('click', function () {
      if (!native()) { ZVX.alert('ブラウザモードではファイルを選べません。欄に貼り付けてください。', { title: '一覧から取込' }); return; }
      Promise.resolve(ZVX.host.pickCsvFile()).then(function (p) { if (p) readPath(pickedPath(p)); });
    });
    reparse();
    return handle;
  }

  /** "🗂 実フォルダに作成…" */
  function createDirs(model) {
    var title = 'フォルダ構成を作成';
    if (!native()) return ZVX.alert('実フォルダへの作成はアプリ版でのみ利用できます（ブラウザ確認では不可）。', { title: title });
    var paths = txt().folderPaths(model.roots);
    if (!paths.length) return ZVX.alert('作成できるフォルダがありません。\n（📄 ファイルと、名前が未設定のノードは対象外です）', { title: title });
    return Promise.resolve(ZVX.host.pickFolder()).then(function (picked) {
      var base = pickedPath(picked);
      if (!base) return null;
      var shown = paths.slice(0, CONFIRM_LIST).map(function (p) { return '　' + p; }).join('\n');
      var more = paths.length > CONFIRM_LIST ? '\n　… ほか ' + (paths.length - CONFIRM_LIST) + ' 件' : '';
      var msg = base + '\n\nの下に ' + paths.length + ' 個のフォルダを作成します。\n\n' + shown + more +
        '\n\n（📄 ファイルは作成しません。既存のフォルダはそのままです）';
      return ZVX.confirm(msg, { title: title, okLabel: '作成する' }).then(function (ok) {
        if (!ok) return null;
        return ZVX.host.invoke('create_dir_tree', { base: base, paths: paths }).then(function (r) {
          var errors = r.errors || [];
          var summary = '作成 ' + r.created + ' 件 / 既存 ' + r.existed + ' 件' + (errors.length ? ' / 失敗 ' + errors.length + ' 件' : '');
          if (errors.length) return ZVX.alert(summary + '\n\n' + errors.slice(0, ERROR_LIST).join('\n'), { title: title });
          ZVX.toast('フォルダを作成しました（' + summary + '）');
          return null;
        }, function (e) {
          return ZVX.alert('作成に失敗しました:\n' + errText(e), { title: title });
        });
      });
    });
  }

  /** "📝 テキストにする…" */
  function textDialog(model) {
    if (!model.roots.length) { ZVX.toast('ツリーが空です'); return null; }
    var radio = function (name, v, label, note, on) {
      return '<label><input type="radio" name="' + name + '" value="' + v + '"' + (on ? ' checked' : '') + '> ' + label +
        (note ? ' <span class="fnote">' + note + '</span>' : '') + '</label>';
    };
    var handle = ZVX.openModal({
      title: 'テキストにする（コピー用）', size: 'mid',
      body: '<div class="zvx-field"><span class="lbl">形式</span><div class="zvx-radio-row col">' +
        radio('tx-fmt', 'tree', 'ツリー（罫線付き）', 'メールや議事録に貼り付ける形', true) +
        radio('tx-fmt', 'list', 'パスの一覧（dir /s /b）', '1行1パス。フォルダ・ファイルを選べます') +
        radio('tx-fmt', 'mkdir', 'mkdir コマンド', 'コマンドプロンプトに貼るとフォルダを作れます') + '</div></div>' +
        '<div class="zvx-field tx-target"><span class="lbl">対象</span><div class="zvx-radio-row">' +
        radio('tx-tg', 'all', 'フォルダとファイル', '', true) + radio('tx-tg', 'folders', 'フォルダのみ') + radio('tx-tg', 'files', 'ファイルのみ') +
        '</div></div>' +
        '<div class="tx-treeopts zvx-imgchks"><label class="zvx-chk"><input type="checkbox" class="tx-icons"> アイコンを付ける</label>' +
        '<label class="zvx-chk"><input type="checkbox" class="tx-descs"> 説明を付ける</label></div>' +
        '<div class="zvx-field"><textarea class="tx-out code" rows="14"></textarea>' +
        '<div class="fnote">この欄は手直しできます。「コピー」を押すと<b>いまの欄の内容</b>をクリップボードへ入れます。</div>' +
        '<div class="fnote warn tx-skip"></div></div>',
      buttons: [
        { label: '閉じる' },
        {
          label: 'コピー', primary: true, onClick: function () {
            var t = out.value;
            if (!t.trim()) { ZVX.toast('コピーする内容がありません'); return false; }
            return ZVX.host.invoke('clipboard_write_text', { text: t }).then(function () {
              ZVX.toast(t.split(/\r?\n/).length + ' 行をコピーしました');
              return false;
            }, function (e) {
              return ZVX.alert('コピーできませんでした:\n' + errText(e)).then(function () { return false; });
            });
          }
        }
      ]
    });
    var body = handle.body;
    var out = body.querySelector('.tx-out');
    function build() {
      var fmt = body.querySelector('input[name="tx-fmt"]:checked').value;
      body.querySelector('.tx-target').style.display = fmt === 'list' ? '' : 'none';
      body.querySelector('.tx-treeopts').style.display = fmt === 'tree' ? '' : 'none';
      var skip = body.querySelector('.tx-skip');
      skip.textContent = '';
      if (fmt === 'tree') {
        out.value = txt().treeText(model.roots, { icons: body.querySelector('.tx-icons').checked, descs: body.querySelector('.tx-descs').checked });
      } else if (fmt === 'list') {
        out.value = txt().pathListText(model.roots, body.querySelector('input[name="tx-tg"]:checked').value);
      } else {
        var r = txt().mkdirText(model.roots);
        out.value = r.text;
        // Quotes, %, ^, &, |, < and > would change what the command does.
        if (r.skipped.length) skip.textContent = 'コマンドに使えない文字（" % ^ & | < > や制御文字）を含むため、次のフォルダを配下ごと省きました: ' + r.skipped.join('、');
      }
    }
    body.addEventListener('change', function (e) { if (e.target.name || e.target.type === 'checkbox') build(); });
    build();
    return handle;
  }

  ZVX.fsTreeIo = { importDir: importDir, importList: importList, createDirs: createDirs, textDialog: textDialog };
})();
