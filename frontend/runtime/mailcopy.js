// Document runtime, part module mailcopy: a button that copies an e-mail
// address stored as Base64 of its UTF-8 bytes, so that the address stands
// in plain text neither in the page source nor in the document tree until
// the reader presses the button.
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  var DEFAULT_MSG = 'メールアドレスをコピーしました。メールソフトに貼り付けてご利用ください。';
  var MSG_NONE = 'メールアドレスが設定されていません。';
  var MSG_FAILED = 'コピーできませんでした。次のアドレスをお使いください： ';

  // Base64 to bytes to UTF-8 text; any decoding error gives "" (so do
  // international addresses that are not valid UTF-8).
  function decode(win, b64) {
    try {
      var bin = win.atob(String(b64 || ''));
      var pct = '';
      for (var i = 0; i < bin.length; i++) {
        var h = bin.charCodeAt(i).toString(16);
        pct += '%' + (h.length < 2 ? '0' + h : h);
      }
      return decodeURIComponent(pct);
    } catch (e) {
      return '';
    }
  }

  function say(host, message) {
    if (typeof R.notify === 'function') R.notify(host, { message: message });
  }

  function copy(host) {
    var doc = host.ownerDocument;
    var address = decode(doc.defaultView, host.getAttribute('data-m'));
    if (address === '') {
      say(host, MSG_NONE);
      return;
    }
    var failed = function () { say(host, MSG_FAILED + address); };
    if (typeof R.clip !== 'function') {
      failed();
      return;
    }
    R.clip(doc, address).then(function () {
      say(host, host.getAttribute('data-msg') || DEFAULT_MSG);
    }, failed);
  }

  /**
   * Wires every mail-copy host below the root.
   * @param {Document|Element} root
   * @returns {function()} off: removes the listeners, closes the notices
   */
  R.mailcopy = function (root) {
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    var offs = [];
    var hosts = root.querySelectorAll('.zvx-mailcopy');
    for (var i = 0; i < hosts.length; i++) {
      (function (host) {
        var btn = host.querySelector('.mc-btn');
        if (!btn) return;
        var fn = function (e) {
          if (e && e.preventDefault) e.preventDefault();
          copy(host);
        };
        btn.addEventListener('click', fn, false);
        offs.push(function () { btn.removeEventListener('click', fn, false); });
      })(hosts[i]);
    }
    return function () {
      for (var j = 0; j < offs.length; j++) offs[j]();
      offs = [];
      if (typeof R.notifyCloseAll === 'function') R.notifyCloseAll(doc);
    };
  };
})();
