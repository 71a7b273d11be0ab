// Nested block editor: the whole structure of one outermost div.nested as a
// tree (titles, tones, free body content, children side by side or
// stacked), with a live preview.
//
// The part: div.nested[.tone-accent|.tone-neutral] holding an optional
// div.nested-title, an optional body, and its child blocks either in one
// div.row (side by side) or directly (stacked).
//
// Invariants:
// - The outermost block is the one root: it is never removed or moved;
//   adding or pasting before or after it adds inside it.
// - Body content the editor does not understand is kept as HTML; loose text
//   is kept escaped, so it never turns into markup.
// - OK with an unchanged model leaves the part as it is (no undo step).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var UNTITLED = '(タイトルなし)';
  var TONES = [['tone-accent', '主色（既定）'], ['tone-neutral', 'グレー'], ['', '地なし']];
  var HELP = 'Insert=上に追加（Alt=下・Ctrl+Alt=中） / Ctrl+C・X・V=コピー・切り取り・貼り付け / Ctrl+↑↓=移動 / ' +
    'Ctrl+←→=階層 / Delete=削除 / F2=タイトル / F6=ツリーと欄の切り替え';
  var MSG_NO_DELETE_ROOT = 'いちばん外側のブロックは削除できません（パーツごと削除してください）';
  var MSG_NO_CUT_ROOT = 'いちばん外側のブロックは切り取れません';

  var clipboard = { items: [] };

  function esc(s) { return ZVX.esc(s); }
  function kit() { return ZVX.treeKit; }
  function isBlock(el) { return el.nodeType === 1 && el.tagName === 'DIV' && el.classList.contains('nested'); }
  function isRow(el) { return el.nodeType === 1 && el.tagName === 'DIV' && el.classList.contains('row'); }

  function brText(el) { return kit().brText(el); }
  function nlToBr(text) { return kit().nlToBr(text); }

  function parseBlock(el) {
    var title = null, row = null;
    var children = [], body = [];
    var rowHasBlocks = false, stacked = false;
    Array.prototype.forEach.call(el.childNodes, function (c) {
      if (c.nodeType === 1 && !title && c.tagName === 'DIV' && c.classList.contains('nested-title')) { title = c; return; }
      if (c.nodeType === 1 && !row && isRow(c)) {
        row = c;
        Array.prototype.forEach.call(c.children, function (b) {
          if (isBlock(b)) { children.push(parseBlock(b)); rowHasBlocks = true; }
        });
        return;
      }
      if (isBlock(c)) { children.push(parseBlock(c)); stacked = true; return; }
      if (c.nodeType === 1) body.push(c.outerHTML);
      else if (c.nodeType === 3 && c.nodeValue.trim()) body.push(esc(c.nodeValue));
    });
    return {
      title: title ? brText(title) : '',
      tone: el.classList.contains('tone-accent') ? 'tone-accent' : el.classList.contains('tone-neutral') ? 'tone-neutral' : '',
      body: body.join('').trim(),
      row: rowHasBlocks || !stacked,
      open: true,
      children: children
    };
  }

  /** The outermost nested block around el. */
  function outermost(el) {
    var top = null;
    for (var cur = el; cur && cur.nodeType === 1; cur = cur.parentElement) if (isBlock(cur)) top = cur;
    return top;
  }

  /**
   * The NestedModel of the outermost block around el, or null.
   * @param {Element} el
   */
  function parseNested(el) {
    var root = el ? outermost(el) : null;
    return root ? { el: root, roots: [parseBlock(root)] } : null;
  }

  function blockLines(n, depth, lines) {
    var pad = new Array(depth * 2 + 1).join(' ');
    var cls = 'nested' + (n.tone ? ' ' + n.tone : '');
    var inner = [];
    if (n.title) inner.push(pad + '  <div class="nested-title">' + nlToBr(n.title) + '</div>');
    if (n.body) inner.push(pad + '  ' + n.body);
    if (n.children && n.children.length) {
      if (n.row) {
        inner.push(pad + '  <div class="row">');
        n.children.forEach(function (c) { blockLines(c, depth + 2, inner); });
        inner.push(pad + '  </div>');
      } else {
        n.children.forEach(function (c) { blockLines(c, depth + 1, inner); });
      }
    }
    if (!inner.length) { lines.push(pad + '<div class="' + cls + '"></div>'); return; }
    // A block holding only a title and body lines sits on one line, as the catalogue writes it.
    if (!(n.children && n.children.length)) {
      lines.push(pad + '<div class="' + cls + '">' + inner.map(function (l) { return l.trim(); }).join('') + '</div>');
      return;
    }
    lines.push(pad + '<div class="' + cls + '">');
    Array.prototype.push.apply(lines, inner);
    lines.push(pad + '</div>');
  }

  /** The outermost block's HTML for a model. */
  function genNestedHtml(model) {
    var lines = [];
    blockLines(model.roots[0], 0, lines);
    return lines.join('\n');
  }

  function bodyHtml() {
    var b = function (act, label) { return '<button type="button" data-act="' + act + '">' + label + '</button>'; };
    return '<div class="zvx-treeed" style="display:flex;flex-direction:column;height:100%;min-height:0">' +
      '<div class="tg-tools"><button type="button" class="te-undo">↶ 元に戻す</button><button type="button" class="te-redo">↷ やり直し</button>' +
      b('addChild', '＋ 子ブロック') + b('addAfter', '＋ 下にブロック') + b('expand', 'すべて展開') + b('collapse', 'すべて折りたたみ') +
      '<span class="te-count fnote" style="color:#cfd8dc"></span></div>' +
      ZVX.structPreview.HTML +
      '<div class="te-rest" style="display:flex;flex-direction:column;flex:1 1 auto;min-height:0">' +
      '<div class="tg-hint">' + esc(HELP) + '</div>' +
      '<div style="display:flex;flex:1 1 auto;min-height:0">' +
      '<div class="te-pane" style="flex:1 1 auto;overflow:auto;min-width:0"></div>' +
      '<div class="fl-props">' +
      '<div class="zvx-field"><label>タイトル</label><div class="zvx-fieldtools"><textarea class="ne-title" rows="2" placeholder="このブロックの見出し（空でも可。Enterで改行）"></textarea>' +
      '<button type="button" class="zvx-tb-btn ne-title-deco">装飾…</button></div></div>' +
      '<div class="zvx-field"><span class="lbl">地の濃さ</span><div class="zvx-radio-row">' +
      TONES.map(function (t) { return '<label><input type="radio" name="ne-tone" value="' + t[0] + '"> ' + t[1] + '</label>'; }).join('') +
      '</div><div class="fnote">入れ子の深さで自動的に濃くなります（1段目→2段目→3段目）。</div></div>' +
      '<div class="zvx-field"><label>本文（インラインHTML可）</label><div class="zvx-fieldtools"><textarea class="ne-body mono" rows="3" placeholder="例: &lt;p&gt;説明文&lt;/p&gt;"></textarea>' +
      '<button type="button" class="zvx-tb-btn ne-body-deco">装飾…</button></div>' +
      '<div class="fnote">タイトルの下、子ブロックの上に入ります。空でもかまいません。</div></div>' +
      '<div class="zvx-field"><span class="lbl">子ブロックの並べ方</span><div class="zvx-radio-row">' +
      '<label><input type="radio" name="ne-row" value="row"> 横に並べる（.row）</label><label><input type="radio" name="ne-row" value="stack"> 縦に積む</label>' +
      '</div></div></div></div></div></div>';
  }

  /**
   * Opens the editor on the outermost block around el.
   * @param {Element} el
   */
  function open(el) {
    var model = parseNested(el);
    if (!model) return null;
    var rootEl = model.el;
    var startHtml = genNestedHtml(model);
    var pane = null;
    var handle = kit().openDialog('入れ子ブロックを編集', bodyHtml(), function () { return commit(); });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var fTitle = q('.ne-title'), fBody = q('.ne-body');
    var preview = ZVX.structPreview.create(q('.te-preview'), q('.te-rest'), 'nestedPreviewH');
    var showPreview = function () { preview.show(genNestedHtml(model)); };

    var hist = kit().editorUndo({
      body: body, pane: function () { return pane; }, roots: function () { return model.roots; },
      get: function () { return model.roots; }, set: function (roots) { model.roots = roots; },
      changed: function () { changed(); }
    });
    var undo = hist.undo, record = hist.record;
    function changed() { pane.render(); fillFields(); showPreview(); }

    pane = kit().create(q('.te-pane'), {
      roots: function () { return model.roots; },
      rowHtml: function (n) {
        var title = kit().plainLine(n.title);
        var note = [TONES.filter(function (t) { return t[0] === n.tone; })[0][1]];
        if (n.children.length) note.push(n.row ? '子は横並び' : '子は縦積み');
        return '<span class="tt-name">' + (title ? esc(title) : '<span class="fnote">' + UNTITLED + '</span>') + '</span>' +
          '<span class="fnote" style="margin-left:8px">' + esc(note.join(' / ')) + '</span>';
      },
      emptyHtml: '',
      plainName: function (n) { return kit().plainLine(n.title); },
      unnamed: UNTITLED,
      newNode: function () { return { title: '', tone: 'tone-accent', body: '', row: true, open: true, children: [] }; },
      clipboard: clipboard,
      record: record,
      changed: changed,
      selected: function () { undo.breakMerge(); fillFields(); },
      focusName: function () { fTitle.focus(); fTitle.select(); },
      lockedRoot: true,
      msgNoDeleteRoot: MSG_NO_DELETE_ROOT,
      msgNoCutRoot: MSG_NO_CUT_ROOT,
      dblclickToggles: false,
      // Raising a block directly inside the root would make a second root.
      canHoist: function (n, path, dir) { return dir > 0 || path.length >= 3; },
      pasteToast: function (where, count) { return '貼り付けました（' + count + '件）'; },
      menu: function (onRow, info) {
        return kit().addEntries(pane, 'ブロックを', 'main').concat('-', kit().clipEntries(pane, info.sel), kit().pasteEntries(pane, info.clip), ['-',
          { label: 'タイトルを変更', key: 'F2', run: function () { fTitle.focus(); fTitle.select(); } },
          '-'
        ], kit().moveEntries(pane, info.sel));
      }
    });

    function fillFields() {
      var node = pane.primaryNode();
      body.querySelectorAll('.fl-props input, .fl-props textarea, .fl-props button').forEach(function (f) { f.disabled = !node; });
      fTitle.value = node ? node.title : '';
      fBody.value = node ? node.body : '';
      body.querySelectorAll('input[name="ne-tone"]').forEach(function (r) { r.checked = !!node && r.value === node.tone; });
      body.querySelectorAll('input[name="ne-row"]').forEach(function (r) { r.checked = !!node && (r.value === 'row') === node.row; });
      var c = pane.selCount();
      q('.te-count').textContent = c > 1 ? c + ' 件を選択中' : '';
    }

    var typed = function () { pane.render(); showPreview(); };
    kit().bindField(fTitle, 'title', pane, undo, typed);
    kit().bindField(fBody, 'body', pane, undo, typed);
    body.addEventListener('change', function (e) {
      var node = pane.primaryNode();
      if (!node || e.target.type !== 'radio') return;
      record();
      if (e.target.name === 'ne-tone') node.tone = e.target.value;
      else if (e.target.name === 'ne-row') node.row = e.target.value === 'row';
      changed();
    });

    function decoField(field, btn, key, label) {
      if (!ZVX.attachDecoField) { btn.style.display = 'none'; return; }
      var toneCls = function () { var n = pane.primaryNode(); return 'nested' + (n && n.tone ? ' ' + n.tone : ''); };
      ZVX.attachDecoField(field, {
        btn: btn, label: label, doc: ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null,
        toHtml: key === 'title' ? nlToBr : undefined,
        fromHtml: key === 'title' ? function (h) { return String(h).replace(/<br\s*\/?>/gi, '\n'); } : undefined,
        previewWrap: function (inner) {
          return key === 'title' ? '<div class="' + toneCls() + '"><div class="nested-title">' + inner + '</div></div>'
            : '<div class="' + toneCls() + '"><div class="nested-title">タイトル</div>' + inner + '</div>';
        },
        onOk: function (value) {
          var node = pane.primaryNode();
          if (!node) return;
          record();
          node[key] = key === 'title' ? String(value).replace(/<br\s*\/?>/gi, '\n') : String(value);
          changed();
        }
      });
    }
    decoField(fTitle, q('.ne-title-deco'), 'title', 'タイトル');
    decoField(fBody, q('.ne-body-deco'), 'body', '本文');

    kit().wireDialog(handle, pane, undo, {
      addChild: function () { pane.add('inside'); },
      addAfter: function () { pane.add('after'); },
      expand: pane.expandAll,
      collapse: pane.collapseAll
    }, fTitle);

    function commit() { return kit().commitPart(rootEl, genNestedHtml(model), startHtml, '入れ子ブロックを反映しました'); }

    pane.selectNodes([model.roots[0]], model.roots[0]);
    showPreview();
    setTimeout(preview.restore, 0);
    return handle;
  }

  ZVX.nestedEditor = { open: open, parseNested: parseNested, genNestedHtml: genNestedHtml };
})();
