// The tree pane shared by the folder-tree, flow-tree and nested-block
// editors: rows, multiple selection, the one key scheme, the context menu,
// the editor's own node clipboard and the structural operations.
//
// Key scheme (tree pane): click, Ctrl+click, Shift+click, ↑/↓, Shift+↑/↓
// and Ctrl+A select visible rows; Insert adds before, Alt+Insert after,
// Ctrl+Alt+Insert inside (Shift: the editor's second kind, a file); Ctrl+C
// and Ctrl+X copy and cut with the subtree, Ctrl+V pastes before,
// Ctrl+Alt+V after, Ctrl+Shift+V inside; Ctrl+↑/↓ move, Ctrl+←/→ raise and
// lower the level, Delete removes, F2 focuses the name field; F6 switches
// panes and Ctrl+Z / Ctrl+Y undo and redo (ZVX.attachPaneSwitch,
// ZVX.makeUndo). Escape closes an open context menu first.
//
// Invariants:
// - Nodes are plain {children, open, …} objects; the selection is held as
//   dotted index keys of visible rows (primary last in `keys`), and after a
//   structural change it is rebuilt from the node objects, whose paths moved.
// - Every change records one undo step before it changes the model; an
//   operation that cannot do anything records none.
// - The node clipboard belongs to the editor (kept across openings) and
//   never touches the system clipboard.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var INDENT_BASE = 6;
  var INDENT_STEP = 18;
  var MENU_INSET = 6;
  var MSG_CLIP_EMPTY = 'クリップボードが空です（先にコピーしてください）';

  function clone(node) { return JSON.parse(JSON.stringify(node)); }
  function ops() { return ZVX.treeOps; }

  /**
   * Builds a tree pane in `host`.
   * @param {Object} cfg
   *   roots()                 the model's top-level list
   *   rowHtml(node)           the row's content after the expander (escaped HTML)
   *   emptyHtml               shown for an empty tree
   *   plainName(node)         for toasts; `unnamed` when empty
   *   unnamed                 "(名称未設定)" or "(タイトルなし)"
   *   newNode(kind)           a fresh node ("main" or "alt")
   *   clipboard               {items: []}, kept by the editor
   *   record()                records one undo step
   *   changed()               after every model change (render, preview, fields)
   *   selected()              after a selection change
   *   focusName()             F2 and new nodes
   *   menu(onRow)             context menu entries [{label, key, run, danger, disabled} | '-']
   *   lockedRoot              nested blocks: the one root is neither removed nor moved
   *   pasteToast(where, n)    the paste toast text
   *   canHoist(node, path, dir)  optional filter for raising and lowering
   */
  function create(host, cfg) {
    var sel = { keys: [], anchor: null };
    var tree = document.createElement('div');
    tree.className = 'tt-tree';
    tree.tabIndex = 0;
    var menu = document.createElement('div');
    menu.className = 'tg-ctx';
    host.appendChild(tree);
    host.appendChild(menu);

    var T = function () { return ops(); };
    var roots = function () { return cfg.roots(); };
    var primaryKey = function () { return sel.keys.length ? sel.keys[sel.keys.length - 1] : null; };
    var nodeOfKey = function (key) { return key === null ? null : T().nodeAt(roots(), T().pathOfKey(key)) || null; };

    /** Keys of the visible rows with their nodes and depths, in order. */
    function visible() {
      var out = [];
      (function walk(list, prefix, depth) {
        list.forEach(function (n, i) {
          var path = prefix.concat(i);
          out.push({ key: T().keyOf(path), node: n, depth: depth, path: path });
          if (n.open && n.children && n.children.length) walk(n.children, path, depth + 1);
        });
      })(roots(), [], 0);
      return out;
    }

    function render() {
      var rows = visible();
      var keys = {};
      sel.keys.forEach(function (k) { keys[k] = true; });
      if (!rows.length) { tree.innerHTML = '<div class="tt-empty fnote" style="padding:10px">' + cfg.emptyHtml + '</div>'; return; }
      var pk = primaryKey();
      tree.innerHTML = rows.map(function (r) {
        var kids = r.node.children && r.node.children.length;
        return '<div class="tt-row' + (keys[r.key] ? ' sel' : '') + (r.key === pk ? ' primary' : '') + '" data-key="' + r.key +
          '" style="padding-left:' + (INDENT_BASE + INDENT_STEP * r.depth) + 'px">' +
          '<span class="tt-exp" style="width:14px;flex-shrink:0;cursor:pointer">' + (kids ? (r.node.open ? '▾' : '▸') : '') + '</span>' +
          cfg.rowHtml(r.node) + '</div>';
      }).join('');
      var prow = pk !== null ? tree.querySelector('.tt-row.primary') : null;
      if (prow && prow.scrollIntoView) prow.scrollIntoView({ block: 'nearest' });
    }

    function setKeys(keys, primary) {
      var list = keys.filter(function (k, i) { return keys.indexOf(k) === i && k !== primary; });
      if (primary !== null && primary !== undefined) list.push(primary);
      sel.keys = list;
      render();
      cfg.selected();
    }

    /** Makes these node objects the selection (primary first when given and among them). */
    function selectNodes(nodes, primary) {
      var keys = nodes.map(function (n) { var p = T().pathOf(roots(), n); return p ? T().keyOf(p) : null; })
        .filter(function (k) { return k !== null; });
      // Hidden rows cannot be selected: open the ancestors of each.
      keys.forEach(function (k) {
        var path = T().pathOfKey(k);
        for (var i = 1; i < path.length; i++) { var a = T().nodeAt(roots(), path.slice(0, i)); if (a) a.open = true; }
      });
      var pk = primary ? (function () { var p = T().pathOf(roots(), primary); return p ? T().keyOf(p) : null; })() : null;
      if (pk === null || keys.indexOf(pk) < 0) pk = keys.length ? keys[keys.length - 1] : null;
      sel.anchor = pk;
      setKeys(keys, pk);
    }

    function selectedNodes() {
      return sel.keys.map(nodeOfKey).filter(Boolean);
    }
    function topSelected() { return T().topNodes(roots(), sel.keys); }
    function primaryNode() { return nodeOfKey(primaryKey()); }
    function structural(nodes) {
      return cfg.lockedRoot ? nodes.filter(function (n) { return roots().indexOf(n) < 0; }) : nodes;
    }

    // ==== Operations ====================================================

    /** Where a new or pasted node goes: {list, index, parent}. */
    function placeFor(where) {
      var pn = primaryNode();
      if (!pn || where === 'top') return { list: roots(), index: roots().length, parent: null };
      if (cfg.lockedRoot && roots().indexOf(pn) >= 0 && where !== 'inside') where = 'inside';
      if (where === 'inside') {
        pn.children = pn.children || [];
        return { list: pn.children, index: pn.children.length, parent: pn };
      }
      var pl = T().parentListOf(roots(), T().pathOf(roots(), pn));
      return { list: pl.list, index: where === 'after' ? pl.index + 1 : pl.index, parent: null };
    }

    function add(where, kind) {
      cfg.record();
      var node = cfg.newNode(kind || 'main');
      var place = placeFor(where);
      place.list.splice(place.index, 0, node);
      if (place.parent) place.parent.open = true;
      selectNodes([node], node);
      cfg.changed();
      cfg.focusName();
    }

    function nameForToast(nodes) {
      var first = cfg.plainName(nodes[0]) || cfg.unnamed;
      return first + (nodes.length > 1 ? ' ほか' + (nodes.length - 1) + '件' : '') + '（配下ごと）';
    }

    function copy() {
      var nodes = topSelected();
      if (!nodes.length) return;
      cfg.clipboard.items = nodes.map(clone);
      ZVX.toast('コピーしました: ' + nameForToast(nodes));
    }

    /** Removes nodes and moves the selection to the same place, the parent, or the first top-level node. */
    function removeAndReselect(nodes) {
      var pn = primaryNode() || nodes[0];
      var path = T().pathOf(roots(), nodes.indexOf(pn) >= 0 ? pn : nodes[0]);
      var pl = T().parentListOf(roots(), path);
      var list = pl.list, index = pl.index;
      var parent = path.length > 1 ? T().nodeAt(roots(), path.slice(0, -1)) : null;
      T().removeNodes(roots(), nodes);
      // The list object survives the removal: the same position, clamped.
      var next = list.length ? list[Math.min(index, list.length - 1)] : null;
      if (!next && parent && T().pathOf(roots(), parent)) next = parent;
      if (!next && roots().length) next = roots()[0];
      if (next) selectNodes([next], next);
      else setKeys([], null);
    }

    function refuseRootOnly(nodes, msg) {
      if (cfg.lockedRoot && nodes.length && !structural(nodes).length) { ZVX.toast(msg); return true; }
      return false;
    }

    function cut() {
      var nodes = topSelected();
      if (!nodes.length || refuseRootOnly(nodes, cfg.msgNoCutRoot)) return;
      nodes = structural(nodes);
      cfg.record();
      cfg.clipboard.items = nodes.map(clone);
      ZVX.toast('切り取りました: ' + nameForToast(nodes));
      removeAndReselect(nodes);
      cfg.changed();
    }

    function del() {
      var nodes = topSelected();
      if (!nodes.length || refuseRootOnly(nodes, cfg.msgNoDeleteRoot)) return;
      nodes = structural(nodes);
      cfg.record();
      removeAndReselect(nodes);
      cfg.changed();
    }

    function paste(where) {
      var items = cfg.clipboard.items || [];
      if (!items.length) { ZVX.toast(MSG_CLIP_EMPTY); return; }
      if (!primaryNode()) where = 'top';
      cfg.record();
      var fresh = items.map(clone);
      var place = placeFor(where);
      Array.prototype.splice.apply(place.list, [place.index, 0].concat(fresh));
      if (place.parent) place.parent.open = true;
      selectNodes(fresh, fresh[0]);
      cfg.changed();
      ZVX.toast(cfg.pasteToast(where, fresh.length));
    }

    function reselectAfter(nodes) {
      var pn = primaryNode();
      selectNodes(nodes, nodes.indexOf(pn) >= 0 ? pn : null);
    }

    function move(dir) {
      var nodes = structural(topSelected());
      if (!nodes.length) return;
      if (T().move(roots(), nodes, dir, cfg.record)) { reselectAfter(nodes); cfg.changed(); }
    }

    function hoist(dir) {
      var nodes = structural(topSelected());
      if (cfg.canHoist) nodes = nodes.filter(function (n) { return cfg.canHoist(n, T().pathOf(roots(), n), dir); });
      if (!nodes.length) return;
      if (T().hoist(roots(), nodes, dir, cfg.record)) { reselectAfter(nodes); cfg.changed(); }
    }

    function setAllOpen(open) {
      (function walk(list) { list.forEach(function (n) { n.open = open; if (n.children) walk(n.children); }); })(roots());
      // Rows that vanished leave the selection; the primary falls back to its top-level ancestor.
      var pk = primaryKey();
      if (!open && pk !== null) {
        var top = roots()[T().pathOfKey(pk)[0]];
        selectNodes([top], top);
      } else {
        render();
      }
    }

    // ==== Pointer =======================================================

    function rowKey(target) {
      var row = target && target.closest ? target.closest('.tt-row') : null;
      return row ? row.getAttribute('data-key') : null;
    }

    function rangeKeys(fromKey, toKey) {
      var rows = visible().map(function (r) { return r.key; });
      var a = rows.indexOf(fromKey), b = rows.indexOf(toKey);
      if (a < 0) a = b;
      var lo = Math.min(a, b), hi = Math.max(a, b);
      return rows.slice(lo, hi + 1);
    }

    tree.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      hideMenu();
      var key = rowKey(e.target);
      if (key === null) return;
      if (e.target.classList.contains('tt-exp')) {
        var n = nodeOfKey(key);
        if (n && n.children && n.children.length) {
          n.open = !n.open;
          var keep = sel.keys.filter(function (k) { return k === key || k.indexOf(key + '.') !== 0; });
          sel.keys = keep;
          render();
          cfg.selected();
        }
        e.preventDefault();
        return;
      }
      if (e.ctrlKey || e.metaKey) {
        if (sel.keys.indexOf(key) >= 0) {
          if (sel.keys.length > 1) {
            var rest = sel.keys.filter(function (k) { return k !== key; });
            setKeys(rest, rest[rest.length - 1]);
          }
        } else {
          sel.anchor = key;
          setKeys(sel.keys.concat(key), key);
        }
      } else if (e.shiftKey && sel.anchor !== null) {
        setKeys(rangeKeys(sel.anchor, key), key);
      } else {
        sel.anchor = key;
        setKeys([key], key);
      }
      tree.focus();
    });

    tree.addEventListener('dblclick', function (e) {
      var key = rowKey(e.target);
      if (key === null || e.target.classList.contains('tt-exp')) return;
      var n = nodeOfKey(key);
      if (cfg.dblclickToggles !== false && n && n.children && n.children.length) {
        n.open = !n.open;
        render();
      } else {
        cfg.focusName();
      }
    });

    tree.addEventListener('contextmenu', function (e) {
      e.preventDefault();
      var key = rowKey(e.target);
      if (key !== null && sel.keys.indexOf(key) < 0) { sel.anchor = key; setKeys([key], key); }
      showMenu(e.clientX, e.clientY, key !== null);
    });

    // ==== Context menu ==================================================

    function countSuffix(n) { return n > 1 ? '（' + n + '件）' : ''; }

    function showMenu(x, y, onRow) {
      var entries = cfg.menu(onRow, { sel: sel.keys.length, clip: (cfg.clipboard.items || []).length, countSuffix: countSuffix });
      menu.innerHTML = entries.map(function (en, i) {
        if (en === '-') return '<div class="csep"></div>';
        return '<div class="ci' + (en.disabled ? ' is-disabled' : '') + '" data-i="' + i + '"' + (en.danger ? ' style="color:#c62828"' : '') + '>' +
          '<span>' + ZVX.esc(en.label) + '</span>' + (en.key ? '<span class="key">' + ZVX.esc(en.key) + '</span>' : '') + '</div>';
      }).join('');
      menu.classList.add('show');
      var w = menu.offsetWidth, h = menu.offsetHeight;
      var left = Math.max(MENU_INSET, Math.min(x, window.innerWidth - w - MENU_INSET));
      var top = Math.max(MENU_INSET, Math.min(y, window.innerHeight - h - MENU_INSET));
      menu.style.left = left + 'px';
      menu.style.top = top + 'px';
      menu._entries = entries;
    }

    function hideMenu() { menu.classList.remove('show'); }
    function menuOpen() { return menu.classList.contains('show'); }

    menu.addEventListener('mousedown', function (e) { e.preventDefault(); });
    menu.addEventListener('click', function (e) {
      var item = e.target.closest('.ci');
      if (!item) return;
      var en = menu._entries[Number(item.getAttribute('data-i'))];
      if (!en || en.disabled) return;
      hideMenu();
      en.run();
    });
    document.addEventListener('mousedown', function onDoc(e) {
      if (!document.contains(host)) { document.removeEventListener('mousedown', onDoc, true); return; }
      if (!menu.contains(e.target)) hideMenu();
    }, true);

    // ==== Keys ==========================================================

    tree.addEventListener('keydown', function (e) {
      if (e.isComposing) return;
      var k = e.key;
      var ctrl = e.ctrlKey || e.metaKey;
      var handled = true;
      var rows = visible().map(function (r) { return r.key; });
      var at = rows.indexOf(primaryKey());
      if (k === 'Escape' && menuOpen()) {
        hideMenu();
      } else if ((k === 'ArrowUp' || k === 'ArrowDown') && !ctrl && !e.altKey) {
        if (!rows.length) return;
        var to = at < 0 ? 0 : Math.max(0, Math.min(rows.length - 1, at + (k === 'ArrowUp' ? -1 : 1)));
        if (e.shiftKey) setKeys(rangeKeys(sel.anchor === null ? rows[to] : sel.anchor, rows[to]), rows[to]);
        else { sel.anchor = rows[to]; setKeys([rows[to]], rows[to]); }
      } else if (ctrl && !e.shiftKey && !e.altKey && (k === 'a' || k === 'A')) {
        if (rows.length) setKeys(rows, primaryKey() !== null && rows.indexOf(primaryKey()) >= 0 ? primaryKey() : rows[0]);
      } else if (k === 'F2') {
        cfg.focusName();
      } else if (k === 'Insert') {
        var kind = e.shiftKey ? 'alt' : 'main';
        if (ctrl && e.altKey) add('inside', kind);
        else if (e.altKey) add('after', kind);
        else if (!ctrl) add(primaryNode() ? 'before' : 'top', kind);
        else handled = false;
      } else if (ctrl && (k === 'c' || k === 'C') && !e.altKey && !e.shiftKey) {
        copy();
      } else if (ctrl && (k === 'x' || k === 'X') && !e.altKey && !e.shiftKey) {
        cut();
      } else if (ctrl && (k === 'v' || k === 'V')) {
        paste(e.altKey ? 'after' : e.shiftKey ? 'inside' : 'before');
      } else if (k === 'Delete' && !ctrl && !e.altKey) {
        del();
      } else if (ctrl && !e.altKey && (k === 'ArrowUp' || k === 'ArrowDown')) {
        move(k === 'ArrowUp' ? -1 : 1);
      } else if (ctrl && !e.altKey && (k === 'ArrowLeft' || k === 'ArrowRight')) {
        hoist(k === 'ArrowLeft' ? -1 : 1);
      } else {
        handled = false;
      }
      if (handled) { e.preventDefault(); e.stopPropagation(); }
    });

    return {
      tree: tree,
      render: render,
      selectNodes: selectNodes,
      selectedNodes: selectedNodes,
      topSelected: topSelected,
      primaryNode: primaryNode,
      primaryKey: primaryKey,
      selCount: function () { return sel.keys.length; },
      clearSelection: function () { setKeys([], null); },
      add: add, copy: copy, cut: cut, paste: paste, del: del, move: move, hoist: hoist,
      expandAll: function () { setAllOpen(true); },
      collapseAll: function () { setAllOpen(false); },
      hideMenu: hideMenu,
      menuOpen: menuOpen,
      countSuffix: countSuffix,
      focus: function () { tree.focus(); }
    };
  }

  /**
   * The three add entries of a row menu: "<noun>上に追加" (Insert), 下 (Alt+),
   * 中 (Ctrl+Alt+); `mod` is the key prefix of the second kind ("Shift+").
   */
  function addEntries(pane, noun, kind, mod) {
    var m = mod || '';
    return [
      { label: noun + '上に追加', key: m + 'Insert', run: function () { pane.add('before', kind); } },
      { label: noun + '下に追加', key: m + 'Alt+Insert', run: function () { pane.add('after', kind); } },
      { label: noun + '中に追加', key: m + 'Ctrl+Alt+Insert', run: function () { pane.add('inside', kind); } }
    ];
  }

  /** Copy and cut, with the selection count. */
  function clipEntries(pane, count) {
    var n = pane.countSuffix(count);
    return [
      { label: 'コピー' + n, key: 'Ctrl+C', run: pane.copy },
      { label: '切り取り' + n, key: 'Ctrl+X', run: pane.cut }
    ];
  }

  /** The paste entries of a context menu (before, after, inside) or the inactive one. */
  function pasteEntries(pane, clip) {
    var n = pane.countSuffix(clip);
    if (!clip) return [{ label: '貼り付け（クリップボードが空）', disabled: true, run: function () {} }];
    return [
      { label: '貼り付け：前' + n, key: 'Ctrl+V', run: function () { pane.paste('before'); } },
      { label: '貼り付け：後ろ' + n, key: 'Ctrl+Alt+V', run: function () { pane.paste('after'); } },
      { label: '貼り付け：中' + n, key: 'Ctrl+Shift+V', run: function () { pane.paste('inside'); } }
    ];
  }

  /** Entries shared by every tree's row menu after the add and paste entries. */
  function moveEntries(pane, count) {
    var n = pane.countSuffix(count);
    return [
      { label: '上へ移動' + n, key: 'Ctrl+↑', run: function () { pane.move(-1); } },
      { label: '下へ移動' + n, key: 'Ctrl+↓', run: function () { pane.move(1); } },
      { label: '階層を上げる' + n, key: 'Ctrl+←', run: function () { pane.hoist(-1); } },
      { label: '階層を下げる' + n, key: 'Ctrl+→', run: function () { pane.hoist(1); } },
      '-',
      { label: '削除' + n, key: 'Delete', danger: true, run: function () { pane.del(); } }
    ];
  }

  /** The paste toast of the folder and flow trees. */
  function pasteToast(where, n) {
    if (where === 'top') return '貼り付けました（トップ・' + n + '件）';
    return '貼り付けました（' + ({ before: '前', after: '後ろ', inside: '中' })[where] + '・' + n + '件）';
  }

  /**
   * Typing into a property field merges into one undo step per field and
   * node: the mark is the field name and the node's key.
   */
  function fieldMark(name, pane) { return name + ':' + pane.primaryKey(); }

  /** Inline HTML with runs of blanks collapsed and trimmed. */
  function collapse(html) { return String(html || '').replace(/\s+/g, ' ').trim(); }

  /** The text of an inline-HTML value, blanks collapsed. */
  function plainOf(html) {
    var t = document.createElement('template');
    t.innerHTML = String(html || '');
    return collapse(t.content.textContent);
  }

  /**
   * Replaces a part element by the HTML an editor generated, as one change,
   * unless the result is the same as what is there (no undo step then).
   * Returns the element that stands in the document afterwards.
   */
  function replacePart(oldEl, html, toast) {
    var tpl = oldEl.ownerDocument.createElement('template');
    tpl.innerHTML = html;
    var fresh = tpl.content.firstElementChild;
    if (!fresh) return oldEl;
    ZVX.editor.carryOverAttrs(oldEl, fresh);
    var result = oldEl;
    if (fresh.outerHTML !== oldEl.outerHTML) {
      ZVX.editor.applyChange(function () {
        oldEl.replaceWith(fresh);
        result = fresh;
        if (ZVX.editor.select) ZVX.editor.select([fresh]);
      });
    } else if (ZVX.editor.select) {
      ZVX.editor.select([oldEl]);
    }
    if (toast) ZVX.toast(toast);
    return result;
  }

  /**
   * The dialog's undo over model snapshots: `get` and `set` the editor's
   * state (the roots and whatever else an undo must bring back); a restored
   * state selects the node at the remembered key, else the first top-level
   * one. Returns {undo, record}; record() is one structural step.
   */
  function editorUndo(o) {
    var seq = 0;
    var undo = ZVX.makeUndo({
      snapshot: function () { var p = o.pane(); return { data: o.get(), key: p ? p.primaryKey() : null }; },
      restore: function (s) {
        o.set(s.data);
        var p = o.pane(), roots = o.roots();
        var n = s.key !== null ? ops().nodeAt(roots, ops().pathOfKey(s.key)) : null;
        n = n || roots[0] || null;
        if (n) p.selectNodes([n], n); else p.clearSelection();
        o.changed();
      },
      buttons: function () { return [o.body.querySelector('.te-undo'), o.body.querySelector('.te-redo')]; }
    });
    return { undo: undo, record: function () { undo.record('op' + (++seq)); } };
  }

  /**
   * A property field of the primary node: typing merges into one undo step
   * per field and node. `take(value, field)` may reshape the value.
   */
  function bindField(field, key, pane, undo, after, take) {
    field.addEventListener('input', function () {
      var node = pane.primaryNode();
      if (!node) return;
      undo.record(fieldMark(key, pane));
      node[key] = take ? take(field.value, field) : field.value;
      after();
    });
  }

  /** Inline HTML with br as "\n": blanks collapsed, none around a break, trimmed. */
  function brText(el) {
    if (!el) return '';
    return el.innerHTML.replace(/[\r\n]+/g, ' ').replace(/<br\s*\/?>/gi, '\n').replace(/[ \t]+/g, ' ')
      .replace(/ ?\n ?/g, '\n').trim();
  }
  /** "\n" (also CR LF and CR) as <br />. */
  function nlToBr(text) { return String(text || '').replace(/\r\n|\r|\n/g, '<br />'); }
  /** The plain text of a "\n"-broken inline HTML value, breaks as blanks. */
  function plainLine(text) { return plainOf(nlToBr(text).replace(/<br \/>/g, ' ')); }

  /** The modal of a tree editor: wide, no padding, kept on backdrop clicks and Escape (attached later). */
  function openDialog(title, bodyHtml, commit) {
    return ZVX.openModal({
      title: title, size: 'wide', nopad: true, noBackdropClose: true, keepOnEsc: true, body: bodyHtml,
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }],
      initialFocus: '.tt-tree'
    });
  }

  /**
   * The wiring every tree editor dialog shares: toolbar buttons by their
   * data-act, undo and redo buttons and keys, F6 between the tree and the
   * first field, and Escape closing an open context menu before the dialog.
   */
  function wireDialog(handle, pane, undo, actions, firstField) {
    var body = handle.body;
    body.querySelector('.tg-tools').addEventListener('click', function (e) {
      var b = e.target.closest('button[data-act]');
      if (b && actions[b.getAttribute('data-act')]) actions[b.getAttribute('data-act')]();
    });
    body.querySelector('.te-undo').addEventListener('click', function () { undo.undo(); });
    body.querySelector('.te-redo').addEventListener('click', function () { undo.redo(); });
    undo.attachKeys(body);
    if (ZVX.attachPaneSwitch) ZVX.attachPaneSwitch(body, { tree: function () { return pane.tree; }, first: function () { return firstField; } });
    ZVX.attachEscClose(handle, function () {
      if (pane.menuOpen()) { pane.hideMenu(); return true; }
      return false;
    });
  }

  /**
   * OK of a tree editor: the generated HTML replaces the part, unless it is
   * what the dialog started from (then the part keeps its own bytes and the
   * history stays as it was).
   */
  function commitPart(el, html, startHtml, toast) {
    if (html === startHtml) {
      if (ZVX.editor.select) ZVX.editor.select([el]);
      ZVX.toast(toast);
    } else {
      replacePart(el, html, toast);
    }
    return true;
  }

  ZVX.treeKit = {
    openDialog: openDialog,
    editorUndo: editorUndo,
    bindField: bindField,
    brText: brText,
    nlToBr: nlToBr,
    plainLine: plainLine,
    wireDialog: wireDialog,
    commitPart: commitPart,
    create: create,
    addEntries: addEntries,
    clipEntries: clipEntries,
    pasteEntries: pasteEntries,
    moveEntries: moveEntries,
    pasteToast: pasteToast,
    fieldMark: fieldMark,
    collapse: collapse,
    plainOf: plainOf,
    replacePart: replacePart
  };
})();
