// External stylesheet plan: for a page that links the style library as
// files beside it, which library files it needs, in which folder, and which
// links its head lacks; and the insertion of those links into the head extras.
//
// The head extras are read as raw text, never through a DOM: the author may
// write them by hand, and their formatting, order and own attributes stay as
// written. The save writes files at the page's folder joined with the plan's
// folder, so the folder must never lead outside the page's folder: hrefs may
// carry Windows forms, so both separators split, and absolute, drive and UNC
// forms are refused before anything is joined.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SCHEME = /^[A-Za-z][A-Za-z0-9+.\-]*:/;

  function unquote(v) {
    var s = String(v);
    if (s.length >= 2 && (s.charAt(0) === '"' || s.charAt(0) === "'") && s.charAt(s.length - 1) === s.charAt(0)) {
      return s.slice(1, -1);
    }
    return s;
  }

  function attrOf(tag, name) {
    var re = new RegExp('\\s' + name + '\\s*=\\s*("[^"]*"|\'[^\']*\'|[^\\s>]+)', 'i');
    var m = re.exec(tag);
    return m ? unquote(m[1]) : null;
  }

  /** The stylesheet link records of a head text: { tag, start, end, href }. */
  function stylesheetLinks(head) {
    var out = [];
    var s = String(head || '');
    var re = /<link\b[^>]*>/gi, m;
    while ((m = re.exec(s))) {
      var rel = (attrOf(m[0], 'rel') || '').toLowerCase().split(/\s+/);
      if (rel.indexOf('stylesheet') < 0) continue;
      out.push({ tag: m[0], start: m.index, end: m.index + m[0].length, href: attrOf(m[0], 'href') || '' });
    }
    return out;
  }

  function isLocal(href) { return href !== '' && !SCHEME.test(href) && href.slice(0, 2) !== '//'; }

  function localLinks(head) { return stylesheetLinks(head).filter(function (l) { return isLocal(l.href); }); }

  function lastSep(s) { return Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')); }

  /** The path of an href: without its query ("?v=2" against caches) and fragment. */
  function pathOf(href) { return href.split(/[?#]/)[0]; }

  function folderOf(href) { var p = pathOf(href), i = lastSep(p); return i < 0 ? '' : p.slice(0, i + 1); }

  function baseName(href) { var p = pathOf(href); return p.slice(lastSep(p) + 1); }

  /**
   * The folder as a relative path below the page's folder, "/"-separated and
   * ending in "/" (empty for the page's own folder), or null when it is
   * absolute, a drive or UNC form, or climbs above the page's folder.
   * Percent escapes are decoded first, as the browser does when it follows
   * the link ("%2e%2e" is ".."), so the files go where the page looks.
   */
  function safeFolder(dir) {
    if (dir === '') return '';
    var plain;
    try {
      plain = decodeURIComponent(dir);
    } catch (e) {
      return null;  // a broken escape names no folder
    }
    if (/^[\\/]/.test(plain) || /^[A-Za-z]:/.test(plain) || /[\u0000-\u001f]/.test(plain)) return null;
    var parts = [];
    var segs = plain.split(/[\\/]/);
    for (var i = 0; i < segs.length; i++) {
      var seg = segs[i];
      if (seg === '' || seg === '.') continue;
      if (seg === '..') {
        if (!parts.length) return null;
        parts.pop();
        continue;
      }
      if (seg.indexOf(':') >= 0) return null;  // a drive or stream name in the middle
      parts.push(seg);
    }
    return parts.length ? parts.join('/') + '/' : '';
  }

  /**
   * The plan for the current document: { dir, files: [{name, text}], missing },
   * or null when the document is no external-stylesheet page or the plan
   * cannot apply.
   */
  function externalCssPlan() {
    var doc = ZVX.doc;
    var api = ZVX.docapi;
    if (!doc || !api) return null;
    var links = localLinks(doc.headExtra);
    if (!links.length) return null;
    // The folder whose count first exceeds the best so far wins ties by arriving first.
    var counts = {}, best = null, bestN = 0;
    links.forEach(function (l) {
      var f = folderOf(l.href);
      counts[f] = (counts[f] || 0) + 1;
      if (counts[f] > bestN) { bestN = counts[f]; best = f; }
    });
    var dir = safeFolder(best);
    if (dir === null) return null;
    var fd = typeof api.frameDoc === 'function' ? api.frameDoc() : null;
    var page = fd && fd.querySelector('.page');
    if (!page) return null;
    var need = ZVX.docstyle.needs(page);
    var raw = api.rawCss;
    var want = [['core.css', 'core'], ['parts.css', 'parts']];
    if (need.illust) want.push(['illust-foldertree.css', 'illust']);
    want.push(['color-themes.css', 'colors']);
    if (doc.td && doc.td !== 'td-custom') want.push([doc.td.replace(/^td-/, '') + '.css', 'theme:' + doc.td]);
    want.push(['zentrivox-doc.css', 'zvxdoc']);
    if (need.web) want.push(['web-parts.css', 'web']);
    if (need.layers) want.push(['layers.css', 'layers']);
    var files = want.map(function (w) { return { name: w[0], text: raw(w[1]) }; })
      .filter(function (f) { return f.text !== ''; });
    var linked = links.map(function (l) { return baseName(l.href).toLowerCase(); });
    var missing = files.filter(function (f) { return linked.indexOf(f.name.toLowerCase()) < 0; });
    return { dir: dir, files: files, missing: missing };
  }

  /**
   * Inserts a link for each missing file of the plan into the head extras,
   * next to the links of the files before it in cascade order, in the tag
   * style the author uses; returns the inserted file names.
   */
  function addMissingCssLinks(plan) {
    var doc = ZVX.doc;
    if (!doc || !plan || !plan.missing || !plan.missing.length) return [];
    var esc = ZVX.docfile.esc;
    var order = plan.files.map(function (f) { return f.name.toLowerCase(); });
    var added = [];
    plan.missing.forEach(function (file) {
      var head = String(doc.headExtra || '');
      var links = localLinks(head);
      if (!links.length) return;
      var before = order.slice(0, order.indexOf(file.name.toLowerCase()));
      var ref = null;
      links.forEach(function (l) { if (before.indexOf(baseName(l.href).toLowerCase()) >= 0) ref = l; });
      var model = ref || links[0];
      var close = /\/\s*>$/.test(model.tag) ? ' />' : '>';
      var tag = '<link rel="stylesheet" href="' + esc(plan.dir + file.name) + '"' + close;
      doc.headExtra = ref ? head.slice(0, ref.end) + '\n' + tag + head.slice(ref.end)
        : head.slice(0, links[0].start) + tag + '\n' + head.slice(links[0].start);
      added.push(file.name);
    });
    return added;
  }

  ZVX.cssplan = {
    stylesheetLinks: stylesheetLinks,
    safeFolder: safeFolder,
    externalCssPlan: externalCssPlan,
    addMissingCssLinks: addMissingCssLinks
  };
})();
