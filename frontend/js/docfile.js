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
  var RUNTIME_BANNER = '/*! Zentrivox runtime */';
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
     Runtime registry
     =================================================================== */

  var BADGE_COLORS = [['', 'テーマ色'], ['bc-soft', 'テーマ色（淡）'], ['bc-slate', 'グレー'], ['bc-dark', '濃色'],
    ['bc-green', '緑'], ['bc-blue', '青'], ['bc-teal', '青緑'], ['bc-red', '赤'], ['bc-amber', 'オレンジ'],
    ['bc-purple', '紫'], ['bc-pink', 'ピンク'], ['bc-light', '淡いグレー']];

  /**
   * @typedef {{key: string, sel?: string, needs?: string[], page?: boolean, mark?: string,
   *   label?: string, desc?: string, opts?: Array<Object>}} RuntimeEntry
   */
  // ORDER RUNTIME: the order of modules in a saved file and of start statements.
  /** @type {RuntimeEntry[]} */
  var RUNTIME = [
    { key: '_notify' },
    { key: '_clip' },
    { key: 'mailcopy', sel: '.zvx-mailcopy', needs: ['_notify', '_clip'] },
    { key: 'copybox', sel: '.zvx-copybox', needs: ['_notify', '_clip'] },
    { key: 'formsave', sel: '.zvx-formsave', needs: ['_notify'] },
    { key: 'imgzoom', sel: '.zvx-imgzoom' },
    { key: 'ytembed', sel: '.zvx-ytembed' },
    {
      key: 'mknew', sel: '.zvx-mk-new', page: true, mark: 'zvx-mk-new',
      label: '新着バッジ（NEW）',
      desc: 'しるしを付けた日付を読み、指定した日数以内なら隣に「NEW」バッジを出します。判定は開いた人のその日に行うので、' +
        '時間が経てば何もしなくてもバッジは消えます。動くのは表示モードと書き出したHTMLで、編集画面では出ません' +
        '（しるしの場所には点線の目印が出ます）。',
      opts: [
        { key: 'days', label: '新着とみなす日数', type: 'number', def: 30, min: 1, max: 3650, unit: '日',
          note: '今日からさかのぼってこの日数以内の日付にバッジを出します' },
        { key: 'text', label: 'バッジの文字', type: 'text', def: 'NEW', placeholder: 'NEW' },
        { key: 'bg', label: 'バッジの色', type: 'select', def: 'bc-red', choices: BADGE_COLORS,
          note: '「テーマ色」はカラーテーマに追従します' },
        { key: 'pos', label: '出す位置', type: 'select', def: 'after', choices: [['after', '日付の後ろ'], ['before', '日付の前']] },
        { key: 'future', label: '未来の日付にも出す', type: 'check', def: true,
          note: 'これから先の日付（近日公開の告知など）は古くないので、既定では出します' }
      ]
    }
  ];

  function runtimeEntry(key) {
    for (var i = 0; i < RUNTIME.length; i++) if (RUNTIME[i].key === key) return RUNTIME[i];
    return null;
  }

  /**
   * Effective options of a page script: declared defaults overlaid with the
   * stored values (a non-finite number falls back, a check is a boolean,
   * anything else a string); null for an entry without options.
   */
  function scriptOpt(scripts, key) {
    var entry = runtimeEntry(key);
    if (!entry || !entry.opts) return null;
    var stored = isObject(scripts) && isObject(scripts[key]) ? scripts[key] : {};
    var out = {};
    entry.opts.forEach(function (o) {
      var v = stored[o.key];
      if (v === undefined || v === null) { out[o.key] = o.def; return; }
      if (o.type === 'number') {
        var n = typeof v === 'number' ? v : Number(v);
        out[o.key] = typeof v !== 'boolean' && v !== '' && isFinite(n) ? n : o.def;
      } else if (o.type === 'check') out[o.key] = !!v;
      else out[o.key] = String(v);
    });
    return out;
  }

  /** The meta's scripts member: per page script only the options off their default; null when none. */
  function metaScripts(scripts) {
    var out = null;
    RUNTIME.forEach(function (e) {
      if (!e.opts) return;
      var eff = scriptOpt(scripts, e.key), diff = null;
      e.opts.forEach(function (o) {
        if (eff[o.key] !== o.def) (diff = diff || {})[o.key] = eff[o.key];
      });
      if (diff) (out = out || {})[e.key] = diff;
    });
    return out;
  }

  function selMatches(root, sel) {
    try {
      return (root.nodeType === 1 && root.matches(sel)) || !!root.querySelector(sel);
    } catch (e) {
      return false;
    }
  }

  /**
   * The runtime block for a cleaned page: the used parts' modules after the
   * shared modules they need, and one start statement per used part; empty
   * when no part with a loaded module is on the page.
   * @param {Element} page cleaned page copy
   * @param {Object<string,string>} texts runtime key to module text
   * @param {Object} scripts the document's stored page-script options
   */
  function runtimeBlock(page, texts, scripts) {
    // The runtime pack writes the block when it is loaded: it is the one
    // writer that the skill runtime builder is checked against byte for byte.
    var pack = ZVX.runtimePack;
    if (pack && typeof pack.scriptBlock === 'function') {
      var opts = {};
      RUNTIME.forEach(function (e) { if (e.opts) opts[e.key] = scriptOpt(scripts, e.key); });
      return pack.scriptBlock(pack.usedParts(page, texts), texts, opts);
    }
    var trim = ZVX.docstyle.trimRuntimeJs;
    var text = function (key) { return trim(texts && typeof texts[key] === 'string' ? texts[key] : '').trim(); };
    var used = RUNTIME.filter(function (e) { return e.sel && text(e.key) !== '' && selMatches(page, e.sel); });
    if (!used.length) return '';
    var emitted = {}, mods = [];
    used.forEach(function (e) {
      (e.needs || []).forEach(function (k) {
        if (!emitted[k] && text(k) !== '') { emitted[k] = true; mods.push(text(k)); }
      });
      if (!emitted[e.key]) { emitted[e.key] = true; mods.push(text(e.key)); }
    });
    var starts = used.map(function (e) {
      var args = e.opts ? 'document,' + jsonEmbed({ opt: scriptOpt(scripts, e.key) }) : 'document';
      return 'if(R.' + e.key + ')try{R.' + e.key + '(' + args + ');}catch(e){}';
    }).join('');
    return '<script>\n' + RUNTIME_BANNER + '\n' + mods.join('\n') + '\n' +
      '(function(){var R=window.ZVXRT||{};' + starts + '})();\n</script>\n';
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
    RUNTIME: RUNTIME,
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
