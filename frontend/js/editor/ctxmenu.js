// The editor's context menu: the operations that fit the clicked part, or
// the multiple selection, with headings and key hints, in the app-document
// element #zvx-ctx. It is rebuilt on every opening; the part it was opened
// for (the context target) stays until the next opening.
//
// Every label is escaped exactly once, where its item is built. Key hints of
// the edit items ask the same opener as activation, so a hint always names
// what the key opens.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var EDGE = 8;            // the menu keeps this far from the window edges
  var SUB_EDGE = 4;

  var lastCtxTarget = null;
  var focusBefore = null;  // the element that had the focus before the menu took it

  var access = ZVX.editorAccess;
  var has = access.has;
  var selection = access.selection;
  function ed() { return ZVX.editor || null; }
  /** A menu item whose editor member is missing says so instead of doing nothing. */
  function edCall(name) {
    if (!has(ed(), name)) { ZVX.toast('この機能はまだ使えません'); return undefined; }
    return access.call.apply(null, arguments);
  }
  function primary() {
    var e = ed();
    if (has(e, 'primary')) return e.primary();
    var s = selection();
    return s.length ? s[s.length - 1] : null;
  }
  function menuEl() { return document.getElementById('zvx-ctx'); }
  var frameDoc = access.frameDoc;
  function inDoc(el) { var fd = frameDoc(); return !!el && !!fd && el.isConnected && el.ownerDocument === fd; }
  function run(path) { return ZVX.partOpen.run.apply(null, arguments); }

  function docOrder(list) {
    return list.slice().sort(function (a, b) {
      if (a === b) return 0;
      return a.compareDocumentPosition(b) & 4 /* FOLLOWING */ ? -1 : 1;
    });
  }

  /* {====================================================================
   * Part facts
   * ==================================================================== */

  /** A paragraph part: a P whose definition is neither fixed nor a container. */
  function isParagraphPart(el) {
    var d = ZVX.partOf(el);
    return !!d && el.localName === 'p' && !d.fixed && !d.container;
  }

  function parentPartOf(el) {
    var fd = el.ownerDocument;
    for (var n = el.parentElement; n && n !== fd.body; n = n.parentElement) {
      if (ZVX.partOf(n) && !n.classList.contains('page')) return n;
      if (n.classList.contains('page')) return null;
    }
    return null;
  }

  function inTate(el) { var p = el.parentElement; return !!p && !!p.closest('.zvx-tate'); }

  function iconBoxOf(def, target) {
    if (!def.iconSel) return null;
    if (def.iconSel === ':scope') return target;
    try { return target.querySelector(def.iconSel); } catch (e) { return null; }
  }

  /* }====================================================================
   * Building
   * ==================================================================== */

  function item(label, act, key, danger) { return { label: label, act: act, key: key || '', danger: !!danger }; }
  var SEP = { sep: true };

  var EXTRA_COPY = {
    sub: '拡張コピー',
    items: [
      item('Markdown 形式でコピー', 'copyMd', 'Ctrl+Alt+M'),
      item('テキストのみコピー', 'copyText', 'Ctrl+Alt+C'),
      item('テキストのみコピー（メール用）', 'copyTextMail', 'Ctrl+Alt+Shift+C')
    ]
  };

  function multiMenu(sel) {
    var out = [{ head: sel.length + ' 個のパーツを選択中' }, item('パーツを追加...（選択中を中に入れる）', 'insert', 'Insert'), SEP];
    if (sel.every(isParagraphPart)) out.push(item('改行で分割', 'splitBr'), item('改行で結合', 'joinBr'), SEP);
    out.push(item('コピー', 'copy', 'Ctrl+C'), EXTRA_COPY, item('切り取り', 'cut', 'Ctrl+X'),
      SEP, item('ユーザーパーツとして保存...', 'saveUserPart'), SEP, item('削除', 'delete', 'Del', true));
    return out;
  }

  // Dedicated-editor items: [flag, label, act]; a hint "ダブルクリック" on all but illust.
  var EDITOR_ITEMS = [
    ['tableEdit', '表を編集...', 'table'], ['treeEdit', 'フォルダツリーを編集...', 'tree'],
    ['figureEdit', '画像を編集...', 'figure'], ['drawEdit', '図形描画を編集...', 'draw']
  ];
  var EDITOR_ITEMS_2 = [
    ['videoEdit', '動画・音声を編集...', 'video'], ['fileEdit', '添付ファイルを編集...', 'attach'],
    ['galleryEdit', 'ギャラリーを編集...', 'gallery'], ['heroEdit', 'ヒーロー画像を編集...', 'hero'],
    ['layersEdit', 'レイヤーブロックを編集...', 'layers'], ['ganttEdit', 'ガントを編集...', 'gantt'],
    ['pipelineEdit', 'パイプラインを編集...', 'pipeline'], ['matrixEdit', 'マトリクスを編集...', 'matrix'],
    ['colsEdit', '段組みを設定...', 'cols'], ['tateEdit', '縦書きブロックを設定...', 'tate']
  ];
  var EDITOR_ITEMS_3 = [
    ['pieEdit', '円グラフを編集...', 'pie'], ['barEdit', '棒グラフを編集...', 'bar'],
    ['radarEdit', 'レーダーチャートを編集...', 'radar'], ['flowEdit', 'フローツリーを編集...', 'flow'],
    ['nestedEdit', '入れ子ブロックを編集...', 'nested'], ['calendarEdit', 'カレンダーを編集...', 'calendar'],
    ['timeschedEdit', 'タイムスケジュールを編集...', 'timesched'], ['tocEdit', '目次を編集...', 'toc']
  ];

  function editItems(target, def) {
    var out = [];
    var dbl = 'ダブルクリック';
    var rows = function (list) {
      list.forEach(function (r) { if (def[r[0]]) out.push(item(r[1], r[2], dbl)); });
    };
    if (def.illustEdit) out.push(item('イラストリストを編集...', 'illust'));
    rows(EDITOR_ITEMS);
    if (def.drawEdit) out.push(item('大きさ・配置を設定...', 'drawFig'));
    if (def.qrEdit) out.push(item('QRコードを編集...', 'qr', dbl));
    if (def.figureEdit && target.localName === 'figure' && target.querySelector('img')) {
      out.push(item('図形描画（枠・矢印・文字）...', 'draw'));
    }
    rows(EDITOR_ITEMS_2);
    var p = target.parentElement;
    if (p && p.classList.contains('zvx-tate') && target.previousElementSibling) out.push(item('ここで縦書きブロックを分ける', 'tateSplit'));
    rows(EDITOR_ITEMS_3);
    if (ZVX.partOpen.bulkHostOf(target)) out.push(item('行をまとめて入力...', 'bulkList', out.length ? '' : dbl));
    if (def.type === 'list-item' && target.closest('.list-check')) {
      out.push(item(target.classList.contains('done') ? '未完了に戻す' : '完了にする', 'listDone'));
    }
    if (def.type === 'timesched-body' && target.closest('.zvx-timesched')) out.push(item('タイムスケジュールを編集...', 'timesched'));
    if (def.type === 'lay-body' && target.closest('.zvx-layers')) {
      var block = target.closest('.zvx-layers');
      out.push(item((block.classList.contains('page-header') ? 'ページヘッダー' : 'レイヤーブロック') + 'を編集...', 'layers'));
    }
    if (def.type === 'calendar-cell') out.push(item('メモを編集...', 'calCellText', dbl), item('カレンダーを編集...', 'calendar'));
    var ie = ZVX.inlineEdit;
    var inline = !!ie && has(ie, 'canInline') && ie.canInline(target);
    if (inline) out.push(item('その場で編集', 'inlineEdit', 'Enter・F2'));
    if (ZVX.partOpen.hasTextEdit(def)) {
      var opener = ZVX.openerOf(target);
      var key = opener && opener.kind === 'text' ? (inline ? 'Ctrl+Enter' : 'Enter') : '';
      out.push(item(ZVX.partEditLabel(def) + '...', 'text', key));
    }
    var para = isParagraphPart(target);
    if (para) out.push(item('改行で分割', 'splitBr'));
    if (!para && def.linkEdit) out.push(item(def.linkLabel || 'リンクを編集...', 'link', out.length ? '' : dbl));
    if (def.type === 'table-cell' && target.querySelector(':scope > p')) out.push(item('セルの文字を編集...', 'cellText'));
    if (iconBoxOf(def, target)) out.push(item('アイコンを選択...', 'icon'));
    if (!def.tableEdit && target.closest('table.table')) out.push(item('表の構造を編集…（行/列/結合）', 'tableStruct'));
    if (def.container) out.push(item('余白を調整...（パディング・マージン）', 'space'));
    if (!def.fixed || def.deletable) {
      var id = target.getAttribute('id');
      out.push(item(id ? 'アンカーIDを変更...（#' + id + '）' : 'アンカーIDを設定...', 'anchorId'));
    }
    return out;
  }

  function singleMenu(target, def) {
    var out = [{ head: def.label }];
    var edits = editItems(target, def);
    if (edits.length) out = out.concat(edits, [SEP]);
    out.push(item('パーツを追加...', 'insert', 'Insert'), item('Markdown を貼り付けて挿入...', 'mdPaste'), SEP,
      item('コピー', 'copy', 'Ctrl+C'), EXTRA_COPY);
    if (!def.fixed) out.push(item('切り取り', 'cut', 'Ctrl+X'));
    var pastes = [item('前に貼り付け', 'paste:before', 'Ctrl+V'), item('後ろに貼り付け', 'paste:after', 'Ctrl+Alt+V')];
    if (ZVX.partCanInside(def, target)) pastes.push(item('中に貼り付け', 'paste:inside', 'Ctrl+Shift+V'));
    out.push({ sub: '貼り付け', items: pastes });
    if (!def.fixed) out.push(item('複製', 'dup', 'Ctrl+D'));
    if (!def.fixed || def.deletable) out.push(item('削除', 'delete', 'Del', true));
    else if (ZVX.partKit && ZVX.partKit.mayDelete(def, target)) out.push(item('余分な「' + def.label + '」を削除', 'delete', 'Del', true));
    out.push(SEP);
    if (!def.fixed) {
      if (inTate(target)) out.push(item('前へ移動（右へ）', 'up', 'Ctrl+→'), item('後ろへ移動（左へ）', 'down', 'Ctrl+←'));
      else out.push(item('上へ移動', 'up', 'Ctrl+↑'), item('下へ移動', 'down', 'Ctrl+↓'));
    }
    var parent = parentPartOf(target);
    if (parent) out.push(item('親を選択（' + ZVX.partOf(parent).label + '）', 'selparent'));
    out.push(SEP, item('ユーザーパーツとして保存...', 'saveUserPart'), item('HTMLを編集...', 'html'));
    return out;
  }

  function renderItems(list) {
    var esc = ZVX.esc;
    var html = '';
    var lastSep = true;  // no separator at the top or twice in a row
    list.forEach(function (it) {
      if (it.sep) {
        if (!lastSep) html += '<div class="csep"></div>';
        lastSep = true;
        return;
      }
      lastSep = false;
      if (it.head !== undefined) { html += '<div class="clabel">' + esc(it.head) + '</div>'; return; }
      if (it.sub) {
        html += '<div class="ci has-sub"><span>' + esc(it.sub) + '</span><div class="sub">' + renderItems(it.items) + '</div></div>';
        return;
      }
      html += '<div class="ci' + (it.danger ? ' danger' : '') + '" data-act="' + esc(it.act) + '"><span>' + esc(it.label) + '</span>' +
        (it.key ? '<span class="key">' + esc(it.key) + '</span>' : '') + '</div>';
    });
    return html.replace(/(<div class="csep"><\/div>)+$/, '');
  }

  /**
   * Shows the menu for the target at app-window coordinates.
   * @param {number} x
   * @param {number} y
   * @param {Element} target
   */
  function show(x, y, target) {
    var def = target ? ZVX.partOf(target) : null;
    var menu = menuEl();
    if (!def || !menu) return;
    lastCtxTarget = target;
    var sel = selection();
    if (sel.indexOf(target) < 0) { edCall('select', [target]); sel = selection(); }
    var list = sel.length > 1 ? multiMenu(sel) : singleMenu(target, def);
    menu.innerHTML = renderItems(list);
    menu.classList.add('show');
    var w = menu.offsetWidth, h = menu.offsetHeight;
    menu.style.left = Math.max(EDGE, Math.min(x, window.innerWidth - w - EDGE)) + 'px';
    menu.style.top = Math.max(EDGE, Math.min(y, window.innerHeight - h - EDGE)) + 'px';
    menu.scrollTop = 0;
  }

  function isOpen() { var m = menuEl(); return !!m && m.classList.contains('show'); }

  function hide() {
    var m = menuEl();
    if (!m || !m.classList.contains('show')) return;
    m.classList.remove('show');
    Array.prototype.forEach.call(m.querySelectorAll('.kbd-on'), function (el) { el.classList.remove('kbd-on'); });
    Array.prototype.forEach.call(m.querySelectorAll('.sub.show'), function (el) { el.classList.remove('show'); });
    var back = focusBefore;
    focusBefore = null;
    if (back && back.isConnected && typeof back.focus === 'function') {
      try { back.focus({ preventScroll: true }); } catch (e) { back.focus(); }
    }
  }

  /* }====================================================================
   * Keyboard opening and highlight
   * ==================================================================== */

  function screenBoxOf(el) {
    return ZVX.geometry ? ZVX.geometry.box(el) : el.getBoundingClientRect();
  }

  /** Shift+F10 or the menu key: the menu of the primary selection, with the keyboard in it. */
  function openForSelection() {
    var p = primary();
    if (!p) { ZVX.toast('パーツを選んでください'); return; }
    if (has(ed(), 'scrollPartIntoView')) ed().scrollPartIntoView(p);
    var frame = document.getElementById('docFrame');
    var fr = frame.getBoundingClientRect();
    var b = screenBoxOf(p);
    show(fr.left + Math.max(0, b.left) + 12, fr.top + Math.max(0, b.top) + 12, p);
    var menu = menuEl();
    if (!isOpen()) return;
    focusBefore = document.activeElement;
    menu.setAttribute('tabindex', '-1');
    try { menu.focus({ preventScroll: true }); } catch (e) { menu.focus(); }
    highlightEdge(true);
  }

  function items() {
    var m = menuEl();
    if (!m) return [];
    return Array.prototype.filter.call(m.querySelectorAll(':scope > .ci[data-act]'), function (el) {
      return el.offsetWidth || el.offsetHeight || el.getClientRects().length;
    });
  }

  function setHighlight(el) {
    items().forEach(function (i) { i.classList.remove('kbd-on'); });
    if (el) { el.classList.add('kbd-on'); el.scrollIntoView({ block: 'nearest' }); }
  }

  function moveHighlight(dir) {
    var list = items();
    if (!list.length) return;
    var cur = list.findIndex(function (i) { return i.classList.contains('kbd-on'); });
    var next = cur < 0 ? (dir > 0 ? 0 : list.length - 1) : (cur + dir + list.length) % list.length;
    setHighlight(list[next]);
  }

  function highlightEdge(first) {
    var list = items();
    if (list.length) setHighlight(list[first ? 0 : list.length - 1]);
  }

  function runHighlighted() {
    var m = menuEl();
    var on = m && m.querySelector('.ci.kbd-on[data-act]');
    if (on) action(on.getAttribute('data-act'));
  }

  /* }====================================================================
   * Actions
   * ==================================================================== */

  var EDITOR_ACTS = {
    illust: 'illustEditor.open', table: 'tableEditor.open', tree: 'treeEditor.open', figure: 'figureEditor.open',
    qr: 'qrEditor.open', video: 'videoEditor.open', attach: 'attachEditor.open', gallery: 'galleryEditor.open',
    hero: 'heroEditor.open', gantt: 'ganttEditor.open', pipeline: 'pipelineEditor.open', matrix: 'matrixEditor.open',
    cols: 'colsEditor.open', pie: 'pieEditor.open', bar: 'barEditor.open', radar: 'radarEditor.open',
    flow: 'flowEditor.open', nested: 'nestedEditor.open', calendar: 'calendarEditor.open',
    timesched: 'timeschedEditor.open', toc: 'tocEditor.open'
  };

  /**
   * Runs a menu item on the context target (else the primary selection).
   * @param {string} act
   */
  function action(act) {
    hide();
    var target = inDoc(lastCtxTarget) ? lastCtxTarget : primary();
    if (!target) return;
    // An open in-place edit ends before any operation acts on the document.
    if (act !== 'inlineEdit' && ZVX.inlineEdit && has(ZVX.inlineEdit, 'commitPending')) ZVX.inlineEdit.commitPending();
    if (EDITOR_ACTS[act]) { run(EDITOR_ACTS[act], target); return; }
    var def = ZVX.partOf(target);
    switch (act) {
      case 'draw': run('drawEditor.openFor', target); return;
      case 'drawFig': run('drawEditor.settings', target); return;
      case 'layers': run('layersEditor.open', target.closest('.zvx-layers') || target); return;
      case 'tate': run('tateEditor.open', target.closest('.zvx-tate') || target); return;
      case 'tateSplit': run('tateEditor.splitAt', target); return;
      case 'calCellText': run('calendarEditor.editCell', target); return;
      case 'space': run('spaceDialog', target, def ? def.label : ''); return;
      case 'anchorId': run('anchorIdDialog', target); return;
      case 'link': run('linkDialog', target); return;
      case 'html': run('editHtmlDialog', target); return;
      case 'text': ZVX.editPartDialogFor(target); return;
      case 'cellText': {
        var p = target.querySelector(':scope > p');
        if (p) ZVX.editPartDialogFor(p);
        return;
      }
      case 'inlineEdit':
        edCall('select', [target]);
        if (ZVX.inlineEdit) ZVX.inlineEdit.startForSelection();
        return;
      case 'tableStruct': run('tableEditor.open', target.closest('.tablewrap') || target.closest('table.table') || target); return;
      case 'bulkList': run('bulkListDialog', ZVX.partOpen.bulkHostOf(target)); return;
      case 'listDone':
        edCall('applyChange', function () { target.classList.toggle('done'); });
        edCall('select', [target]);
        return;
      case 'icon': pickIcon(target, def); return;
      case 'insert': run('insertPartDialog', target); return;
      case 'mdPaste': run('mdImport.pasteDialog', { where: 'insert', target: target }); return;
      case 'copy': edCall('copySel'); return;
      case 'copyMd': edCall('copyMd'); return;
      case 'copyText': edCall('copyText', false); return;
      case 'copyTextMail': edCall('copyText', true); return;
      case 'splitBr': edCall('splitBr'); return;
      case 'joinBr': edCall('joinBr'); return;
      case 'cut': edCall('cutSel'); return;
      case 'delete': edCall('deleteSel'); return;
      case 'dup': edCall('duplicateSel'); return;
      case 'up': edCall('moveSel', -1); return;
      case 'down': edCall('moveSel', 1); return;
      case 'saveUserPart': {
        var sel = selection();
        run('saveUserPartDialog', sel.length > 1 ? docOrder(sel) : [target]);
        return;
      }
      case 'selparent': {
        var parent = parentPartOf(target);
        if (parent) edCall('select', [parent]);
        return;
      }
      case 'paste:before': case 'paste:after': case 'paste:inside':
        edCall('paste', act.slice(6), true);
        return;
      default:
    }
  }

  function pickIcon(target, def) {
    var box = iconBoxOf(def, target);
    if (!box) return;
    Promise.resolve(run('pickIllust', { title: 'アイコンを選択' })).then(function (id) {
      if (!id || !box.isConnected || !ZVX.illustCell) return;
      edCall('applyChange', function () {
        box.innerHTML = ZVX.illustCell.areaHtml({ layers: [ZVX.illustCell.newLayer(id)] });
      });
      edCall('select', [target]);
    }, function () {});
  }

  /* }====================================================================
   * Listeners
   * ==================================================================== */

  function editMode() {
    var e = ed();
    var m = e ? (typeof e.mode === 'function' ? e.mode() : e.mode) : 'edit';
    return m !== 'view';
  }

  /** Right click in the frame (bound by the editor core): the nearest part's menu at the pointer. */
  function onFrameContextMenu(e) {
    e.preventDefault();
    if (!editMode()) return;
    var fd = e.target.ownerDocument;
    var t = e.target.nodeType === 1 ? e.target : e.target.parentElement;
    if (!t || t.closest('#zvx-overlay')) return;
    var target = ZVX.resolvePartEl(t, fd.body);
    if (!target || target.classList.contains('page')) { hide(); return; }
    if (target.localName === 'p' && target.parentElement && /^(td|th)$/.test(target.parentElement.localName)) {
      target = target.parentElement;
    }
    var def = ZVX.partOf(target);
    if (!def || def.type !== 'table-cell') {
      var sel = selection();
      for (var i = 0; i < sel.length; i++) {
        if (sel[i] === target || sel[i].contains(target)) { target = sel[i]; break; }
      }
    }
    var frame = document.getElementById('docFrame');
    var fr = frame.getBoundingClientRect();
    show(fr.left + e.clientX, fr.top + e.clientY, target);
  }

  function placeSub(parent) {
    var sub = parent.querySelector(':scope > .sub');
    if (!sub) return;
    var pr = parent.getBoundingClientRect();
    sub.style.visibility = 'hidden';
    sub.classList.add('show');
    var w = sub.offsetWidth, h = sub.offsetHeight;
    var left = pr.right - 2;
    if (left + w > window.innerWidth - SUB_EDGE) left = pr.left - w + 2;
    var top = pr.top - 5;
    if (top + h > window.innerHeight - SUB_EDGE) top = window.innerHeight - h - SUB_EDGE;
    left = Math.max(SUB_EDGE, Math.min(left, window.innerWidth - w - SUB_EDGE));
    top = Math.max(SUB_EDGE, top);
    sub.style.left = left + 'px';
    sub.style.top = top + 'px';
    sub.style.visibility = '';
  }

  function wireMenu() {
    var menu = menuEl();
    if (!menu || menu._zvxWired) return;
    menu._zvxWired = true;
    menu.addEventListener('click', function (e) {
      var it = e.target.closest('.ci');
      if (!it || !menu.contains(it) || it.classList.contains('has-sub')) return;
      var act = it.getAttribute('data-act');
      if (act) action(act);
    });
    menu.addEventListener('mouseover', function (e) {
      var parent = e.target.closest('.ci.has-sub');
      if (!parent || !menu.contains(parent) || e.target.closest('.sub')) return;
      Array.prototype.forEach.call(menu.querySelectorAll('.sub.show'), function (s) {
        if (s.parentNode !== parent) s.classList.remove('show');
      });
      placeSub(parent);
    });
    document.addEventListener('mousedown', function (e) {
      if (isOpen() && !menu.contains(e.target)) hide();
    }, true);
    window.addEventListener('resize', hide);
    // Outside the frame the web view's own menu offers reload: only text
    // inputs keep theirs, for cut and paste.
    document.addEventListener('contextmenu', function (e) {
      var t = e.target;
      if (t && t.nodeType === 1 && (t.matches('input, textarea') || t.isContentEditable)) return;
      e.preventDefault();
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', wireMenu, { once: true });
  else wireMenu();

  // The editor core binds the frame's right click and the tag rows' menu to
  // these members of ZVX.editor.
  var api = (ZVX.editor = ZVX.editor || {});
  api.onContextMenu = onFrameContextMenu;
  api.showCtxMenu = show;
  api.hideCtx = hide;

  ZVX.ctxMenu = {
    show: show, hide: hide, isOpen: isOpen, action: action, openForSelection: openForSelection,
    moveHighlight: moveHighlight, highlightEdge: highlightEdge, runHighlighted: runHighlighted,
    onFrameContextMenu: onFrameContextMenu,
    /** The part the menu was last opened for. */
    target: function () { return lastCtxTarget; }
  };
})();
