// The user's colour themes ("マイテーマ"): the library (ZVX.themeLib), the
// theme choices shared by the toolbar and the settings dialog
// (ZVX.colorThemeUI), the library manager (ZVX.themeManager) and the notice
// for a document whose custom theme is not in the library.
//
// The library is only a store for reuse: a document that uses a custom
// colour theme carries the whole definition in its meta comment, so
// deleting or changing a library theme never changes a saved document. A
// theme's identity is its id; display names are unique within the library
// but two stored records may still share one (they are then labelled "(2)").
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var G = function () { return ZVX.colorgen; };

  var DEFAULT_NAME = 'カラーテーマ';
  var INPUT_DEFAULTS = { accent: '', ink: '', deep: '', band: 'auto', tableHead: 'auto', mode: 'light' };
  var SWATCHES = ['--accent', '--accent-ink', '--accent-soft', '--ink', '--surface-2', '--line'];
  var NOTICE_MS = 6000;

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function esc(v) { return ZVX.esc(v); }
  function toast(msg, ms) { if (typeof ZVX.toast === 'function') ZVX.toast(msg, ms); }
  function refreshSelects() { if (typeof ZVX.refreshThemeSelects === 'function') ZVX.refreshThemeSelects(); }
  function syncSelects() { if (typeof ZVX.syncThemeSelects === 'function') ZVX.syncThemeSelects(); }

  function inputsOf(given) {
    var out = {};
    Object.keys(INPUT_DEFAULTS).forEach(function (k) { out[k] = INPUT_DEFAULTS[k]; });
    if (isObject(given)) Object.keys(given).forEach(function (k) { out[k] = given[k]; });
    return out;
  }

  /** Only the token names with a non-empty value. */
  function tokenPart(dict) {
    var out = {};
    G().TOKEN_ORDER.forEach(function (k) {
      var v = dict && dict[k];
      if (v !== undefined && v !== null && String(v) !== '') out[k] = v;
    });
    return out;
  }

  /** Labels in listing order: a name's second and later items get " (n)". */
  function labelItems(items) {
    var seen = {};
    items.forEach(function (it) {
      seen[it.name] = (seen[it.name] || 0) + 1;
      it.label = seen[it.name] > 1 ? it.name + ' (' + seen[it.name] + ')' : it.name;
    });
    return items;
  }

  function collate(a, b) { return a.label.localeCompare(b.label, 'ja'); }

  /* {==================================================================
     Library
     =================================================================== */

  /**
   * A record library of the page: one instance per kind (colour, design),
   * differing in the commands, the default name, the id maker and the
   * conversion of a stored record into an item.
   */
  function makeLibrary(spec) {
    var state = { items: [], loaded: false };

    function load(force) {
      if (state.loaded && !force) return Promise.resolve(state.items);
      return Promise.resolve()
        .then(function () { return ZVX.host.invoke(spec.list, {}); })
        .then(null, function () { return []; })
        .then(function (list) {
          var recs = (Array.isArray(list) ? list : []).filter(function (r) {
            return isObject(r) && r.id !== undefined && r.id !== null && r.id !== '' && isObject(r.tokens);
          });
          var items = labelItems(recs.map(spec.item));
          items.sort(collate);
          state.items = items;
          state.loaded = true;
          return items;
        });
    }

    function findById(id) {
      for (var i = 0; i < state.items.length; i++) if (state.items[i].id === id) return state.items[i];
      return null;
    }

    function findByFingerprint(fp) {
      for (var i = 0; i < state.items.length; i++) if (spec.fingerprint(state.items[i].tokens) === fp) return state.items[i];
      return null;
    }

    /** The name itself when free, else the first free "name (n)"; names of exceptId's item do not count. */
    function uniqueName(name, exceptId) {
      var base = String(name === undefined || name === null ? '' : name).trim() || spec.defaultName;
      var taken = function (n) {
        return state.items.some(function (it) { return it.id !== exceptId && it.name === n; });
      };
      if (!taken(base)) return base;
      for (var n = 2; n <= 998; n++) {
        var cand = base + ' (' + n + ')';
        if (!taken(cand)) return cand;
      }
      return base + ' (' + spec.newId().slice(3, 8) + ')';
    }

    function save(item) {
      var now = new Date().toISOString();
      var id = item.id || spec.newId();
      var rec = {};
      Object.keys(item).forEach(function (k) { if (k !== 'label') rec[k] = item[k]; });
      rec.v = 1;
      rec.id = id;
      rec.name = uniqueName(item.name, id);
      rec.createdAt = item.createdAt || now;
      rec.updatedAt = now;
      return ZVX.host.invoke(spec.save, { theme: rec })
        .then(function () { return load(true); })
        .then(function () { return findById(id) || rec; });
    }

    function remove(id) {
      return ZVX.host.invoke(spec.remove, { id: id }).then(function () { return load(true); });
    }

    return {
      load: load,
      list: function () { return state.items; },
      isLoaded: function () { return state.loaded; },
      findById: findById,
      findByFingerprint: findByFingerprint,
      uniqueName: uniqueName,
      save: save,
      delete: remove
    };
  }

  var themeLib = makeLibrary({
    list: 'list_color_themes', save: 'save_color_theme', remove: 'delete_color_theme',
    defaultName: DEFAULT_NAME,
    newId: function () { return G().newThemeId(); },
    fingerprint: function (t) { return G().fingerprint(t); },
    item: function (r) {
      var inputs = inputsOf(r.inputs);
      return {
        v: r.v === undefined ? 1 : r.v,
        id: String(r.id),
        name: String(r.name === undefined || r.name === null ? '' : r.name).trim() || DEFAULT_NAME,
        createdAt: r.createdAt || '',
        updatedAt: r.updatedAt || '',
        inputs: inputs,
        // Older records gain the tokens added since they were saved.
        tokens: G().repair(r.tokens, inputs)
      };
    }
  });

  /** The document form of a library item. */
  themeLib.toDoc = function (item) {
    var out = {};
    Object.keys(item.tokens || {}).forEach(function (k) { out[k] = item.tokens[k]; });
    out._inputs = inputsOf(item.inputs);
    out._id = item.id;
    out._name = item.name || '';
    return out;
  };

  /** A record from a document form. */
  themeLib.fromDoc = function (form, name, id) {
    var f = form || {};
    return {
      v: 1,
      id: id || f._id || G().newThemeId(),
      name: name || f._name || '',
      inputs: inputsOf(f._inputs),
      tokens: tokenPart(f)
    };
  };

  /** The colour of new documents; a library theme that is gone falls back to tc-slate. */
  themeLib.resolveDefault = function (value) {
    var v = typeof value === 'string' ? value : '';
    if (v.indexOf('user:') === 0) {
      var item = themeLib.findById(v.slice(5));
      return item ? { tc: 'tc-custom', customTheme: themeLib.toDoc(item) } : { tc: 'tc-slate', customTheme: null };
    }
    return { tc: v.indexOf('tc-') === 0 && v !== 'tc-custom' ? v : 'tc-slate', customTheme: null };
  };

  /* }================================================================== */

  /* {==================================================================
     Theme choices
     =================================================================== */

  function option(value, text, selected) {
    return '<option value="' + esc(value) + '"' + (value === selected ? ' selected' : '') + '>' + esc(text) + '</option>';
  }

  /**
   * Builds a theme select's options: the built-in group, the library group,
   * and on request the document's own theme and the editor entry.
   */
  function choiceOptions(builtin, libLabel, lib, custom, create) {
    return function (selected, options) {
      var o = options || {};
      var html = '<optgroup label="標準">' + builtin().map(function (t) { return option(t[0], t[1], selected); }).join('') + '</optgroup>';
      var items = lib.list();
      if (items.length) {
        html += '<optgroup label="' + esc(libLabel) + '">' +
          items.map(function (it) { return option('user:' + it.id, it.label, selected); }).join('') + '</optgroup>';
      }
      if (o.withDocCustom) html += option(custom, 'カスタム（この文書）', selected);
      if (o.withNew) html += option(create, 'カスタム…（作成・編集）', selected);
      return html;
    };
  }

  function builtinColors() { return (ZVX.docapi && ZVX.docapi.COLOR_THEMES) || []; }

  /**
   * The document's theme of one kind as a choice value: its built-in class,
   * "user:" + the library item whose tokens it has (its own _id first, so a
   * custom theme equal to a library theme shows as that theme), or the
   * custom class for an unsaved one. spec: {key ('tc'|'td'), def
   * ('customTheme'|'customDesign'), fallback, custom, lib, fingerprint}.
   */
  function makeDocValue(spec) {
    function docThemeValue() {
      var doc = ZVX.doc;
      if (!doc) return spec.fallback;
      if (doc[spec.key] !== spec.custom) return doc[spec.key] || spec.fallback;
      var def = doc[spec.def];
      if (!isObject(def)) return spec.fallback;
      var fp = spec.fingerprint(def);
      var own = def._id ? spec.lib.findById(def._id) : null;
      if (own && spec.fingerprint(own.tokens) === fp) return 'user:' + own.id;
      var same = spec.lib.findByFingerprint(fp);
      return same ? 'user:' + same.id : spec.custom;
    }
    return {
      docThemeValue: docThemeValue,
      docHasUnsavedCustom: function () {
        return !!ZVX.doc && ZVX.doc[spec.key] === spec.custom && docThemeValue() === spec.custom;
      }
    };
  }

  var colorDocValue = makeDocValue({ key: 'tc', def: 'customTheme', fallback: 'tc-slate', custom: 'tc-custom', lib: themeLib,
    fingerprint: function (t) { return G().fingerprint(t); } });

  /**
   * The change handler of a theme select: the editor entry opens the
   * editor, "user:" + id applies that library item (a toast when it is
   * gone), the custom class the document's own theme, anything else the
   * built-in class; the selects then show the document again.
   */
  function makeApply(spec) {
    return function (value) {
      if (value === spec.create) {
        // The editors run with the later script: right after the start, one is waited for.
        ZVX.laterScripts.call(spec.editor, [], function () { toast('この機能はまだ使えません'); });
        return;
      }
      if (!ZVX.doc || !ZVX.docapi) return;
      if (typeof value === 'string' && value.indexOf('user:') === 0) {
        var item = spec.lib.findById(value.slice(5));
        if (item) spec.applyItem(item); else toast(spec.missing);
      } else if (value === spec.custom) {
        spec.applyCustom();
      } else {
        spec.applyBuiltin(value);
      }
      syncSelects();
    };
  }

  var applyThemeValue = makeApply({
    create: '__ct_new__', custom: 'tc-custom', lib: themeLib, missing: 'そのカラーテーマは見つかりません',
    editor: 'customThemeDialog',
    applyItem: function (item) {
      ZVX.doc.customTheme = themeLib.toDoc(item);
      ZVX.docapi.setTheme('tc-custom', null);
      ZVX.docapi.applyCustomTheme();
    },
    applyCustom: function () {
      ZVX.docapi.setTheme('tc-custom', null);
      ZVX.docapi.applyCustomTheme();
    },
    applyBuiltin: function (value) { ZVX.docapi.setTheme(value, null); }
  });

  var colorThemeUI = {
    optionsHtml: choiceOptions(builtinColors, 'マイテーマ', themeLib, 'tc-custom', '__ct_new__'),
    docThemeValue: colorDocValue.docThemeValue,
    docHasUnsavedCustom: colorDocValue.docHasUnsavedCustom,
    applyThemeValue: applyThemeValue
  };

  /* }================================================================== */

  /* {==================================================================
     Library manager
     =================================================================== */

  /** The rename modal of a manager: trims, ignores an empty or unchanged name, keeps names unique. */
  function renameDialog(spec, lib, item, rerender) {
    var body = '<label class="zvx-field"><span>名前</span><input type="text" class="zvx-input" data-role="name" value="' +
      esc(item.name) + '"></label>';
    var h = ZVX.openModal({
      title: spec.renameTitle, size: 'sm', body: body,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function (api) {
          var typed = api.body.querySelector('[data-role=name]').value.trim();
          if (!typed || typed === item.name) return;
          var name = lib.uniqueName(typed, item.id);
          var rec = {};
          Object.keys(item).forEach(function (k) { rec[k] = item[k]; });
          rec.name = name;
          return lib.save(rec).then(function () {
            rerender();
            refreshSelects();
            toast(name !== typed ? '同じ名前があったため「' + name + '」にしました' : '名前を変更しました');
          }, function () { toast('名前を変更できませんでした'); });
        } }
      ]
    });
    // Enter in the name field is OK, as in any one-field dialog.
    h.body.querySelector('[data-role=name]').addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229) return;
      e.preventDefault();
      h.el.querySelector('.zvx-modal-foot button.primary').click();
    });
  }

  /**
   * A library manager (colour or design): the list with rename and delete,
   * the folder and reload buttons, and the modal that holds them.
   */
  function makeManager(spec, lib) {
    function render(host) {
      if (!host) return;
      var items = lib.list();
      if (!items.length) {
        host.innerHTML = '<p class="zvx-note">' + esc(spec.emptyNote) + '</p>';
      } else {
        host.innerHTML = '<ul class="zvx-theme-list">' + items.map(function (it) {
          return '<li class="zvx-theme-row" data-id="' + esc(it.id) + '">' + spec.rowHead(it) +
            '<span class="zvx-theme-name" title="' + esc(it.name) + '">' + esc(it.label) + '</span>' + spec.rowTail(it) +
            '<button type="button" class="zvx-tb-btn" data-act="rename">名前を変更</button>' +
            '<button type="button" class="zvx-tb-btn warn" data-act="delete">削除</button></li>';
        }).join('') + '</ul>';
      }
      if (host._zvxManagerWired) return;
      host._zvxManagerWired = true;
      host.addEventListener('click', function (e) {
        var btn = e.target.closest('button[data-act]');
        var row = btn && btn.closest('.zvx-theme-row');
        if (!row || !host.contains(row)) return;
        var item = lib.findById(row.getAttribute('data-id'));
        if (!item) return;
        if (btn.getAttribute('data-act') === 'rename') {
          renameDialog(spec, lib, item, function () { render(host); });
          return;
        }
        ZVX.host.confirmDialog(spec.deleteText(item.name), spec.deleteTitle, { okLabel: '削除する', danger: true })
          .then(function (yes) {
            if (!yes) return;
            return lib.delete(item.id).then(function () {
              render(host);
              refreshSelects();
              toast('削除しました');
            }, function () { toast('削除に失敗しました'); });
          });
      });
    }

    function wireButtons(folderBtn, reloadBtn, after) {
      if (folderBtn) folderBtn.addEventListener('click', function () {
        Promise.resolve().then(function () { return ZVX.host.invoke(spec.openDir, {}); }).then(null, function () {});
      });
      if (reloadBtn) reloadBtn.addEventListener('click', function () {
        lib.load(true).then(function () {
          if (typeof after === 'function') after();
          refreshSelects();
          toast('再読み込みしました');
        });
      });
    }

    function open(onClose) {
      var h = ZVX.openModal({
        title: spec.title, size: 'mid',
        body: '<p class="zvx-note">' + esc(typeof spec.note === 'function' ? spec.note() : spec.note) + '</p>' +
          '<div class="zvx-row"><button type="button" class="zvx-tb-btn" data-role="folder">フォルダを開く</button>' +
          '<button type="button" class="zvx-tb-btn" data-role="reload">再読み込み</button></div>' +
          '<div data-role="list"></div>',
        buttons: [{ label: '閉じる', primary: true }],
        initialFocus: '.zvx-modal-foot button.primary',
        onClose: function () { if (typeof onClose === 'function') onClose(); }
      });
      var list = h.body.querySelector('[data-role=list]');
      render(list);
      wireButtons(h.body.querySelector('[data-role=folder]'), h.body.querySelector('[data-role=reload]'),
        function () { render(list); });
      return h;
    }

    return { render: render, wireButtons: wireButtons, open: open };
  }

  function swatch(value) {
    var v = G().safeCssValue(value) ? String(value) : '#fff';
    return '<span class="zvx-swatch" style="background:' + esc(v) + '"></span>';
  }

  var themeManager = makeManager({
    title: 'マイテーマの管理',
    note: function () { return '色の変更は「カスタムカラーテーマ」の画面で行います。テーマは ' + ZVX.appDataPath('ColorThemes/') + ' に1つずつ保存されています。'; },
    emptyNote: '登録なし。「ツール」→「カスタムカラーテーマ…」で色を作り、名前を付けて「保存」すると、ここに並びます。',
    renameTitle: 'カラーテーマの名前',
    deleteTitle: 'カラーテーマの削除',
    deleteText: function (name) {
      return 'マイテーマ「' + name + '」を削除しますか？\n\nこのテーマを使っている文書は、色の定義を文書自身が持っているので影響を受けません。';
    },
    openDir: 'open_color_themes_dir',
    rowHead: function (it) {
      return '<span class="zvx-swatches">' + SWATCHES.map(function (k) { return swatch(it.tokens[k]); }).join('') + '</span>';
    },
    rowTail: function () { return ''; }
  }, themeLib);

  /* }================================================================== */

  /**
   * After a load, inside the native host: a toast when the document's own
   * theme of that kind is in no library item. Never adds it to the library.
   */
  function makeNotice(spec) {
    return function () {
      var doc = ZVX.doc;
      var def = doc && doc[spec.def];
      if (!ZVX.host.isNative || !doc || doc[spec.key] !== spec.custom || !isObject(def)) return;
      if (!spec.lib.isLoaded() || spec.lib.findByFingerprint(spec.fingerprint(def))) return;
      toast(spec.lead + (def._name ? '「' + def._name + '」' : '') + spec.tail, spec.ms);
    };
  }

  var customThemeNotice = makeNotice({
    key: 'tc', def: 'customTheme', custom: 'tc-custom', lib: themeLib, fingerprint: function (t) { return G().fingerprint(t); },
    lead: 'この文書のカラーテーマ', tail: 'はこのパソコンに未登録です（ツール → カスタムカラーテーマ… で保存できます）', ms: NOTICE_MS
  });

  ZVX.themeLib = themeLib;
  ZVX.colorThemeUI = colorThemeUI;
  ZVX.themeManager = themeManager;
  ZVX.customThemeNotice = customThemeNotice;
  // Shared with the design library (designlib.js).
  ZVX.themeLibKit = {
    makeLibrary: makeLibrary, makeManager: makeManager, choiceOptions: choiceOptions, makeDocValue: makeDocValue, makeApply: makeApply, makeNotice: makeNotice, labelItems: labelItems,
    INPUT_DEFAULTS: INPUT_DEFAULTS, inputsOf: inputsOf
  };
})();
