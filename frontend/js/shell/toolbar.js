// Toolbar controls: the mode switch, the insert button, the zoom group and
// the format-marks toggle (wired once at start-up), and the three controls
// that show and change settings of the open document: its colour theme, its
// design theme and its base font size.
//
// The theme and size controls always show the current document, so they are
// rebuilt after every new document, load, import and theme change
// (ZVX.syncThemeSelects). The base size is a per-document setting: a factor
// on the design theme's own size (fontScale), or a fixed px size (fontSize
// above 0, then fontScale is 1).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** Size steps in per cent of the design theme's base size. */
  var FONT_STEPS = [80, 85, 90, 95, 100, 105, 110, 115, 120, 130, 150];
  var PX_MIN = 8, PX_MAX = 40;
  var PX_FALLBACK = 15;

  function $(id) { return document.getElementById(id); }
  function esc(v) { return ZVX.esc(v); }

  function clampScale(v) {
    if (ZVX.docapi && typeof ZVX.docapi.clampFontScale === 'function') return ZVX.docapi.clampFontScale(v);
    var n = Number(v);
    if (!n || !isFinite(n)) return 1;
    return Math.min(3, Math.max(0.5, n));
  }

  /** The size select's options; `pct` (when not a step) is added in its sorted place. */
  function fontOptionsHtml(pct) {
    var steps = FONT_STEPS.slice();
    if (typeof pct === 'number' && isFinite(pct) && steps.indexOf(pct) < 0) {
      steps.push(pct);
      steps.sort(function (a, b) { return a - b; });
    }
    // The note on 100 stays short: the select is as wide as its longest
    // option, and a longer text wraps the toolbar at 1280 px.
    return steps.map(function (s) {
      return '<option value="' + s + '">' + (s === 100 ? '100%（既定）' : s + '%') + '</option>';
    }).join('') + '<option value="px">px で指定…</option>';
  }

  /** Keeps a typed px size within 8 to 40; not a number gives 0, hence 8. */
  function clampPx(v) {
    var n = Number(v);
    if (!isFinite(n)) n = 0;
    return Math.min(PX_MAX, Math.max(PX_MIN, n));
  }

  function docSettings() { return (ZVX.doc && ZVX.doc.settings) || {}; }

  /** Sets the size controls to the document's setting. */
  function syncFontSelect() {
    var sel = $('selFontSize'), inp = $('inpFontPx');
    if (!sel || !inp) return;
    var s = docSettings();
    var px = Number(s.fontSize);
    if (px > 0) {
      sel.innerHTML = fontOptionsHtml(null);
      sel.value = 'px';
      inp.value = String(px);
      inp.hidden = false;
      return;
    }
    var pct = Math.round(clampScale(s.fontScale) * 100);
    sel.innerHTML = fontOptionsHtml(pct);
    sel.value = String(pct);
    inp.hidden = true;
  }

  /** The base size the document shows now, to the nearest 0.5 px. */
  function shownBasePx() {
    try {
      var fd = ZVX.docapi && typeof ZVX.docapi.frameDoc === 'function' ? ZVX.docapi.frameDoc() : null;
      if (!fd) { var f = $('docFrame'); fd = f && f.contentDocument; }
      var body = fd && fd.body;
      var px = body ? parseFloat(fd.defaultView.getComputedStyle(body).fontSize) : NaN;
      if (px > 0 && isFinite(px)) return Math.round(px * 2) / 2;
    } catch (e) { /* not measurable */ }
    return PX_FALLBACK;
  }

  function setDocFontSize(scale, px) {
    if (ZVX.docapi && typeof ZVX.docapi.setDocFontSize === 'function') ZVX.docapi.setDocFontSize(scale, px);
  }

  function applyPxInput() {
    var inp = $('inpFontPx');
    var px = clampPx(inp.value === '' ? 0 : inp.value);
    inp.value = String(px);
    setDocFontSize(1, px);
  }

  function builtinOptions(list, current) {
    return (list || []).map(function (t) {
      var cls = Array.isArray(t) ? t[0] : (t.cls || t.value || t.id || t.className);
      var label = Array.isArray(t) ? t[1] : (t.label || t.name || cls);
      return '<option value="' + esc(cls) + '"' + (cls === current ? ' selected' : '') + '>' + esc(label) + '</option>';
    }).join('');
  }

  /** The closed list may cut a long name: its tooltip gives it whole. */
  function showChoiceAsTitle(sel) {
    var opt = sel && sel.options[sel.selectedIndex];
    if (sel) sel.title = opt ? opt.textContent : '';
  }

  /** Rebuilds both theme lists and selects the current values. */
  function refreshThemeSelects() {
    var cs = $('selColorTheme'), ds = $('selDesignTheme');
    var hasDoc = !!ZVX.doc;
    var docapi = ZVX.docapi || {};
    if (cs) {
      var cui = ZVX.colorThemeUI;
      if (cui && typeof cui.optionsHtml === 'function') {
        var cv = hasDoc ? cui.docThemeValue() : 'tc-slate';
        cs.innerHTML = cui.optionsHtml(cv, { withNew: true, withDocCustom: hasDoc && !!cui.docHasUnsavedCustom() });
        cs.value = cv;
      } else {
        var cur = hasDoc && ZVX.doc.tc ? ZVX.doc.tc : 'tc-slate';
        cs.innerHTML = builtinOptions(docapi.COLOR_THEMES, cur);
        cs.value = cur;
      }
    }
    if (ds) {
      var dui = ZVX.designThemeUI;
      if (dui && typeof dui.optionsHtml === 'function') {
        var dv = hasDoc ? dui.docThemeValue() : 'td-comfort';
        ds.innerHTML = dui.optionsHtml(dv, { withNew: true, withDocCustom: hasDoc && !!dui.docHasUnsavedCustom() });
        ds.value = dv;
      } else {
        var dcur = hasDoc && ZVX.doc.td ? ZVX.doc.td : 'td-comfort';
        ds.innerHTML = builtinOptions(docapi.DESIGN_THEMES, dcur);
        ds.value = dcur;
      }
    }
    showChoiceAsTitle(cs);
    showChoiceAsTitle(ds);
  }

  /** With a document: refreshes the theme selects and the size controls. */
  function syncThemeSelects() {
    if (!ZVX.doc) return;
    refreshThemeSelects();
    syncFontSelect();
  }

  /** Runs a change of the page's look keeping the part at the top of the view in place. */
  function keepingPlace(change) {
    var ed = ZVX.editor;
    if (ed && typeof ed.keepReadingPosition === 'function') ed.keepReadingPosition(change);
    else change();
  }

  /** Start-up step 2: the change handlers of the theme and size controls, and their first lists. */
  function fillThemeSelects() {
    var cs = $('selColorTheme'), ds = $('selDesignTheme'), fs = $('selFontSize'), inp = $('inpFontPx');
    var onChange = function (el, handler) {
      el.addEventListener('change', function () {
        keepingPlace(handler);
        if (el === cs || el === ds) showChoiceAsTitle(el);
      });
    };
    onChange(cs, function () {
      if (ZVX.colorThemeUI && typeof ZVX.colorThemeUI.applyThemeValue === 'function') {
        ZVX.colorThemeUI.applyThemeValue(cs.value);
      } else if (ZVX.docapi && typeof ZVX.docapi.setTheme === 'function') {
        ZVX.docapi.setTheme(cs.value, null);
      }
    });
    onChange(ds, function () {
      if (ZVX.designThemeUI && typeof ZVX.designThemeUI.applyThemeValue === 'function') {
        ZVX.designThemeUI.applyThemeValue(ds.value);
      } else if (ZVX.docapi && typeof ZVX.docapi.setTheme === 'function') {
        ZVX.docapi.setTheme(null, ds.value);
      }
    });
    onChange(fs, function () {
      if (fs.value === 'px') {
        // Start from the size shown now, so switching to px never makes the text jump.
        var px = shownBasePx();
        inp.value = String(px);
        inp.hidden = false;
        setDocFontSize(1, px);
        inp.focus();
        inp.select();
        return;
      }
      inp.hidden = true;
      setDocFontSize(Number(fs.value) / 100, 0);
    });
    // Applied when the field is left or on Enter, never per keystroke: typing
    // "12" must not pass through 1 px. A number field outside a form fires no
    // change on Enter, so Enter is handled here.
    onChange(inp, applyPxInput);
    inp.addEventListener('keydown', function (e) {
      if (e.key === 'Enter' && !e.isComposing) {
        e.preventDefault();
        keepingPlace(applyPxInput);
      }
    });
    refreshThemeSelects();
    syncFontSelect();
  }

  function editorCall(method) {
    var args = Array.prototype.slice.call(arguments, 1);
    var ed = ZVX.editor;
    if (!ed || typeof ed[method] !== 'function') {
      ZVX.toast('この機能はまだ使えません');
      return;
    }
    ed[method].apply(ed, args);
  }

  /** Start-up step 4: the toolbar buttons. */
  function wireToolbar() {
    var on = function (id, fn) { $(id).addEventListener('click', fn); };
    on('btnModeEdit', function () { editorCall('setMode', 'edit'); });
    on('btnModeView', function () { editorCall('setMode', 'view'); });
    on('btnInsertPart', function () {
      var ed = ZVX.editor;
      if (!ed) {
        ZVX.toast('この機能はまだ使えません');
        return;
      }
      if ((typeof ed.mode === 'function' ? ed.mode() : ed.mode) === 'view') ed.setMode('edit');
      var primary = typeof ed.primary === 'function' ? ed.primary() : ed.primary;
      // The dialog runs with the later script: right after the start, it is waited for.
      ZVX.partOpen.run('insertPartDialog', primary || null);
    });
    on('btnZoomOut', function () { editorCall('zoomBy', -0.1); });
    on('btnZoomIn', function () { editorCall('zoomBy', 0.1); });
    on('btnZoomReset', function () { editorCall('setDocZoom', 1); });
    on('btnZoomFit', function () { editorCall('fitDocWidth'); });
    on('btnFmtMarks', function () { editorCall('toggleFmtMarks'); });
  }

  ZVX.FONT_STEPS = FONT_STEPS;
  ZVX.fontOptionsHtml = fontOptionsHtml;
  ZVX.fillThemeSelects = fillThemeSelects;
  ZVX.refreshThemeSelects = refreshThemeSelects;
  ZVX.syncThemeSelects = syncThemeSelects;
  ZVX.syncFontSelect = syncFontSelect;
  ZVX.wireToolbar = wireToolbar;
})();
