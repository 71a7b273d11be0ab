// Image rules shared by every image-bearing editor and the save road: the
// image tag, downscaling a data URL, sizes for people, and the print
// resolution of an embedded image against a 300 dpi target.
//
// Invariants:
// - GIF and SVG sources are never re-encoded (animation and vectors would
//   be lost); every failure of decoding or encoding returns the input.
// - Nothing here touches the document: callers decide what is written.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var TARGET_DPI = 300;
  var DPI_SLACK = 1.02;
  var ZOOM_VIEW_PX = 1600;
  var DPI_STEPS = [100, 150, 200, 250, 300, 400, 600];
  var JPEG_QUALITY = 0.85;
  var MIB = 1024 * 1024;
  // Printable widths of the two design page widths when the paper module is missing.
  var PRINTABLE_FALLBACK = { 960: 182, 1420: 269 };

  /** The MIME type of a data URL ("image/png"), or "". */
  function dataUrlType(src) {
    var m = /^data:([^;,]*)/i.exec(String(src || ''));
    return m ? m[1].toLowerCase() : '';
  }

  function isDataUrl(src) { return /^data:/i.test(String(src || '')); }

  /**
   * The decoded size of a data URL in bytes. Base64: three bytes per four
   * characters, less one per "=" of padding (a 40-byte file is 56
   * characters, not 42 bytes); blanks between the characters do not count.
   * Without ";base64" the data is percent-encoded text.
   */
  function dataUrlBytes(src) {
    var s = String(src || '');
    var i = s.indexOf(',');
    if (i < 0) return 0;
    var data = s.slice(i + 1);
    if (!/;base64$/i.test(s.slice(0, i))) {
      var n = 0;
      for (var k = 0; k < data.length; k++) {
        if (data.charAt(k) === '%' && /^[0-9a-f]{2}$/i.test(data.substr(k + 1, 2))) { n++; k += 2; continue; }
        var c = data.charCodeAt(k);
        if (c >= 0xd800 && c <= 0xdbff && k + 1 < data.length) { n += 4; k++; } else n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
      }
      return n;
    }
    var len = data.replace(/[\s]+/g, '').length;
    var m = /(=+)$/.exec(data.replace(/[\s]+$/, ''));
    var pad = m ? Math.min(2, m[1].length) : 0;
    return Math.max(0, Math.floor(len * 3 / 4) - pad);
  }

  /** A size as the image picker shows it: MB with two decimals, whole KB, else B. */
  function sizeText(bytes) {
    var n = Math.max(0, Number(bytes) || 0);
    if (n >= MIB) return (n / MIB).toFixed(2) + ' MB';
    if (n >= 1024) return Math.round(n / 1024) + ' KB';
    return Math.round(n) + ' B';
  }

  /**
   * The HTML of one image. ORDER: class, src, data-zvx-abspath, alt.
   * @param {string} src  "" writes the placeholder
   * @param {string} [alt]
   * @param {string} [absPath]
   * @param {string} [cls]
   */
  function imgTag(src, alt, absPath, cls) {
    var esc = ZVX.esc;
    return '<img' + (cls ? ' class="' + esc(cls) + '"' : '') +
      ' src="' + esc(src || ZVX.IMG_PLACEHOLDER || '') + '"' +
      (absPath ? ' data-zvx-abspath="' + esc(absPath) + '"' : '') +
      ' alt="' + esc(alt || '') + '" />';
  }

  /** Resolves the decoded image element of a source, or null. */
  function decode(src) {
    return new Promise(function (resolve) {
      var img = new Image();
      var done = false;
      function finish(v) { if (!done) { done = true; resolve(v); } }
      img.onload = function () { finish(img); };
      img.onerror = function () { finish(null); };
      try { img.src = String(src); } catch (e) { finish(null); }
    });
  }

  /**
   * Downscales a data URL to a long edge of at most limit pixels.
   * PNG and WebP become PNG, everything else JPEG at quality 0.85.
   * @param {string} src
   * @param {number} limit  0 leaves the image as it is
   * @returns {Promise<string>}
   */
  function imgResizeDataUrl(src, limit) {
    var input = String(src || '');
    var type = dataUrlType(input);
    var max = Math.floor(Number(limit) || 0);
    if (max <= 0 || !/^image\//.test(type) || /gif|svg/.test(type)) return Promise.resolve(input);
    return decode(input).then(function (img) {
      if (!img) return input;
      var w = img.naturalWidth, h = img.naturalHeight;
      var long = Math.max(w, h);
      if (!long || long <= max) return input;
      var k = max / long;
      var cw = Math.max(1, Math.round(w * k)), ch = Math.max(1, Math.round(h * k));
      try {
        var canvas = document.createElement('canvas');
        canvas.width = cw;
        canvas.height = ch;
        var ctx = canvas.getContext('2d');
        ctx.imageSmoothingQuality = 'high';
        ctx.drawImage(img, 0, 0, cw, ch);
        var out = /png|webp/.test(type) ? canvas.toDataURL('image/png') : canvas.toDataURL('image/jpeg', JPEG_QUALITY);
        return /^data:image\//.test(out) ? out : input;
      } catch (e) {
        return input;
      }
    });
  }

  /* {==================================================================
     Files of the page (without the native host)
     =================================================================== */

  /** Reads a page File as a data URL. */
  function readBlob(file) {
    return new Promise(function (resolve, reject) {
      var fr = new FileReader();
      fr.onload = function () { resolve(String(fr.result)); };
      fr.onerror = function () { reject(fr.error || new Error('read')); };
      fr.readAsDataURL(file);
    });
  }

  /**
   * Lets a picker take a file dropped on it and one chosen in its hidden
   * file input; only without the native host, whose drop window hands
   * paths over instead.
   * @param {Element} pick
   * @param {HTMLInputElement} input
   * @param {function(File)} onFile
   */
  function wirePageFiles(pick, input, onFile) {
    var native = function () { return !!(ZVX.host && ZVX.host.isNative); };
    input.addEventListener('change', function () {
      var f = input.files && input.files[0];
      input.value = '';
      if (f) onFile(f);
    });
    pick.addEventListener('dragover', function (e) {
      if (native() || !e.dataTransfer || Array.prototype.indexOf.call(e.dataTransfer.types || [], 'Files') < 0) return;
      e.preventDefault();
      e.stopPropagation();
      pick.classList.add('drag');
    });
    pick.addEventListener('dragleave', function () { pick.classList.remove('drag'); });
    pick.addEventListener('drop', function (e) {
      pick.classList.remove('drag');
      if (native()) return;
      var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (!f) return;
      e.preventDefault();
      e.stopPropagation();
      onFile(f, true);
    });
  }

  /* }================================================================== */

  /* {==================================================================
     Print resolution
     =================================================================== */

  function settings() { return ZVX.doc && ZVX.doc.settings ? ZVX.doc.settings : {}; }

  /** The design page width: --page-w of the page (else of the body), else the paper's width. */
  function pageWidth(doc) {
    var d = doc || (ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null);
    var els = d ? [d.querySelector('.page'), d.body] : [];
    for (var i = 0; i < els.length; i++) {
      if (!els[i]) continue;
      var view = els[i].ownerDocument.defaultView;
      var v = parseFloat((view ? view.getComputedStyle(els[i]).getPropertyValue('--page-w') : '') ||
        els[i].style.getPropertyValue('--page-w'));
      if (isFinite(v) && v > 0) return v;
    }
    if (ZVX.paperInfo && typeof ZVX.paperInfo.pageWidthFor === 'function') return ZVX.paperInfo.pageWidthFor(settings());
    return 960;
  }

  /**
   * Printed millimetres per CSS pixel of the document's page.
   * @param {Document} [doc]  the editing frame's document
   */
  function imgPageMmPerPx(doc) {
    var w = pageWidth(doc);
    var mm;
    if (ZVX.paperInfo && typeof ZVX.paperInfo.printableMm === 'function') mm = ZVX.paperInfo.printableMm(settings()).w;
    else mm = PRINTABLE_FALLBACK[w] || w * 182 / 960;
    return mm / w;
  }

  /** Resolves {w, h}: the natural size of a source, both 0 when it cannot be decoded. */
  function imgNaturalSize(src) {
    return decode(src).then(function (img) {
      return img ? { w: img.naturalWidth, h: img.naturalHeight } : { w: 0, h: 0 };
    });
  }

  function docZoom() {
    var z = ZVX.editor && typeof ZVX.editor.getDocZoom === 'function' ? Number(ZVX.editor.getDocZoom()) : 1;
    return isFinite(z) && z > 0 ? z : 1;
  }

  /**
   * The print resolution of an image element shown in the document.
   * @param {HTMLImageElement} img
   * @param {string} [src]  the source that will be saved
   * @param {{w:number,h:number}} [natural]  the pixel size of src, when the element shows another copy
   * @returns {{dpi:number, nat:{w:number,h:number}, cssW:number, zoomable:boolean, noResize:boolean}}
   */
  function imgPrintInfo(img, src, natural) {
    var box = ZVX.geometry && ZVX.geometry.box ? ZVX.geometry.box(img) : img.getBoundingClientRect();
    var cssW = box.width / docZoom();
    var zoomable = !!(img.closest && img.closest('.zvx-imgzoom'));
    var measured = zoomable ? Math.max(cssW, ZVX.IMG_ZOOM_VIEW_PX) : cssW;
    // `natural`: the pixel size of `src` when it is not what the element shows
    // (a file read again at full size behind a reduced screen copy).
    var nat = natural && natural.w > 0 ? { w: natural.w, h: natural.h }
      : { w: img.naturalWidth || 0, h: img.naturalHeight || 0 };
    var inches = measured * imgPageMmPerPx(img.ownerDocument) / 25.4;
    var dpi = nat.w && inches ? nat.w / inches : 0;
    var type = dataUrlType(src === undefined ? img.getAttribute('src') : src);
    var noResize = /svg|gif/.test(type) || (zoomable && !ZVX.IMG_ZOOM_VIEW_PX);
    return { dpi: dpi, nat: nat, cssW: cssW, zoomable: zoomable, noResize: noResize };
  }

  /**
   * The source downscaled to the target resolution, or unchanged when it is
   * not above it (with the slack).
   * @returns {Promise<string>}
   */
  function imgShrinkToTargetDpi(src, info, targetDpi) {
    var t = Number(targetDpi) > 0 ? Number(targetDpi) : TARGET_DPI;
    if (!info || info.noResize || !(info.dpi > t * ZVX.IMG_DPI_SLACK)) return Promise.resolve(src);
    var long = Math.max(info.nat.w, info.nat.h);
    var limit = Math.max(1, Math.round(long * t / info.dpi));
    return imgResizeDataUrl(src, limit).then(null, function () { return src; });
  }

  /** The dpi steps strictly below the image's rounded dpi. */
  function imgDpiChoices(dpi) {
    var d = Math.round(Number(dpi) || 0);
    return DPI_STEPS.filter(function (s) { return s < d; });
  }

  /* }================================================================== */

  ZVX.IMG_TARGET_DPI = TARGET_DPI;
  ZVX.IMG_DPI_SLACK = DPI_SLACK;
  ZVX.IMG_ZOOM_VIEW_PX = ZOOM_VIEW_PX;
  ZVX.IMG_DPI_STEPS = DPI_STEPS.slice();
  ZVX.imgTag = imgTag;
  ZVX.imgResizeDataUrl = imgResizeDataUrl;
  ZVX.imgPageMmPerPx = imgPageMmPerPx;
  ZVX.imgNaturalSize = imgNaturalSize;
  ZVX.imgPrintInfo = imgPrintInfo;
  ZVX.imgShrinkToTargetDpi = imgShrinkToTargetDpi;
  ZVX.imgDpiChoices = imgDpiChoices;
  ZVX.imgData = { type: dataUrlType, isDataUrl: isDataUrl, bytes: dataUrlBytes, sizeText: sizeText, decode: decode,
    readBlob: readBlob, wirePageFiles: wirePageFiles };
})();
