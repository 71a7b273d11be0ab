// Folder tree editor: the Explorer-like dialog of the part "fs" (ul.fs),
// with multiple selection, its own undo and node clipboard, and the
// file-system features (import a real folder or a path list, create the
// folders on disk, turn the tree into text).
//
// The part: ul.fs > li[data-icon] holding the name (inline HTML), an
// optional div.desc and an optional child ul; one li per line, two blanks
// of indentation per level.
//
// Invariants:
// - The model holds icon, name and description HTML and the children; the
//   generated list carries only what the model holds, plus the old list's
//   other classes, id and inline style.
// - OK with an unchanged model leaves the part as it is (no undo step).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var FOLDER = '📁';
  var FILE = '📄';
  var UNNAMED = '(名称未設定)';
  var ICON_MAX = 4;
  var EMPTY_HTML = '（空です。ツールバーの「＋ フォルダ」や「実フォルダから取込」で追加してください）';
  var HELP = 'クリック=選択 / Ctrl・Shift+クリック=複数選択 / Insert=上に追加（Alt=下・Ctrl+Alt=中・Shift=ファイル） / ' +
    'Ctrl+C・X・V=コピー・切り取り・貼り付け / Ctrl+↑↓=移動 / Ctrl+←→=階層 / Delete=削除 / F2=名前 / F6=ツリーと欄の切り替え';

  /** The editor's node clipboard: it outlives the dialog. */
  var clipboard = { items: [] };

  function esc(s) { return ZVX.esc(s); }
  function kit() { return ZVX.treeKit; }
  function txt() { return ZVX.fsTreeText; }

  function directChildren(el, test) {
    return Array.prototype.filter.call(el.children, test);
  }

  // ==== Model ============================================================

  function parseItems(ul) {
    return directChildren(ul, function (c) { return c.tagName === 'LI'; }).map(function (li) {
      var desc = directChildren(li, function (c) { return c.tagName === 'DIV' && c.classList.contains('desc'); })[0];
      var sub = directChildren(li, function (c) { return c.tagName === 'UL'; })[0];
      var copy = li.cloneNode(true);
      directChildren(copy, function (c) {
        return (c.tagName === 'DIV' && c.classList.contains('desc')) || c.tagName === 'UL';
      }).forEach(function (c) { c.remove(); });
      return {
        icon: li.getAttribute('data-icon') || FOLDER,
        name: kit().collapse(copy.innerHTML),
        desc: desc ? kit().collapse(desc.innerHTML) : '',
        open: true,
        children: sub ? parseItems(sub) : []
      };
    });
  }

  /**
   * The FolderTreeModel of a part.
   * @param {Element} el  ul.fs, or an element holding one
   */
  function parseTree(el) {
    var ul = el && el.tagName === 'UL' ? el : el && el.querySelector('ul.fs');
    if (!ul) return { roots: [], cls: [] };
    return {
      roots: parseItems(ul),
      cls: Array.prototype.filter.call(ul.classList, function (c) { return c !== 'fs'; })
    };
  }

  /** The part's HTML for a model. */
  function genTreeHtml(model) {
    var lines = [];
    (function walk(list, depth) {
      list.forEach(function (n) {
        var pad = new Array(depth * 2 + 1).join(' ');
        var head = pad + '<li data-icon="' + esc(n.icon || FOLDER) + '">' + (n.name || '') +
          (n.desc ? '<div class="desc">' + n.desc + '</div>' : '');
        if (n.children && n.children.length) {
          lines.push(head);
          lines.push(pad + '  <ul>');
          walk(n.children, depth + 2);
          lines.push(pad + '  </ul>');
          lines.push(pad + '</li>');
        } else {
          lines.push(head + '</li>');
        }
      });
    })(model.roots, 1);
    var cls = ['fs'].concat(model.cls || []).join(' ');
    if (!lines.length) return '<ul class="' + cls + '"></ul>';
    return '<ul class="' + cls + '">\n' + lines.join('\n') + '\n</ul>';
  }

  // ==== Dialog ===========================================================

  function bodyHtml() {
    var b = function (act, label) { return '<button type="button" data-act="' + act + '">' + label + '</button>'; };
    return '<div class="zvx-treeed" style="display:flex;flex-direction:column;height:100%;min-height:0">' +
      '<div class="tg-tools">' +
      b('importDir', '📂 実フォルダから取込…') + b('importList', '📃 一覧から取込…') + b('mkdirs', '🗂 実フォルダに作成…') +
      b('text', '📝 テキストにする…') + '<span class="tg-sep"></span>' +
      '<button type="button" class="te-undo">↶ 元に戻す</button><button type="button" class="te-redo">↷ やり直し</button>' +
      b('addFolder', '＋ フォルダ') + b('addFile', '＋ ファイル') + b('dropFiles', '📄 ファイル行を削除') +
      b('expand', 'すべて展開') + b('collapse', 'すべて折りたたみ') +
      '<span class="te-count fnote" style="color:#cfd8dc"></span></div>' +
      '<div class="tg-hint">' + esc(HELP) + '</div>' +
      '<div style="display:flex;flex:1 1 auto;min-height:0">' +
      '<div class="te-pane" style="flex:1 1 auto;overflow:auto;min-width:0"></div>' +
      '<div class="fl-props">' +
      '<div class="zvx-field"><label>アイコン</label><input class="te-icon" placeholder="📁"></div>' +
      '<div class="zvx-field"><label>名前</label><div class="zvx-fieldtools"><input class="te-name" placeholder="フォルダ名 / ファイル名">' +
      '<button type="button" class="zvx-tb-btn te-name-deco">装飾…</button></div></div>' +
      '<div class="zvx-field"><label>説明</label><div class="zvx-fieldtools"><textarea class="te-desc" rows="2" placeholder="このフォルダ/ファイルの説明"></textarea>' +
      '<button type="button" class="zvx-tb-btn te-desc-deco">装飾…</button></div></div>' +
      '</div></div></div>';
  }

  /**
   * Opens the editor on a folder-tree part.
   * @param {Element} partEl  ul.fs or an element holding one
   */
  function open(partEl) {
    var list = partEl && partEl.tagName === 'UL' ? partEl : partEl && (partEl.closest('ul.fs') || partEl.querySelector('ul.fs'));
    if (!list) return null;
    var model = parseTree(list);
    var startHtml = genTreeHtml(model);
    var pane = null, undo = null;
    var handle = kit().openDialog('フォルダツリーを編集', bodyHtml(), function () { return commit(); });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var fIcon = q('.te-icon'), fName = q('.te-name'), fDesc = q('.te-desc');

    var hist = kit().editorUndo({
      body: body, pane: function () { return pane; }, roots: function () { return model.roots; },
      get: function () { return model.roots; }, set: function (roots) { model.roots = roots; },
      changed: function () { pane.render(); fillFields(); }
    });
    undo = hist.undo;
    var record = hist.record;

    pane = kit().create(q('.te-pane'), {
      roots: function () { return model.roots; },
      rowHtml: function (n) {
        var name = kit().plainOf(n.name);
        var desc = kit().plainOf(n.desc);
        return '<span class="tt-ico">' + esc(n.icon || FOLDER) + '</span><span class="tt-name">' + (name ? esc(name) : '<span class="fnote">' + UNNAMED + '</span>') +
          '</span>' + (desc ? '<span class="fnote" style="margin-left:8px">' + esc(desc) + '</span>' : '');
      },
      emptyHtml: esc(EMPTY_HTML),
      plainName: function (n) { return kit().plainOf(n.name); },
      unnamed: UNNAMED,
      newNode: function (kind) { return { icon: kind === 'alt' ? FILE : FOLDER, name: '', desc: '', open: true, children: [] }; },
      clipboard: clipboard,
      record: record,
      changed: function () { pane.render(); fillFields(); },
      selected: function () { undo.breakMerge(); fillFields(); },
      focusName: function () { fName.focus(); fName.select(); },
      pasteToast: kit().pasteToast,
      menu: menuEntries
    });

    function menuEntries(onRow, info) {
      var paste = kit().pasteEntries(pane, info.clip);
      if (!onRow) {
        return [
          { label: '📁 フォルダを追加（トップ）', key: 'Insert', run: function () { pane.add('top', 'main'); } },
          { label: '📄 ファイルを追加（トップ）', key: 'Shift+Insert', run: function () { pane.add('top', 'alt'); } },
          { label: '貼り付け（トップの末尾）', disabled: !info.clip, run: function () { pane.paste('top'); } }
        ];
      }
      return kit().addEntries(pane, '📁 フォルダを', 'main').concat(kit().addEntries(pane, '📄 ファイルを', 'alt', 'Shift+'), '-',
        kit().clipEntries(pane, info.sel), paste, ['-',
        { label: '名前を変更', key: 'F2', run: function () { fName.focus(); fName.select(); } },
        { label: '説明を編集', run: function () { fDesc.focus(); } },
        '-'
      ], kit().moveEntries(pane, info.sel));
    }

    function fillFields() {
      var node = pane.primaryNode();
      [fIcon, fName, fDesc, q('.te-name-deco'), q('.te-desc-deco')].forEach(function (f) { f.disabled = !node; });
      fIcon.value = node ? node.icon : '';
      fName.value = node ? node.name : '';
      fDesc.value = node ? node.desc : '';
      var c = pane.selCount();
      q('.te-count').textContent = c > 1 ? c + ' 件を選択中' : '';
    }

    var rerender = function () { pane.render(); };
    kit().bindField(fIcon, 'icon', pane, undo, rerender, function (v, field) {
      var cut = Array.from(v).slice(0, ICON_MAX).join('');
      if (cut !== v) field.value = cut;
      return cut || FOLDER;
    });
    kit().bindField(fName, 'name', pane, undo, rerender);
    kit().bindField(fDesc, 'desc', pane, undo, rerender);

    function decoField(field, btn, key, label) {
      if (!ZVX.attachDecoField) { btn.style.display = 'none'; return; }
      ZVX.attachDecoField(field, {
        btn: btn, label: label, doc: ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null,
        previewWrap: function (inner) {
          return key === 'name' ? '<ul class="fs"><li data-icon="📁">' + inner + '</li></ul>'
            : '<ul class="fs"><li data-icon="📁">名前<div class="desc">' + inner + '</div></li></ul>';
        },
        onOk: function (html) {
          var node = pane.primaryNode();
          if (!node) return;
          record();
          node[key] = html;
          pane.render();
          fillFields();
        }
      });
    }
    decoField(fName, q('.te-name-deco'), 'name', '名前');
    decoField(fDesc, q('.te-desc-deco'), 'desc', '説明');

    var io = ZVX.fsTreeIo;
    var actions = {
      importDir: function () { io.importDir(model, record, pane); },
      importList: function () { io.importList(model, record, pane); },
      mkdirs: function () { io.createDirs(model); },
      text: function () { io.textDialog(model); },
      addFolder: function () { pane.add('top', 'main'); },
      addFile: function () { pane.add('top', 'alt'); },
      dropFiles: dropFileRows,
      expand: pane.expandAll,
      collapse: pane.collapseAll
    };
    kit().wireDialog(handle, pane, undo, actions, fName);

    /** Removes every file row, bottom-up: a file-icon node whose children all went becomes a file too. */
    function dropFileRows() {
      var before = 0;
      (function count(l) { l.forEach(function (n) { before++; count(n.children || []); }); })(model.roots);
      var strip = function (l) {
        return l.filter(function (n) {
          n.children = strip(n.children || []);
          return !txt().isFile(n);
        });
      };
      var trial = strip(JSON.parse(JSON.stringify(model.roots)));
      var after = 0;
      (function count(l) { l.forEach(function (n) { after++; count(n.children || []); }); })(trial);
      var removed = before - after;
      if (!removed) { ZVX.toast('削除する 📄 ファイルの行がありません'); return; }
      ZVX.confirm('📄 ファイルの行を ' + removed + ' 件削除して、フォルダだけを残します。', { title: 'ファイル行を削除', okLabel: '削除する', danger: true })
        .then(function (ok) {
          if (!ok) return;
          record();
          model.roots = strip(model.roots);
          if (model.roots[0]) pane.selectNodes([model.roots[0]], model.roots[0]); else pane.clearSelection();
          pane.render();
          fillFields();
          ZVX.toast(removed + ' 件のファイル行を削除しました');
        });
    }

    function commit() { return kit().commitPart(list, genTreeHtml(model), startHtml, 'フォルダツリーを反映しました'); }

    if (model.roots[0]) pane.selectNodes([model.roots[0]], model.roots[0]); else { pane.render(); fillFields(); }
    return handle;
  }

  ZVX.treeEditor = { open: open, parseTree: parseTree, genTreeHtml: genTreeHtml };
})();
