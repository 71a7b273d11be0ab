// Referenced files: the reference written into a saved document for an
// absolute path (relative to the document when it has a path), the way back
// from a reference to the absolute path, and the re-reading of referenced
// images after a document is opened.
//
// Paths take this platform's form: absolute paths begin with "/", "/" is
// the only separator, and names compare case-sensitively. A backslash is an
// ordinary character of a file name here and is never turned into a slash.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DISPLAY_LIMIT = 1600;
  var NOT_REF = /^(data:|http:|https:|blob:|asset:|#|\/\/)/i;
  // Embedded sources (megabytes each in a document with photos) are passed
  // over by the selector instead of being read into the page to be tested.
  function notEmbedded(attr) { return ':not([' + attr + '^="data:" i])'; }

  function docPath() { return ZVX.doc && ZVX.doc.path ? String(ZVX.doc.path) : ''; }

  /** Whether a value refers to a file by path (not a data, web, blob or anchor URL). */
  function isRef(v) {
    var s = String(v || '').trim();
    return s !== '' && !NOT_REF.test(s);
  }

  // "%", "#" and "?" in a file name would end the path of a URL (or start
  // an escape): they are written escaped and read back decoded.
  function encodePart(s) { return String(s).replace(/[%#?]/g, encodeURIComponent); }
  function decodePart(s) { try { return decodeURIComponent(s); } catch (e) { return s; } }

  /** "file://" and the absolute path. */
  function fileUrl(abs) { return 'file:///' + String(abs).replace(/^\/+/, '').split('/').map(encodePart).join('/'); }

  /**
   * The reference of target written into the document at docFile: "./x.png",
   * "../img/x.png", or a file URL when either path is not absolute.
   */
  function relativeRef(docFile, target) {
    var t = String(target);
    if (t.charAt(0) !== '/' || String(docFile).charAt(0) !== '/') return fileUrl(t);
    var from = String(docFile).split('/').slice(1, -1);   // the document's folders
    var to = t.split('/').slice(1);
    var common = 0;
    while (common < from.length && common < to.length - 1 && from[common] === to[common]) common++;
    var ups = from.length - common;
    var parts = [];
    for (var i = 0; i < ups; i++) parts.push('..');
    var rel = parts.concat(to.slice(common).map(encodePart)).join('/');
    return ups ? rel : './' + rel;
  }

  /**
   * The reference written for an absolute path.
   * @param {string} abs
   */
  function imgToRefSrc(abs) {
    var d = docPath();
    return d ? relativeRef(d, abs) : fileUrl(abs);
  }

  /**
   * The absolute path of a reference, "" when it cannot be resolved (a
   * relative reference of an unsaved document, a file URL naming a host).
   * @param {string} docFile  the document's path, or ""
   * @param {string} ref
   */
  function imgResolveAbs(docFile, ref) {
    var r = String(ref || '').trim();
    if (/^file:\/\//i.test(r)) {
      var rest = r.slice(7).replace(/^localhost(?=\/)/i, '');
      try { rest = decodeURIComponent(rest); } catch (e) { /* an undecodable path is taken as written */ }
      return rest.charAt(0) === '/' ? rest : '';
    }
    if (r.charAt(0) === '/') return r;
    if (!docFile) return '';
    var parts = String(docFile).split('/').slice(0, -1);
    r.split('/').forEach(function (c) {
      if (c === '..') { if (parts.length > 1) parts.pop(); } else if (c !== '.' && c !== '') parts.push(decodePart(c));
    });
    return parts.join('/') || '/';
  }

  /* {==================================================================
     Re-reading after opening
     =================================================================== */

  function each(doc, sel, fn) { Array.prototype.forEach.call(doc.querySelectorAll(sel), fn); }

  /** Resolves the file's display copy (at most 1600 px), or null when it cannot be read. */
  function displayCopy(path) {
    return Promise.resolve().then(function () { return ZVX.host.readFileDataUrl(path); }).then(function (url) {
      if (typeof url !== 'string' || !/^data:/i.test(url)) return null;
      return ZVX.imgResizeDataUrl(url, DISPLAY_LIMIT);
    }).then(null, function () { return null; });
  }

  /**
   * Records the absolute paths of referenced video, audio and attachments
   * (never read: they can be very large) and shows referenced posters.
   * @returns {Promise<void>}
   */
  function mediaHydrateRefs(doc, docFile) {
    if (!doc || !ZVX.host || !ZVX.host.isNative) return Promise.resolve();
    each(doc, 'video[src]' + notEmbedded('src') + ', audio[src]' + notEmbedded('src') + ', a[download][href]' + notEmbedded('href'), function (el) {
      var ref = el.getAttribute(el.localName === 'a' ? 'href' : 'src');
      var abs = isRef(ref) ? imgResolveAbs(docFile, ref) : '';
      if (abs) el.setAttribute('data-zvx-abspath', abs);
    });
    var posters = [];
    each(doc, 'video[poster]' + notEmbedded('poster'), function (v) {
      var ref = v.getAttribute('poster');
      var abs = isRef(ref) ? imgResolveAbs(docFile, ref) : '';
      if (!abs) return;
      posters.push(displayCopy(abs).then(function (url) {
        if (!url) return;
        v.setAttribute('poster', url);
        v.setAttribute('data-zvx-posterabs', abs);
      }));
    });
    return Promise.all(posters).then(function () {});
  }

  /**
   * Re-reads the referenced images of a document just opened: each shows a
   * display copy and keeps its absolute path for the next save. A reference
   * that cannot be resolved or read stays as it is.
   * @returns {Promise<void>}
   */
  function imgHydrateRefs(doc, docFile) {
    if (!doc || !ZVX.host || !ZVX.host.isNative) return Promise.resolve();
    var media = mediaHydrateRefs(doc, docFile);
    var images = [];
    each(doc, 'img[src]' + notEmbedded('src'), function (img) {
      var ref = img.getAttribute('src');
      var abs = isRef(ref) ? imgResolveAbs(docFile, ref) : '';
      if (!abs) return;
      images.push(displayCopy(abs).then(function (url) {
        if (!url || img.getAttribute('src') !== ref) return;
        img.setAttribute('src', url);
        img.setAttribute('data-zvx-abspath', abs);
      }));
    });
    return Promise.all([media].concat(images)).then(function () {});
  }

  /* }================================================================== */

  ZVX.imgToRefSrc = imgToRefSrc;
  ZVX.imgResolveAbs = imgResolveAbs;
  ZVX.imgHydrateRefs = imgHydrateRefs;
  ZVX.mediaHydrateRefs = mediaHydrateRefs;
  ZVX.imgRefs = { isRef: isRef, relativeRef: relativeRef, fileUrl: fileUrl };
})();
