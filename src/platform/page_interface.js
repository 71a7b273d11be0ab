// The page interface: the one global object through which the program's own
// pages reach the native side. The shell puts this script into the top frame
// of each of its pages before any page script runs; only js/bridge and
// js/drop use the object.
//
// The back end fills in three values: the window's label, a per-process
// token that proves a call comes from this script, and the transport, an
// object { post(message) -> Promise<answer>, start(dispatch), take? } that
// carries calls to the native side and events back. An answer is JSON
// text, or an array of strings whose concatenation is a text value (a
// file's text goes so without JSON on either side), or { handoff: key }
// for a long text that the transport's take(key) fetches as such an array.
// The other way, a transport with give(text) -> Promise<key> takes long
// text arguments (giveMin characters and more) out of band: the call then
// carries { given: { name: key } } in place of those arguments. A text
// argument may come as its pieces (textPieces(list, target)): give takes
// the list as it is, and every other road joins it; give(text, target)
// with the path of the file the text is about to be written to lets the
// window write it there while it comes.
(function () {
  'use strict';
  if (window.__ZVX_SHELL__) return;
  var LABEL = '@LABEL@';
  var TOKEN = '@TOKEN@';
  var transport = (@TRANSPORT@);

  var handlers = {};  // event name -> [{ id, fn }]
  var nextHandlerId = 1;

  function reason(err) {
    if (err === undefined || err === null) return 'unknown error';
    if (typeof err === 'string') return err;
    return err.message !== undefined ? String(err.message) : String(err);
  }

  /**
   * Calls a native command; resolves with its JSON value, rejects with its
   * message text. With options.pieces, a text value comes as the list of
   * its pieces (strings whose concatenation is the text), which a reader of
   * large texts can use without joining them into one string.
   */
  /**
   * A text argument given as its pieces (strings whose concatenation is
   * the text), made by textPieces: a long text then never needs to be one
   * string on the page. The give road takes the pieces as they are; every
   * other road joins them.
   */
  function TextPieces(list) {
    this.list = list;
    this.early = { key: null };
    Object.freeze(this);
  }

  // Whether a text of that length goes through give.
  function givable(length) {
    return !!transport.give && typeof String.prototype.isWellFormed === 'function' && length >= transport.giveMin;
  }

  /**
   * A long text is given right away, after the calls already on their way
   * (a save's backup) have gone out: the extension turns it into UTF-8
   * while the window serves them, and, for a text about to be written to
   * the file at `target`, the window writes it there as it comes (the file
   * is still replaced only by the write call). The first call that names
   * it takes the key; a failed give leaves the text to go inside that call.
   */
  function textPieces(list, target) {
    if (!Array.isArray(list)) throw new TypeError('textPieces takes a list of strings');
    var t = new TextPieces(list.map(String));
    var path = typeof target === 'string' ? target : '';
    if (givable(textLength(t))) {
      t.early.key = new Promise(function (resolve) {
        setTimeout(function () {
          transport.give(wellFormed(t), path).then(resolve, function () { resolve(null); });
        }, 0);
      });
    }
    return t;
  }

  /** The key the text is given under: the early one once, or a new give. */
  function giveNow(v) {
    if (v instanceof TextPieces && v.early.key) {
      var early = v.early.key;
      v.early.key = null;
      return early.then(function (key) {
        if (key === null) throw new Error('not given');
        return key;
      });
    }
    return transport.give(wellFormed(v));
  }

  function textLength(v) {
    if (typeof v === 'string') return v.length;
    var n = 0;
    for (var i = 0; i < v.list.length; i++) n += v.list[i].length;
    return n;
  }

  /**
   * The text (or the list of its pieces) with every lone surrogate replaced
   * by U+FFFD, as any encoder into UTF-8 does: the extension's conversion
   * would otherwise drop the whole string that holds one, and a file would
   * be written without a word with text missing. The test is free for the
   * narrow strings that embedded images are.
   */
  function wellFormed(v) {
    function one(s) { return s.isWellFormed() ? s : s.toWellFormed(); }
    return typeof v === 'string' ? one(v) : v.list.map(one);
  }

  /** The message with its text pieces joined into their texts. */
  function joinedIn(message) {
    var args = message.args;
    if (!args || typeof args !== 'object' || Array.isArray(args)) return message;
    var out = {};
    var any = false;
    Object.keys(args).forEach(function (k) {
      var v = args[k];
      if (v instanceof TextPieces) {
        any = true;
        v = v.list.join('');
      }
      out[k] = v;
    });
    return any ? { cmd: message.cmd, args: out, token: message.token } : message;
  }

  /** The message with its long text arguments handed over first, where the transport can. */
  function withGiven(message) {
    var args = message.args;
    var names = [];
    // Without the engine's test of well-formed text, nothing is given.
    if (args && typeof args === 'object' && !Array.isArray(args)) {
      Object.keys(args).forEach(function (k) {
        var text = typeof args[k] === 'string' || args[k] instanceof TextPieces;
        if (text && givable(textLength(args[k]))) names.push(k);
      });
    }
    if (!names.length) return Promise.resolve(joinedIn(message));
    // The given texts are joined only when they have to go inside the call
    // after all: joining copies all of them, wide through for one wide piece.
    var rest = {};
    Object.keys(args).forEach(function (k) {
      if (names.indexOf(k) < 0) rest[k] = args[k] instanceof TextPieces ? args[k].list.join('') : args[k];
    });
    var given = {};
    return Promise.all(names.map(function (k) {
      return giveNow(args[k]).then(function (key) { given[k] = String(key); });
    })).then(function () {
      return { cmd: message.cmd, args: rest, token: message.token, given: given };
    }, function () {
      // A text that could not be handed over goes inside the call as before.
      return joinedIn(message);
    });
  }

  function invoke(cmd, args, options) {
    var message = { cmd: String(cmd), args: args === undefined ? {} : args, token: TOKEN };
    var pieces = !!(options && options.pieces);
    return Promise.resolve()
      .then(function () { return withGiven(message); })
      .then(function (m) { return transport.post(m); })
      .then(function (answer) {
        var handed = answer && typeof answer === 'object' && !Array.isArray(answer);
        return handed && transport.take ? transport.take(String(answer.handoff)) : answer;
      })
      .then(function (answer) {
        if (Array.isArray(answer)) return pieces ? answer.slice() : answer.join('');
        var value = answer === undefined || answer === null || answer === '' ? null : JSON.parse(answer);
        return pieces && typeof value === 'string' ? [value] : value;
      }, function (err) { throw reason(err); });
  }

  function dispatch(event, payload) {
    var list = (handlers[event] || []).slice();
    for (var i = 0; i < list.length; i++) {
      try {
        list[i].fn({ event: event, payload: payload, windowLabel: LABEL });
      } catch (e) {
        trace('page-error handler of ' + event + ': ' + reason(e));
      }
    }
  }

  /** Subscribes to an event; resolves with a function that unsubscribes. */
  function listen(event, fn) {
    var id = nextHandlerId++;
    (handlers[event] = handlers[event] || []).push({ id: id, fn: fn });
    return invoke('plugin:event|listen', { event: event }).then(function () {
      return function unlisten() {
        var list = handlers[event] || [];
        for (var i = 0; i < list.length; i++) {
          if (list[i].id === id) {
            list.splice(i, 1);
            invoke('plugin:event|unlisten', { event: event }).catch(function () {});
            return;
          }
        }
      };
    });
  }

  function trace(line) {
    transport.post({ cmd: 'zvx-shell:trace', args: { line: String(line) }, token: TOKEN })
      .then(null, function () {});
  }

  // Close requests: every handler may call event.preventDefault(); the window
  // is destroyed when none does. Handlers may be async.
  var closeHandlers = [];
  function onCloseRequested(fn) {
    closeHandlers.push(fn);
    var ready = listen('zvx-shell:close-requested', function () {
      var prevented = false;
      var evt = { preventDefault: function () { prevented = true; } };
      var runs = closeHandlers.map(function (h) {
        try { return Promise.resolve(h(evt)); } catch (e) { return Promise.resolve(); }
      });
      Promise.all(runs).then(function () {
        if (!prevented) invoke('plugin:window|destroy', {}).catch(function () {});
      });
    });
    return ready.then(function (unlisten) {
      return function () {
        var i = closeHandlers.indexOf(fn);
        if (i >= 0) closeHandlers.splice(i, 1);
        if (!closeHandlers.length) unlisten();
      };
    });
  }

  /**
   * The window's own busy cover over the page, where the back end draws one
   * (transport.cover): cover(text, now) shows it with the text (at once with
   * now, else after the window's delay), cover(null) takes it away. The
   * window draws it by itself, also while the page is busy.
   */
  function cover(text, now) {
    var args = { text: text === null || text === undefined ? null : String(text), now: !!now };
    return transport.post({ cmd: 'zvx-shell:cover', args: args, token: TOKEN }).then(function () {});
  }

  var api = {
    invoke: invoke,
    textPieces: textPieces,
    cover: transport.cover ? cover : null,
    event: {
      listen: listen,
      emit: function (event, payload) {
        return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
      },
      emitTo: function (target, event, payload) {
        return invoke('plugin:event|emit_to',
          { target: target, event: event, payload: payload === undefined ? null : payload });
      }
    },
    window: {
      label: LABEL,
      setTitle: function (title) { return invoke('plugin:window|set_title', { title: String(title) }); },
      show: function () { return invoke('plugin:window|show', {}); },
      hide: function () { return invoke('plugin:window|hide', {}); },
      close: function () { return invoke('plugin:window|close', {}); },
      destroy: function () { return invoke('plugin:window|destroy', {}); },
      onCloseRequested: onCloseRequested
    },
    dialog: {
      open: function (options) { return invoke('plugin:dialog|open', { options: options || {} }); },
      save: function (options) { return invoke('plugin:dialog|save', { options: options || {} }); },
      message: function (text, options) {
        return invoke('plugin:dialog|message', { message: String(text), options: options || {} });
      }
    },
    opener: {
      openUrl: function (url) { return invoke('plugin:opener|open_url', { url: String(url) }); },
      revealItemInDir: function (path) { return invoke('plugin:opener|reveal_item_in_dir', { path: String(path) }); }
    }
  };
  Object.freeze(api.event); Object.freeze(api.window); Object.freeze(api.dialog); Object.freeze(api.opener);
  Object.freeze(api);
  Object.defineProperty(window, '__ZVX_SHELL__', { value: api, writable: false, configurable: false });
  // The native side delivers events through this hidden entry.
  Object.defineProperty(window, '__zvxShellDispatch', { value: dispatch, writable: false, configurable: false });

  // Page errors go to the shell's trace so tests of the real binary see them.
  window.addEventListener('error', function (e) {
    trace('page-error ' + (e && e.message ? e.message : 'error') + (e && e.filename ? ' at ' + e.filename + ':' + e.lineno : ''));
  });
  window.addEventListener('unhandledrejection', function (e) {
    trace('page-error unhandled rejection: ' + reason(e && e.reason));
  });
  var consoleError = console.error;
  console.error = function () {
    try {
      trace('console-error ' + Array.prototype.map.call(arguments, function (a) {
        return typeof a === 'string' ? a : reason(a);
      }).join(' '));
    } catch (e) { /* never let tracing break the page */ }
    return consoleError.apply(console, arguments);
  };
  document.addEventListener('securitypolicyviolation', function (e) {
    trace('csp-violation ' + e.violatedDirective + ' ' + (e.blockedURI || ''));
  });
  window.addEventListener('load', function () {
    transport.post({ cmd: 'zvx-shell:loaded', args: { path: location.pathname }, token: TOKEN })
      .then(null, function () {});
  });

  transport.start(dispatch);
})();
