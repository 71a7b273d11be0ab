// Tree model operations (ZVX.treeOps) shared by the folder-tree, flow-tree
// and nested-block editors: pure operations on the caller's list of root
// nodes, each node a record whose `children` is its list of child nodes.
//
// Invariants:
// - Paths and keys change whenever nodes move, so every operation takes node
//   objects and looks their current paths up again; the caller passes the
//   current roots on every call.
// - Operations that move several nodes keep their relative order: groups of
//   siblings move as blocks, and the nodes of a group are taken in the order
//   that does not swap two of them.
// - An operation with nothing to do returns false and never calls `record`
//   (pressing at an edge records no empty undo step).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** "0.2.1" of the path [0, 2, 1]; the empty path gives "". */
  function keyOf(path) { return (path || []).join('.'); }

  function pathOfKey(key) {
    var k = key === null || key === undefined ? '' : String(key);
    return k === '' ? [] : k.split('.').map(Number);
  }

  /** Document order of two keys; a prefix comes first. */
  function cmpKey(a, b) {
    var pa = pathOfKey(a), pb = pathOfKey(b);
    for (var i = 0; i < Math.min(pa.length, pb.length); i++) {
      if (pa[i] !== pb[i]) return pa[i] - pb[i];
    }
    return pa.length - pb.length;
  }

  function kids(node) { return node && Array.isArray(node.children) ? node.children : null; }

  function nodeAt(roots, path) {
    if (!Array.isArray(path) || !path.length) return null;
    var list = roots, node = null;
    for (var i = 0; i < path.length; i++) {
      if (!list || path[i] < 0 || path[i] >= list.length) return null;
      node = list[path[i]];
      list = kids(node);
    }
    return node || null;
  }

  /** {list, index} of the node at the path (the roots for a top-level node), or null. */
  function parentListOf(roots, path) {
    if (!Array.isArray(path) || !path.length) return null;
    var list = path.length === 1 ? roots : kids(nodeAt(roots, path.slice(0, -1)));
    if (!list) return null;
    var index = path[path.length - 1];
    if (index < 0 || index >= list.length) return null;
    return { list: list, index: index };
  }

  function pathOf(roots, node) {
    function walk(list, prefix) {
      for (var i = 0; i < list.length; i++) {
        var p = prefix.concat(i);
        if (list[i] === node) return p;
        var c = kids(list[i]);
        if (c && c.length) {
          var found = walk(c, p);
          if (found) return found;
        }
      }
      return null;
    }
    return Array.isArray(roots) ? walk(roots, []) : null;
  }

  /** The selected keys in document order without those below a kept key, as nodes. */
  function topNodes(roots, keys) {
    var sorted = (keys || []).map(String).slice().sort(cmpKey);
    var kept = [];
    sorted.forEach(function (k) {
      var under = kept.some(function (t) { return k === t || k.indexOf(t + '.') === 0; });
      if (!under) kept.push(k);
    });
    var out = [];
    kept.forEach(function (k) {
      var n = nodeAt(roots, pathOfKey(k));
      if (n) out.push(n);
    });
    return out;
  }

  /**
   * The nodes grouped by the list that holds them, in document order of the
   * groups, each group sorted by index: [{list, nodes, indices, path}] where
   * `path` is the path of the group's first node.
   */
  function groupBySiblings(roots, nodes) {
    var groups = [];
    (nodes || []).forEach(function (n) {
      var p = pathOf(roots, n);
      var pl = p && parentListOf(roots, p);
      if (!pl) return;
      var g = null;
      for (var i = 0; i < groups.length; i++) if (groups[i].list === pl.list) g = groups[i];
      if (!g) { g = { list: pl.list, items: [] }; groups.push(g); }
      if (!g.items.some(function (it) { return it.node === n; })) g.items.push({ node: n, index: pl.index, path: p });
    });
    groups.forEach(function (g) { g.items.sort(function (a, b) { return a.index - b.index; }); });
    groups.sort(function (a, b) { return cmpKey(keyOf(a.items[0].path), keyOf(b.items[0].path)); });
    return groups.map(function (g) {
      return {
        list: g.list,
        nodes: g.items.map(function (it) { return it.node; }),
        indices: g.items.map(function (it) { return it.index; }),
        path: g.items[0].path
      };
    });
  }

  /** Moves a node of depth 2 or more right after its parent, with its children. */
  function outdentOne(roots, node) {
    var p = pathOf(roots, node);
    if (!p || p.length < 2) return false;
    var own = parentListOf(roots, p);
    var up = parentListOf(roots, p.slice(0, -1));
    if (!own || !up) return false;
    own.list.splice(own.index, 1);
    up.list.splice(up.index + 1, 0, node);
    return true;
  }

  /** Makes a node the last child of its previous sibling (shown open). */
  function indentOne(roots, node) {
    var p = pathOf(roots, node);
    var own = p && parentListOf(roots, p);
    if (!own || own.index === 0) return false;
    var prev = own.list[own.index - 1];
    own.list.splice(own.index, 1);
    if (!Array.isArray(prev.children)) prev.children = [];
    prev.children.push(node);
    prev.open = true;
    return true;
  }

  function docOrder(roots, nodes) {
    return nodes.map(function (n) { return { n: n, k: keyOf(pathOf(roots, n) || []) }; })
      .filter(function (x) { return x.k !== ''; })
      .sort(function (a, b) { return cmpKey(a.k, b.k); })
      .map(function (x) { return x.n; });
  }

  /**
   * Indents (+1) or outdents (-1) the nodes. Indenting moves only sibling
   * groups that do not start their list, so a selected run keeps its shape.
   * @returns {boolean} whether anything moved
   */
  function hoist(roots, nodes, direction, record) {
    var movable;
    if (direction > 0) {
      movable = [];
      groupBySiblings(roots, nodes).forEach(function (g) {
        if (g.indices[0] !== 0) movable = movable.concat(g.nodes);
      });
      movable = docOrder(roots, movable);
    } else {
      movable = docOrder(roots, (nodes || []).filter(function (n) {
        var p = pathOf(roots, n);
        return !!p && p.length >= 2;
      }));
    }
    if (!movable.length) return false;
    if (typeof record === 'function') record();
    // Out from the last, in from the first: the other order would swap two
    // nodes taken from the same parent.
    if (direction > 0) movable.forEach(function (n) { indentOne(roots, n); });
    else movable.slice().reverse().forEach(function (n) { outdentOne(roots, n); });
    return true;
  }

  /**
   * Moves each sibling group one place up (-1) or down (+1) as a block; a
   * group at its edge stays while the others move.
   * @returns {boolean} whether anything moved
   */
  function move(roots, nodes, direction, record) {
    var groups = groupBySiblings(roots, nodes).filter(function (g) {
      return direction < 0 ? g.indices[0] > 0 : g.indices[g.indices.length - 1] < g.list.length - 1;
    });
    if (!groups.length) return false;
    if (typeof record === 'function') record();
    groups.forEach(function (g) {
      var idx = g.nodes.map(function (n) { return g.list.indexOf(n); }).sort(function (a, b) { return a - b; });
      if (direction > 0) idx.reverse();
      idx.forEach(function (i) {
        var j = i + (direction < 0 ? -1 : 1);
        var t = g.list[j];
        g.list[j] = g.list[i];
        g.list[i] = t;
      });
    });
    return true;
  }

  /** Removes each node from its current parent list. */
  function removeNodes(roots, nodes) {
    (nodes || []).forEach(function (n) {
      var p = pathOf(roots, n);
      var pl = p && parentListOf(roots, p);
      if (pl) pl.list.splice(pl.index, 1);
    });
  }

  ZVX.treeOps = {
    keyOf: keyOf, pathOfKey: pathOfKey, cmpKey: cmpKey, nodeAt: nodeAt, parentListOf: parentListOf,
    pathOf: pathOf, topNodes: topNodes, groupBySiblings: groupBySiblings, outdentOne: outdentOne,
    indentOne: indentOne, hoist: hoist, move: move, removeNodes: removeNodes
  };
})();
