// The video service's functions (ZVX.yt): reading a video id and start out
// of whatever the user pastes (a watch or share URL, a short, an embed
// code), times such as "1:30" or "1m30s", watch and thumbnail URLs, and the
// best thumbnail that loads.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // The service's host names.
  var HOSTS = {
    main: 'www.youtube.com', mainBare: 'youtube.com', short: 'youtu.be', privacy: 'youtube-nocookie.com',
    thumb: 'i.ytimg.com', thumbAlt: 'img.youtube.com'
  };
  var ID_RE = /^[A-Za-z0-9_-]{11}$/;
  var THUMB_WAIT_MS = 8000;
  var PATH_ID = /^\/(shorts|embed|live|v|e)\/([^/?#]+)/;

  /**
   * Seconds of a time text: "90", "1m30s", "1:30", "1:02:03"; 0 for "",
   * NaN for anything else.
   */
  function time(text) {
    var t = String(text === undefined || text === null ? '' : text).trim().toLowerCase();
    if (!t) return 0;
    if (/^\d+$/.test(t)) return Number(t);
    var m = /^(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s)?$/.exec(t);
    if (m && (m[1] || m[2] || m[3])) return (Number(m[1]) || 0) * 3600 + (Number(m[2]) || 0) * 60 + (Number(m[3]) || 0);
    m = /^(\d+):(\d{1,2})$/.exec(t);
    if (m) return Number(m[1]) * 60 + Number(m[2]);
    m = /^(\d+):(\d{1,2}):(\d{1,2})$/.exec(t);
    if (m) return Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]);
    return NaN;
  }

  function pad2(n) { return (n < 10 ? '0' : '') + n; }

  /** "1:30", "1:02:03", or "" for 0 or less. */
  function fmt(sec) {
    var s = Math.floor(Number(sec) || 0);
    if (s <= 0) return '';
    var h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    return h ? h + ':' + pad2(m) + ':' + pad2(r) : m + ':' + pad2(r);
  }

  /**
   * The id, start and whether it is a short video, or null.
   * @param {string} text  a URL, a bare id or a pasted embed code
   * @returns {{id:string, start:number, short:boolean}|null}
   */
  function parse(text) {
    var t = String(text || '').trim();
    var frame = /<iframe\b[^>]*\ssrc\s*=\s*(["'])(.*?)\1/i.exec(t);
    if (frame) t = frame[2];
    t = t.replace(/&amp;/g, '&').trim();
    if (ID_RE.test(t)) return { id: t, start: 0, short: false };
    if (!/^[a-z][a-z0-9+.-]*:/i.test(t)) t = 'https://' + t.replace(/^\/\//, '');
    var u;
    try { u = new URL(t); } catch (e) { return null; }
    var host = u.hostname.toLowerCase().replace(/^(www\.|m\.|music\.)/, '');
    var id = '', short = false;
    if (host === HOSTS.short) {
      id = u.pathname.split('/')[1] || '';
    } else if (host === HOSTS.mainBare || host === HOSTS.privacy) {
      var p = PATH_ID.exec(u.pathname);
      if (p) { id = p[2]; short = p[1] === 'shorts'; } else id = u.searchParams.get('v') || '';
    } else {
      return null;
    }
    if (!ID_RE.test(id)) return null;
    var frag = /(?:^|&)t=([^&]*)/.exec(u.hash.replace(/^#/, ''));
    var raw = u.searchParams.get('t') || u.searchParams.get('start') || (frag ? frag[1] : '');
    var start = time(raw);
    return { id: id, start: start > 0 ? start : 0, short: short };
  }

  function watchUrl(id, start) {
    var s = Math.floor(Number(start) || 0);
    return 'https://' + HOSTS.main + '/watch?v=' + id + (s > 0 ? '&t=' + s + 's' : '');
  }

  function thumb(id, quality) { return 'https://' + HOSTS.thumb + '/vi/' + id + '/' + (quality || 'hqdefault') + '.jpg'; }

  /** Whether a source is one of the service's thumbnails. */
  function isThumb(src) {
    var m = /^https:\/\/([^/]+)(\/[^?#]*)/i.exec(String(src || ''));
    if (!m) return false;
    var host = m[1].toLowerCase();
    var t = HOSTS.thumb.split('.');
    var onThumb = host === HOSTS.thumb || new RegExp('^' + t[0].charAt(0) + '\\d' + t[0].slice(1) + '\\.' + t.slice(1).join('\\.') + '$').test(host);
    return (onThumb || host === HOSTS.thumbAlt) && /^\/(vi|vi_webp)\//.test(m[2]);
  }

  function load(src) {
    return new Promise(function (resolve) {
      var img = new Image();
      img.onload = function () { resolve(img.naturalWidth || 0); };
      img.onerror = function () { resolve(-1); };
      img.src = src;
    });
  }

  /**
   * The best thumbnail that loads: the large one when it is real (a missing
   * one comes back as a 120 px wide grey picture), else the standard one.
   * @returns {Promise<{url:string, ok:boolean}>}
   */
  function bestThumb(id) {
    var hq = thumb(id, 'hqdefault');
    var race = load(thumb(id, 'maxresdefault')).then(function (w) {
      if (w > 120) return { url: thumb(id, 'maxresdefault'), ok: true };
      return load(hq).then(function (w2) { return { url: hq, ok: w2 >= 0 }; });
    });
    var late = new Promise(function (resolve) { setTimeout(function () { resolve({ url: hq, ok: true }); }, THUMB_WAIT_MS); });
    return Promise.race([race, late]);
  }

  ZVX.yt = {
    HOSTS: HOSTS, ID_RE: ID_RE, parse: parse, time: time, fmt: fmt, watchUrl: watchUrl, thumb: thumb,
    isThumb: isThumb, bestThumb: bestThumb
  };
})();
