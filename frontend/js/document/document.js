// Document model: the document in memory (ZVX.doc, replaced whole by every
// new document and every load), the document frame #docFrame built from the
// whole style library, and the operations of ZVX.docapi: new, load (with
// cleaning), export to the document file, themes, settings, view-mode runtimes.
//
// Invariants:
//  - ZVX.doc is replaced only after the new text parsed: a load that fails
//    leaves the current document as it was.
//  - Content enters the frame only after ZVX.sanitize. The frame runs no
//    script of its own (a policy of its own forbids every script; the
//    runtimes of view mode run from this page against its DOM), so nothing
//    in it reaches ZVX.host; it never submits a form or follows a link by
//    itself (the editor opens web links), so it never loses the document.
//  - The frame always holds the whole library unminified; only the export
//    selects and minifies, and it selects exactly what the page uses.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_NO_PAGE = 'この HTML には .page 構造が見つかりません（Zentrivox/Zentrivo 形式ではありません）';
  var MSG_NO_DOC = '書き出す文書がありません';
  var MSG_UNREADABLE = 'この HTML を文書として読み込めません（開いている文書はそのままです）: ';
  var CSS_BANNER = '/*! Zentrivo CSS (minified) */';
  var OUTSIDE_NOTICE_MS = 8000;

  /** Built-in colour themes, [class, label], in menu order; tc-slate is the default. */
  var COLOR_THEMES = [
    ['tc-slate', 'スレート（既定・青灰）'], ['tc-ocean', 'オーシャン（青）'], ['tc-forest', 'フォレスト（緑）'],
    ['tc-plum', 'プラム（紫）'], ['tc-amber', 'アンバー（橙）'], ['tc-freshlime', 'フレッシュライム（黄緑）'],
    ['tc-mono', 'モノクロ（白黒・罫線）'], ['tc-graphite', 'グラファイト（モノトーン）'], ['tc-sage', 'セージ（くすみ緑）'],
    ['tc-sand', 'サンド（ベージュ）'], ['tc-sakura', 'サクラ（淡ピンク）'], ['tc-powder', 'パウダーブルー（淡青）'],
    ['tc-mint', 'ミント（淡緑）'], ['tc-lavender', 'ラベンダー（淡紫）'], ['tc-apricot', 'アプリコット（淡橙）'],
    ['tc-midnight', 'ミッドナイト（濃紺・高級）'], ['tc-bordeaux', 'ボルドー（ワイン・高級）'],
    ['tc-onyxmint', 'オニキス ミント（黒＋淡緑）'], ['tc-onyxred', 'オニキス レッド（黒＋赤）'],
    ['tc-night', 'ナイト（ダーク）'], ['tc-noir', 'ノワール＆ゴールド（漆黒×金）']
  ];
  /** Built-in design themes, [class, label]; the file is assets/themes/<class without "td-">.css. */
  var DESIGN_THEMES = [
    ['td-comfort', 'コンフォート（既定・ゆったり）'], ['td-compact', 'コンパクト（密集）'],
    ['td-editorial', 'エディトリアル（雑誌）'], ['td-formal', 'フォーマル（かっちり）'], ['td-soft', 'ソフト（角丸大）'],
    ['td-QuarnelburyHtmlDocument', 'テクニカル（帯見出し）'], ['td-ledger', '帳票（罫線・見積/請求書）'],
    ['td-website', 'Webサイト（余白広め）']
  ];
  var COLOR_CLASSES = COLOR_THEMES.map(function (t) { return t[0]; });
  var DESIGN_CLASSES = DESIGN_THEMES.map(function (t) { return t[0]; });

  // ORDER CASCADE: the style library in the frame, the export and the external files.
  var LIBRARY = [
    ['core', 'assets/core.css'], ['parts', 'assets/parts.css'], ['illust', 'assets/illust-foldertree.css'],
    ['colors', 'assets/color-themes.css'], ['zvxdoc', 'css/zentrivox-doc.css'], ['web', 'css/web-parts.css'],
    ['layers', 'css/layers.css']
  ].concat(DESIGN_CLASSES.map(function (c) { return ['theme:' + c, 'assets/themes/' + c.replace(/^td-/, '') + '.css']; }));

  var THEME_NAME = { tc: /^tc-[A-Za-z0-9_-]+$/, td: /^td-[A-Za-z0-9_-]+$/ };

  var css = {};       // library key to text; a failed file is ''
  var shownCss = {};  // library key to the text as the frame shows it, where the shell serves one
  var runtimeJs = {}; // runtime key to module text; a failed module is ''
  var running = [];   // stop functions of the view-mode runtimes

  var F = function () { return ZVX.docfile; };
  // The frame holds outside markup: its document is reached only through
  // the DOM's own members, which no named element of it can hide.
  var safe = ZVX.safeDom;
  var S = function () { return ZVX.docSettings; };

  function fn(obj, name) { return !!obj && typeof obj[name] === 'function'; }
  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function quiet(f) { try { return f(); } catch (e) { return undefined; } }

  /* {==================================================================
     Library texts
     =================================================================== */

  // The start's files may have come with the page (ZVX.host.startFile).
  function fetchText(url) {
    var served = ZVX.host && typeof ZVX.host.startFile === 'function' ? ZVX.host.startFile(url) : null;
    if (served !== null) return Promise.resolve(served);
    return fetch(url).then(function (r) { return r.ok ? r.text() : ''; }, function () { return ''; })
      .then(null, function () { return ''; });
  }

  // The program's shell also serves each library file as the editor shows
  // it, without the font families that this machine has no font for: the
  // engine would look each of them up for every size and weight, to draw
  // the same. The frame takes those; a saved document, the file itself.
  var SHOWN_FOLDER = 'display/';

  function fetchAssets() {
    var jobs = LIBRARY.map(function (e) {
      return fetchText(e[1]).then(function (t) { css[e[0]] = t; });
    }).concat(LIBRARY.map(function (e) {
      return fetchText(SHOWN_FOLDER + e[1]).then(function (t) { shownCss[e[0]] = t; });
    })).concat(F().runtimeList().map(function (e) {
      return fetchText('runtime/' + e.key + '.js').then(function (t) { runtimeJs[e.key] = t; });
    }));
    return Promise.all(jobs).then(function () { return undefined; });
  }

  // Asked for while the page's later scripts are still being evaluated: the
  // shell serves the files meanwhile, and the start-up's first load takes
  // them as they came instead of asking then and waiting.
  var early = F() && typeof F().runtimeList === 'function' ? fetchAssets() : null;

  /** Loads the library and runtime texts, all requests at once; a failed file is empty text. */
  function loadAssets() {
    var ahead = early;
    early = null;
    return ahead || fetchAssets();
  }

  /** A loaded library text, empty when missing. */
  function rawCss(key) { return typeof css[key] === 'string' ? css[key] : ''; }

  /** A library text as the frame shows it. */
  function frameCss(key) { return shownCss[key] || rawCss(key); }

  /* }================================================================== */

  /* {==================================================================
     Frame
     =================================================================== */

  function frameEl() { return document.getElementById('docFrame'); }

  /** The document of the iframe docFrame, or null. */
  function frameDoc() {
    var f = frameEl();
    return f ? quiet(function () { return safe.frameDocument(f); }) || null : null;
  }

  function framePage() {
    var fd = frameDoc();
    return fd ? safe.query(fd, '.page') : null;
  }

  function customThemeCss(doc) {
    if (!doc || !isObject(doc.customTheme) || !fn(ZVX.colorgen, 'buildCss')) return '';
    return String(quiet(function () { return ZVX.colorgen.buildCss(doc.customTheme); }) || '');
  }

  function customDesignCss(doc) {
    if (!doc || !isObject(doc.customDesign) || !fn(ZVX.designgen, 'buildCss')) return '';
    return String(quiet(function () { return ZVX.designgen.buildCss(doc.customDesign); }) || '');
  }

  function styleEl(text) { return '<style>' + text + '</style>'; }

  // Frames that show document content run no script at all: the editor's
  // own page policy admits its script files, and one of them loaded into the
  // frame would reach the native commands through the parent page. Listeners
  // that this page adds to the frame's nodes are not the frame's scripts.
  var FRAME_POLICY = '<meta http-equiv="Content-Security-Policy" content="script-src \'none\'" />';

  var XLINK_NS = 'http://www.w3.org/1999/xlink';

  /** Cancels what would navigate the frame or the window: form submission and following a link. */
  function holdNavigation(e) {
    if (e.type === 'submit') {
      e.preventDefault();
      return;
    }
    var t = e.target;
    var el = safe.type(t) === 1 ? t : t && safe.type(t) === 3 ? safe.parent(t) : null;
    var link = safe.isElement(el) ? quiet(function () { return safe.closest(el, 'a, area'); }) : null;
    if (link && (safe.hasAttr(link, 'href') || safe.hasAttrNS(link, XLINK_NS, 'href'))) e.preventDefault();
  }

  /** Keeps the document in the frame whatever is clicked in it (listeners go with every rewrite). */
  function guardFrame(fd) {
    ['submit', 'click', 'auxclick'].forEach(function (type) { safe.listen(fd, type, holdNavigation, true); });
  }

  /**
   * A style attribute's text for [name, value] pairs, as the engine writes
   * it when they are set one by one; empty values are left out.
   */
  function styleText(vars) {
    var el = document.createElement('div');
    vars.forEach(function (v) { if (v[1] !== '') el.style.setProperty(v[0], v[1]); });
    return el.getAttribute('style') || '';
  }

  // A text that would end its style element early is left to the code that
  // sets it as text.
  var STYLE_END = /<\/style/i;

  /** The runtime style elements of options.styles ({id, text} each), in order. */
  function runtimeStyles(list) {
    var esc = F().esc;
    return (list || []).filter(function (st) { return !STYLE_END.test(st.text); }).map(function (st) {
      return '<style id="' + esc(st.id) + '" data-zvx-runtime="1">' + st.text + '</style>';
    }).join('');
  }

  /**
   * A complete HTML text for any frame that shows document content: the
   * whole library (all design themes, so switching the class switches at
   * once; options.singleTheme keeps only td's file), the custom theme and
   * design, the icon container and the body HTML. The document frame's own
   * chrome comes with it when given: options.styles after the library,
   * options.bodyEnd after the body HTML, options.bodyClass, and
   * options.bodyVars and options.rootVars as [name, value] lists, set
   * through the engine's own style object so that no value can add a
   * property of its own. The engine then styles the new document once,
   * where each of them set after the write would style it all again.
   */
  function frameHtml(bodyHtml, tc, td, options) {
    var opt = options || {};
    var doc = ZVX.doc;
    var esc = F().esc;
    var themes = opt.singleTheme ? frameCss('theme:' + td)
      : DESIGN_CLASSES.map(function (c) { return frameCss('theme:' + c); }).join('\n');
    var rootStyle = opt.rootVars ? styleText(opt.rootVars) : '';
    var out = '<!DOCTYPE html><html lang="ja"' + (rootStyle ? ' style="' + esc(rootStyle) + '"' : '') +
      '><head><meta charset="UTF-8" />' + FRAME_POLICY +
      styleEl(frameCss('core')) + styleEl(frameCss('parts')) + styleEl(frameCss('illust')) + styleEl(frameCss('colors')) +
      styleEl(themes) + styleEl(frameCss('zvxdoc')) + styleEl(frameCss('web')) + styleEl(frameCss('layers'));
    if (doc && isObject(doc.customTheme)) {
      out += '<style id="zvx-custom-theme" data-zvx-runtime="1">' + customThemeCss(doc) + '</style>';
    }
    var design = typeof opt.designCss === 'string' ? opt.designCss
      : (td === 'td-custom' && doc && isObject(doc.customDesign) ? customDesignCss(doc) : null);
    if (design !== null) out += '<style id="zvx-custom-design" data-zvx-runtime="1">' + design + '</style>';
    out += runtimeStyles(opt.styles);
    var icons = ZVX.icons && typeof ZVX.icons.containerHtml === 'string' ? ZVX.icons.containerHtml : '';
    var bodyClass = [tc, td].concat(opt.bodyClass || []).join(' ');
    var bodyStyle = opt.bodyVars ? styleText(opt.bodyVars) : '';
    return out + '</head><body class="' + esc(bodyClass) + '"' + (bodyStyle ? ' style="' + esc(bodyStyle) + '"' : '') + '>' +
      icons + (bodyHtml || '') + (opt.bodyEnd || '') + '</body></html>';
  }

  /**
   * What the document frame carries besides the document, as frameHtml's
   * options, for a page written as text (a new document): the settings'
   * page rule and body variables, and the editor's stylesheet, overlay,
   * mode class and zoom (ZVX.editor.frameChrome). Each is set again after
   * the build by the same code that keeps it up to date, which then finds
   * it in place and changes nothing. A parsed page (an opened file) is
   * appended after the write, and the chrome follows it as before: the
   * engine styles that page once either way.
   */
  function frameChrome() {
    var doc = ZVX.doc;
    var styles = [], bodyClass = [], bodyVars = null, rootVars = null, bodyEnd = '';
    if (doc && isObject(doc.settings)) {
      styles.push({ id: 'zvx-page-orient', text: S().pageAtRule(doc.settings) });
      bodyVars = S().vars(doc.settings);
    }
    var ed = fn(ZVX.editor, 'frameChrome') ? quiet(function () { return ZVX.editor.frameChrome(); }) : null;
    if (ed) {
      if (typeof ed.css === 'string') styles.push({ id: 'zvx-editor-css', text: ed.css });
      if (Array.isArray(ed.bodyClass)) bodyClass = ed.bodyClass;
      if (Array.isArray(ed.rootVars)) rootVars = ed.rootVars;
      if (typeof ed.overlay === 'string') bodyEnd = ed.overlay;
    }
    return { styles: styles, bodyClass: bodyClass, bodyVars: bodyVars, rootVars: rootVars, bodyEnd: bodyEnd };
  }

  /**
   * Rewrites the frame with the page, given as HTML text or as an element
   * already parsed and cleaned (an opened file's: moving its nodes across
   * spares serialising and parsing the whole page again, which for a file
   * with large embedded images was most of the opening time; the element
   * leaves the document it was parsed in). The drop hook
   * mark survives the rewrite and is reset. `valueLength` tells the lengths
   * of a parsed page's long values (ZVX.longValues.read).
   */
  function buildFrame(page, tc, td, valueLength) {
    runtimeStop();
    var fd = frameDoc();
    if (!fd) return;
    var parsed = typeof page !== 'string' && page && page.nodeType === 1;
    safe.open(fd);
    safe.write(fd, parsed ? frameHtml('', tc, td) : frameHtml(page, tc, td, frameChrome()));
    safe.close(fd);
    if (parsed) {
      ZVX.lazyImages.defer(page, valueLength);
      // A long page is laid out a part at a time (js/document/laterblocks.js).
      if (ZVX.laterBlocks.hold(page) > 0) setRuntimeStyle(fd, 'zvx-later', ZVX.laterBlocks.RULE);
      safe.body(fd).appendChild(fd.adoptNode(page));
    }
    ZVX.laterBlocks.start(fd);
    ZVX.frameMedia.watch(fd);
    guardFrame(fd);
    fd._zvxDndHooked = false;
    applyCustomTheme();
    if (fn(ZVX.findPanel, 'onDocReset')) quiet(function () { ZVX.findPanel.onDocReset(); });
  }

  /** Injects the custom colour theme's CSS into the frame, or removes it without a theme. */
  function applyCustomTheme() {
    var fd = frameDoc();
    if (!fd || !safe.head(fd)) return;
    var doc = ZVX.doc;
    setRuntimeStyle(fd, 'zvx-custom-theme', doc && isObject(doc.customTheme) ? customThemeCss(doc) : null);
  }

  /**
   * Injects the custom design's CSS into the frame: the override when it is
   * a string (a preview), else the document's design when td is td-custom;
   * an empty text removes it.
   */
  function applyCustomDesign(cssOverride) {
    var fd = frameDoc();
    if (!fd || !safe.head(fd)) return;
    var doc = ZVX.doc;
    var text = typeof cssOverride === 'string' ? cssOverride
      : (doc && doc.td === 'td-custom' ? customDesignCss(doc) : '');
    setRuntimeStyle(fd, 'zvx-custom-design', text || null);
  }

  function setRuntimeStyle(fd, id, text) {
    var el = safe.byId(fd, id);
    if (text === null) {
      if (el) el.remove();
      return;
    }
    if (!el) {
      el = safe.create(fd, 'style');
      el.id = id;
      el.setAttribute('data-zvx-runtime', '1');
      safe.head(fd).appendChild(el);
    }
    // The same text set again would still make the engine style the whole document anew.
    if (el.textContent !== text) el.textContent = text;
  }

  /* }================================================================== */

  /* {==================================================================
     Settings in the frame
     =================================================================== */

  /** Writes the settings into the frame: body variables, the @page rule, the app's mono font. */
  function applyDocSettings() {
    var doc = ZVX.doc;
    var fd = frameDoc();
    var body = fd ? safe.body(fd) : null;
    if (!doc || !body) return;
    if (!isObject(doc.settings)) doc.settings = S().defaults();
    S().applyVars(body, doc.settings);
    var el = safe.byId(fd, 'zvx-page-orient');
    var head = safe.head(fd);
    if (!el && head) {
      el = safe.create(fd, 'style');
      el.id = 'zvx-page-orient';
      el.setAttribute('data-zvx-runtime', '1');
      head.appendChild(el);
    }
    var rule = S().pageAtRule(doc.settings);
    if (el && el.textContent !== rule) el.textContent = rule;
    var root = document.documentElement.style;
    var mono = S().appMonoFont(doc.settings);
    if (root.getPropertyValue('--zvx-app-mono') !== mono) root.setProperty('--zvx-app-mono', mono);
  }

  function markDirty() {
    if (fn(ZVX.editor, 'markDirty')) { ZVX.editor.markDirty(); return; }
    var doc = ZVX.doc;
    if (!doc) return;
    doc.editGen = (doc.editGen || 0) + 1;
    doc.dirty = true;
    if (typeof ZVX.updateFileLabel === 'function') quiet(ZVX.updateFileLabel);
  }

  /** The document's base size: a fixed px size or a scale of the theme's size, never both. */
  function setDocFontSize(scale, px) {
    var doc = ZVX.doc;
    if (!doc) return;
    if (!isObject(doc.settings)) doc.settings = S().defaults();
    var p = Number(px);
    if (p > 0) {
      doc.settings.fontSize = p;
      doc.settings.fontScale = 1;
    } else {
      doc.settings.fontSize = 0;
      doc.settings.fontScale = S().clampFontScale(scale);
    }
    applyDocSettings();
    markDirty();
  }

  /** Applies the non-null colour and/or design class to the frame and the document. */
  function setTheme(tc, td) {
    var doc = ZVX.doc;
    var fd = frameDoc();
    var body = fd ? safe.body(fd) : null;
    if (!doc || !body) return;
    var cl = body.classList;
    if (tc) {
      COLOR_CLASSES.concat(['tc-custom']).forEach(function (c) { cl.remove(c); });
      cl.add(tc);
      doc.tc = tc;
    }
    if (td) {
      DESIGN_CLASSES.concat(['td-custom']).forEach(function (c) { cl.remove(c); });
      cl.add(td);
      doc.td = td;
    }
    markDirty();
    if (fn(ZVX.editor, 'refreshOverlay')) quiet(function () { ZVX.editor.refreshOverlay(); });
    prepareSavedCss();
  }

  /* }================================================================== */

  /* {==================================================================
     New document
     =================================================================== */

  function today() {
    var d = new Date();
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return d.getUTCFullYear() + '/' + two(d.getUTCMonth() + 1) + '/' + two(d.getUTCDate());
  }

  var HEADERS = {
    plain: function (date) {
      return ['<header class="page-header">', '  <p class="eyebrow">サブタイトル / ' + date + '</p>',
        '  <h1 class="title-hero">ドキュメントタイトル</h1>', '</header>'];
    },
    bar: function () {
      return ['<header class="page-header page-header-bar">', '  <h1 class="bar-title">ドキュメントタイトル</h1>', '</header>'];
    },
    cover: function (date) {
      return ['<header class="page-header page-header-cover">', '  <div class="kicker">キッカー</div>',
        '  <div class="ctitle">表紙タイトル</div>', '  <div class="csub">サブタイトル / ' + date + '</div>', '</header>'];
    },
    invoice: function (date) {
      return ['<header class="page-header page-header-invoice">',
        '  <div class="inv-meta">発行日：' + date + '<br>番号：0001</div>', '  <h2 class="inv-title">帳票タイトル</h2>',
        '</header>'];
    },
    none: function () { return []; }
  };

  /** The page of a new document, with the header and footer the custom design asks for. */
  function skeletonHtml(customDesign) {
    var sk = customDesign && isObject(customDesign._skeleton) ? customDesign._skeleton : {};
    var kind = Object.prototype.hasOwnProperty.call(HEADERS, sk.header) ? sk.header : 'plain';
    var date = today();
    var lines = HEADERS[kind](date).concat([
      '<div class="page-body">',
      '  <section class="block">',
      '    <div class="title-section">',
      '      <span class="sec-no">1</span>',
      '      <h2>セクション見出し</h2>',
      '    </div>',
      '    <div class="indent">',
      '      <p>本文をここに書きます。パーツを右クリックすると操作メニューが表示されます。</p>',
      '    </div>',
      '  </section>',
      '</div>'
    ]);
    if (sk.footer !== 'none') {
      lines = lines.concat(['<div class="page-footer">', '  <span>左フッター</span>', '  <span>右フッター</span>', '</div>']);
    }
    return '<div class="page">\n' + lines.map(function (l) { return '  ' + l; }).join('\n') + '\n</div>';
  }

  function defaultThemes() {
    var app = ZVX.settings || {};
    var color = { tc: 'tc-slate', customTheme: null };
    if (fn(ZVX.themeLib, 'resolveDefault')) {
      var r = quiet(function () { return ZVX.themeLib.resolveDefault(app.defaultColorTheme); });
      if (r && typeof r.tc === 'string') color = { tc: r.tc, customTheme: isObject(r.customTheme) ? r.customTheme : null };
    } else if (typeof app.defaultColorTheme === 'string' && THEME_NAME.tc.test(app.defaultColorTheme) &&
      app.defaultColorTheme !== 'tc-custom') {
      color.tc = app.defaultColorTheme;
    }
    var design = { td: 'td-comfort', customDesign: null };
    if (fn(ZVX.designLib, 'resolveDefault')) {
      var d = quiet(function () { return ZVX.designLib.resolveDefault(app.defaultDesignTheme); });
      if (d && typeof d.td === 'string') design = { td: d.td, customDesign: isObject(d.customDesign) ? d.customDesign : null };
    } else if (typeof app.defaultDesignTheme === 'string' && THEME_NAME.td.test(app.defaultDesignTheme) &&
      app.defaultDesignTheme !== 'td-custom') {
      design.td = app.defaultDesignTheme;
    }
    if (color.tc === 'tc-custom' && !color.customTheme) color.tc = 'tc-slate';
    if (design.td === 'td-custom' && !design.customDesign) design.td = 'td-comfort';
    return { tc: color.tc, customTheme: color.customTheme, td: design.td, customDesign: design.customDesign };
  }

  /** Binds the editor to the rebuilt frame and refreshes the file label. */
  function afterFrame(landscape) {
    if (fn(ZVX.editor, 'attach')) quiet(function () { ZVX.editor.attach(); });
    if (landscape && fn(ZVX.editor, 'fitDocWidthIfNarrow')) quiet(function () { ZVX.editor.fitDocWidthIfNarrow(); });
    if (typeof ZVX.updateFileLabel === 'function') quiet(ZVX.updateFileLabel);
    prepareSavedCss();
  }

  // The full form's stylesheet is made of library texts that do not change
  // while the program runs; minifying them is most of its cost. A while
  // after a document is shown (or its themes change) they are minified, a
  // text at a time, so that the first save finds them done.
  var PREPARE_CSS_MS = 2000;
  var preparing = null;

  function prepareSavedCss() {
    if (preparing !== null) clearTimeout(preparing);
    preparing = setTimeout(function () {
      preparing = null;
      var doc = ZVX.doc;
      var page = framePage();
      // A minimal save embeds no library.
      if (!doc || !page || doc.savedMinimal) return;
      quiet(function () { ZVX.docstyle.prepare(fullCssParts(doc, page)); });
    }, PREPARE_CSS_MS);
  }

  /** Replaces the document with a new one from the application defaults. */
  function newDocument() {
    var th = defaultThemes();
    ZVX.doc = {
      path: null, displayName: null, dirty: false,
      tc: th.tc, td: th.td,
      settings: S().defaults(), settingsSource: 'global',
      savedMinimal: false, hadSprites: false,
      headExtra: '', bodyExtra: '',
      customTheme: th.customTheme, customDesign: th.customDesign,
      scripts: {}, title: ''
    };
    // The frame embeds the icon container: the previous document's icons go first.
    if (typeof ZVX.adoptDocIcons === 'function') quiet(function () { ZVX.adoptDocIcons(null); });
    buildFrame(skeletonHtml(th.customDesign), th.tc, th.td);
    // Start-up phases (ZVX.host.phaseMark): the frame written, styled and
    // laid out with the whole library; then the editor attached to it.
    ZVX.host.phaseMark('frame-built');
    applyDocSettings();
    afterFrame(false);
    ZVX.host.phaseMark('editor-attached');
  }

  /* }================================================================== */

  /* {==================================================================
     Load
     =================================================================== */

  function themeClass(kind, metaValue, body, fallback) {
    if (typeof metaValue === 'string' && THEME_NAME[kind].test(metaValue)) return metaValue;
    var list = body ? Array.prototype.slice.call(body.classList) : [];
    for (var i = 0; i < list.length; i++) if (THEME_NAME[kind].test(list[i])) return list[i];
    return fallback;
  }

  function removeEditMarks(root, names) {
    var sel = names.map(function (n) { return '[' + n + ']'; }).join(',');
    var els = root.querySelectorAll(sel);
    for (var i = 0; i < els.length; i++) names.forEach(function (n) { els[i].removeAttribute(n); });
  }

  function repairTheme(given) {
    var theme = cleanTheme(given);
    if (!isObject(theme)) return null;
    if (!fn(ZVX.colorgen, 'repair')) return theme;
    var fixed = quiet(function () { return ZVX.colorgen.repair(theme, theme._inputs); });
    if (!isObject(fixed)) return theme;
    ['_inputs', '_id', '_name'].forEach(function (k) { if (theme[k] !== undefined) fixed[k] = theme[k]; });
    return fixed;
  }

  /** Only the colour theme's own names and safe values; null when nothing is left to read. */
  function cleanTheme(theme) {
    if (!isObject(theme)) return null;
    if (!fn(ZVX.colorgen, 'sanitize')) return null;
    var t = quiet(function () { return ZVX.colorgen.sanitize(theme); });
    return isObject(t) ? t : null;
  }

  function cleanDesign(design) {
    if (!isObject(design)) return null;
    if (!fn(ZVX.designgen, 'sanitize')) return design;
    var d = quiet(function () { return ZVX.designgen.sanitize(design); });
    return isObject(d) ? d : null;
  }

  /**
   * The document content of a parsed file: its first .page element. Foreign
   * pages may carry the class on the body itself (site generators add
   * "page" to it); then a page div holding the body's content stands in for
   * it, so that the frame and the saved file never nest a body in a body.
   */
  function pageOf(dom) {
    var page = safe.query(dom, '.page');
    var body = safe.body(dom);
    if (!page || (page !== body && page !== safe.documentElement(dom)) || !body) return page;
    var div = safe.create(dom, 'div');
    div.className = 'page';
    while (body.firstChild) div.appendChild(body.firstChild);
    body.appendChild(div);
    return div;
  }

  function lastComponent(path) {
    var s = String(path);
    return s.slice(Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1) || null;
  }

  /**
   * Reads a file text into the state of a new document and the cleaned
   * page's HTML, touching nothing of the current document. Throws the
   * no-page message, or any failure of reading.
   */
  function readDocument(src, path, displayName) {
    var parsed = ZVX.longValues.read(src);
    var dom = parsed.doc;
    phaseMark('open-parsed');
    // Named elements of the file could hide the parsed document's members
    // from everything below (readers of the meta, head and body): their
    // names go before anything is read.
    ZVX.declobber(dom);
    var page = pageOf(dom);
    if (!page) throw new Error(MSG_NO_PAGE);
    var file = F();
    var meta = file.readMeta(dom);
    var body = safe.body(dom);
    var dropped = file.outsideContent(body, page);

    var tc = themeClass('tc', meta && meta.tc, body, 'tc-slate');
    var td = themeClass('td', meta && meta.td, body, 'td-comfort');
    // "page" stays off the body: it would make the body the page of the saved file.
    var bodyExtra = body ? Array.prototype.filter.call(body.classList, function (c) {
      return c.slice(0, 3) !== 'tc-' && c.slice(0, 3) !== 'td-' && c !== 'page';
    }).join(' ') : '';

    var customTheme = repairTheme(meta && meta.customTheme);
    if (tc === 'tc-custom' && !customTheme) tc = 'tc-slate';
    var customDesign = cleanDesign(meta && meta.customDesign);
    if (td === 'td-custom' && !customDesign) td = 'td-comfort';

    var hasSettings = !!meta && isObject(meta.settings);
    var settings = hasSettings ? S().read(meta.settings) : S().defaults();

    // The long values put back by the read are judged from the strings it holds.
    ZVX.sanitize(page, parsed.heldValue);
    keepLongValues(page, parsed.heldValue);
    ZVX.tidySpace(page);
    removeEditMarks(page, ['data-zvx-id', 'data-zvx-empty', 'data-zvx-rows', ZVX.laterBlocks.MARK]);
    // The cells of a long table are put in the editor's form before the page
    // is shown, where each change would cost the live page (editor-normalize).
    var kit = ZVX.editorKit;
    if (kit && typeof kit.normalizeCellsIn === 'function') kit.normalizeCellsIn(page);

    var title;
    if (meta) title = typeof meta.title === 'string' ? meta.title : '';
    else {
      var t = safe.query(dom, 'title');
      title = t ? String(t.textContent).trim() : '';
    }
    var hasPath = typeof path === 'string' && path !== '';
    var state = {
      path: hasPath ? path : null,
      displayName: hasPath ? lastComponent(path) : (displayName || null),
      dirty: false,
      tc: tc, td: td,
      settings: settings, settingsSource: hasSettings ? 'file' : 'global',
      // The markup differs from the text only inside long data: values,
      // which hold no '<', '>' or '-': the style tags and the words in them
      // that this looks for are the text's own.
      savedMinimal: hasPath && file.isMinimalText(parsed.markup),
      hadSprites: !!(body && body.querySelector('.cd-icon-sprites')),
      headExtra: file.collectHeadExtra(safe.head(dom)),
      bodyExtra: bodyExtra,
      customTheme: customTheme, customDesign: customDesign,
      scripts: meta && isObject(meta.scripts) ? meta.scripts : {},
      title: title
    };
    return { state: state, body: body, page: page, dropped: dropped, valueLength: parsed.valueLength };
  }

  /**
   * Keeps the long values the read put back and the cleaner left as they
   * were (ZVX.longValues.keep), so that a save need not read them again.
   */
  function keepLongValues(page, heldValue) {
    if (typeof heldValue !== 'function') return;
    selfAndAll(page, HELD_SEL).forEach(function (el) {
      ZVX.longValues.KEPT_NAMES.forEach(function (name) {
        var v = heldValue(el, name);
        if (v !== null) ZVX.longValues.keep(el, name, v);
      });
    });
  }

  /** A copy of the frame's icon container in a holder, as the icon library reads a document body. */
  function iconHolder(fd) {
    var box = fd ? safe.query(fd, '.cd-icon-sprites') : null;
    if (!box) return null;
    var holder = document.createElement('div');
    holder.appendChild(document.importNode(box, true));
    return holder;
  }

  /** Marks a phase of opening for the shell's ready line. */
  function phaseMark(name) { ZVX.host.phaseMark(name); }

  /** Shows a read document in the frame: the state, its icons, the frame, the settings. */
  function showDocument(state, body, page, valueLength) {
    ZVX.doc = state;
    if (typeof ZVX.adoptDocIcons === 'function') quiet(function () { ZVX.adoptDocIcons(body); });
    buildFrame(page, state.tc, state.td, valueLength);
    applyDocSettings();
  }

  /**
   * Replaces the document with the one in the text. Throws, leaving the
   * current document as it was, when the text has no .page element or
   * cannot be read; a failure while the frame is rebuilt brings the
   * current document back before it throws.
   * @param {string|string[]} text the text, or its pieces (strings whose concatenation is the text)
   * @param {string|null} path
   * @param {string|null} displayName
   */
  function loadFromHtml(text, path, displayName) {
    var src = Array.isArray(text) ? text.map(String) : String(text === null || text === undefined ? '' : text);
    var read;
    try {
      read = readDocument(src, path, displayName);
      phaseMark('open-read');
    } catch (e) {
      if (e && e.message === MSG_NO_PAGE) throw e;
      throw new Error(MSG_UNREADABLE + String(e && e.message || e));
    }
    var state = read.state;
    var prev = ZVX.doc;
    var live = framePage();
    var prevPage = live ? live.cloneNode(true) : null;  // put back as it was if the new one fails
    var prevIcons = live ? quiet(function () { return iconHolder(frameDoc()); }) || null : null;
    try {
      showDocument(state, read.body, read.page, read.valueLength);
    } catch (e) {
      if (prev && prevPage !== null) quiet(function () { showDocument(prev, prevIcons, prevPage); });
      if (prev) afterFrame(false);
      throw new Error(MSG_UNREADABLE + String(e && e.message || e));
    }
    afterFrame(state.settings.orientation === 'landscape');
    phaseMark('open-shown');
    var dropped = read.dropped;

    var hydrate = typeof ZVX.imgHydrateRefs === 'function'
      ? quiet(function () { return ZVX.imgHydrateRefs(frameDoc(), state.path); }) : null;
    state.hydrating = Promise.resolve(hydrate).then(function () {}, function () {});

    if (typeof ZVX.customThemeNotice === 'function') quiet(ZVX.customThemeNotice);
    if (typeof ZVX.customDesignNotice === 'function') quiet(ZVX.customDesignNotice);
    // A save keeps only the first page; say so now rather than lose it silently.
    if (dropped > 0 && typeof ZVX.toast === 'function') {
      ZVX.toast('このファイルには最初の .page の外にも内容があります（' + dropped + ' か所）。' +
        '保存すると最初の .page の中だけが残ります', OUTSIDE_NOTICE_MS);
    }
  }

  /* }================================================================== */

  /* {==================================================================
     Export
     =================================================================== */

  function selfAndAll(root, sel) {
    var list = Array.prototype.slice.call(root.querySelectorAll(sel));
    if (root.matches(sel)) list.unshift(root);
    return list;
  }

  function refSrc(abs) {
    if (typeof ZVX.imgToRefSrc === 'function') return String(ZVX.imgToRefSrc(abs));
    return 'file:///' + String(abs).replace(/\\/g, '/').replace(/^\/+/, '');
  }

  // Long attribute values a save writes without serialising them: the
  // embedded images of a document are most of its size, and the engine's
  // serialiser copies and checks every character of them, into a string
  // that is wide all through once the page holds one Japanese character
  // (seconds for 50 MB). A value is held when nothing in it would be
  // escaped, so that it stands in the file exactly as the serialiser would
  // have written it.
  var HELD_MIN_CHARS = 64 * 1024;
  var HELD_SEL = '[src^="data:" i], [href^="data:" i], [poster^="data:" i], [*|href^="data:" i]';
  var HELD_NAMES = ['src', 'href', 'poster', 'xlink:href'];
  var ESCAPED_IN_VALUE = /[&"<>\u00a0]/;

  function randomWord() {
    var a = new Uint32Array(2);
    crypto.getRandomValues(a);
    return a[0].toString(16) + a[1].toString(16);
  }

  /**
   * The long values of the live page that a save can write as they are:
   * [{el, name, value}] in document order. Values come from what
   * ZVX.longValues keeps (reading one from the element costs WebKit a URL
   * parse of all of it).
   */
  function longValuesOf(live) {
    var out = [];
    selfAndAll(live, HELD_SEL).forEach(function (el) {
      HELD_NAMES.forEach(function (name) {
        if (!el.hasAttribute(name)) return;
        var v = ZVX.longValues.attrValue(el, name);
        if (v === null || v.length < HELD_MIN_CHARS || !/^data:/i.test(v) || ESCAPED_IN_VALUE.test(v)) return;
        out.push({ el: el, name: name, value: v });
      });
    });
    return out;
  }

  // Elements whose copy carries state beyond their attributes and children.
  var CLONED_STATE = { input: 1, textarea: 1, select: 1, option: 1, script: 1, template: 1 };

  /**
   * A copy of one element with its attributes in their order, the held
   * ones as placeholders (`tokens`: {name: placeholder}), made without
   * copying the long values at all; null where only a real copy will do.
   */
  function rebuiltElement(doc, el, tokens) {
    if (CLONED_STATE[el.localName] === 1) return null;
    try {
      var c = doc.createElementNS(el.namespaceURI, el.prefix ? el.prefix + ':' + el.localName : el.localName);
      var done = Object.create(null);
      for (var i = 0; i < el.attributes.length; i++) {
        var a = el.attributes[i];
        // getAttribute(name) answers with the first attribute of that name.
        var token = done[a.name] !== 1 && typeof tokens[a.name] === 'string' ? tokens[a.name] : null;
        done[a.name] = 1;
        c.setAttributeNS(a.namespaceURI, a.name, token !== null ? token : a.value);
      }
      return c;
    } catch (e) {
      return null;  // a name only the HTML parser makes (the element is copied instead)
    }
  }

  /**
   * The copy of the live page in `doc` with its long values held (see
   * longValuesOf): `held` gets {word, values: [string], at: [{el, name}],
   * byEl} of the copy's elements. The elements that carry a long value are
   * made anew, their ancestors copied one by one, everything else copied
   * whole; the tree is the one importNode(live, true) makes, with
   * placeholders for the held values. A placeholder is a short data: URL
   * carrying a random word, so that selectors that ask for data: sources
   * still match.
   */
  function holdingCopy(doc, live, held) {
    held.word = randomWord();
    held.values = [];
    held.at = [];
    held.byEl = new Map();
    var marks = new Map();
    longValuesOf(live).forEach(function (f) {
      if (!marks.has(f.el)) marks.set(f.el, []);
      marks.get(f.el).push(f);
    });
    if (!marks.size) return doc.importNode(live, true);
    var onPath = new Set();
    marks.forEach(function (list, el) {
      for (var n = el; n && n !== live && !onPath.has(n); n = n.parentNode) onPath.add(n);
    });
    function hold(copyEl, f) {
      var n = held.values.length;
      held.values.push(f.value);
      held.at.push({ el: copyEl, name: f.name });
      if (!held.byEl.has(copyEl)) held.byEl.set(copyEl, Object.create(null));
      held.byEl.get(copyEl)[f.name] = f.value;
      return heldToken(held, n);
    }
    function copyOf(node) {
      var list = marks.get(node);
      if (!list && node !== live && !onPath.has(node)) return doc.importNode(node, true);
      var c;
      if (list) {
        var tokens = Object.create(null);
        var at = held.values.length;
        list.forEach(function (f, k) { tokens[f.name] = heldToken(held, at + k); });
        c = rebuiltElement(doc, node, tokens);
        if (!c) c = doc.importNode(node, false);
        list.forEach(function (f) { c.setAttribute(f.name, hold(c, f)); });
      } else {
        c = doc.importNode(node, false);
      }
      if (node.localName === 'template' && node.content) c.content.appendChild(doc.importNode(node.content, true));
      for (var k = node.firstChild; k; k = k.nextSibling) c.appendChild(copyOf(k));
      return c;
    }
    return copyOf(live);
  }

  function heldToken(held, n) { return 'data:,zvx' + held.word + '.' + n + '.'; }

  /** The cleaner's view of a held value: the real text, never the placeholder. */
  function heldValueOf(held) {
    return function (el, name) {
      var m = held.byEl.get(el);
      return m && typeof m[name] === 'string' ? m[name] : null;
    };
  }

  /**
   * The serialised page as pieces: the markup between the placeholders and
   * the held values in their places. Each placeholder still on its
   * attribute must stand exactly once in the markup and no other anywhere;
   * otherwise (a text that happens to carry one) the values go back on the
   * copy and the page is serialised whole.
   */
  function heldPieces(page, held) {
    var html = page.outerHTML;
    if (!held.values.length) return [html];
    var live = held.at.map(function (a, n) { return a.el.getAttribute(a.name) === heldToken(held, n); });
    var re = new RegExp('data:,zvx' + held.word + '\\.(\\d+)\\.', 'g');
    var out = [];
    var seen = [];
    var last = 0;
    var ok = true;
    var m;
    while ((m = re.exec(html)) !== null) {
      var n = Number(m[1]);
      if (!live[n] || seen[n]) { ok = false; break; }
      seen[n] = true;
      out.push(html.slice(last, m.index), held.values[n]);
      last = m.index + m[0].length;
    }
    ok = ok && live.every(function (l, n) { return !l || seen[n]; });
    if (!ok) {
      held.at.forEach(function (a, n) { if (live[n]) a.el.setAttribute(a.name, held.values[n]); });
      return [page.outerHTML];
    }
    out.push(html.slice(last));
    return out;
  }

  /** Writes what lives only in element properties into the live page's attributes, which a save reads. */
  function bakeValues(live) {
    var RT = window.ZVXRT;
    if (RT && RT.formsave && typeof RT.formsave.bake === 'function') quiet(function () { RT.formsave.bake(live); });
    if (fn(ZVX.mdExport, 'bakeCopyBoxes')) quiet(function () { ZVX.mdExport.bakeCopyBoxes(live); });
  }

  /**
   * The cleaned output copy of the live page, its values baked already.
   * With `held`, long values stand as placeholders in the copy
   * (holdingCopy), for heldPieces to put back.
   */
  function cleanCopy(live, held) {
    // The copy lives in a document without a window: the references and
    // sources put back below are written, never fetched or decoded.
    var copyDoc = document.implementation.createHTMLDocument('');
    var copy = held ? holdingCopy(copyDoc, live, held) : copyDoc.importNode(live, true);
    if (fn(ZVX.inlineEdit, 'stripMarks')) ZVX.inlineEdit.stripMarks(copy);  // an open in-place edit's marks
    ZVX.lazyImages.strip(copy);
    ZVX.laterBlocks.strip(copy);
    ZVX.sanitize(copy, held ? heldValueOf(held) : undefined);
    ZVX.pageText.EDIT_MARKS.forEach(function (n) {
      selfAndAll(copy, '[' + n + ']').forEach(function (el) { el.removeAttribute(n); });
    });
    Array.prototype.forEach.call(copy.querySelectorAll('[data-zvx-runtime]'), function (el) { el.remove(); });
    selfAndAll(copy, '[data-zvx-abspath]').forEach(function (el) {
      el.setAttribute(el.localName === 'a' ? 'href' : 'src', refSrc(el.getAttribute('data-zvx-abspath')));
      el.removeAttribute('data-zvx-abspath');
    });
    selfAndAll(copy, '[data-zvx-posterabs]').forEach(function (el) {
      el.setAttribute('poster', refSrc(el.getAttribute('data-zvx-posterabs')));
      el.removeAttribute('data-zvx-posterabs');
    });
    return copy;
  }

  /**
   * The cleaned output copy of the page element (what a save writes), or
   * null without a page.
   */
  function cleanPageHtml() {
    var live = framePage();
    if (!live) return null;
    // Typed values live only in element properties, which a copy does not carry.
    bakeValues(live);
    return cleanCopy(live, null);
  }

  /**
   * The saved page: the element the rest of the file is read from (the
   * live page itself when its own markup is the copy's, else the cleaned
   * copy) and the markup as pieces (heldPieces); null without a page.
   */
  function savedPage(holdLong) {
    var live = framePage();
    if (!live) return null;
    bakeValues(live);
    // Long values are held on a copy: the live page's markup would carry them.
    var text = longValuesOf(live).length ? null : ZVX.pageText.fromLive(live);
    if (text !== null) return { page: live, pieces: [text] };
    var held = holdLong ? {} : null;
    var copy = cleanCopy(live, held);
    ZVX.leadBreaks.protect(copy);
    return { page: copy, pieces: held ? heldPieces(copy, held) : [copy.outerHTML] };
  }

  /** The document's own title when it has one, else the one derived from the page. */
  function titleOf(doc, page) { return doc && doc.title ? String(doc.title) : F().derivedTitle(page); }

  /** The title derived from the page. */
  function docTitle() { return F().derivedTitle(framePage()); }

  /** The title the saved file carries, which the save dialog proposes as the name. */
  function fileTitle() { return titleOf(ZVX.doc, framePage()); }

  /**
   * The full form's stylesheet before minification, as the texts it is
   * made of in their order (joined by line feeds).
   */
  function fullCssParts(doc, page) {
    var ds = ZVX.docstyle;
    var need = ds.needs(page);
    var used = ds.usedColorThemes(page, doc.tc);
    var builtins = used.filter(function (c) { return COLOR_CLASSES.indexOf(c) >= 0; });
    var customTc = used.indexOf('tc-custom') >= 0 && isObject(doc.customTheme) ? customThemeCss(doc) : '';
    var parts = [rawCss('core'), rawCss('parts')];
    if (need.illust) parts.push(rawCss('illust'));
    parts.push(ds.colorThemesCss(rawCss('colors'), builtins, customTc));
    parts.push(doc.td === 'td-custom' ? '' : rawCss('theme:' + doc.td));
    if (doc.td === 'td-custom') parts.push(customDesignCss(doc));
    parts.push(rawCss('zvxdoc'));
    if (need.web) parts.push(rawCss('web'));
    if (need.layers) parts.push(rawCss('layers'));
    parts.push(S().pageAtRule(doc.settings));
    return parts;
  }

  /** The body's inline style: only the settings variables, in the order the frame holds them. */
  function bodyStyle(doc) {
    var fd = frameDoc();
    var body = fd ? safe.body(fd) : null;
    var names = {};
    S().vars(doc.settings).forEach(function (v) { names[v[0]] = true; });
    var out = [];
    if (body) {
      var st = body.style;
      for (var i = 0; i < st.length; i++) {
        if (names[st[i]]) out.push(st[i] + ': ' + st.getPropertyValue(st[i]).trim() + ';');
      }
    }
    return out.join(' ');
  }

  /**
   * The document file text of the current document; minimal selects the
   * minimal form. Synchronous; the caller shows its busy cover first and
   * waits for doc.hydrating.
   * @param {boolean} minimal
   * @returns {string}
   */
  function exportHtml(minimal) {
    return exportPieces(minimal, false).join('');
  }

  /**
   * The document file text of exportHtml as pieces, strings whose
   * concatenation is that text: with `holdLong`, the long embedded values
   * come as pieces of their own, the very strings the page holds, and are
   * never serialised nor joined with the markup.
   * @param {boolean} minimal
   * @param {boolean} holdLong
   * @returns {string[]}
   */
  function exportPieces(minimal, holdLong) {
    var doc = ZVX.doc;
    var saved = doc ? savedPage(holdLong) : null;
    if (!saved) throw new Error(MSG_NO_DOC);
    var page = saved.page;
    var file = F();
    var esc = file.esc;
    var pagePieces = saved.pieces;
    var usesCustomTc = isObject(doc.customTheme) && (doc.tc === 'tc-custom' || pagePieces.some(function (p) {
      return p.indexOf('tc-custom') >= 0;
    }));
    var usesCustomTd = isObject(doc.customDesign) && doc.td === 'td-custom';

    var meta = {
      v: 1, app: 'Zentrivox', tc: doc.tc, td: doc.td,
      settingsSource: doc.settingsSource === 'file' ? 'file' : 'global',
      settings: S().write(doc.settings),
      savedAt: new Date().toISOString()
    };
    if (doc.title) meta.title = String(doc.title);
    // The model may have been changed name by name since it was cleaned.
    if (usesCustomTc) meta.customTheme = cleanTheme(doc.customTheme);
    if (usesCustomTd) meta.customDesign = doc.customDesign;
    var scripts = file.metaScripts(doc.scripts);
    if (scripts) meta.scripts = scripts;

    var title = titleOf(doc, page);
    var out = '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="UTF-8" />\n' +
      '<meta name="viewport" content="width=device-width, initial-scale=1" />\n' +
      '<title>' + esc(title) + '</title>\n' + file.metaComment(meta) + '\n';
    if (doc.headExtra) out += doc.headExtra + '\n';
    if (!minimal) {
      out += '<style data-zvx-css>\n' + CSS_BANNER + '\n' + ZVX.docstyle.minifyJoined(fullCssParts(doc, page)) + '\n</style>\n';
    } else {
      if (usesCustomTc) out += '<style data-zvx-custom-theme>\n' + customThemeCss(doc) + '\n</style>\n';
      if (usesCustomTd) out += '<style data-zvx-custom-design>\n' + customDesignCss(doc) + '\n</style>\n';
    }
    out += '</head>\n' + file.bodyTag([doc.tc, doc.td, doc.bodyExtra], bodyStyle(doc)) + '\n';
    var wantSprite = !minimal || file.linksStylesheet(doc.headExtra) || !!doc.hadSprites;
    var sprite = wantSprite ? file.spriteBlock(ZVX.docstyle.usedIconIds(page)) : '';
    if (sprite) out += sprite + '\n';
    var tail = '\n' + file.runtimeBlock(page, runtimeJs, doc.scripts) + '</body>\n</html>\n';
    if (pagePieces.length === 1) return [out + pagePieces[0] + tail];
    var pieces = pagePieces.slice();
    pieces[0] = out + pieces[0];
    pieces[pieces.length - 1] += tail;
    return pieces;
  }

  /* }================================================================== */

  /* {==================================================================
     View-mode runtimes
     =================================================================== */

  /** Stops the running runtimes (errors ignored). */
  function runtimeStop() {
    var list = running;
    running = [];
    list.forEach(function (stop) { quiet(stop); });
  }

  /** Starts the runtimes of the parts under the root, as in a saved file but with preview set. */
  function runtimeStart(root) {
    runtimeStop();
    if (!root) return;
    if (fn(ZVX.mdExport, 'bakeCopyBoxes')) {
      quiet(function () { ZVX.mdExport.bakeCopyBoxes(root.nodeType === 9 ? root.body : root); });
    }
    var RT = window.ZVXRT || {};
    F().runtimeList().forEach(function (e) {
      if (!e.sel || typeof RT[e.key] !== 'function') return;
      var hit = quiet(function () { return !!root.querySelector(e.sel); });
      if (!hit) return;
      var stop = quiet(function () { return RT[e.key](root, { preview: true, opt: scriptOpt(e.key) }); });
      if (typeof stop === 'function') running.push(stop);
    });
  }

  /** The registry entries that are page scripts. */
  function pageScripts() { return F().runtimeList().filter(function (e) { return !!e.page; }); }

  /** Effective options of a page script of the current document; null for an entry without options. */
  function scriptOpt(key) { return F().scriptOpt(ZVX.doc && ZVX.doc.scripts, key); }

  /* }================================================================== */

  ZVX.docapi = {
    COLOR_THEMES: COLOR_THEMES,
    DESIGN_THEMES: DESIGN_THEMES,
    RUNTIME: ZVX.docfile.runtimeList(),
    loadAssets: loadAssets,
    newDocument: newDocument,
    loadFromHtml: loadFromHtml,
    exportHtml: exportHtml,
    exportPieces: exportPieces,
    cleanPageHtml: cleanPageHtml,
    setTheme: setTheme,
    applyDocSettings: applyDocSettings,
    applyCustomTheme: applyCustomTheme,
    applyCustomDesign: applyCustomDesign,
    docTitle: docTitle,
    fileTitle: fileTitle,
    frameDoc: frameDoc,
    frameHtml: frameHtml,
    rawCss: rawCss,
    setDocFontSize: setDocFontSize,
    clampFontScale: function (v) { return ZVX.docSettings.clampFontScale(v); },
    externalCssPlan: function () { return ZVX.cssplan.externalCssPlan(); },
    addMissingCssLinks: function (plan) { return ZVX.cssplan.addMissingCssLinks(plan); },
    runtimeStart: runtimeStart,
    runtimeStop: runtimeStop,
    pageScripts: pageScripts,
    scriptOpt: scriptOpt
  };
})();
