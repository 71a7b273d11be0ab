// Document runtime, part module formsave: a button in a delivered form that
// writes what the reader typed back into the page and downloads the filled
// page as an HTML file, so that the reader can send it back.
//
// bake() is shared with the editor's save, which calls it before copying
// the page, so values typed in view mode are saved the same way.
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  var DEFAULT_MSG = '入力内容を保存しました。保存したファイルをご返送ください。';
  var PREVIEW_MSG = '表示モードでは保存されません。書き出した HTML をブラウザーで開いたときに保存されます' +
    '（Zentrivox で保存する場合は「ファイル」→「保存」をお使いください）。';
  var FALLBACK_NAME = '入力内容';
  var MSG_FAILED = '保存できませんでした。ブラウザで開き直してからお試しください。';
  var URL_LIFETIME_MS = 10000;
  var NAME_MAX = 80;

  // A form's controls stand as its members by name: a control named
  // "parentNode" or "getAttribute" hides the form's own. The walk up reads
  // them from the prototypes, so such a form can neither stop nor hold it.
  var parentOf = Object.getOwnPropertyDescriptor(Node.prototype, 'parentNode').get;
  var typeOf = Object.getOwnPropertyDescriptor(Node.prototype, 'nodeType').get;
  var attrOf = Element.prototype.getAttribute;

  function hasClass(el, name) {
    var c = attrOf.call(el, 'class');
    return !!c && (' ' + c + ' ').replace(/[\t\r\n\f]/g, ' ').indexOf(' ' + name + ' ') >= 0;
  }

  // Inside a code block's wrap switch: that state belongs to the reader of
  // the moment and is never saved.
  function inWrapSwitch(el) {
    for (var n = parentOf.call(el); n && typeOf.call(n) === 1; n = parentOf.call(n)) {
      if (hasClass(n, 'cb-sw')) return true;
    }
    return false;
  }

  function setFlag(el, name, on) {
    if (on) el.setAttribute(name, '');
    else el.removeAttribute(name);
  }

  function say(host, message) {
    if (typeof R.notify === 'function') R.notify(host, { message: message });
  }

  // The document's title made into a file name.
  function fileName(title) {
    var name = String(title || '').replace(/^\s+|\s+$/g, '');
    if (name === '') name = FALLBACK_NAME;
    name = name.replace(/[\\\/:*?"<>|]/g, '_');
    var chars = name.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[\s\S]/g) || [];
    return chars.slice(0, NAME_MAX).join('') + '.html';
  }

  function download(doc) {
    var win = doc.defaultView;
    var copy = doc.documentElement.cloneNode(true);
    // Without this each press would carry the previous press's notice.
    var marked = copy.querySelectorAll('[data-zvx-runtime]');
    for (var i = 0; i < marked.length; i++) {
      if (marked[i].parentNode) marked[i].parentNode.removeChild(marked[i]);
    }
    var html = '<!DOCTYPE html>\n' + copy.outerHTML + '\n';
    var blob = new win.Blob([html], { type: 'text/html;charset=utf-8' });
    var urls = win.URL || win.webkitURL;
    var url = urls.createObjectURL(blob);
    var a = doc.createElement('a');
    a.setAttribute('href', url);
    a.setAttribute('download', fileName(doc.title));
    a.setAttribute('data-zvx-runtime', '1');
    (doc.body || doc.documentElement).appendChild(a);
    a.click();
    if (a.parentNode) a.parentNode.removeChild(a);
    win.setTimeout(function () {
      try {
        urls.revokeObjectURL(url);
      } catch (e) {
        // the page may be gone
      }
    }, URL_LIFETIME_MS);
  }

  function save(host, preview) {
    var doc = host.ownerDocument;
    if (preview) {
      // The view-mode frame is the editing frame (every theme, the whole
      // icon store, no meta): a download of it would open broken. The baked
      // values are saved with the document in the editor.
      R.formsave.bake(doc.body);
      say(host, PREVIEW_MSG);
      return;
    }
    try {
      // Baking first, or an empty form is downloaded.
      R.formsave.bake(doc.body);
      download(doc);
    } catch (e) {
      say(host, MSG_FAILED);
      return;
    }
    say(host, host.getAttribute('data-msg') || DEFAULT_MSG);
  }

  /**
   * Wires every form-save host below the root. options.preview: the
   * editor's view mode (bakes and explains, downloads nothing).
   * @param {Document|Element} root
   * @param {{preview?: boolean}=} options
   * @returns {function()} off
   */
  R.formsave = function (root, options) {
    var preview = !!(options && options.preview === true);
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    var offs = [];
    var hosts = root.querySelectorAll('.zvx-formsave');
    for (var i = 0; i < hosts.length; i++) {
      (function (host) {
        var btn = host.querySelector('.fs-btn');
        if (!btn) return;
        var fn = function (e) {
          if (e && e.preventDefault) e.preventDefault();
          save(host, preview);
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

  /**
   * Writes the current values of the form controls below the root into
   * their attributes, so that a copy of the markup shows the filled form.
   * What is shown does not change.
   * @param {Element} root
   */
  R.formsave.bake = function (root) {
    if (!root || !root.querySelectorAll) return;
    var controls = root.querySelectorAll('input, textarea, select');
    for (var i = 0; i < controls.length; i++) {
      var el = controls[i];
      if (inWrapSwitch(el)) continue;
      var tag = String(el.nodeName).toUpperCase();
      if (tag === 'TEXTAREA') {
        el.textContent = el.value;
      } else if (tag === 'SELECT') {
        for (var k = 0; k < el.options.length; k++) setFlag(el.options[k], 'selected', el.options[k].selected);
      } else {
        var type = String(el.getAttribute('type') || 'text').toLowerCase();
        if (type === 'checkbox' || type === 'radio') setFlag(el, 'checked', el.checked);
        else el.setAttribute('value', el.value);
      }
    }
  };
})();
