// Document runtime, part module ytembed: plays a YouTube video inside the
// page. The document stores only a poster with a link to the video (it
// passes the HTML cleaner and still works where no frame can play); the
// player is built here, before the link, and the stylesheet hides the link
// that follows a player. Removing the player restores the saved picture.
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  // The privacy-enhanced embed origin: the player address, the target of
  // posted messages and the origin test of received ones all use it.
  var EMBED_ORIGIN = 'https://www.youtube-nocookie.com';
  var ID_RE = /^[A-Za-z0-9_-]{11}$/;
  var ALLOW = 'accelerometer; autoplay; clipboard-write; encrypted-media; gyroscope; picture-in-picture; web-share';
  var DEFAULT_TITLE = 'YouTube 動画';
  var ANNOUNCE_MS = 250;
  var ANNOUNCE_MAX = 40;
  var LISTENING = '{"event":"listening","id":1,"channel":"widget"}';
  var CAPTIONS_OFF = '{"event":"command","func":"setOption","args":["captions","track",{}],"id":1,"channel":"widget"}';

  function noop() {}

  function directChild(host, tag, attr) {
    for (var n = host.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 1 && String(n.nodeName).toUpperCase() === tag && (!attr || n.hasAttribute(attr))) return n;
    }
    return null;
  }

  // A positive integer from the attribute's leading digits, else 0.
  function seconds(host, name) {
    var m = /^[0-9]+/.exec(host.getAttribute(name) || '');
    var n = m ? parseInt(m[0], 10) : 0;
    return n > 0 ? n : 0;
  }

  function captionMode(host) {
    var v = host.getAttribute('data-yt-cc');
    return v === 'auto' || v === 'on' ? v : 'off';
  }

  function pageOrigin(win) {
    try {
      var loc = win.location;
      var o = loc.origin || (loc.protocol + '//' + loc.host);
      return o ? String(o) : null;
    } catch (e) {
      return null;
    }
  }

  function playerUrl(win, host, id, autoplay) {
    var start = seconds(host, 'data-yt-start');
    var end = seconds(host, 'data-yt-end');
    if (end && end <= start) end = 0;
    var cc = captionMode(host);
    var p = [];
    if (autoplay) p.push('autoplay=1');
    p.push('playsinline=1', 'rel=0');
    if (start) p.push('start=' + start);
    if (end) p.push('end=' + end);
    // A single video repeats only as a one-item playlist.
    if (host.getAttribute('data-yt-loop') === '1') p.push('loop=1', 'playlist=' + id);
    if (host.getAttribute('data-yt-controls') === '0') p.push('controls=0');
    if (host.getAttribute('data-yt-fs') === '0') p.push('fs=0');
    if (cc === 'on') p.push('cc_load_policy=1');
    if (cc === 'off') {
      p.push('enablejsapi=1');
      var origin = pageOrigin(win);
      if (origin !== null) p.push('origin=' + encodeURIComponent(origin));
    }
    return EMBED_ORIGIN + '/embed/' + id + '?' + p.join('&');
  }

  function titleOf(host, link) {
    var img = link.querySelector('img');
    var alt = img ? img.getAttribute('alt') : '';
    if (alt) return alt;
    var cap = directChild(host, 'FIGCAPTION');
    var text = cap ? String(cap.textContent || '').replace(/^\s+|\s+$/g, '') : '';
    return text || DEFAULT_TITLE;
  }

  // Captions off. The service may show generated captions to a first-time
  // viewer and no documented parameter prevents it, so the page asks the
  // player through window messages to switch the selected track off, once.
  // If the service changes this interface the result is the "auto" mode;
  // playback is never affected.
  function captionsOff(win, frame) {
    var timer = null;
    var sent = 0;
    var decided = false;
    function post(text) {
      try {
        frame.contentWindow.postMessage(text, EMBED_ORIGIN);
      } catch (e) {
        // a frame that is gone or elsewhere is left alone
      }
    }
    function stop() {
      if (timer !== null) win.clearInterval(timer);
      timer = null;
    }
    function announce() {
      post(LISTENING);
      sent++;
      if (sent >= ANNOUNCE_MAX) stop();
    }
    function onLoad() {
      stop();
      sent = 0;
      announce();
      if (sent < ANNOUNCE_MAX) timer = win.setInterval(announce, ANNOUNCE_MS);
    }
    function onMessage(e) {
      if (e.source !== frame.contentWindow || e.origin !== EMBED_ORIGIN) return;
      var data = e.data;
      if (typeof data === 'string') {
        try {
          data = JSON.parse(data);
        } catch (x) {
          return;
        }
      }
      if (!data || typeof data !== 'object' || !data.event) return;
      if (data.event === 'initialDelivery' || data.event === 'onReady') stop();
      if (!decided && data.event === 'apiInfoDelivery' && data.info && data.info.captions) {
        decided = true;
        var track = data.info.captions.track;
        if (track && track.languageCode) post(CAPTIONS_OFF);
      }
    }
    frame.addEventListener('load', onLoad, false);
    win.addEventListener('message', onMessage, false);
    return function () {
      stop();
      frame.removeEventListener('load', onLoad, false);
      win.removeEventListener('message', onMessage, false);
    };
  }

  // Builds the player box before the link; answers { box, frame, off }.
  function buildPlayer(doc, host, link, id, autoplay, lazy) {
    var win = doc.defaultView;
    var box = doc.createElement('div');
    box.className = 'yt-player';
    box.setAttribute('data-zvx-runtime', '1');
    var frame = doc.createElement('iframe');
    frame.setAttribute('src', playerUrl(win, host, id, autoplay));
    frame.setAttribute('title', titleOf(host, link));
    frame.setAttribute('allow', ALLOW);
    frame.setAttribute('allowfullscreen', '');
    // Lets the frame name the embedding page even when the page itself
    // sends no referrer; the service refuses to play without one.
    frame.setAttribute('referrerpolicy', 'strict-origin-when-cross-origin');
    if (lazy) frame.setAttribute('loading', 'lazy');
    var off = captionMode(host) === 'off' ? captionsOff(win, frame) : noop;
    box.appendChild(frame);
    host.insertBefore(box, link);
    return { box: box, frame: frame, off: off };
  }

  function removePlayer(player) {
    if (!player) return;
    player.off();
    if (player.box.parentNode) player.box.parentNode.removeChild(player.box);
  }

  function wire(doc, host) {
    var link = directChild(host, 'A', 'href');
    var id = host.getAttribute('data-yt');
    if (!link || !ID_RE.test(id || '')) return null;
    var player = null;
    if (host.getAttribute('data-yt-click') !== '1') {
      // Built at once, loaded when it comes near the screen, never playing
      // until the reader presses play.
      player = buildPlayer(doc, host, link, id, false, true);
      return function () { removePlayer(player); player = null; };
    }
    function onClick(e) {
      // Modified clicks ask for a new tab: left to the link.
      if (e.defaultPrevented || (e.button !== undefined && e.button !== 0) ||
          e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
      e.preventDefault();
      if (player && player.box.parentNode) return;
      player = buildPlayer(doc, host, link, id, host.getAttribute('data-yt-autoplay') === '1', false);
      // The link that had the focus is hidden now.
      try {
        player.frame.focus();
      } catch (x) {
        // focus is a courtesy
      }
    }
    link.addEventListener('click', onClick, false);
    return function () {
      link.removeEventListener('click', onClick, false);
      removePlayer(player);
      player = null;
    };
  }

  /**
   * Builds the players of every video host below the root. Does nothing in
   * the editor (options.preview: its security policy allows no outside
   * frames) and on pages not served over http or https (the service
   * refuses without a referrer, which a file from disk never sends): the
   * reader then sees the poster, and the link opens the video.
   * @param {Document|Element} root
   * @param {{preview?: boolean}=} options
   * @returns {function()} off
   */
  R.ytembed = function (root, options) {
    if (options && options.preview === true) return noop;
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    var protocol = '';
    try {
      protocol = doc.defaultView.location.protocol;
    } catch (e) {
      protocol = '';
    }
    if (protocol !== 'http:' && protocol !== 'https:') return noop;
    var offs = [];
    var hosts = root.querySelectorAll('.zvx-ytembed');
    for (var i = 0; i < hosts.length; i++) {
      var off = wire(doc, hosts[i]);
      if (off) offs.push(off);
    }
    return function () {
      for (var j = 0; j < offs.length; j++) offs[j]();
      offs = [];
    };
  };
})();
