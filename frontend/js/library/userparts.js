// The user-part library (ZVX.userParts): parts saved under a name to be
// inserted again into any document, one record each in the app-data
// folder's Parts library (native list_user_parts, save_user_part,
// delete_user_part), and the building of a record's HTML from selected
// parts with every image embedded.
//
// The list is kept in memory because the insert-part dialog is built
// synchronously; it is re-read at start-up and after each save or delete.
// Records come from a folder the user may fill by hand: their HTML goes
// into a document only through the insert road, which cleans it.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var VERSION = 1;
  var TARGET_DPI = 300;
  var DPI_SLACK = 1.02;
  var DEFAULT_NAME = 'パーツ';
  var NAME_TEXT_MAX = 12;

  var cache = [];

  function fn(obj, name) { return !!obj && typeof obj[name] === 'function'; }
  function nonEmptyText(v) { return typeof v === 'string' && v !== ''; }
  function targetDpi() { return typeof ZVX.IMG_TARGET_DPI === 'number' ? ZVX.IMG_TARGET_DPI : TARGET_DPI; }
  function dpiSlack() { return typeof ZVX.IMG_DPI_SLACK === 'number' ? ZVX.IMG_DPI_SLACK : DPI_SLACK; }

  function byName(a, b) {
    var x = typeof a.name === 'string' ? a.name : '', y = typeof b.name === 'string' ? b.name : '';
    return ZVX.compareJapanese(x, y);
  }

  /** Re-reads the records; a failing list gives an empty library. */
  function load() {
    return ZVX.host.invoke('list_user_parts', {}).then(null, function () { return []; }).then(function (list) {
      cache = (Array.isArray(list) ? list : []).filter(function (r) {
        return !!r && typeof r === 'object' && !Array.isArray(r) && nonEmptyText(r.id) && nonEmptyText(r.html);
      }).sort(byName);
      return cache;
    });
  }

  function list() { return cache; }

  function byId(id) {
    for (var i = 0; i < cache.length; i++) if (cache[i].id === id) return cache[i];
    return null;
  }

  function newId() {
    var rand = '';
    while (rand.length < 6) rand += Math.random().toString(36).slice(2);
    return 'up-' + Date.now().toString(36) + '-' + rand.slice(0, 6);
  }

  /** Stores a copy of the record (version, id and times filled in) and re-reads the library. */
  function save(record) {
    var now = new Date().toISOString();
    var rec = Object.assign({}, record);
    if (rec.v === undefined) rec.v = VERSION;
    if (!nonEmptyText(rec.id)) rec.id = newId();
    if (!nonEmptyText(rec.createdAt)) rec.createdAt = now;
    rec.updatedAt = now;
    return ZVX.host.invoke('save_user_part', { part: rec }).then(load).then(function () { return rec; });
  }

  function remove(id) {
    return ZVX.host.invoke('delete_user_part', { id: String(id) }).then(load).then(function () { return null; });
  }

  /** Saves the record under another name; the same id, so its file is replaced. */
  function rename(id, name) {
    var rec = byId(id);
    if (!rec) return Promise.resolve(null);
    return save(Object.assign({}, rec, { name: String(name) }));
  }

  // ---- Building a record from selected parts -------------------------------

  function inDocument(el) {
    return !!el && el.nodeType === 1 && !!el.ownerDocument && el.ownerDocument.contains(el);
  }

  function given(elements) {
    return Array.isArray(elements) ? elements : elements ? Array.prototype.slice.call(elements) : [];
  }

  function liveElements(elements) { return given(elements).filter(inDocument); }

  function imagesOf(el) {
    return el.localName === 'img' ? [el] : Array.prototype.slice.call(el.querySelectorAll('img'));
  }

  /** The copy cleaned as anything that leaves this document: no active content, no editing marks. */
  function cleanCopy(copy) {
    var holder = copy.ownerDocument.createElement('template');
    holder.content.appendChild(copy);
    if (fn(ZVX, 'sanitize')) ZVX.sanitize(holder);
    var root = holder.content.firstElementChild;
    if (!root) return null;
    root.removeAttribute('data-zvx-empty');
    Array.prototype.forEach.call(root.querySelectorAll('[data-zvx-empty]'), function (e) {
      e.removeAttribute('data-zvx-empty');
    });
    Array.prototype.forEach.call(root.querySelectorAll('[data-zvx-runtime]'), function (e) { e.remove(); });
    return root;
  }

  // An image that refers to a file is read again whole: the editor shows
  // only a copy reduced for the screen. A file that cannot be read leaves
  // that copy.
  function fullSource(copy) {
    var src = copy.getAttribute('src') || '';
    var path = copy.getAttribute('data-zvx-abspath');
    if (path === null) return Promise.resolve(src);
    copy.removeAttribute('data-zvx-abspath');
    if (!fn(ZVX.host, 'readFileDataUrl')) return Promise.resolve(src);
    return Promise.resolve().then(function () { return ZVX.host.readFileDataUrl(path); }).then(function (url) {
      return typeof url === 'string' && url !== '' ? url : src;
    }, function () { return src; });
  }

  function printInfo(live, src, natural) {
    var info = null;
    if (fn(ZVX, 'imgPrintInfo')) {
      try { info = ZVX.imgPrintInfo(live, src, natural); } catch (e) { info = null; }
    }
    var dpi = info && typeof info.dpi === 'number' && isFinite(info.dpi) ? info.dpi : 0;
    // SVG and GIF images are never re-encoded.
    var resizable = !!info && !info.noResize && !/^data:image\/(svg|gif)/i.test(src);
    return { info: info, dpi: dpi, resizable: resizable };
  }

  function serialise(copies) {
    // Read again at every insert: a code block's leading line break must survive the parser.
    return copies.map(function (c) { return ZVX.leadBreaks.outerHtml(c); }).join('\n').trim();
  }

  /**
   * The record HTML of the given parts with their images embedded, or null
   * when none is still in the document: {html, atDpi, imgCount, overCount, maxDpi}.
   */
  function build(elements) {
    var els = liveElements(elements);
    if (!els.length) return Promise.resolve(null);
    var copies = [], pairs = [];
    els.forEach(function (el) {
      var liveImgs = imagesOf(el);
      var raw = el.cloneNode(true);
      var rawImgs = imagesOf(raw);
      var copy = cleanCopy(raw);
      if (!copy) return;
      copies.push(copy);
      for (var i = 0; i < Math.min(liveImgs.length, rawImgs.length); i++) {
        // The cleaner may have taken an image out: only those still inside count.
        if (rawImgs[i] === copy || copy.contains(rawImgs[i])) pairs.push({ live: liveImgs[i], copy: rawImgs[i] });
      }
    });
    if (!copies.length) return Promise.resolve(null);
    return Promise.all(pairs.map(function (p) { return fullSource(p.copy); })).then(function (sources) {
      // A file read again is larger than the screen copy the live image shows:
      // its resolution comes from its own pixel size.
      return Promise.all(pairs.map(function (p, i) {
        if (sources[i] === p.live.getAttribute('src') || !ZVX.imgData || !fn(ZVX.imgData, 'decode')) return null;
        return ZVX.imgData.decode(sources[i]).then(function (img) {
          return img && img.naturalWidth ? { w: img.naturalWidth, h: img.naturalHeight } : null;
        });
      })).then(function (natural) { return { sources: sources, natural: natural }; });
    }).then(function (read) {
      var sources = read.sources;
      var images = pairs.map(function (p, i) {
        var m = printInfo(p.live, sources[i], read.natural[i]);
        p.copy.setAttribute('src', sources[i]);
        return { copy: p.copy, src: sources[i], info: m.info, dpi: m.dpi, resizable: m.resizable };
      });
      var html = serialise(copies);
      var limit = targetDpi() * dpiSlack();
      var byTarget = {};
      // The record at a print resolution: a promise of its HTML (reducing
      // an image is asynchronous); 0 gives the HTML as it is.
      function atDpi(dpi) {
        var t = Math.round(Number(dpi) || 0);
        if (t <= 0) return html;
        if (Object.prototype.hasOwnProperty.call(byTarget, t)) return byTarget[t];
        byTarget[t] = Promise.all(images.map(function (im) {
          if (!im.resizable || !fn(ZVX, 'imgShrinkToTargetDpi')) return im.src;
          return Promise.resolve(ZVX.imgShrinkToTargetDpi(im.src, im.info, t)).then(function (reduced) {
            return typeof reduced === 'string' && reduced !== '' ? reduced : im.src;
          }, function () { return im.src; });
        })).then(function (srcs) {
          images.forEach(function (im, i) { im.copy.setAttribute('src', srcs[i]); });
          var out = serialise(copies);
          images.forEach(function (im) { im.copy.setAttribute('src', im.src); });
          return out;
        });
        return byTarget[t];
      }
      return {
        html: html, atDpi: atDpi, imgCount: images.length,
        overCount: images.filter(function (im) { return im.resizable && im.dpi > limit; }).length,
        maxDpi: Math.round(images.reduce(function (m, im) { return Math.max(m, im.dpi); }, 0))
      };
    });
  }

  function htmlOf(elements) {
    return build(elements).then(function (b) { return b ? b.html : ''; });
  }

  /** A size for people: bytes, whole kilobytes, or megabytes with one decimal. */
  function sizeText(v) {
    var n = typeof v === 'number' ? Math.max(0, v) : new TextEncoder().encode(String(v === undefined || v === null ? '' : v)).length;
    if (n < 1024) return n + ' バイト';
    if (n < 1024 * 1024) return Math.round(n / 1024) + ' KB';
    return (n / (1024 * 1024)).toFixed(1) + ' MB';
  }

  /** "header" or "footer" for one page header or footer, else ''. */
  function singletonOf(elements) {
    var els = liveElements(elements);
    if (given(elements).length !== 1 || els.length !== 1 || !fn(ZVX, 'partOf')) return '';
    var def = ZVX.partOf(els[0]);
    var s = def && def.singleton;
    return s === 'header' || s === 'footer' ? s : '';
  }

  /** The name offered for saving: the first part's label, the count of the others, the start of its text. */
  function defaultName(elements) {
    var els = liveElements(elements);
    if (!els.length) return DEFAULT_NAME;
    var def = fn(ZVX, 'partOf') ? ZVX.partOf(els[0]) : null;
    var name = def && nonEmptyText(def.label) ? def.label : DEFAULT_NAME;
    if (els.length > 1) name += ' ほか' + (els.length - 1) + '個';
    var text = String(els[0].textContent || '').replace(/\s+/g, ' ').trim();
    if (text) name += '（' + Array.from(text).slice(0, NAME_TEXT_MAX).join('') + '）';
    return name;
  }

  ZVX.userParts = {
    load: load, list: list, byId: byId, save: save, remove: remove, rename: rename,
    build: build, htmlOf: htmlOf, sizeText: sizeText, singletonOf: singletonOf, defaultName: defaultName,
    newId: newId
  };
})();
