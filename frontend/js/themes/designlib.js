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
  function toast(msg) { if (typeof ZVX.toast === 'function') ZVX.toast(msg); }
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

  function docThemeValue() {
    var doc = ZVX.doc;
    if (!doc) return 'td-comfort';
    if (doc.td !== 'td-custom') return doc.td || 'td-comfort';
    if (!isObject(doc.customDesign)) return 'td-comfort';
    var fp = D().fingerprint(doc.customDesign);
    var own = doc.customDesign._id ? designLib.findById(doc.customDesign._id) : null;
    if (own && D().fingerprint(own.tokens) === fp) return 'user:' + own.id;
    var same = designLib.findByFingerprint(fp);
    return same ? 'user:' + same.id : 'td-custom';
  }

  function docHasUnsavedCustom() {
    return !!ZVX.doc && ZVX.doc.td === 'td-custom' && docThemeValue() === 'td-custom';
  }

  function applyThemeValue(value) {
    var api = ZVX.docapi;
    if (value === '__cd_new__') {
      if (typeof ZVX.customDesignDialog === 'function') ZVX.customDesignDialog();
      return;
    }
    if (!ZVX.doc || !api) return;
    if (typeof value === 'string' && value.indexOf('user:') === 0) {
      var item = designLib.findById(value.slice(5));
      if (!item) {
        toast('そのデザインテーマは見つかりません');
        syncSelects();
        return;
      }
      applyToDoc(designLib.toDoc(item));
      return;
    }
    if (value === 'td-custom') {
      if (isObject(ZVX.doc.customDesign)) applyToDoc(ZVX.doc.customDesign);
      return;
    }
    api.setTheme(null, value);
    api.applyCustomDesign();
    syncSelects();
  }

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
    docThemeValue: docThemeValue,
    docHasUnsavedCustom: docHasUnsavedCustom,
    applyThemeValue: applyThemeValue,
    choiceLabel: choiceLabel
  };

  /* }================================================================== */

  var designManager = K.makeManager({
    title: 'マイデザインの管理',
    note: '形の変更は「カスタムデザインテーマ」の画面で行います。デザインは %APPDATA%\\Quarnelbury\\Zentrivox\\DesignThemes\\ に1つずつ保存されています。',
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

  function customDesignNotice() {
    var doc = ZVX.doc;
    if (!ZVX.host.isNative || !doc || doc.td !== 'td-custom' || !isObject(doc.customDesign)) return;
    if (!designLib.isLoaded()) return;
    if (designLib.findByFingerprint(D().fingerprint(doc.customDesign))) return;
    var name = doc.customDesign._name ? '「' + doc.customDesign._name + '」' : '';
    toast('この文書のデザインテーマ' + name + 'はこのパソコンに未登録です（ツール → カスタムデザインテーマ… で保存できます）');
  }

  ZVX.designLib = designLib;
  ZVX.designgen.applyToDoc = applyToDoc;
  ZVX.designThemeUI = designThemeUI;
  ZVX.designManager = designManager;
  ZVX.customDesignNotice = customDesignNotice;
})();
