// Native-command bridge: ZVX.host, the page's only way to the native side.
//
// Every other page file calls ZVX.host and never the shell's page interface
// (window.__ZVX_SHELL__). Whether the native host is there is decided once,
// at load. Without it (an ordinary browser, for trying the interface) the
// bridge emulates the commands so that lists and dialogs stay usable: files
// then exist only in the developer's in-memory folder window.__ZVX_VFS
// (path -> text), and settings, themes, parts and icons in local storage.
//
// Confirmations and notices are the application's own HTML modals
// (ZVX.confirm / ZVX.alert of js/dialogs), looked up when called, never
// native message boxes.
(function () {
  'use strict';
  // The first page script runs: the start-up benchmark tells the fetch and
  // compilation of the page's scripts from their evaluation by this mark.
  if (window.performance && typeof performance.mark === 'function') performance.mark('zvx:scripts-begin');
  var ZVX = (window.ZVX = window.ZVX || {});
  var shell = window.__ZVX_SHELL__ || null;
  var isNative = !!shell;

  function noop() {}

  /** The text of a rejection: an Error's message, else the value itself. */
  function errorText(err) {
    if (err === undefined || err === null) return '';
    if (typeof err === 'object' && err.message !== undefined) return String(err.message);
    return String(err);
  }

  // ---- File dialogs ------------------------------------------------------

  // Filters of the native dialogs. ORDER: as the pickers list them.
  var FILTER_HTML = { name: 'HTML文書', extensions: ['html', 'htm'] };
  var FILTER_MD_OPEN = { name: 'Markdown', extensions: ['md', 'markdown', 'mdown', 'mkd'] };
  var FILTER_MD_SAVE = { name: 'Markdown', extensions: ['md'] };
  var FILTER_TSV = { name: 'TSV（タブ区切り）', extensions: ['tsv', 'txt'] };
  var FILTER_CSV = { name: 'CSV（カンマ区切り）', extensions: ['csv', 'txt'] };
  var FILTER_IMAGE = { name: '画像', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'avif', 'eps'] };
  var FILTER_AUDIO = { name: '音声', extensions: ['mp3', 'wav', 'm4a', 'aac', 'oga', 'ogg', 'flac', 'opus', 'weba'] };
  var FILTER_VIDEO = { name: '動画', extensions: ['mp4', 'webm', 'ogv', 'm4v', 'mov'] };
  var FILTER_CSV_OPEN = { name: 'CSV / テキスト', extensions: ['csv', 'txt', 'tsv'] };
  var FILTER_SVG = { name: 'SVGアイコン', extensions: ['svg'] };

  // One chosen path, or null (cancelled, or browser mode).
  function openOne(options) {
    if (!isNative) return Promise.resolve(null);
    return shell.dialog.open(options).then(function (r) {
      if (Array.isArray(r)) return r.length ? r[0] : null;
      return r === undefined ? null : r;
    });
  }

  function saveOne(options) {
    if (!isNative) return Promise.resolve(null);
    return shell.dialog.save(options).then(function (r) { return r === undefined ? null : r; });
  }

  /** Media filter for pickMediaFile: "file" has none, "audio" its own, anything else video. */
  function mediaFilters(kind) {
    if (kind === 'file') return [];
    return [kind === 'audio' ? FILTER_AUDIO : FILTER_VIDEO];
  }

  /** The maxDim argument of eps_to_image: null when not given, else max(0, integer part). */
  function epsMaxDim(maxDim) {
    if (maxDim === undefined || maxDim === null) return null;
    var n = Math.trunc(Number(maxDim));
    return isFinite(n) && n > 0 ? n : 0;
  }

  // ---- Browser mode ------------------------------------------------------

  function vfs() { return window.__ZVX_VFS || null; }

  function storeGet(key, fallback) {
    try {
      var text = window.localStorage.getItem(key);
      if (text === null) return fallback;
      var v = JSON.parse(text);
      return v === null || typeof v !== 'object' ? fallback : v;
    } catch (e) {
      return fallback;
    }
  }

  function storeSet(key, value) {
    try { window.localStorage.setItem(key, JSON.stringify(value)); } catch (e) { /* storage full or off */ }
  }

  function isPlainObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

  function lowerPath(p) { return String(p || '').replace(/\//g, '\\').toLowerCase(); }

  function extOf(p) {
    var name = String(p).split(/[\\/]/).pop();
    var i = name.lastIndexOf('.');
    return i > 0 ? name.slice(i + 1).toLowerCase() : '';
  }

  // Simulated backup store of browser mode.
  function backups() { return (window.__ZVX_BK = window.__ZVX_BK || []); }
  function blankSavedAt(text) { return String(text).replace(/("savedAt"\s*:\s*")[^"]*(")/g, '$1$2'); }

  function backupFile(path, reason) {
    var files = vfs();
    if (!files || !Object.prototype.hasOwnProperty.call(files, path)) return { saved: false, reason: 'missing' };
    var text = String(files[path]);
    var list = backups();
    for (var i = list.length - 1; i >= 0; i--) {
      if (list[i].src === path) {
        if (blankSavedAt(list[i].text) === blankSavedAt(text)) return { saved: false, reason: 'same' };
        break;
      }
    }
    var t = Date.now();
    var entry = {
      t: t, src: path, name: String(path).split(/[\\/]/).pop(),
      file: 'browser\\' + t + '_' + (list.length + 1), size: text.length, reason: reason || 'save'
    };
    list.push({ entry: entry, src: path, text: text });
    return { saved: true, entry: entry };
  }

  function backupList(limit) {
    var items = backups().map(function (b) { return b.entry; }).reverse();
    var total = items.reduce(function (s, e) { return s + e.size; }, 0);
    var oldest = items.length ? items[items.length - 1].t : null;
    if (typeof limit === 'number' && limit >= 0) items = items.slice(0, limit);
    return {
      items: items, count: backups().length, totalSize: total, oldest: oldest, offline: false,
      dir: 'browser', localDir: 'browser', custom: false
    };
  }

  function ownerCheck(path) {
    var o = window.__ZVX_OWNER || { state: 'ok', host: 'PC-DEV', user: 'dev', lastUsedAt: '' };
    return {
      dir: String(path || '').trim(), host: o.host || '', lastUsedAt: o.lastUsedAt || '',
      me: { folder: 'PC-DEV_dev', host: 'PC-DEV', user: 'dev' }, state: o.state || 'ok', user: o.user || '',
      writable: o.state !== 'other' && o.state !== 'unknown'
    };
  }

  // Themes and parts: a saved record replaces every stored record of its id.
  function recordList(key) { var v = storeGet(key, []); return Array.isArray(v) ? v : []; }
  function saveRecord(key, rec) {
    if (!isPlainObject(rec)) return Promise.reject('ブラウザモード: 記録が正しくありません');
    var list = recordList(key).filter(function (r) { return !r || r.id !== rec.id; });
    list.push(rec);
    storeSet(key, list);
    return Promise.resolve('(browser) ' + (rec.name || rec.id || 'item') + '.json');
  }
  function deleteRecord(key, id) {
    storeSet(key, recordList(key).filter(function (r) { return !r || r.id !== id; }));
    return Promise.resolve(null);
  }

  function saveIcon(args) {
    var list = recordList('zvx_uicons');
    var base = String(args.name || '').replace(/\.svg$/i, '').trim() || 'icon';
    var name = base;
    var taken = function (n) { return list.some(function (i) { return i && i.name === n; }); };
    if (args.overwrite) {
      list = list.filter(function (i) { return !i || i.name !== name; });
    } else {
      for (var k = 2; taken(name); k++) name = base + '_' + k;
    }
    list.push({ name: name, svg: String(args.svg || '') });
    storeSet('zvx_uicons', list);
    return Promise.resolve(name);
  }

  var COMPACT_NAMES = ['SKILL.md', 'SKILL_parts.md', 'SKILL_diagrams.md'];
  var SAMPLE_TEMPLATES = [
    { category: '基本', title: '白紙', desc: 'ブラウザ確認用のサンプル', order: 1, source: 'builtin',
      path: 'browser\\templates\\基本\\blank.html',
      html: '<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8"><title>白紙</title></head><body></body></html>' },
    { category: '基本', title: 'お知らせ', desc: 'ブラウザ確認用のサンプル', order: 2, source: 'builtin',
      path: 'browser\\templates\\基本\\notice.html',
      html: '<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8"><title>お知らせ</title></head><body><h1>お知らせ</h1></body></html>' }
  ];

  var NOT_IN_BROWSER = 'ブラウザモードではこの操作はできません';
  var HTML_BLOCK = /<(h[1-6]|p|ul|ol|table|pre|blockquote|hr)(\s|>|\/)/i;

  function findFiles(args) {
    var files = vfs() || {};
    var dir = lowerPath(args.dir).replace(/\\+$/, '');
    var exts = (Array.isArray(args.exts) && args.exts.length ? args.exts : ['html', 'htm'])
      .map(function (e) { return String(e).replace(/^\./, '').toLowerCase(); });
    var out = [];
    Object.keys(files).forEach(function (p) {
      var lp = lowerPath(p);
      if (lp.indexOf(dir + '\\') !== 0) return;
      var rest = lp.slice(dir.length + 1);
      if (!args.recursive && rest.indexOf('\\') >= 0) return;
      if (exts.indexOf(extOf(p)) < 0) return;
      out.push({ path: p, name: String(p).split(/[\\/]/).pop(), size: String(files[p]).length });
    });
    out.sort(function (a, b) { return a.path < b.path ? -1 : a.path > b.path ? 1 : 0; });
    return { files: out, truncated: false };
  }

  function clipboardReadImage() {
    var clip = navigator.clipboard;
    if (!clip || !clip.read) return Promise.resolve({ kind: 'none' });
    return clip.read().then(function (items) {
      for (var i = 0; i < items.length; i++) {
        var type = items[i].types.filter(function (t) { return /^image\//.test(t); })[0];
        if (!type) continue;
        return items[i].getType(type).then(function (blob) {
          return new Promise(function (resolve) {
            var fr = new FileReader();
            fr.onload = function () { resolve({ kind: 'png', dataUrl: String(fr.result) }); };
            fr.onerror = function () { resolve({ kind: 'none' }); };
            fr.readAsDataURL(blob);
          });
        });
      }
      return { kind: 'none' };
    }).catch(function () { return { kind: 'none' }; });
  }

  /** Browser-mode answers, following the native rules where a list or dialog would otherwise mislead. */
  function emulate(cmd, a) {
    var files = vfs();
    switch (cmd) {
      case 'load_app_json': return Promise.resolve(storeGet('zvx_' + a.name, {}));
      case 'save_app_json': {
        var cur = storeGet('zvx_' + a.name, {});
        if (isPlainObject(a.data)) Object.keys(a.data).forEach(function (k) { cur[k] = a.data[k]; });
        storeSet('zvx_' + a.name, cur);
        return Promise.resolve(null);
      }
      case 'app_version': return Promise.resolve('1.0.5 (browser)');
      case 'md_to_html':
        return HTML_BLOCK.test(String(a.text || '')) ? Promise.resolve(String(a.text))
          : Promise.reject('ブラウザモードでは Markdown を変換できません');
      case 'eps_to_image': case 'read_file_data_url': case 'read_image_data_url': case 'read_dir_tree': case 'open_manual':
        return Promise.reject(NOT_IN_BROWSER);
      case 'unique_path': return Promise.resolve(a.path);
      case 'read_text_file':
        if (!files) return Promise.reject('ブラウザモードではファイルを読めません');
        if (!Object.prototype.hasOwnProperty.call(files, a.path)) return Promise.reject(a.path + ': ファイルがありません');
        return Promise.resolve(String(files[a.path]));
      case 'write_text_file':
        if (!files) return Promise.reject('ブラウザモードではファイルを書けません');
        files[a.path] = String(a.contents);
        return Promise.resolve(null);
      case 'write_bytes_file':
        window.__ZVX_LAST_BYTES = a;
        return Promise.reject('ブラウザモードではファイルを書けません');
      case 'find_files': return Promise.resolve(findFiles(a));
      case 'backup_file': return Promise.resolve(backupFile(a.path, a.reason));
      case 'backup_list': return Promise.resolve(backupList(a.limit));
      case 'backup_prune': {
        var limitT = Date.now() - Number(a.days) * 86400000;
        var before = backups().slice();
        window.__ZVX_BK = before.filter(function (b) { return b.entry.t >= limitT; });
        var gone = before.filter(function (b) { return b.entry.t < limitT; });
        return Promise.resolve({ removed: gone.length, freed: gone.reduce(function (s, b) { return s + b.entry.size; }, 0) });
      }
      case 'backup_delete': {
        var names = Array.isArray(a.files) ? a.files : [];
        var all = backups();
        var keep = names.length ? all.filter(function (b) { return names.indexOf(b.entry.file) < 0; }) : [];
        window.__ZVX_BK = keep;
        return Promise.resolve({ removed: all.length - keep.length });
      }
      case 'backup_restore': {
        var hit = backups().filter(function (b) { return b.entry.file === a.file; })[0];
        if (!hit) return Promise.reject('バックアップの記録が見つかりません');
        if (!files) return Promise.reject('ブラウザモードでは書き戻せません');
        var dest = a.dest || hit.src;
        backupFile(dest, 'restore');
        files[dest] = hit.text;
        return Promise.resolve({ path: dest, backedUp: true });
      }
      case 'check_backup_dir': return Promise.resolve(ownerCheck(a.path));
      case 'claim_backup_dir': {
        var c = ownerCheck(a.path);
        if (c.state === 'other' || c.state === 'unknown') return Promise.reject('このフォルダは使えません（ブラウザ確認用スタブ）');
        return Promise.resolve({ dir: c.dir, state: c.state });
      }
      case 'mark_open_file': window.__ZVX_OPENWIN_SELF = a.path === undefined ? null : a.path; return Promise.resolve(null);
      case 'find_open_windows': {
        var want = lowerPath(a.path);
        var wins = (window.__ZVX_OPENWIN || []).filter(function (w) { return w && lowerPath(w.path) === want; });
        return Promise.resolve({ windows: wins });
      }
      case 'file_stamp': return Promise.resolve(null);
      case 'list_user_icons': return Promise.resolve(recordList('zvx_uicons'));
      case 'save_user_icon': return saveIcon(a);
      case 'delete_user_icon': {
        var stem = String(a.name || '').replace(/\.svg$/i, '');
        storeSet('zvx_uicons', recordList('zvx_uicons').filter(function (i) { return !i || i.name !== stem; }));
        return Promise.resolve(null);
      }
      case 'list_color_themes': return Promise.resolve(recordList('zvx_colorthemes'));
      case 'save_color_theme': return saveRecord('zvx_colorthemes', a.theme);
      case 'delete_color_theme': return deleteRecord('zvx_colorthemes', a.id);
      case 'list_user_parts': return Promise.resolve(recordList('zvx_userparts'));
      case 'save_user_part': return saveRecord('zvx_userparts', a.part);
      case 'delete_user_part': return deleteRecord('zvx_userparts', a.id);
      case 'clipboard_write_text':
        return Promise.resolve()
          .then(function () { return navigator.clipboard.writeText(String(a.text)); })
          .then(function () { return null; }, function () { return null; });
      case 'clipboard_read_text':
        return Promise.resolve()
          .then(function () { return navigator.clipboard.readText(); })
          .then(function (t) { return t || ''; }, function () { return ''; });
      case 'clipboard_read_image': return clipboardReadImage();
      case 'zentrivo_skill_path': return Promise.resolve('C:\\Program Files\\Zentrivox\\zentrivo');
      case 'zentrivo_compact_text': {
        var name = a.name === undefined || a.name === null ? 'SKILL.md' : String(a.name);
        if (COMPACT_NAMES.indexOf(name) < 0) return Promise.reject('知らないファイル名です: ' + name);
        return Promise.resolve('# Zentrivo コンパクト版スキル（ブラウザ確認用のサンプル: ' + name + '）\n');
      }
      case 'list_templates': return Promise.resolve(SAMPLE_TEMPLATES.slice());
      case 'save_user_template': return Promise.resolve('(browser) ' + a.name + '.html');
      default: return Promise.resolve(null);  // folder openers and everything else
    }
  }

  // ---- The start's answers -----------------------------------------------

  // The shell's answers to the start's first calls and the texts of the
  // files it fetches, served with the page (start-answers.js, in the head):
  // with them the start runs to its end without waiting for replies behind
  // the page's first rendering. Each call's answer is taken by the first
  // call of its command with equal arguments, each text by the first fetch
  // of its path, once; everything else goes to the native side as usual.
  var served = isNative && window.__zvxStartAnswers;
  try { delete window.__zvxStartAnswers; } catch (e) { window.__zvxStartAnswers = undefined; }
  var startCalls = served && Array.isArray(served.calls) ? served.calls : [];
  var startFiles = served && served.files && typeof served.files === 'object' ? served.files : {};

  function startAnswer(cmd, args) {
    // Arguments are compared as text only for a command that has an answer:
    // every other call (a save's long text among them) goes on untouched.
    var key = null;
    for (var i = 0; i < startCalls.length; i++) {
      var c = startCalls[i];
      if (!c || c.cmd !== cmd) continue;
      if (key === null) {
        try { key = JSON.stringify(args); } catch (e) { return null; }
      }
      if (JSON.stringify(c.args) === key) return startCalls.splice(i, 1)[0];
    }
    return null;
  }

  /** The served text of a page file (a page-relative path), once; null when none was served. */
  function startFile(path) {
    var key = String(path);
    if (!Object.prototype.hasOwnProperty.call(startFiles, key)) return null;
    var text = startFiles[key];
    delete startFiles[key];
    return typeof text === 'string' ? text : null;
  }

  // ---- The host object ---------------------------------------------------

  /**
   * Calls a native command (emulated in a plain browser). With
   * options.pieces, a text value comes as the list of its pieces: the
   * strings whose concatenation is the text.
   */
  function invoke(cmd, args, options) {
    var a = args === undefined || args === null ? {} : args;
    if (isNative) {
      var ready = startAnswer(cmd, a);
      if (!ready) return shell.invoke(cmd, a, options);
      if ('error' in ready) return Promise.reject(String(ready.error));
      var v = ready.value === undefined ? null : ready.value;
      return Promise.resolve(options && options.pieces && typeof v === 'string' ? [v] : v);
    }
    var answer;
    try {
      answer = emulate(cmd, a);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    if (!(options && options.pieces)) return answer;
    return Promise.resolve(answer).then(function (v) { return typeof v === 'string' ? [v] : v; });
  }

  function listen(event, fn) {
    if (!isNative) return Promise.resolve(noop);
    return shell.event.listen(event, fn);
  }

  var closeHookInstalled = false;

  // Members call host.invoke, so a wrapper installed on ZVX.host.invoke (a
  // trace, a test's counter) sees every command the page sends.
  var host = {
    isNative: isNative,
    errorText: errorText,
    invoke: invoke,
    startFile: startFile,

    /**
     * A text argument given as the list of its pieces (strings whose
     * concatenation is the text): the native host takes the pieces as they
     * are, so that a long text is never joined into one string on the
     * page; elsewhere it is the joined text. `target`, the path of the
     * file the text is about to be written to, lets the host write it
     * there while it is handed over.
     */
    textPieces: function (list, target) {
      if (isNative && typeof shell.textPieces === 'function') return shell.textPieces(list, target);
      return list.join('');
    },

    /**
     * The window's own busy cover (the desktop program draws it over the
     * page, even while the page is busy), or null where there is none: the
     * page then shows its own veil. cover(text, now) shows it (at once
     * with now, else after the overlay's delay), cover(null) takes it away.
     */
    cover: isNative && typeof shell.cover === 'function' ? shell.cover : null,

    /**
     * Marks a phase of start-up or of opening on the page's clock
     * ("zvx:…"): the shell's trace gets the marks with the ready line, so a
     * benchmark of the real binary can tell where the time went.
     */
    phaseMark: function (name) {
      if (typeof performance !== 'undefined' && performance.mark) performance.mark('zvx:' + name);
    },

    /** Subscribes to the native menu; the handler receives the menu id. */
    listenMenu: function (handler) {
      if (!isNative) return Promise.resolve();
      return listen('menu', function (e) { handler(e.payload); });
    },

    openFileDialog: function () { return openOne({ filters: [FILTER_HTML] }); },
    openMdDialog: function () { return openOne({ filters: [FILTER_MD_OPEN] }); },
    saveFileDialog: function (defaultName) {
      return saveOne({ defaultPath: defaultName || 'document.html', filters: [FILTER_HTML] });
    },
    saveMdDialog: function (defaultName) {
      return saveOne({ defaultPath: defaultName || 'document.md', filters: [FILTER_MD_SAVE] });
    },
    saveCsvFile: function (defaultName, tsv) {
      return saveOne({ defaultPath: defaultName || (tsv ? 'table.tsv' : 'table.csv'), filters: [tsv ? FILTER_TSV : FILTER_CSV] });
    },
    pickFolder: function () { return openOne({ directory: true }); },
    pickImageFile: function () { return openOne({ filters: [FILTER_IMAGE] }); },
    pickMediaFile: function (kind) { return openOne({ filters: mediaFilters(kind) }); },
    pickCsvFile: function () { return openOne({ filters: [FILTER_CSV_OPEN] }); },
    pickSvgFiles: function () {
      if (!isNative) return Promise.resolve(null);
      return shell.dialog.open({ multiple: true, filters: [FILTER_SVG] }).then(function (r) {
        if (r === undefined || r === null) return null;
        var list = Array.isArray(r) ? r : [r];
        return list.length ? list : null;
      });
    },

    showFileDrop: function () {
      if (isNative) host.invoke('filedrop_over_main', {}).catch(noop);
    },
    hideFileDrop: function () {
      if (isNative) host.invoke('filedrop_offscreen', {}).catch(noop);
    },
    onFileDropped: function (callback) {
      return listen('zvx:file-dropped', function (e) {
        var p = e && e.payload && Array.isArray(e.payload.paths) ? e.payload.paths : [];
        callback(p);
      });
    },
    /** A file drag the shell takes over the main window: true when it enters, false when it leaves without a drop. */
    onFileDrag: function (callback) {
      return Promise.all([
        listen('zvx-shell:drag-enter', function () { callback(true); }),
        listen('zvx-shell:drag-leave', function () { callback(false); })
      ]);
    },
    onFileDropCancel: function (callback) {
      return listen('zvx:file-drop-cancel', function () { callback(); });
    },

    readFileDataUrl: function (path) { return host.invoke('read_file_data_url', { path: path }); },
    // The same for an image to show: a TIFF, which web views do not draw, arrives as PNG.
    readImageDataUrl: function (path) { return host.invoke('read_image_data_url', { path: path }); },
    readClipboardImage: function () { return host.invoke('clipboard_read_image', {}); },
    /** Only the path crosses: photo EPS files reach tens of megabytes. */
    epsToImage: function (path, maxDim) { return host.invoke('eps_to_image', { path: path, maxDim: epsMaxDim(maxDim) }); },

    confirmDialog: function (message, title, options) {
      var o = options || {};
      return ZVX.confirm(message, {
        title: title || 'Zentrivox', okLabel: o.okLabel, cancelLabel: o.cancelLabel, danger: !!o.danger
      });
    },
    messageDialog: function (message, title, options) {
      var o = options || {};
      return ZVX.alert(message, { title: title || 'Zentrivox', okLabel: o.okLabel });
    },

    setWindowTitle: function (text) {
      if (!isNative) { document.title = String(text); return; }
      try { shell.window.setTitle(String(text)).catch(noop); } catch (e) { /* ignored */ }
    },
    /**
     * The native printing flag; a print's start names its paper
     * ({paper, orientation}), which the native print dialog opens with.
     */
    setPrinting: function (on, page) {
      if (!isNative) return Promise.resolve();
      var args = { on: !!on };
      if (on && page) { args.paper = String(page.paper); args.orientation = String(page.orientation); }
      return host.invoke('set_printing', args).then(noop, noop);
    },

    /**
     * The close check. Native: every close request is prevented first (the
     * check is asynchronous and cannot hold the request open); the window is
     * destroyed only when the handler resolves true. Browser: the browser's
     * own leave-page question while the document is dirty.
     */
    onCloseRequested: function (handler) {
      if (!isNative) {
        if (!closeHookInstalled) {
          closeHookInstalled = true;
          window.addEventListener('beforeunload', function (e) {
            if (ZVX.doc && ZVX.doc.dirty) { e.preventDefault(); e.returnValue = ''; }
          });
        }
        return Promise.resolve();
      }
      return shell.window.onCloseRequested(function (evt) {
        evt.preventDefault();
        Promise.resolve()
          .then(function () { return handler(); })
          .then(function (ok) {
            if (ok === true) return shell.window.destroy();
          })
          .catch(function (e) { console.error('close check failed: ' + errorText(e)); });
      });
    },

    /**
     * Starts a new window; with `asked`, the already-open question for the
     * path has been asked here and answered, and the new window does not
     * ask it again.
     */
    spawnNewWindow: function (path, cascade, asked) {
      if (!isNative) return Promise.resolve(false);
      var c = Number(cascade);
      var args = { path: path ? String(path) : null, cascade: isFinite(c) ? Math.trunc(c) : 0 };
      if (asked === true && args.path) args.asked = true;
      return host.invoke('spawn_new_window', args)
        .then(function () { return true; }, function () { return false; });
    }
  };

  ZVX.host = host;
})();
