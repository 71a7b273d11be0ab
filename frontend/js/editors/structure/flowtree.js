// Flow tree editor: the structure of a ul.flow (nodes, names and
// descriptions with line breaks, icons, compact spacing) as a tree with a
// live preview. Content the editor does not manage stays: elements placed
// in a node on the page travel as the node's extras.
//
// The part: ul.flow > li > div.node > (span.ico, div.nbody > span.nm, br,
// span.ds, extras), and a child ul of li elements when the node has
// children; one element per line, two blanks per level.
//
// Invariants:
// - Name and description are inline HTML in which line breaks are "\n";
//   they are written with <br /> and otherwise as typed.
// - An icon the editor cannot take apart into icon layers is kept verbatim.
// - OK with an unchanged model leaves the part as it is (no undo step).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var UNNAMED = '(名称未設定)';
  var EMPTY_HTML = '（空です。ツールバーの「＋ ノード（トップ）」で追加してください）';
  var HELP = 'Insert=上に追加（Alt=下・Ctrl+Alt=中） / Ctrl+C・X・V=コピー・切り取り・貼り付け / Ctrl+↑↓=移動 / ' +
    'Ctrl+←→=階層 / Delete=削除 / F2=名前 / F6=ツリーと欄の切り替え';

  var clipboard = { items: [] };

  function esc(s) { return ZVX.esc(s); }
  function kit() { return ZVX.treeKit; }
  function cell() { return ZVX.illustCell && ZVX.illustCell.svgLayerFrom && ZVX.illustCell.svgTag ? ZVX.illustCell : null; }
  function clean(html) { return ZVX.editor && ZVX.editor.cleanHtml ? ZVX.editor.cleanHtml(html) : html; }
  function kids(el, test) { return Array.prototype.filter.call(el ? el.children : [], test); }
  function isTag(el, tag, cls) { return el.tagName === tag && (!cls || el.classList.contains(cls)); }

  function brText(el) { return kit().brText(el); }
  function nlToBr(text) { return kit().nlToBr(text); }

  function parseIcon(ico) {
    if (!ico) return { layers: [], raw: '' };
    var c = cell();
    if (c) {
      var layers = Array.prototype.filter.call(ico.querySelectorAll('svg'), function (svg) {
        return svg.querySelector('use, text');
      }).map(function (svg) { return c.svgLayerFrom(svg, false); }).filter(function (l) { return l && l.iconId; });
      if (layers.length) return { layers: layers, raw: '' };
    }
    return { layers: [], raw: ico.innerHTML.trim() };
  }

  function iconHtml(icon) {
    var c = cell();
    if (icon.layers && icon.layers.length && c) {
      var many = icon.layers.length > 1;
      return '<span class="illustArea' + (many ? ' overlayillust' : '') + '">' + icon.layers.map(function (l, i) {
        return c.svgTag(l.iconId, l.rotClass, l.offX, l.offY, !many ? 'single' : i === 0 ? 'overlayBase' : 'overlayTop', l.scale, l);
      }).join('') + '</span>';
    }
    return icon.raw || '';
  }

  function parseItems(ul) {
    return kids(ul, function (c) { return c.tagName === 'LI'; }).map(function (li) {
      var node = kids(li, function (c) { return isTag(c, 'DIV', 'node'); })[0] || null;
      var ico = node ? kids(node, function (c) { return isTag(c, 'SPAN', 'ico'); })[0] : null;
      var nm = node ? node.querySelector('.nm') : null;
      var ds = node ? node.querySelector('.ds') : null;
      var sub = kids(li, function (c) {
        return c.tagName === 'UL' && kids(c, function (x) { return x.tagName === 'LI' && kids(x, function (y) { return isTag(y, 'DIV', 'node'); }).length; }).length;
      })[0] || null;
      var extras = [];
      kids(li, function (c) { return c !== node && c !== sub; }).forEach(function (c) { extras.push(clean(c.outerHTML)); });
      var label = null;
      if (node) {
        label = kids(node, function (c) { return nm && c.contains(nm); })[0] || null;
        kids(node, function (c) { return c !== ico && c !== label; }).forEach(function (c) { extras.push(clean(c.outerHTML)); });
      }
      if (label && label !== nm) {
        kids(label, function (c) { return c !== nm && c !== ds && c.tagName !== 'BR'; }).forEach(function (c) { extras.push(clean(c.outerHTML)); });
      }
      return {
        name: brText(nm), desc: brText(ds), icon: parseIcon(ico), open: true,
        children: sub ? parseItems(sub) : [], extra: extras.join('\n')
      };
    });
  }

  /**
   * The FlowTreeModel of a flow list.
   * @param {Element} el  ul.flow or an element inside it
   */
  function parseFlow(el) {
    var ul = el && el.matches && el.matches('ul.flow') ? el : el && el.closest ? el.closest('ul.flow') : null;
    if (!ul) return null;
    var cls = Array.prototype.filter.call(ul.classList, function (c) { return c !== 'flow'; });
    return { roots: parseItems(ul), cls: cls, tight: cls.indexOf('fl-tight') >= 0 };
  }

  /** The list's HTML for a model. */
  function genFlowHtml(model) {
    var lines = [];
    (function walk(list, depth) {
      list.forEach(function (n) {
        var pad = new Array(depth * 2 + 1).join(' ');
        var label = '<span class="nm">' + nlToBr(n.name) + '</span><br /><span class="ds">' + nlToBr(n.desc) + '</span>';
        var nodeHtml = '<div class="node"><span class="ico">' + iconHtml(n.icon || {}) + '</span><div class="nbody">' + label;
        var head = pad + '<li>' + nodeHtml;
        var hasKids = n.children && n.children.length;
        if (n.extra) {
          lines.push(head);
          n.extra.split('\n').forEach(function (x) { lines.push(pad + '    ' + x); });
          lines.push(pad + '  </div></div>' + (hasKids ? '' : '</li>'));
        } else {
          lines.push(head + '</div></div>' + (hasKids ? '' : '</li>'));
        }
        if (hasKids) {
          lines.push(pad + '  <ul>');
          walk(n.children, depth + 2);
          lines.push(pad + '  </ul>');
          lines.push(pad + '</li>');
        }
      });
    })(model.roots, 1);
    var cls = ['flow'].concat((model.cls || []).filter(function (c) { return c !== 'fl-tight'; }));
    if (model.tight) cls.push('fl-tight');
    var open = '<ul class="' + esc(cls.join(' ')) + '">';
    return lines.length ? open + '\n' + lines.join('\n') + '\n</ul>' : open + '</ul>';
  }

  function bodyHtml() {
    var b = function (act, label) { return '<button type="button" data-act="' + act + '">' + label + '</button>'; };
    return '<div class="zvx-treeed" style="display:flex;flex-direction:column;height:100%;min-height:0">' +
      '<div class="tg-tools"><button type="button" class="te-undo">↶ 元に戻す</button><button type="button" class="te-redo">↷ やり直し</button>' +
      b('addTop', '＋ ノード（トップ）') + b('expand', 'すべて展開') + b('collapse', 'すべて折りたたみ') +
      '<span class="te-count fnote" style="color:#cfd8dc"></span>' +
      '<label class="zvx-chk" style="margin-left:auto"><input type="checkbox" class="fe-tight"> コンパクト</label></div>' +
      ZVX.structPreview.HTML +
      '<div class="te-rest" style="display:flex;flex-direction:column;flex:1 1 auto;min-height:0">' +
      '<div class="tg-hint">' + esc(HELP) + '</div>' +
      '<div style="display:flex;flex:1 1 auto;min-height:0">' +
      '<div class="te-pane" style="flex:1 1 auto;overflow:auto;min-width:0"></div>' +
      '<div class="fl-props">' +
      '<div class="zvx-field"><label>名前</label><div class="zvx-fieldtools"><textarea class="fe-name" rows="2" placeholder="ノード名（Enterで改行）"></textarea>' +
      '<button type="button" class="zvx-tb-btn fe-name-deco">装飾…</button></div></div>' +
      '<div class="zvx-field"><label>説明</label><div class="zvx-fieldtools"><textarea class="fe-desc" rows="2" placeholder="このノードの説明（Enterで改行）"></textarea>' +
      '<button type="button" class="zvx-tb-btn fe-desc-deco">装飾…</button></div></div>' +
      '<div class="zvx-field"><span class="lbl">アイコン</span><div class="fe-icon"></div></div>' +
      '</div></div></div></div>';
  }

  /**
   * Opens the editor on a flow tree or a node of one.
   * @param {Element} el
   */
  function open(el) {
    var list = el && el.closest ? el.closest('ul.flow') : null;
    if (!list) return null;
    var model = parseFlow(list);
    var startHtml = genFlowHtml(model);
    var pane = null;
    var handle = kit().openDialog('フローツリーを編集', bodyHtml(), function () { return commit(); });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var fName = q('.fe-name'), fDesc = q('.fe-desc'), fTight = q('.fe-tight');
    var preview = ZVX.structPreview.create(q('.te-preview'), q('.te-rest'), 'flowPreviewH');
    var showPreview = function () { preview.show(genFlowHtml(model)); };

    var hist = kit().editorUndo({
      body: body, pane: function () { return pane; }, roots: function () { return model.roots; },
      get: function () { return { roots: model.roots, tight: model.tight }; },
      set: function (d) { model.roots = d.roots; model.tight = d.tight; fTight.checked = d.tight; },
      changed: function () { changed(); }
    });
    var undo = hist.undo, record = hist.record;

    function changed() { pane.render(); fillFields(); showPreview(); }

    pane = kit().create(q('.te-pane'), {
      roots: function () { return model.roots; },
      rowHtml: function (n) {
        var thumb = n.icon && n.icon.layers && n.icon.layers.length ? iconHtml({ layers: [n.icon.layers[0]] })
          : n.icon && n.icon.raw ? n.icon.raw : '—';
        var name = kit().plainLine(n.name);
        var desc = kit().plainLine(n.desc);
        return '<span class="tt-ico" style="display:inline-block;width:20px;height:20px;overflow:hidden">' + thumb + '</span>' +
          '<span class="tt-name">' + (name ? esc(name) : '<span class="fnote">' + UNNAMED + '</span>') + '</span>' +
          (desc ? '<span class="fnote" style="margin-left:8px">' + esc(desc) + '</span>' : '');
      },
      emptyHtml: esc(EMPTY_HTML),
      plainName: function (n) { return kit().plainLine(n.name); },
      unnamed: UNNAMED,
      newNode: function () { return { name: '', desc: '', icon: { layers: [], raw: '' }, open: true, children: [], extra: '' }; },
      clipboard: clipboard,
      record: record,
      changed: changed,
      selected: function () { undo.breakMerge(); fillFields(); },
      focusName: function () { fName.focus(); fName.select(); },
      pasteToast: kit().pasteToast,
      menu: function (onRow, info) {
        if (!onRow) {
          return [
            { label: 'ノードを追加（トップ）', key: 'Insert', run: function () { pane.add('top'); } },
            { label: '貼り付け（トップの末尾）', disabled: !info.clip, run: function () { pane.paste('top'); } }
          ];
        }
        return kit().addEntries(pane, 'ノードを', 'main').concat('-', kit().clipEntries(pane, info.sel), kit().pasteEntries(pane, info.clip), ['-',
          { label: '名前を変更', key: 'F2', run: function () { fName.focus(); fName.select(); } },
          { label: '説明を編集', run: function () { fDesc.focus(); } },
          { label: 'アイコンを選択…', run: addIcon },
          '-'
        ], kit().moveEntries(pane, info.sel));
      }
    });

    function fillFields() {
      var node = pane.primaryNode();
      [fName, fDesc, q('.fe-name-deco'), q('.fe-desc-deco')].forEach(function (f) { f.disabled = !node; });
      fName.value = node ? node.name : '';
      fDesc.value = node ? node.desc : '';
      var c = pane.selCount();
      q('.te-count').textContent = c > 1 ? c + ' 件を選択中' : '';
      renderIcon(node);
    }

    function renderIcon(node) {
      var box = q('.fe-icon');
      if (!node) { box.innerHTML = ''; return; }
      var icon = node.icon || { layers: [], raw: '' };
      var html = '';
      if (!icon.layers.length) {
        html = '<div class="fnote">' + (icon.raw ? '既定（HTML記述）のアイコンです。「＋ アイコンを追加」で差し替えられます。'
          : 'アイコン未設定。「＋ アイコンを追加」で選択してください。') + '</div>';
      } else {
        html = icon.layers.map(function (l, i) {
          var pos = icon.layers.length > 1 ? (i === 0 ? '（背面）' : i === icon.layers.length - 1 ? '（最前面）' : '（中間）') : '';
          var nm = ZVX.iconDispName ? ZVX.iconDispName(l.iconId) : l.iconId;
          var c = cell();
          var steps = function (field, list, value, unit) {
            return list.map(function (d) { return '<button type="button" class="zvx-tb-btn" data-step="' + field + '" data-d="' + d + '">' + (d > 0 ? '+' : '−') + Math.abs(d) + '</button>'; }).join('') +
              '<input type="number" class="fe-num" data-num="' + field + '" value="' + esc(value) + '" style="width:70px"> ' + unit;
          };
          return '<div class="fe-layer" data-i="' + i + '" style="border-top:1px solid #eceff1;padding:4px 0">' +
            '<span class="fe-thumb" style="display:inline-block;width:22px;height:22px;vertical-align:middle">' + iconHtml({ layers: [l] }) + '</span> ' +
            (i + 1) + '. ' + esc(nm) + pos +
            (i > 0 ? ' <button type="button" class="zvx-tb-btn" data-lay="back">▼</button>' : '') +
            (i < icon.layers.length - 1 ? ' <button type="button" class="zvx-tb-btn" data-lay="fwd">▲</button>' : '') +
            ' <button type="button" class="zvx-tb-btn" data-lay="del">×</button>' +
            '<div class="app-field"><label>回転</label><select class="fe-rot">' + (c.ROT_OPTS || []).map(function (o) {
              var v = Array.isArray(o) ? o[0] : o.value, t = Array.isArray(o) ? o[1] : o.label;
              return '<option value="' + esc(v) + '"' + (v === (l.rotClass || '') ? ' selected' : '') + '>' + esc(t) + '</option>';
            }).join('') + '</select></div>' +
            '<div class="app-field"><label>X オフセット</label><div>' + steps('offX', [-20, -1, 1, 20], l.offX || 0, 'px') + '</div></div>' +
            '<div class="app-field"><label>Y オフセット</label><div>' + steps('offY', [-20, -1, 1, 20], l.offY || 0, 'px') + '</div></div>' +
            '<div class="app-field"><label>拡大縮小</label><div>' + steps('scale', [-10, -1, 1, 10], l.scale || 100, '%') + '</div></div>' +
            (c.ftFieldsHtml ? c.ftFieldsHtml(l, i, '') : '') + '</div>';
        }).join('');
      }
      html += '<div style="margin-top:6px;display:flex;gap:6px"><button type="button" class="zvx-tb-btn fe-add-icon">＋ アイコンを追加</button>' +
        (icon.layers.length || icon.raw ? '<button type="button" class="zvx-tb-btn fe-clear-icon">アイコンを消去</button>' : '') + '</div>';
      box.innerHTML = html;
    }

    function addIcon() {
      var node = pane.primaryNode();
      if (!node) return;
      if (!ZVX.pickIllust || !cell()) { ZVX.toast('この機能はまだ使えません'); return; }
      Promise.resolve(ZVX.pickIllust({ title: 'ノードのアイコンを選択' })).then(function (id) {
        if (!id) return;
        record();
        if (!node.icon.layers.length) node.icon.raw = '';
        node.icon.layers.push(cell().newLayer(id));
        changed();
      });
    }

    q('.fe-icon').addEventListener('click', function (e) {
      var node = pane.primaryNode();
      if (!node) return;
      if (e.target.closest('.fe-add-icon')) { addIcon(); return; }
      if (e.target.closest('.fe-clear-icon')) {
        record();
        node.icon = { layers: [], raw: '' };
        changed();
        return;
      }
      var st = e.target.closest('[data-step]');
      if (st) {
        var li = Number(st.closest('.fe-layer').getAttribute('data-i'));
        var layer = node.icon.layers[li], f = st.getAttribute('data-step');
        record();
        var v = (Number(layer[f]) || (f === 'scale' ? 100 : 0)) + Number(st.getAttribute('data-d'));
        layer[f] = f === 'scale' ? cell().clampScale(v) : v;
        changed();
        return;
      }
      if (layerFreeText(e, 'click')) return;
      var lb = e.target.closest('[data-lay]');
      if (!lb) return;
      var i = Number(lb.closest('.fe-layer').getAttribute('data-i'));
      var layers = node.icon.layers;
      record();
      var act = lb.getAttribute('data-lay');
      if (act === 'del') layers.splice(i, 1);
      else {
        var j = act === 'back' ? i - 1 : i + 1;
        var t = layers[i]; layers[i] = layers[j]; layers[j] = t;
      }
      changed();
    });

    /** The free-text fields of a layer (ZVX.illustCell.ftApply): "render" rebuilds the panel, "live" only the drawing. */
    function layerFreeText(e, type) {
      var node = pane.primaryNode();
      var c = cell();
      var act = e.target.getAttribute && e.target.getAttribute('data-act');
      if (!node || !c || !c.ftApply || !act) return false;
      if (type !== 'input') record(); else undo.record(kit().fieldMark('ft:' + act, pane));
      var r = c.ftApply(act, e.target, node.icon.layers, type);
      if (r === 'render') changed();
      else if (r === 'live') { pane.render(); showPreview(); }
      return !!r;
    }
    q('.fe-icon').addEventListener('change', function (e) {
      var node = pane.primaryNode();
      if (!node) return;
      var row = e.target.closest('.fe-layer');
      if (!row) return;
      var layer = node.icon.layers[Number(row.getAttribute('data-i'))];
      if (e.target.classList.contains('fe-rot')) {
        record();
        layer.rotClass = e.target.value;
        changed();
      } else if (e.target.hasAttribute('data-num')) {
        var f = e.target.getAttribute('data-num');
        var n = Number(e.target.value);
        record();
        layer[f] = f === 'scale' ? cell().clampScale(e.target.value) : (isFinite(n) ? n : 0);
        changed();
      } else {
        layerFreeText(e, 'change');
      }
    });
    q('.fe-icon').addEventListener('input', function (e) {
      if (e.target.tagName === 'TEXTAREA') layerFreeText(e, 'input');
    });

    var typed = function () { pane.render(); showPreview(); };
    kit().bindField(fName, 'name', pane, undo, typed);
    kit().bindField(fDesc, 'desc', pane, undo, typed);

    function decoField(field, btn, key, label) {
      if (!ZVX.attachDecoField) { btn.style.display = 'none'; return; }
      ZVX.attachDecoField(field, {
        btn: btn, label: label, doc: ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null,
        toHtml: nlToBr,
        fromHtml: function (h) { return String(h).replace(/<br\s*\/?>/gi, '\n'); },
        previewWrap: function (inner) {
          return '<ul class="flow"><li><div class="node"><span class="ico"></span><div class="nbody">' +
            (key === 'name' ? '<span class="nm">' + inner + '</span><br /><span class="ds"></span>'
              : '<span class="nm">名前</span><br /><span class="ds">' + inner + '</span>') + '</div></div></li></ul>';
        },
        onOk: function (value) {
          var node = pane.primaryNode();
          if (!node) return;
          record();
          node[key] = String(value).replace(/<br\s*\/?>/gi, '\n');
          changed();
        }
      });
    }
    decoField(fName, q('.fe-name-deco'), 'name', '名前');
    decoField(fDesc, q('.fe-desc-deco'), 'desc', '説明');

    fTight.checked = model.tight;
    fTight.addEventListener('change', function () { record(); model.tight = fTight.checked; showPreview(); });
    kit().wireDialog(handle, pane, undo, { addTop: function () { pane.add('top'); }, expand: pane.expandAll, collapse: pane.collapseAll }, fName);

    function commit() { return kit().commitPart(list, genFlowHtml(model), startHtml, 'フローツリーを反映しました'); }

    // The node the editor was opened from, else the first top-level node.
    var startNode = null;
    var li = el.closest('li');
    if (li && list.contains(li)) {
      var path = [];
      for (var cur = li; cur && cur !== list; cur = cur.parentElement) {
        if (cur.tagName === 'LI') path.unshift(kids(cur.parentElement, function (c) { return c.tagName === 'LI'; }).indexOf(cur));
      }
      startNode = ZVX.treeOps.nodeAt(model.roots, path);
    }
    startNode = startNode || model.roots[0] || null;
    if (startNode) pane.selectNodes([startNode], startNode); else changed();
    showPreview();
    setTimeout(preview.restore, 0);
    return handle;
  }

  ZVX.flowEditor = { open: open, parseFlow: parseFlow, genFlowHtml: genFlowHtml };
})();
