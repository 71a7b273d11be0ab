// The scripts that run once the page is ready: what only a user's command
// opens, the dialogs, the theme and library editors, printing, the part
// editors and the importers (index.html's last run of tags, marked
// data-zvx-later). The build joins them into one script, which the page
// names with a preload link, so that it is fetched while the start goes on;
// the start-up runs it
// after the first frame is drawn (`load`), which keeps its compile and run
// off the start. A call that needs one of its members before then waits for
// it (`call`, `waitFor`), and the keys typed while it waits are held and handed to
// what the call opened: a double click or a menu command right after the
// start does what it always did and loses no key.
//
// A page that names the scripts one by one has run them with the others;
// everything is there at once.
//
// When every script has run, the body carries data-zvx-all-scripts="1":
// what drives the page from outside (tests, benchmarks) and uses the
// dialogs, the part editors or the importers directly waits for that.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_FAILED = 'エディターの読み込みに失敗しました';
  var RELEASE_AT_LATEST_MS = 500;  // held keys go on by then even without a drawn frame

  var loading = null;  // the run's promise, once asked for
  var done = false;    // the run has ended, well or not

  function laterLink() { return document.querySelector('link[data-zvx-later]'); }

  function markAllRun() {
    done = true;
    document.body.setAttribute('data-zvx-all-scripts', '1');
  }

  /**
   * Runs the later script, once. Resolves when it has run (at once on a page
   * without one); rejects when it could not be loaded.
   * @returns {Promise<void>}
   */
  function load() {
    if (loading) return loading;
    var link = laterLink();
    if (!link) {
      markAllRun();
      loading = Promise.resolve();
      return loading;
    }
    loading = new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      script.src = link.getAttribute('href');
      script.onload = function () { markAllRun(); resolve(); };
      script.onerror = function () {
        done = true;
        console.error(MSG_FAILED + ': ' + script.src);
        reject(new Error(MSG_FAILED));
      };
      document.body.appendChild(script);
    });
    return loading;
  }

  /** The function at a dotted path below ZVX ("tableEditor.open"), bound to its owner, or null. */
  function member(path) {
    var owner = ZVX, parts = path.split('.');
    for (var i = 0; i < parts.length - 1; i++) owner = owner ? owner[parts[i]] : undefined;
    var fn = owner ? owner[parts[parts.length - 1]] : undefined;
    return typeof fn === 'function' ? fn.bind(owner) : null;
  }

  function isTextField(el) {
    if (!el) return false;
    if (el.isContentEditable || el.tagName === 'TEXTAREA') return true;
    return el.tagName === 'INPUT' && /^(?:text|search|url|email|tel|number|password|)$/i.test(el.type || '');
  }

  /** The element the keys go to: the focused one, inside the document frame when that has the focus. */
  function keyTarget() {
    var el = document.activeElement;
    if (el && el.tagName === 'IFRAME') {
      try { el = el.contentDocument.activeElement || el.contentDocument.body; } catch (e) { /* a foreign frame */ }
    }
    return el || document.body;
  }

  /** Types one held key where the keys go now. */
  function replay(k) {
    var el = keyTarget();
    var plain = k.key.length === 1 && !k.ctrlKey && !k.metaKey && !k.altKey;
    if (plain && isTextField(el)) {
      el.ownerDocument.execCommand('insertText', false, k.key);
      return;
    }
    el.dispatchEvent(new KeyboardEvent('keydown', {
      key: k.key, code: k.code, ctrlKey: k.ctrlKey, shiftKey: k.shiftKey, altKey: k.altKey, metaKey: k.metaKey,
      bubbles: true, cancelable: true
    }));
  }

  function once(fn) {
    var ran = false;
    return function () { if (!ran) { ran = true; fn(); } };
  }

  /**
   * Holds the keys typed in the page and the document frame until the
   * returned release is called, which hands them on in order.
   */
  function holdKeys() {
    var held = [];
    var windows = [window];
    var fd = ZVX.docapi && typeof ZVX.docapi.frameDoc === 'function' ? ZVX.docapi.frameDoc() : null;
    if (fd && fd.defaultView && fd.defaultView !== window) windows.push(fd.defaultView);
    function hold(e) {
      if (!e.isTrusted) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.type === 'keydown' && !e.isComposing) {
        held.push({ key: e.key, code: e.code, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey });
      }
    }
    var types = ['keydown', 'keypress', 'keyup'];
    windows.forEach(function (w) { types.forEach(function (t) { w.addEventListener(t, hold, true); }); });
    return function release() {
      windows.forEach(function (w) { types.forEach(function (t) { w.removeEventListener(t, hold, true); }); });
      // A dialog takes the focus a moment after it opened; the keys are its.
      var root = document.getElementById('zvx-modal-root');
      var top = root && root.lastElementChild;
      if (held.length && top && !top.contains(document.activeElement) && typeof ZVX.focusTopModal === 'function') ZVX.focusTopModal();
      held.forEach(function (k) {
        try { replay(k); } catch (e) { console.error('held key: ' + e); }
      });
    };
  }

  /**
   * The member at a dotted path below ZVX, bound to its owner, once it is
   * there: at once when it is, else after the later script has run (which
   * this asks for). Resolves to null when it is not there after all. The
   * keys typed while it waits are held until the frame after the returned
   * promise's handlers ran, and go then to where the focus is (what the
   * caller opened with the member).
   * @param {string} path
   * @returns {Promise<Function|null>}
   */
  function waitFor(path) {
    var fn = member(path);
    if (fn || done) return Promise.resolve(fn);
    var release = once(holdKeys());
    var found = load().then(function () { return member(path); }, function () { return null; });
    found.then(function () {
      setTimeout(function () {
        ZVX.paint().then(release);
        // A hidden window draws no frames: the keys never wait long.
        setTimeout(release, RELEASE_AT_LATEST_MS);
      }, 0);
    });
    return found;
  }

  /**
   * Calls ZVX.<path>(args…) and returns its result; `missing` answers
   * instead when the member is not there. A member of the later script
   * that has not run yet is waited for (waitFor): the result is then a
   * promise of the call's result.
   * @param {string} path
   * @param {Array} args
   * @param {function(): *} missing
   */
  function call(path, args, missing) {
    var fn = member(path);
    if (fn) return fn.apply(null, args);
    if (done) return missing();
    return waitFor(path).then(function (now) { return now ? now.apply(null, args) : missing(); });
  }

  ZVX.laterScripts = {
    load: load,
    call: call,
    waitFor: waitFor,
    member: member,
    /** Whether the later script has run (or failed to). */
    done: function () { return done; }
  };
})();
