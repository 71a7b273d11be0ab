// Document file format: the pieces of the saved HTML file (title, meta
// comment, sprite block, runtime block, body start tag) and the readers of
// an opened file (meta, minimal-form test, head extras, what lies outside
// the page). js/document puts them together; everything here works on the
// values it is given.
//
// The file is read back through its meta comment, so no text the author
// types may close that comment or a script: every "<" and ">" of the meta is
// written as a JSON escape, which any JSON parser turns back.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var META_TAG = 'Zentrivox:doc';
  var RUNTIME_BANNER = '/*! Zentrivox runtime */';  // first line of a saved file's runtime script
  var SPRITE_OPEN = '<div class="cd-icon-sprites" aria-hidden="true" ' +
    'style="position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;">';
  var DEFAULT_TITLE = 'ドキュメント';
  var INLINE_SCRIPT = '（直接書かれたスクリプト）';

  function esc(v) {
    if (typeof ZVX.esc === 'function') return ZVX.esc(v);
    return String(v === null || v === undefined ? '' : v)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  function jsonEmbed(v) {
    if (typeof ZVX.jsonEmbed === 'function') return ZVX.jsonEmbed(v);
    return JSON.stringify(v).replace(/</g, '\\u003c').replace(/>/g, '\\u003e');
  }

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  /* {==================================================================
     Page-script options and the runtime block
     =================================================================== */

  // The runtime registry and the writer of the runtime block live in
  // js/runtime-pack, which the native skill runtime builder mirrors byte for
  // byte; this file only asks it.
  function pack() { return ZVX.runtimePack || null; }

  /** The runtime registry, or an empty list before js/runtime-pack has loaded. */
  function runtimeList() {
    var p = pack();
    return p && Array.isArray(p.RUNTIME) ? p.RUNTIME : [];
  }

  function runtimeEntry(key) {
    var list = runtimeList();
    for (var i = 0; i < list.length; i++) if (list[i].key === key) return list[i];
    return null;
  }

  /**
   * Effective options of a page script: its declared defaults overlaid with
   * the document's stored values; null for an entry without options.
   */
  function scriptOpt(scripts, key) {
    var p = pack();
    var entry = runtimeEntry(key);
    if (!p || !entry || !entry.opts) return null;
    var stored = isObject(scripts) && isObject(scripts[key]) ? scripts[key] : {};
    return p.effectiveOptions(key, stored);
  }

  /** The meta's scripts member: per page script only the options off their default; null when none. */
  function metaScripts(scripts) {
    var out = null;
    runtimeList().forEach(function (e) {
      if (!e.opts) return;
      var eff = scriptOpt(scripts, e.key);
      if (!eff) return;
      var diff = null;
      e.opts.forEach(function (o) {
        if (eff[o.key] !== o.def) (diff = diff || {})[o.key] = eff[o.key];
      });
      if (diff) (out = out || {})[e.key] = diff;
    });
    return out;
  }

  /**
   * The runtime block for a cleaned page: the used parts' modules after the
   * shared modules they need, and one start statement per used part, the
   * page scripts with the document's options; empty when no part with a
   * loaded module is on the page.
   * @param {Element} page cleaned page copy
   * @param {Object<string,string>} texts runtime key to module text
   * @param {Object} scripts the document's stored page-script options
   */
  function runtimeBlock(page, texts, scripts) {
    var p = pack();
    if (!p) return '';
    var used = p.usedParts(page, texts || {});
    if (!used.length) return '';
    var opts = {};
    used.forEach(function (key) {
      var o = scriptOpt(scripts, key);
      if (o) opts[key] = o;
    });
    return p.scriptBlock(used, texts || {}, opts);
  }

  /* }================================================================== */

  /* {==================================================================
     Writing
     =================================================================== */

  function textWithBrBlanks(el) {
    var copy = el.cloneNode(true);
    var brs = copy.querySelectorAll('br');
    for (var i = 0; i < brs.length; i++) brs[i].replaceWith(' ');
    return String(copy.textContent).replace(/\s+/g, ' ').trim();
  }

  /** Title derived from the page: the hero title, else the cover title, else "ドキュメント". */
  function derivedTitle(page) {
    if (page) {
      var el = page.querySelector('.title-hero') || page.querySelector('.ctitle');
      var t = el ? textWithBrBlanks(el) : '';
      if (t) return t;
    }
    return DEFAULT_TITLE;
  }

  /** The meta comment line's text (without its LF). */
  function metaComment(meta) { return '<!-- ' + META_TAG + ' ' + jsonEmbed(meta) + ' -->'; }

  /**
   * The sprite block for the used icon ids, in icon-library order, or empty
   * when the library knows none of them.
   */
  function spriteBlock(ids) {
    if (!ids.length) return '';
    if (typeof ZVX.buildUsedSprites === 'function') {
      var set = new Set(ids);
      return String(ZVX.buildUsedSprites(set) || '');
    }
    var store = ZVX.icons;
    if (!store || !Array.isArray(store.ids) || !store.src) return '';
    var want = {};
    ids.forEach(function (id) { want[id] = true; });
    var defs = store.ids.filter(function (id) { return want[id] && typeof store.src[id] === 'string'; })
      .map(function (id) { return '  ' + store.src[id]; });
    return defs.length ? SPRITE_OPEN + '\n' + defs.join('\n') + '\n</div>' : '';
  }

  function bodyTag(classes, style) {
    var cls = classes.filter(function (c) { return !!c; }).join(' ');
    return '<body class="' + esc(cls) + '"' + (style ? ' style="' + esc(style) + '"' : '') + '>';
  }

  /* }================================================================== */

  /* {==================================================================
     Reading
     =================================================================== */

  /** The parsed meta of a parsed file, or null (none, or JSON that does not parse). */
  function readMeta(dom) {
    var root = dom.documentElement;
    if (!root) return null;
    var walker = dom.createTreeWalker(root, 128 /* NodeFilter.SHOW_COMMENT */);
    for (var c = walker.nextNode(); c; c = walker.nextNode()) {
      var t = String(c.data).trim();
      if (t.slice(0, META_TAG.length) !== META_TAG) continue;
      try {
        var v = JSON.parse(t.slice(META_TAG.length).trim());
        return isObject(v) ? v : null;
      } catch (e) {
        return null;
      }
    }
    return null;
  }

  /** A text is in the minimal form when it has no style element other than the custom-theme ones. */
  function isMinimalText(text) {
    var re = /<style(?=[\s>\/])([^>]*)>?/gi, m;
    var s = String(text);
    while ((m = re.exec(s))) {
      if (!/data-zvx-custom-(theme|design)/i.test(m[1] || '')) return false;
    }
    return true;
  }

  function isGeneratedStyle(el) {
    if (el.hasAttribute('data-zvx-css') || el.hasAttribute('data-zvx-custom-theme') ||
      el.hasAttribute('data-zvx-custom-design') || el.id === 'zvx-inline') return true;
    var t = el.textContent || '';
    return t.indexOf('Zentrivo CSS (minified)') >= 0 || t.indexOf('==== core.css ====') >= 0;
  }

  /** The author's head elements as written, minus the ones every save generates anew. */
  function collectHeadExtra(head) {
    if (!head) return '';
    var out = [];
    for (var el = head.firstElementChild; el; el = el.nextElementSibling) {
      var tag = el.localName;
      if (tag === 'title') continue;
      if (tag === 'style' && isGeneratedStyle(el)) continue;
      if (tag === 'meta' && (el.hasAttribute('charset') || String(el.getAttribute('name') || '').toLowerCase() === 'viewport')) continue;
      out.push(el.outerHTML);
    }
    return out.join('\n');
  }

  /** True when the head extras hold a link whose rel begins with "stylesheet". */
  function linksStylesheet(headExtra) {
    var re = /<link\b[^>]*>/gi, m;
    var s = String(headExtra || '');
    while ((m = re.exec(s))) {
      var rel = /\srel\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+))/i.exec(m[0]);
      var v = rel ? (rel[2] !== undefined ? rel[2] : rel[3] !== undefined ? rel[3] : rel[4]) : '';
      if (/^\s*stylesheet/i.test(v)) return true;
    }
    return false;
  }

  function isRuntimeScript(el) {
    return el.localName === 'script' && String(el.textContent).replace(/^\s+/, '').indexOf(RUNTIME_BANNER) === 0;
  }

  /**
   * Counts what a save would drop from a parsed body besides the sprite and
   * runtime blocks: every element and non-blank text outside the first page
   * and its ancestors. Further .page elements count too.
   */
  function outsideContent(body, page) {
    if (!body || !page) return 0;
    var count = 0;
    var keep = page;
    while (keep && keep !== body) {
      var parent = keep.parentNode;
      if (!parent) break;
      for (var n = parent.firstChild; n; n = n.nextSibling) {
        if (n === keep) continue;
        if (n.nodeType === 3 && n.data.trim() !== '') count++;
        else if (n.nodeType === 1) {
          if (parent === body && (n.classList.contains('cd-icon-sprites') || isRuntimeScript(n))) continue;
          count++;
        }
      }
      keep = parent;
    }
    return count;
  }

  /** What would run from head extras, without running it: each script's src or a mark for inline code. */
  function headScriptsOf(text) {
    var s = String(text === null || text === undefined ? '' : text);
    if (s.indexOf('<') < 0) return [];
    try {
      var tpl = document.createElement('template');
      tpl.innerHTML = s;
      return Array.prototype.map.call(tpl.content.querySelectorAll('script'), function (el) {
        return el.getAttribute('src') || INLINE_SCRIPT;
      });
    } catch (e) {
      return [];
    }
  }

  /* }================================================================== */

  ZVX.headScriptsOf = headScriptsOf;
  ZVX.docfile = {
    META_TAG: META_TAG,
    runtimeList: runtimeList,
    esc: esc,
    jsonEmbed: jsonEmbed,
    runtimeEntry: runtimeEntry,
    scriptOpt: scriptOpt,
    metaScripts: metaScripts,
    runtimeBlock: runtimeBlock,
    derivedTitle: derivedTitle,
    metaComment: metaComment,
    spriteBlock: spriteBlock,
    bodyTag: bodyTag,
    readMeta: readMeta,
    isMinimalText: isMinimalText,
    collectHeadExtra: collectHeadExtra,
    linksStylesheet: linksStylesheet,
    outsideContent: outsideContent
  };
})();
