// Icon store: ZVX.icons filled from the icon definition file (native
// load_icon_sprites), the user's own icons (list_user_icons) and the
// definitions an opened document carries; the hidden sprite holder
// #zvx-sprites that lets the application's own pickers and previews resolve
// <use href="#svg_…">; and the sprite block of a saved document, which
// carries only the icons it uses.
//
// Without the definition file the editor does not start: ZVX.loadIcons
// rejects with a message that tells what is missing and how to install it.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var DEFAULT_BOARD = '0 0 141.73 141.73';
  var OTHER_CAT = 'その他';
  var USER_CAT = 'ユーザー';
  var CONTAINER_OPEN = '<div class="cd-icon-sprites" aria-hidden="true" ' +
    'style="position:absolute;width:0;height:0;overflow:hidden;visibility:hidden;">';

  var store = {
    loaded: false, ids: [], src: {}, cats: [], containerHtml: '', names: {}, userIds: [], docIds: []
  };
  ZVX.icons = store;

  var loading = null;

  /** Category name of a comment "===== 名前（n） =====", or null for any other comment. */
  function categoryOf(comment) {
    var m = /={5,}([\s\S]*?)={5,}/.exec(comment);
    if (!m) return null;
    return m[1].replace(/（\d+）/, '').trim();
  }

  function isIcon(node) {
    return node.nodeType === 1 && node.localName === 'svg' && /^svg_/.test(node.getAttribute('id') || '');
  }

  /** Parses the definition file text into the store; throws the page's messages. */
  function parseDefinitions(text) {
    var tpl = document.createElement('template');
    tpl.innerHTML = String(text);
    var frag = tpl.content;
    var container = frag.querySelector('div.cd-icon-sprites') || frag.querySelector('div');
    if (!container) throw new Error('icon-sprites.html: コンテナが見つかりません');
    var cats = [], current = null;
    var kids = container.childNodes;
    for (var i = 0; i < kids.length; i++) {
      var n = kids[i];
      if (n.nodeType === 8) {
        var name = categoryOf(n.data);
        if (name !== null) current = { name: name, ids: [] }, cats.push(current);
        continue;
      }
      if (!isIcon(n)) continue;
      var id = n.getAttribute('id');
      if (Object.prototype.hasOwnProperty.call(store.src, id)) continue;
      if (!current) current = { name: OTHER_CAT, ids: [] }, cats.push(current);
      store.ids.push(id);
      store.src[id] = n.outerHTML;
      current.ids.push(id);
    }
    if (!store.ids.length) {
      throw new Error('アイコン定義を読み込めましたが、アイコンが1点も見つかりません（illust\\icon-sprites.html の内容を確認してください）');
    }
    store.cats = cats.filter(function (c) { return c.ids.length > 0; });
  }

  // ---- Cleaning SVG from outside (user files, documents) ------------------

  var EXTERNAL_URL = /url\(\s*(['"]?)\s*(https?:|\/\/)[^)]*\)/gi;

  function cleanCss(text) {
    return String(text).replace(/@import[^;]*;?/gi, '').replace(EXTERNAL_URL, 'url(#)');
  }

  // A script URL anywhere in a value, not only at its start: inside
  // url(...) of a style, after a blank, spelled with CSS escapes or with
  // white space and control characters between its letters. The value is
  // read the way a browser would: escapes decoded, the ignorable characters
  // dropped, letter case folded.
  var SCRIPT_SCHEME = /(?:java|vb)script:/;

  function cssUnescape(text) {
    return text.replace(/\\([0-9a-fA-F]{1,6})\s?|\\([\s\S])/g, function (m, hex, ch) {
      if (!hex) return ch;
      var code = parseInt(hex, 16);
      return code > 0 && code <= 0x10FFFF ? String.fromCodePoint(code) : '\ufffd';
    });
  }

  function holdsScriptUrl(value) {
    var s = cssUnescape(String(value)).replace(/[\u0000-\u0020\u007f\u00a0\u2028\u2029]/g, '').toLowerCase();
    if (SCRIPT_SCHEME.test(s)) return true;
    // The page's HTML cleaner (loaded after this file, there by the time an
    // icon is read) also reads character references that a later parse decodes.
    return typeof ZVX.isScriptUrl === 'function' && ZVX.isScriptUrl(value);
  }

  // Markup from outside is read through the DOM's own members (js/document/safedom,
  // there by the time an icon is read), which no named element can hide.
  function dom() { return ZVX.safeDom; }

  function cleanAttributes(el) {
    var d = dom();
    d.attrs(el).forEach(function (a) {
      var name = String(a.name).toLowerCase();
      var v = String(a.value).trim().toLowerCase();
      if (name.indexOf('on') === 0) { d.removeAttrNode(el, a.node); return; }
      if ((name === 'href' || name === 'xlink:href') && v !== '' && v.charAt(0) !== '#') { d.removeAttrNode(el, a.node); return; }
      if (holdsScriptUrl(a.value)) { d.removeAttrNode(el, a.node); return; }
      if (name === 'style') d.setAttr(el, a.name, cleanCss(a.value));
    });
  }

  // Removed with their content: scripts, foreign HTML, and the animation
  // elements, which can set a link's href at run time (<set
  // attributeName="href" to="javascript:…">) past any test of the source.
  var DROPPED = 'script, foreignObject, set, animate, animateMotion, animateTransform, animateColor';

  /**
   * Removes scripts, foreign objects, animations, external style references,
   * event attributes, attributes and style sheets that hold a script URL,
   * and ids that would hide a window member once the icon is in a page.
   * Never throws: an icon that cannot be cleaned is emptied.
   */
  function sanitizeSvg(root) {
    var d = dom();
    try {
      d.queryAll(root, DROPPED).forEach(function (e) { d.detach(e); });
      d.queryAll(root, 'style').forEach(function (st) {
        var css = d.text(st);
        st.textContent = holdsScriptUrl(css) ? '' : cleanCss(css);
      });
      cleanAttributes(root);
      d.queryAll(root, '*').forEach(cleanAttributes);
      if (typeof ZVX.declobber === 'function') ZVX.declobber(root);
    } catch (e) {
      try { d.empty(root); } catch (ignored) { /* a node that is no element */ }
    }
    return root;
  }

  /** The id for a user icon's stem: "svg_u_" + slug, numbered when taken. */
  function userIconId(stem, taken) {
    var slug = String(stem).trim()
      .replace(/[\s\u3000]+/g, '_')
      .replace(/[^A-Za-z0-9_\-\u3040-\u30FF\u3400-\u9FFF\uF900-\uFAFF]/g, '_')
      .replace(/_+/g, '_')
      .replace(/^_+|_+$/g, '') || 'icon';
    var id = 'svg_u_' + slug;
    for (var k = 2; taken[id]; k++) id = 'svg_u_' + slug + '_' + k;
    return id;
  }

  /** The root svg of one file's text, parsed inertly; null when it holds none. */
  function parseOneFile(text) {
    try {
      return new DOMParser().parseFromString(String(text), 'text/html').querySelector('svg');
    } catch (e) {
      return null;
    }
  }

  /**
   * The root svg (or null) of every file's text, parsed inertly in one run of
   * the parser: each file in a numbered wrapper of one inert template. A file
   * that does not close what it opens (a comment, a raw-text element) runs
   * into the next wrapper; then the wrappers do not come out one per file in
   * order, and every file is parsed on its own.
   */
  function parseFiles(texts) {
    var tpl = document.createElement('template');
    tpl.innerHTML = texts.map(function (t, i) { return '<div data-zvx-file="' + i + '">' + t + '</div>'; }).join('');
    var boxes = tpl.content.children;
    var intact = boxes.length === texts.length;
    for (var i = 0; intact && i < boxes.length; i++) {
      intact = boxes[i].localName === 'div' && boxes[i].getAttribute('data-zvx-file') === String(i);
    }
    if (!intact) return texts.map(parseOneFile);
    return Array.prototype.map.call(boxes, function (box) { return box.querySelector('svg'); });
  }

  /** A user icon's parsed svg as a definition with its unique id, cleaned; null without an svg. */
  function normalizeUserSvg(svg, id) {
    if (!svg) return null;
    sanitizeSvg(svg);
    var vb = svg.getAttribute('viewBox') || svg.getAttribute('viewbox');
    if (!vb) {
      var w = parseFloat(svg.getAttribute('width')), h = parseFloat(svg.getAttribute('height'));
      vb = w > 0 && h > 0 ? '0 0 ' + w + ' ' + h : DEFAULT_BOARD;
    }
    svg.removeAttribute('viewbox');
    svg.setAttribute('id', id);
    svg.setAttribute('viewBox', vb);
    svg.setAttribute('width', '100%');
    svg.setAttribute('height', '100%');
    svg.setAttribute('preserveAspectRatio', 'xMidYMid meet');
    if (!svg.getAttribute('xmlns')) svg.setAttribute('xmlns', SVG_NS);
    return svg.outerHTML;
  }

  // The page's own holder (#zvx-sprites) serves the pickers and previews of
  // the application page. The built-in and the document's icons go in at
  // once; the user's icons follow in one insertion when the page is idle:
  // with thousands of them that parse is the dearest step of the start. A
  // <use> drawn before shows its icon as soon as it comes, and
  // ZVX.ensureIconSprites inserts them at once for a caller that needs them now.
  var pendingUserDefs = null;

  function fillHolder() {
    if (pendingUserDefs === null) return;
    var holder = document.getElementById('zvx-sprites');
    if (holder && pendingUserDefs) holder.insertAdjacentHTML('beforeend', '\n' + pendingUserDefs);
    pendingUserDefs = null;
  }

  function fillHolderLater(userDefs) {
    var scheduled = pendingUserDefs !== null;
    pendingUserDefs = userDefs;
    if (scheduled) return;
    if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(fillHolder, { timeout: 1000 });
    else setTimeout(fillHolder, 0);
  }

  /** Writes the hidden container text and fills the document frame's holder and the page's. */
  function rebuildContainer() {
    var src = function (id) { return store.src[id]; };
    var defs = store.ids.map(src).join('\n');
    store.containerHtml = CONTAINER_OPEN + '\n' + defs + '\n</div>';
    var user = {};
    store.userIds.forEach(function (id) { user[id] = true; });
    var holder = document.getElementById('zvx-sprites');
    if (holder) holder.innerHTML = store.ids.filter(function (id) { return !user[id]; }).map(src).join('\n');
    fillHolderLater(store.userIds.map(src).join('\n'));
    try {
      var frame = document.getElementById('docFrame');
      var inFrame = frame && frame.contentDocument && frame.contentDocument.querySelector('.cd-icon-sprites');
      if (inFrame) inFrame.innerHTML = defs;
    } catch (e) { /* a frame being rebuilt gets the container with its new document */ }
  }

  /** Replaces the user icons as a group from list_user_icons; a failing list counts as empty. */
  /** `listed`: the answer of list_user_icons when the caller asked for it already. */
  function loadUserIcons(listed) {
    store.userIds.forEach(function (id) {
      delete store.src[id];
      delete store.names[id];
    });
    var gone = {};
    store.userIds.forEach(function (id) { gone[id] = true; });
    store.ids = store.ids.filter(function (id) { return !gone[id]; });
    store.cats = store.cats.filter(function (c) { return c.name !== USER_CAT; });
    store.userIds = [];
    var asked = listed || ZVX.host.invoke('list_user_icons', {});
    return asked.then(null, function () { return []; }).then(function (list) {
      var taken = {};
      store.ids.forEach(function (id) { taken[id] = true; });
      var cat = { name: USER_CAT, ids: [] };
      var items = (Array.isArray(list) ? list : []).filter(function (item) { return item && typeof item.svg === 'string'; });
      var svgs = parseFiles(items.map(function (item) { return item.svg; }));
      items.forEach(function (item, k) {
        var stem = String(item.name || '').replace(/\.svg$/i, '');
        var id = userIconId(stem, taken);
        var html = normalizeUserSvg(svgs[k], id);
        if (!html) return;
        taken[id] = true;
        store.ids.push(id);
        store.userIds.push(id);
        store.src[id] = html;
        store.names[id] = stem;
        cat.ids.push(id);
      });
      if (cat.ids.length) store.cats.push(cat);
      rebuildContainer();
      return store;
    });
  }

  // ---- Definitions carried by an opened document ---------------------------

  /** Forgets the previous document's definitions and adopts the unknown ones of `body`; answers the count. */
  function adoptDocIcons(body) {
    var gone = {};
    store.docIds.forEach(function (id) { gone[id] = true; delete store.src[id]; });
    store.ids = store.ids.filter(function (id) { return !gone[id]; });
    store.docIds = [];
    var d = dom();
    var box = body ? d.query(body, '.cd-icon-sprites') : null;
    if (box) {
      d.queryAll(box, 'svg').forEach(function (svg) {
        var id = svg.getAttribute('id') || '';
        // This machine's own definition of an id wins over the document's.
        if (!/^svg_/.test(id) || Object.prototype.hasOwnProperty.call(store.src, id)) return;
        // The copy stays in the document it was read into, which runs nothing.
        var copy = sanitizeSvg(svg.cloneNode(true));
        store.src[id] = copy.outerHTML;
        store.ids.push(id);
        store.docIds.push(id);
      });
    }
    rebuildContainer();
    return store.docIds.length;
  }

  // ---- The sprite block of a saved document --------------------------------

  /** The hidden container with the used definitions in store order, or '' when none is known. */
  function buildUsedSprites(usedIds) {
    var used = usedIds instanceof Set ? usedIds : new Set(Array.isArray(usedIds) ? usedIds : []);
    var kept = {}, lines = [];
    store.ids.forEach(function (id) {
      if (!used.has(id) || kept[id] || typeof store.src[id] !== 'string') return;
      kept[id] = true;
      lines.push('  ' + store.src[id]);
    });
    return lines.length ? CONTAINER_OPEN + '\n' + lines.join('\n') + '\n</div>' : '';
  }

  // ---- Display names ---------------------------------------------------------

  var RULE_ARROW = /^svg_矢印(?:H50|W50)?[↑→↓←]$/;

  function isRuleArrow(id) { return RULE_ARROW.test(String(id)); }

  /** The registered name of an icon, else its id without "svg_"; rule arrows are called 罫線…. */
  function iconDispName(id) {
    id = String(id);
    if (Object.prototype.hasOwnProperty.call(store.names, id)) return store.names[id];
    var bare = id.replace(/^svg_/, '');
    return isRuleArrow(id) ? '罫線' + bare : bare;
  }

  // Where the definition file lies relative to the page when no native side
  // reads it (a static server of the page folder, or of the folder above it).
  var PAGE_RELATIVE = ['illust/icon-sprites.html', '../illust/icon-sprites.html'];

  function usable(text) { return typeof text === 'string' && text !== ''; }

  /** The first page-relative definition file that answers; the native result when none does. */
  function pageRelative(r, i) {
    if (usable(r.text) || i >= PAGE_RELATIVE.length || typeof fetch !== 'function') return Promise.resolve(r);
    return fetch(PAGE_RELATIVE[i]).then(function (res) { return res.ok ? res.text() : ''; })
      .then(null, function () { return ''; })
      .then(function (t) { return usable(t) ? { text: t } : pageRelative(r, i + 1); });
  }

  /** Reads the definitions and the user icons once; later calls get the same store. */
  function loadIcons() {
    if (loading) return loading;
    // Both answers are asked for at once: at start-up the user icons would
    // otherwise wait a second round trip behind the definitions' parse.
    var userList = ZVX.host.invoke('list_user_icons', {});
    userList.catch(function () {});
    loading = ZVX.host.invoke('load_icon_sprites', {}).then(function (t) { return { text: t }; },
      function (err) { return { reason: ZVX.host.errorText(err) }; })
      .then(function (r) { return pageRelative(r, 0); })
      .then(function (r) {
        if (typeof r.text !== 'string' || r.text === '') {
          throw new Error('アイコン定義（illust\\icon-sprites.html）を読み込めません。インストーラーに resources.zip を同梱し、' +
            '--extract-resources で展開してください。' + (r.reason ? '（' + r.reason + '）' : ''));
        }
        parseDefinitions(r.text);
        store.loaded = true;
        return loadUserIcons(userList);
      });
    // A failed load may be retried by a later call.
    loading.catch(function () { loading = null; });
    return loading;
  }

  ZVX.loadIcons = loadIcons;
  ZVX.ensureIconSprites = fillHolder;
  ZVX.reloadUserIcons = function () { return loadUserIcons(); };
  ZVX.sanitizeSvg = sanitizeSvg;
  ZVX.adoptDocIcons = adoptDocIcons;
  ZVX.buildUsedSprites = buildUsedSprites;
  ZVX.iconDispName = iconDispName;
  ZVX.isRuleArrow = isRuleArrow;
})();
