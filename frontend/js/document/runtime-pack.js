// Runtime pack: the registry of the document runtime modules and the one
// routine that writes a saved document's runtime script block from them.
//
// The native skill runtime builder (--build-skill-runtime) writes the same
// block for a page whose only runtime part is a copy box; both sides must
// give the same bytes (ORDER RUNTIME FILTER: trimRuntimeJs here and
// filter_runtime_lines in src/skill/runtime_builder.cpp).
//
// For the document model:
//   var keys = ZVX.runtimePack.usedParts(pageCopy, texts);
//   var block = ZVX.runtimePack.scriptBlock(keys, texts, { mknew: scriptOpt });
// where `texts` maps each registry key to the text of runtime/<key>.js
// (a file that failed to load is the empty text) and the third
// argument holds the effective options of the page scripts that declare
// options (effectiveOptions()).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /**
   * @typedef {object} RuntimeOption
   * @property {string} key
   * @property {string} label
   * @property {string} type "number", "text", "select" or "check"
   * @property {*} def default value
   * @property {number=} min
   * @property {number=} max
   * @property {string=} unit
   * @property {string=} placeholder
   * @property {Array<Array<string>>=} choices [value, label] pairs
   * @property {string=} note
   */

  /**
   * @typedef {object} RuntimeEntry
   * @property {string} key module name: runtime/<key>.js defines ZVXRT.<key>
   * @property {string=} sel selector whose presence needs the module (none: shared module)
   * @property {Array<string>} needs shared modules defined before it
   * @property {boolean=} page a page script (reacts to marks in the text)
   * @property {string=} mark the mark class of a page script
   * @property {string=} label
   * @property {string=} desc
   * @property {Array<RuntimeOption>=} opts declared per-document options
   */

  var BADGE_COLORS = [
    ['', 'テーマ色'], ['bc-soft', 'テーマ色（淡）'], ['bc-slate', 'グレー'], ['bc-dark', '濃色'],
    ['bc-green', '緑'], ['bc-blue', '青'], ['bc-teal', '青緑'], ['bc-red', '赤'], ['bc-amber', 'オレンジ'],
    ['bc-purple', '紫'], ['bc-pink', 'ピンク'], ['bc-light', '淡いグレー']
  ];

  // ORDER RUNTIME: the order in which modules are embedded and started.
  /** @type {Array<RuntimeEntry>} */
  var RUNTIME = [
    { key: '_notify', needs: [] },
    { key: '_clip', needs: [] },
    { key: 'mailcopy', sel: '.zvx-mailcopy', needs: ['_notify', '_clip'] },
    { key: 'copybox', sel: '.zvx-copybox', needs: ['_notify', '_clip'] },
    { key: 'formsave', sel: '.zvx-formsave', needs: ['_notify'] },
    { key: 'imgzoom', sel: '.zvx-imgzoom', needs: [] },
    { key: 'ytembed', sel: '.zvx-ytembed', needs: [] },
    {
      key: 'mknew', sel: '.zvx-mk-new', needs: [], page: true, mark: 'zvx-mk-new',
      label: '新着バッジ（NEW）',
      desc: 'しるしを付けた日付を読み、指定した日数以内なら隣に「NEW」バッジを出します。' +
        '判定は開いた人のその日に行うので、時間が経てば何もしなくてもバッジは消えます。' +
        '動くのは表示モードと書き出したHTMLで、編集画面では出ません（しるしの場所には点線の目印が出ます）。',
      opts: [
        { key: 'days', label: '新着とみなす日数', type: 'number', def: 30, min: 1, max: 3650, unit: '日',
          note: '今日からさかのぼってこの日数以内の日付にバッジを出します' },
        { key: 'text', label: 'バッジの文字', type: 'text', def: 'NEW', placeholder: 'NEW' },
        { key: 'bg', label: 'バッジの色', type: 'select', def: 'bc-red', choices: BADGE_COLORS,
          note: '「テーマ色」はカラーテーマに追従します' },
        { key: 'pos', label: '出す位置', type: 'select', def: 'after',
          choices: [['after', '日付の後ろ'], ['before', '日付の前']] },
        { key: 'future', label: '未来の日付にも出す', type: 'check', def: true,
          note: 'これから先の日付（近日公開の告知など）は古くないので、既定では出します' }
      ]
    }
  ];

  var HEADER = '/*! Zentrivox runtime */';
  var SCRIPT_END = '<' + '/script>';

  // Unicode White_Space (JavaScript's \s differs: it takes U+FEFF and
  // leaves out U+0085); the native filter judges by the same set.
  var BLANK_RE = /^[\t\n\u000B\f\r \u0085\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]*$/;
  var LEAD_RE = /^[\t\n\u000B\f\r \u0085\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]*/;

  function entry(key) {
    for (var i = 0; i < RUNTIME.length; i++) if (RUNTIME[i].key === key) return RUNTIME[i];
    return null;
  }

  /**
   * A module text without whole-line comments and blank lines. Lines are
   * split at LF (one CR before it is dropped); nothing inside a kept line
   * changes, so strings that hold "//" survive.
   * @param {string} text
   * @returns {string}
   */
  function trimRuntimeJs(text) {
    var src = String(text === null || text === undefined ? '' : text);
    if (src.charCodeAt(0) === 0xFEFF) src = src.slice(1);
    var lines = src.split('\n');
    var kept = [];
    var inBlock = false;
    for (var i = 0; i < lines.length; i++) {
      var line = lines[i];
      if (line.charAt(line.length - 1) === '\r') line = line.slice(0, -1);
      if (inBlock) {
        if (line.indexOf('*/') >= 0) inBlock = false;
        continue;
      }
      var rest = line.replace(LEAD_RE, '');
      if (rest.slice(0, 2) === '/*') {
        if (line.indexOf('*/') < 0) inBlock = true;
        continue;
      }
      if (rest.slice(0, 2) === '//') continue;
      if (BLANK_RE.test(line)) continue;
      kept.push(line);
    }
    return kept.join('\n');
  }

  // A module that failed to load, or holds nothing but comments, is left
  // out with its start statement: an empty module would only start a part
  // that has no code.
  function isBlank(text) {
    return BLANK_RE.test(trimRuntimeJs(text));
  }

  /**
   * JSON safe inside a script element: angle brackets as \u escapes, and
   * the two line separators too, which engines before ES2019 reject inside
   * a string literal (one syntax error stops every module of the block).
   */
  function jsonEmbed(value) {
    return JSON.stringify(value).replace(/</g, '\\u003c').replace(/>/g, '\\u003e')
      .replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');
  }

  /**
   * The effective options of a page script: its declared defaults overlaid
   * with the stored values (a number option takes a finite number or a text
   * that reads as one, else the default; a check value is taken as a
   * boolean, anything else as a string), in declared order. null for a
   * module without options.
   * @param {string} key
   * @param {object=} stored
   * @returns {object|null}
   */
  function effectiveOptions(key, stored) {
    var e = entry(key);
    if (!e || !e.opts) return null;
    var s = stored && typeof stored === 'object' ? stored : {};
    var out = {};
    for (var i = 0; i < e.opts.length; i++) {
      var o = e.opts[i];
      var v = s[o.key];
      if (v === undefined || v === null) { out[o.key] = o.def; continue; }
      if (o.type === 'number') {
        // Only numbers and texts that read as one: an empty text or a flag
        // is no number, though Number() would make 0 of it.
        var n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
        out[o.key] = isFinite(n) ? n : o.def;
      } else if (o.type === 'check') {
        out[o.key] = !!v;
      } else {
        out[o.key] = String(v);
      }
    }
    return out;
  }

  /**
   * The used parts of a page, in registry order: entries with a selector
   * that matches below the root and whose module text is not blank.
   * @param {Element|Document} root the cleaned page
   * @param {Object<string, string>} texts
   * @returns {Array<string>}
   */
  function usedParts(root, texts) {
    var out = [];
    var wanted = RUNTIME.filter(function (e) { return !!e.sel && !isBlank(texts && texts[e.key]); });
    if (!wanted.length || !root) return out;
    // Most pages use no scripted part: one search of a long page says so
    // instead of one per entry.
    var any = wanted.map(function (e) { return e.sel; }).join(', ');
    try {
      if (!root.querySelector(any) && !(root.matches && root.matches(any))) return out;
    } catch (x) { /* an entry's own selector is tried alone below */ }
    for (var i = 0; i < wanted.length; i++) {
      var e = wanted[i];
      var hit = false;
      try {
        hit = !!(root && (root.querySelector(e.sel) || (root.matches && root.matches(e.sel))));
      } catch (x) {
        hit = false;
      }
      if (hit) out.push(e.key);
    }
    return out;
  }

  /**
   * The modules to embed for the used parts: each part's needs not yet
   * embedded (and not blank), then the part itself; each module once.
   * @param {Array<string>} usedKeys part keys
   * @param {Object<string, string>} texts
   * @returns {Array<string>}
   */
  function moduleOrder(usedKeys, texts) {
    var out = [];
    var parts = partsInOrder(usedKeys, texts);
    for (var i = 0; i < parts.length; i++) {
      var needs = parts[i].needs || [];
      for (var j = 0; j < needs.length; j++) {
        if (out.indexOf(needs[j]) < 0 && !isBlank(texts[needs[j]])) out.push(needs[j]);
      }
      if (out.indexOf(parts[i].key) < 0) out.push(parts[i].key);
    }
    return out;
  }

  // The registry's part entries named in usedKeys, in registry order;
  // unknown keys, shared modules and blank modules are left out.
  function partsInOrder(usedKeys, texts) {
    var keys = usedKeys || [];
    var out = [];
    for (var i = 0; i < RUNTIME.length; i++) {
      var e = RUNTIME[i];
      if (e.sel && keys.indexOf(e.key) >= 0 && !isBlank(texts && texts[e.key])) out.push(e);
    }
    return out;
  }

  /**
   * The start statement of one part. A module that declares options gets
   * them as {"opt": …} after the document.
   * @param {string} key
   * @param {object|null=} opt effective options (ignored for modules without options)
   * @returns {string}
   */
  function startStatement(key, opt) {
    var e = entry(key);
    var args = 'document';
    if (e && e.opts) args += ',' + jsonEmbed({ opt: effectiveOptions(key, opt || {}) });
    return 'if(R.' + key + ')try{R.' + key + '(' + args + ');}catch(e){}';
  }

  /**
   * The runtime block of a saved document: the embedded modules (trimmed)
   * and one start statement per used part, or "" when no part is used.
   * @param {Array<string>} usedKeys keys of the used parts (see usedParts)
   * @param {Object<string, string>} texts key -> text of runtime/<key>.js
   * @param {Object<string, object>=} optsByKey effective options of page scripts
   * @returns {string}
   */
  function scriptBlock(usedKeys, texts, optsByKey) {
    var t = texts || {};
    var parts = partsInOrder(usedKeys, t);
    if (!parts.length) return '';
    var modules = moduleOrder(usedKeys, t);
    var bodies = [];
    for (var i = 0; i < modules.length; i++) bodies.push(trimRuntimeJs(t[modules[i]]));
    var boot = '';
    for (var j = 0; j < parts.length; j++) {
      boot += startStatement(parts[j].key, optsByKey && optsByKey[parts[j].key]);
    }
    return '<script>\n' + HEADER + '\n' + bodies.join('\n') + '\n' +
      '(function(){var R=window.ZVXRT||{};' + boot + '})();\n' + SCRIPT_END + '\n';
  }

  ZVX.runtimePack = {
    RUNTIME: RUNTIME,
    trimRuntimeJs: trimRuntimeJs,
    effectiveOptions: effectiveOptions,
    usedParts: usedParts,
    moduleOrder: moduleOrder,
    startStatement: startStatement,
    scriptBlock: scriptBlock
  };
})();
