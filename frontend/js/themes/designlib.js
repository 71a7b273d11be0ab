// The user's design themes ("マイデザイン"): the library (ZVX.designLib),
// applying a definition to the document (ZVX.designgen.applyToDoc), the
// design choices of the toolbar and the settings dialog
// (ZVX.designThemeUI), the library manager (ZVX.designManager) and the
// notice for a document whose custom design is not in the library.
//
// As with colour themes the document carries its whole definition, so the
// library is only a store for reuse. There is no browser-storage fallback
// for design themes: outside the native host the editor refuses to save.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var K = ZVX.themeLibKit;
  var D = function () { return ZVX.designgen; };

  var DEFAULT_NAME = 'デザインテーマ';
  var BUILTIN_NAME = /^td-[A-Za-z0-9_-]+$/;

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function esc(v) { return ZVX.esc(v); }
  function syncSelects() { if (typeof ZVX.syncThemeSelects === 'function') ZVX.syncThemeSelects(); }

  function skeleton(sk) {
    var out = { header: 'plain', footer: 'plain' };
    if (isObject(sk)) Object.keys(sk).forEach(function (k) { out[k] = sk[k]; });
    return out;
  }

  var designLib = K.makeLibrary({
    list: 'list_design_themes', save: 'save_design_theme', remove: 'delete_design_theme',
    defaultName: DEFAULT_NAME,
    newId: function () { return D().newThemeId(); },
    fingerprint: function (t) { return D().fingerprint(t); },
    item: function (r) {
      return {
        v: r.v === undefined ? 1 : r.v,
        id: String(r.id),
        name: String(r.name === undefined || r.name === null ? '' : r.name).trim() || DEFAULT_NAME,
        createdAt: r.createdAt || '',
        updatedAt: r.updatedAt || '',
        base: r.base === undefined || r.base === null ? '' : String(r.base),
        // Records saved before the heading margins became ratios still work.
        tokens: D().migrateHeadMb(D().tokensOf(r.tokens)),
        skeleton: skeleton(r.skeleton)
      };
    }
  });

  designLib.toDoc = function (item) {
    var out = D().tokensOf(item.tokens);
    out._v = 1;
    out._id = item.id;
    out._name = item.name || '';
    if (item.base) out._base = item.base;
    out._skeleton = skeleton(item.skeleton);
    return out;
  };

  designLib.fromDoc = function (def, name, id) {
    var d = def || {};
    return {
      v: 1,
      id: id || d._id || D().newThemeId(),
      name: name || d._name || '',
      base: typeof d._base === 'string' ? d._base : '',
      tokens: D().tokensOf(d),
      skeleton: skeleton(d._skeleton)
    };
  };

  /** The design of new documents; a library design that is gone falls back to td-comfort. */
  designLib.resolveDefault = function (value) {
    var v = typeof value === 'string' ? value : '';
    if (v.indexOf('user:') === 0) {
      var item = designLib.findById(v.slice(5));
      return item ? { td: 'td-custom', customDesign: designLib.toDoc(item) } : { td: 'td-comfort', customDesign: null };
    }
    return { td: BUILTIN_NAME.test(v) && v !== 'td-custom' ? v : 'td-comfort', customDesign: null };
  };

  /** Makes the cleaned definition the document's td-custom design. */
  function applyToDoc(def) {
    var api = ZVX.docapi;
    if (!ZVX.doc || !api) return;
    ZVX.doc.customDesign = D().sanitize(def);
    api.setTheme(null, 'td-custom');
    api.applyCustomDesign();
    syncSelects();
  }

  /* {==================================================================
     Choices
     =================================================================== */

  function builtinDesigns() { return (ZVX.docapi && ZVX.docapi.DESIGN_THEMES) || []; }

  var docValue = K.makeDocValue({ key: 'td', def: 'customDesign', fallback: 'td-comfort', custom: 'td-custom', lib: designLib,
    fingerprint: function (t) { return D().fingerprint(t); } });

  var applyThemeValue = K.makeApply({
    create: '__cd_new__', custom: 'td-custom', lib: designLib, missing: 'そのデザインテーマは見つかりません',
    editor: 'customDesignDialog',
    applyItem: function (item) { applyToDoc(designLib.toDoc(item)); },
    applyCustom: function () { if (isObject(ZVX.doc.customDesign)) applyToDoc(ZVX.doc.customDesign); },
    applyBuiltin: function (value) {
      ZVX.docapi.setTheme(null, value);
      ZVX.docapi.applyCustomDesign();
    }
  });

  /** The label of a choice value, as lists and the editor show it. */
  function choiceLabel(value) {
    if (!value) return '';
    if (value.indexOf('user:') === 0) {
      var item = designLib.findById(value.slice(5));
      return item ? item.name : '（消えたマイデザイン）';
    }
    if (value === 'td-custom') return 'カスタム（この文書）';
    var hit = builtinDesigns().filter(function (t) { return t[0] === value; })[0];
    return hit ? hit[1] : value;
  }

  var designThemeUI = {
    optionsHtml: K.choiceOptions(builtinDesigns, 'マイデザイン', designLib, 'td-custom', '__cd_new__'),
    docThemeValue: docValue.docThemeValue,
    docHasUnsavedCustom: docValue.docHasUnsavedCustom,
    applyThemeValue: applyThemeValue,
    choiceLabel: choiceLabel
  };

  /* }================================================================== */

  var designManager = K.makeManager({
    title: 'マイデザインの管理',
    note: function () { return '形の変更は「カスタムデザインテーマ」の画面で行います。デザインは ' + ZVX.appDataPath('DesignThemes/') + ' に1つずつ保存されています。'; },
    emptyNote: '登録なし。「ツール」→「カスタムデザインテーマ…」で形を作り、名前を付けて保存すると並びます。',
    renameTitle: 'デザインテーマの名前',
    deleteTitle: 'デザインテーマの削除',
    deleteText: function (name) {
      return 'マイデザイン「' + name + '」を削除しますか？\n\nこのデザインを使っている文書は、形の定義を文書自身が持っているので影響ありません。';
    },
    openDir: 'open_design_themes_dir',
    rowHead: function () { return ''; },
    rowTail: function (it) {
      return it.base ? '<span class="zvx-theme-base">土台: ' + esc(choiceLabel(it.base)) + '</span>' : '';
    }
  }, designLib);

  var customDesignNotice = K.makeNotice({
    key: 'td', def: 'customDesign', custom: 'td-custom', lib: designLib, fingerprint: function (t) { return D().fingerprint(t); },
    lead: 'この文書のデザインテーマ', tail: 'はこのパソコンに未登録です（ツール → カスタムデザインテーマ… で保存できます）'
  });

  ZVX.designLib = designLib;
  ZVX.designgen.applyToDoc = applyToDoc;
  ZVX.designThemeUI = designThemeUI;
  ZVX.designManager = designManager;
  ZVX.customDesignNotice = customDesignNotice;
})();
