// Paper and page settings: the paper table, design widths and print zoom
// (ZVX.paperInfo), the DocumentSettings defaults and their reading and
// writing rules, the settings as CSS variables on the document body, and the
// @page rule that the frame and the full-form export share.
//
// Design width and printable width are tied at about 5.275 px per mm, so a
// document at its paper's standard width prints at the same zoom (0.71) on
// every paper: a larger sheet widens the text area, the letters keep their size.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var PAGE_MARGIN_MM = 14;     // every side, every paper; the core stylesheet's @page margin too
  var PAGE_W_MIN = 480;
  var PAGE_W_MAX = 4000;
  var STD_PRINT_ZOOM = 0.71;   // what the stylesheet applies at a standard width
  var PX_PER_MM = 5.2747;
  var DEFAULT_SHEET_H_MM = 269;  // A4 portrait: the stylesheet's own default
  var SCALE_MIN = 0.5, SCALE_MAX = 3;

  // ORDER PAPER: short side, long side (mm); label; CSS name; standard widths.
  var PAPER = { a4: [210, 297], a3: [297, 420], b5: [182, 257], b4: [257, 364], letter: [215.9, 279.4] };
  var PAPER_LABEL = { a4: 'A4', a3: 'A3', b5: 'B5', b4: 'B4', letter: 'レター' };
  var PAPER_CSS = { a4: 'A4', a3: 'A3', b5: 'B5', b4: 'B4', letter: 'Letter' };
  // A4 keeps 960/1420 although the rounding would give 1419 for landscape:
  // a one-pixel change would make every existing file differ when saved.
  var STD_WIDTH = { a4: [960, 1420], a3: [1420, 2068], b5: [812, 1208], b4: [1208, 1772], letter: [991, 1326] };

  var NUM_BOX = { center: '@bottom-center', right: '@bottom-right', left: '@bottom-left' };
  var NUM_FMT = {
    'n/m': 'counter(page) " / " counter(pages)',
    n: 'counter(page)',
    '-n-': '"- " counter(page) " -"',
    'n-page': 'counter(page) " ページ"',
    'n-of-m': 'counter(page) " / " counter(pages) " ページ"'
  };
  var TEXT_POS = ['top-left', 'top-center', 'top-right', 'bottom-left', 'bottom-center', 'bottom-right'];
  var DEFAULT_PAGE_FONT = '"Yu Gothic","YuGothic","Meiryo",sans-serif';
  var APP_MONO_FALLBACK = '"BIZ UDGothic","MS Gothic",Consolas,monospace';

  function has(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }

  /**
   * The value as a number when it is 0 or a non-empty value that reads as a
   * number, else the default.
   */
  function numOr(v, d) {
    if (v === 0) return 0;
    if (v === null || v === undefined || typeof v === 'boolean' || typeof v === 'object') return d;
    if (typeof v === 'string' && v.trim() === '') return d;
    var n = Number(v);
    return isFinite(n) ? n : d;
  }

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  /** A font scale limited to 0.5..3; 0, a non-number or nothing gives 1. */
  function clampFontScale(v) {
    var n = Number(v);
    if (v === null || v === undefined || v === '' || !isFinite(n) || n === 0) return 1;
    return Math.min(SCALE_MAX, Math.max(SCALE_MIN, n));
  }

  /* {==================================================================
     Geometry
     =================================================================== */

  function settingsOf(s) { return s && typeof s === 'object' ? s : defaultDocSettings(); }

  function paperKey(s) {
    var p = settingsOf(s).paper;
    return typeof p === 'string' && has(PAPER, p) ? p : 'a4';
  }

  function isLandscape(s) { return settingsOf(s).orientation === 'landscape'; }

  function printableMm(s) {
    var sides = PAPER[paperKey(s)];
    var w = sides[0], h = sides[1];
    if (isLandscape(s)) { w = sides[1]; h = sides[0]; }
    return { w: w - 2 * PAGE_MARGIN_MM, h: h - 2 * PAGE_MARGIN_MM };
  }

  function stdPageWidth(s) {
    var row = STD_WIDTH[paperKey(s)];
    if (row) return row[isLandscape(s) ? 1 : 0];
    return Math.round(printableMm(s).w * PX_PER_MM);
  }

  function inWidthRange(v) { return isNum(v) && v >= PAGE_W_MIN && v <= PAGE_W_MAX; }

  function pageWidthFor(s) {
    var w = settingsOf(s).pageWidth;
    return inWidthRange(w) ? Math.round(w) : stdPageWidth(s);
  }

  function printZoomFor(s) { return printableMm(s).w / 25.4 * 96 / pageWidthFor(s); }

  function effectivePrintZoom(s) {
    return pageWidthFor(s) === stdPageWidth(s) ? STD_PRINT_ZOOM : printZoomFor(s);
  }

  function screenWidthFor(s) {
    var w = settingsOf(s).screenWidth;
    return inWidthRange(w) ? Math.round(w) : 0;
  }

  /* }================================================================== */

  /* {==================================================================
     DocumentSettings: defaults, reading, writing
     =================================================================== */

  // ORDER SETTINGS: the key order of DocumentSettings, in memory and in the meta.
  var SETTING_KEYS = ['fontBody', 'fontMono', 'fontSize', 'fontScale', 'marginX', 'marginY', 'printMarginX',
    'printMarginY', 'spMarginX', 'spMarginY', 'spFontScale', 'orientation', 'paper', 'pageWidth', 'screenWidth',
    'pageNum', 'pageNumPos', 'pageNumFmt', 'pageText', 'pageTextPos', 'pageTextFont'];
  var MARGIN_DEFAULTS = { marginX: 12, marginY: 10, printMarginX: 0, printMarginY: 10, spMarginX: 16, spMarginY: 16 };

  function appSettings() { return ZVX.settings && typeof ZVX.settings === 'object' ? ZVX.settings : {}; }

  /** The settings of a new document, from the application defaults. */
  function defaultDocSettings() {
    var app = appSettings();
    var str = function (k) { return typeof app[k] === 'string' ? app[k] : ''; };
    var num = function (k, d) { return isNum(app[k]) ? app[k] : d; };
    return {
      fontBody: str('fontBody'),
      fontMono: str('fontMono'),
      fontSize: 0,
      fontScale: 1,
      marginX: num('marginX', 12),
      marginY: num('marginY', 10),
      printMarginX: num('printMarginX', 0),
      printMarginY: num('printMarginY', 10),
      spMarginX: num('spMarginX', 16),
      spMarginY: num('spMarginY', 16),
      spFontScale: num('spFontScale', 1),
      orientation: app.defaultOrientation === 'landscape' ? 'landscape' : 'portrait',
      paper: typeof app.defaultPaper === 'string' && has(PAPER, app.defaultPaper) ? app.defaultPaper : 'a4',
      pageWidth: 0,
      screenWidth: 0,
      pageNum: true,
      pageNumPos: 'center',
      pageNumFmt: 'n/m',
      pageText: '',
      pageTextPos: 'bottom-right',
      pageTextFont: ''
    };
  }

  function oneOf(v, list, d) { return list.indexOf(v) >= 0 ? v : d; }

  /**
   * Reads the stored settings of a file key by key. Every key is copied on
   * its own: a setting added later must be added here, or a document loses
   * it when it is opened and saved.
   */
  function readDocSettings(stored) {
    var src = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
    var def = defaultDocSettings();
    var out = {};
    out.fontBody = typeof src.fontBody === 'string' ? src.fontBody : '';
    out.fontMono = typeof src.fontMono === 'string' ? src.fontMono : '';
    out.fontSize = numOr(src.fontSize, 0);
    out.fontScale = clampFontScale(src.fontScale);
    Object.keys(MARGIN_DEFAULTS).forEach(function (k) { out[k] = numOr(src[k], def[k]); });
    out.spFontScale = clampFontScale(numOr(src.spFontScale, def.spFontScale));
    out.orientation = src.orientation === 'landscape' ? 'landscape' : 'portrait';
    // A missing paper is A4 (it is left out at A4); an unknown one is the default.
    if (src.paper === undefined) out.paper = 'a4';
    else out.paper = typeof src.paper === 'string' && has(PAPER, src.paper) ? src.paper : def.paper;
    out.pageWidth = isNum(src.pageWidth) ? src.pageWidth : 0;
    out.screenWidth = isNum(src.screenWidth) ? src.screenWidth : 0;
    out.pageNum = src.pageNum !== false;
    out.pageNumPos = oneOf(src.pageNumPos, Object.keys(NUM_BOX), 'center');
    out.pageNumFmt = oneOf(src.pageNumFmt, Object.keys(NUM_FMT), 'n/m');
    out.pageText = typeof src.pageText === 'string' ? src.pageText : '';
    out.pageTextPos = oneOf(src.pageTextPos, TEXT_POS, 'bottom-right');
    out.pageTextFont = typeof src.pageTextFont === 'string' ? src.pageTextFont : '';
    return out;
  }

  /**
   * The settings as written into the meta, in the order the object holds
   * them: the paper keys are left out at their defaults, so that documents
   * that never touched them do not change when opened and saved.
   */
  function writeDocSettings(settings) {
    var s = settings && typeof settings === 'object' ? settings : defaultDocSettings();
    var out = {};
    Object.keys(s).forEach(function (k) {
      var v = s[k];
      if (v === undefined) return;
      if (k === 'paper' && (typeof v !== 'string' || !has(PAPER, v) || v === 'a4')) return;
      if ((k === 'pageWidth' || k === 'screenWidth') && !(isNum(v) && v >= PAGE_W_MIN)) return;
      out[k] = v;
    });
    return out;
  }

  /* }================================================================== */

  /* {==================================================================
     CSS: body variables and the @page rule
     =================================================================== */

  function cleanFont(v) { return String(v === null || v === undefined ? '' : v).replace(/[;{}<>]/g, '').trim(); }

  /** A text as a CSS string that can end neither the rule nor the style element. */
  function cssString(text) {
    return '"' + String(text).replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/[\r\n]+/g, ' ')
      .replace(/</g, '\\3c ').replace(/>/g, '\\3e ') + '"';
  }

  /** The document's @page rule: paper, orientation, page numbers, margin text. */
  function pageAtRule(settings) {
    var s = settingsOf(settings);
    var body = cleanFont(s.fontBody);
    var out = '@page{ size:' + PAPER_CSS[paperKey(s)] + ' ' + (isLandscape(s) ? 'landscape' : 'portrait') +
      '; margin:' + PAGE_MARGIN_MM + 'mm;';
    if (s.pageNum !== false) {
      out += ' ' + (NUM_BOX[s.pageNumPos] || NUM_BOX.center) + '{ content:' + (NUM_FMT[s.pageNumFmt] || NUM_FMT['n/m']) +
        '; font-family:' + (body || DEFAULT_PAGE_FONT) + '; font-size:9pt; color:#666; }';
    }
    var text = String(s.pageText === null || s.pageText === undefined ? '' : s.pageText).trim();
    if (text) {
      var pos = TEXT_POS.indexOf(s.pageTextPos) >= 0 ? s.pageTextPos : 'bottom-right';
      out += ' @' + pos + '{ content:' + cssString(text) + '; font-family:' +
        (cleanFont(s.pageTextFont) || body || DEFAULT_PAGE_FONT) + '; font-size:9pt; color:#666; }';
    }
    return out + ' }';
  }

  function lengthOr(v, unit) {
    if (v === '' || v === null || v === undefined) return '';
    var n = Number(v);
    return isFinite(n) ? n + unit : '';
  }

  /**
   * The body variables of the settings, in their order, as [name, value]
   * pairs; an empty value means the variable is removed. Variables that only
   * some documents need are empty at their stylesheet defaults, so documents
   * that never use them do not change when opened and saved.
   */
  function settingsVars(settings) {
    var s = settingsOf(settings);
    var scale = clampFontScale(s.fontScale);
    var spScale = clampFontScale(s.spFontScale);
    var pw = pageWidthFor(s);
    var sheetH = printableMm(s).h;
    var sw = screenWidthFor(s);
    return [
      ['--font-body', typeof s.fontBody === 'string' ? s.fontBody : ''],
      ['--zvx-font-mono', typeof s.fontMono === 'string' ? s.fontMono : ''],
      ['--font-base', Number(s.fontSize) > 0 ? Number(s.fontSize) + 'px' : ''],
      ['--font-mul', scale !== 1 ? String(scale) : ''],
      ['--pg-mx', lengthOr(s.marginX, 'mm')],
      ['--pg-my', lengthOr(s.marginY, 'mm')],
      ['--pg-mx-print', lengthOr(s.printMarginX, 'mm')],
      ['--pg-my-print', lengthOr(s.printMarginY, 'mm')],
      ['--pg-mx-sp', lengthOr(s.spMarginX, 'px')],
      ['--pg-my-sp', lengthOr(s.spMarginY, 'px')],
      ['--font-mul-sp', spScale !== 1 ? String(spScale) : ''],
      ['--page-w', pw + 'px'],
      ['--print-zoom', pw !== stdPageWidth(s) ? String(Math.round(printZoomFor(s) * 10000) / 10000) : ''],
      ['--print-sheet-h', Math.abs(sheetH - DEFAULT_SHEET_H_MM) < 0.01 ? '' : Math.round(sheetH * 10) / 10 + 'mm'],
      ['--screen-w', sw ? sw + 'px' : '']
    ];
  }

  function writeVars(el, vars) {
    vars.forEach(function (v) { el.style.removeProperty(v[0]); });
    vars.forEach(function (v) { if (v[1] !== '') el.style.setProperty(v[0], v[1]); });
    if (el.getAttribute('style') === '') el.removeAttribute('style');
  }

  /**
   * Writes the settings variables onto a body element. They are removed and
   * set again in their fixed order, so the inline style (which the export
   * copies into the saved body) reads the same after every open and save.
   * A body that already reads as the write would leave it is not touched:
   * each write makes the engine style the whole document again.
   */
  function applyVars(body, settings) {
    var vars = settingsVars(settings);
    var fresh = body.ownerDocument.createElement('div');
    writeVars(fresh, vars);
    if (body.getAttribute('style') === fresh.getAttribute('style')) return;
    writeVars(body, vars);
  }

  function appMonoFont(settings) {
    var s = settingsOf(settings);
    return typeof s.fontMono === 'string' && s.fontMono.trim() ? s.fontMono : APP_MONO_FALLBACK;
  }

  /* }================================================================== */

  ZVX.numOr = numOr;
  ZVX.paperInfo = {
    PAPER: PAPER,
    PAPER_LABEL: PAPER_LABEL,
    PAGE_MARGIN_MM: PAGE_MARGIN_MM,
    PAGE_W_MIN: PAGE_W_MIN,
    PAGE_W_MAX: PAGE_W_MAX,
    paperKey: paperKey,
    printableMm: printableMm,
    stdPageWidth: stdPageWidth,
    pageWidthFor: pageWidthFor,
    printZoomFor: printZoomFor,
    effectivePrintZoom: effectivePrintZoom,
    screenWidthFor: screenWidthFor
  };
  // Shared with the document model (js/document), not a public surface.
  ZVX.docSettings = {
    KEYS: SETTING_KEYS,
    defaults: defaultDocSettings,
    read: readDocSettings,
    write: writeDocSettings,
    clampFontScale: clampFontScale,
    pageAtRule: pageAtRule,
    vars: settingsVars,
    applyVars: applyVars,
    appMonoFont: appMonoFont
  };
})();
