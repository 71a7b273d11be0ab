// Start-up: the last application script. It registers the start-up sequence
// on DOMContentLoaded; the sequence runs once and looks up the members of the
// other components then. Optional components are tested for presence, so the
// page starts while parts of it are still being built.
//
// Members of other components this sequence calls (when present):
//   ZVX.loadIcons, ZVX.themeLib.load, ZVX.designLib.load, ZVX.userParts.load,
//   ZVX.docapi.loadAssets / newDocument, ZVX.setupDnD, ZVX.editor.syncFmtButton,
//   ZVX.confirmCloseAndMaybeSave, ZVX.printBlocksClose, ZVX.endPrinting,
//   ZVX.printing, ZVX.recoveryFlush, ZVX.confirmAlreadyOpen, ZVX.openPath,
//   ZVX.mdImport.importPathWithDialog, ZVX.offerRecovery, ZVX.startWatch,
//   ZVX.backup.pruneOnStart, ZVX.laterScripts.load (the part editors and the
//   importers, run after ready).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var SPAWN_GAP_MS = 500;  // further windows start this far apart (their runtimes collide otherwise)

  function has(obj, name) { return !!obj && typeof obj[name] === 'function'; }
  function sleep(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  function errText(err) { return ZVX.host.errorText(err); }

  // ZVX.state and ZVX.settings exist with their defaults from js/state.
  if (!ZVX.state) ZVX.state = { ui: {} };
  if (!ZVX.settings) ZVX.settings = {};

  // A recovery copy waiting for its timer is written at once when the window
  // loses the focus; the focus coming back ends a print whose "afterprint"
  // never arrived.
  window.addEventListener('blur', function () {
    if (has(ZVX, 'recoveryFlush')) ZVX.recoveryFlush();
  });
  window.addEventListener('focus', function () {
    if (ZVX.printing && has(ZVX, 'endPrinting')) ZVX.endPrinting();
  });

  /** The fixed failure layer over the whole window; the page stays on it. */
  function showFailure(err) {
    var div = document.createElement('div');
    div.id = 'zvx-startup-failure';
    div.setAttribute('style', 'position:fixed;inset:0;background:#fff;z-index:9999;padding:40px;' +
      'font-size:14px;color:#b71c1c;overflow:auto;');
    div.innerHTML = 'アセットの読み込みに失敗しました:<br>' + ZVX.esc(errText(err));
    document.body.appendChild(div);
  }

  // A library that fails to load counts as empty: the application works without it.
  function optionalLoad(owner, args) {
    if (!has(owner, 'load')) return Promise.resolve([]);
    return Promise.resolve().then(function () { return owner.load.apply(owner, args); })
      .then(null, function () { return []; });
  }

  function pendingList(reply) {
    var list;
    if (Array.isArray(reply)) list = reply;
    else if (reply !== null && reply !== undefined && reply !== '') list = [reply];
    else list = [];
    return list.map(function (p) { return p === null || p === undefined ? '' : String(p); })
      .filter(function (p) { return p !== ''; });
  }

  function isHtmlPath(p) { return /\.html?$/i.test(p); }

  /** The files named on the command line (handed over once); none when the call fails. */
  function takePending() {
    return ZVX.host.invoke('take_pending_open', {}).then(pendingList, function () { return []; });
  }

  /**
   * Start-up step 8: the files named on the command line. Errors are
   * swallowed. Resolves true when the first HTML file was opened here.
   */
  function openPending(files) {
    return Promise.resolve().then(function () {
      var html = files.filter(isHtmlPath);
      var md = files.filter(function (p) { return /\.md$/i.test(p); });
      if (!html.length) {
        if (!md.length) return undefined;
        if (md.length > 1) ZVX.toast('Markdown は1つずつ取り込みます（1つ目のみ）');
        // The importer runs with the later scripts, asked for now; the import
        // is not awaited to its end: the sequence goes on once its dialog is shown.
        return ZVX.laterScripts.waitFor('mdImport.importPathWithDialog').then(function (importPathWithDialog) {
          if (!importPathWithDialog) { ZVX.toast('この機能はまだ使えません'); return undefined; }
          Promise.resolve(importPathWithDialog(md[0])).catch(function () {});
          return undefined;
        });
      }
      var kept = [];
      // A window started by another for a file (a drop, a second file named
      // on its command line) after that window asked the question does not
      // ask it again: the user answered it where they were looking.
      var asked = ZVX.host.invoke('pending_open_asked', {}).then(function (r) { return r === true; }, function () { return false; });
      return html.reduce(function (chain, p) {
        return chain.then(function (skip) {
          var ask = skip || !has(ZVX, 'confirmAlreadyOpen') ? true : ZVX.confirmAlreadyOpen(p);
          return Promise.resolve(ask).then(function (ok) { if (ok) kept.push(p); }, function () {}).then(function () { return skip; });
        });
      }, asked).then(function () {
        if (!kept.length) return false;
        var first = has(ZVX, 'openPath')
          ? Promise.resolve(ZVX.openPath(kept[0])).then(function (ok) { return ok === true; }, function () { return false; })
          : Promise.resolve(false);
        return first.then(function (opened) {
          var rest = kept.slice(1);
          return rest.reduce(function (chain, p, n) {
            return chain.then(function () {
              return ZVX.host.spawnNewWindow(p, n, true).then(function () {
                if (n < rest.length - 1) return sleep(SPAWN_GAP_MS);
              });
            });
          }, Promise.resolve()).then(function () { return opened; }, function () { return opened; });
        });
      });
    }).catch(function () { return false; });
  }

  function newDocument(docapi) {
    if (has(docapi, 'newDocument')) docapi.newDocument();
    ZVX.syncThemeSelects();
    mark('new-document');
  }

  function closeCheck() {
    if (ZVX.printing) return Promise.resolve(false);
    if (has(ZVX, 'printBlocksClose') && ZVX.printBlocksClose()) return Promise.resolve(false);
    if (has(ZVX, 'confirmCloseAndMaybeSave')) return Promise.resolve(ZVX.confirmCloseAndMaybeSave());
    return Promise.resolve(!(ZVX.doc && ZVX.doc.dirty));
  }

  var started = false;

  // Work that the first screen does not need, run once the page is ready
  // (after the ready mark, in a task of its own); afterwards at once.
  var afterReady = [];
  ZVX.afterStartUp = function (fn) {
    if (afterReady) afterReady.push(fn);
    else fn();
  };

  function runAfterReady() {
    var queued = afterReady || [];
    afterReady = null;
    setTimeout(function () {
      queued.forEach(function (fn) {
        try { fn(); } catch (e) { console.error('after start-up: ' + errText(e)); }
      });
    }, 0);
  }

  // Start-up phases, for the shell's ready line.
  function mark(name) { ZVX.host.phaseMark(name); }

  function phaseLine() {
    var nav = performance.getEntriesByType ? performance.getEntriesByType('navigation')[0] : null;
    var out = { origin: Math.round(performance.timeOrigin || 0), now: Math.round(performance.now()) };
    if (nav) out.scripts = Math.round(nav.domInteractive);
    performance.getEntriesByType('mark').forEach(function (m) {
      if (m.name.indexOf('zvx:') === 0) out[m.name.slice(4)] = Math.round(m.startTime);
    });
    return JSON.stringify(out);
  }

  function trace(line) { ZVX.host.invoke('zvx-shell:trace', { line: line }).catch(function () {}); }

  /**
   * While the shell keeps a trace: each key typed in the document, the time
   * from the key to the second frame after it (the page's redraw and the
   * engine's paint), so that a benchmark driving the real program with
   * real keys can read the typing latency. A key typed into text being
   * edited in place says so ("in-place"), one typed into a cell of the
   * table grid editor too ("grid-cell"), and so does a double click that
   * opened either ("grid" when it opened the grid editor without a cell
   * to type in): a benchmark knows whether it measured typing.
   */
  function traceKeys() {
    var bound = null;
    function inPlace() { return !!(ZVX.inlineEdit && ZVX.inlineEdit.active); }
    function grid() {
      var te = ZVX.tableEditor;
      return te && typeof te.state === 'function' ? te.state() : { open: false, typing: false };
    }
    function typingKind() {
      if (inPlace()) return ' in-place';
      var g = grid();
      return g.typing ? ' grid-cell' : g.open ? ' grid' : '';
    }
    function onKey(e) {
      // The event's time is on its own document's clock.
      var d = e.target ? (e.target.nodeType === 9 ? e.target : e.target.ownerDocument) : null;
      var w = (d && d.defaultView) || window;
      var t0 = e.timeStamp || w.performance.now();
      var kind = typingKind();
      var typing = kind === ' grid' ? '' : kind;
      w.requestAnimationFrame(function () {
        w.requestAnimationFrame(function () { trace('key-latency ' + (w.performance.now() - t0).toFixed(1) + typing); });
      });
    }
    function onDblClick() {
      setTimeout(function () { trace('dblclick' + typingKind()); }, 0);
    }
    function bind() {
      var fd = ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null;
      if (fd && fd !== bound) {
        fd.addEventListener('keydown', onKey, true);
        fd.addEventListener('dblclick', onDblClick, true);
        bound = fd;
      }
    }
    // The part editors' dialogs live in this page.
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('dblclick', onDblClick, true);
    bind();
    setInterval(bind, 500);
  }

  function startUp() {
    if (started) return Promise.resolve();
    started = true;
    var docapi = ZVX.docapi;
    mark('start');
    // Step 1. The libraries come before the first document: its default theme
    // may name a library theme, and the insert dialog reads the user parts.
    var icons = has(ZVX, 'loadIcons') ? ZVX.loadIcons()
      : Promise.reject(new Error('アイコンの読み込み部品がありません'));
    if (has(ZVX, 'askRecoveries')) ZVX.askRecoveries();  // offered at step 9
    // The files named at launch are fixed before the page starts: asked for
    // now, their answer does not wait behind the first paint at step 7.
    var pending = takePending();
    var loads = [
      icons,
      has(docapi, 'loadAssets') ? docapi.loadAssets() : Promise.resolve(),
      ZVX.loadPersisted(),
      optionalLoad(ZVX.themeLib, [true]),
      optionalLoad(ZVX.designLib, [true]),
      optionalLoad(ZVX.userParts, [])
    ];
    return Promise.all(loads).then(function () {
      mark('libraries');
      ZVX.fillThemeSelects();                                        // 2
      if (has(ZVX, 'setupDnD')) ZVX.setupDnD();                      // 3
      ZVX.wireToolbar();                                             // 4
      if (has(ZVX.editor, 'syncFmtButton')) ZVX.editor.syncFmtButton();
      ZVX.host.listenMenu(function (id) { ZVX.action(id); })         // 5
        .catch(function (e) { console.error('menu subscription failed: ' + errText(e)); });
      ZVX.host.onCloseRequested(closeCheck)                          // 6
        .catch(function (e) { console.error('close check not installed: ' + errText(e)); });
      mark('toolbar');
      // 7, 8. A window started to open a file builds no sample document
      // first: it would show for as long as the file takes to open. When
      // that file does not open, the window gets its new document after all.
      return pending.then(function (files) {
        var opening = files.some(isHtmlPath);
        if (!opening) newDocument(docapi);                           // 7
        return openPending(files).then(function (opened) {           // 8
          if (opening && !opened) newDocument(docapi);
        });
      })
        .then(function () {                                          // 9
          mark('document');
          if (!has(ZVX, 'offerRecovery')) return undefined;
          return Promise.resolve(ZVX.offerRecovery()).catch(function () {});
        })
        .then(function () {
          if (has(ZVX, 'startWatch')) ZVX.startWatch();              // 10
          if (has(ZVX.backup, 'pruneOnStart')) {                     // 11
            Promise.resolve(ZVX.backup.pruneOnStart()).catch(function () {});
          }
          document.body.setAttribute('data-zvx-ready', '1');
          mark('ready');
          runAfterReady();
          // The part editors and the importers, once the first frame is drawn.
          var later = ZVX.paint().then(function () { mark('drawn'); return ZVX.laterScripts.load(); })
            .then(function () { mark('later-scripts'); }, function () {});
          if (ZVX.host.isNative) {
            // The shell loads the pages that wait for this one (the file-drop window's).
            ZVX.host.invoke('zvx-shell:ready', {}).catch(function () {});
            // Tests and benchmarks of the real binary cannot read the page's
            // attributes: the shell's trace marks the moment too.
            ZVX.host.invoke('zvx-shell:trace', { line: 'page-ready ' + phaseLine() }).then(function (tracing) {
              if (tracing !== true) return;
              ZVX.tracing = true;  // finer marks (a save's steps) go to the trace too
              // The first frame drawn after ready: the document is on screen.
              ZVX.paint().then(function () { trace('page-drawn ' + Math.round(performance.now())); });
              later.then(function () { trace('page-all-scripts ' + phaseLine()); });
              traceKeys();
            }).catch(function () {});
          }
        });
    }, function (err) {
      showFailure(err);
    });
  }

  ZVX.startUp = startUp;
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startUp, { once: true });
  else startUp();
})();
