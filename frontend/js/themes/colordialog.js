// The custom colour theme dialog (ZVX.customThemeDialog): opens on the
// colours the document shows at that moment, changes single colours, loads
// another theme as the starting point or regenerates the whole set from two
// or three base colours, shows a live preview and the contrast check, saves
// into the library, and on "適用" makes the set the document's tc-custom.
//
// Invariants: nothing reaches the document before "適用"; "保存" changes
// only the library (and the _id/_name of an identical document definition).
// The preview frame is written once; afterwards only its style element
// zvx-custom-theme changes.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var G = function () { return ZVX.colorgen; };
  var F = function () { return ZVX.themeForm; };

  var GRID = [
    ['文字', [['--ink', '本文'], ['--muted', '補助文字'], ['--accent-ink', '見出し・リンク']]],
    ['面', [['--bg', '用紙の外'], ['--surface', '用紙'], ['--surface-2', '沈んだ面'], ['--line', '罫線'], ['--accent-soft', '淡いアクセント地']]],
    ['主色（アクセント）', [['--accent', '主色'], ['--on-accent', 'アクセント地の文字'],
      ['--accent-fill', '濃いアクセント面（A の玉・分類・バー）'], ['--on-accent-fill', '濃いアクセント面の文字']]],
    ['帯（ページヘッダー・表紙）', [['#stop1', '帯の色（0%側）'], ['#stop2', '帯の色（100%側）'], ['--header-ink', '帯の文字'],
      ['--header-sub', '帯のサブタイトル']]],
    ['表', [['--table-head-bg', '見出し行の地'], ['--table-head-ink', '見出し行の文字'], ['--table-stripe', '縞の行の地']]]
  ];

  var CALLOUTS = [
    ['info', '情報', ['--co-info-bg', '--co-info-fg', '--co-info-title', '--co-info-bd', '--co-info-accent']],
    ['note', '注意', ['--co-note-bg', '--co-note-fg', '--co-note-title', '--co-note-bd', '--co-note-accent']],
    ['warn', '警告', ['--co-warn-bg', '--co-warn-ink', '--co-warn-title', '--co-warn-bd', '--co-warn-accent']]
  ];
  var CALLOUT_ROWS = ['地', '文字', '見出しの文字', '罫線', '左帯・アイコン'];
  var CALLOUT_CHOICES = [
    ['', '既定のまま'], ['var(--accent)', '主色（アクセント）'], ['var(--accent-ink)', '見出し・リンクの色'],
    ['var(--accent-soft)', '淡いアクセント地'], ['var(--ink)', '本文の文字色'], ['var(--muted)', '補助文字の色'],
    ['var(--line)', '罫線の色'], ['var(--surface)', '用紙の色'], ['var(--surface-2)', '沈んだ面の色'],
    ['var(--on-accent)', 'アクセント地の上の文字'], ['#custom', '任意の色…']
  ];
  /** Grounds and texts when a callout colour cannot be resolved: the style library's neutral defaults. */
  var CALLOUT_DEFAULTS = { info: ['#e9e9e9', null], note: ['#e1e1e1', null], warn: ['#4d4d4d', '#f5f5f5'] };

  var BAND_CHOICES = [['auto', '自動'], ['deep', '濃いめ'], ['accent', '主色と同じ濃さ'], ['soft', '淡いめ']];
  var PAPER_CHOICES = [['light', '明るい（白い紙）'], ['dark', '暗い（黒い紙）']];

  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function esc(v) { return ZVX.esc(v); }
  function toast(m) { ZVX.toast(m); }
  function copy(o) { var out = {}; Object.keys(o || {}).forEach(function (k) { out[k] = o[k]; }); return out; }
  function hexOr(v, fallback) { var c = G().hx(String(v || '')); return c ? G().hex(c) : fallback; }

  function options(list, selected) {
    return list.map(function (c) {
      return '<option value="' + esc(c[0]) + '"' + (c[0] === selected ? ' selected' : '') + '>' + esc(c[1]) + '</option>';
    }).join('');
  }

  /* {==================================================================
     Reading what the document shows
     =================================================================== */

  /** The colour tokens computed on an element, or null while the style sheets are not there. */
  function readComputed(el) {
    if (!el || !el.ownerDocument || !el.ownerDocument.defaultView) return null;
    var cs = el.ownerDocument.defaultView.getComputedStyle(el);
    var out = {};
    G().TOKEN_ORDER.forEach(function (k) {
      var v = String(cs.getPropertyValue(k) || '').trim();
      if (!v) return;
      var c = G().hx(v);
      out[k] = c ? G().hex(c) : v;
    });
    if (!out['--surface'] || !out['--accent']) return null;
    // The style library declares the dark tokens at the root: read for every theme.
    if (!G().isDarkTokens(out)) G().DARK_TOKENS.forEach(function (t) { delete out[t[0]]; });
    if (!out['--on-accent']) out['--on-accent'] = '#ffffff';
    if (!out['--accent-fill'] && out['--accent-ink']) out['--accent-fill'] = out['--accent-ink'];
    if (!out['--on-accent-fill']) out['--on-accent-fill'] = '#ffffff';
    return out;
  }

  /** The tokens of another colour class, read on the document body for one moment. */
  function readClass(cls) {
    var fd = ZVX.docapi.frameDoc();
    if (!fd || !fd.body) return null;
    var body = fd.body, before = body.className;
    Array.prototype.slice.call(body.classList).forEach(function (c) { if (c.indexOf('tc-') === 0) body.classList.remove(c); });
    body.classList.add(cls);
    try { return readComputed(body); } finally { body.className = before; }
  }

  function inputsFromTokens(tokens) {
    return {
      accent: hexOr(tokens['--accent'], G().DEFAULT_ACCENT), ink: '', deep: '', band: 'auto', tableHead: 'auto',
      mode: G().isDarkTokens(tokens) ? 'dark' : 'light'
    };
  }

  /** Tokens and inputs the dialog opens on. */
  function startValues(doc) {
    if (doc.tc === 'tc-custom' && isObject(doc.customTheme)) {
      var def = doc.customTheme;
      var inputs = { accent: hexOr(def['--accent'], G().DEFAULT_ACCENT), ink: '', deep: '', band: 'auto', tableHead: 'auto' };
      if (isObject(def._inputs)) Object.keys(def._inputs).forEach(function (k) { inputs[k] = def._inputs[k]; });
      if (inputs.mode !== 'light' && inputs.mode !== 'dark') inputs.mode = G().isDarkTokens(def) ? 'dark' : 'light';
      var tokens = {};
      G().TOKEN_ORDER.forEach(function (k) { if (def[k] !== undefined && def[k] !== '') tokens[k] = def[k]; });
      return { tokens: tokens, inputs: inputs, id: def._id || '', name: def._name || '' };
    }
    var fd = ZVX.docapi.frameDoc();
    var read = fd && fd.body ? readComputed(fd.body) : null;
    if (read) return { tokens: read, inputs: inputsFromTokens(read), id: '', name: '' };
    var inp = { accent: G().DEFAULT_ACCENT, ink: '', deep: '', band: 'auto', tableHead: 'soft', mode: 'light' };
    return { tokens: G().generate(inp), inputs: inp, id: '', name: '' };
  }

  /* }================================================================== */

  /* {==================================================================
     Markup
     =================================================================== */

  function colorRow(role, label, extra) {
    return '<div class="zvx-ct-row" data-row="' + esc(role) + '"><span class="zvx-ct-label">' + esc(label) + '</span>' +
      '<input type="color" class="zvx-ct-swatch" data-swatch="' + esc(role) + '" title="' + esc(label) + '">' +
      '<input type="text" class="zvx-ct-hex" data-hex="' + esc(role) + '" spellcheck="false">' + (extra || '') + '</div>';
  }

  function selectRow(role, label, list) {
    return '<label class="zvx-ct-row"><span class="zvx-ct-label">' + esc(label) + '</span>' +
      '<select data-sel="' + esc(role) + '">' + options(list, '') + '</select></label>';
  }

  function bodyHtml() {
    var auto = function (role) { return '<button type="button" class="zvx-tb-btn" data-auto="' + role + '">自動</button>'; };
    var grid = GRID.map(function (g) {
      return '<fieldset class="zvx-ct-group"><legend>' + esc(g[0]) + '</legend>' +
        g[1].map(function (r) { return colorRow('grid:' + r[0], r[1]); }).join('') + '</fieldset>';
    }).join('');
    var callouts = CALLOUTS.map(function (c) {
      return '<fieldset class="zvx-ct-group"><legend>' + esc(c[1]) + '</legend>' + c[2].map(function (tok, i) {
        return '<div class="zvx-ct-row" data-co="' + esc(tok) + '"><span class="zvx-ct-label">' + esc(CALLOUT_ROWS[i]) + '</span>' +
          '<select data-co-sel="' + esc(tok) + '">' + options(CALLOUT_CHOICES, '') + '</select>' +
          '<input type="color" class="zvx-ct-swatch" data-co-swatch="' + esc(tok) + '" hidden>' +
          '<input type="text" class="zvx-ct-hex" data-co-hex="' + esc(tok) + '" spellcheck="false" hidden></div>';
      }).join('') + '</fieldset>';
    }).join('');
    return '<div class="zvx-ct-layout"><div class="zvx-ct-left">' +
      '<h3>基になる色</h3>' +
      colorRow('base:accent', '主色（アクセント）') +
      colorRow('base:ink', '本文の文字色', auto('ink')) +
      colorRow('base:deep', '濃い色（帯・表の見出し）', auto('deep')) +
      selectRow('band', '帯の濃さ', BAND_CHOICES) + selectRow('tableHead', '表の見出し行', BAND_CHOICES) +
      selectRow('mode', '用紙', PAPER_CHOICES) +
      '<p><button type="button" class="zvx-tb-btn" data-role="regen">基になる色から生成し直す</button></p>' +
      '<h3>名前とライブラリ</h3>' +
      '<div class="zvx-ct-row"><input type="text" class="zvx-input" data-role="name" placeholder="テーマ名（例: コーポレート）">' +
      '<button type="button" class="zvx-tb-btn" data-role="save">保存</button>' +
      '<button type="button" class="zvx-tb-btn" data-role="manage">管理…</button></div>' +
      '<p class="zvx-note" data-role="save-note"></p>' +
      '<h3>土台にするテーマ</h3>' +
      '<div class="zvx-ct-row"><select data-role="base"></select>' +
      '<button type="button" class="zvx-tb-btn" data-role="load">読み込む</button></div>' +
      '<h3>色の一覧</h3>' + grid +
      '<h3>注記パネル（情報・注意・警告） <button type="button" class="zvx-tb-btn" data-role="co-toggle">開く</button></h3>' +
      '<div data-role="co-body" hidden>' + callouts + '</div>' +
      '</div><div class="zvx-ct-right"><iframe class="zvx-ct-preview" title="プレビュー"></iframe>' +
      '<div class="zvx-ct-checks" data-role="checks"></div></div></div>';
  }

  /* }================================================================== */

  function customThemeDialog() {
    var doc = ZVX.doc;
    if (!doc || !ZVX.docapi) { toast('文書がありません'); return; }
    var start = startValues(doc);
    var st = { tokens: start.tokens, inputs: start.inputs, themeId: start.id, themeName: start.name, paper: start.inputs.mode };
    if (st.themeId && !ZVX.themeLib.findById(st.themeId)) { st.themeId = ''; st.themeName = ''; }

    var h = ZVX.openModal({
      title: 'カスタムカラーテーマ', size: 'wide', boxClass: 'zvx-ct-modal', body: bodyHtml(),
      footNote: '適用するとこの文書のカラーテーマが「カスタム」になり、色の定義は文書（HTML）の中に保存されます。',
      initialFocus: F().PRIMARY,
      buttons: [{ label: 'キャンセル' }, { label: '適用', primary: true, onClick: apply }],
      onClose: function () { if (typeof ZVX.syncThemeSelects === 'function') ZVX.syncThemeSelects(); }
    });
    var body = h.body;
    var q = function (sel) { return body.querySelector(sel); };
    var previewDoc = null;

    /* ---- preview and checks ---- */

    function buildPreview() {
      var frame = q('.zvx-ct-preview');
      var html = ZVX.docapi.frameHtml(ZVX.themeSamples.COLOR_PAGE, 'tc-custom', doc.td, { singleTheme: true });
      previewDoc = F().writeFrame(frame, html);
      if (!previewDoc) return;
      F().frameStyle(previewDoc, 'zvx-custom-theme');
      F().frameStyle(previewDoc, 'zvx-ct-zoom').textContent = 'html{zoom:0.78}';
    }

    function resolveRef(v) {
      var m = /^var\(\s*(--[a-z0-9-]+)\s*\)$/.exec(String(v || '').trim());
      return m ? st.tokens[m[1]] : v;
    }

    function calloutChecks() {
      return CALLOUTS.map(function (c) {
        var dflt = CALLOUT_DEFAULTS[c[0]];
        var ground = G().hx(String(resolveRef(st.tokens[c[2][0]]) || '')) || G().hx(dflt[0]);
        var text = G().hx(String(resolveRef(st.tokens[c[2][1]]) || '')) ||
          G().hx(dflt[1] || String(st.tokens['--ink'] || '')) || G().hx('#26303b');
        var ratio = G().cr(text, ground);
        return { label: '注記（' + c[1] + '）の地 × 文字', ratio: ratio, min: 4.5, pass: ratio >= 4.5 };
      });
    }

    function render() {
      if (previewDoc) F().frameStyle(previewDoc, 'zvx-custom-theme').textContent = G().buildCss(st.tokens);
      var rows = G().check(st.tokens).concat(calloutChecks());
      q('[data-role=checks]').innerHTML = '<h4>コントラスト検査（WCAG）</h4>' + rows.map(function (r) {
        return '<div class="zvx-ct-check' + (r.pass ? '' : ' fail') + '">' + (r.pass ? '✔' : '⚠') + ' ' + esc(r.label) + ' ' +
          r.ratio.toFixed(2) + ' / ' + r.min + '</div>';
      }).join('');
    }

    /* ---- base colours ---- */

    function baseField(role) { return { sw: q('[data-swatch="base:' + role + '"]'), tx: q('[data-hex="base:' + role + '"]') }; }

    function fillBase() {
      var stop1 = (String(st.tokens['--header-bg'] || '').match(/#[0-9a-fA-F]{6}/) || [])[0];
      var a = baseField('accent'), i = baseField('ink'), d = baseField('deep');
      a.tx.value = st.inputs.accent || '';
      a.sw.value = hexOr(st.inputs.accent, G().DEFAULT_ACCENT);
      i.tx.value = st.inputs.ink || '';
      i.sw.value = st.inputs.ink ? hexOr(st.inputs.ink, '#26303b') : hexOr(st.tokens['--ink'], '#26303b');
      d.tx.value = st.inputs.deep || '';
      d.sw.value = st.inputs.deep ? hexOr(st.inputs.deep, '#2f4a6b') : hexOr(stop1, '#2f4a6b');
      q('[data-sel=band]').value = st.inputs.band || 'auto';
      q('[data-sel=tableHead]').value = st.inputs.tableHead || 'auto';
      q('[data-sel=mode]').value = st.inputs.mode === 'dark' ? 'dark' : 'light';
    }

    /** Regenerates the whole set from the base rows; earlier single-colour changes are gone. */
    function regen() {
      var a = baseField('accent'), i = baseField('ink'), d = baseField('deep');
      var accent = G().hx(a.tx.value);
      if (accent) st.inputs.accent = G().hex(accent);
      var ink = G().hx(i.tx.value), deep = G().hx(d.tx.value);
      st.inputs.ink = ink ? G().hex(ink) : '';
      st.inputs.deep = deep ? G().hex(deep) : '';
      st.inputs.band = q('[data-sel=band]').value;
      st.inputs.tableHead = q('[data-sel=tableHead]').value;
      st.inputs.mode = q('[data-sel=mode]').value === 'dark' ? 'dark' : 'light';
      // Colours chosen for one paper are not carried to the other.
      if (st.inputs.mode !== st.paper) { st.inputs.ink = ''; st.inputs.deep = ''; }
      st.paper = st.inputs.mode;
      st.tokens = G().generate({
        accent: st.inputs.accent, ink: st.inputs.ink || undefined, deep: st.inputs.deep || undefined,
        band: st.inputs.band, tableHead: st.inputs.tableHead, mode: st.inputs.mode
      });
      fillBase();
      fillGrid();
      fillCallouts();
      render();
    }

    function wireBase(role) {
      var f = baseField(role);
      F().swatch(f.sw, function (v) { f.tx.value = v; regen(); }, function (v) { f.tx.value = v; regen(); });
      f.tx.addEventListener('change', function () {
        var c = G().hx(f.tx.value);
        if (c) { f.tx.value = G().hex(c); regen(); return; }
        if (role === 'accent') { f.tx.value = st.inputs.accent; return; }  // tokens stay as they were
        f.tx.value = '';
        regen();
      });
      ZVX.attachHexInput(f.tx, function (v) { f.tx.value = v; regen(); });
    }

    /* ---- colour grid ---- */

    function bandStops() {
      var found = (String(st.tokens['--header-bg'] || '').match(/#[0-9a-fA-F]{3,6}/g) || [])
        .filter(function (s) { return G().hx(s); });
      return [found[0] || '#333333', found[1] || found[0] || '#666666'];
    }

    function gridValue(tok) {
      if (tok === '#stop1') return bandStops()[0];
      if (tok === '#stop2') return bandStops()[1];
      return st.tokens[tok];
    }

    function setGrid(tok, value) {
      if (tok === '#stop1' || tok === '#stop2') {
        var s = bandStops();
        s[tok === '#stop1' ? 0 : 1] = value;
        st.tokens['--header-bg'] = 'linear-gradient(135deg,' + s[0] + ' 0%,' + s[1] + ' 100%)';
      } else {
        st.tokens[tok] = value;
      }
      if (tok === '--table-head-bg') {
        var g = G().hx(value);
        if (g && G().cr(g, G().hx('#ffffff')) < 3) st.tokens['--table-head-line'] = 'var(--line)';
        else delete st.tokens['--table-head-line'];
      }
      if (tok === '--accent') {
        // A later regeneration starts from it; nothing else is regenerated now.
        st.inputs.accent = value;
        var a = baseField('accent');
        a.tx.value = value;
        a.sw.value = value;
      }
      render();
    }

    function fillGrid() {
      GRID.forEach(function (g) {
        g[1].forEach(function (r) {
          var v = gridValue(r[0]);
          var c = G().hx(String(v || ''));
          q('[data-hex="grid:' + r[0] + '"]').value = c ? G().hex(c) : String(v || '');
          q('[data-swatch="grid:' + r[0] + '"]').value = c ? G().hex(c) : '#333333';
        });
      });
    }

    function wireGrid(tok, label) {
      var sw = q('[data-swatch="grid:' + tok + '"]'), tx = q('[data-hex="grid:' + tok + '"]');
      var set = function (v) { tx.value = v; setGrid(tok, v); };
      F().swatch(sw, set, set);
      tx.addEventListener('change', function () {
        var c = G().hx(tx.value);
        if (c) { set(G().hex(c)); return; }
        var cur = G().hx(String(gridValue(tok) || ''));
        tx.value = cur ? G().hex(cur) : String(gridValue(tok) || '');
      });
      ZVX.attachHexInput(tx, set);
    }

    /* ---- callouts ---- */

    function isOffered(v) { return CALLOUT_CHOICES.some(function (c) { return c[0] === v && c[0] !== '#custom'; }); }

    function fillCallouts() {
      CALLOUTS.forEach(function (c) {
        c[2].forEach(function (tok) {
          var v = st.tokens[tok] === undefined ? '' : String(st.tokens[tok]);
          var sel = q('[data-co-sel="' + tok + '"]'), sw = q('[data-co-swatch="' + tok + '"]'), tx = q('[data-co-hex="' + tok + '"]');
          var custom = v !== '' && !isOffered(v);
          sel.value = custom ? '#custom' : v;
          sw.hidden = tx.hidden = !custom;
          tx.value = custom ? v : '';
          sw.value = hexOr(v, '#8a8a8a');
        });
      });
    }

    function wireCallout(tok) {
      var sel = q('[data-co-sel="' + tok + '"]'), sw = q('[data-co-swatch="' + tok + '"]'), tx = q('[data-co-hex="' + tok + '"]');
      var set = function (v) {
        tx.value = v;
        sw.value = hexOr(v, '#8a8a8a');
        st.tokens[tok] = v;
        render();
      };
      sel.addEventListener('change', function () {
        if (sel.value === '#custom') {
          sw.hidden = tx.hidden = false;
          if (!tx.value) tx.value = sw.value;
          set(tx.value);
          return;
        }
        sw.hidden = tx.hidden = true;
        if (sel.value) st.tokens[tok] = sel.value; else delete st.tokens[tok];
        render();
      });
      F().swatch(sw, set, set);
      tx.addEventListener('change', function () {
        var c = G().hx(tx.value);
        if (c) { set(G().hex(c)); return; }
        tx.value = st.tokens[tok] === undefined ? '' : String(st.tokens[tok]);
      });
      ZVX.attachHexInput(tx, set);
    }

    /* ---- document form, save, load ---- */

    function formOf() {
      var f = {};
      G().TOKEN_ORDER.forEach(function (k) {
        var v = st.tokens[k];
        if (v !== undefined && v !== null && String(v) !== '') f[k] = v;
      });
      f._inputs = {
        accent: st.inputs.accent || '', ink: st.inputs.ink || '', deep: st.inputs.deep || '',
        band: st.inputs.band || 'auto', tableHead: st.inputs.tableHead || 'auto', mode: st.inputs.mode === 'dark' ? 'dark' : 'light'
      };
      if (st.themeId) f._id = st.themeId;
      if (st.themeName) f._name = st.themeName;
      return f;
    }

    function isUpdate() {
      var item = st.themeId ? ZVX.themeLib.findById(st.themeId) : null;
      return !!item && item.name === q('[data-role=name]').value.trim();
    }

    function updateSaveButton() {
      var up = isUpdate();
      q('[data-role=save]').textContent = up ? '更新' : '保存';
      q('[data-role=save-note]').textContent = up ? 'マイテーマ「' + st.themeName + '」を今の色で更新します。'
        : 'このパソコンに保存すると、ほかの文書でも「マイテーマ」から選べます。';
    }

    function storageWorks() {
      try { return !!window.localStorage; } catch (e) { return false; }
    }

    function save() {
      if (!ZVX.host.isNative && !storageWorks()) { toast('この環境では保存できません'); return; }
      var field = q('[data-role=name]');
      var typed = field.value.trim();
      if (!typed) { toast('テーマ名を入力してください'); field.focus(); return; }
      var lib = ZVX.themeLib;
      var item = st.themeId ? lib.findById(st.themeId) : null;
      var update = !!item && item.name === typed;
      var id = update ? st.themeId : ZVX.colorgen.newThemeId();
      var name = lib.uniqueName(typed, update ? st.themeId : undefined);
      var rec = lib.fromDoc(formOf(), name, id);
      rec.createdAt = update ? item.createdAt : '';
      return lib.save(rec).then(function () {
        st.themeId = id;
        st.themeName = name;
        field.value = name;
        updateSaveButton();
        var d = ZVX.doc;
        if (d && d.tc === 'tc-custom' && isObject(d.customTheme) && G().fingerprint(d.customTheme) === G().fingerprint(st.tokens)) {
          d.customTheme._id = id;
          d.customTheme._name = name;
        }
        fillBaseSelect();
        if (typeof ZVX.refreshThemeSelects === 'function') ZVX.refreshThemeSelects();
        toast(name !== typed ? '同じ名前があったため「' + name + '」で保存しました' : update ? 'マイテーマを更新しました' : 'マイテーマに保存しました');
      }, function (err) {
        toast('保存に失敗しました: ' + ZVX.host.errorText(err));
      });
    }

    function fillBaseSelect() {
      var ui = ZVX.colorThemeUI;
      var sel = q('[data-role=base]');
      var cur = ui.docThemeValue();
      sel.innerHTML = ui.optionsHtml(cur, { withDocCustom: ui.docHasUnsavedCustom() });
      sel.value = cur;
    }

    function loadBase() {
      var v = q('[data-role=base]').value, label;
      if (v.indexOf('user:') === 0) {
        var item = ZVX.themeLib.findById(v.slice(5));
        if (!item) { toast('そのカラーテーマは見つかりません'); return; }
        st.tokens = copy(item.tokens);
        st.inputs = copy(item.inputs);
        if (!G().hx(st.inputs.accent)) st.inputs.accent = hexOr(item.tokens['--accent'], G().DEFAULT_ACCENT);
        st.inputs.mode = st.inputs.mode === 'dark' || G().isDarkTokens(item.tokens) ? 'dark' : 'light';
        label = item.name;
      } else {
        var read = v === 'tc-custom' && isObject(ZVX.doc.customTheme)
          ? (function () { var t = {}; G().TOKEN_ORDER.forEach(function (k) { if (ZVX.doc.customTheme[k]) t[k] = ZVX.doc.customTheme[k]; }); return t; })()
          : readClass(v);
        if (!read) { toast('そのテーマの色を読み取れませんでした'); return; }
        st.tokens = read;
        st.inputs = inputsFromTokens(read);
        var hit = (ZVX.docapi.COLOR_THEMES || []).filter(function (t) { return t[0] === v; })[0];
        label = v === 'tc-custom' ? 'カスタム（この文書）' : hit ? hit[1] : v;
      }
      st.paper = st.inputs.mode;
      fillBase();
      fillGrid();
      fillCallouts();
      render();
      toast('「' + label + '」の色を読み込みました');
    }

    function apply() {
      var d = ZVX.doc;
      if (!d) return;
      d.customTheme = formOf();
      ZVX.docapi.setTheme('tc-custom', null);
      ZVX.docapi.applyCustomTheme();
      if (typeof ZVX.syncThemeSelects === 'function') ZVX.syncThemeSelects();
      toast('カスタムカラーテーマを適用しました');
    }

    /* ---- wiring ---- */

    ['accent', 'ink', 'deep'].forEach(wireBase);
    body.querySelectorAll('[data-auto]').forEach(function (b) {
      b.addEventListener('click', function () { baseField(b.getAttribute('data-auto')).tx.value = ''; regen(); });
    });
    ['band', 'tableHead', 'mode'].forEach(function (r) { q('[data-sel=' + r + ']').addEventListener('change', regen); });
    q('[data-role=regen]').addEventListener('click', regen);
    GRID.forEach(function (g) { g[1].forEach(function (r) { wireGrid(r[0], r[1]); }); });
    CALLOUTS.forEach(function (c) { c[2].forEach(wireCallout); });
    q('[data-role=co-toggle]').addEventListener('click', function (e) {
      var b = q('[data-role=co-body]');
      b.hidden = !b.hidden;
      e.target.textContent = b.hidden ? '開く' : '閉じる';
    });
    var nameField = q('[data-role=name]');
    nameField.value = st.themeName;
    nameField.addEventListener('input', updateSaveButton);
    q('[data-role=save]').addEventListener('click', save);
    q('[data-role=manage]').addEventListener('click', function () {
      ZVX.themeManager.open(function () {
        var item = st.themeId ? ZVX.themeLib.findById(st.themeId) : null;
        if (!item) { st.themeId = ''; st.themeName = ''; }
        else if (item.name !== st.themeName) { st.themeName = item.name; nameField.value = item.name; }
        fillBaseSelect();
        updateSaveButton();
      });
    });
    q('[data-role=load]').addEventListener('click', loadBase);

    fillBaseSelect();
    updateSaveButton();
    fillBase();
    fillGrid();
    fillCallouts();
    buildPreview();
    render();
    h.state = st;
    h.el.zvxState = st;  // the working values, for inspection
    return h;
  }

  ZVX.customThemeDialog = customThemeDialog;
  ZVX.colorThemeDialogKit = { readComputed: readComputed, readClass: readClass };
})();
