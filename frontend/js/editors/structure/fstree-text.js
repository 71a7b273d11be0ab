// Folder trees as text and back: the path-list reader ("dir /s /b" output),
// the native folder reader's tree, the relative folder paths for creating
// them on disk, and the three copy formats (a box-drawing tree, a path
// list, mkdir commands). Pure functions over FsNode lists; the folder-tree
// editor's dialogs call them.
//
// Invariants:
// - Paths, commands and comparisons use a node's plain name (the text of
//   its name HTML, blanks collapsed); names from outside become HTML only
//   escaped.
// - A node with an empty plain name is skipped with its subtree wherever a
//   path is built.
// - A mkdir line is written only for names cmd.exe takes literally inside
//   double quotes; the others are left out with their subtrees and listed.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var FOLDER = '📁';
  var FILE = '📄';
  var NO_COMMON_ROOT = '（一覧）';
  /** Characters that change what a quoted mkdir argument does in cmd.exe. */
  var MKDIR_UNSAFE = /["%^&|<>\u0000-\u001f\u007f]/;

  function esc(s) { return ZVX.esc(s); }
  function plain(html) { return ZVX.treeKit.plainOf(html); }
  function isFile(node) { return node.icon === FILE && !(node.children && node.children.length); }
  function folderNode(nameHtml, icon) { return { icon: icon || FOLDER, name: nameHtml, desc: '', open: true, children: [] }; }

  /** A DirTreeNode of read_dir_tree as an FsNode (names escaped). */
  function fromDirTree(d) {
    var n = folderNode(esc(d.name), d.isDir ? FOLDER : FILE);
    n.children = (d.children || []).map(fromDirTree);
    return n;
  }

  function countNodes(node) {
    return 1 + (node.children || []).reduce(function (a, c) { return a + countNodes(c); }, 0);
  }

  /** A leaf whose name ends in a dot and 1-5 letters or digits, not all digits, is a file ("v1.0" stays a folder). */
  function looksLikeFile(name) {
    var m = /\.([A-Za-z0-9]{1,5})$/.exec(name);
    return !!m && !/^[0-9]+$/.test(m[1]);
  }

  /**
   * Reads a "dir /s /b" path list.
   * @returns {{root: Object, lines: number, common: string[], count: number, files: number}|null}
   */
  function parsePathList(text) {
    var lines = String(text || '').split(/\r?\n/).map(function (l) {
      var s = l.trim();
      if (s.length >= 2 && s[0] === '"' && s[s.length - 1] === '"') s = s.slice(1, -1);
      return s.replace(/\\/g, '/').replace(/\/+$/, '');
    }).filter(function (l) { return l !== ''; });
    if (!lines.length) return null;
    var segs = lines.map(function (l) { return l.split('/'); });
    var common = segs[0].slice(0, -1);
    segs.forEach(function (s) {
      var dirs = s.slice(0, -1);
      var k = 0;
      while (k < common.length && k < dirs.length && common[k] === dirs[k]) k++;
      common = common.slice(0, k);
    });
    var root = folderNode(esc(common.length ? common[common.length - 1] : NO_COMMON_ROOT));
    segs.forEach(function (s) {
      var cur = root;
      s.slice(common.length).forEach(function (seg) {
        if (seg === '') return;
        var name = esc(seg);
        var next = null;
        for (var i = 0; i < cur.children.length; i++) if (cur.children[i].name === name) { next = cur.children[i]; break; }
        if (!next) { next = folderNode(name); cur.children.push(next); }
        cur = next;
      });
    });
    var files = 0;
    (function mark(list) {
      list.forEach(function (n) {
        if (!n.children.length && looksLikeFile(plain(n.name))) { n.icon = FILE; files++; }
        mark(n.children);
      });
    })(root.children);
    return { root: root, lines: lines.length, common: common, count: countNodes(root) - 1, files: files };
  }

  /** Relative folder paths, depth first, top-level folders included. */
  function folderPaths(roots) {
    var out = [];
    (function walk(list, prefix) {
      list.forEach(function (n) {
        var name = plain(n.name);
        if (isFile(n) || !name) return;
        var p = prefix ? prefix + '/' + name : name;
        out.push(p);
        walk(n.children || [], p);
      });
    })(roots, '');
    return out;
  }

  /** The box-drawing tree. */
  function treeText(roots, opts) {
    var o = opts || {};
    var label = function (n) {
      var s = (o.icons ? n.icon + ' ' : '') + (plain(n.name) || '(名称未設定)');
      var d = plain(n.desc);
      if (o.descs && d) s += '　' + d;
      return s;
    };
    var lines = [];
    (function walk(list, prefix, top) {
      list.forEach(function (n, i) {
        var last = i === list.length - 1;
        lines.push(top ? label(n) : prefix + (last ? '└' : '├') + label(n));
        walk(n.children || [], top ? '' : prefix + (last ? '　' : '│'), false);
      });
    })(roots, '', true);
    return lines.join('\n');
  }

  /** Paths below each named top-level node, joined with "\" ("all", "folders" or "files"). */
  function pathListText(roots, target) {
    var lines = [];
    roots.forEach(function (top) {
      var tn = plain(top.name);
      if (!tn) return;
      (function walk(list, prefix) {
        list.forEach(function (n) {
          var name = plain(n.name);
          if (!name) return;
          var p = prefix + '\\' + name;
          var file = isFile(n);
          if (target === 'all' || (target === 'files') === file) lines.push(p);
          walk(n.children || [], p);
        });
      })(top.children || [], tn);
    });
    return lines.join('\n');
  }

  /** {text, skipped}: one mkdir line per folder; unsafe names left out and listed. */
  function mkdirText(roots) {
    var lines = [], skipped = [];
    (function walk(list, prefix) {
      list.forEach(function (n) {
        var name = plain(n.name);
        if (isFile(n) || !name) return;
        if (MKDIR_UNSAFE.test(name)) { skipped.push(name); return; }
        var p = prefix ? prefix + '\\' + name : name;
        lines.push('mkdir "' + p + '"');
        walk(n.children || [], p);
      });
    })(roots, '');
    return { text: lines.join('\n'), skipped: skipped };
  }

  ZVX.fsTreeText = {
    FOLDER: FOLDER,
    FILE: FILE,
    isFile: isFile,
    fromDirTree: fromDirTree,
    countNodes: countNodes,
    parsePathList: parsePathList,
    folderPaths: folderPaths,
    treeText: treeText,
    pathListText: pathListText,
    mkdirText: mkdirText
  };
})();
