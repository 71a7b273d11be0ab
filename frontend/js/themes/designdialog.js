// The two editors of a document's custom design theme: the central dialog
// (ZVX.customDesignDialog) with every token group, a full-page preview and
// the list of changes against the starting theme; and the section
// "見た目（デザインテーマ）" of the part edit dialog, which edits the tokens
// of one part kind while the document shows the result live. Both start
// from what the document shows now (workingCopy) and end in applyToDoc.
//
// Invariants: nothing reaches the document before "適用" (dialog) or OK
// (section); the section's live changes are undone when its dialog is
// cancelled. The form keeps a reference to one tokens dictionary: loading
// another theme replaces its contents, never the dictionary.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var D = function () { return ZVX.designgen; };
  var F = function () { return ZVX.themeForm; };
  var Form = function () { return ZVX.designForm; };

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function esc(v) { return ZVX.esc(v); }
  function toast(m) { ZVX.toast(m); }
  function syncSelects() { if (typeof ZVX.syncThemeSelects === 'function') ZVX.syncThemeSelects(); }
  function replaceContents(target, source) {
    Object.keys(target).forEach(function (k) { delete target[k]; });
    Object.keys(source).forEach(function (k) { target[k] = source[k]; });
  }
  function options(list, selected) {
    return list.map(function (c) {
      return '<option value="' + esc(c[0]) + '"' + (c[0] === selected ? ' selected' : '') + '>' + esc(c[1]) + '</option>';
    }).join('');
  }

  /* {==================================================================
     Part kinds
     =================================================================== */

  function findKind(list, key) { return list.filter(function (k) { return k.key === key; })[0] || null; }

  /** {key, label, fields, presets, kind} of a part kind key, or null. */
  function kindSpec(key) {
    var S = D();
    var k = findKind(S.HEAD_KINDS, key);
    if (k) return { key: key, label: k.label, fields: S.kindFields(k), presets: S.HEAD_PRESETS, kind: k };
    k = findKind(S.PANEL_KINDS, key);
    if (k) {
      return { key: key, label: k.label, fields: S.kindFields(k),
        presets: S.CALLOUT_VARIANTS.indexOf(key) >= 0 ? null : S.PANEL_PRESETS, kind: k };
    }
    if (key === 'hdr') return { key: key, label: 'ページヘッダー', fields: S.HDR_FIELDS, presets: S.HDR_PRESETS, kind: null };
    if (key === 'ftr') return { key: key, label: 'ページフッター', fields: S.FTR_FIELDS, presets: S.FTR_PRESETS, kind: null };
    if (key === 'cover') {
      return { key: key, label: '表紙（.cover）', presets: null, kind: null,
        fields: S.HDR_FIELDS.filter(function (f) { return f.token.indexOf('--hdr-cover-') === 0; }) };
    }
    if (key === 'tb') {
      return { key: key, label: '表', presets: null, kind: null,
        fields: S.MISC_FIELDS.filter(function (f) { return f.token.indexOf('--tb-') === 0; }) };
    }
    return null;
  }

  function presetSelect(role, list) {
    return '<select data-preset="' + esc(role) + '">' + list.map(function (p, i) {
      return '<option value="' + i + '">' + esc(p.label) + '</option>';
    }).join('') + '</select>';
  }

  /** The sample page of one kind: the part's own HTML when it has some (not for callout variants). */
  function previewFor(key, def) {
    var own = def && typeof def.html === 'string' && def.html && D().CALLOUT_VARIANTS.indexOf(key) < 0 ? def.html : '';
    var sample = own || ZVX.themeSamples.KIND_SAMPLES[key] || '';
    var p = function (t) { return '<p>' + t + '</p>'; };
    var body;
    if (key === 'hdr') return '<div class="page" style="width:640px">' + sample + '<div class="page-body">' + p('本文の段落です。') + '</div></div>';
    if (key === 'ftr') return '<div class="page" style="width:640px"><div class="page-body">' + p('本文の段落です。') + '</div>' + sample + '</div>';
    if (key === 'cover') body = sample;
    else if (key === 'sec') {
      body = '<section class="block"><div class="indent">' + p('前の節の本文です。') + '</div></section><section class="block">' + sample +
        '<div class="indent">' + p('あとの段落です。ここから本文が続きます。') + '</div></section>';
    } else if (key === 'card') body = '<div class="tiles" style="--tiles-w:240px">' + sample + sample + '</div>';
    else body = p('前の段落です。') + sample + p('あとの段落です。ここから本文が続きます。');
    return '<div class="page" style="width:640px"><div class="page-body">' + body + '</div></div>';
  }

  /* }================================================================== */

  /* {==================================================================
     Central dialog
     =================================================================== */

  var PANES = [
    ['basic', '基本（文字）'], ['space', '余白'], ['shape', '形（角丸・罫線・影）'], ['head', '見出し'], ['panel', 'パネル'],
    ['hf', 'ヘッダー／フッター'], ['misc', '節・表']
  ];
  var PANE_TARGET = { hf: '.page-header', misc: '.table' };
  var KIND_TARGET = {
    hero: '.title-hero', sec: '.title-section', lg: '.title-lg', md: '.title-md', sm: '.title-sm', rb: '.title-ribbon',
    imp: '.title-impact', sub: '.title-sub', kick: '.kicker', cap: '.cap', eye: '.eyebrow', pt: '.panel-title',
    panel: '.panel', co: '.callout', 'co-acc': '.callout.is-accent', 'co-info': '.callout.is-info', 'co-note': '.callout.is-note',
    'co-warn': '.callout.is-warn', card: '.card', frame: '.frame', rp: '.ribbon-panel', ta: '.title-article', appeal: '.appeal'
  };

  function normalizeValue(v) { return String(v).trim().toLowerCase().replace(/\s*,\s*/g, ',').replace(/\s+/g, ' '); }

  function customDesignDialog() {
    var doc = ZVX.doc;
    if (!doc || !ZVX.docapi) return;
    var S = D();
    var wc = S.workingCopy(doc);
    var st = { tokens: wc.tokens, base: wc.base, skeleton: wc.skeleton, themeId: wc.id, themeName: wc.name };
    if (st.themeId && !ZVX.designLib.findById(st.themeId)) { st.themeId = ''; st.themeName = ''; }
    var ref = { tokens: JSON.parse(JSON.stringify(st.tokens)), label: '' };
    var headKind = 'lg', panelKind = 'panel';

    var paneHtml = function (key) {
      var P = 'zdd';
      if (key === 'basic' || key === 'space' || key === 'shape') {
        var g = S.BASE_GROUPS.filter(function (x) { return x.key === key; })[0];
        return Form().fieldsHtml(P, g.fields);
      }
      if (key === 'head') {
        return '<label class="zvx-field"><span>種類</span><select data-role="head-kind">' +
          options(S.HEAD_KINDS.map(function (k) { return [k.key, k.label]; }), headKind) + '</select></label>' +
          '<label class="zvx-field"><span>型（まとめて設定）</span>' + presetSelect('head', S.HEAD_PRESETS) + '</label>' +
          '<div data-role="head-fields"></div>';
      }
      if (key === 'panel') {
        return '<label class="zvx-field"><span>種類</span><select data-role="panel-kind">' +
          options(S.PANEL_KINDS.map(function (k) { return [k.key, k.label]; }), panelKind) + '</select></label>' +
          '<label class="zvx-field" data-role="panel-preset-row"><span>型（まとめて設定）</span>' + presetSelect('panel', S.PANEL_PRESETS) + '</label>' +
          '<div data-role="panel-fields"></div>';
      }
      if (key === 'hf') {
        return '<h4>ページヘッダー</h4><label class="zvx-field"><span>型（まとめて設定）</span>' + presetSelect('hdr', S.HDR_PRESETS) + '</label>' +
          Form().fieldsHtml(P, S.HDR_FIELDS) +
          '<h4>ページフッター</h4><label class="zvx-field"><span>型（まとめて設定）</span>' + presetSelect('ftr', S.FTR_PRESETS) + '</label>' +
          Form().fieldsHtml(P, S.FTR_FIELDS) +
          '<h4>新規文書の骨格（このテーマで新規作成したときに入るもの）</h4>' +
          '<label class="zvx-field"><span>ページヘッダー</span><select data-role="sk-header">' + options(S.SKELETON_HEADER, st.skeleton.header) + '</select></label>' +
          '<label class="zvx-field"><span>ページフッター</span><select data-role="sk-footer">' + options(S.SKELETON_FOOTER, st.skeleton.footer) + '</select></label>' +
          '<p class="zvx-note">いま開いている文書や保存済みの文書は変わりません。</p>';
      }
      return Form().fieldsHtml(P, S.MISC_FIELDS);
    };

    var body = '<div class="zvx-ct-layout"><div class="zvx-ct-left zvx-dd-left">' +
      '<p class="zvx-note">いまの文書の値で開きます。空欄の項目は土台のテーマの既定のままです。値は CSS の書き方で入れます（例: 8px、.9em、var(--accent)）。</p>' +
      '<h3>名前とライブラリ</h3><div class="zvx-ct-row"><input type="text" class="zvx-input" data-role="name" placeholder="テーマ名（例: 社内標準）">' +
      '<button type="button" class="zvx-tb-btn" data-role="save">保存</button>' +
      '<button type="button" class="zvx-tb-btn" data-role="manage">管理…</button></div><p class="zvx-note" data-role="save-note"></p>' +
      '<h3>土台にするテーマ</h3><div class="zvx-ct-row"><select data-role="base"></select>' +
      '<button type="button" class="zvx-tb-btn" data-role="load">読み込む</button></div>' +
      '<p class="zvx-note">読み込むと、入力した値はそのテーマの値に置き換わります。</p>' +
      '<div class="zvx-dd-tabs">' + PANES.map(function (p, i) {
        return '<button type="button" class="zvx-tb-btn' + (i === 0 ? ' active' : '') + '" data-tab="' + p[0] + '">' + esc(p[1]) + '</button>';
      }).join('') + '</div>' +
      PANES.map(function (p, i) {
        return '<div class="zvx-dd-pane" data-pane="' + p[0] + '"' + (i === 0 ? '' : ' hidden') + '>' + paneHtml(p[0]) + '</div>';
      }).join('') +
      '</div><div class="zvx-ct-right"><iframe class="zvx-ct-preview" title="プレビュー"></iframe>' +
      '<div class="zvx-dd-changes" data-role="changes"></div></div></div>';

    var h = ZVX.openModal({
      title: 'カスタムデザインテーマ', size: 'wide', boxClass: 'zvx-ct-modal', body: body,
      footNote: '適用するとこの文書のデザインテーマが「カスタム」になり、形の定義は文書（HTML）の中に保存されます。',
      initialFocus: F().PRIMARY,
      buttons: [{ label: 'キャンセル' }, { label: '適用', primary: true, onClick: function () {
        S.applyToDoc(formOf());
        toast('カスタムデザインテーマを適用しました');
      } }],
      onClose: syncSelects
    });
    var root = h.body;
    var q = function (sel) { return root.querySelector(sel); };
    var previewDoc = null;

    function formOf() {
      var f = S.tokensOf(st.tokens);
      f._v = 1;
      f._base = st.base;
      f._skeleton = { header: st.skeleton.header, footer: st.skeleton.footer };
      if (st.themeId) f._id = st.themeId;
      if (st.themeName) f._name = st.themeName;
      return f;
    }

    function baseLabel() {
      var sel = q('[data-role=base]');
      return ZVX.designThemeUI.choiceLabel(sel.value) || ZVX.designThemeUI.choiceLabel(st.base);
    }

    function render() {
      if (previewDoc) F().frameStyle(previewDoc, 'zvx-custom-design').textContent = S.buildCss(st.tokens);
      var names = Object.keys(st.tokens).concat(Object.keys(ref.tokens)).filter(function (k, i, a) { return a.indexOf(k) === i; }).sort();
      var diff = names.filter(function (k) {
        return normalizeValue(st.tokens[k] || '') !== normalizeValue(ref.tokens[k] || '');
      });
      var show = function (v) { return v ? esc(v) : '既定'; };
      q('[data-role=changes]').innerHTML = '<h4>土台「' + esc(ref.label || baseLabel()) + '」からの変更点（' + diff.length + '）</h4>' +
        (diff.length ? '<ul>' + diff.map(function (k) {
          return '<li>' + esc(S.LABEL[k] || k) + '：<s>' + show(ref.tokens[k]) + '</s> → <b>' + show(st.tokens[k]) + '</b></li>';
        }).join('') + '</ul>' : '<p class="zvx-note">まだ変更はありません。</p>');
    }

    function scrollPreview(sel) {
      var el = previewDoc && sel ? previewDoc.querySelector(sel) : null;
      if (el && el.scrollIntoView) el.scrollIntoView({ block: 'start' });
    }

    function drawKind(which) {
      var key = which === 'head' ? headKind : panelKind;
      var spec = kindSpec(key);
      q('[data-role=' + which + '-fields]').innerHTML = Form().fieldsHtml('zdd', spec.fields);
      q('[data-preset=' + which + ']').value = '0';
      if (which === 'panel') q('[data-role=panel-preset-row]').hidden = !spec.presets;
      Form().refreshAll(q('[data-role=' + which + '-fields]'), st.tokens);
    }

    function refreshEverything() {
      Form().refreshAll(root, st.tokens);
    }

    Form().wire(root, { tokens: function () { return st.tokens; }, changed: render, designCss: function () { return S.buildCss(st.tokens); } });

    root.addEventListener('change', function (e) {
      var t = e.target;
      var role = t.getAttribute && t.getAttribute('data-role');
      if (role === 'head-kind' || role === 'panel-kind') {
        if (role === 'head-kind') headKind = t.value; else panelKind = t.value;
        drawKind(role === 'head-kind' ? 'head' : 'panel');
        scrollPreview(KIND_TARGET[t.value]);
        return;
      }
      if (role === 'sk-header') { st.skeleton.header = t.value; return; }
      if (role === 'sk-footer') { st.skeleton.footer = t.value; return; }
      var which = t.getAttribute && t.getAttribute('data-preset');
      if (!which) return;
      var list = which === 'head' ? S.HEAD_PRESETS : which === 'panel' ? S.PANEL_PRESETS : which === 'hdr' ? S.HDR_PRESETS : S.FTR_PRESETS;
      var preset = list[Number(t.value)];
      if (!preset || !preset.key) return;
      var kind = which === 'head' ? kindSpec(headKind).kind : which === 'panel' ? kindSpec(panelKind).kind : null;
      S.applyPreset(st.tokens, preset, kind);
      refreshEverything();
      render();
    });

    root.querySelectorAll('[data-tab]').forEach(function (b) {
      b.addEventListener('click', function () {
        var key = b.getAttribute('data-tab');
        root.querySelectorAll('[data-tab]').forEach(function (x) { x.classList.toggle('active', x === b); });
        root.querySelectorAll('[data-pane]').forEach(function (p) { p.hidden = p.getAttribute('data-pane') !== key; });
        scrollPreview(key === 'head' ? KIND_TARGET[headKind] : key === 'panel' ? KIND_TARGET[panelKind] : PANE_TARGET[key]);
      });
    });

    /* ---- base, library ---- */

    function fillBaseSelect(value) {
      var ui = ZVX.designThemeUI;
      var sel = q('[data-role=base]');
      var cur = value || ui.docThemeValue();
      sel.innerHTML = ui.optionsHtml(cur, { withDocCustom: ui.docHasUnsavedCustom() });
      sel.value = cur;
      if (sel.value !== cur) sel.value = ui.docThemeValue();
    }

    q('[data-role=load]').addEventListener('click', function () {
      var v = q('[data-role=base]').value;
      var tokens, base;
      if (v === 'td-custom') {
        var def = ZVX.doc && ZVX.doc.customDesign;
        tokens = S.tokensOf(def);
        base = def && def._base ? def._base : 'td-comfort';
      } else if (v.indexOf('user:') === 0) {
        var item = ZVX.designLib.findById(v.slice(5));
        if (!item) { toast('そのテーマは見つかりません'); return; }
        tokens = JSON.parse(JSON.stringify(item.tokens));
        base = item.base || 'td-comfort';
      } else {
        tokens = S.tokensOfTheme(v);
        base = v;
      }
      replaceContents(st.tokens, tokens);
      st.base = base;
      ref.tokens = JSON.parse(JSON.stringify(tokens));
      ref.label = ZVX.designThemeUI.choiceLabel(v);
      refreshEverything();
      render();
      toast('「' + ref.label + '」の値を読み込みました');
    });

    var nameField = q('[data-role=name]');
    function isUpdate() {
      var item = st.themeId ? ZVX.designLib.findById(st.themeId) : null;
      return !!item && item.name === nameField.value.trim();
    }
    function updateSaveButton() {
      var up = isUpdate();
      q('[data-role=save]').textContent = up ? '更新' : '保存';
      q('[data-role=save-note]').textContent = up ? 'マイデザイン「' + st.themeName + '」を今の値で更新します。'
        : 'このパソコンに保存すると、ほかの文書でも「マイデザイン」から選べます。';
    }
    nameField.value = st.themeName;
    nameField.addEventListener('input', updateSaveButton);

    q('[data-role=save]').addEventListener('click', function () {
      // No browser-storage replacement exists for design themes.
      if (!ZVX.host.isNative) { toast('この環境では保存できません'); return; }
      var typed = nameField.value.trim();
      if (!typed) { toast('テーマ名を入力してください'); nameField.focus(); return; }
      var lib = ZVX.designLib;
      var item = st.themeId ? lib.findById(st.themeId) : null;
      var update = !!item && item.name === typed;
      var id = update ? st.themeId : S.newThemeId();
      var name = lib.uniqueName(typed, update ? st.themeId : undefined);
      var rec = lib.fromDoc(formOf(), name, id);
      rec.createdAt = update ? item.createdAt : '';
      lib.save(rec).then(function () {
        st.themeId = id;
        st.themeName = name;
        nameField.value = name;
        updateSaveButton();
        var d = ZVX.doc;
        if (d && d.td === 'td-custom' && isObject(d.customDesign) && S.fingerprint(d.customDesign) === S.fingerprint(st.tokens)) {
          d.customDesign._id = id;
          d.customDesign._name = name;
        }
        fillBaseSelect(q('[data-role=base]').value);
        if (typeof ZVX.refreshThemeSelects === 'function') ZVX.refreshThemeSelects();
        toast(name !== typed ? '同じ名前があったため「' + name + '」で保存しました' : update ? 'マイデザインを更新しました' : 'マイデザインに保存しました');
      }, function (err) { toast('保存に失敗しました: ' + ZVX.host.errorText(err)); });
    });

    q('[data-role=manage]').addEventListener('click', function () {
      ZVX.designManager.open(function () {
        var item = st.themeId ? ZVX.designLib.findById(st.themeId) : null;
        if (!item) { st.themeId = ''; st.themeName = ''; }
        else if (item.name !== st.themeName) { st.themeName = item.name; nameField.value = item.name; }
        fillBaseSelect(q('[data-role=base]').value);
        updateSaveButton();
      });
    });

    /* ---- first draw ---- */

    fillBaseSelect();
    ref.label = baseLabel();
    updateSaveButton();
    drawKind('head');
    drawKind('panel');
    refreshEverything();
    var html = ZVX.docapi.frameHtml(ZVX.themeSamples.DESIGN_PAGE, doc.tc, 'td-custom', { designCss: S.buildCss(st.tokens) });
    previewDoc = F().writeFrame(q('.zvx-ct-preview'), html);
    if (previewDoc) F().frameStyle(previewDoc, 'zvx-dd-zoom').textContent = 'html{zoom:0.72}';
    render();
    h.state = st;
    h.el.zvxState = st;  // the working values, for inspection
    return h;
  }

  /* }================================================================== */

  /* {==================================================================
     Part edit section
     =================================================================== */

  function partSectionHtml(key) {
    var spec = kindSpec(key);
    var doc = ZVX.doc;
    if (!spec || !doc) return '';
    var now;
    if (doc.td === 'td-custom') {
      now = 'カスタム' + (doc.customDesign && doc.customDesign._name ? '（' + doc.customDesign._name + '）' : '（この文書）');
    } else {
      now = ZVX.designThemeUI.choiceLabel(doc.td);
    }
    var kindLabel = D().cutLabel(spec.label);
    return '<div class="zvx-dz-section" data-dz-kind="' + esc(key) + '"><hr>' +
      '<div class="zvx-ct-row"><h4>見た目（デザインテーマ）</h4><button type="button" class="zvx-tb-btn" data-dz="toggle">開く</button>' +
      '<span class="zvx-note">いまのテーマ：' + esc(now) + '</span></div>' +
      '<p class="zvx-note">ここで決めた値は、この文書の' + esc(kindLabel) + 'すべてに効きます（個別に付けた色はそのまま）。' +
      '入力はその場で文書に映り、キャンセルで元に戻ります。</p>' +
      '<div data-dz="body" hidden></div></div>';
  }

  function wirePartSection(host, key, partEl, def) {
    var spec = kindSpec(key);
    var doc = ZVX.doc;
    var section = host && host.querySelector('.zvx-dz-section');
    var fd = ZVX.docapi && ZVX.docapi.frameDoc();
    if (!spec || !doc || !section || !fd || !fd.body) return null;
    var S = D();
    var wc = S.workingCopy(doc);
    var tokens = wc.tokens;
    var classBefore = fd.body.className;
    var changed = false, committed = false, drawn = false, previewDoc = null;
    var bodyEl = section.querySelector('[data-dz=body]');
    var toggle = section.querySelector('[data-dz=toggle]');

    function live() {
      changed = true;
      var css = S.buildCss(tokens);
      if (!fd.body.classList.contains('td-custom')) {
        (ZVX.docapi.DESIGN_THEMES || []).forEach(function (t) { fd.body.classList.remove(t[0]); });
        fd.body.classList.add('td-custom');
      }
      ZVX.docapi.applyCustomDesign(css);
      if (previewDoc) F().frameStyle(previewDoc, 'zvx-custom-design').textContent = css;
      if (ZVX.editor && typeof ZVX.editor.refreshOverlay === 'function') ZVX.editor.refreshOverlay();
    }

    function draw() {
      drawn = true;
      bodyEl.innerHTML = '<p class="zvx-note">見本（この種類の見え方。文書にも同時に反映されます）</p>' +
        '<iframe class="zvx-dz-preview" title="見本" style="width:100%;height:190px;border:1px solid #ccc"></iframe>' +
        (spec.presets ? '<label class="zvx-field"><span>型（まとめて設定）</span>' + presetSelect('part', spec.presets) + '</label>' : '') +
        '<div data-dz="fields">' + Form().fieldsHtml('zdz', spec.fields) + '</div>';
      Form().refreshAll(bodyEl, tokens);
      previewDoc = F().writeFrame(bodyEl.querySelector('iframe'),
        ZVX.docapi.frameHtml(previewFor(key, def), doc.tc, 'td-custom', { designCss: S.buildCss(tokens) }));
      if (previewDoc) F().frameStyle(previewDoc, 'zvx-dz-zoom').textContent = 'html{zoom:0.8}';
      var preset = bodyEl.querySelector('[data-preset=part]');
      if (preset) {
        preset.addEventListener('change', function () {
          var p = spec.presets[Number(preset.value)];
          if (!p || !p.key) return;
          S.applyPreset(tokens, p, spec.kind);
          Form().refreshAll(bodyEl, tokens);
          live();
        });
      }
    }

    Form().wire(bodyEl, { tokens: function () { return tokens; }, changed: live, designCss: function () { return S.buildCss(tokens); } });
    toggle.addEventListener('click', function () {
      if (!drawn) draw();
      bodyEl.hidden = !bodyEl.hidden;
      toggle.textContent = bodyEl.hidden ? '開く' : '閉じる';
    });

    return {
      commit: function () {
        if (!changed || committed) return;
        committed = true;
        var defOut = S.tokensOf(tokens);
        defOut._v = 1;
        defOut._base = wc.base;
        defOut._skeleton = { header: wc.skeleton.header, footer: wc.skeleton.footer };
        if (wc.id) defOut._id = wc.id;
        if (wc.name) defOut._name = wc.name;
        S.applyToDoc(defOut);
        toast(S.cutLabel(spec.label) + 'の見た目をデザインテーマに反映しました（この種類すべて）');
      },
      close: function () {
        if (!changed || committed) return;
        fd.body.className = classBefore;
        ZVX.docapi.applyCustomDesign();
        if (ZVX.editor && typeof ZVX.editor.refreshOverlay === 'function') ZVX.editor.refreshOverlay();
      }
    };
  }

  /* }================================================================== */

  ZVX.customDesignDialog = customDesignDialog;
  var G = ZVX.designgen;
  G.partSectionHtml = partSectionHtml;
  G.wirePartSection = wirePartSection;
  G.previewFor = previewFor;
  G.kindSpec = kindSpec;
})();
